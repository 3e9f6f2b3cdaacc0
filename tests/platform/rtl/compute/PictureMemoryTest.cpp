#include "platform/rtl/compute/PictureMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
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

bool PictureMapped(const void* block) {
  unsigned char resident = 0;
  return ::mincore(const_cast<void*>(block), 4096, &resident) == 0;
}

// Every test starts and ends with no block kept, and runs without the
// resident limit: the test program is large beside its blocks.
class PictureMemoryKept : public testing::Test {
 protected:
  void SetUp() override {
    ReturnKeptPictureMemory();
    SetPictureKeptResidentLimit(0);
  }
  void TearDown() override {
    SetPictureKeptResidentLimit(kPictureKeptResidentTenths);
    ReturnKeptPictureMemory();
  }
};

// Photo-sized blocks start on a huge page, so every part of them can fault
// in 2 MiB at a time; a freed one is kept until given back, then unmapped,
// and small blocks still go back to the heap through the same call.
TEST_F(PictureMemoryKept, PhotoSizedBlocksStartOnHugePagesAndAreUnmappedWhenGivenBack) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  for (std::int64_t bytes : {std::int64_t(8) << 20, (std::int64_t(9) << 20) + 3, std::int64_t(72000000)}) {
    std::uint8_t* block = AllocatePictureMemory(bytes, std::int64_t(1) << 31);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHuge, 0u) << bytes;
    block[0] = 1;
    block[std::size_t(bytes - 1)] = 2;
    ASSERT_TRUE(PictureMapped(block)) << bytes;
    FreePictureMemory(block);
    EXPECT_EQ(PictureMemoryMappedNow().keptBlocks, 1) << bytes;
    ReturnKeptPictureMemory();
    // The pages are gone from the process, not kept by the heap.
    EXPECT_FALSE(PictureMapped(block)) << bytes;
    EXPECT_EQ(PictureMemoryMappedNow().kept, 0) << bytes;
  }
  std::uint8_t* small = AllocatePictureMemory(1000, 1000);
  ASSERT_NE(small, nullptr);
  small[999] = 3;
  FreePictureMemory(small);
  FreePictureMemory(nullptr);
}

// Populating faults every page of a fresh block in at once and changes no
// byte, also while another thread writes the block.
TEST_F(PictureMemoryKept, PopulatingBacksEveryPageAndKeepsTheBytes) {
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

constexpr std::int64_t kMiB = std::int64_t(1) << 20;
constexpr std::int64_t kLimit = std::int64_t(1) << 31;

std::int64_t NonZeroBytes(const std::uint8_t* block, std::int64_t bytes) {
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < bytes; ++i) n += block[i] != 0;
  return n;
}

// A freed block comes back for the next block of its mapped length: cleared
// for a caller that relies on zero, as it is for one that writes it whole.
TEST_F(PictureMemoryKept, AKeptBlockComesBackZeroedOrAsItIs) {
  // 20 MiB - 5 and 19 MiB + 9 round to the same 10 huge pages.
  const std::int64_t first = 20 * kMiB - 5, again = 19 * kMiB + 9;
  std::uint8_t* block = AllocatePictureMemory(first, kLimit);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, std::size_t(first));
  FreePictureMemory(block);
  const PictureMemoryMapped freed = PictureMemoryMappedNow();
  EXPECT_EQ(freed.keptBlocks, 1);
  EXPECT_EQ(freed.kept, 20 * kMiB);

  Block zeroed(AllocatePictureMemory(again, kLimit));
  ASSERT_EQ(zeroed.get(), block) << "the kept block is reused";
  EXPECT_EQ(PictureMemoryMappedNow().cleared, freed.cleared + 1);
  EXPECT_EQ(PictureMemoryMappedNow().kept, 0);
  EXPECT_EQ(NonZeroBytes(zeroed.get(), again), 0);
  std::memset(zeroed.get(), 0x77, std::size_t(again));
  zeroed.reset();

  Block unfilled(AllocatePictureMemory(first, kLimit, TPictureFill::ByCaller));
  ASSERT_EQ(unfilled.get(), block) << "a block written whole reuses the kept one too";
  EXPECT_EQ(PictureMemoryMappedNow().cleared, freed.cleared + 1) << "and is not cleared";
  EXPECT_NE(unfilled[std::size_t(first - 1)], 0);
  unfilled.reset();

  // A length no kept block has is a new mapping; the kept block stays while
  // it fits beside it and the live ones in twice the largest of them.
  FreePictureMemory(AllocatePictureMemory(first, kLimit));
  ASSERT_EQ(PictureMemoryMappedNow().kept, 20 * kMiB);
  Block other(AllocatePictureMemory(30 * kMiB, kLimit, TPictureFill::ByCaller));
  EXPECT_NE(other.get(), block);
  EXPECT_EQ(PictureMemoryMappedNow().kept, 20 * kMiB) << "20 + 30 fit in 60";
  Block third(AllocatePictureMemory(30 * kMiB, kLimit, TPictureFill::ByCaller));
  EXPECT_EQ(PictureMemoryMappedNow().keptBlocks, 0) << "20 + 30 + 30 do not";
  EXPECT_EQ(PictureMemoryMappedNow().kept, 0);
}

