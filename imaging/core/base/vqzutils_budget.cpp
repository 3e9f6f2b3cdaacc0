#include "imaging/core/base/vqzutils_budget.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

std::mutex& BudgetLock() {
  static std::mutex lock;
  return lock;
}

TVQResourceBudget& BudgetValue() {
  static TVQResourceBudget value;
  return value;
}

std::atomic<std::uint64_t> budgetTempBytesInUse{0};

}  // namespace

TVQResourceBudget VQResourceBudget() {
  std::lock_guard<std::mutex> hold(BudgetLock());
  return BudgetValue();
}

void SetVQResourceBudget(const TVQResourceBudget& budget) {
  std::lock_guard<std::mutex> hold(BudgetLock());
  BudgetValue() = budget;
}

bool VQBudgetAllowsPixels(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return false;
  const std::uint64_t limit = VQResourceBudget().MaxPixels;
  // Division first, so a claim near 2^63 cannot wrap the product.
  return std::uint64_t(width) <= limit / std::uint64_t(height);
}

bool VQBudgetAllowsFrames(std::int64_t count) {
  return count >= 0 && count <= VQResourceBudget().MaxFrames;
}

std::uint64_t VQLoadFramePixels(std::int64_t width, std::int64_t height, bool bilevel) {
  // About the pixels a frame of a few bytes costs in its reading, its
  // bitmaps and its entry, measured on 1 x 1 GIF frames.
  constexpr std::uint64_t kLeast = 16384;
  const std::uint64_t w = width > 0 ? std::uint64_t(width) : 0, h = height > 0 ? std::uint64_t(height) : 0;
  // Sides past 2^32 cannot come from a file; the product stays exact below.
  const std::uint64_t pixels = std::min<std::uint64_t>(w, 0xFFFFFFFFu) * std::min<std::uint64_t>(h, 0xFFFFFFFFu);
  // A two-colour page holds eight pixels a byte and decodes as cheaply, so
  // a fax or scanned document of many pages is not cut as if each were a photo.
  return std::max(kLeast, bilevel ? (pixels + 7) / 8 : pixels);
}

TVQLoadWork::TVQLoadWork() {
  const TVQResourceBudget budget = VQResourceBudget();
  JpegBlockVisits = budget.MaxJpegBlockVisits;
  DecodePixels = budget.MaxDecodePixels;
}

bool TVQLoadWork::ChargeDecode(std::int64_t width, std::int64_t height) {
  // Sides past 2^32 come from no file; the product stays exact below.
  const std::uint64_t w = std::uint64_t(std::clamp<std::int64_t>(width, 0, 0xFFFFFFFF));
  const std::uint64_t h = std::uint64_t(std::clamp<std::int64_t>(height, 0, 0xFFFFFFFF));
  const std::uint64_t pixels = w * h;
  if (pixels > DecodePixels) return false;
  DecodePixels -= pixels;
  DecodedPixels += pixels;
  return true;
}

bool VQChargeDecode(TVQLoadWork* Work, std::int64_t width, std::int64_t height) {
  TVQLoadWork own;
  return (Work ? *Work : own).ChargeDecode(width, height);
}

bool VQReserveTempBytes(std::uint64_t bytes) {
  const std::uint64_t limit = VQResourceBudget().MaxTempBytes;
  std::uint64_t used = budgetTempBytesInUse.load();
  do {
    if (bytes > limit || used > limit - bytes) return false;
  } while (!budgetTempBytesInUse.compare_exchange_weak(used, used + bytes));
  return true;
}

void VQReleaseTempBytes(std::uint64_t bytes) {
  std::uint64_t used = budgetTempBytesInUse.load();
  // Never below zero, whatever a caller releases.
  while (!budgetTempBytesInUse.compare_exchange_weak(used, used >= bytes ? used - bytes : 0)) {
  }
}

std::uint64_t VQTempBytesInUse() { return budgetTempBytesInUse.load(); }
