// The skinned push button: states, fades between the normal and the
// highlighted look, the focus animation, the glow layer, auto-repeat and the
// Default, Cancel and ModalResult roles.
#include <algorithm>
#include <cmath>

#include "platform/gdi/Gdi.h"
#include "platform/graphics/ImageList.h"
#include "platform/ui/forms/Forms.h"
#include "platform/user/input/Input.h"
#include "platform/user/User.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/controls/SkinCtrls_Internal.h"
#include "skin/engine/speffbmp.h"

using namespace skinctrls;

namespace {

// Shift, Ctrl or Alt counts as held when GetKeyState has its high bit set, which makes the
// returned value negative; the Escape handling in Dispatch uses this so a modified Escape does not
// press a Cancel button.
bool ShiftHeld() {
  return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
}

}  // namespace

// The button starts at 75 by 25 pixels and as a tab stop; csCaptureMouse keeps mouse messages
// coming to it after a press even when the pointer leaves, which MouseUp relies on to end the
// press.
TspSkinButton::TspSkinButton(TComponent* AOwner)
    : TspSkinCustomControl(AOwner), glyph_(std::make_unique<TBitmap>()) {
  ControlStyle |= csCaptureMouse;
  layerManager_ = new TspLayerManager(this);
  SetSkinDataName("button");
  SetBounds(Left(), Top(), 75, 25);
  SetTabStop(true);
  // Any change to the glyph bitmap repaints the button; the handler captures this, so the
  // destructor clears it first.
  glyph_->OnChange = [this](TObject*) { Repaint(); };
}

// The glyph handler is cleared before the timers go, so a glyph change during teardown cannot call
// Repaint; stoppedTimer_ is released here as well, since StopTimer parks stopped timers there
// instead of freeing them.
TspSkinButton::~TspSkinButton() {
  glyph_->OnChange = nullptr;
  morphTimer_.reset();
  repeatTimer_.reset();
  animateTimer_.reset();
  stoppedTimer_.reset();
}

// ---- Properties -------------------------------------------------------------------------

void TspSkinButton::SetDefault(bool value) {
  default_ = value;
  // The form is sent CM_FOCUSCHANGED with its current active control, which is the message that
  // runs FocusChanged and recomputes ActiveDefault, so a new Default value takes effect without a
  // focus move.
  if (HandleAllocated() && canFocused_ && !Designing())
    if (TCustomForm* form = GetParentForm(this))
      form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TspSkinButton::SetCanFocused(bool value) {
  canFocused_ = value;
  // canFocused_ and the tab stop are kept in step, so a button that cannot take focus is also
  // skipped by Tab.
  SetTabStop(value);
}

void TspSkinButton::SetGroupIndex(int value) {
  groupIndex_ = value;
  // A button in a group can never take focus; setting the index back to 0 does not turn
  // canFocused_ on again.
  if (value != 0) SetCanFocused(false);
}

void TspSkinButton::SetGlyph(const TBitmap* value) {
  glyph_->Assign(value);
  Repaint();
}

void TspSkinButton::SetNumGlyphs(TspNumGlyphs value) {
  // Out-of-range counts are pulled into 1..4, so 0 becomes 1 and 7 becomes 4; GetGlyphNum picks
  // frames only within that count.
  numGlyphs_ = std::clamp(value, 1, 4);
  Repaint();
}

void TspSkinButton::SetMargin(int value) {
  // -1 is the lowest accepted margin; anything smaller is ignored and the old margin stays.
  if (value == margin_ || value < -1) return;
  margin_ = value;
  Repaint();
}

void TspSkinButton::SetSpacing(int value) {
  if (value == spacing_) return;
  spacing_ = value;
  Repaint();
}

void TspSkinButton::SetLayout(TspButtonLayout value) {
  if (value == layout_) return;
  layout_ = value;
  Repaint();
}

void TspSkinButton::SetImageList(TImageList* value) {
  // Free notification moves with the pointer, so Notification can clear imageList_ when the list
  // it names is destroyed.
  if (imageList_) imageList_->RemoveFreeNotification(this);
  imageList_ = value;
  if (imageList_) imageList_->FreeNotification(this);
  Repaint();
}

void TspSkinButton::SetImageIndex(int value) {
  if (value == imageIndex_) return;
  imageIndex_ = value;
  Repaint();
}

void TspSkinButton::Notification(TComponent* AComponent, TOperation Operation) {
  TspSkinCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == imageList_) imageList_ = nullptr;
}

