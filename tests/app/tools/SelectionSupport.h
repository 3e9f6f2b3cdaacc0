// A form with one picture control showing a patterned 24-bit picture, for
// the selection tools' tests; the tools' mouse handlers are called on the
// control as the framework calls them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/app/HeadlessForms.h"
#include "platform/ui/forms/Forms.h"
#include "app/tools/HandCutFrame.h"
#include "app/pixels/RowImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/user/User.h"

// Grain on gradients at an odd size, so every tap of a stretch differs.
inline std::unique_ptr<TBitmap> GrainPicture(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  std::uint32_t seed = 12345u;
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<Byte*>(b->ScanLine(y));
    for (int x = 0; x < w; ++x, p += 3) {
      seed = seed * 1664525u + 1013904223u;
      p[0] = Byte(x * 200 / w + (seed >> 28));
      p[1] = Byte(y * 200 / h + ((seed >> 24) & 15));
      p[2] = Byte(seed >> 16);
    }
  }
  return b;
}

// A picture control in a scroll box smaller than the form, as the wizard
// shows its picture.
class ScrolledImageFixture : public HeadlessForms {
 protected:
  TForm* form = nullptr;
  TScrollBox* box = nullptr;
  TImage* image = nullptr;

  void SetUp() override {
    app.CreateForm(form);
    form->SetBounds(0, 0, 900, 700);
    box = new TScrollBox(form);
    box->SetParent(form);
    box->SetBounds(0, 0, 604, 454);
    box->SetAutoScroll(true);
    image = new TImage(form);
    image->SetParent(box);
    form->Show();
    s.display.RunUntilIdle();
  }
};

inline Byte PatternByte(int x, int y, int c) {
  switch (c) {
    case 0: return Byte(x * 7 + y * 3);
    case 1: return Byte(x * 5 + y * 11 + 40);
    default: return Byte((x ^ y) + 90);
  }
}

class SelectionFixture : public HeadlessForms {
 protected:
  TForm* form = nullptr;

  void MakeForm() {
    app.CreateForm(form);
    form->SetBounds(0, 0, 900, 700);
    form->Show();
    s.display.RunUntilIdle();
  }
  // Shows a width x height patterned picture on the control.
  static void ShowPattern(TImage* image, int w, int h) {
    TBitmap b(w, h, pf24bit);
    image->Picture()->Assign(&b);
    const RowImage d = DisplayRows(image);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          d.Row(y)[x * 3 + c] = PatternByte(x, y, c);
  }
  static RowImageBuffer Snapshot(TImage* image) { return RowImageBuffer::CopyOf(DisplayRows(image)); }

  static void Down(TImage* i, int x, int y, TMouseButton b = TMouseButton::mbLeft) {
    if (i->OnMouseDown) i->OnMouseDown(i, b, 0, x, y);
  }
  static void Move(TImage* i, int x, int y) {
    if (i->OnMouseMove) i->OnMouseMove(i, 0, x, y);
  }
  static void Up(TImage* i, int x, int y, TMouseButton b = TMouseButton::mbLeft) {
    if (i->OnMouseUp) i->OnMouseUp(i, b, 0, x, y);
  }
  static void Drag(TImage* i, TPoint from, TPoint to) {
    Down(i, from.X, from.Y);
    Move(i, (from.X + to.X) / 2, (from.Y + to.Y) / 2);
    Move(i, to.X, to.Y);
    Up(i, to.X, to.Y);
  }
};

// The first pixel where two pictures differ, or (-1, -1).
inline TPoint FirstDifference(const RowImage& a, const RowImage& b) {
  if (a.Width != b.Width || a.Height != b.Height)
    return TPoint{-2, -2};
  for (int y = 0; y < a.Height; ++y)
    if (std::memcmp(a.Row(y), b.Row(y), std::size_t(a.Width) * 3) != 0)
      for (int x = 0; x < a.Width; ++x)
        if (std::memcmp(a.Row(y) + x * 3, b.Row(y) + x * 3, 3) != 0)
          return TPoint{x, y};
  return TPoint{-1, -1};
}

inline bool Pixel(const RowImage& d, int x, int y, Byte b, Byte g, Byte r) {
  const Byte* p = d.Row(y) + x * 3;
  return p[0] == b && p[1] == g && p[2] == r;
}

