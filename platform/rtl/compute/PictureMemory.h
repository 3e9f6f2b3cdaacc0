// Memory for a picture's pixels. Large blocks come as fresh pages the system
// has zeroed, so nothing is filled here and a picture about to be written
// pays for no fill; photo-sized blocks are advised for huge pages, a few
// faults instead of thousands and fewer TLB misses on every pass.
#pragma once
#include <cstdint>
#include <cstdlib>

// Asks for huge pages under the whole 2 MiB pages of a block of 8 MiB or
// more not yet touched: a few faults instead of thousands when it is first
// written.
void AdviseHugePages(void* block, std::size_t bytes);

// Zeroed storage of `bytes`, freed with FreePictureMemory (PictureMemoryFree);
// nullptr for sizes below 1 or above `limit`, or when memory runs out.
// Blocks of 8 MiB or more are mappings of whole huge pages.
std::uint8_t* AllocatePictureMemory(std::int64_t bytes, std::int64_t limit);
// Frees a block from AllocatePictureMemory; nullptr is ignored.
void FreePictureMemory(std::uint8_t* block);

// Has the system back the pages under [block, block + bytes) now, leaving
// what they hold as it is: a pass about to write a fresh picture finds its
// pages there instead of faulting them in as it goes, so a helper thread can
// take that cost while the caller does other work. Safe while other threads
// read and write the block. False where the system cannot; the pages then
// come at first touch as before.
bool PopulatePictureMemory(void* block, std::size_t bytes);

// The C++ heap of a program that links this keeps blocks below 32 MiB for
// reuse and lets up to 128 MiB lie free at its top, whatever ran before:
// a routine's buffers are then warm at its next call instead of faulted in.
//
// Gives the free pages the C++ heap keeps back to the system when they are
// many (more than 16 MiB). Blocks of a few megabytes (a mask's planes, a
// patch) come from the heap once the allocator has raised its threshold for
// mapping blocks of their own, and when freed they stay resident for the
// rest of the run; the wizard calls this when a step ends, after the step's
// memory is freed. A few free megabytes are left alone: the next display
// copies reuse them without faulting pages in.
void ReturnFreeHeapMemory();

// What AllocatePictureMemory has handed out since the process started, so
// tests can tell that work reused its pictures instead of making new ones.
struct PictureMemoryCount {
  std::int64_t blocks = 0;
  std::int64_t bytes = 0;
};
PictureMemoryCount PictureMemoryHandedOut();

struct PictureMemoryFree {
  void operator()(std::uint8_t* p) const { FreePictureMemory(p); }
};
