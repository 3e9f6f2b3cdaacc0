// Frame geometry: the skin's frame picture fitted to the window size, the
// client area, the window's shape from the skin's mask, the frame size
// limits and the three hit tests. Everything here runs on every mouse move
// over the frame, so it only computes: no allocation, no drawing.
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/ui/forms/Screen.h"
#include "platform/user/User.h"
#include "skin/engine/SPUtils.h"
#include "skin/engine/SkinData.h"
#include "skin/windows/Brenvale.h"
#include "skin/windows/Brenvale_Internal.h"

using brenvale::PtIn;

namespace {

TPoint Moved(TPoint p, int dx, int dy) { return TPoint{p.X + dx, p.Y + dy}; }

bool PointInArea(TPoint p, const TRect& area) { return PtIn(area, p.X, p.Y); }

}  // namespace

// True only when the frame has a non-client area, the skin data is present and not empty, its
// client rectangle is not null, and the skin data itself reports a usable frame. CalcClientRect
// and UpdateRegion fall back to the default frame or a plain rectangle when this is false.
bool TspBrenvale::SkinFrameUsable() const {
  return supportNCArea_ && skinData_ && !skinData_->Empty && !IsNullRect(skinData_->clientrect) &&
         skinData_->FrameUsable();
}

// The skin counts as stretching only when its left-top and right-bottom corner points differ in
// both X and Y. Without skin data it never stretches.
bool TspBrenvale::SkinStretches() const {
  if (!skinData_) return false;
  const TPoint lt = skinData_->lefttoppoint, rb = skinData_->rightbottompoint;
  return lt.X != rb.X && lt.Y != rb.Y;
}

// Both tool-window border styles get the tool caption height. Every other style gets the default
// height.
int TspBrenvale::CaptionHeight() const {
  const TFormBorderStyle b = Form->BorderStyle();
  return (b == bsToolWindow || b == bsSizeToolWin) ? kDefToolCaptionHeight : kDefCaptionHeight;
}

int TspBrenvale::ButtonSize() const {
  const TFormBorderStyle b = Form->BorderStyle();
  return (b == bsToolWindow || b == bsSizeToolWin) ? kDefToolButtonSize : kDefButtonSize;
}

// Moves each skin point and rectangle from picture coordinates to the frame's size. Left and top
// stay put, while right and bottom shift by the size difference. Example: a 200x150 picture on a
// 500x400 frame gives dx=300 and dy=250. The right-bottom point (180,130) becomes (480,380), and
// the client rectangle grows 300 wider and 250 taller. A zero frame size is first taken from the
// form.
void TspBrenvale::UpdateFrameGeometry() {
  if (FrameWidth == 0) FrameWidth = Form->Width();
  if (FrameHeight == 0) FrameHeight = Form->Height();
  if (!skinData_ || skinData_->Empty) return;
  const TspSkinData& s = *skinData_;
  const int pw = s.Picture.Width(), ph = s.Picture.Height();
  // These go negative when the frame is smaller than the picture, which shrinks the fitted
  // rectangles.
  const int dx = FrameWidth - pw, dy = FrameHeight - ph;
  FittedLeftTop = s.lefttoppoint;
  FittedRightTop = Moved(s.righttoppoint, dx, 0);
  FittedLeftBottom = Moved(s.leftbottompoint, 0, dy);
  FittedRightBottom = Moved(s.rightbottompoint, dx, dy);
  FittedClientRect = s.clientrect;
  FittedClientRect.Right += dx;
  FittedClientRect.Bottom += dy;
  FittedCaptionRect = s.captionrect;
  if (!IsNullRect(FittedCaptionRect)) FittedCaptionRect.Right += dx;
  FittedButtonsRect = s.buttonsrect;
  // The buttons follow the right edge only when they start in the picture's right half. With
  // pw=200, Left=150 is past 100 and shifts by dx, while Left=20 stays anchored left.
  if (!IsNullRect(FittedButtonsRect) && FittedButtonsRect.Left > pw / 2)
    FittedButtonsRect = brenvale::Offset(FittedButtonsRect, dx, 0);
  ButtonsOffset = s.buttonsoffset;
  ButtonsInLeft = s.buttonsinleft;
  HitTestLeftTop = s.hittestlefttoppoint;
  HitTestRightTop = Moved(s.hittestrighttoppoint, dx, 0);
  HitTestLeftBottom = Moved(s.hittestleftbottompoint, 0, dy);
  HitTestRightBottom = Moved(s.hittestrightbottompoint, dx, dy);
  FittedMaskRectArea = s.maskrectarea;
  FittedMaskRectArea.Right += dx;
  FittedMaskRectArea.Bottom += dy;
  // AnchorRect reads FittedRightBottom for its offsets, so this call must stay after
  // FittedRightBottom is set above.
  FittedIconRect = AnchorRect(s.iconrect);
  FittedMainMenuRect = s.mainmenurect;
  // The main menu widens only on a stretching skin. If its top-left corner lies in the left-bottom
  // corner area, it also drops by dy.
  if (SkinStretches()) {
    FittedMainMenuRect.Right += dx;
    const TRect lb{0, s.leftbottompoint.Y, s.leftbottompoint.X, ph};
    if (PointInArea(TPoint{FittedMainMenuRect.Left, FittedMainMenuRect.Top}, lb))
      FittedMainMenuRect = brenvale::Offset(FittedMainMenuRect, 0, dy);
  }
  SizeGripRect = IsNullRect(s.sizegriparea) ? TRect{} : AnchorRect(s.sizegriparea);
}

