#include "platform/rtl/compute/PictureMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
std::atomic<std::int64_t> pictureMemoryBlocks{0}, pictureMemoryBytes{0}, pictureMemoryCleared{0};

#if defined(__GLIBC__)
// The C++ heap keeps blocks below 32 MiB (a mask's planes, a labelling's
// arrays, a display copy) for the next call to reuse, and lets up to
// 128 MiB lie free at its top: faulting pages in costs more than the work
// of many routines, and the C library's own thresholds, which start low and
// climb only as mapped blocks are freed, made the same routine four times
// slower or not depending on what had run before it. Pictures themselves
// are mapped here (AllocatePictureMemory), and the wizard gives the heap's
// free pages back when a step ends (ReturnFreeHeapMemory).
const bool pictureHeapThresholds = [] {
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
  return true;
}();
#endif

constexpr std::uintptr_t kPictureHugePage = std::uintptr_t(2) << 20;
// Blocks from this size on are mapped whole huge pages at a time.
constexpr std::size_t kPictureMappedFrom = 4 * kPictureHugePage;

struct TPictureKeptBlock {
  std::uint8_t* block;
  std::size_t length;
};

// The mapped blocks handed out and their lengths, so freeing can tell them
// from the heap's, and the freed ones kept for reuse, the newest last.
struct TPictureMappedBlocks {
  std::mutex lock;
  std::unordered_map<void*, std::size_t> lengths;
  std::size_t liveBytes = 0;
  std::vector<TPictureKeptBlock> kept;
  std::size_t keptBytes = 0;
};

TPictureMappedBlocks& PictureMappedBlocks() {
  static TPictureMappedBlocks blocks;
  return blocks;
}

// The size of the next block this thread makes for a caller that fills it
// whole (TPictureFilledByCaller), 0 for none.
thread_local std::int64_t pictureFilledByCaller = 0;

std::size_t PictureLargestLive(const TPictureMappedBlocks& blocks) {
  std::size_t largest = 0;
  for (const auto& [block, length] : blocks.lengths) largest = std::max(largest, length);
  return largest;
}

// Unmaps the oldest kept blocks until the kept and the live ones leave
// `room` bytes within `bound`. Called with the lock held.
void PictureTrimKept(TPictureMappedBlocks& blocks, std::size_t bound, std::size_t room = 0) {
  std::size_t drop = 0;
  while (drop < blocks.kept.size() && blocks.liveBytes + blocks.keptBytes + room > bound) {
    ::munmap(blocks.kept[drop].block, blocks.kept[drop].length);
    blocks.keptBytes -= blocks.kept[drop].length;
    ++drop;
  }
  blocks.kept.erase(blocks.kept.begin(), blocks.kept.begin() + std::ptrdiff_t(drop));
}

std::atomic<int> pictureKeptResidentTenths{kPictureKeptResidentTenths};

// The process's resident bytes, 0 when the system does not tell.
std::size_t PictureResidentBytes() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  unsigned long long size = 0, resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  return std::size_t(resident) * std::size_t(::sysconf(_SC_PAGESIZE));
}

// How far the process's resident memory passes its limit for a picture of
// `picture` bytes; 0 within it, or with no limit.
std::size_t PictureResidentExcess(std::size_t picture) {
  const int tenths = pictureKeptResidentTenths.load(std::memory_order_relaxed);
  if (tenths <= 0) return 0;
  const std::size_t limit = picture / 10 * std::size_t(tenths), resident = PictureResidentBytes();
  return resident > limit ? resident - limit : 0;
}

// Unmaps the oldest kept blocks until `bytes` are gone or none is left.
// Called with the lock held.
void PictureTrimKeptBytes(TPictureMappedBlocks& blocks, std::size_t bytes) {
  std::size_t dropped = 0, drop = 0;
  for (; drop < blocks.kept.size() && dropped < bytes; ++drop) {
    ::munmap(blocks.kept[drop].block, blocks.kept[drop].length);
    dropped += blocks.kept[drop].length;
  }
  blocks.keptBytes -= dropped;
  blocks.kept.erase(blocks.kept.begin(), blocks.kept.begin() + std::ptrdiff_t(drop));
}

