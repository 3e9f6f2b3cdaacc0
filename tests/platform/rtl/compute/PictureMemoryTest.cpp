#include "platform/rtl/compute/PictureMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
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

// A block of its own is a mapping, not heap memory: writable to its last
// byte, on a huge page from 2 MiB on, counted while it lives, and gone from
// the process once freed.
TEST(PictureMemory, MappedBlocksAreMappingsOfTheirOwnGoneWhenFreed) {
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  EXPECT_EQ(AllocateMappedBlock(0), nullptr);
  EXPECT_EQ(AllocateMappedBlock(SIZE_MAX), nullptr);
  FreeMappedBlock(nullptr, 100);
  const std::int64_t before = MappedBlockBytesLive();
  for (std::size_t bytes : {std::size_t(1), std::size_t(4096), std::size_t(4097), (std::size_t(2) << 20) - 1,
                            std::size_t(2) << 20, (std::size_t(10) << 20) + 3}) {
    SCOPED_TRACE(bytes);
    std::uint8_t* block = AllocateMappedBlock(bytes);
    ASSERT_NE(block, nullptr);
    if (bytes >= kHuge) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHuge, 0u);
    block[0] = 1;
    block[bytes - 1] = 2;
    // The page holding the last byte.
    const std::uint8_t* last = block + (bytes - 1) / 4096 * 4096;
    EXPECT_TRUE(PictureMapped(block));
    EXPECT_TRUE(PictureMapped(last));
    EXPECT_GE(MappedBlockBytesLive() - before, std::int64_t(bytes));
    FreeMappedBlock(block, bytes);
    EXPECT_FALSE(PictureMapped(block));
    EXPECT_FALSE(PictureMapped(last));
    EXPECT_EQ(MappedBlockBytesLive(), before);
  }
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

  // A range starting and ending inside pages, across several huge pages:
  // every page holding a byte of it is backed, and its bytes stay zero.
  Block fresh(AllocatePictureMemory(kBytes, std::int64_t(1) << 31));
  ASSERT_NE(fresh, nullptr);
  const std::size_t from = 3 * page + 7, to = std::size_t(kBytes) - page - 3;
  const std::size_t first = from / page, last = (to - 1) / page;
  auto backedInRange = [&] {
    std::vector<unsigned char> resident(last - first + 1);
    EXPECT_EQ(::mincore(fresh.get() + first * page, (last - first + 1) * page, resident.data()), 0);
    std::size_t n = 0;
    for (unsigned char r : resident) n += r & 1;
    return n;
  };
  ASSERT_LT(backedInRange(), (last - first + 1) / 2) << "a fresh block is not backed yet";
  ASSERT_TRUE(PopulatePictureMemory(fresh.get() + from, to - from));
  EXPECT_EQ(backedInRange(), last - first + 1);
  EXPECT_EQ(std::count(fresh.get(), fresh.get() + kBytes, std::uint8_t(0)), kBytes);
}

constexpr std::int64_t kMiB = std::int64_t(1) << 20;
constexpr std::int64_t kLimit = std::int64_t(1) << 31;

// Compared against zeros a piece at a time, which the sanitizers check as
// one range instead of byte by byte; only a piece that differs is counted.
std::int64_t NonZeroBytes(const std::uint8_t* block, std::int64_t bytes) {
  static const std::uint8_t zeros[std::size_t(1) << 16] = {};
  std::int64_t n = 0;
  for (std::int64_t at = 0; at < bytes; at += std::int64_t(sizeof zeros)) {
    const std::int64_t piece = std::min(std::int64_t(sizeof zeros), bytes - at);
    if (std::memcmp(block + at, zeros, std::size_t(piece)) == 0) continue;
    for (std::int64_t i = at; i < at + piece; ++i) n += block[i] != 0;
  }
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

}

// Bytes of [block, block + length) still mapped, looked at a huge page at a time.
std::int64_t MappedBytes(const std::uint8_t* block, std::int64_t length) {
  std::int64_t n = 0;
  for (std::int64_t at = 0; at < length; at += 2 * kMiB) n += PictureMapped(block + at) ? 2 * kMiB : 0;
  return n;
}

