// A form holding a 400 x 300 image view at its top-left corner, without
// border, scroll bars or centring, shown and idle: the base of the view's
// headless tests that drive it with the mouse.
#pragma once
#include "imaging/core/base/vqzdefs.h"
#include "imaging/view/pictoraview.h"
#include "tests/platform/ui/FormTestFixture.h"

class PictoraViewFormTest : public FormsTest {
 protected:
  TForm* form = nullptr;
  TPictoraView* view = nullptr;

  void SetUp() override {
    StartImagingLibrary();
    form = NewForm(50, 50, 700, 560);
    NewView();
    form->Show();
    ProcessPendingMessages();
  }
  void TearDown() override { EndImagingLibrary(); }
  // A 400 x 300 view at the form's top left, without border, scroll bars or
  // centring, in place of the one there.
  void NewView() {
    delete view;
    view = new TPictoraView(form);
    view->SetParent(form);
    view->SetBorderStyle(bsNone);
    view->SetScrollBars(ssNone);
    view->SetCenter(false);
    view->SetBounds(0, 0, 400, 300);
  }
};
