// A multi-image view as the multi-image I/O component sees it: a list of
// entries with their images (copies), backgrounds and display times, a
// selection, the last change of the list and a change-callback registry
// that broadcasts like the real view's. Shared by the component's tests
// and its fuzz target.
#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzutils_mviewlink.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "platform/rtl/core/Component.h"

class TMioTestView : public TComponent, public IVQViewLink, public IVQMViewLink {
 public:
  struct TEntry {
    std::unique_ptr<TVQBitmap> image;
    TColor background = 0;
    int delay = 0;
    std::string loadedFrom;
  };

  explicit TMioTestView(TComponent* owner = nullptr) : TComponent(owner) {}
  ~TMioTestView() override {
    // Every registered component hears once that the view goes.
    auto callbacks = std::move(callbacks_);
    for (auto& [handle, cb] : callbacks) cb(this, true);
  }
  std::string ClassName() const override { return "TMioTestView"; }

  // ---- IVQViewLink ---------------------------------------------------------------
  TComponent* ViewComponent() override { return this; }
  TBitmap* GetFrameworkBitmap() override { return nullptr; }
  TVQBitmap* GetImage() override {
    if (selected < 0 || selected >= int(entries.size())) return nullptr;
    return entries[std::size_t(selected)].image.get();
  }
  TColor GetBackground() const override { return 0; }
  void SetBackground(TColor) override {}
  bool IsMultiImageView() const override { return true; }
  void SetDpi(int, int) override {}
  void ImageChange() override { ++imageChanges; }
  void LockPaint() override { ++paintLocks; }
  int ReleasePaintLock() override { return paintLocks > 0 ? --paintLocks : 0; }
  void UpdateView() override { ++updates; }
  HWND ViewWindow() override { return nullptr; }
  TVQCallbackHandle RegisterChangeCallback(TVQChangeCallback handler) override {
    callbacks_[++lastHandle_] = std::move(handler);
    return lastHandle_;
  }
  void UnregisterChangeCallback(TVQCallbackHandle handle) override { callbacks_.erase(handle); }
  int CallbackCount() const { return int(callbacks_.size()); }

  // ---- IVQMViewLink --------------------------------------------------------------
  IVQViewLink* ViewLink() override { return this; }
  int GetImageCount() override { return int(entries.size()); }
  int GetSelectedImage() override { return selected; }
  void SetSelectedImage(int index) override {
    if (index >= 0 && index < int(entries.size())) selected = index;
  }
  void InsertImage(int index) override {
    if (refuseInsert) return;
    if (paintLocks == 0) ++unlockedInserts;
    index = std::max(index, 0);
    const int at = std::min(index, int(entries.size()));
    entries.insert(entries.begin() + at, TEntry{});
    if (selected >= at) ++selected;
    Broadcast(vqmcInsert, index);
  }
  void DeleteImage(int index) override {
    if (index < 0 || index >= int(entries.size())) return;
    entries.erase(entries.begin() + index);
    if (selected > index || selected >= int(entries.size())) --selected;
    Broadcast(vqmcDelete, index);
  }
  void SetImageBitmap(int index, TVQBitmap* bitmap) override {
    if (index < 0 || index >= int(entries.size()) || !bitmap) return;
    auto copy = std::make_unique<TVQBitmap>();
    copy->Assign(bitmap);
    entries[std::size_t(index)].image = std::move(copy);
  }
  void SetImageBackground(int index, TColor color) override {
    if (index >= 0 && index < int(entries.size())) entries[std::size_t(index)].background = color;
  }
  void SetImageDelay(int index, int milliseconds) override {
    if (index >= 0 && index < int(entries.size())) entries[std::size_t(index)].delay = milliseconds;
  }
  bool LoadImageFromFile(int index, const std::string& fileName) override {
    if (index < 0 || index >= int(entries.size())) return false;
    entries[std::size_t(index)].loadedFrom = fileName;
    return loadSucceeds;
  }
  TVQMChangeKind GetLastChangeKind() override { return lastKind_; }
  int GetLastChangeIndex() override { return lastIndex_; }
  void ReserveStoreSpace(int count, int width, int height, int bitCount) override {
    reserved.push_back({count, width, height, bitCount});
  }
  // A store of thumbnails of thumbSide x thumbSide keeps a larger picture
  // reduced into that square, its proportions kept (0: pictures whole).
  void StoredSize(int& width, int& height) override {
    if (thumbSide <= 0 || width <= 0 || height <= 0 || (width <= thumbSide && height <= thumbSide)) return;
    const double f = std::min(double(thumbSide) / width, double(thumbSide) / height);
    width = std::max(int(width * f), 1);
    height = std::max(int(height * f), 1);
  }

  std::vector<TEntry> entries;
  int selected = -1;
  int updates = 0;
  int imageChanges = 0;
  // Paint locks held, and entries inserted while none was (each of which
  // the real view follows with a layout of all its entries).
  int paintLocks = 0;
  int unlockedInserts = 0;
  bool loadSucceeds = true;
  bool refuseInsert = false;
  std::vector<std::vector<int>> reserved;
  int thumbSide = 0;

 private:
  void Broadcast(TVQMChangeKind kind, int index) {
    lastKind_ = kind;
    lastIndex_ = index;
    auto callbacks = callbacks_;
    for (auto& [handle, cb] : callbacks) cb(this, false);
    lastKind_ = vqmcNone;
  }
  std::map<TVQCallbackHandle, TVQChangeCallback> callbacks_;
  TVQCallbackHandle lastHandle_ = 0;
  TVQMChangeKind lastKind_ = vqmcNone;
  int lastIndex_ = -1;
};
