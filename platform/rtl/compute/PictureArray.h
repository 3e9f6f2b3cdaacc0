// A fixed-size array of plain values in picture memory, for a routine's
// photo-sized scratch (labels, links, byte planes): a large one is a mapping
// on huge pages, kept for the next picture within the picture memory's
// bounds or given back to the system when the array goes,
// instead of staying behind as free heap for the rest of the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/core/Exceptions.h"

template <typename T>
class PictureArray {
  // The elements are the block's bytes as they come: zero, and never
  // constructed or destroyed.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "PictureArray holds plain values only");
  static_assert(alignof(T) <= alignof(std::max_align_t), "PictureArray's blocks are aligned for plain values only");

 public:
  PictureArray() = default;
  // `count` elements, every byte zero; none for a count of 0. Raises
  // EOutOfMemory when the memory cannot be had.
  explicit PictureArray(std::size_t count) : count_(count) {
    if (count == 0) return;
    if (count > std::size_t(INT64_MAX) / sizeof(T)) throw EOutOfMemory("Out of memory for a picture's scratch");
    block_.reset(AllocatePictureMemory(std::int64_t(count * sizeof(T)), INT64_MAX));
    if (!block_) throw EOutOfMemory("Out of memory for a picture's scratch");
  }
  // Moved from, an array is empty.
  PictureArray(PictureArray&& from) noexcept : block_(std::move(from.block_)), count_(from.count_) { from.count_ = 0; }
  PictureArray& operator=(PictureArray&& from) noexcept {
    if (this == &from) return *this;
    block_ = std::move(from.block_);
    count_ = from.count_;
    from.count_ = 0;
    return *this;
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T* data() { return reinterpret_cast<T*>(block_.get()); }
  const T* data() const { return reinterpret_cast<const T*>(block_.get()); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + count_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + count_; }

 private:
  std::unique_ptr<std::uint8_t[], PictureMemoryFree> block_;
  std::size_t count_ = 0;
};