// Small blocks come from the heap, zeroed unless the caller writes them.
TEST_F(PictureMemoryKept, SmallBlocksAreNeverKept) {
  std::uint8_t* small = AllocatePictureMemory(4000, kLimit);
  ASSERT_NE(small, nullptr);
  std::memset(small, 9, 4000);
  FreePictureMemory(small);
  EXPECT_EQ(PictureMemoryMappedNow().keptBlocks, 0);
  Block again(AllocatePictureMemory(4000, kLimit));
  EXPECT_EQ(NonZeroBytes(again.get(), 4000), 0);
}

// Kept and live blocks together stay within twice the largest live one,
// one and a half times for a block of another length; giving heap memory
// back trims them to the live blocks of the moment.
TEST_F(PictureMemoryKept, KeptBytesStayWithinTheBoundOfTheLiveBlocks) {
  ASSERT_EQ(kPictureKeptHalves, 4) << "the cases below are worked out for bounds of 2 and 1.5";
  ASSERT_EQ(kPictureKeptOtherHalves, 3);
  ASSERT_EQ(PictureMemoryMappedNow().live, 0) << "no other block is live";
  struct Case {
    const char* what;
    std::vector<int> live;   // MiB, stay allocated
    std::vector<int> freed;  // MiB, allocated beside them and freed in this order
    std::int64_t keptMiB;    // kept afterwards
    std::int64_t keptAfterReturnMiB;  // after ReturnFreeHeapMemory
  };
  const Case cases[] = {
      {"one picture live, its old one kept", {40}, {40}, 40, 40},
      {"a second old picture does not fit", {40}, {40, 40}, 40, 40},
      {"two pictures live leave no room", {40, 40}, {40}, 0, 0},
      {"a block larger than any live one is not kept", {20}, {40}, 0, 0},
      {"a block of another length within one and a half", {40}, {16}, 16, 16},
      {"a larger one of another length is not", {40}, {24}, 0, 0},
      {"nothing live: two of the freed kept", {}, {40, 40, 40}, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReturnKeptPictureMemory();
    const std::int64_t liveBefore = PictureMemoryMappedNow().live;
    std::vector<Block> live;
    for (int m : c.live) live.emplace_back(AllocatePictureMemory(m * kMiB, kLimit));
    std::vector<std::uint8_t*> freed;
    for (int m : c.freed) freed.push_back(AllocatePictureMemory(m * kMiB, kLimit, TPictureFill::ByCaller));
    for (std::uint8_t* block : freed) {
      ASSERT_NE(block, nullptr);
      FreePictureMemory(block);
    }
    PictureMemoryMapped now = PictureMemoryMappedNow();
    EXPECT_EQ(now.kept, c.keptMiB * kMiB);
    EXPECT_EQ(now.live - liveBefore, [&] {
      std::int64_t sum = 0;
      for (int m : c.live) sum += m * kMiB;
      return sum;
    }());
    // What is not kept is unmapped.
    std::int64_t mapped = 0;
    for (std::uint8_t* block : freed) mapped += PictureMapped(block);
    EXPECT_EQ(mapped, now.keptBlocks);
    ReturnFreeHeapMemory();
    EXPECT_EQ(PictureMemoryMappedNow().kept, c.keptAfterReturnMiB * kMiB);
  }
}

// No block is kept while the process's resident memory passes its limit,
// and giving heap memory back unmaps kept blocks while it does.
TEST_F(PictureMemoryKept, NoBlockIsKeptPastTheResidentLimit) {
  const std::int64_t bytes = 16 * kMiB;
  Block live(AllocatePictureMemory(bytes, kLimit));
  std::memset(live.get(), 1, std::size_t(bytes));
  auto freeOne = [&] { FreePictureMemory(AllocatePictureMemory(bytes, kLimit, TPictureFill::ByCaller)); };
  SetPictureKeptResidentLimit(1);  // a tenth of a picture: passed by far
  freeOne();
  EXPECT_EQ(PictureMemoryMappedNow().kept, 0);
  SetPictureKeptResidentLimit(10000);  // a thousand pictures, 16 GB: not reached
  freeOne();
  EXPECT_EQ(PictureMemoryMappedNow().kept, bytes);
  ReturnFreeHeapMemory();
  EXPECT_EQ(PictureMemoryMappedNow().kept, bytes);
  SetPictureKeptResidentLimit(1);
  ReturnFreeHeapMemory();
  EXPECT_EQ(PictureMemoryMappedNow().kept, 0);
}

// A caller that fills a block made by layers between names its size: that
// one block, on that thread, is not cleared; any other size, a second
// block and the blocks after the scope are.
TEST_F(PictureMemoryKept, FilledByCallerCoversOneBlockOfItsSize) {
  const std::int64_t bytes = 10 * kMiB;
  auto keepDirty = [&](std::int64_t n) {
    std::uint8_t* b = AllocatePictureMemory(n, kLimit, TPictureFill::ByCaller);
    ASSERT_NE(b, nullptr);
    std::memset(b, 0xEE, std::size_t(n));
    FreePictureMemory(b);
  };
  auto cleared = [] { return PictureMemoryMappedNow().cleared; };
  Block live(AllocatePictureMemory(bytes, kLimit));  // room for one kept block beside it
  {
    const TPictureFilledByCaller filled(bytes);
    // A size of the same mapped length, the kept block reused.
    const std::int64_t otherBytes = bytes - 4096;
    keepDirty(otherBytes);
    std::int64_t before = cleared();
    Block otherSize(AllocatePictureMemory(otherBytes, kLimit));
    EXPECT_EQ(cleared(), before + 1) << "another size is cleared";
    EXPECT_EQ(NonZeroBytes(otherSize.get(), otherBytes), 0);
    otherSize.reset();

    keepDirty(bytes);
    before = cleared();
    std::thread([&] {
      Block elsewhere(AllocatePictureMemory(bytes, kLimit));
      EXPECT_EQ(NonZeroBytes(elsewhere.get(), bytes), 0) << "another thread's block";
    }).join();
    EXPECT_EQ(cleared(), before + 1);

    keepDirty(bytes);
    before = cleared();
    Block named(AllocatePictureMemory(bytes, kLimit));
    EXPECT_EQ(cleared(), before) << "the named block is the caller's to fill";
    named.reset();

    keepDirty(bytes);
    Block second(AllocatePictureMemory(bytes, kLimit));
    EXPECT_EQ(cleared(), before + 1);
    EXPECT_EQ(NonZeroBytes(second.get(), bytes), 0) << "only one block";
  }
  keepDirty(bytes);
  const std::int64_t before = cleared();
  Block after(AllocatePictureMemory(bytes, kLimit));
  EXPECT_EQ(cleared(), before + 1);
  EXPECT_EQ(NonZeroBytes(after.get(), bytes), 0) << "after the scope";
}

// Threads allocating, writing and freeing at once each get a block of their
// own, zeroed where asked, and the books balance at the end. A large live
// block leaves room for several kept beside the threads' own, so blocks
// pass from thread to thread through the kept ones.
TEST_F(PictureMemoryKept, ThreadsAllocatingAndFreeingAtOnceGetBlocksOfTheirOwn) {
  const PictureMemoryMapped before = PictureMemoryMappedNow();
  Block anchor(AllocatePictureMemory(160 * kMiB, kLimit, TPictureFill::ByCaller));
  ASSERT_NE(anchor, nullptr);
  constexpr int kThreads = 8, kRounds = 60;
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &faults] {
      std::mt19937 random(unsigned(t) * 7919u + 1u);
      const std::int64_t sizes[] = {8 * kMiB, 8 * kMiB + 1, 10 * kMiB, 1000};
      for (int round = 0; round < kRounds; ++round) {
        const std::int64_t bytes = sizes[random() % 4];
        const bool zeroed = random() % 2 == 0;
        std::uint8_t* b = AllocatePictureMemory(bytes, kLimit, zeroed ? TPictureFill::Zeroed : TPictureFill::ByCaller);
        if (!b) {
          ++faults;
          continue;
        }
        const auto mark = std::uint8_t(t + 1 + round * kThreads);
        for (std::int64_t i = 0; i < bytes; i += 4099) {
          if (zeroed && b[i] != 0) ++faults;
          b[i] = mark;
        }
        if (zeroed && b[bytes - 1] != 0) ++faults;
        b[bytes - 1] = mark;
        std::this_thread::yield();
        // Nobody else wrote it meanwhile.
        for (std::int64_t i = 0; i < bytes; i += 4099)
          if (b[i] != mark) ++faults;
        if (b[bytes - 1] != mark) ++faults;
        FreePictureMemory(b);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0);
  const PictureMemoryMapped after = PictureMemoryMappedNow();
  EXPECT_GT(after.cleared, before.cleared + 10) << "blocks passed through the kept ones";
  EXPECT_EQ(after.live, before.live + 160 * kMiB);
  EXPECT_LE(after.live + after.kept, kPictureKeptOtherHalves * 160 * kMiB / 2);
}

}  // namespace