// A block of another length is made of kept memory too: the head of a
// longer kept block (its tail stays kept) or shorter kept blocks moved side
// by side, the longest first, with fresh pages only for the rest; cleared
// for a caller that relies on zero, handed out as it is otherwise (checking
// builds fill those with 0xCD, so only the clearings tell).
TEST_F(PictureMemoryKept, AKeptBlockOfAnotherLengthServesARequestToo) {
  // Fresh, so never touched: room for 20 MiB kept. The blocks below are
  // the fewest huge pages that still make each case.
  Block anchor(AllocatePictureMemory(20 * kMiB, kLimit));
  ASSERT_NE(anchor, nullptr);
  // Blocks allocated side by side (fresh, as nothing is kept), filled, then
  // freed: all kept.
  auto keepFilled = [](std::vector<std::int64_t> sizes) {
    std::vector<std::uint8_t*> blocks;
    for (std::int64_t bytes : sizes) {
      blocks.push_back(AllocatePictureMemory(bytes, kLimit));
      EXPECT_NE(blocks.back(), nullptr);
      std::memset(blocks.back(), 0x5A, std::size_t(bytes));
    }
    for (std::uint8_t* b : blocks) FreePictureMemory(b);
    return blocks;
  };
  auto fresh = [] { return PictureMemoryMappedNow().fresh; };
  auto cleared = [] { return PictureMemoryMappedNow().cleared; };
  for (const TPictureFill fill : {TPictureFill::Zeroed, TPictureFill::ByCaller}) {
    const bool zeroed = fill == TPictureFill::Zeroed;
    SCOPED_TRACE(zeroed ? "zeroed" : "as it is");
    // Shorter: the 18 MiB block's head, its 8 MiB tail kept.
    ReturnKeptPictureMemory();
    std::uint8_t* longer = keepFilled({18 * kMiB})[0];
    std::int64_t before = fresh(), clearedBefore = cleared();
    Block head(AllocatePictureMemory(10 * kMiB - 3, kLimit, fill));
    ASSERT_EQ(head.get(), longer);
    EXPECT_EQ(fresh(), before) << "no fresh page";
    EXPECT_EQ(cleared(), clearedBefore + (zeroed ? 1 : 0));
    if (zeroed) EXPECT_EQ(NonZeroBytes(head.get(), 10 * kMiB - 3), 0);
    EXPECT_EQ(PictureMemoryMappedNow().kept, 8 * kMiB);
    Block tail(AllocatePictureMemory(8 * kMiB, kLimit, fill));
    EXPECT_EQ(tail.get(), longer + 10 * kMiB) << "the tail serves the next one";
    EXPECT_EQ(fresh(), before);
    if (zeroed) EXPECT_EQ(NonZeroBytes(tail.get(), 8 * kMiB), 0);
    head.reset();
    tail.reset();

    // Longer: an 8 and a 10 MiB block moved into 20 MiB, the longest first,
    // and 2 MiB of fresh pages after them.
    ReturnKeptPictureMemory();
    const std::vector<std::uint8_t*> shorter = keepFilled({8 * kMiB, 10 * kMiB});
    ASSERT_EQ(PictureMemoryMappedNow().kept, 18 * kMiB);
    before = fresh();
    clearedBefore = cleared();
    const std::int64_t bytes = 20 * kMiB - 5;
    Block grown(AllocatePictureMemory(bytes, kLimit, fill));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grown.get()) % (2 * kMiB), 0u) << "huge pages move whole";
    EXPECT_EQ(fresh(), before + 2 * kMiB) << "only the growth is fresh";
    EXPECT_EQ(PictureMemoryMappedNow().kept, 0);
    EXPECT_EQ(cleared(), clearedBefore + (zeroed ? 1 : 0));
    EXPECT_FALSE(PictureMapped(shorter[0]) || PictureMapped(shorter[1])) << "moved, not copied";
    if (zeroed) EXPECT_EQ(NonZeroBytes(grown.get(), bytes), 0);
    // Every page writable, the last byte too.
    for (std::int64_t i = 0; i < bytes; i += 4096) grown[std::size_t(i)] = 0x33;
    grown[std::size_t(bytes - 1)] = 0x33;
    std::uint8_t* const at = grown.get();
    grown.reset();
    EXPECT_EQ(PictureMemoryMappedNow().kept, 20 * kMiB) << "kept whole again";
    EXPECT_EQ(MappedBytes(at, 20 * kMiB), 20 * kMiB);
  }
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