std::size_t PictureMappedLength(std::size_t bytes) { return (bytes + kPictureHugePage - 1) & ~(kPictureHugePage - 1); }

// A kept block of exactly `length`, handed out again, the newest first. On
// a miss the oldest kept blocks are unmapped until they fit beside the live
// ones and the new mapping in twice the largest of these: keeping raises a
// peak at most to that.
std::uint8_t* TakeKeptPictureBlock(std::size_t length) {
  TPictureMappedBlocks& blocks = PictureMappedBlocks();
  const std::lock_guard<std::mutex> hold(blocks.lock);
  for (auto at = blocks.kept.rbegin(); at != blocks.kept.rend(); ++at) {
    if (at->length != length) continue;
    std::uint8_t* block = at->block;
    try {
      blocks.lengths.emplace(block, length);
    } catch (...) {
      return nullptr;  // stays kept; the new mapping would not fit in the table either
    }
    blocks.kept.erase(std::next(at).base());
    blocks.keptBytes -= length;
    blocks.liveBytes += length;
    return block;
  }
  PictureTrimKept(blocks, kPictureKeptHalves * std::max(PictureLargestLive(blocks), length) / 2, length);
  return nullptr;
}

// A fresh mapping that starts on a huge page and covers whole ones, advised
// before anything touches it: every part of it then faults in 2 MiB at a
// time. (A heap block's own header is written first, which settles its first
// 2 MiB on small pages, and its unaligned ends stay small too.)
std::uint8_t* MapPictureBlock(std::size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kPictureHugePage) return nullptr;
  const std::size_t length = PictureMappedLength(bytes);
  void* raw = ::mmap(nullptr, length + kPictureHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto from = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (from + kPictureHugePage - 1) & ~(kPictureHugePage - 1);
  const std::uintptr_t end = from + length + kPictureHugePage;
  if (start > from) ::munmap(raw, start - from);
  if (end > start + length) ::munmap(reinterpret_cast<void*>(start + length), end - (start + length));
  auto* block = reinterpret_cast<std::uint8_t*>(start);
  ::madvise(block, length, MADV_HUGEPAGE);
  try {
    TPictureMappedBlocks& blocks = PictureMappedBlocks();
    const std::lock_guard<std::mutex> hold(blocks.lock);
    blocks.lengths.emplace(block, length);
    blocks.liveBytes += length;
  } catch (...) {
    ::munmap(block, length);
    return nullptr;
  }
  return block;
}
}  // namespace

PictureMemoryCount PictureMemoryHandedOut() {
  return {pictureMemoryBlocks.load(std::memory_order_relaxed), pictureMemoryBytes.load(std::memory_order_relaxed)};
}

bool PopulatePictureMemory(void* block, std::size_t bytes) {
#if !defined(MADV_POPULATE_WRITE)
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14 on, whatever the headers say
#endif
  if (!block || bytes == 0) return true;
  // Whole pages around the range: any page holding a byte of it is mapped
  // and writable, and populating changes no byte.
  const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
  return ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
}

void ReturnFreeHeapMemory() {
#if defined(__GLIBC__)
#if __GLIBC_PREREQ(2, 33)
  // A little free space is what the next display copies reuse warm;
  // trimming it would have them fault their pages in again, which costs
  // more than the copies. Only a large freed block (a mask, a patch) is
  // worth giving back.
  constexpr std::size_t kKeptFree = std::size_t(16) << 20;
  if (::mallinfo2().fordblks > kKeptFree) ::malloc_trim(0);
#endif
#endif
  TPictureMappedBlocks& blocks = PictureMappedBlocks();
  const std::lock_guard<std::mutex> hold(blocks.lock);
  const std::size_t largest = PictureLargestLive(blocks);
  PictureTrimKept(blocks, kPictureKeptHalves * largest / 2);
  if (!blocks.kept.empty()) PictureTrimKeptBytes(blocks, PictureResidentExcess(largest));
}

void SetPictureKeptResidentLimit(int tenthsOfAPicture) {
  pictureKeptResidentTenths.store(tenthsOfAPicture, std::memory_order_relaxed);
}

