// The wizard's view helpers: zoom steps, fitting, the scaled display copy
// and centring the picture control in its scroll box. No state of its own:
// the caller keeps the zoom.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/rtl/core/Types.h"

class TImage;
class TScrollBox;

// The zoom steps, ascending; the first is the single nearest to 0.167.
extern const float ZoomTable[7];

// Display sizes stay within these bounds at any zoom.
constexpr int MinDisplaySize = 1;
constexpr int MaxDisplaySize = 65535;

// A new 24-bit bitmap of width x height holding the whole source stretched
// with the platform's HALFTONE mode. The source is converted to 24 bits in
// place first. Sizes are clamped to MinDisplaySize..MaxDisplaySize; nullptr
// for no source or an empty one.
std::unique_ptr<TBitmap> StretchCopy(TBitmap* source, int width, int height);
// How many display copies StretchCopy and ZoomedDisplay have made since the
// process started, so tests can tell that an action made none.
long long StretchCopiesMade();

// Gives the picture a display reads, or nullptr once it is gone.
using TPictureHolder = std::function<const TBitmap*()>;

// A display copy made where it is seen. It has the whole zoomed size, so the
// picture control, its scroll range and every coordinate stay those of a
// whole copy, but its pixels are stretched only where they are painted or
// asked for, in tiles, each once, with the bytes StretchCopy gives there; the
// rest is memory never touched. The picture is read through its holder: once
// the holder gives another picture (or one of another size or depth), the
// display makes nothing more, so it never reads a picture that is gone; every
// change of the picture is shown through a new display.
class TZoomedDisplay : public TBitmap {
 public:
  // Tiles are made whole; a paint makes this much around what it shows.
  static constexpr int TileSize = 128;
  static constexpr int Margin = 64;

  TZoomedDisplay(TPictureHolder holder, int width, int height);
  // Another display with these pixels (copy on write) and what is made of them.
  std::unique_ptr<TZoomedDisplay> Share() const;
  // Makes what is not made yet of the rectangle (display pixels, right and
  // bottom exclusive), clipped to the display.
  void Make(const TRect& part);
  void MakeAll() { Make(TRect{0, 0, Width(), Height()}); }
  // Makes the pixels this display's own before something draws on them:
  // when they are shared, only the parts made are copied.
  void OwnPixels();
  // Whether the tile holding display pixel (x, y) is made.
  bool IsMade(int x, int y);
  // Stops reading the picture: what is not made stays unmade.
  void Unbind() { holder_ = nullptr; }
  // Whether the display reads this picture, as it is, still.
  bool Reads(const TBitmap* picture) const { return picture && Source() == picture; }
  // The display pixels whose stretch reads any pixel of the picture's part
  // (picture pixels, right and bottom exclusive), clipped to the display:
  // the halftone's taps reach a little past a pixel's own share.
  TRect DisplayPartOf(const TRect& picturePart) const;
  // The tiles under the part (display pixels) are made anew from the picture
  // when next asked for, on this display and on every display sharing its
  // pixels or made by Share from it. False, changing nothing, when the
  // display reads no picture any more.
  bool Remake(const TRect& displayPart);
  // Called after a Make has made tiles, once for each block of them
  // (display pixels, right and bottom exclusive), so a tool shown over the
  // display can draw onto them before they are seen. It draws only after
  // OwnPixels. A shared copy does not take it; nullptr removes it.
  using TMadeHook = std::function<void(const TRect& made)>;
  void SetOnMade(TMadeHook hook) { onMade_ = std::move(hook); }

  // Makes what the canvas's clip shows (and the margin) before drawing.
  void Draw(TCanvas& canvas, const TRect& rect) override;

 private:
  struct TTiles {
    const void* pixels = nullptr;  // the block the flags describe
    int columns = 0, rows = 0;
    std::vector<std::uint8_t> made;
  };
  // The flags of the pixels held now: pixels copied away from a shared block
  // (by OwnPixels or any copy on write) take a copy of the flags they had.
  TTiles& Tiles();
  // Unmakes the tiles of the parts remade since this display last looked.
  void CatchUp();
  // The tile rectangles (columns and rows) remade, in order, shared by a
  // display and every one made from it by Share.
  struct TRemade {
    std::vector<TRect> tiles;
  };
  const TBitmap* Source() const;
  void MakeBlock(const TBitmap& source, int x0, int y0, int x1, int y1);
  std::uint8_t* DisplayRow(int y) const;

  TPictureHolder holder_;
  const TBitmap* source_ = nullptr;
  int sourceWidth_ = 0, sourceHeight_ = 0;
  std::shared_ptr<TTiles> tiles_;
  std::shared_ptr<TRemade> remade_;
  std::size_t remadeSeen_ = 0;
  TMadeHook onMade_;
};

// A new display of the picture at width x height (clamped as StretchCopy's),
// the picture converted to 24 bits in place first. Without a holder the
// whole display is made at once. nullptr for no picture or an empty one.
std::unique_ptr<TZoomedDisplay> ZoomedDisplay(TBitmap* source, TPictureHolder holder, int width, int height);

// Direction -1: the largest table value strictly below zoom; +1: the
// smallest strictly above. False, zoom unchanged, when there is none.
// Direction 0 (or any other value) keeps the zoom and gives true.
bool StepZoom(float& zoom, int direction);
// The same for a picture of width x height: a step up that would make the
// display larger than MaxDisplaySize is refused like a missing step.
bool StepZoom(float& zoom, int direction, int width, int height);

// min((boxHeight - 4) / height, (boxWidth - 4) / width, 1) as a single,
// kept above 0 and within the zoom range where the display of the picture
// is 1..MaxDisplaySize pixels on each side. A picture without pixels fits
// at 1.
float FitZoom(int width, int height, int boxWidth, int boxHeight);

// Floor(width x zoom) by Floor(height x zoom), each clamped to
// MinDisplaySize..MaxDisplaySize.
TSize DisplaySize(int width, int height, float zoom);

// Makes the part of the control's display its parent shows (and the
// margin) now, so the work is done within the action that showed it rather
// than at the paint after it. Nothing for other pictures.
void MakeShownPart(TImage* image);

// Shows a change of the picture within picturePart (picture pixels) on the
// control's display without a new one: the tiles that show it are made anew
// where in view (what a tool drew on them goes), and only that part of the
// window is invalidated. False when the control's display does not read
// this picture; the caller then shows a new display.
bool ShowPictureChange(TImage* image, const TBitmap* picture, const TRect& picturePart);

// Centres the picture control in the scroll box with equal margins when it
// is smaller, or scrolls to its centre when it is larger, and makes the part
// shown. The control is set auto-sized and stretched.
void CentrePicture(TImage* image, TScrollBox* scrollBox);