// Chooses how a rectangle moves by the corner areas of the picture it lies in. The offsets ox and
// oy are the dx and dy of the last fit, taken from FittedRightBottom. When all four corner areas
// are null, the rectangle comes back unchanged.
TRect TspBrenvale::AnchorRect(const TRect& R) const {
  if (!skinData_ || skinData_->Empty) return R;
  const TspSkinData& s = *skinData_;
  const int pw = s.Picture.Width(), ph = s.Picture.Height();
  const TRect lt{0, 0, s.lefttoppoint.X, s.lefttoppoint.Y};
  const TRect lb{0, s.leftbottompoint.Y, s.leftbottompoint.X, ph};
  const TRect rt{s.righttoppoint.X, 0, pw, s.righttoppoint.Y};
  const TRect rb{s.rightbottompoint.X, s.rightbottompoint.Y, pw, ph};
  if (IsNullRect(lt) && IsNullRect(lb) && IsNullRect(rt) && IsNullRect(rb)) return R;
  const int ox = FittedRightBottom.X - s.rightbottompoint.X;
  const int oy = FittedRightBottom.Y - s.rightbottompoint.Y;
  // A rectangle wholly inside one corner moves with that corner. The left-top corner never moves.
  if (RectInRect(R, lt)) return R;
  if (RectInRect(R, rt)) return brenvale::Offset(R, ox, 0);
  if (RectInRect(R, lb)) return brenvale::Offset(R, 0, oy);
  if (RectInRect(R, rb)) return brenvale::Offset(R, ox, oy);
  // A rectangle spanning two corners stretches between them. For example, a top-left corner in lt
  // and a bottom-right corner in rt widen it by ox. Any other rectangle is returned as given.
  const TPoint tl{R.Left, R.Top}, br{R.Right, R.Bottom};
  TRect r = R;
  if (PointInArea(tl, lt) && PointInArea(br, rb)) {
    r.Right += ox;
    r.Bottom += oy;
  } else if (PointInArea(tl, lt) && PointInArea(br, rt)) {
    r.Right += ox;
  } else if (PointInArea(tl, lb) && PointInArea(br, rb)) {
    r.Right += ox;
    r = brenvale::Offset(r, 0, oy);
  } else if (PointInArea(tl, lt) && PointInArea(br, lb)) {
    r.Bottom += oy;
  } else if (PointInArea(tl, rt) && PointInArea(br, rb)) {
    r = brenvale::Offset(r, ox, 0);
    r.Bottom += oy;
  }
  return r;
}