void ReturnKeptPictureMemory() {
  TPictureMappedBlocks& blocks = PictureMappedBlocks();
  const std::lock_guard<std::mutex> hold(blocks.lock);
  PictureTrimKept(blocks, 0);
}

PictureMemoryMapped PictureMemoryMappedNow() {
  TPictureMappedBlocks& blocks = PictureMappedBlocks();
  const std::lock_guard<std::mutex> hold(blocks.lock);
  return {std::int64_t(blocks.liveBytes), std::int64_t(blocks.keptBytes), std::int64_t(blocks.kept.size()),
          pictureMemoryCleared.load(std::memory_order_relaxed)};
}

TPictureFilledByCaller::TPictureFilledByCaller(std::int64_t bytes) : before_(pictureFilledByCaller) {
  pictureFilledByCaller = bytes;
}

TPictureFilledByCaller::~TPictureFilledByCaller() { pictureFilledByCaller = before_; }

void AdviseHugePages(void* block, std::size_t bytes) {
  if (!block || bytes < kPictureMappedFrom) return;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + kPictureHugePage - 1) & ~(kPictureHugePage - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kPictureHugePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

std::uint8_t* AllocatePictureMemory(std::int64_t bytes, std::int64_t limit, TPictureFill fill) {
  if (bytes <= 0 || bytes > limit || std::uint64_t(bytes) > SIZE_MAX) return nullptr;
  if (fill == TPictureFill::Zeroed && pictureFilledByCaller == bytes) {
    fill = TPictureFill::ByCaller;
    pictureFilledByCaller = 0;
  }
  const bool zeroed = fill == TPictureFill::Zeroed;
  std::uint8_t* p = nullptr;
  if (std::size_t(bytes) < kPictureMappedFrom) {
    p = static_cast<std::uint8_t*>(zeroed ? std::calloc(std::size_t(bytes), 1) : std::malloc(std::size_t(bytes)));
  } else if (std::uint64_t(bytes) <= SIZE_MAX - 2 * kPictureHugePage) {
    p = TakeKeptPictureBlock(PictureMappedLength(std::size_t(bytes)));
    if (p && zeroed) {
      // Resident already: clearing costs a pass over memory, far less than
      // the faults and the system's clearing of fresh pages.
      std::memset(p, 0, std::size_t(bytes));
      pictureMemoryCleared.fetch_add(1, std::memory_order_relaxed);
    }
    if (!p) p = MapPictureBlock(std::size_t(bytes));
  }
#if !defined(NDEBUG)
  // Checking builds hand every such block out dirty, as a kept one may come,
  // so a caller that leaves a byte unwritten shows it in its tests.
  if (p && !zeroed) std::memset(p, 0xCD, std::size_t(bytes));
#endif
  if (p) {
    pictureMemoryBlocks.fetch_add(1, std::memory_order_relaxed);
    pictureMemoryBytes.fetch_add(bytes, std::memory_order_relaxed);
  }
  return p;
}

void FreePictureMemory(std::uint8_t* block) {
  if (!block) return;
  std::size_t length = 0;
  {
    TPictureMappedBlocks& blocks = PictureMappedBlocks();
    const std::lock_guard<std::mutex> hold(blocks.lock);
    const auto at = blocks.lengths.find(block);
    if (at != blocks.lengths.end()) {
      length = at->second;
      blocks.lengths.erase(at);
      blocks.liveBytes -= length;
      const std::size_t largest = PictureLargestLive(blocks);
      const std::size_t bound = (!largest || length == largest ? kPictureKeptHalves : kPictureKeptOtherHalves) *
                                (largest ? largest : length) / 2;
      // The block is still resident, so keeping it leaves the process's
      // resident size as it is now.
      if (blocks.liveBytes + length <= bound && PictureResidentExcess(largest ? largest : length) == 0) {
        // The newest block is the likeliest to be asked for again: older
        // ones make room for it.
        PictureTrimKept(blocks, bound, length);
        try {
          blocks.kept.push_back({block, length});
          blocks.keptBytes += length;
          return;
        } catch (...) {
        }
      }
    }
  }
  if (length)
    ::munmap(block, length);
  else
    std::free(block);
}
