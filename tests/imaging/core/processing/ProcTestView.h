// A view as the processing component and the transitions see one, for the
// core's tests (the real views live a library above): its own image, a
// selection mask with a polygon, a canvas on a bitmap, a paint lock and
// counters of what it was told.
#pragma once
#include <memory>
#include <vector>

#include "imaging/core/base/vqzutils_viewlink.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/core/Component.h"
#include "platform/rtl/files/Streams.h"

class TProcTestView : public TComponent, public IVQViewLink {
 public:
  explicit TProcTestView(bool imageView = true) : TComponent(nullptr), imageView_(imageView) {
    image.SetLocation(vqMemoryBuffer);
    canvasBitmap.SetPixelFormat(pf24bit);
    canvasBitmap.SetSize(16, 16);
  }
  ~TProcTestView() override {
    if (!broadcastOnDestroy) return;
    // The destroy broadcast, as the views send it.
    auto records = std::move(callbacks_);
    for (auto& r : records)
      if (r) r->handler(this, true);
  }

  TComponent* ViewComponent() override { return this; }
  TBitmap* GetFrameworkBitmap() override { return nullptr; }
  TVQBitmap* GetImage() override { return &image; }
  TColor GetBackground() const override { return background; }
  void SetBackground(TColor value) override { background = value; }
  void SetDpi(int, int) override {}
  void ImageChange() override { ++imageChanges; }
  void UpdateView() override { ++updates; }
  HWND ViewWindow() override { return nullptr; }
  TVQCallbackHandle RegisterChangeCallback(TVQChangeCallback handler) override {
    callbacks_.push_back(std::make_unique<TRecord>(TRecord{std::move(handler)}));
    return reinterpret_cast<TVQCallbackHandle>(callbacks_.back().get());
  }
  void UnregisterChangeCallback(TVQCallbackHandle handle) override {
    for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it)
      if (reinterpret_cast<TVQCallbackHandle>(it->get()) == handle) {
        callbacks_.erase(it);
        return;
      }
  }
  int CallbackCount() const { return static_cast<int>(callbacks_.size()); }
  void CallChangeCallbacks() {
    for (auto& r : callbacks_) r->handler(this, false);
  }

  TCanvas* GetCanvas() override { return canvasBitmap.Canvas(); }
  void LockPaint() override { ++paintLock; }
  int ReleasePaintLock() override {
    if (paintLock > 0) --paintLock;
    return paintLock;
  }
  bool IsImageView() const override { return imageView_; }
  TVQMask* SelectionMask() const override { return imageView_ ? mask.get() : nullptr; }
  bool HasSelection() const override { return hasSelection; }
  const TPoint* GetSelectionPoints() const override { return points.empty() ? nullptr : points.data(); }
  int GetSelectionPointCount() const override { return static_cast<int>(points.size()); }
  // The state as a box and a flag; enough to tell one saved state from another.
  void SaveSelectionToStream(TStream* stream) override {
    const int v[5] = {hasSelection ? 1 : 0, mask->X1(), mask->Y1(), mask->X2(), mask->Y2()};
    stream->WriteBuffer(v, sizeof v);
    ++selectionSaves;
  }
  bool LoadSelectionFromStream(TStream* stream) override {
    int v[5] = {};
    stream->ReadBuffer(v, sizeof v);
    hasSelection = v[0] != 0;
    mask->Clear();
    if (v[1] != VQEmptyBox)
      for (int y = v[2]; y <= v[4]; ++y)
        for (int x = v[1]; x <= v[3]; ++x) mask->SetPixel(x, y, 1);
    ++selectionLoads;
    return true;
  }

  // Selects the given pixels (1-bit mask the image's size).
  void Select(const std::vector<TPoint>& pixels) {
    mask = std::make_unique<TVQMask>();
    mask->AllocateBits(image.GetWidth(), image.GetHeight(), 1);
    for (const TPoint& p : pixels) mask->SetPixel(p.X, p.Y, 1);
    hasSelection = true;
  }

  TVQBitmap image;
  std::unique_ptr<TVQMask> mask = std::make_unique<TVQMask>();
  std::vector<TPoint> points;
  bool hasSelection = false;
  TColor background = 0;
  TBitmap canvasBitmap;
  // Off: only the framework's free notification tells of the end.
  bool broadcastOnDestroy = true;
  int paintLock = 0, updates = 0, imageChanges = 0, selectionSaves = 0, selectionLoads = 0;

 private:
  struct TRecord {
    TVQChangeCallback handler;
  };
  bool imageView_;
  std::vector<std::unique_ptr<TRecord>> callbacks_;
};
