// Memory for a picture's pixels. Photo-sized blocks are mappings advised for
// huge pages, a few faults instead of thousands and fewer TLB misses on
// every pass. A freed one is kept, within a bound, for the next picture of
// any length: the system would otherwise clear fresh pages for every
// action's result, and on a virtual machine memory left free for a moment
// goes back to the host and costs a host fault per page when touched again.
// A kept block is cleared for callers that rely on zero and handed out as it
// is to callers that write every byte.
#pragma once
#include <cstdint>
#include <cstdlib>

// Asks for huge pages under the whole 2 MiB pages of a block of 8 MiB or
// more not yet touched: a few faults instead of thousands when it is first
// written.
void AdviseHugePages(void* block, std::size_t bytes);

// A block of `bytes` mapped on its own rather than taken from the C++ heap,
// for a large buffer that is filled once and dropped (a file read ahead):
// from 2 MiB on it is whole huge pages, starts on one and is advised for
// them before anything touches it. The heap takes blocks below 32 MiB, and
// one this size would stay there resident and free after it, advised for
// huge pages, and change where and how the steps' later blocks come. Freed
// whole by FreeMappedBlock with the same size; nullptr for 0 bytes or when
// memory runs out.
std::uint8_t* AllocateMappedBlock(std::size_t bytes);
void FreeMappedBlock(std::uint8_t* block, std::size_t bytes);
// What the blocks from AllocateMappedBlock not yet freed map, in bytes.
std::int64_t MappedBlockBytesLive();

enum class TPictureFill {
  Zeroed,    // every byte zero
  ByCaller,  // any bytes: the caller writes every one before anything reads it
};

// Storage of `bytes`, freed with FreePictureMemory (PictureMemoryFree);
// nullptr for sizes below 1 or above `limit`, or when memory runs out.
// Blocks of 8 MiB or more are mappings of whole huge pages made of kept
// memory where there is some: a kept block of the same length, else the
// head of the shortest longer one (its tail stays kept), else the longest
// kept blocks moved side by side into the new mapping (their pages move,
// nothing is copied), so only the rest is fresh.
std::uint8_t* AllocatePictureMemory(std::int64_t bytes, std::int64_t limit,
                                    TPictureFill fill = TPictureFill::Zeroed);
// Frees a block from AllocatePictureMemory; nullptr is ignored. As much of
// a mapped block as fits is kept for reuse (its head, in whole huge pages,
// the tail unmapped): kept and live blocks stay within twice the step's
// picture, the largest block live since the step began (ReturnFreeHeapMemory),
// so the room an undo needs after a crop or a resize stays; the newest kept
// first. Kept blocks stay mapped and resident while the user pauses.
void FreePictureMemory(std::uint8_t* block);
// The bound in halves of the step's picture.
inline constexpr int kPictureKeptHalves = 4;
// Nor is more kept than leaves the process's resident memory within 2.4
// times the step's picture (the rest for what the step allocates next: a
// highlight patch with its mask and scratch takes almost half a picture),
// whatever the libraries, the threads' heaps and the display take beside
// the pictures: settled memory stays within three pictures.
inline constexpr int kPictureKeptResidentTenths = 28;
// Sets that limit in tenths of the step's picture; 0 for none (tests of
// the bounds, whose process is large beside their blocks).
void SetPictureKeptResidentLimit(int tenthsOfAPicture);

// While one lives, the next block of exactly `bytes` this thread asks to
// have zeroed comes as TPictureFill::ByCaller instead: for a
// caller that fills every byte of a block made through layers that cannot
// say so (a bitmap's section). Any other allocation is unchanged.
class TPictureFilledByCaller {
 public:
  explicit TPictureFilledByCaller(std::int64_t bytes);
  ~TPictureFilledByCaller();
  TPictureFilledByCaller(const TPictureFilledByCaller&) = delete;
  TPictureFilledByCaller& operator=(const TPictureFilledByCaller&) = delete;

 private:
  std::int64_t before_;
};

// Has the system back the pages under [block, block + bytes) now, leaving
// what they hold as it is: a pass about to write a fresh picture finds its
// pages there instead of faulting them in as it goes, so a helper thread can
// take that cost while the caller does other work. Safe while other threads
// read and write the block, and it goes a huge page at a time, so a thread
// mapping or unmapping memory meanwhile waits for one piece, not the whole
// block. False where the system cannot; the pages then come at first touch
// as before.
bool PopulatePictureMemory(void* block, std::size_t bytes);

// The C++ heap of a program that links this keeps blocks below 32 MiB for
// reuse and lets up to 128 MiB lie free at its top, whatever ran before:
// a routine's buffers are then warm at its next call instead of faulted in.
//
// Called when a step ends, after the step's memory is freed. Gives the free
// pages the C++ heap keeps back to the system when they are many (more than
// 16 MiB): blocks of a few megabytes (a mask's planes, a patch) come from
// the heap once the allocator has raised its threshold for mapping blocks
// of their own, and when freed they would stay resident for the rest of the
// run. A few free megabytes are left alone: the next display copies reuse
// them without faulting pages in. The picture the bounds are measured by
// becomes the largest live block, and kept picture memory beyond twice it
// and beyond the resident limit is unmapped, the oldest first; the rest
// stays, warm for the next step's pictures. When less than that picture is
// kept, a block making up the rest is mapped, kept and backed by a helper
// thread (PopulatePictureMemory) while the user looks at the step, if both
// bounds allow it (not without a resident limit), so the step's first
// result needs no fresh pages either.
void ReturnFreeHeapMemory();
// Unmaps kept picture memory, the oldest first, while the process's resident
// memory passes its limit: called when an action has ended, since the
// memory it grew by (a patch, a mask, the heap's scratch) may have come
// after its blocks were kept.
void KeepPictureMemoryWithinLimit();
// Unmaps every kept picture block.
void ReturnKeptPictureMemory();

// What AllocatePictureMemory has handed out since the process started, so
// tests can tell that work reused its pictures instead of making new ones.
struct PictureMemoryCount {
  std::int64_t blocks = 0;
  std::int64_t bytes = 0;
};
PictureMemoryCount PictureMemoryHandedOut();
// The picture blocks mapped now: handed out and not freed (`live`), freed
// and kept for reuse (`kept`); their whole mapped lengths in bytes. How many
// handed-out blocks were cleared for reuse (`cleared`) and how many bytes
// were freshly mapped (`fresh`: pages the system clears at first touch),
// since the start.
struct PictureMemoryMapped {
  std::int64_t live = 0;
  std::int64_t kept = 0;
  std::int64_t keptBlocks = 0;
  std::int64_t cleared = 0;
  std::int64_t fresh = 0;
};
PictureMemoryMapped PictureMemoryMappedNow();

struct PictureMemoryFree {
  void operator()(std::uint8_t* p) const { FreePictureMemory(p); }
};
