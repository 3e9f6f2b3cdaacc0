// The crop frame of the size step: marching-ants edges, white corner handles
// and everything outside darkened, drawn into the picture control's own
// display bitmap. Corners resize (optionally at a fixed ratio), the inside
// moves the frame. All coordinates are display pixels, edges inclusive.
//
// The frame works only on the display's pixels that are made: on a display
// made where it is seen (TZoomedDisplay) it draws over each part as it is
// made and keeps what was under it only there, so its work and memory follow
// the part shown, not the whole zoomed size.
//
// While a crop is under way the frame owns the control's mouse-down, -move
// and -up handlers and calls the ones it replaced afterwards.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "app/pixels/RowImage.h"
#include "platform/rtl/core/Events.h"
#include "platform/rtl/core/Types.h"

class TBitmap;
class TImage;
class TTimer;
class TObject;
class TZoomedDisplay;

// The control's displayed bitmap as 24-bit rows (converted in place), or an
// empty view when it shows no bitmap. The rows are the control's own to draw
// on; a display made where it is seen (TZoomedDisplay) is made whole first,
// or only within part (display pixels, right and bottom exclusive): a caller
// giving a part reads and writes nothing outside it.
RowImage DisplayRows(TImage* image);
RowImage DisplayRows(TImage* image, const TRect& part);

// Paints the four edge lines of the inclusive rectangle with black and white
// dashes: on a line starting at s, position p is black when
// Floor((p - s - phase) / dashLength) is even. Clipped to the display.
void DrawFrameAnts(const RowImage& display, const TRect& frame, int phase, int dashLength);

// Asks for a repaint of the four edge lines only: an ants tick changes
// nothing else, and a full-screen repaint costs far more than the drawing.
void InvalidateFrameEdges(TImage* image, const TRect& frame);

// A frame dragged by a point held inside it, kept wholly on the display it
// was grabbed on.
class TFrameMove {
 public:
  void Grab(int x, int y, const TRect& frame, int displayWidth, int displayHeight);
  // The frame with the held point gone to (x, y), as near as the display lets it.
  TRect Follow(int x, int y);
  bool Moved() const { return at_ != start_; }

 private:
  TPoint start_, at_;
  int offLeft_ = 0, offRight_ = 0, offTop_ = 0, offBottom_ = 0;
  int maxX_ = 0, maxY_ = 0;
};

class THandCutFrame {
 public:
  explicit THandCutFrame(TImage* image);
  ~THandCutFrame();
  THandCutFrame(const THandCutFrame&) = delete;
  THandCutFrame& operator=(const THandCutFrame&) = delete;

  // Begins a crop over the current display; the frame is clamped to it.
  void Start(int left, int top, int right, int bottom);
  // Ends a crop and puts the display back as it was at Start.
  void Cancel();
  // Ends a crop and gives its frame; the display stays darkened, also where
  // it is made later. False, and the crop goes on, when the frame is empty
  // (a corner dragged onto its anchor); false when no crop is under way.
  bool Finish(TRect& rect);

  bool Idle() const { return idle_; }
  // Width : height of the frame; both 0 means free.
  Word RatioWidth = 0;
  Word RatioHeight = 0;

  // For tests and the page: the frame (inclusive edges), the ants' offset.
  TRect Frame() const { return TRect{left_, top_, right_, bottom_}; }
  int Phase() const { return phase_; }
  bool Dragging() const { return dragging_; }
  TTimer* Timer() const { return timer_.get(); }
  // The bytes held of the display as it was under the frame: only the parts
  // made while the crop is under way.
  std::size_t KeptBytes() const;

  static constexpr Word DashLength = 5;
  static constexpr int Darken = 70;
  static constexpr int HandleReach = 3;

 private:
  // A pixel of the marks left where a frame was dropped onto its anchor.
  struct TLeftMark {
    int x, y;
    Byte value;
  };

  void MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void MouseMove(TObject* sender, TShiftState shift, int x, int y);
  void MouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void TimerTick(TObject* sender);
  void InstallHandlers();
  void RestoreHandlers();
  // Whether the control still shows the display the crop was started on.
  bool OnDisplay() const;
  // Its rows, its own to write on; empty when it is gone.
  RowImage Rows() const;
  void Hook();
  void Unhook();
  void Made(const TRect& part);
  void KeepTile(const RowImage& rows, int column, int row);
  // Redraws what is shown in the rectangle (right and bottom exclusive),
  // where it is made, from the pixels kept; or only the ants and handles
  // there, where nothing shows through them.
  void Redraw(const TRect& part, bool marksOnly = false);
  // The same along the frame's edges and handle outlines.
  void RedrawMarks(const TRect& frame);
  // One row's pixels [x0, x1) as shown, from what was under them (which
  // may be out itself).
  void ShowRow(int y, int x0, int x1, const Byte* under, Byte* out) const;
  // The ants and handles alone over one row's pixels [x0, x1).
  void ShowMarks(int y, int x0, int x1, Byte* out) const;
  void InvalidateMarks(const TRect& frame);
  void Repaint();
  void RatioCorrect();

  TImage* image_;
  std::shared_ptr<const bool> imageAlive_;
  std::unique_ptr<TTimer> timer_;
  bool moving_ = false, idle_ = true, dragging_ = false, installed_ = false, empty_ = false;
  int phase_ = 0;
  TPoint anchor_, dragPoint_;
  TFrameMove move_;
  int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
  TMouseEvent savedDown_, savedUp_;
  TMouseMoveEvent savedMove_;

  // The display drawn on, its size and its tiles; for a display that is
  // not made where it is seen, every tile counts as made.
  TBitmap* display_ = nullptr;
  TZoomedDisplay* zoomed_ = nullptr;
  int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
  // What the display showed at Start, a tile at a time, for the tiles made
  // since; empty once the crop has ended.
  std::vector<std::unique_ptr<Byte[]>> kept_;
  std::size_t keptBytes_ = 0;
  // What is shown: outside darkFrame_ darkened; over it the marks left by
  // dropped frames, then the ants of antsFrame_ at antsPhase_ with the
  // handles over them (or under them once a tick has drawn the ants since).
  TRect darkFrame_;
  bool antsShown_ = false, handlesOver_ = true;
  TRect antsFrame_;
  int antsPhase_ = 0;
  std::vector<TLeftMark> leftMarks_;
};
