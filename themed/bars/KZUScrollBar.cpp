/*
 * Builds a scroll bar from two repeating image buttons and a scroll track bar; the value, range
 * and page size live in the track and are read through it. SetUIStyle and SetOrientation reload
 * the pictures. The look's track picture is cut into start cap, middle and end cap slices, and the
 * arrow pictures are turned for horizontal use. LayoutParts then places the arrows at both ends
 * with the track between them, and BuildThumb assembles the slider image from the slices. Resize
 * and WM_SIZE run the layout again.
 */
#include "themed/bars/KZUScrollBar.h"

#include <algorithm>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/system/UiMessages.h"
#include "themed/buttons/KZUButton.h"
#include "themed/core/KZUPublic.h"

namespace {

// Milliseconds between steps while an arrow button is held.
constexpr int ArrowRepeatInterval = 100;
// The shortest thumb length, in pixels, that LineButton may set.
constexpr int MinThumbLength = 18;
// The image list that cut the track picture kept its default height.
constexpr int TrackSliceHeight = 16;

// Loads one look entry into a button picture. When turn is set it rotates the picture left, which
// is skipped for an empty bitmap.
void SetButtonPicture(TPicture* target, TkzuUIStyle style, int entry, bool turn) {
  TBitmap b;
  TryLoadThemeBitmap(GetThemeBitmapName(style, entry), b);
  if (turn && !b.Empty()) RotateBitmapLeft(&b);
  target->SetGraphic(&b);
}

}  // namespace

// The track is set to Custom so it draws only what the scroll bar gives it: colours from
// SetUIStyle and the thumb from BuildThumb. The up button lowers the position and the down button
// raises it, each by SmallChange.
TkzuScrollBar::TkzuScrollBar(TComponent* AOwner) : TCustomPanel(AOwner) {
  ControlStyle &= ~csAcceptsControls;
  startCap_ = std::make_unique<TBitmap>();
  middle_ = std::make_unique<TBitmap>();
  endCap_ = std::make_unique<TBitmap>();
  track_ = new TkzuScrollTrackBar(this);
  track_->SetUIStyle(TkzuUIStyle::Custom);
  track_->SetParent(this);
  down_ = new TkzuImageButton(this);
  down_->SetParent(this);
  up_ = new TkzuImageButton(this);
  up_->SetParent(this);
  down_->MouseContinuouslyDownInterval = ArrowRepeatInterval;
  up_->MouseContinuouslyDownInterval = ArrowRepeatInterval;
  down_->OnMouseContinuouslyDown = [this](TObject*) { track_->SetPosition(track_->Position() + SmallChange); };
  up_->OnMouseContinuouslyDown = [this](TObject*) { track_->SetPosition(track_->Position() - SmallChange); };
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetHeight(185);
  SetUIStyle(GetOwnerFormPanelUIStyle(AOwner));
  LayoutParts();
}

// The handlers capture this, so they are cleared before the child controls can fire into a bar
// that is being destroyed.
TkzuScrollBar::~TkzuScrollBar() {
  up_->OnMouseContinuouslyDown = nullptr;
  down_->OnMouseContinuouslyDown = nullptr;
  track_->OnChange = nullptr;
}

// The thumb is rebuilt because, without a LineButton, its length is a percentage of the track set
// by the page size.
void TkzuScrollBar::SetPageSize(int v) {
  track_->SetPageSize(v);
  BuildThumb();
}

// A positive value fixes the thumb length in pixels and 0 returns to sizing by page. BuildThumb
// raises values below MinThumbLength to that minimum and stores the raised value.
void TkzuScrollBar::SetLineButton(int v) {
  if (v == lineButton_) return;
  lineButton_ = v;
  BuildThumb();
}

void TkzuScrollBar::SetOrientation(TkzuProgressBarOrientation v) {
  if (v == orientation_) return;
  orientation_ = v;
  LoadScrollPictures();
  LayoutParts();
}

// Only a themed look recolours the bar and the track. The pictures and layout are reloaded for
// every look, but LoadScrollPictures returns at once for Custom.
void TkzuScrollBar::SetUIStyle(TkzuUIStyle v) {
  if (v == uiStyle_) return;
  uiStyle_ = v;
  if (v != TkzuUIStyle::Custom) {
    SetColor(GetThemeColor(v, 84));
    track_->SetColor(GetThemeColor(v, 84));
  }
  LoadScrollPictures();
  LayoutParts();
}

void TkzuScrollBar::SetSliderVisible(bool v) {
  if (track_->GetSliderVisible() != v) track_->SetSliderVisible(v);
}