// R arrives as the window rectangle and is shrunk by the frame's margins. With the skin, the right
// margin is pw minus clientrect.Right: pw=200 and Right=190 take 10 pixels off. The default frame
// takes kDefBorder from each side plus the caption height at the top.
void TspBrenvale::CalcClientRect(RECT& R) {
  if (SkinApplied && SkinFrameUsable()) {
    UpdateFrameGeometry();
    const TspSkinData& s = *skinData_;
    const int pw = s.Picture.Width(), ph = s.Picture.Height();
    R.Left += s.clientrect.Left;
    R.Top += s.clientrect.Top;
    R.Right -= pw - s.clientrect.Right;
    R.Bottom -= ph - s.clientrect.Bottom;
  } else {
    R.Left += kDefBorder;
    R.Top += CaptionHeight() + kDefBorder;
    R.Right -= kDefBorder;
    R.Bottom -= kDefBorder;
  }
  // Clamped so a window smaller than its borders yields an empty rectangle, never an inverted one.
  R.Right = std::max(R.Right, R.Left);
  R.Bottom = std::max(R.Bottom, R.Top);
}

// For an MDI child, ScreenToClient gives client coordinates, and the client area's offset inside
// the frame is added. For other windows, the form's Left and Top are subtracted.
TPoint TspBrenvale::ToWindowPoint(TPoint Screen) const {
  if (IsMDIChild()) {
    TPoint p = Form->ScreenToClient(Screen);
    if (UseSkinFrame())
      return TPoint{p.X + FittedClientRect.Left, p.Y + FittedClientRect.Top};
    return TPoint{p.X + kDefBorder, p.Y + CaptionHeight() + kDefBorder};
  }
  return TPoint{Screen.X - Form->Left(), Screen.Y - Form->Top()};
}

// Refits the geometry before laying out objects, then rebuilds the region. The handler gets a copy
// of FittedClientRect, so any edit it makes does not reach the field.
void TspBrenvale::ClientRectChanged(bool Layout) {
  if (Designing() || !skinData_ || skinData_->Empty) return;
  if (Skinnable) {
    UpdateFrameGeometry();
    if (Layout) LayoutObjects();
  }
  UpdateRegion(Layout);
  if (OnChangeClientRect) {
    TRect r = FittedClientRect;
    OnChangeClientRect(r);
  }
  if (supportNCArea_) {
    if (!WindowRegion && Skinnable) PaintNCNow();
    if (SkinApplied && skinData_->stretcheffect) {
      Form->Invalidate();
      SendBackgroundChanged();
    }
  } else {
    Form->Invalidate();
    PlaceAreaControls();
  }
}

// Picks the window shape in one of three ways. A plain frame-sized rectangle is used when there is
// no skin mask, for a zoomed child, or when the skin frame is unusable. When stretching, mask
// strips are rebuilt and fitted to the frame. Otherwise the region comes from the unscaled mask. A
// window that is neither skinnable nor framed loses any region set earlier.
void TspBrenvale::UpdateRegion(bool Stretch) {
  if (!Form->HandleAllocated()) return;
  HWND h = Form->Handle();
  if (FrameWidth == 0) FrameWidth = Form->Width();
  if (FrameHeight == 0) FrameHeight = Form->Height();
  if (Skinnable && (Framed() || !supportNCArea_)) {
    HRGN rgn = nullptr;
    const bool skinShape = SkinApplied && skinData_ && !skinData_->Empty && !skinData_->Mask.Empty();
    if (!skinShape || ZoomedChild() || (supportNCArea_ && !SkinFrameUsable())) {
      // The strips are cleared only when there is no skin shape. A zoomed child or an unusable
      // frame keeps the last strips, which PointInMask still reads.
      if (!skinData_ || skinData_->Empty || !skinShape) {
        maskTop_->SetSize(0, 0);
        maskBottom_->SetSize(0, 0);
        maskLeft_->SetSize(0, 0);
        maskRight_->SetSize(0, 0);
      }
      rgn = CreateRectRgn(0, 0, FrameWidth, FrameHeight);
    } else if (Stretch) {
      UpdateFrameGeometry();
      const TspSkinData& s = *skinData_;
      maskTop_->SetSize(0, 0);
      maskBottom_->SetSize(0, 0);
      maskLeft_->SetSize(0, 0);
      maskRight_->SetSize(0, 0);
      TBitmap* mask = const_cast<TBitmap*>(&s.Mask);
      CreateSkinMask(s.lefttoppoint, s.righttoppoint, s.leftbottompoint, s.rightbottompoint, s.maskrectarea,
                     FittedLeftTop, FittedRightTop, FittedLeftBottom, FittedRightBottom, FittedMaskRectArea, mask,
                     maskTop_.get(), maskLeft_.get(), maskRight_.get(), maskBottom_.get(), FrameWidth);
      // The inner mask area is a plain rectangle and seeds the region. The strips are ORed around
      // it.
      if (!IsNullRect(FittedMaskRectArea))
        rgn = CreateRectRgn(FittedMaskRectArea.Left, FittedMaskRectArea.Top, FittedMaskRectArea.Right,
                            FittedMaskRectArea.Bottom);
      // Turns one strip into a region and moves it to its place in the frame. When rgn is still
      // null, the first part becomes rgn itself. Otherwise the part is combined in and then
      // deleted.
      auto add = [&rgn](TBitmap* strip, int x, int y) {
        if (strip->Empty()) return;
        HRGN part = nullptr;
        CreateRegionFromBitmap(part, strip);
        if (!part) return;
        OffsetRgn(part, x, y);
        if (!rgn) {
          rgn = part;
          return;
        }
        CombineRgn(rgn, rgn, part, RGN_OR);
        DeleteObject(reinterpret_cast<HGDIOBJ>(part));
      };
      // These placements match the offsets PointInMask subtracts: top at the origin, bottom below
      // the area, and left and right from the area's top.
      add(maskTop_.get(), 0, 0);
      add(maskBottom_.get(), 0, FittedMaskRectArea.Bottom);
      add(maskLeft_.get(), 0, FittedMaskRectArea.Top);
      add(maskRight_.get(), FittedMaskRectArea.Right, FittedMaskRectArea.Top);
    } else {
      CreateRegionFromBitmap(rgn, const_cast<TBitmap*>(&skinData_->Mask));
    }
    // A mask without black pixels leaves the shape as it was.
    if (!rgn) return;
    // The window owns the region from here on and frees the one it replaces.
    SetWindowRgn(h, rgn, TRUE);
    // Kept so ClientRectChanged can tell a shaped window apart and so the region can be removed
    // later.
    WindowRegion = rgn;
  } else if (WindowRegion) {
    SetWindowRgn(h, nullptr, TRUE);
    WindowRegion = nullptr;
  }
}

