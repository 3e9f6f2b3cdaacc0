#include "platform/rtl/compute/PictureMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Block = std::unique_ptr<std::uint8_t[], PictureMemoryFree>;

TEST(PictureMemory, RefusesSizesOutsideOneToTheLimit) {
  EXPECT_EQ(AllocatePictureMemory(0, 100), nullptr);
  EXPECT_EQ(AllocatePictureMemory(-5, 100), nullptr);
  EXPECT_EQ(AllocatePictureMemory(101, 100), nullptr);
  Block edge(AllocatePictureMemory(100, 100));
  EXPECT_NE(edge, nullptr);
}

TEST(PictureMemory, ComesZeroedSmallAndPhotoSized) {
  // 64 bytes from the heap, 24 MiB from fresh pages advised for huge pages.
  for (std::int64_t bytes : {std::int64_t(64), std::int64_t(24) << 20}) {
    Block block(AllocatePictureMemory(bytes, std::int64_t(1) << 31));
    ASSERT_NE(block, nullptr) << bytes;
    std::int64_t nonZero = 0;
    for (std::int64_t i = 0; i < bytes; i += 4093) nonZero += block[std::size_t(i)] != 0;
    EXPECT_EQ(nonZero, 0) << bytes;
    EXPECT_EQ(block[std::size_t(bytes - 1)], 0);
    block[std::size_t(bytes - 1)] = 7;  // the whole block is writable
  }
}

// Photo-sized blocks start on a huge page, so every part of them can fault
// in 2 MiB at a time; freeing unmaps them, and small blocks still go back
// to the heap through the same call.
TEST(PictureMemory, PhotoSizedBlocksStartOnHugePagesAndAreUnmappedWhenFreed) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  for (std::int64_t bytes : {std::int64_t(8) << 20, (std::int64_t(9) << 20) + 3, std::int64_t(72000000)}) {
    std::uint8_t* block = AllocatePictureMemory(bytes, std::int64_t(1) << 31);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHuge, 0u) << bytes;
    block[0] = 1;
    block[std::size_t(bytes - 1)] = 2;
    std::vector<unsigned char> resident(1);
    ASSERT_EQ(::mincore(block, 4096, resident.data()), 0) << bytes;
    FreePictureMemory(block);
    // The pages are gone from the process, not kept by the heap.
    EXPECT_NE(::mincore(block, 4096, resident.data()), 0) << bytes;
  }
  std::uint8_t* small = AllocatePictureMemory(1000, 1000);
  ASSERT_NE(small, nullptr);
  small[999] = 3;
  FreePictureMemory(small);
  FreePictureMemory(nullptr);
}

}  // namespace
