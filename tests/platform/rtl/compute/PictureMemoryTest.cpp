#include "platform/rtl/compute/PictureMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <thread>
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

// Populating faults every page of a fresh block in at once and changes no
// byte, also while another thread writes the block.
TEST(PictureMemory, PopulatingBacksEveryPageAndKeepsTheBytes) {
  constexpr std::int64_t kBytes = (std::int64_t(12) << 20) + 5;
  Block block(AllocatePictureMemory(kBytes, std::int64_t(1) << 31));
  ASSERT_NE(block, nullptr);
  const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = (std::size_t(kBytes) + page - 1) / page;
  auto residentPages = [&] {
    std::vector<unsigned char> resident(pages);
    EXPECT_EQ(::mincore(block.get(), std::size_t(kBytes), resident.data()), 0);
    std::size_t n = 0;
    for (unsigned char r : resident) n += r & 1;
    return n;
  };
  ASSERT_LT(residentPages(), pages / 2) << "a fresh block is not backed yet";
  // A writer on the first half while the whole block is populated.
  std::thread writer([&] {
    for (std::int64_t i = 0; i < kBytes / 2; i += 997) block[std::size_t(i)] = std::uint8_t(i % 251 + 1);
  });
  const bool populated = PopulatePictureMemory(block.get(), std::size_t(kBytes));
  writer.join();
  if (!populated) GTEST_SKIP() << "the system cannot populate pages";
  EXPECT_EQ(residentPages(), pages);
  std::int64_t wrong = 0;
  for (std::int64_t i = 0; i < kBytes; ++i) {
    const std::uint8_t want = i < kBytes / 2 && i % 997 == 0 ? std::uint8_t(i % 251 + 1) : 0;
    wrong += block[std::size_t(i)] != want;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(PopulatePictureMemory(nullptr, 0));
}

}  // namespace