void TspSkinButton::SetDown(bool value) {
  down_ = value;
  // The fade restarts from full highlight: a press stops any fade so the down face shows at once,
  // and a release starts a fade that MorphTimerProc steps from 1 toward 0 or back to 1, depending
  // on hover and focus.
  if (CanMorph()) {
    MorphRatio = 1.0;
    if (down_)
      StopMorph();
    else
      StartMorph();  // the highlight fades out after a release
  }
  Repaint();
  // Group buttons act like radio buttons: pressing one releases the others in its group, unless
  // AllowAllUp is set.
  if (groupIndex_ != 0 && down_ && !AllowAllUp) ReleaseGroup();
}

// Only siblings under the same Parent with the same group index are released; SetDown(false) on
// them does not reach ReleaseGroup again, because that call needs down_ true.
void TspSkinButton::ReleaseGroup() {
  if (!Parent()) return;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* b = dynamic_cast<TspSkinButton*>(Parent()->Controls(i));
    if (b && b != this && b->groupIndex_ == groupIndex_ && b->down_) b->SetDown(false);
  }
}

// ---- Clicking -----------------------------------------------------------------------------

void TspSkinButton::ButtonClick() {
  // The modal result goes to the parent form only for focusable buttons, and it is set before
  // OnClick runs, so OnClick can still change it.
  if (canFocused_)
    if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(ModalResult);
  if (OnClick) OnClick(this);
}

// The framework's click on release is not the button's click.
void TspSkinButton::Click() {}

// ---- Skin -------------------------------------------------------------------------------------

bool TspSkinButton::ShowsFocus() { return canFocused_ && HandleAllocated() && Focused(); }

// Skin effects need a loaded, non-empty skin that has them turned on; morphing and frame animation
// both depend on this.
bool TspSkinButton::SkinEffectsOn() const {
  return SkinData() && !SkinData()->Empty && SkinData()->EnableSkinEffects;
}

bool TspSkinButton::CanMorph() const { return morphing_ && SkinEffectsOn(); }

// Animation needs a skin control, skin effects and a non-empty animation strip.
bool TspSkinButton::HasAnimation() const {
  return ControlIndex != -1 && SkinEffectsOn() && !IsNullRect(animateskinrect_);
}

void TspSkinButton::GetSkinData() {
  TspSkinCustomControl::GetSkinData();
  // Without a skin control there is nothing to fade to or animate, so both are switched off and
  // the fields below keep their old values.
  if (ControlIndex == -1) {
    morphing_ = false;
    animateskinrect_ = TRect{};
    return;
  }
  if (auto* d = dynamic_cast<TspDataSkinButtonControl*>(SkinData()->SkinControls[std::size_t(ControlIndex)].get())) {
    // When the button is not kept at skin size and the skin has a mask picture, the mask is
    // dropped so the stretched button is not clipped to it.
    if (!UseSkinSize && d->maskpictureindex != -1) SkinMask = nullptr;
    fontname_ = d->fontname;
    fontheight_ = d->fontheight;
    fontstyle_ = d->fontstyle;
    fontcolor_ = d->fontcolor;
    activefontcolor_ = d->activefontcolor;
    downfontcolor_ = d->downfontcolor;
    // A disabled colour equal to the normal one is replaced by a fixed gray, so disabled text
    // still looks different.
    disabledfontcolor_ = d->disabledfontcolor == d->fontcolor ? 0x00808080 : d->disabledfontcolor;
    // Missing rectangles fall back in a chain: active to normal, and down to active.
    activeskinrect_ = IsNullRect(d->activeskinrect) ? d->skinrect : d->activeskinrect;
    downskinrect_ = IsNullRect(d->downskinrect) ? activeskinrect_ : d->downskinrect;
    disabledskinrect_ = d->disabledskinrect;
    focusedskinrect_ = d->focusedskinrect;
    morphing_ = d->morphing;
    morphkind_ = d->morphkind;
    animateskinrect_ = d->animateskinrect;
    framecount_ = d->framecount;
    animateinterval_ = d->animateinterval;
    showfocus_ = d->showfocus;
    glowPicture_ = d->glowlayerpictureindex;
    glowMask_ = d->glowlayermaskpictureindex;
    glowLeft_ = d->glowlayeroffsetleft;
    glowTop_ = d->glowlayeroffsettop;
    glowRight_ = d->glowlayeroffsetright;
    glowBottom_ = d->glowlayeroffsetbottom;
    glowShowX_ = d->glowlayershowoffsetx;
    glowShowY_ = d->glowlayershowoffsety;
    glowAlpha_ = d->glowlayeralphablendvalue;
  }
  // This runs on every Paint, so while an animation runs its current frame stands in for the
  // active face when going forward, or for the normal face when going back; frame 0, or one past
  // framecount_, leaves the skin rectangles as they are.
  if (SkinEffectsOn() && animateTimer_ && AnimateFrame > 0 && AnimateFrame <= framecount_) {
    if (animateForward_)
      activeskinrect_ = AnimateFrameRect();
    else
      SkinRect = AnimateFrameRect();
  }
}

