#include "platform/rtl/compute/PictureArray.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Every element zero, the last one writable, and one block of exactly the
// elements' bytes handed out (none for an empty array).
template <typename T>
void ExpectZeroedArrayOf(std::size_t count) {
  SCOPED_TRACE(testing::Message() << count << " elements of " << sizeof(T) << " bytes");
  const PictureMemoryCount before = PictureMemoryHandedOut();
  PictureArray<T> array(count);
  const PictureMemoryCount after = PictureMemoryHandedOut();
  EXPECT_EQ(array.size(), count);
  EXPECT_EQ(array.empty(), count == 0);
  EXPECT_EQ(after.blocks - before.blocks, count ? 1 : 0);
  EXPECT_EQ(after.bytes - before.bytes, std::int64_t(count * sizeof(T)));
  if (count == 0) {
    EXPECT_EQ(array.data(), nullptr);
    EXPECT_EQ(array.begin(), array.end());
    return;
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.data()) % alignof(T), 0u);
  EXPECT_EQ(std::count(array.begin(), array.end(), T(0)), std::ptrdiff_t(count));
  array[count - 1] = T(7);
  EXPECT_EQ(array.end()[-1], T(7));
}

TEST(PictureArray, ComesZeroedWithOneBlockOfItsBytes) {
  ExpectZeroedArrayOf<int>(0);
  ExpectZeroedArrayOf<std::uint8_t>(1);
  ExpectZeroedArrayOf<int>(1000);
  ExpectZeroedArrayOf<std::uint64_t>(333);
  // From fresh pages rather than the heap.
  ExpectZeroedArrayOf<int>(std::size_t(3) << 20);
  ExpectZeroedArrayOf<std::uint8_t>((std::size_t(9) << 20) + 5);
}

// A large array's block is kept for the next picture of its length, not
// left behind as free heap, and its pages leave the process when kept
// blocks are given back; a new array in it is zeroed again.
TEST(PictureArray, LargeArraysAreKeptForReuseThenGoBackToTheSystem) {
  ReturnKeptPictureMemory();
  SetPictureKeptResidentLimit(0);  // the test program is large beside the array
  PictureArray<int> array(std::size_t(5) << 20);
  std::fill(array.begin(), array.end(), 1);
  const void* first = array.data();
  std::vector<unsigned char> resident(1);
  ASSERT_EQ(::mincore(const_cast<void*>(first), 4096, resident.data()), 0);
  array = PictureArray<int>();
  EXPECT_TRUE(array.empty());
  EXPECT_EQ(PictureMemoryMappedNow().kept, std::int64_t(20) << 20);
  array = PictureArray<int>(std::size_t(5) << 20);
  EXPECT_EQ(array.data(), first);
  EXPECT_EQ(std::count(array.begin(), array.end(), 0), std::ptrdiff_t(5) << 20);
  array = PictureArray<int>();
  SetPictureKeptResidentLimit(kPictureKeptResidentTenths);
  ReturnKeptPictureMemory();
  EXPECT_NE(::mincore(const_cast<void*>(first), 4096, resident.data()), 0);
}

TEST(PictureArray, MovingHandsTheElementsOverAndLeavesTheSourceEmpty) {
  PictureArray<int> a(100);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = int(i * 3);
  const int* block = a.data();
  PictureArray<int> b(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.data(), nullptr);
  ASSERT_EQ(b.size(), 100u);
  EXPECT_EQ(b.data(), block);
  PictureArray<int> c(5);
  c = std::move(b);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.data(), nullptr);
  ASSERT_EQ(c.size(), 100u);
  for (std::size_t i = 0; i < c.size(); ++i) ASSERT_EQ(c[i], int(i * 3)) << i;
  PictureArray<int>& self = c;
  c = std::move(self);
  EXPECT_EQ(c.size(), 100u);
  EXPECT_EQ(c[99], 297);
}

TEST(PictureArray, RefusesWhatMemoryCannotHold) {
  // Past what a size in bytes can count, and more than an address space holds.
  EXPECT_THROW(PictureArray<int>(SIZE_MAX / 2), EOutOfMemory);
  EXPECT_THROW(PictureArray<std::uint8_t>(std::size_t(1) << 62), EOutOfMemory);
}

}  // namespace
