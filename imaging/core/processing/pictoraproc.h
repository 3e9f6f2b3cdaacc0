// TPictoraProc: the imaging library's non-visual processing component. It
// works on one TVQBitmap (its own, an attached view's, or one wrapping an
// attached picture control's bitmap), keeps undo and redo snapshots with
// captions, honours an attached image view's selection (an operation then
// changes only the masked pixels) and tells the view or the picture control
// afterwards that the image changed.
//
// Image snapshots live in temporary files by default (UndoLocation); a file
// goes with its snapshot, so a snapshot that can no longer be reached (a
// trimmed stack, a cleared stack, the component freed) leaves no file
// behind. GUI thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqwords.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/core/base/vqzutils_viewlink.h"
#include "imaging/core/processing/pictoraproc_resample.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "platform/graphics/Colors.h"
#include "platform/rtl/core/Component.h"
#include "platform/rtl/core/Types.h"

class TBitmap;
class TFont;
class TImage;
class TStream;
class TVQMask;

// Options of the preview dialogs (a set of bits 1 << item).
enum TPRPreviewsParam : Byte { prppDefaultLockPreview };
using TPRPreviewsParams = Byte;

using TVQPreviewEvent = std::function<void(TObject* Sender, TObject* PreviewForm)>;

// A set of pixel formats for CheckImage and BeginOperation: bit 1 << format;
// 0 is any format.
constexpr unsigned VQFormatSet(TVQPixelFormat format) { return 1u << format; }

// Kinds of snapshot.
constexpr int kVQUndoImage = 1;      // the image with its alpha channel
constexpr int kVQUndoSelection = 2;  // the attached image view's selection

// The library's grey of each 24-bit pixel of the rectangle (x1, y1)-(x2, y2),
// right and bottom exclusive and clipped to the image; other formats are
// left alone. Progress is reported after each row, 100 after the last.
void GrayRect(TVQBitmap* bitmap, int x1, int y1, int x2, int y2, TVQProgressRec* progress = nullptr);

class TPictoraProc : public TComponent {
 public:
  explicit TPictoraProc(TComponent* AOwner);
  ~TPictoraProc() override;
  std::string ClassName() const override { return "TPictoraProc"; }

  // The image every operation works on (nil only after a failure to make one).
  TVQBitmap* Image() const { return image_; }
  bool OwnsImage() const { return ownsImage_; }
  // The framework bitmap the image wraps, when it wraps one.
  TBitmap* WrappedBitmap() const { return wrapped_; }

  // ---- attachment -----------------------------------------------------------
  // The view's image becomes the image (or, for a view that offers only a
  // framework bitmap, an owned image wrapping it); the view's change
  // callback keeps the two in step. Nil gives the component a new empty
  // image of its own. A picture control attached before is let go.
  IVQViewLink* AttachedPictora() const { return attachedView_; }
  void SetAttachedPictora(IVQViewLink* View);
  // The control's picture bitmap is wrapped by an image of the component's
  // own; nil empties the image. A view attached before is let go.
  TImage* AttachedTImage() const { return attachedTImage_; }
  void SetAttachedTImage(TImage* Img);

  // ---- settings (published in this order) -----------------------------------
  bool AutoUndo = true;
  // The attached view's background when a view is attached.
  TColor Background() const;
  void SetBackground(TColor value);
  // Sender is the component; percentages are whole numbers.
  TVQProgressEvent OnProgress;
  // Stored for the preview dialogs.
  TMsgLanguage MsgLanguage = msSystem;
  TPRPreviewsParams PreviewsParams = 0;
  TFont* PreviewFont() const { return previewFont_.get(); }
  // Copies the font.
  void SetPreviewFont(const TFont* value);
  TVQPreviewEvent OnPreview;
  int UndoLimit() const { return undoLimit_; }
  // Stores max(1, value); the stacks are trimmed at the next push.
  void SetUndoLimit(int value);
  // Where image snapshots are kept.
  TVQLocation UndoLocation = vqTempFile;

