/*
 * Draws and drives a crop frame on the picture control's own display bitmap. Free helpers turn the
 * control's bitmap into 24-bit rows and paint or invalidate dashed frame edges, TFrameMove keeps a
 * dragged frame on the display, and THandCutFrame combines them. Start copies the display's made
 * tiles into kept_, lays the darkening and marks through Redraw, hooks the zoomed display's
 * made-callback and takes over the mouse handlers, after which the timer marches the ants. Mouse
 * moves resize from a corner or move the frame, redrawing only the bands of the marks from the
 * kept tiles, and a release lays the darkening again. Cancel paints the kept pixels back; Finish
 * leaves the display darkened and drops them.
 */
#include "app/tools/HandCutFrame.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/main/uMain_View.h"
#include "app/pixels/BitmapRows.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/forms/Timer.h"
#include "platform/user/paint/Paint.h"

// Asks for the part from the origin to MaxDisplaySize on both axes, which is how the header's
// whole-display form is reached.
RowImage DisplayRows(TImage* image) { return DisplayRows(image, TRect{0, 0, MaxDisplaySize, MaxDisplaySize}); }

RowImage DisplayRows(TImage* image, const TRect& part) {
  if (!image)
    return RowImage{};
  // The control may show any graphic; only a non-empty bitmap yields rows, anything else gives an
  // empty view.
  auto* bitmap = dynamic_cast<TBitmap*>(image->Picture()->Graphic());
  if (!bitmap || bitmap->Empty())
    return RowImage{};
  // A zoomed display is made within part before the rows are taken, so the caller reads pixels
  // that exist there.
  if (auto* display = dynamic_cast<TZoomedDisplay*>(bitmap)) {
    display->OwnPixels();
    display->Make(part);
  }
  return BitmapRows(bitmap);
}

namespace {

// One pixel of an ant line: k counts along the 2 x dash period.
inline void PaintAnt(Byte* p, int k, int dash) { std::memset(p, k < dash ? 0 : 255, 3); }

// k for the first position of a line, from Floor((p - s - phase) / dash) even <=> black.
inline int FirstAnt(int offset, int phase, int dash) {
  // The second modulo keeps k in [0, period), since C++ % may be negative: dash 5, offset 3, phase
  // 7 gives (-4 % 10) = -4, then 6, so the pixel is white, matching Floor(-0.8) = -1 being odd.
  const int period = 2 * dash;
  return (((offset - phase) % period) + period) % period;
}

// Paints row y from left to right inclusive, clipped to the display; k starts from the distance to
// the line's true start, so a line clipped at x = 0 with left = -3 keeps its dashes where they
// would be unclipped.
void AntRow(const RowImage& d, int y, int left, int right, int phase, int dash) {
  if (y < 0 || y >= d.Height)
    return;
  const int from = std::max(left, 0), to = std::min(right, d.Width - 1);
  if (from > to)
    return;
  // Three bytes a pixel: the rows are the 24-bit view that BitmapRows gives.
  Byte* row = d.Row(y) + std::ptrdiff_t(from) * 3;
  int k = FirstAnt(from - left, phase, dash);
  const int period = 2 * dash;
  for (int x = from; x <= to; ++x, row += 3) {
    PaintAnt(row, k, dash);
    if (++k == period)
      k = 0;
  }
}

// The column counterpart of AntRow, stepping down by the row stride rather than by three bytes.
void AntColumn(const RowImage& d, int x, int top, int bottom, int phase, int dash) {
  if (x < 0 || x >= d.Width)
    return;
  const int from = std::max(top, 0), to = std::min(bottom, d.Height - 1);
  if (from > to)
    return;
  int k = FirstAnt(from - top, phase, dash);
  const int period = 2 * dash;
  Byte* p = d.Row(from) + std::ptrdiff_t(x) * 3;
  for (int y = from; y <= to; ++y, p += d.Stride) {
    PaintAnt(p, k, dash);
    if (++k == period)
      k = 0;
  }
}

}  // namespace