// Black (true) or white for position p on an ant line starting at s.
inline bool AntBlack(int p, int s, int phase) {
  const int q = p - s - phase;
  const int f = q >= 0 ? q / 5 : -((-q + 4) / 5);
  return f % 2 == 0;
}

inline bool Same(const RowImage& a, const RowImage& b) { return FirstDifference(a, b) == TPoint{-1, -1}; }

// Two pictures alike, or where they first differ.
#define EXPECT_SAME(a, b)                                                                  \
  do {                                                                                     \
    const TPoint at_ = FirstDifference((a), (b));                                          \
    EXPECT_EQ(at_, (TPoint{-1, -1})) << "first difference at " << at_.X << "," << at_.Y; \
  } while (0)

// The control shows want, else the first pixel that differs is reported.
inline void ExpectShows(TImage* image, const RowImage& want) { EXPECT_SAME(DisplayRows(image), want); }

// A patterned picture control whose own mouse handlers count their calls,
// so a tool is seen to chain to them; orig is the picture as first shown.
class PictureSelectionFixture : public SelectionFixture {
 protected:
  TImage* image = nullptr;
  RowImageBuffer orig;
  int downs = 0, moves = 0, ups = 0;

  void MakePicture(int w, int h) {
    MakeForm();
    image = new TImage(form);
    image->SetParent(form);
    ShowPattern(image, w, h);
    image->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    image->OnMouseMove = [this](TObject*, TShiftState, int, int) { ++moves; };
    image->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
    orig = Snapshot(image);
  }
  void ExpectDisplay(const RowImage& want) { ExpectShows(image, want); }
};

// The crop as it is done on a whole copy of the display: the display as it
// was, the display as darkened around the frame, and the ants and handles
// drawn on and taken off, step for step. What the frame shows must be this.
class TWholeCopyCrop {
 public:
  explicit TWholeCopyCrop(const RowImage& display)
      : display_(RowImageBuffer::CopyOf(display)),
        untouched_(RowImageBuffer::CopyOf(display)),
        shown_(RowImageBuffer::CopyOf(display)),
        darkened_(RowImageBuffer::CopyOf(display)) {
    // Outside any frame a pixel is darkened by 70: the same for every frame,
    // so it is worked out once.
    for (int y = 0; y < darkened_.Height(); ++y) {
      Byte* p = darkened_.Row(y);
      for (int i = 0; i < darkened_.Width() * 3; ++i) p[i] = Byte(p[i] > 70 ? p[i] - 70 : 0);
    }
  }
  RowImage View() const { return display_.View(); }

  void Start(const TRect& f) {
    f_ = f;
    Render();
    DrawFrameAnts(display_.View(), f_, 0, 5);
    Handles(true);
  }
  void Tick(int phase) { DrawFrameAnts(display_.View(), f_, phase, 5); }
  void Drag(const TRect& to) {
    Handles(false);
    RestoreEdges();
    f_ = to;
    DrawFrameAnts(display_.View(), f_, 0, 5);
    Handles(true);
  }
  void Release() {
    Render();
    Handles(true);
  }
  // A corner let go on its anchor: nothing is drawn, the frame is empty.
  void LetGoOnAnchor() { f_ = TRect{0, 0, 0, 0}; }
  void Cancel() {
    for (int y = 0; y < display_.Height(); ++y)
      std::memcpy(display_.Row(y), untouched_.Row(y), std::size_t(display_.Width()) * 3);
  }

