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
#include <thread>
#include <unordered_map>
#include <vector>

namespace {
std::atomic<std::int64_t> pictureMemoryBlocks{0}, pictureMemoryBytes{0}, pictureMemoryCleared{0}, pictureMemoryFresh{0};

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
  // The largest block live since the step began (ReturnFreeHeapMemory):
  // the picture the bounds are measured by, so a turn, a crop or a resize
  // does not shrink the room its undo needs.
  std::size_t stepLargest = 0;
};

TPictureMappedBlocks& PictureMappedBlocks() {
  static TPictureMappedBlocks blocks;
  return blocks;
}

// The size of the next block this thread makes for a caller that fills it
// whole (TPictureFilledByCaller), 0 for none.
thread_local std::int64_t pictureFilledByCaller = 0;

// Kept pieces are whole huge pages; no more than this many are kept.
constexpr std::size_t kPictureKeptMost = 16;

std::size_t PictureLargestLive(const TPictureMappedBlocks& blocks) {
  std::size_t largest = 0;
  for (const auto& [block, length] : blocks.lengths) largest = std::max(largest, length);
  return largest;
}

// Kept and live blocks together stay within this.
std::size_t PictureKeptBound(const TPictureMappedBlocks& blocks) {
  return kPictureKeptHalves * blocks.stepLargest / 2;
}

// Unmaps `bytes` of the kept blocks, the oldest first; the last one touched
// loses only its tail, in whole huge pages. Called with the lock held.
void PictureGiveBack(TPictureMappedBlocks& blocks, std::size_t bytes) {
  std::size_t drop = 0;
  while (bytes > 0 && drop < blocks.kept.size()) {
    TPictureKeptBlock& oldest = blocks.kept[drop];
    const std::size_t tail = std::min(oldest.length, (bytes + kPictureHugePage - 1) & ~(kPictureHugePage - 1));
    ::munmap(oldest.block + (oldest.length - tail), tail);
    oldest.length -= tail;
    blocks.keptBytes -= tail;
    bytes -= std::min(bytes, tail);
    if (oldest.length == 0) ++drop;
  }
  blocks.kept.erase(blocks.kept.begin(), blocks.kept.begin() + std::ptrdiff_t(drop));
}