void DrawFrameAnts(const RowImage& display, const TRect& f, int phase, int dashLength) {
  if (display.Empty() || dashLength <= 0)
    return;
  // Rows are drawn first and columns second, so the four corner pixels take the columns' colours.
  AntRow(display, f.Top, f.Left, f.Right, phase, dashLength);
  AntRow(display, f.Bottom, f.Left, f.Right, phase, dashLength);
  AntColumn(display, f.Left, f.Top, f.Bottom, phase, dashLength);
  AntColumn(display, f.Right, f.Top, f.Bottom, phase, dashLength);
}

// Invalidates one-pixel strips in the parent's client area: display coordinates are shifted by the
// control's Left and Top, and nothing is asked for while the control is hidden or its parent has
// no window.
void InvalidateFrameEdges(TImage* image, const TRect& f) {
  TWinControl* parent = image->Parent();
  if (!image->Visible() || !parent || !parent->HandleAllocated())
    return;
  const int x = image->Left(), y = image->Top();
  // Parent client coordinates, right and bottom exclusive; the bitmap covers
  // the control, so nothing needs erasing first.
  const RECT lines[4] = {{x + f.Left, y + f.Top, x + f.Right + 1, y + f.Top + 1},
                         {x + f.Left, y + f.Bottom, x + f.Right + 1, y + f.Bottom + 1},
                         {x + f.Left, y + f.Top, x + f.Left + 1, y + f.Bottom + 1},
                         {x + f.Right, y + f.Top, x + f.Right + 1, y + f.Bottom + 1}};
  for (const RECT& r : lines)
    InvalidateRect(parent->Handle(), &r, FALSE);
}

// Stores the held point's distance to each edge; the upper limits of the held point keep the right
// and bottom edges at width - 1 and height - 1, and std::max keeps the clamp range valid when the
// frame is as wide as the display.
void TFrameMove::Grab(int x, int y, const TRect& f, int displayWidth, int displayHeight) {
  start_ = at_ = TPoint{x, y};
  offLeft_ = x - f.Left;
  offRight_ = f.Right - x;
  offTop_ = y - f.Top;
  offBottom_ = f.Bottom - y;
  // Example: width 100, frame 10..49 grabbed at x = 20 gives offLeft_ 10, offRight_ 29 and maxX_
  // 70, so following to x = 90 gives a frame 60..99.
  maxX_ = std::max(offLeft_, displayWidth - 1 - offRight_);
  maxY_ = std::max(offTop_, displayHeight - 1 - offBottom_);
}

TRect TFrameMove::Follow(int x, int y) {
  // at_ is the clamped point, so Moved stays false when every move was clamped back to the grab
  // point.
  at_ = TPoint{std::clamp(x, offLeft_, maxX_), std::clamp(y, offTop_, maxY_)};
  return TRect{at_.X - offLeft_, at_.Y - offTop_, at_.X + offRight_, at_.Y + offBottom_};
}


namespace {

// Kept tiles share the zoomed display's tile grid, so each made part covers whole kept tiles.
constexpr int kHandCutTile = TZoomedDisplay::TileSize;

// v - Darken, at least 0, for every byte value.
struct THandCutDarkTable {
  Byte v[256];
  THandCutDarkTable() {
    for (int i = 0; i < 256; ++i)
      v[i] = Byte(std::max(0, i - THandCutFrame::Darken));
  }
};

// Reads and writes byte by byte at the same index, so from and to may be the same buffer.
void HandCutDarken(const Byte* from, Byte* to, int pixels) {
  static const THandCutDarkTable table;
  for (int i = 0, n = pixels * 3; i < n; ++i)
    to[i] = table.v[from[i]];
}

// The four corners, in the order the handles are drawn.
std::array<TPoint, 4> HandCutCorners(const TRect& f) {
  return {TPoint{f.Left, f.Top}, TPoint{f.Left, f.Bottom}, TPoint{f.Right, f.Top}, TPoint{f.Right, f.Bottom}};
}

// Whether (x, y) lies on the frame's edges or on a handle's outline.
bool HandCutOnMarks(const TRect& f, int x, int y) {
  if ((y == f.Top || y == f.Bottom) && x >= f.Left && x <= f.Right)
    return true;
  if ((x == f.Left || x == f.Right) && y >= f.Top && y <= f.Bottom)
    return true;
  for (TPoint c : HandCutCorners(f))
    if (std::max(std::abs(x - c.X), std::abs(y - c.Y)) == THandCutFrame::HandleReach)
      return true;
  return false;
}

}  // namespace

