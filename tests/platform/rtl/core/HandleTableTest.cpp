/*
 * Tests THandleTable, which hands out integer handles for object pointers, and the
 * RegisterHandle/CloseHandle layer built on handle objects. The constructor argument tags each
 * table, so a handle from one table is refused by another. A handle keeps its slot in the low 16
 * bits, and the rest changes each time the slot is reused. A stale handle therefore fails instead
 * of reaching the new occupant.
 */
#include "platform/rtl/core/HandleTable.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/core/LastError.h"

namespace {

TEST(HandleTable, AReusedSlotGetsANewGenerationAndTheOldHandleFails) {
  THandleTable table(3);
  int a = 0, b = 0;
  const std::uintptr_t ha = table.Add(&a);
  ASSERT_NE(ha, 0u);
  EXPECT_EQ(table.Find(ha), &a);
  EXPECT_EQ(table.Remove(ha), &a);
  const std::uintptr_t hb = table.Add(&b);  // the only free slot: the same one
  EXPECT_NE(hb, ha);
  // The slot, in the low 16 bits, is the same, while the rest of the handle differs.
  EXPECT_EQ(hb & 0xFFFF, ha & 0xFFFF);
  EXPECT_EQ(table.Find(ha), nullptr);
  EXPECT_EQ(table.Remove(ha), nullptr);
  EXPECT_EQ(table.Find(hb), &b);
  EXPECT_EQ(table.Count(), 1u);
}

TEST(HandleTable, HandlesOfAnotherKindOrNoHandleAreRefused) {
  THandleTable windows(1), menus(2);
  int x = 0;
  const std::uintptr_t h = windows.Add(&x);
  EXPECT_EQ(menus.Find(h), nullptr);
  EXPECT_EQ(menus.Remove(h), nullptr);
  EXPECT_EQ(windows.Find(0), nullptr);
  EXPECT_EQ(windows.Find(reinterpret_cast<std::uintptr_t>(&x)), nullptr);  // an address is no handle
  EXPECT_EQ(windows.Find(h), &x);
  EXPECT_EQ(windows.Add(nullptr), 0u);
}

TEST(HandleTable, TheSlotFreedLongestAgoIsReusedFirst) {
  THandleTable table(2);
  int objects[3] = {};
  std::uintptr_t h[3];
  for (int i = 0; i < 3; ++i) h[i] = table.Add(&objects[i]);
  // The slot of h[2] is freed before the slot of h[0], so it is first in line for reuse.
  table.Remove(h[2]);
  table.Remove(h[0]);
  int next = 0;
  EXPECT_EQ(table.Add(&next) & 0xFFFF, h[2] & 0xFFFF);
}

TEST(HandleTable, HandlesStayDistinctOverManyReusesOfOneSlot) {
  THandleTable table(6);
  int x = 0;
  const std::uintptr_t first = table.Add(&x);
  table.Remove(first);
  // 4094 further reuses of one slot must never repeat the first handle.
  for (int i = 1; i < 4095; ++i) {
    const std::uintptr_t h = table.Add(&x);
    ASSERT_NE(h, first) << i;
    table.Remove(h);
  }
}

TEST(HandleTable, AFullTableRefusesInsteadOfWrapping) {
  THandleTable table(7);
  int x = 0;
  // kMaxSlots adds fill every slot, and one more Add returns 0.
  for (unsigned i = 0; i < THandleTable::kMaxSlots; ++i) ASSERT_NE(table.Add(&x), 0u);
  EXPECT_EQ(table.Add(&x), 0u);
}

struct TCounted : THandleObject {
  explicit TCounted(int* alive) : alive_(alive) { ++*alive_; }
  ~TCounted() override { --*alive_; }
  int* alive_;
};

TEST(KernelHandles, AClosedHandleNeverClosesTheNextObject) {
  int alive = 0;
  HANDLE first = RegisterHandle(std::make_unique<TCounted>(&alive));
  ASSERT_NE(first, nullptr);
  // CloseHandle returns 1 on success and destroys the object, as the drop in alive shows.
  EXPECT_EQ(CloseHandle(first), 1);
  HANDLE second = RegisterHandle(std::make_unique<TCounted>(&alive));
  EXPECT_NE(second, first);
  SetLastError(0);
  // Closing the old handle a second time fails with 0 and ERROR_INVALID_HANDLE, and leaves the
  // second object alive.
  EXPECT_EQ(CloseHandle(first), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(alive, 1);
  EXPECT_NE(HandleObject(second), nullptr);
  EXPECT_EQ(HandleObject(first), nullptr);
  EXPECT_EQ(CloseHandle(second), 1);
  EXPECT_EQ(alive, 0);
}

}  // namespace
