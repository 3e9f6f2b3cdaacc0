#include "app/pages/uStain_Form.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/tools/MyImage.h"
#include "app/tools/RoundCursor.h"
#include "app/main/uMain.h"
#include "app/main/uMain_History.h"
#include "app/main/uMain_View.h"
#include "app/pixels/uStain.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/forms/Screen.h"

// The eraser as the main window's wheel handlers see it.
class TFrm_Stain::TLink : public TEraserLink {
 public:
  explicit TLink(TRoundCursor& cursor) : cursor_(cursor) {}
  int Radius() const override { return cursor_.Radius(); }
  void SetRadius(int r) override { cursor_.SetRadius(r); }

 private:
  TRoundCursor& cursor_;
};

TFrm_Stain::TFrm_Stain(TComponent* AOwner) : TStepPage(AOwner) {
  BeginLayout();
  SetName("Frm_Stain");
  myImage_ = new TMyImage(this);
  BuildCommonLayout("痘痣去除", {"帮助", "使用魔术擦点击各个黑痣或者污点，即可以去除皮肤上的黑痣、痘、以及污点。滚动滚轮可以调节魔术擦的大小"},
                    kDefaultHelpHeight, myImage_);
  OnCreate = [this](TObject* s) { FormCreate(s); };
  EndLayout();
}

TFrm_Stain::~TFrm_Stain() {
  // The destroy handler needs this class's members, which are gone by the
  // time the base destructor would call it.
  OnDestroy = nullptr;
  if (created_) FormDestroy(this);
}

void TFrm_Stain::FormCreate(TObject*) {
  created_ = true;
  // The eraser writes the picture in place: pixels it still shares (with the
  // picture as opened) are made its own now rather than on the first click.
  if (WorkImage && !WorkImage->Empty() && WorkImage->SharesPixels()) WorkImage->ScanLine(0);
  // Entry 0: the picture as the step found it, written by the history's
  // thread while the page is shown; it lets go of the pixels once written.
  HistoryKeep(WorkImage.get());
  cursor_ = std::make_unique<TRoundCursor>(myImage_);
  cursor_->OnErase = [this](TPoint position, int radius) { ErasePatch(position, radius); };
  link_ = std::make_unique<TLink>(*cursor_);
  Eraser = link_.get();
}

void TFrm_Stain::FormDestroy(TObject*) {
  created_ = false;
  HistoryClear();
  if (Eraser == link_.get()) Eraser = nullptr;
  link_.reset();
  cursor_.reset();
}

void TFrm_Stain::ErasePatch(TPoint Position, int Radius) {
  if (!WorkImage || WorkImage->Empty() || !(ZoomFactor > 0)) return;
  TScreenCursorGuard hourglass(crHourGlass);
  // The entries let go of the picture (a write still under way is waited
  // for), so the fill below writes it in place instead of copying it away
  // from them.
  HistoryLetGo();
  // A ring wholly off the picture leaves nothing to fill from: the picture
  // and the history stay as they are.
  if (!::ErasePatch(WorkImage.get(), Position, Radius, ZoomFactor)) return;
  // Only the tiles that show the disc's box are made again; they hold the
  // outline too (its radius is the disc's at the zoom), so the display has
  // no outline; it comes back where the mouse is.
  const EraseDisc disc = EraseDiscToImage(Position, Radius, ZoomFactor);
  auto side = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
  const std::int64_t r = disc.Radius;
  const TRect changed{side(disc.CentreX - r), side(disc.CentreY - r), side(disc.CentreX + r + 1),
                      side(disc.CentreY + r + 1)};
  if (!ShowPictureChange(Image1, WorkImage.get(), changed) && Frm_Main)
    Frm_Main->ShowPictureZoomed(WorkImage.get(), Image1, 0);
  if (cursor_) cursor_->DrawOutline();
  // Written behind the user's back; a failure is told at the next action.
  HistoryKeep(WorkImage.get());
}