// The current handlers are saved here but replaced only by Start; the 100 ms timer stays off until
// a crop begins, and imageAlive_ is checked before every later use of the control.
THandCutFrame::THandCutFrame(TImage* image) : image_(image), imageAlive_(image->AliveToken()) {
  image_->SetAutoSize(true);
  image_->SetStretch(true);
  savedDown_ = image_->OnMouseDown;
  savedMove_ = image_->OnMouseMove;
  savedUp_ = image_->OnMouseUp;
  timer_ = std::make_unique<TTimer>(nullptr);
  timer_->SetEnabled(false);
  timer_->SetInterval(100);
  timer_->SetOnTimer([this](TObject* s) { TimerTick(s); });
}

THandCutFrame::~THandCutFrame() {
  timer_->SetEnabled(false);
  // Our handlers point at this object; never leave them on the control.
  RestoreHandlers();
  Unhook();
}

void THandCutFrame::InstallHandlers() {
  image_->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { MouseDown(s, b, sh, x, y); };
  image_->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { MouseMove(s, sh, x, y); };
  image_->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { MouseUp(s, b, sh, x, y); };
  installed_ = true;
}

void THandCutFrame::RestoreHandlers() {
  // installed_ is cleared even when the control is gone, so a later call never writes saved
  // handlers back twice.
  if (!installed_)
    return;
  installed_ = false;
  if (!*imageAlive_)
    return;
  image_->OnMouseDown = savedDown_;
  image_->OnMouseMove = savedMove_;
  image_->OnMouseUp = savedUp_;
}

std::size_t THandCutFrame::KeptBytes() const { return keptBytes_; }

bool THandCutFrame::OnDisplay() const {
  // Compared as addresses first: a display that was replaced is gone.
  return display_ && *imageAlive_ &&
         static_cast<const void*>(image_->Picture()->Graphic()) == static_cast<const void*>(display_) &&
         display_->Width() == width_ && display_->Height() == height_;
}

RowImage THandCutFrame::Rows() const {
  if (!OnDisplay())
    return RowImage{};
  // OwnPixels is called before every read of the rows of a zoomed display.
  if (zoomed_)
    zoomed_->OwnPixels();
  return BitmapRows(display_);
}

void THandCutFrame::Hook() {
  if (!zoomed_)
    return;
  // Taken off again by Cancel, Start and the destructor while the display
  // is shown; a display no longer shown is gone with its hook.
  zoomed_->SetOnMade([this](const TRect& part) { Made(part); });
}

void THandCutFrame::Unhook() {
  // The made-callback is only taken off a display still shown; swapping with an empty vector frees
  // the kept tiles' storage as well as their contents.
  if (zoomed_ && OnDisplay())
    zoomed_->SetOnMade(nullptr);
  display_ = nullptr;
  zoomed_ = nullptr;
  std::vector<std::unique_ptr<Byte[]>>().swap(kept_);
  keptBytes_ = 0;
}

void THandCutFrame::KeepTile(const RowImage& rows, int column, int row) {
  // Tiles are indexed row-major; a tile already kept is left alone, so it always holds the pixels
  // from before anything was drawn over them.
  std::unique_ptr<Byte[]>& tile = kept_[std::size_t(row) * std::size_t(columns_) + std::size_t(column)];
  if (tile)
    return;
  const int x0 = column * kHandCutTile, y0 = row * kHandCutTile;
  // Tiles on the right and bottom edges are cut to the display, and each kept tile is stored with
  // its own width as row length.
  const int w = std::min(kHandCutTile, width_ - x0), h = std::min(kHandCutTile, height_ - y0);
  const std::size_t line = std::size_t(w) * 3;
  tile.reset(new Byte[line * std::size_t(h)]);
  keptBytes_ += line * std::size_t(h);
  for (int y = 0; y < h; ++y)
    std::memcpy(tile.get() + line * std::size_t(y), rows.Row(y0 + y) + std::ptrdiff_t(x0) * 3, line);
}

