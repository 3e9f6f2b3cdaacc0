#include "platform/rtl/compute/PictureMemory.h"

#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {
std::atomic<std::int64_t> pictureMemoryBlocks{0}, pictureMemoryBytes{0};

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

// The mapped blocks and their lengths, so freeing can tell them from the heap's.
struct TPictureMappedBlocks {
  std::mutex lock;
  std::unordered_map<void*, std::size_t> lengths;
};

TPictureMappedBlocks& PictureMappedBlocks() {
  static TPictureMappedBlocks blocks;
  return blocks;
}

// A fresh mapping that starts on a huge page and covers whole ones, advised
// before anything touches it: every part of it then faults in 2 MiB at a
// time. (A heap block's own header is written first, which settles its first
// 2 MiB on small pages, and its unaligned ends stay small too.)
std::uint8_t* MapPictureBlock(std::size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kPictureHugePage) return nullptr;
  const std::size_t length = (bytes + kPictureHugePage - 1) & ~(kPictureHugePage - 1);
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
}

void AdviseHugePages(void* block, std::size_t bytes) {
  if (!block || bytes < kPictureMappedFrom) return;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + kPictureHugePage - 1) & ~(kPictureHugePage - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kPictureHugePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

std::uint8_t* AllocatePictureMemory(std::int64_t bytes, std::int64_t limit) {
  if (bytes <= 0 || bytes > limit || std::uint64_t(bytes) > SIZE_MAX) return nullptr;
  std::uint8_t* p = std::size_t(bytes) >= kPictureMappedFrom
                        ? MapPictureBlock(std::size_t(bytes))
                        : static_cast<std::uint8_t*>(std::calloc(std::size_t(bytes), 1));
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
    }
  }
  if (length)
    ::munmap(block, length);
  else
    std::free(block);
}
