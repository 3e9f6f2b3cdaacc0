/*
 * Tests the resource budget: its default limits, the pixel check at and past its bound, a scope
 * that installs a budget and restores the earlier one on exit, and reservations of temporary bytes
 * against their total.
 */
#include "imaging/core/base/vqzutils_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(VqResourceBudget, DefaultsAreTheLibraryRule) {
  const TVQResourceBudget budget;
  EXPECT_EQ(budget.MaxPixels, 100'000'000u);
  EXPECT_GT(budget.MaxFrames, 0);
  EXPECT_GT(budget.MaxTempBytes, 0u);
  EXPECT_GT(budget.MaxMetafileRecords, 0u);
}

// An area passes only when both sides are positive and w * h is at most 10000; products that
// overflow Int64 must be refused, not wrapped.
TEST(VqResourceBudget, PixelsAtTheBoundPassAndOneMoreFails) {
  TVQResourceBudget tight;
  tight.MaxPixels = 10000;
  TVQBudgetScope scope(tight);
  struct Case {
    std::int64_t w, h;
    bool allowed;
  } cases[] = {
      {100, 100, true},   {10000, 1, true},  {1, 10000, true},     {101, 100, false}, {10001, 1, false},
      {0, 5, false},      {5, 0, false},     {-1, 5, false},       {INT64_MAX, 2, false},
      {INT64_MAX, INT64_MAX, false},
  };
  for (const Case& c : cases) EXPECT_EQ(VQBudgetAllowsPixels(c.w, c.h), c.allowed) << c.w << " x " << c.h;
}

TEST(VqResourceBudget, ScopeRestoresThePreviousBudget) {
  const TVQResourceBudget before = VQResourceBudget();
  {
    TVQResourceBudget other;
    other.MaxFrames = 3;
    TVQBudgetScope scope(other);
    EXPECT_TRUE(VQBudgetAllowsFrames(3));
    EXPECT_FALSE(VQBudgetAllowsFrames(4));
  }
  EXPECT_EQ(VQResourceBudget(), before);
}

TEST(VqResourceBudget, TempReservationsStayWithinTheTotal) {
  TVQResourceBudget tight;
  tight.MaxTempBytes = 1000;
  TVQBudgetScope scope(tight);
  const std::uint64_t start = VQTempBytesInUse();
  // Reservations are process-wide, so the checks below hold only if nothing else holds temporary
  // bytes.
  ASSERT_EQ(start, 0u);
  EXPECT_TRUE(VQReserveTempBytes(600));
  // 600 + 401 exceeds 1000 while 600 + 400 meets it exactly; UINT64_MAX must not wrap past the
  // check.
  EXPECT_FALSE(VQReserveTempBytes(401));
  EXPECT_TRUE(VQReserveTempBytes(400));
  EXPECT_FALSE(VQReserveTempBytes(1));
  EXPECT_FALSE(VQReserveTempBytes(UINT64_MAX));
  VQReleaseTempBytes(1000);
  EXPECT_EQ(VQTempBytesInUse(), 0u);
  // Releasing more than is held stops at zero.
  VQReleaseTempBytes(5);
  EXPECT_EQ(VQTempBytesInUse(), 0u);
}