// With a skin, MinWidth wins when it exceeds the picture width and the window is not minimized.
// Otherwise a set formminwidth applies, and then the picture width. Example: pw=200, fmw=150.
// MinWidth=100 gives 150, while MinWidth=300 gives 300. Without a non-client area, the result is
// the smaller of the picture width and a non-zero MinWidth.
int TspBrenvale::MinFrameWidth() const {
  const bool minimized = WindowState == spwsMinimized;
  if (supportNCArea_) {
    int w;
    if (!SkinApplied || !skinData_) {
      w = MinWidth > 0 ? MinWidth : 130;
    } else {
      const int pw = skinData_->Picture.Width(), fmw = skinData_->formminwidth;
      if (MinWidth > pw && !minimized) w = MinWidth;
      else if (fmw > 0) w = (fmw >= MinWidth || minimized) ? fmw : MinWidth;
      else w = pw;
    }
    // An MDI child's icon is never narrower than the system's, so some of
    // its title shows beside its buttons.
    if (minimized && IsMDIChild()) w = std::max(w, GetSystemMetrics(SM_CXMINIMIZED));
    return w;
  }
  if (!SkinApplied || !skinData_) return 0;
  const int pw = skinData_->Picture.Width();
  return MinWidth == 0 ? pw : std::min(pw, MinWidth);
}

// The skin's frame height is the picture height less the client height, for example 150-100=50.
// MinHeight raises it unless the window is rolled up or minimized. Without a non-client area, the
// result is the picture height capped by a non-zero MinHeight.
int TspBrenvale::MinFrameHeight() const {
  const bool lenient = RollUpState || WindowState == spwsMinimized;
  if (supportNCArea_) {
    int h;
    if (SkinApplied && skinData_)
      h = skinData_->Picture.Height() - RectHeight(skinData_->clientrect);
    else
      h = CaptionHeight() + 6;
    return (h >= MinHeight || lenient) ? h : MinHeight;
  }
  if (!SkinApplied || !skinData_) return 0;
  const int ph = skinData_->Picture.Height();
  return (MinHeight == 0 || ph < MinHeight) ? ph : MinHeight;
}