// Runs when the zoomed display makes a part: those pixels come fresh, without darkening or marks.
void THandCutFrame::Made(const TRect& part) {
  const RowImage rows = Rows();
  if (rows.Empty())
    return;
  // The loops take every tile the part touches, right and bottom exclusive, then draw over the
  // part from the copies.
  if (!kept_.empty()) {
    // Under way: what the new tiles show is kept first, then drawn over.
    for (int r = part.Top / kHandCutTile; r * kHandCutTile < part.Bottom; ++r)
      for (int c = part.Left / kHandCutTile; c * kHandCutTile < part.Right; ++c)
        KeepTile(rows, c, r);
    Redraw(part);
    return;
  }
  // Finished: the new tiles are drawn over in place.
  ParallelRows(part.Bottom - part.Top, [&](int a, int b) {
    for (int y = part.Top + a; y < part.Top + b; ++y) {
      Byte* row = rows.Row(y) + std::ptrdiff_t(part.Left) * 3;
      ShowRow(y, part.Left, part.Right, row, row);
    }
  });
}

void THandCutFrame::Redraw(const TRect& part, bool marksOnly) {
  const RowImage rows = Rows();
  if (rows.Empty() || kept_.empty())
    return;
  // Clipped to the display; an empty or outside rectangle draws nothing.
  const int x0 = std::max(part.Left, 0), x1 = std::min(part.Right, width_);
  const int y0 = std::max(part.Top, 0), y1 = std::min(part.Bottom, height_);
  if (x0 >= x1 || y0 >= y1)
    return;
  // c1 comes from x1 - 1 because x1 is exclusive: a part ending exactly on a tile border does not
  // reach into the next column.
  const int c0 = x0 / kHandCutTile, c1 = (x1 - 1) / kHandCutTile;
  auto band = [&](int a, int b) {
    for (int y = y0 + a; y < y0 + b; ++y) {
      const int r = y / kHandCutTile;
      for (int c = c0; c <= c1; ++c) {
        const Byte* tile = kept_[std::size_t(r) * std::size_t(columns_) + std::size_t(c)].get();
        // A tile never made is not shown, so it is skipped.
        if (!tile)
          continue;
        const int tx = c * kHandCutTile, tw = std::min(kHandCutTile, width_ - tx);
        const int from = std::max(x0, tx), to = std::min(x1, tx + tw);
        Byte* out = rows.Row(y) + std::ptrdiff_t(from) * 3;
        if (marksOnly) {
          ShowMarks(y, from, to, out);
          continue;
        }
        // Inside a tile the row stride is the tile's own width tw, matching how KeepTile stored
        // it.
        const Byte* under = tile + (std::size_t(y - r * kHandCutTile) * std::size_t(tw) + std::size_t(from - tx)) * 3;
        ShowRow(y, from, to, under, out);
      }
    }
  };
  // A line or a handle is not worth handing out.
  if (std::int64_t(x1 - x0) * (y1 - y0) < 65536)
    band(0, y1 - y0);
  else
    ParallelRows(y1 - y0, band);
}

// Each edge is a one-pixel strip, right and bottom exclusive, and each handle a (2 x HandleReach +
// 1) square, so both the outline ring and the edge under it are redrawn.
void THandCutFrame::RedrawMarks(const TRect& f) {
  Redraw(TRect{f.Left, f.Top, f.Right + 1, f.Top + 1});
  Redraw(TRect{f.Left, f.Bottom, f.Right + 1, f.Bottom + 1});
  Redraw(TRect{f.Left, f.Top, f.Left + 1, f.Bottom + 1});
  Redraw(TRect{f.Right, f.Top, f.Right + 1, f.Bottom + 1});
  const int h = HandleReach;
  for (TPoint c : HandCutCorners(f))
    Redraw(TRect{c.X - h, c.Y - h, c.X + h + 1, c.Y + h + 1});
}