// Frames are taken from the strip left to right when it is wider than the normal face, and top to
// bottom otherwise; frames are numbered from 1. Example: strip width 300, 5 frames, face width 60:
// w is 60 and frame 2 spans Left+60 to Left+120.
TRect TspSkinButton::AnimateFrameRect() const {
  const TRect& A = animateskinrect_;
  // A frame count of 0 is treated as 1, so the division cannot be by zero.
  const int n = std::max(framecount_, 1), k = AnimateFrame;
  if (A.Width() > SkinRect.Width()) {
    const int w = A.Width() / n;
    return TRect{A.Left + w * (k - 1), A.Top, A.Left + w * k, A.Bottom};
  }
  const int h = A.Height() / n;
  return TRect{A.Left, A.Top + h * (k - 1), A.Right, A.Top + h * k};
}

void TspSkinButton::CalcSize(int& W, int& H) {
  if (UseSkinSize || ResizeMode == 1) {
    TspSkinCustomControl::CalcSize(W, H);
    return;
  }
  // Outside the fixed and mode-1 cases, the content rectangle grows by however much the button is
  // larger than the skin. Example: ClRect {5,5,70,20}, a 75x25 skin and a 100x30 button give
  // {5,5,95,25}.
  FittedClientRect = TRect{ClRect.Left, ClRect.Top, ClRect.Right + (W - SkinRect.Width()),
                           ClRect.Bottom + (H - SkinRect.Height())};
}

void TspSkinButton::ChangeSkinData() {
  // Timers and the ratio are reset before the base reload, so no fade or frame from the old skin
  // is painted with the new one.
  StopMorph();
  StopAnimate();
  MorphRatio = 0.0;
  TspSkinCustomControl::ChangeSkinData();
  // A button that is hovered or focused starts fully highlighted under the new skin instead of
  // fading in again.
  if (CanMorph() && ControlIndex != -1 && (ShowsFocus() || PointerInside)) MorphRatio = 1.0;
  // The glow is requested through a posted message, so it is shown after the current message has
  // been handled.
  if (PointerInside) PostToSelf(WM_SPSHOWLAYER);
}

void TspSkinButton::ResetSkinIndex() {
  TspSkinCustomControl::ResetSkinIndex();
  // A glow left from the old skin index is hidden.
  if (layerManager_->LayerVisible) layerManager_->Hide();
}

// ---- Painting -------------------------------------------------------------------------------

int TspSkinButton::GetGlyphNum(bool down, bool in) const {
  // Glyph frames: 1 normal, 2 disabled, 3 pressed with the pointer inside, 4 hovered. The checks
  // run in this order, so with 4 glyphs a hovered button that is not down gets 4, and with 2
  // glyphs a disabled button gets 2.
  if (down && in && numGlyphs_ > 2) return 3;
  if (in && numGlyphs_ > 3) return 4;
  if (Enabled() || numGlyphs_ < 2) return 1;
  return 2;
}

// Group buttons keep the down look while down; other buttons show it only with the pointer inside,
// or when focused and held down by a key rather than by the mouse.
bool TspSkinButton::DownLook() { return down_ && (groupIndex_ != 0 || PointerInside || (ShowsFocus() && !Pressed)); }

void TspSkinButton::ContentAndCaption(TCanvas* C, const TRect& R, bool ADown, bool AMouseIn, bool downFlag) {
  bool drawDefault = true;
  // OnPaint can take over the content by clearing drawDefault, in which case no glyph or caption
  // is drawn.
  if (OnPaint) OnPaint(this, C, R, ADown, AMouseIn, drawDefault);
  if (!drawDefault) return;
  C->Brush()->SetStyle(bsClear);
  // A valid image list index wins over the glyph bitmap.
  if (imageList_ && imageIndex_ >= 0 && imageIndex_ < imageList_->Count())
    DrawImageAndText(C, R, margin_, spacing_, layout_, Caption(), imageIndex_, imageList_, ADown && AMouseIn,
                     Enabled(), false, 0);
  else
    DrawGlyphAndText(C, R, margin_, spacing_, layout_, Caption(), glyph_.get(), numGlyphs_,
                     GetGlyphNum(ADown, AMouseIn), downFlag, false, 0);
}