// Starts from the screen size (zero without Screen), which GetMonitorWorkArea then overwrites. A
// non-zero MaxWidth below that width caps it.
int TspBrenvale::MaxFrameWidth() const {
  TRect r{0, 0, Screen ? Screen->Width() : 0, Screen ? Screen->Height() : 0};
  GetMonitorWorkArea(Form->HandleAllocated() ? Form->Handle() : nullptr, !MaximizeOnFullScreen, r);
  const int w = r.Width();
  return (MaxWidth != 0 && MaxWidth < w) ? MaxWidth : w;
}

int TspBrenvale::MaxFrameHeight() const {
  TRect r{0, 0, Screen ? Screen->Width() : 0, Screen ? Screen->Height() : 0};
  GetMonitorWorkArea(Form->HandleAllocated() ? Form->Handle() : nullptr, !MaximizeOnFullScreen, r);
  const int h = r.Height();
  return (MaxHeight != 0 && MaxHeight < h) ? MaxHeight : h;
}

// Changing the width by one pixel and back forces a new layout. It grows instead of shrinking when
// shrinking would drop below the minimum. Example: w=200 with minimum 200 sets 201, then 200.
void TspBrenvale::RelayoutJiggle() {
  const int w = Form->Width();
  if (w - 1 < MinFrameWidth()) {
    Form->SetWidth(w + 1);
    Form->SetWidth(w);
  } else {
    Form->SetWidth(w - 1);
    Form->SetWidth(w);
  }
}

// Points outside the mask area are looked up in the strip of their band, shifted into that strip's
// own coordinates. Top is checked first, then bottom, then right, and finally left.
bool TspBrenvale::PointInMask(int X, int Y) const {
  const TRect& a = FittedMaskRectArea;
  if (PtIn(a, X, Y)) return true;
  if (Y <= a.Top) return brenvale::MaskPixelIsBlack(maskTop_.get(), X, Y);
  if (Y >= a.Bottom) return brenvale::MaskPixelIsBlack(maskBottom_.get(), X, Y - a.Bottom);
  if (X > a.Left) return brenvale::MaskPixelIsBlack(maskRight_.get(), X - a.Right, Y - a.Top);
  return brenvale::MaskPixelIsBlack(maskLeft_.get(), X, Y - a.Top);
}

namespace {

// Hit codes of the corners and bands of a frame's border.
int BorderCode(TPoint p, TPoint lt, TPoint rt, TPoint lb, TPoint rb, const TRect& client, int W, int H) {
  // Corners are tested first, inclusive of the hit-test points. Then come the bands between
  // corners, out to the client edges. The result is 0 when the point is in none of them. Example:
  // lt=(10,10) and point (2,2) give HTTOPLEFT.
  const int x = p.X, y = p.Y;
  if (x <= lt.X && y <= lt.Y) return HTTOPLEFT;
  if (x >= rt.X && y <= rt.Y) return HTTOPRIGHT;
  if (x <= lb.X && y >= lb.Y) return HTBOTTOMLEFT;
  if (x >= rb.X && y >= rb.Y) return HTBOTTOMRIGHT;
  if (PtIn(TRect{lt.X, 0, rt.X, client.Top}, x, y)) return HTTOP;
  if (PtIn(TRect{lb.X, client.Bottom, rb.X, H}, x, y)) return HTBOTTOM;
  if (PtIn(TRect{0, lt.Y, client.Left, lb.Y}, x, y)) return HTLEFT;
  if (PtIn(TRect{client.Right, rt.Y, W, rb.Y}, x, y)) return HTRIGHT;
  return 0;
}

}  // namespace

// The point is on the border when a probe borderwidth pixels away, left, up, right or down, falls
// outside the shape. Without a mask, the shape is the window rectangle: B=4 and W=500 make x=498 a
// border point. With a mask, points in the mask area never count. B=0 probes the point itself.
bool TspBrenvale::OnSkinBorder(TPoint P) const {
  const int B = skinData_ ? skinData_->borderwidth : 0;
  const int W = Form->Width(), H = Form->Height();
  const TPoint probes[4] = {{P.X - B, P.Y}, {P.X, P.Y - B}, {P.X + B, P.Y}, {P.X, P.Y + B}};
  if (!skinData_ || skinData_->Mask.Empty()) {
    for (const TPoint& q : probes)
      if (!PtIn(TRect{0, 0, W, H}, q.X, q.Y)) return true;
    return false;
  }
  if (PtIn(FittedMaskRectArea, P.X, P.Y)) return false;
  for (const TPoint& q : probes)
    if (!PointInMask(q.X, q.Y)) return true;
  return false;
}