void THandCutFrame::ShowRow(int y, int x0, int x1, const Byte* under, Byte* out) const {
  // The inside of the darkened frame keeps its pixels.
  int in0 = x1, in1 = x1;
  const TRect& d = darkFrame_;
  if (y >= d.Top && y <= d.Bottom) {
    // Example: x0 0, x1 100, darkFrame_ Left 10 Right 20 gives in0 10 and in1 21, so 10 pixels
    // darkened, 11 copied and 79 darkened.
    in0 = std::clamp(d.Left, x0, x1);
    in1 = std::clamp(d.Right + 1, in0, x1);
  }
  HandCutDarken(under, out, in0 - x0);
  // When drawing in place the inside already holds the right pixels, so the copy is skipped.
  if (under != out)
    std::memcpy(out + std::ptrdiff_t(in0 - x0) * 3, under + std::ptrdiff_t(in0 - x0) * 3, std::size_t(in1 - in0) * 3);
  HandCutDarken(under + std::ptrdiff_t(in1 - x0) * 3, out + std::ptrdiff_t(in1 - x0) * 3, x1 - in1);
  // Left marks go over the darkening, and the current ants and handles go over both.
  for (const TLeftMark& m : leftMarks_)
    if (m.y == y && m.x >= x0 && m.x < x1)
      std::memset(out + std::ptrdiff_t(m.x - x0) * 3, m.value, 3);
  ShowMarks(y, x0, x1, out);
}

void THandCutFrame::ShowMarks(int y, int x0, int x1, Byte* out) const {
  if (!antsShown_)
    return;
  const TRect& f = antsFrame_;
  // Writes only inside [x0, x1), so a mark outside the requested span is never drawn.
  auto set = [&](int x, Byte v) {
    if (x >= x0 && x < x1)
      std::memset(out + std::ptrdiff_t(x - x0) * 3, v, 3);
  };
  auto handles = [&] {
    const int h = HandleReach;
    for (TPoint c : HandCutCorners(f)) {
      // A handle's top and bottom sides are runs of white; its left and right sides are single
      // white pixels on each row within the reach.
      if (y == c.Y - h || y == c.Y + h) {
        const int from = std::max(c.X - h, x0), to = std::min(c.X + h + 1, x1);
        if (from < to)
          std::memset(out + std::ptrdiff_t(from - x0) * 3, 255, std::size_t(to - from) * 3);
      }
      if (std::abs(y - c.Y) <= h) {
        set(c.X - h, 255);
        set(c.X + h, 255);
      }
    }
  };
  // handlesOver_ decides whether the handles are drawn before the ants (the ants cover the
  // handles' ends on the edges) or after them.
  if (!handlesOver_)
    handles();
  const int dash = DashLength, period = 2 * dash;
  if (y == f.Top || y == f.Bottom) {
    const int from = std::max(f.Left, x0), to = std::min(f.Right + 1, x1);
    if (from < to) {
      int k = FirstAnt(from - f.Left, antsPhase_, dash);
      Byte* p = out + std::ptrdiff_t(from - x0) * 3;
      for (int x = from; x < to; ++x, p += 3) {
        PaintAnt(p, k, dash);
        if (++k == period)
          k = 0;
      }
    }
  }
  // The columns are drawn after the rows, so they hold the corners.
  if (y >= f.Top && y <= f.Bottom) {
    // A column pixel's colour comes from its distance to the frame's top, with the same phase as
    // the rows.
    const Byte v = FirstAnt(y - f.Top, antsPhase_, dash) < dash ? 0 : 255;
    set(f.Left, v);
    set(f.Right, v);
  }
  if (handlesOver_)
    handles();
}

void THandCutFrame::InvalidateMarks(const TRect& f) {
  // Marks the bands over the edges, 2 x HandleReach + 1 wide, for repaint, clipped to the control,
  // so handle outlines beyond the edges are repainted too.
  if (!*imageAlive_)
    return;
  TWinControl* parent = image_->Parent();
  if (!image_->Visible() || !parent || !parent->HandleAllocated())
    return;
  // Bands over the edges wide enough for the handles, in the parent's
  // client coordinates and within the control, which its bitmap covers.
  const int x = image_->Left(), y = image_->Top(), h = HandleReach;
  const TRect bands[4] = {{f.Left - h, f.Top - h, f.Right + h + 1, f.Top + h + 1},
                          {f.Left - h, f.Bottom - h, f.Right + h + 1, f.Bottom + h + 1},
                          {f.Left - h, f.Top - h, f.Left + h + 1, f.Bottom + h + 1},
                          {f.Right - h, f.Top - h, f.Right + h + 1, f.Bottom + h + 1}};
  for (const TRect& b : bands) {
    const RECT r{x + std::max(b.Left, 0), y + std::max(b.Top, 0), x + std::min(b.Right, image_->Width()),
                 y + std::min(b.Bottom, image_->Height())};
    if (r.Left < r.Right && r.Top < r.Bottom)
      InvalidateRect(parent->Handle(), &r, FALSE);
  }
}