  // ---- undo and redo ----------------------------------------------------------
  // Kind 1 pushes a copy of the image (nothing for an image without a
  // format or smaller than 2 x 2); kind 2 the attached image view's
  // selection. A storage failure (a full disk) raises and leaves the image
  // and the stack as they were.
  virtual void SaveUndo(int Kind = kVQUndoImage);
  void SaveUndoCaptioned(const std::string& Caption, int Kind = kVQUndoImage);
  // Position 0 is the newest entry; the entry stays in the stack.
  virtual void Undo();
  virtual void UndoAt(int Position);
  virtual void SaveRedo(int Kind = kVQUndoImage);
  virtual void RemoveLastRedo();
  virtual void Redo();
  virtual void RedoAt(int Position);
  void ClearAllUndo();
  void ClearAllRedo();
  int UndoCount() const { return static_cast<int>(undo_.size()); }
  int RedoCount() const { return static_cast<int>(redo_.size()); }
  // Captions by list index, oldest first ("" outside the list).
  std::string UndoCaption(int Index) const;
  std::string RedoCaption(int Index) const;

  // ---- building blocks ------------------------------------------------------
  // False without an image; re-wraps a wrapped framework bitmap; an empty
  // set answers True, else whether the image's format is in the set.
  bool CheckImage(unsigned AllowedFormats = 0);
  // The rectangle (right and bottom exclusive) an operation works on, the
  // attached image view's mask and its selection polygon; True when the
  // view has a selection.
  virtual bool GetSelectionArea(int& x1, int& y1, int& x2, int& y2, TVQMask*& Mask, const TPoint*& Points,
                                int& PointCount);
  // Saves the undo entry (AutoUndo) and hands out what to work on: the
  // image itself, or a copy of the selection's bounding box.
  bool BeginOperation(unsigned AllowedFormats, const std::string& Caption, TVQBitmap*& Work, int& x1, int& y1,
                      int& x2, int& y2, TVQMask*& Mask);
  // Writes a copy back through the mask, frees it and tells the view.
  void EndOperation(TVQBitmap* Work, TVQMask* Mask);
  // Tells the view (or the picture control) that the image changed.
  void ImageChanged();

  // ---- operations ---------------------------------------------------------------
  void ConvertToGray();
  // NewWidth -1 keeps the aspect ratio, 0 the width; likewise NewHeight.
  void Resample(int NewWidth, int NewHeight, TResampleFilter Filter);
  void ResampleTo(TVQBitmap* Dest, int NewWidth, int NewHeight, TResampleFilter Filter);
  // Below 3 colours a 1-bit image (threshold or ordered dither); 3 to 1024
  // quantised in place; 24-bit images only.
  void ConvertTo(int NumColors, bool UseThreshold);
  // As ConvertTo; Palette receives the colours (NumColors entries; two for
  // fewer than 3 colours, black and white).
  void ConvertToPalette(int NumColors, TRGBPixel* Palette, bool UseThreshold);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The attached view's change callback.
  void ViewChanged(TObject* Sender, bool Destroying);

 private:
  struct TSnapshot;
  using TStack = std::vector<std::unique_ptr<TSnapshot>>;
  void DetachView();
  void ForgetView();
  void NewOwnImage();
  void Push(TStack& stack, std::vector<std::string>& captions, int kind);
  void RestoreAt(TStack& stack, int position);
  TVQProgressRec MakeProgress();

  TVQBitmap* image_ = nullptr;
  bool ownsImage_ = true;
  TBitmap* wrapped_ = nullptr;
  IVQViewLink* attachedView_ = nullptr;
  TVQCallbackHandle callbackHandle_ = kVQNoCallback;
  TImage* attachedTImage_ = nullptr;
  TColor background_ = 0;
  std::unique_ptr<TFont> previewFont_;
  int undoLimit_ = 1;
  TStack undo_, redo_;
  std::vector<std::string> undoCaptions_, redoCaptions_;
};
