#include "app/dialogs/uSaveFile.h"

#include "app/main/uMain.h"
#include "app/main/uMain_History.h"
#include "platform/ui/forms/Screen.h"

TFrm_SaveFile::TFrm_SaveFile(TComponent* AOwner) : TStepPage(AOwner) {
  BeginLayout();
  SetName("Frm_SaveFile");
  BuildCommonLayout("保存照片",
                    {"帮助", "至此，您的打造历程已经全部完成！", "按下鼠标将显示原图，可以进行效果比对。",
                     "点击【保存】按钮，将图片保存至文件。", ""},
                    kDefaultHelpHeight);
  Image1->SetCursor(crHandPoint);
  Image1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Image1MouseDown(s, b, sh, x, y);
  };
  Image1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Image1MouseUp(s, b, sh, x, y);
  };
  EndLayout();
}

void TFrm_SaveFile::Image1MouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  TScreenCursorGuard hourglass(crHourGlass);
  // The photo as opened waits in the history's folder until it is asked
  // for; read back on all cores, it is there well within a click.
  if (!OriginalImage && History && History->HasAside()) OriginalImage = History->Aside();
  if (Frm_Main) Frm_Main->ShowPictureZoomed(OriginalImage.get(), Image1, 0);
}

void TFrm_SaveFile::Image1MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  TScreenCursorGuard hourglass(crHourGlass);
  if (Frm_Main) Frm_Main->ShowPictureZoomed(WorkImage.get(), Image1, 0);
  // While the result is shown it goes back to waiting in its file, so the
  // step holds one photo-sized picture, not two.
  if (OriginalImage && History && History->HasAside() && !History->AsideInMemory()) OriginalImage.reset();
}