void THandCutFrame::Repaint() {
  if (*imageAlive_)
    image_->Invalidate();
}

void THandCutFrame::Start(int left, int top, int right, int bottom) {
  // A crop under way is cancelled first, and its kept pixels are painted back; a finished crop's
  // display is only released.
  if (!idle_)
    Cancel();
  // A finished crop's display is left as it is.
  Unhook();
  leftMarks_.clear();
  antsShown_ = false;
  if (!*imageAlive_)
    return;
  auto* bitmap = dynamic_cast<TBitmap*>(image_->Picture()->Graphic());
  if (!bitmap || bitmap->Empty())
    return;
  display_ = bitmap;
  zoomed_ = dynamic_cast<TZoomedDisplay*>(bitmap);
  width_ = bitmap->Width();
  height_ = bitmap->Height();
  const RowImage d = Rows();
  // The display may still yield no rows; the crop then stays idle with nothing hooked.
  if (d.Empty()) {
    display_ = nullptr;
    zoomed_ = nullptr;
    return;
  }
  // What is made is kept as it is; the rest is kept when it is made.
  columns_ = (width_ + kHandCutTile - 1) / kHandCutTile;
  rows_ = (height_ + kHandCutTile - 1) / kHandCutTile;
  kept_.resize(std::size_t(columns_) * std::size_t(rows_));
  // Tiles not made yet are copied in Made when the zoomed display makes them.
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c)
      if (!zoomed_ || zoomed_->IsMade(c * kHandCutTile, r * kHandCutTile))
        KeepTile(d, c, r);
  // The frame lives on the display.
  left_ = std::clamp(std::min(left, right), 0, width_ - 1);
  right_ = std::clamp(std::max(left, right), 0, width_ - 1);
  top_ = std::clamp(std::min(top, bottom), 0, height_ - 1);
  bottom_ = std::clamp(std::max(top, bottom), 0, height_ - 1);
  empty_ = false;
  dragging_ = false;
  darkFrame_ = antsFrame_ = Frame();
  // The first marks use the phase held before it is reset to 0 below.
  antsPhase_ = phase_;
  antsShown_ = true;
  handlesOver_ = true;
  // Draws darkening and marks over the whole display from the kept tiles before Hook, so parts
  // made later take the Made path.
  Redraw(TRect{0, 0, width_, height_});
  Hook();
  phase_ = 0;
  timer_->SetEnabled(true);
  InstallHandlers();
  idle_ = false;
  Repaint();
}

void THandCutFrame::Cancel() {
  if (idle_)
    return;
  RestoreHandlers();
  timer_->SetEnabled(false);
  phase_ = 0;
  dragging_ = false;
  // Nothing darkened, nothing drawn: the display as it was.
  darkFrame_ = TRect{0, 0, width_ - 1, height_ - 1};
  antsShown_ = false;
  leftMarks_.clear();
  Redraw(TRect{0, 0, width_, height_});
  Unhook();
  Repaint();
  idle_ = true;
  if (*imageAlive_)
    image_->SetCursor(crDefault);
}

bool THandCutFrame::Finish(TRect& rect) {
  // An empty frame keeps the crop going, with handlers and timer untouched.
  if (idle_ || empty_ || right_ < left_ || bottom_ < top_)
    return false;
  rect = TRect{left_, top_, right_, bottom_};
  RestoreHandlers();
  timer_->SetEnabled(false);
  phase_ = 0;
  dragging_ = false;
  idle_ = true;
  // The display stays as it is shown; parts made later are drawn over in
  // place, so what was under the frame is no longer needed.
  std::vector<std::unique_ptr<Byte[]>>().swap(kept_);
  keptBytes_ = 0;
  if (*imageAlive_)
    image_->SetCursor(crDefault);
  return true;
}

