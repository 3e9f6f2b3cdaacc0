// Shows a form with a themed button; a click closes it. With a number of
// seconds as its argument it also closes itself after that time.
#include <cstdlib>

#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/forms/Timer.h"
#include "themed/buttons/KZUButton.h"

class TDemoForm : public TForm {
 public:
  explicit TDemoForm(TComponent* owner) : TForm(owner) {
    SetCaption("Themed button");
    SetBounds(100, 100, 320, 160);
    button_ = new TkzuButton(this);
    button_->SetParent(this);
    button_->SetBounds(110, 50, 100, 30);
    button_->SetCaption("Close");
    button_->SetUIStyle(TkzuUIStyle::WinXP);
    button_->OnClick = [this](TObject*) { Close(); };
  }

  void CloseAfter(int seconds) {
    timer_ = new TTimer(this);
    timer_->SetInterval(Cardinal(seconds * 1000));
    timer_->SetOnTimer([this](TObject*) { Close(); });
  }

 private:
  TkzuButton* button_ = nullptr;
  TTimer* timer_ = nullptr;
};

int main(int argc, char** argv) {
  // The display is chosen at the first window: X11 when DISPLAY is set,
  // headless with LUMIQA_BACKEND=headless.
  Application->Initialize();
  TDemoForm* form = nullptr;
  Application->CreateForm(form);  // the first form is the main form
  if (argc > 1) form->CloseAfter(std::atoi(argv[1]));
  Application->Run();  // returns when the main form closes
  DoneApplication();
  return 0;
}