// This is the look drawn when the skin has no control for buttons: a frame and fill that change
// colour for the hot and down states, under the same content drawing as the skinned face.
void TspSkinButton::CreateControlDefaultImage(TBitmap* B) {
  TspSkinCustomControl::CreateControlDefaultImage(B);
  TCanvas* C = B->Canvas();
  C->Font()->Assign(DefaultFont());
  if (SkinData() && SkinData()->ResourceStrData()) C->Font()->SetCharset(SkinData()->ResourceStrData()->CharSet);
  if (!Enabled()) C->Font()->SetColor(clBtnShadow);
  const TRect R = ClientRect();
  const bool downLook = DownLook();
  const bool hot = !downLook && (PointerInside || ShowsFocus());
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(downLook || hot ? kNavy : clBtnShadow);
  C->FrameRect(R);
  C->Brush()->SetColor(downLook ? kDownFill : hot ? kHotFill : clBtnFace);
  C->FillRect(TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1});
  ContentAndCaption(C, R, down_, PointerInside, downLook);
}

void TspSkinButton::CreateButtonSkinImage(TBitmap* B, const TRect& S, bool ADown, bool AMouseIn) {
  const int W = Width(), H = Height();
  TRect content;
  // Mode 0 stretches the whole skin rectangle in one copy, and the other modes stretch it in parts
  // around ClRect; in both, the content rectangle grows by the size difference, as in CalcSize.
  if (!UseSkinSize && ResizeMode != 1) {
    if (SkinPicture) {
      if (ResizeMode == 0) {
        SetStretchBltMode(B->Canvas()->Handle(), COLORONCOLOR);
        B->Canvas()->CopyRect(TRect{0, 0, W, H}, SkinPicture->Canvas(), S);
      } else {
        CreateStretchSkinImage(B, SkinPicture, S, ClRect, true);
      }
    }
    content = TRect{ClRect.Left, ClRect.Top, ClRect.Right + (B->Width() - S.Width()),
                    ClRect.Bottom + (B->Height() - S.Height())};
  } else {
    // For skin-sized or mode-1 buttons the base builds the image, and the content rectangle is the
    // one CalcSize stored.
    CreateControlImageFromSkin(B, SkinPicture, S);
    content = FittedClientRect;
  }
  TCanvas* C = B->Canvas();
  if (UseSkinFont) {
    C->Font()->SetName(fontname_);
    C->Font()->SetHeight(fontheight_);
    C->Font()->SetStyle(fontstyle_);
  } else {
    C->Font()->Assign(DefaultFont());
  }
  C->Font()->SetCharset(SkinData()->ResourceStrData() ? SkinData()->ResourceStrData()->CharSet
                                                      : DefaultFont()->Charset());
  TColor color;
  // Without skin font colours an enabled button uses the default font colour in every state;
  // otherwise the colour follows disabled, pressed-inside, hovered and normal, in that order.
  if (Enabled() && !UseSkinFontColor)
    color = DefaultFont()->Color();
  else if (!Enabled())
    color = disabledfontcolor_;
  else if (ADown && AMouseIn)
    color = downfontcolor_;
  else if (AMouseIn)
    color = activefontcolor_;
  else
    color = fontcolor_;
  C->Font()->SetColor(color);
  // The focus rectangle is drawn before the content, so the caption and glyph lie on top of it.
  if (showfocus_ && ShowsFocus()) {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(SkinData()->SkinColors.cbtnface);
    C->DrawFocusRect(content);
    C->Brush()->SetStyle(bsClear);
  }
  ContentAndCaption(C, content, ADown, AMouseIn, ADown && AMouseIn);
}

void TspSkinButton::ComposeFace(TBitmap& image) {
  const int W = Width(), H = Height();
  image.SetPixelFormat(pf24bit);
  image.SetSize(W, H);
  // During a fade, a ratio strictly between 0 and 1, both the normal and the active faces are
  // built and blended by the ratio; at exactly 0 or 1 a single face is drawn.
  if (CanMorph() && MorphRatio != 0.0 && MorphRatio != 1.0 && Enabled()) {
    TBitmap active;
    active.SetPixelFormat(pf24bit);
    active.SetSize(W, H);
    CreateButtonSkinImage(&image, SkinRect, false, false);
    CreateButtonSkinImage(&active, activeskinrect_, false, true);
    TspEffectBmp normal(image.Handle());
    TspEffectBmp target(active.Handle());
    normal.MorphByKind(&target, MorphRatio, morphkind_);
    normal.Draw(image.Canvas()->Handle(), 0, 0);
    return;
  }
  const bool focus = ShowsFocus();
  // The faces have a fixed priority: disabled, down, focused (not while animating), hovered or
  // focused, then normal.
  if (!Enabled() && !IsNullRect(disabledskinrect_))
    CreateButtonSkinImage(&image, disabledskinrect_, false, false);
  else if (DownLook())
    CreateButtonSkinImage(&image, downskinrect_, true, true);
  else if (focus && !IsNullRect(focusedskinrect_) && !animateTimer_)
    CreateButtonSkinImage(&image, focusedskinrect_, false, true);
  else if (focus || PointerInside)
    CreateButtonSkinImage(&image, activeskinrect_, false, true);
  else if (!CanMorph() || MorphRatio != 1.0)
    CreateButtonSkinImage(&image, SkinRect, false, false);
  else
    CreateButtonSkinImage(&image, activeskinrect_, false, true);
}