// Unmaps the oldest kept bytes until the kept and the live ones leave
// `room` bytes within `bound`. Called with the lock held.
void PictureTrimKept(TPictureMappedBlocks& blocks, std::size_t bound, std::size_t room = 0) {
  const std::size_t used = blocks.liveBytes + blocks.keptBytes + room;
  if (used > bound) PictureGiveBack(blocks, used - bound);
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

std::size_t PictureMappedLength(std::size_t bytes) { return (bytes + kPictureHugePage - 1) & ~(kPictureHugePage - 1); }

// A fresh mapping of `length` (whole huge pages) that starts on a huge page,
// advised before anything touches it: every part of it then faults in 2 MiB
// at a time. (A heap block's own header is written first, which settles its
// first 2 MiB on small pages, and its unaligned ends stay small too.)
std::uint8_t* MapPictureLength(std::size_t length) {
  if (length > SIZE_MAX - 2 * kPictureHugePage) return nullptr;
  void* raw = ::mmap(nullptr, length + kPictureHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto from = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (from + kPictureHugePage - 1) & ~(kPictureHugePage - 1);
  const std::uintptr_t end = from + length + kPictureHugePage;
  if (start > from) ::munmap(raw, start - from);
  if (end > start + length) ::munmap(reinterpret_cast<void*>(start + length), end - (start + length));
  auto* block = reinterpret_cast<std::uint8_t*>(start);
  ::madvise(block, length, MADV_HUGEPAGE);
  return block;
}

// A block of `length` made of kept memory where there is some: a kept block
// of that length, the newest first; else the smallest longer one, whose
// tail stays kept; else the longest kept blocks moved side by side (their
// pages move, nothing is copied) into a new mapping, so only the rest is
// fresh. Blocks and lengths are whole huge pages, so huge pages move whole.
// `reused` tells how many bytes from the start come from kept blocks (and
// hold old bytes).
std::uint8_t* MakePictureBlock(std::size_t length, std::size_t& reused) {
  reused = 0;
  TPictureMappedBlocks& blocks = PictureMappedBlocks();
  std::vector<TPictureKeptBlock> pieces;
  {
    const std::lock_guard<std::mutex> hold(blocks.lock);
    std::vector<std::size_t> order;
    try {
      // Room in the table first: a block taken out of the kept ones must get in.
      blocks.lengths.reserve(blocks.lengths.size() + 1);
      pieces.reserve(blocks.kept.size());
      order.resize(blocks.kept.size());
    } catch (...) {
      return nullptr;
    }
    std::size_t exact = SIZE_MAX, longer = SIZE_MAX;
    for (std::size_t i = blocks.kept.size(); i-- > 0;) {
      const std::size_t at = blocks.kept[i].length;
      if (at == length && exact == SIZE_MAX) exact = i;
      if (at > length && (longer == SIZE_MAX || at < blocks.kept[longer].length)) longer = i;
    }
    const std::size_t whole = exact != SIZE_MAX ? exact : longer;
    if (whole != SIZE_MAX) {
      TPictureKeptBlock& from = blocks.kept[whole];
      std::uint8_t* block = from.block;
      try {
        blocks.lengths.emplace(block, length);
      } catch (...) {
        return nullptr;  // stays kept; a new mapping would not fit in the table either
      }
      if (from.length == length) {
        blocks.kept.erase(blocks.kept.begin() + std::ptrdiff_t(whole));
      } else {
        from.block += length;
        from.length -= length;
      }
      blocks.keptBytes -= length;
      blocks.liveBytes += length;
      blocks.stepLargest = std::max(blocks.stepLargest, length);
      reused = length;
      return block;
    }
    // Every kept block is shorter: the longest ones, until they cover it.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return blocks.kept[a].length > blocks.kept[b].length; });
    for (std::size_t i : order) {
      if (reused == length) break;
      TPictureKeptBlock& from = blocks.kept[i];
      const std::size_t part = std::min(from.length, length - reused);
      pieces.push_back({from.block, part});
      // A longer one gives its head; its tail stays kept.
      from.block += part;
      from.length -= part;
      reused += part;
      blocks.keptBytes -= part;
    }
    blocks.kept.erase(std::remove_if(blocks.kept.begin(), blocks.kept.end(),
                                     [](const TPictureKeptBlock& k) { return k.length == 0; }),
                      blocks.kept.end());
    // Kept and live bytes grow only by fresh pages, and only once no kept
    // block is left: nothing kept passes the bound.
    blocks.stepLargest = std::max(blocks.stepLargest, length);
  }
  std::uint8_t* block = MapPictureLength(length);
  std::size_t at = 0, moved = 0;
  for (const TPictureKeptBlock& piece : pieces) {
    // Moved over the fresh pages at their place. Should the system refuse,
    // the piece goes and fresh pages take its place.
    if (block && ::mremap(piece.block, piece.length, piece.length, MREMAP_MAYMOVE | MREMAP_FIXED, block + at) !=
                     MAP_FAILED) {
      moved += piece.length;
      reused = at + piece.length;
    } else {
      ::munmap(piece.block, piece.length);
      if (block && ::mmap(block + at, piece.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                          0) == MAP_FAILED) {
        ::munmap(block, length);
        block = nullptr;
      }
    }
    at += piece.length;
  }
  if (!block) return nullptr;
  if (moved > 0) ::madvise(block, length, MADV_HUGEPAGE);
  pictureMemoryFresh.fetch_add(std::int64_t(length - moved), std::memory_order_relaxed);
  try {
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
  // A huge page at a time: each call holds the process's memory map, and a
  // thread that maps, unmaps or grows its heap meanwhile (a pass's thread
  // making its first allocation, the page being built) would wait for the
  // whole block instead of one piece.
  for (std::uintptr_t at = from; at < to;) {
    const std::uintptr_t end = std::min(to, (at & ~(kPictureHugePage - 1)) + kPictureHugePage);
    if (::madvise(reinterpret_cast<void*>(at), end - at, MADV_POPULATE_WRITE) != 0) return false;
    at = end;
  }
  return true;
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
  // A step begins: its pictures are measured from the one it carries on.
  // Kept memory stays, warm for the next action however long the user
  // pauses, within twice that picture and the resident limit.
  TPictureMappedBlocks& blocks = PictureMappedBlocks();
  std::uint8_t* spare = nullptr;
  std::size_t spareLength = 0;
  {
    const std::lock_guard<std::mutex> hold(blocks.lock);
    blocks.stepLargest = PictureLargestLive(blocks);
    PictureTrimKept(blocks, PictureKeptBound(blocks));
    if (!blocks.kept.empty()) PictureGiveBack(blocks, PictureResidentExcess(blocks.stepLargest));
    // The step's first result (a turn, a copy of a picture shared with the
    // history, a mask) finds a picture's worth kept: what is missing is
    // mapped now and backed by a helper thread while the user looks at the
    // step, within both bounds. Without a resident limit (tests of the
    // bounds) nothing is added.
    const int tenths = pictureKeptResidentTenths.load(std::memory_order_relaxed);
    const std::size_t want = blocks.stepLargest > blocks.keptBytes ? blocks.stepLargest - blocks.keptBytes : 0;
    const std::size_t limit = blocks.stepLargest / 10 * std::size_t(std::max(tenths, 0));
    if (want >= kPictureMappedFrom && blocks.kept.size() < kPictureKeptMost &&
        blocks.liveBytes + blocks.keptBytes + want <= PictureKeptBound(blocks) &&
        PictureResidentBytes() + want <= limit) {
      try {
        blocks.kept.reserve(blocks.kept.size() + 1);
        spare = MapPictureLength(want);
      } catch (...) {
      }
      if (spare) {
        spareLength = want;
        blocks.kept.push_back({spare, want});
        blocks.keptBytes += want;
        pictureMemoryFresh.fetch_add(std::int64_t(want), std::memory_order_relaxed);
      }
    }
  }
  // Populating changes no byte, so the block may be handed out, moved or
  // unmapped meanwhile: the pages then come at first touch as before.
  if (spare) {
    try {
      std::thread([spare, spareLength] { PopulatePictureMemory(spare, spareLength); }).detach();
    } catch (...) {
    }
  }
}

void KeepPictureMemoryWithinLimit() {
  TPictureMappedBlocks& blocks = PictureMappedBlocks();
  const std::lock_guard<std::mutex> hold(blocks.lock);
  if (!blocks.kept.empty()) PictureGiveBack(blocks, PictureResidentExcess(blocks.stepLargest));
}

void SetPictureKeptResidentLimit(int tenthsOfAPicture) {
  pictureKeptResidentTenths.store(tenthsOfAPicture, std::memory_order_relaxed);
}

void ReturnKeptPictureMemory() {
  TPictureMappedBlocks& blocks = PictureMappedBlocks();
  const std::lock_guard<std::mutex> hold(blocks.lock);
  PictureGiveBack(blocks, blocks.keptBytes);
  blocks.stepLargest = PictureLargestLive(blocks);
}

PictureMemoryMapped PictureMemoryMappedNow() {
  TPictureMappedBlocks& blocks = PictureMappedBlocks();
  const std::lock_guard<std::mutex> hold(blocks.lock);
  return {std::int64_t(blocks.liveBytes), std::int64_t(blocks.keptBytes), std::int64_t(blocks.kept.size()),
          pictureMemoryCleared.load(std::memory_order_relaxed), pictureMemoryFresh.load(std::memory_order_relaxed)};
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

namespace {
std::atomic<std::int64_t> mappedBlockBytes{0};

// What a block of its own of `bytes` maps: whole huge pages from one huge
// page on (a few faults instead of hundreds; only the last may hold bytes
// it was not asked for), else whole pages.
std::size_t MappedBlockLength(std::size_t bytes) {
  if (bytes >= kPictureHugePage) return PictureMappedLength(bytes);
  const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}
}  // namespace

std::uint8_t* AllocateMappedBlock(std::size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 4 * kPictureHugePage) return nullptr;
  const std::size_t length = MappedBlockLength(bytes);
  std::uint8_t* block = nullptr;
  if (bytes >= kPictureHugePage) {
    block = MapPictureLength(length);
  } else {
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) block = static_cast<std::uint8_t*>(p);
  }
  if (block) mappedBlockBytes.fetch_add(std::int64_t(length), std::memory_order_relaxed);
  return block;
}

void FreeMappedBlock(std::uint8_t* block, std::size_t bytes) {
  if (!block) return;
  const std::size_t length = MappedBlockLength(bytes);
  ::munmap(block, length);
  mappedBlockBytes.fetch_sub(std::int64_t(length), std::memory_order_relaxed);
}

std::int64_t MappedBlockBytesLive() { return mappedBlockBytes.load(std::memory_order_relaxed); }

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
    std::size_t reused = 0;
    p = MakePictureBlock(PictureMappedLength(std::size_t(bytes)), reused);
    if (p && zeroed && reused > 0) {
      // Resident already: clearing costs a pass over memory, far less than
      // the faults and the system's clearing of fresh pages.
      std::memset(p, 0, std::min(reused, std::size_t(bytes)));
      pictureMemoryCleared.fetch_add(1, std::memory_order_relaxed);
    }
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
      blocks.stepLargest = std::max(blocks.stepLargest, length);
      // As much of it is kept as fits beside the live blocks in the bound
      // and, as its pages are resident, what keeps the process's resident
      // size within its limit: the head, in whole huge pages.
      const std::size_t bound = PictureKeptBound(blocks);
      const std::size_t excess = PictureResidentExcess(blocks.stepLargest);
      std::size_t keep = std::min(length, bound > blocks.liveBytes ? bound - blocks.liveBytes : 0);
      keep = std::min(keep, length > excess ? length - excess : 0) & ~(kPictureHugePage - 1);
      if (keep > 0) {
        try {
          blocks.kept.reserve(blocks.kept.size() + 1);
        } catch (...) {
          keep = 0;
        }
      }
      if (keep > 0) {
        // The newest block is the likeliest to be asked for again: older
        // ones make room for it.
        PictureTrimKept(blocks, bound, keep);
        if (blocks.kept.size() >= kPictureKeptMost) PictureGiveBack(blocks, blocks.kept.front().length);
        if (keep < length) ::munmap(block + keep, length - keep);
        blocks.kept.push_back({block, keep});
        blocks.keptBytes += keep;
        return;
      }
    }
  }
  if (length)
    ::munmap(block, length);
  else
    std::free(block);
}