void THandCutFrame::TimerTick(TObject*) {
  // The ants are drawn again over the edges, the handles' ends on them included.
  antsFrame_ = Frame();
  antsPhase_ = phase_;
  antsShown_ = true;
  handlesOver_ = false;
  // The ants cover the edges whole, so nothing under them is read again.
  const TRect f = Frame();
  // marksOnly redraws only the ants on the edge strips; the pixels under them are not read from
  // the kept tiles.
  Redraw(TRect{f.Left, f.Top, f.Right + 1, f.Top + 1}, true);
  Redraw(TRect{f.Left, f.Bottom, f.Right + 1, f.Bottom + 1}, true);
  Redraw(TRect{f.Left, f.Top, f.Left + 1, f.Bottom + 1}, true);
  Redraw(TRect{f.Right, f.Top, f.Right + 1, f.Bottom + 1}, true);
  // phase_ cycles through 0 .. 2 x DashLength - 1, one dash period.
  if (++phase_ >= 2 * DashLength)
    phase_ = 0;
  if (*imageAlive_)
    InvalidateFrameEdges(image_, f);
}

namespace {
// True within a (2 x HandleReach + 1) square around the corner.
bool Near(int x, int y, int cx, int cy) {
  return std::abs(x - cx) <= THandCutFrame::HandleReach && std::abs(y - cy) <= THandCutFrame::HandleReach;
}
}  // namespace

void THandCutFrame::MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft) {
    // Each entry holds a corner to grab and the opposite corner as anchor; the first match wins,
    // so on a frame smaller than the reach the top-left corner is taken.
    const TPoint corners[4][2] = {{{left_, top_}, {right_, bottom_}},
                                  {{right_, bottom_}, {left_, top_}},
                                  {{right_, top_}, {left_, bottom_}},
                                  {{left_, bottom_}, {right_, top_}}};
    bool grabbed = false;
    for (const auto& c : corners)
      if (Near(x, y, c[0].X, c[0].Y)) {
        moving_ = false;
        dragPoint_ = c[0];
        anchor_ = c[1];
        dragging_ = grabbed = true;
        break;
      }
    // A press inside the frame but off the handles moves the frame.
    if (!grabbed && y >= top_ && y <= bottom_ && x >= left_ && x <= right_) {
      moving_ = true;
      move_.Grab(x, y, Frame(), width_, height_);
      dragging_ = true;
    }
    // The ants stop marching during a drag, since each move redraws them.
    if (dragging_) {
      timer_->SetEnabled(false);
      phase_ = 0;
    }
  }
  // The replaced handler is called for every press, whatever this handler did.
  if (savedDown_)
    savedDown_(sender, button, shift, x, y);
}

void THandCutFrame::RatioCorrect() {
  if (RatioWidth == 0 || RatioHeight == 0)
    return;
  // u and v are the frame's inclusive height and width from dragPoint_ to anchor_.
  const int u = std::abs(dragPoint_.Y - anchor_.Y) + 1, v = std::abs(dragPoint_.X - anchor_.X) + 1;
  // When the wanted height-to-width exceeds the current one the width shrinks, else the height:
  // ratio 4:3 with v = 100 and u = 50 gives 0.75 > 0.5, dx = 4 x 50 / 3 = 66, and a frame 67
  // pixels wide.
  if (double(RatioHeight) / RatioWidth > double(u) / v) {
    const int dx = int(std::int64_t(RatioWidth) * u / RatioHeight);
    dragPoint_.X = dragPoint_.X < anchor_.X ? anchor_.X - dx : anchor_.X + dx;
  } else {
    const int dy = int(std::int64_t(v) * RatioHeight / RatioWidth);
    dragPoint_.Y = dragPoint_.Y < anchor_.Y ? anchor_.Y - dy : anchor_.Y + dy;
  }
  // The correction may reach one pixel past the picture; the frame stays on it.
  dragPoint_.X = std::clamp(dragPoint_.X, 0, width_ - 1);
  dragPoint_.Y = std::clamp(dragPoint_.Y, 0, height_ - 1);
}

