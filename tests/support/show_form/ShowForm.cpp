// A program that shows a form as any program on the libraries does, with
// the display its environment names; tests start it to see how it ends.
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"

int main() {
  Application->Initialize();
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetCaption("show_form");
  Application->Run();
  DoneApplication();
  return 0;
}