// Kept and live blocks together stay within twice the step's picture (the
// largest block live since the step began), as much of a freed block kept
// as fits, its head; when a step ends the picture it carries on is the
// measure, and what passes the bound is given back, the oldest first.
TEST_F(PictureMemoryKept, KeptBytesStayWithinTheBoundOfTheStepsPicture) {
  ASSERT_EQ(kPictureKeptHalves, 4) << "the cases below are worked out for a bound of 2";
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
      {"a second old picture: the newest kept", {40}, {40, 40}, 40, 40},
      {"two pictures live leave no room", {40, 40}, {40}, 0, 0},
      {"a block of another length beside the picture", {40}, {16}, 16, 16},
      {"two of other lengths: the older loses its tail", {40}, {30, 30}, 40, 40},
      {"the head of a block longer than the room", {40, 30}, {36}, 10, 10},
      {"a cropped picture keeps room for the whole one, until the step ends", {20}, {40}, 40, 20},
      {"nothing live: two of the freed kept, none once the step ends", {}, {40, 40, 40}, 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReturnKeptPictureMemory();
    const std::int64_t liveBefore = PictureMemoryMappedNow().live;
    std::vector<Block> live;
    for (int m : c.live) live.emplace_back(AllocatePictureMemory(m * kMiB, kLimit));
    std::vector<std::pair<std::uint8_t*, int>> freed;
    // Fresh and never touched: the bounds count mapped lengths, not pages.
    for (int m : c.freed) freed.emplace_back(AllocatePictureMemory(m * kMiB, kLimit), m);
    for (const auto& [block, m] : freed) {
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
    auto mappedOfFreed = [&] {
      std::int64_t mapped = 0;
      for (const auto& [block, m] : freed) mapped += MappedBytes(block, m * kMiB);
      return mapped;
    };
    EXPECT_EQ(mappedOfFreed(), now.kept);
    ReturnFreeHeapMemory();
    EXPECT_EQ(PictureMemoryMappedNow().kept, c.keptAfterReturnMiB * kMiB);
    EXPECT_EQ(mappedOfFreed(), c.keptAfterReturnMiB * kMiB);
  }
}

// Kept blocks are few: beyond sixteen the oldest goes, whatever room the
// bound leaves.
TEST_F(PictureMemoryKept, NoMoreThanSixteenBlocksAreKept) {
  // Fresh blocks asked zeroed are never touched: mapped lengths alone.
  Block anchor(AllocatePictureMemory(200 * kMiB, kLimit));
  ASSERT_NE(anchor, nullptr);
  std::vector<std::uint8_t*> blocks;
  for (int i = 0; i < 17; ++i) blocks.push_back(AllocatePictureMemory(8 * kMiB, kLimit));
  for (std::uint8_t* b : blocks) FreePictureMemory(b);
  EXPECT_EQ(PictureMemoryMappedNow().keptBlocks, 16);
  EXPECT_EQ(PictureMemoryMappedNow().kept, 16 * 8 * kMiB);
  EXPECT_FALSE(PictureMapped(blocks[0])) << "the oldest went";
  EXPECT_TRUE(PictureMapped(blocks[16]));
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

  // A limit passed by part of the freed block's pages keeps the rest.
  std::uint8_t* dirty = AllocatePictureMemory(bytes, kLimit, TPictureFill::ByCaller);
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 1, std::size_t(bytes));
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  ASSERT_NE(statm, nullptr);
  ASSERT_EQ(std::fscanf(statm, "%ld %ld", &pages, &resident), 2);
  std::fclose(statm);
  // About 6 MiB over the limit.
  const std::int64_t residentBytes = std::int64_t(resident) * ::sysconf(_SC_PAGESIZE);
  SetPictureKeptResidentLimit(int((residentBytes - 6 * kMiB) * 10 / bytes));
  FreePictureMemory(dirty);
  const std::int64_t kept = PictureMemoryMappedNow().kept;
  EXPECT_GT(kept, 0);
  EXPECT_LE(kept, 10 * kMiB);
  EXPECT_EQ(MappedBytes(dirty, bytes), kept) << "the rest unmapped";
}