// Only caption objects that InRollUpState accepts count.
bool TspBrenvale::InCaptionObject(TPoint P) const {
  for (const auto& o : ObjectList)
    if (o->Kind() == TspObjectKind::Caption && InRollUpState(o.get()) && PtIn(o->ObjectRect, P.X, P.Y)) return true;
  return false;
}

// Refits first, since the frame may have been resized since the last fit. A hovered object outside
// caption and client wins unless a size or move is running. Maximized or unsizeable windows skip
// the border test. Rolled-up or minimized windows report only caption or object.
int TspBrenvale::SkinHitTest(TPoint P) {
  UpdateFrameGeometry();
  const int W = Form->Width(), H = Form->Height();
  const bool inCaption = InCaptionObject(P);
  if (!RollUpState && WindowState != spwsMinimized) {
    const bool inClient = PtIn(FittedClientRect, P.X, P.Y);
    if (HoveredIndex != -1 && !inCaption && !inClient && !InSizeMove) return HTOBJECT;
    if (WindowState != spwsMaximized && Sizeable) {
      if (!OnSkinBorder(P)) {
        if (inClient) return HTCLIENT;
        return inCaption ? HTCAPTION : HTOBJECT;
      }
      const int code = BorderCode(P, HitTestLeftTop, HitTestRightTop, HitTestLeftBottom, HitTestRightBottom,
                                  FittedClientRect, W, H);
      if (code) return code;
    }
    if (inClient) return HTCLIENT;
  }
  return inCaption ? HTCAPTION : HTOBJECT;
}

// Example: with W=400, r is 397, so (398,1) is HTTOPRIGHT. Sizing codes apply only to a normal,
// sizeable window that is not rolled up.
int TspBrenvale::DefaultHitTest(TPoint P) {
  const int W = Form->Width(), H = Form->Height();
  const int x = P.X, y = P.Y;
  const int ch = CaptionHeight();
  if (WindowState == spwsNormal && !RollUpState && Sizeable) {
    if (HoveredIndex != -1) return HTOBJECT;
    // Edges as wide as the border: three pixels on every side.
    const int r = W - kDefBorder, b = H - kDefBorder;
    if (x < kDefBorder && y < kDefBorder) return HTTOPLEFT;
    if (x >= r && y < kDefBorder) return HTTOPRIGHT;
    if (x < kDefBorder && y >= b) return HTBOTTOMLEFT;
    if (x >= r && y >= b) return HTBOTTOMRIGHT;
    if (x < kDefBorder) return HTLEFT;
    if (y < kDefBorder) return HTTOP;
    if (x >= r) return HTRIGHT;
    if (y >= b) return HTBOTTOM;
  }
  // The caption band as painted: from the top border to the client's top
  // (the band's own rectangle stops three pixels short of it).
  TRect caption = DefCaptionRect;
  if (IsNullRect(caption)) caption = TRect{kDefBorder, kDefBorder, W - kDefBorder, ch};
  caption.Bottom = ch + kDefBorder;
  if (PtIn(caption, x, y)) return HTCAPTION;
  if (PtIn(TRect{kDefBorder, ch + kDefBorder, W - kDefBorder, H - kDefBorder}, x, y)) return HTCLIENT;
  return HTOBJECT;
}

// Reports sizing codes from inside the client area. The size grip acts as the bottom-right corner.
// Border points that match no band, and any point in an unsizeable, maximized, rolled-up or
// unskinned window, stay HTCLIENT.
int TspBrenvale::ClientHitTest(TPoint P) {
  if (!Sizeable || WindowState == spwsMaximized || RollUpState || HoveredIndex != -1 || !SkinApplied)
    return HTCLIENT;
  UpdateFrameGeometry();
  if (!IsNullRect(SizeGripRect) && PtIn(SizeGripRect, P.X, P.Y)) return HTBOTTOMRIGHT;
  if (!OnSkinBorder(P)) return HTCLIENT;
  const int code = BorderCode(P, HitTestLeftTop, HitTestRightTop, HitTestLeftBottom, HitTestRightBottom,
                              FittedClientRect, Form->Width(), Form->Height());
  return code ? code : HTCLIENT;
}