void THandCutFrame::MouseMove(TObject* sender, TShiftState shift, int x, int y) {
  if (*imageAlive_) {
    // The cursor follows the mouse whether or not a drag is under way, diagonal over handles and
    // the move cursor inside.
    TCursor cursor = crDefault;
    if (Near(x, y, left_, top_) || Near(x, y, right_, bottom_))
      cursor = crSizeNWSE;
    else if (Near(x, y, right_, top_) || Near(x, y, left_, bottom_))
      cursor = crSizeNESW;
    else if (y >= top_ && y <= bottom_ && x >= left_ && x <= right_)
      cursor = crSizeAll;
    image_->SetCursor(cursor);
  }
  if (dragging_) {
    // The marks at the frame come off, with any a dropped frame left there.
    const TRect old = Frame();
    antsShown_ = false;
    std::erase_if(leftMarks_, [&](const TLeftMark& m) { return HandCutOnMarks(old, m.x, m.y); });
    if (moving_) {
      const TRect f = move_.Follow(x, y);
      left_ = f.Left, top_ = f.Top, right_ = f.Right, bottom_ = f.Bottom;
    } else {
      // The dragged corner is clamped to the display before the ratio is applied.
      dragPoint_ = TPoint{std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1)};
      RatioCorrect();
      left_ = std::min(dragPoint_.X, anchor_.X);
      right_ = std::max(dragPoint_.X, anchor_.X);
      top_ = std::min(dragPoint_.Y, anchor_.Y);
      bottom_ = std::max(dragPoint_.Y, anchor_.Y);
    }
    antsFrame_ = Frame();
    antsPhase_ = phase_;
    antsShown_ = true;
    handlesOver_ = true;
    // The old bands are redrawn before the new ones, so where they overlap the new frame's marks
    // win.
    RedrawMarks(old);
    RedrawMarks(Frame());
    InvalidateMarks(old);
    InvalidateMarks(Frame());
  }
  if (savedMove_)
    savedMove_(sender, shift, x, y);
}

void THandCutFrame::MouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbLeft && dragging_) {
    dragging_ = false;
    // A press inside without movement only restarts the timer; the darkening stays where it was.
    if (moving_ && !move_.Moved()) {
      // Nothing moved: the frame is drawn as it was; let the ants march on.
      timer_->SetEnabled(true);
      return;
    }
    // A corner dropped onto its anchor empties the frame; the marks then on the display are stored
    // as left marks so later redraws keep them.
    if (!moving_ && dragPoint_ == anchor_) {
      // The marks drawn stay where they are, under the next frame's, until
      // the darkening is laid again.
      if (antsShown_) {
        // ShowMarks paints every edge and handle-outline position black or white, so the first
        // channel of a zeroed pixel gives the shade.
        auto leave = [this](int mx, int my) {
          if (mx < 0 || my < 0 || mx >= width_ || my >= height_)
            return;
          Byte shown[3] = {};
          ShowMarks(my, mx, mx + 1, shown);
          // A position stored again replaces its earlier mark instead of adding a duplicate.
          std::erase_if(leftMarks_, [&](const TLeftMark& m) { return m.x == mx && m.y == my; });
          leftMarks_.push_back(TLeftMark{mx, my, shown[0]});
        };
        const TRect f = antsFrame_;
        for (int mx = f.Left; mx <= f.Right; ++mx) {
          leave(mx, f.Top);
          leave(mx, f.Bottom);
        }
        for (int my = f.Top; my <= f.Bottom; ++my) {
          leave(f.Left, my);
          leave(f.Right, my);
        }
        const int h = HandleReach;
        for (TPoint c : HandCutCorners(f))
          for (int d = -h; d <= h; ++d) {
            leave(c.X + d, c.Y - h);
            leave(c.X + d, c.Y + h);
            leave(c.X - h, c.Y + d);
            leave(c.X + h, c.Y + d);
          }
        antsShown_ = false;
      }
      // The empty frame makes Finish return false until a frame is drawn again.
      left_ = right_ = top_ = bottom_ = 0;
      empty_ = true;
      return;
    }
    empty_ = false;
    // The darkening is laid around the frame where it ends; its ants stay
    // as drawn, the handles over them.
    darkFrame_ = antsFrame_ = Frame();
    antsShown_ = true;
    handlesOver_ = true;
    leftMarks_.clear();
    Redraw(TRect{0, 0, width_, height_});
    timer_->SetEnabled(true);
    Repaint();
  }
  if (savedUp_)
    savedUp_(sender, button, shift, x, y);
}