 private:
  // Outside the frame darkened by 70, in the display and in the copy the
  // marks are taken off onto; the frame's edges on the display kept.
  void Render() {
    const int w = display_.Width();
    const std::size_t line = std::size_t(w) * 3;
    for (int y = 0; y < display_.Height(); ++y) {
      Byte* out = display_.Row(y);
      Byte* keep = shown_.Row(y);
      const bool across = y >= f_.Top && y <= f_.Bottom;
      // The inside of the frame on this row: columns [l, r).
      const int l = across ? std::clamp(f_.Left, 0, w) : w, r = across ? std::clamp(f_.Right + 1, l, w) : w;
      std::memcpy(keep, darkened_.Row(y), line);
      std::memcpy(keep + std::size_t(l) * 3, untouched_.Row(y) + std::size_t(l) * 3, std::size_t(r - l) * 3);
      if (y == f_.Top || y == f_.Bottom) {
        // The whole inside of the row is edge.
        std::memcpy(out, keep, std::size_t(l) * 3);
        std::memcpy(out + std::size_t(r) * 3, keep + std::size_t(r) * 3, std::size_t(w - r) * 3);
        continue;
      }
      // The two edge pixels, if on this row and in the display, stay.
      Byte edges[2][3] = {};
      const int edgeX[2] = {l == f_.Left && l < r ? l : -1, r == f_.Right + 1 && l < r ? r - 1 : -1};
      for (int k = 0; k < 2; ++k)
        if (edgeX[k] >= 0) std::memcpy(edges[k], out + std::size_t(edgeX[k]) * 3, 3);
      std::memcpy(out, keep, line);
      for (int k = 0; k < 2; ++k)
        if (edgeX[k] >= 0) std::memcpy(out + std::size_t(edgeX[k]) * 3, edges[k], 3);
    }
  }
  void Set(int x, int y, bool draw) {
    if (x < 0 || y < 0 || x >= display_.Width() || y >= display_.Height()) return;
    for (int c = 0; c < 3; ++c) display_.Row(y)[x * 3 + c] = draw ? 255 : shown_.Row(y)[x * 3 + c];
  }
  // The 7 x 7 outlines round the corners, white or taken off.
  void Handles(bool draw) {
    for (TPoint c : {TPoint{f_.Left, f_.Top}, TPoint{f_.Left, f_.Bottom}, TPoint{f_.Right, f_.Top},
                     TPoint{f_.Right, f_.Bottom}})
      for (int d = -3; d <= 3; ++d) {
        Set(c.X + d, c.Y - 3, draw);
        Set(c.X + d, c.Y + 3, draw);
        Set(c.X - 3, c.Y + d, draw);
        Set(c.X + 3, c.Y + d, draw);
      }
  }
  void RestoreEdges() {
    for (int x = f_.Left; x <= f_.Right; ++x) {
      Set(x, f_.Top, false);
      Set(x, f_.Bottom, false);
    }
    for (int y = f_.Top; y <= f_.Bottom; ++y) {
      Set(f_.Left, y, false);
      Set(f_.Right, y, false);
    }
  }

  RowImageBuffer display_, untouched_, shown_, darkened_;
  TRect f_;
};

// The first display pixel of the picture control's part its box shows that
// the screen (the window top) shows otherwise than want, or (-1, -1).
inline TPoint FirstShownDifference(THeadlessDisplay& screen, TWinControl* top, TImage* image, TWinControl* box,
                                   const RowImage& want) {
  RECT window{};
  GetWindowRect(top->Handle(), &window);
  const TPoint at = image->ClientToScreen(TPoint{0, 0});
  const int x0 = std::max(0, -image->Left()), y0 = std::max(0, -image->Top());
  const int x1 = std::min(image->Width(), box->ClientWidth() - image->Left());
  const int y1 = std::min(image->Height(), box->ClientHeight() - image->Top());
  if (x0 >= x1 || y0 >= y1 || want.Width != image->Width() || want.Height != image->Height())
    return TPoint{-2, -2};
  // The presented rows are read in place where the whole span lies on the
  // window; PixelAt answers for the rest.
  const THeadlessDisplay::TNative* n = screen.Native(top->Handle());
  const int dx = at.X - window.Left, dy = at.Y - window.Top;
  const bool direct = n && !n->perPixel && x0 + dx >= 0 && x1 + dx <= n->width && y0 + dy >= 0 && y1 + dy <= n->height;
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* shown = direct ? n->pixels.data() + std::size_t(y + dy) * std::size_t(n->width) + dx : nullptr;
    for (int x = x0; x < x1; ++x) {
      const Byte* p = want.Row(y) + std::ptrdiff_t(x) * 3;
      const bool same = direct ? (shown[x] & 0xFFFFFF) == (std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0])
                               : screen.PixelAt(top->Handle(), x + dx, y + dy) == RGB(p[2], p[1], p[0]);
      if (!same) return TPoint{x, y};
    }
  }
  return TPoint{-1, -1};
}