void TspSkinButton::Paint() {
  // Skin data is read again on each paint, which is how the current animation frame gets into the
  // rectangles.
  GetSkinData();
  if (ControlIndex == -1) {
    TspSkinCustomControl::Paint();
    return;
  }
  if (Width() <= 0 || Height() <= 0) return;
  TBitmap image;
  // The face is built off screen and then drawn in one blended step.
  ComposeFace(image);
  DrawBlended(&image, Canvas());
}

// ---- Morphing, animation, repeat ------------------------------------------------------

void TspSkinButton::StopTimer(std::unique_ptr<TTimer>& timer) {
  // The timer is disabled and parked instead of freed, because StopMorph and StopRepeat are called
  // from inside these timers' own handlers; parking a new timer frees the one parked before.
  if (!timer) return;
  timer->SetEnabled(false);
  stoppedTimer_ = std::move(timer);
}

void TspSkinButton::StartMorph() {
  // An already running fade is left running, so repeated calls continue from the current ratio
  // instead of restarting.
  if (morphTimer_) return;
  morphTimer_ = std::make_unique<TTimer>(nullptr);
  morphTimer_->SetInterval(kMorphInterval);
  morphTimer_->SetOnTimer([this](TObject*) { MorphTimerProc(); });
}

void TspSkinButton::StopMorph() { StopTimer(morphTimer_); }

void TspSkinButton::StartMorphOrRepaint() {
  if (CanMorph() && ControlIndex != -1)
    StartMorph();
  else
    Repaint();
}

void TspSkinButton::MorphTimerProc() {
  // The target is worked out again on each tick, so a fade turns around part way if the pointer or
  // focus changes.
  const bool target = PointerInside || ShowsFocus();
  // If morphing is no longer possible, the ratio jumps straight to its end value.
  if (ControlIndex == -1 || !CanMorph()) {
    MorphRatio = target ? 1.0 : 0.0;
    StopMorph();
    return;
  }
  // Example: from 0.4 toward the highlight the ticks give 0.6, 0.8 and 1.0, and the next tick
  // stops the timer.
  if (!StepMorphRatio(MorphRatio, target)) StopMorph();
  Repaint();
}

void TspSkinButton::StartAnimate(bool forward) {
  // Restarting stops any running animation first; going backward begins at the last frame.
  if (!HasAnimation()) return;
  StopAnimate();
  animateForward_ = forward;
  AnimateFrame = forward ? 1 : framecount_;
  animateTimer_ = std::make_unique<TTimer>(nullptr);
  // A negative interval from the skin is clamped to 0.
  animateTimer_->SetInterval(Cardinal(std::max(animateinterval_, 0)));
  animateTimer_->SetOnTimer([this](TObject*) { AnimateTimerProc(); });
}

void TspSkinButton::StopAnimate() {
  StopTimer(animateTimer_);
  AnimateFrame = 0;
}

void TspSkinButton::AnimateTimerProc() {
  // Example with 3 frames going forward: the ticks go 1 to 2 and 2 to 3, and 3 to 4 then ends the
  // run, since frame 4 is past the count. Going backward from 3, the ticks go to 2, 1 and 0, and 0
  // ends it. StopAnimate resets the frame to 0 before the final repaint.
  if (animateForward_ ? AnimateFrame <= framecount_ : AnimateFrame >= 0) {
    AnimateFrame += animateForward_ ? 1 : -1;
    Repaint();
    if (animateForward_ ? AnimateFrame <= framecount_ : AnimateFrame > 0) return;
  }
  StopAnimate();
  Repaint();
}

void TspSkinButton::StartRepeat() {
  // Each press makes a new timer, so a repeat never carries over the faster interval from an
  // earlier press.
  StopTimer(repeatTimer_);
  repeatTimer_ = std::make_unique<TTimer>(nullptr);
  repeatTimer_->SetInterval(kRepeatDelay);
  repeatTimer_->SetOnTimer([this](TObject*) {
    // A release that never reached the button holding the mouse (a loop
    // took it) ends the press, without a click.
    if (Pressed && GetKeyState(VK_LBUTTON) >= 0) {
      Pressed = false;
      StopRepeat();
      SetDown(false);
      SetMouseCapture(false);
      return;
    }
    // The first click comes when the delay ends, then one per interval.
    repeatTimer_->SetInterval(Cardinal(std::max(RepeatInterval, 1)));
    ButtonClick();
  });
}

