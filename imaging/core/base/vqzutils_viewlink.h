// What the non-visual components of the imaging library (the I/O
// component, the processing component) see of a view they attach to: its
// images, its change-callback registry, its resolutions and its update.
// The views implement it; the components above the core reach a view only
// through it, so the libraries below the views never depend on them.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/graphics/Colors.h"
#include "platform/rtl/core/Object.h"
#include "platform/user/UserTypes.h"

class TBitmap;
class TCanvas;
class TComponent;
class TStream;
class TVQBitmap;
class TVQMask;
struct TPoint;

// Called with the view as sender; Destroying is true once, when the view
// goes.
using TVQChangeCallback = std::function<void(TObject* Sender, bool Destroying)>;
// The registration's record address; -1 is "none".
using TVQCallbackHandle = std::intptr_t;
constexpr TVQCallbackHandle kVQNoCallback = -1;

// Posted by an I/O thread to the view's window when a load into the view's
// image has finished: the view updates itself on its own thread.
constexpr UINT kVQUpdateMessage = 0x1F58;

class IVQViewLink {
 public:
  virtual ~IVQViewLink() = default;
  // The view as a component, for free notification.
  virtual TComponent* ViewComponent() = 0;
  virtual TBitmap* GetFrameworkBitmap() = 0;
  virtual TVQBitmap* GetImage() = 0;
  virtual TColor GetBackground() const = 0;
  virtual void SetBackground(TColor value) = 0;
  // Multi-image views take no background from an I/O component.
  virtual bool IsMultiImageView() const { return false; }
  virtual void SetDpi(int x, int y) = 0;
  // The hook after the image changed.
  virtual void ImageChange() = 0;
  // The view's update step (GUI thread only).
  virtual void UpdateView() = 0;
  // The view's window when it has one, else nullptr: where an I/O thread
  // posts kVQUpdateMessage.
  virtual HWND ViewWindow() = 0;
  virtual TVQCallbackHandle RegisterChangeCallback(TVQChangeCallback handler) = 0;
  virtual void UnregisterChangeCallback(TVQCallbackHandle handle) = 0;

  // ---- what the processing component and the transitions reach ------------
  // The view's drawing canvas (transition frames are copied onto it); nil
  // for a view that draws nothing.
  virtual TCanvas* GetCanvas() { return nullptr; }
  // After drawing on that canvas outside a paint: lets the drawing reach
  // the screen (a window's DC shows only once released).
  virtual void CanvasDrawn() {}
  // The paint lock: raised while a transition runs; released without an
  // update when it ends. The new count.
  virtual void LockPaint() {}
  virtual int ReleasePaintLock() { return 0; }
  // Only the single-image view has a selection; the others answer none.
  virtual bool IsImageView() const { return false; }
  virtual TVQMask* SelectionMask() const { return nullptr; }
  virtual bool HasSelection() const { return false; }
  // The current selection polygon.
  virtual const TPoint* GetSelectionPoints() const { return nullptr; }
  virtual int GetSelectionPointCount() const { return 0; }
  // The selection state, for selection snapshots; false when the stream
  // holds none.
  virtual void SaveSelectionToStream(TStream* stream) { (void)stream; }
  virtual bool LoadSelectionFromStream(TStream* stream) {
    (void)stream;
    return false;
  }
};

// The image a component works on once attached to View: the view's own
// bitmap, else a new one of the component's (Owned) over the view's
// framework bitmap (Framework).
struct TVQViewImage {
  TVQBitmap* Image = nullptr;
  bool Owned = false;
  TBitmap* Framework = nullptr;
};
TVQViewImage TakeViewImage(IVQViewLink& View);
// After View changed: an image of the component's own wraps the framework
// bitmap the view shows now; otherwise the view's own image is taken again
// (with no framework bitmap then).
void FollowViewImage(IVQViewLink& View, TVQViewImage& taken);