// The track's own bar image is cleared, so only its colour shows behind the thumb. The track
// picture is turned left and cut into three equal slices, each at most TrackSliceHeight tall. For
// example, a 48x16 turned picture gives three 16x16 slices. A vertical bar turns each slice right.
// If the picture does not load, the slices keep their previous contents.
void TkzuScrollBar::LoadScrollPictures() {
  if (uiStyle_ == TkzuUIStyle::Custom) return;
  TPicture none;
  track_->SetBarImage(&none);
  TBitmap trackPic;
  if (TryLoadThemeBitmap(GetThemeBitmapName(uiStyle_, 91), trackPic)) {
    RotateBitmapLeft(&trackPic);
    const int sw = trackPic.Width() / 3, sh = std::min(TrackSliceHeight, trackPic.Height());
    TBitmap* slices[3] = {startCap_.get(), middle_.get(), endCap_.get()};
    for (int i = 0; i < 3; ++i) {
      slices[i]->SetSize(sw, sh);
      if (sw <= 0 || sh <= 0) continue;
      slices[i]->Canvas()->CopyRect(TRect{0, 0, sw, sh}, trackPic.Canvas(), TRect{i * sw, 0, (i + 1) * sw, sh});
      if (orientation_ == kzuVertical) RotateBitmapRight(slices[i]);
    }
  }
  // The arrow pictures are stored upright for a vertical bar and turned for a horizontal one.
  const bool turn = orientation_ == kzuHorizontal;
  SetButtonPicture(up_->PicNormal(), uiStyle_, 85, turn);
  SetButtonPicture(up_->PicMouseOn(), uiStyle_, 86, turn);
  SetButtonPicture(up_->PicMouseDown(), uiStyle_, 87, turn);
  SetButtonPicture(down_->PicNormal(), uiStyle_, 88, turn);
  SetButtonPicture(down_->PicMouseOn(), uiStyle_, 89, turn);
  SetButtonPicture(down_->PicMouseDown(), uiStyle_, 90, turn);
  // AutoSize is switched off and on so the buttons resize to the new pictures even when it was
  // already on.
  up_->SetAutoSize(false);
  up_->SetAutoSize(true);
  down_->SetAutoSize(false);
  down_->SetAutoSize(true);
}

// laying_ stops re-entry, because SetWidth and SetHeight below resize the bar and Resize calls
// LayoutParts again. Vertically, with h = 185 and arrows 17 high, the track gets 185 - 17 - 17 - 1
// = 150 pixels. The bar's thickness follows the up button.
void TkzuScrollBar::LayoutParts() {
  if (laying_) return;
  laying_ = true;
  track_->SetOrientation(orientation_);
  const int w = Width(), h = Height();
  if (orientation_ == kzuVertical) {
    SetControlPos(up_, TPoint{0, 0});
    track_->SetBounds(0, up_->Height(), track_->Width(), std::max(0, h - down_->Height() - up_->Height() - 1));
    SetControlPos(down_, TPoint{0, h - down_->Height()});
    SetWidth(up_->Width());
  } else {
    SetControlPos(up_, TPoint{0, 0});
    track_->SetBounds(up_->Width(), 0, std::max(0, w - down_->Width() - up_->Width()), track_->Height());
    SetControlPos(down_, TPoint{w - down_->Width(), 0});
    SetHeight(up_->Height());
  }
  laying_ = false;
  // Runs after placing, so the thumb length uses the track's new length.
  BuildThumb();
}

void TkzuScrollBar::BuildThumb() {
  const bool vert = orientation_ == kzuVertical;
  const int thick = vert ? startCap_->Width() : startCap_->Height();
  int length;
  if (lineButton_ > 0) {
    if (lineButton_ < MinThumbLength) lineButton_ = MinThumbLength;
    length = lineButton_;
  } else {
    int page = track_->PageSize();
    if (page < 10 || page > 100) page = 10;
    length = page * (vert ? track_->Height() : track_->Width()) / 100;
  }
  TBitmap thumb;
  if (thick > 0 && length > 0) {
    if (vert)
      thumb.SetSize(thick, length);
    else
      thumb.SetSize(length, thick);
    TCanvas* c = thumb.Canvas();
    const int a = vert ? startCap_->Height() : startCap_->Width();
    const int b = vert ? endCap_->Height() : endCap_->Width();
    const int m = vert ? middle_->Height() : middle_->Width();
    // Copies lines [from, from + n) of the middle slice along the thumb to
    // [at, at + len): stretched when the lengths differ.
    auto put = [&](int at, int len, int from, int n) {
      if (len <= 0 || n <= 0) return;
      const TRect dst = vert ? TRect{0, at, thick, at + len} : TRect{at, 0, at + len, thick};
      const TRect src = vert ? TRect{0, from, thick, from + n} : TRect{from, 0, from + n, thick};
      c->CopyRect(dst, middle_->Canvas(), src);
    };
    c->Draw(0, 0, startCap_.get());
    const int gap = length - a - b;
    if (gap > 0 && m > 0) {
      // The middle slice (the grip) keeps its size in the centre; only its
      // plain first and last lines stretch out to the caps.
      const int shown = std::min(gap, m);
      const int at = a + (gap - shown) / 2;
      put(a, at - a, 0, 1);
      put(at, shown, (m - shown) / 2, shown);
      put(at + shown, length - b - at - shown, m - 1, 1);
    }
    if (vert)
      c->Draw(0, length - b, endCap_.get());
    else
      c->Draw(length - b, 0, endCap_.get());
  }
  // When thickness or length is 0 the thumb is an empty picture. UpdateSliderSize makes the slider
  // take the new thumb's size and re-places it.
  TPicture p;
  p.SetGraphic(&thumb);
  track_->SetSliderImage(&p);
  track_->UpdateSliderSize();
}

void TkzuScrollBar::Resize() {
  TCustomPanel::Resize();
  LayoutParts();
}

// WM_SIZE lays the parts out again after the base handling. A colour change is passed on to the
// track, which may still be null during construction.
void TkzuScrollBar::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      TCustomPanel::Dispatch(Message);
      LayoutParts();
      return;
    case CM_COLORCHANGED:
      TCustomPanel::Dispatch(Message);
      if (track_) track_->SetColor(Color());
      return;
    default: TCustomPanel::Dispatch(Message); return;
  }
}