void TspSkinButton::StopRepeat() { StopTimer(repeatTimer_); }

// Returns true while the ratio is still moving; each step is 0.2, so a full fade takes five ticks,
// and the final call snaps the ratio to exactly 0 or 1.
bool StepMorphRatio(double& ratio, bool target) {
  // Compared with a little slack: five steps of 0.2 do not sum to 1 exactly.
  if (target && ratio < 1.0 - 1e-9) {
    ratio = std::min(1.0, ratio + 0.2);
    return true;
  }
  if (!target && ratio > 1e-9) {
    ratio = std::max(0.0, ratio - 0.2);
    return true;
  }
  ratio = target ? 1.0 : 0.0;
  return false;
}

// ---- Glow layer -------------------------------------------------------------------------------

void TspSkinButton::PostToSelf(UINT msg) {
  // Without a window handle the message is dropped, so no glow is shown or hidden.
  if (HandleAllocated()) PostMessage(Handle(), msg, 0, 0);
}

bool TspSkinButton::LayerReady() const {
  // A glow needs a loaded skin, Windows 2000 or later, a glow picture and a skin control, plus
  // either the skin's glow setting or AlwaysShowLayeredFrame.
  return SkinData() && !SkinData()->Empty && IsWindows2000OrLater() &&
         (SkinData()->ShowButtonGlowFrames || AlwaysShowLayeredFrame) && glowPicture_ != -1 && ControlIndex != -1;
}

void TspSkinButton::ShowLayerFrame() {
  if (!LayerReady()) return;
  TCustomForm* parentForm = GetParentForm(this);
  // A form waiting for a modal dialog shows no glow; the glow follows the
  // form and goes when the form is disabled.
  if (parentForm && parentForm->HandleAllocated()) {
    if (!IsWindowEnabled(parentForm->Handle())) return;
    // The glow window is owned by the form's window.
    layerManager_->SetOwnerWindow(parentForm->Handle());
  }
  // The glow is made topmost only for stay-on-top forms.
  if (auto* form = dynamic_cast<TForm*>(parentForm)) layerManager_->TopMost = form->FormStyle() == fsStayOnTop;
  TBitmap* G = SkinData()->GetActivePicture(glowPicture_);
  TBitmap* M = SkinData()->GetActivePicture(glowMask_);
  if (!G || !M) return;
  const int W = Width(), H = Height(), SW = SkinRect.Width(), SH = SkinRect.Height();
  // A button smaller than its skin rectangle by more than the glow's size
  // has no glow to show (the fitted glow would have no pixels).
  if (ResizeMode != 0 && (G->Width() + W - SW < 1 || (ResizeMode == 1 && G->Height() + H - SH < 1))) return;
  TBitmap image, mask;
  TBitmap *showImage = nullptr, *showMask = nullptr;
  // Mode 0 shows the bitmaps as they are, mode 2 with skin size stretches only the width, and mode
  // 1 stretches both ways while keeping the offset margins; any other combination shows no glow.
  if (ResizeMode == 0) {
    showImage = G;
    showMask = M;
  } else if (ResizeMode == 2 && UseSkinSize) {
    const int nw = G->Width() + W - SW;
    const TRect all{0, 0, G->Width(), G->Height()};
    CreateHSkinImage(glowLeft_, glowRight_, &image, G, all, nw, true);
    CreateHSkinImage(glowLeft_, glowRight_, &mask, M, TRect{0, 0, M->Width(), M->Height()}, nw, true);
    showImage = &image;
    showMask = &mask;
  } else if (ResizeMode == 1) {
    for (auto [dst, src] : {std::pair{&image, G}, std::pair{&mask, M}}) {
      dst->SetPixelFormat(pf24bit);
      dst->SetSize(src->Width() + W - SW, src->Height() + H - SH);
      CreateStretchSkinImage(dst, src, TRect{0, 0, src->Width(), src->Height()},
                             TRect{glowLeft_, glowTop_, src->Width() - glowRight_, src->Height() - glowBottom_},
                             true);
    }
    showImage = &image;
    showMask = &mask;
  } else {
    return;
  }
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  // The glow sits at the button's screen origin, moved up and left by the skin's show offsets.
  layerManager_->Show(origin.X - glowShowX_, origin.Y - glowShowY_, showImage, showMask, glowAlpha_);
}

