/*
 * Maps opaque integer handles to object pointers under a mutex, refusing handles of another kind
 * and stale handles. A handle packs the table kind in bits 28 and up, a 12-bit generation in bits
 * 16 to 27 and the slot index in bits 0 to 15. For example, kind 2, generation 3 and slot 5 give
 * 0x20030005. Removing an object bumps its slot's generation and queues the slot for reuse, so old
 * handles to that slot then fail.
 */
#include "platform/rtl/core/HandleTable.h"

namespace {
constexpr unsigned kKindShift = 28;
constexpr unsigned kGenerationShift = 16;
constexpr std::uint16_t kGenerationMask = 0x0FFF;
constexpr std::uintptr_t kIndexMask = 0xFFFF;
}  // namespace

// Only the low four bits of kind are kept, and 0 becomes 1, so every valid handle is nonzero and 0
// can mean failure.
THandleTable::THandleTable(unsigned kind) : kind_(kind & 0xF ? kind & 0xF : 1) {}

bool THandleTable::Decode(std::uintptr_t handle, std::size_t* index) const {
  // Any bits above the kind field make the shift differ from kind_, so such handles are refused.
  if ((handle >> kKindShift) != kind_) return false;
  std::size_t i = handle & kIndexMask;
  auto gen = std::uint16_t((handle >> kGenerationShift) & kGenerationMask);
  // An empty slot, or a generation that no longer matches, means the handle is stale.
  if (i >= slots_.size() || !slots_[i].object || slots_[i].generation != gen) return false;
  *index = i;
  return true;
}

std::uintptr_t THandleTable::Add(void* object) {
  if (!object) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  std::size_t i;
  // Freed slots are reused oldest first; freeHead_ marks how far the queue has been used.
  if (freeHead_ < free_.size()) {
    i = free_[freeHead_++];
    if (freeHead_ == free_.size()) {
      free_.clear();
      freeHead_ = 0;
    } else if (freeHead_ > 1024 && freeHead_ * 2 > free_.size()) {
      free_.erase(free_.begin(), free_.begin() + std::ptrdiff_t(freeHead_));
      freeHead_ = 0;
    }
  } else {
    // Add returns 0 when no slot is free and the table is full, just as it does for a null object.
    if (slots_.size() >= kMaxSlots) return 0;
    i = slots_.size();
    slots_.push_back({});
  }
  Slot& s = slots_[i];
  s.object = object;
  ++live_;
  return (std::uintptr_t(kind_) << kKindShift) | (std::uintptr_t(s.generation) << kGenerationShift) | i;
}

void* THandleTable::Find(std::uintptr_t handle) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::size_t i;
  return Decode(handle, &i) ? slots_[i].object : nullptr;
}

void* THandleTable::Remove(std::uintptr_t handle) {
  std::lock_guard<std::mutex> guard(lock_);
  std::size_t i;
  if (!Decode(handle, &i)) return nullptr;
  Slot& s = slots_[i];
  void* object = s.object;
  s.object = nullptr;
  // The generation wraps to 0 after 4095.
  s.generation = std::uint16_t((s.generation + 1) & kGenerationMask);
  free_.push_back(std::uint32_t(i));
  --live_;
  return object;
}

std::size_t THandleTable::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return live_;
}