// Memory that grew after blocks were kept (an action's patch and scratch)
// has kept blocks given back, the oldest first, until the process is
// within its resident limit again; within it, nothing goes.
TEST_F(PictureMemoryKept, KeptMemoryMakesRoomForWhatAnActionGrewBy) {
  const std::int64_t bytes = 16 * kMiB;
  // The picture: two kept blocks fit beside it in twice its size.
  Block live(AllocatePictureMemory(2 * bytes, kLimit));
  std::memset(live.get(), 1, std::size_t(2 * bytes));
  ReturnFreeHeapMemory();  // a step begins with it: the limit is measured by it
  SetPictureKeptResidentLimit(10000);
  std::uint8_t* older = AllocatePictureMemory(bytes, kLimit, TPictureFill::ByCaller);
  std::uint8_t* newer = AllocatePictureMemory(bytes, kLimit, TPictureFill::ByCaller);
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  std::memset(older, 1, std::size_t(bytes));
  std::memset(newer, 1, std::size_t(bytes));
  FreePictureMemory(older);
  FreePictureMemory(newer);
  ASSERT_EQ(PictureMemoryMappedNow().kept, 2 * bytes);
  KeepPictureMemoryWithinLimit();
  EXPECT_EQ(PictureMemoryMappedNow().kept, 2 * bytes) << "within the limit nothing goes";
  // The action grows by 8 MiB of its own; the limit was met before it.
  auto residentNow = [] {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return std::int64_t(0);
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return std::int64_t(resident) * ::sysconf(_SC_PAGESIZE);
  };
  const int tenths = int((residentNow() + 2 * bytes / 10) * 10 / (2 * bytes));
  const std::int64_t limit = 2 * bytes / 10 * tenths;
  SetPictureKeptResidentLimit(tenths);
  // Mapped here, so no allocator serves it from memory resident already.
  void* grown = ::mmap(nullptr, std::size_t(8 * kMiB), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(grown, MAP_FAILED);
  std::memset(grown, 1, std::size_t(8 * kMiB));
  const std::int64_t over = residentNow() - limit;
  KeepPictureMemoryWithinLimit();
  ::munmap(grown, std::size_t(8 * kMiB));
  ASSERT_GT(over, 0);
  // Given back in whole huge pages, as far as the growth passed the limit.
  const std::int64_t expected = std::max<std::int64_t>(0, 2 * bytes - ((over + 2 * kMiB - 1) & ~(2 * kMiB - 1)));
  const std::int64_t kept = PictureMemoryMappedNow().kept;
  EXPECT_LT(kept, 2 * bytes);
  EXPECT_NEAR(double(kept), double(expected), double(2 * kMiB));
  EXPECT_EQ(MappedBytes(newer, bytes), std::min(kept, bytes)) << "the newest goes last";
  EXPECT_EQ(MappedBytes(older, bytes), kept - std::min(kept, bytes));
}

// When a step begins with less than its picture kept, a block making up
// the rest is mapped and kept (a helper thread backs it), so the step's
// first result is not fresh; only within the resident limit, and only with
// one.
TEST_F(PictureMemoryKept, AStepBeginsWithAPicturesWorthKept) {
  const std::int64_t bytes = 16 * kMiB;
  Block live(AllocatePictureMemory(bytes, kLimit));  // fresh: never touched
  ASSERT_NE(live, nullptr);
  struct Case {
    const char* what;
    int tenths;                 // the resident limit
    std::int64_t keptBefore;    // MiB kept when the step ends
    std::int64_t keptAfter;     // MiB kept afterwards
  } cases[] = {
      {"nothing kept: a whole picture", 10000, 0, 16},
      {"part kept: the rest, the smallest block mapped", 10000, 8, 16},
      {"a picture kept already: nothing more", 10000, 16, 16},
      {"past the resident limit: nothing", 1, 0, 0},
      {"no resident limit: nothing", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReturnKeptPictureMemory();
    if (c.keptBefore) FreePictureMemory(AllocatePictureMemory(c.keptBefore * kMiB, kLimit, TPictureFill::ByCaller));
    ASSERT_EQ(PictureMemoryMappedNow().kept, c.keptBefore * kMiB);
    SetPictureKeptResidentLimit(c.tenths);
    const std::int64_t fresh = PictureMemoryMappedNow().fresh;
    ReturnFreeHeapMemory();
    EXPECT_EQ(PictureMemoryMappedNow().kept, c.keptAfter * kMiB);
    EXPECT_EQ(PictureMemoryMappedNow().fresh, fresh + (c.keptAfter - c.keptBefore) * kMiB);
    SetPictureKeptResidentLimit(0);
    // The step's result comes from kept memory, zeroed as asked.
    const std::int64_t before = PictureMemoryMappedNow().fresh;
    Block result(AllocatePictureMemory(bytes, kLimit));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(PictureMemoryMappedNow().fresh - before, bytes - c.keptAfter * kMiB);
    EXPECT_EQ(NonZeroBytes(result.get(), bytes), 0);
  }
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
  Block anchor(AllocatePictureMemory(160 * kMiB, kLimit));  // fresh: never touched
  ASSERT_NE(anchor, nullptr);
  constexpr int kThreads = 8, kRounds = 6;
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &faults] {
      std::mt19937 random(unsigned(t) * 7919u + 1u);
      const std::int64_t sizes[] = {8 * kMiB, 8 * kMiB + 1, 10 * kMiB, 14 * kMiB, 1000};
      for (int round = 0; round < kRounds; ++round) {
        const std::int64_t bytes = sizes[random() % 5];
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
  EXPECT_LE(after.live + after.kept, kPictureKeptHalves * 160 * kMiB / 2);
}

}  // namespace