void TspSkinButton::HideLayerFrame() {
  if (!LayerReady()) return;
  // The glow is hidden only in the modes where ShowLayerFrame can show it.
  if (ResizeMode == 0 || ResizeMode == 1 || (ResizeMode == 2 && UseSkinSize)) layerManager_->Hide();
}

// ---- Mouse -----------------------------------------------------------------------------------

void TspSkinButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // The base handler can run user code that destroys the button; the token tells whether this
  // object still exists before any field is touched.
  auto alive = AliveToken();
  TspSkinCustomControl::MouseDown(Button, Shift, X, Y);
  if (!*alive || Button != TMouseButton::mbLeft) return;
  if (HasAnimation()) StopAnimate();
  // Pressed marks a mouse press; DownLook and the repeat timer read it.
  Pressed = true;
  if (!down_) {
    PointerInside = true;
    SetDown(true);
    // Repeating buttons click on the timer and group buttons click on press; plain buttons click
    // later, in MouseUp.
    if (RepeatMode && groupIndex_ == 0)
      StartRepeat();
    else if (groupIndex_ != 0)
      ButtonClick();
    // downAtPress_ records whether a group button was already down when pressed, so MouseUp can
    // release it with AllowAllUp only on a second press.
    downAtPress_ = false;
  } else if (groupIndex_ != 0) {
    downAtPress_ = true;
  }
}

void TspSkinButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  auto alive = AliveToken();
  if (Button == TMouseButton::mbLeft) {
    Pressed = false;
    const bool wasDown = down_;
    // A plain button clicks only when released over itself after being down.
    if (groupIndex_ == 0) {
      if (PointerInside) {
        SetDown(false);
        if (repeatTimer_) StopRepeat();
        if (wasDown) ButtonClick();
      } else {
        // Released outside the button: down_ is cleared directly, with no fade and no click.
        down_ = false;
        StopRepeat();
      }
    } else if (wasDown && AllowAllUp && downAtPress_ && PointerInside) {
      SetDown(false);
      ButtonClick();
    }
  }
  // ButtonClick may close the form or destroy the button, so the base handler runs only if the
  // button still exists and is visible.
  if (*alive && HandleAllocated() && Visible()) TspSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

void TspSkinButton::MouseEnterButton() {
  if (Designing()) return;
  PointerInside = true;
  // A plain button that is focused and up already shows the highlight, so entering does not
  // animate it; a down button jumps to full highlight instead of fading.
  if ((groupIndex_ != 0 && !down_) || (groupIndex_ == 0 && (!ShowsFocus() || down_))) {
    if (down_) {
      if (CanMorph()) MorphRatio = 1.0;
      Repaint();
    } else {
      StartAnimate(true);
      StartMorphOrRepaint();
    }
  }
  // Repeating starts again when the pointer comes back while the button is still held.
  if (down_ && RepeatMode && groupIndex_ == 0) StartRepeat();
  PostToSelf(WM_SPSHOWLAYER);
}

void TspSkinButton::MouseLeaveButton() {
  if (Designing()) return;
  // An active default button that is not focused keeps PointerInside set, so it stays highlighted
  // after the pointer leaves.
  const bool keepsHighlight = canFocused_ && default_ && ActiveDefault && !ShowsFocus();
  if (!keepsHighlight) PointerInside = false;
  if ((groupIndex_ != 0 && !down_) || (groupIndex_ == 0 && (!ShowsFocus() || down_))) {
    StartAnimate(false);
    StartMorphOrRepaint();
  }
  // Repeating pauses while the pointer is outside a held button.
  if (down_ && RepeatMode && repeatTimer_ && groupIndex_ == 0) StopRepeat();
  PostToSelf(WM_SPHIDELAYER);
}

// ---- Keyboard, focus and messages -------------------------------------------------------------

void TspSkinButton::FocusChanged(TWinControl* sender) {
  // The sender is the newly focused control; if it is a skin button, only that button is the
  // active default, and otherwise the Default button is.
  auto* asButton = dynamic_cast<TspSkinButton*>(sender);
  ActiveDefault = asButton ? asButton == this : default_;
  if (!canFocused_ || !default_) return;
  // For a focusable Default button: another skin button taking focus drops its highlight, while
  // any other control taking focus gives it the full highlight.
  if (asButton && asButton != this) {
    PointerInside = false;
    StartMorphOrRepaint();
  } else if (!asButton) {
    PointerInside = true;
    if (CanMorph()) MorphRatio = 1.0;
    Repaint();
  }
}

void TspSkinButton::CreateWnd() {
  TspSkinCustomControl::CreateWnd();
  // ActiveDefault starts from the Default property each time the window is created.
  ActiveDefault = default_;
}

