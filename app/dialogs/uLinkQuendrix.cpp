/*
 * Builds the after-save dialog: one clickable link image fills the 500 by 511 client, its URL is
 * set to LumiqaHomePage, and it shows the embedded LINKPIC JPEG when that loads. The constructor
 * only runs the layout function.
 */
#include "app/dialogs/uLinkQuendrix.h"

#include "app/main/WizardPictures.h"
#include "platform/ui/forms/Screen.h"
#include "platform/user/input/Input.h"

namespace {

void Frm_LinkQuendrixLayout(TFrm_LinkQuendrix& f) {
  f.SetName("Frm_LinkQuendrix");
  f.SetCaption("保存成功");
  f.SetBorderStyle(bsDialog);
  f.SetPosition(poMainFormCenter);
  f.SetClientWidth(500);
  f.SetClientHeight(511);
  auto* link = new TspSkinLinkImage(&f);
  f.LinkImage_quendrix = link;
  link->SetName("LinkImage_quendrix");
  link->SetParent(&f);
  link->SetBounds(0, 0, 500, 511);
  link->SetAutoSize(true);
  link->SetCursor(crHandPoint);
  link->URL = LumiqaHomePage;
  // Kept as the JPEG it is stored as.
  if (auto picture = LoadWizardJpeg("LINKPIC")) link->Picture()->SetGraphic(picture.get());
  // No button to press: Return and Esc close it, as they would one.
  f.KeyPreview = true;
  // Captures the form by reference, so the handler is valid only while the form lives. Setting key
  // to 0 stops further handling; a modal form ends with mrOk or mrCancel, a modeless one just
  // closes.
  f.OnKeyDown = [&f](TObject*, Word& key, TShiftState) {
    if (key != VK_RETURN && key != VK_ESCAPE) return;
    const TModalResult result = key == VK_RETURN ? mrOk : mrCancel;
    key = 0;
    if (f.Modal()) f.SetModalResult(result);
    else f.Close();
  };
}

}  // namespace

TFrm_LinkQuendrix::TFrm_LinkQuendrix(TComponent* AOwner) : TForm(AOwner) { Frm_LinkQuendrixLayout(*this); }