void TspSkinButton::WndProc(TMessage& Message) {
  if (canFocused_ && !Designing()) {
    switch (Message.Msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // A click first takes focus; if the button still lacks focus afterwards, for example
        // because a handler moved it elsewhere, the click is swallowed.
        if (!Focused()) {
          settingFocus_ = true;
          if (CanFocus()) SetFocus();
          settingFocus_ = false;
          if (!Focused()) return;
        }
        break;
      case WM_KEYDOWN:
        // Enter is not clicked here: it reaches the form as a dialog key,
        // which clicks the focused button (always the active default one);
        // clicking here as well would click twice.
        if (Message.WParam == VK_SPACE) {
          // Keyboard auto-repeat sends more key-down messages, so a repeating button clicks on
          // each of them; every button clicks once when Space is released.
          SetDown(true);
          if (RepeatMode) ButtonClick();
        }
        break;
      case WM_KEYUP:
        if (Message.WParam == VK_SPACE) {
          SetDown(false);
          ButtonClick();
        }
        break;
      default: break;
    }
  }
  TspSkinCustomControl::WndProc(Message);
}

void TspSkinButton::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ERASEBKGND:
      // Outside its own painting (a parent drawing its children into a DC)
      // the button draws itself whole into that DC.
      if (!InPaintMessage && Message.WParam) {
        GetSkinData();
        TCanvas c;
        c.SetHandle(reinterpret_cast<HDC>(Message.WParam));
        TBitmap image;
        if (ControlIndex != -1) {
          ComposeFace(image);
        } else {
          image.SetPixelFormat(pf24bit);
          image.SetSize(Width(), Height());
          if (DrawDefault) CreateControlDefaultImage(&image);
        }
        c.Draw(0, 0, &image);
        c.SetHandle(nullptr);
      }
      Message.Result = 1;
      return;
    case WM_SETFOCUS:
      TspSkinCustomControl::Dispatch(Message);
      if (canFocused_) {
        StartAnimate(true);
        StartMorphOrRepaint();
      }
      return;
    // Losing focus during a Space press ends it with no click: repeating stops and down_ is
    // cleared directly.
    case WM_KILLFOCUS:
      if (RepeatMode && repeatTimer_) StopRepeat();
      if (groupIndex_ == 0 && down_) down_ = false;
      TspSkinCustomControl::Dispatch(Message);
      if (canFocused_) {
        StartAnimate(false);
        if (CanMorph() && ControlIndex != -1)
          StartMorph();
        else
          Invalidate();
      }
      return;
    case CM_DIALOGKEY: {
      const Word key = Word(Message.WParam);
      // Enter clicks only the enabled active default button; Escape clicks a focusable Cancel
      // button only when no modifier key is held.
      if ((key == VK_RETURN && ActiveDefault && Enabled()) ||
          (key == VK_ESCAPE && Cancel && canFocused_ && !ShiftHeld() && CanFocus())) {
        ButtonClick();
        Message.Result = 1;
        return;
      }
      break;
    }
    case CM_DIALOGCHAR:
      // A matching accelerator character in the caption focuses the button and clicks it.
      if (IsAccel(Word(Message.WParam), Caption()) && CanFocus() && canFocused_) {
        SetFocus();
        ButtonClick();
        Message.Result = 1;
        return;
      }
      break;
    case CM_FOCUSCHANGED:
      FocusChanged(reinterpret_cast<TWinControl*>(Message.LParam));
      break;
    case CM_ENABLEDCHANGED:
      TspSkinCustomControl::Dispatch(Message);
      // Enabling or disabling drops any fade and hover state, so the new state is drawn plainly.
      if (CanMorph()) {
        StopMorph();
        MorphRatio = 0.0;
      }
      PointerInside = false;
      Repaint();
      return;
    case CM_TEXTCHANGED:
      TspSkinCustomControl::Dispatch(Message);
      if (ControlIndex != -1 || Designing() || DrawDefault) Repaint();
      return;
    case CM_MOUSEENTER: {
      // As in MouseDown, the base handler may destroy the button, so the follow-up runs only if it
      // is still alive.
      auto alive = AliveToken();
      TspSkinCustomControl::Dispatch(Message);
      if (*alive) MouseEnterButton();
      return;
    }
    case CM_MOUSELEAVE: {
      auto alive = AliveToken();
      TspSkinCustomControl::Dispatch(Message);
      if (*alive) MouseLeaveButton();
      return;
    }
    // These are the messages posted by PostToSelf, so the glow changes after the message that
    // requested them.
    case WM_SPSHOWLAYER: ShowLayerFrame(); return;
    case WM_SPHIDELAYER: HideLayerFrame(); return;
    default: break;
  }
  TspSkinCustomControl::Dispatch(Message);
}
