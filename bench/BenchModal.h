// Answers a modal form a benchmark's action brings up: the form's own loop
// runs inside the action, so a timer owned by the application looks for it.
#pragma once
#include <functional>

#include "platform/ui/forms/Forms.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/forms/Timer.h"

// fn runs on the next modal form other than `main` (of class Form when one
// is named) once it is up.
template <typename Form = TForm>
void BenchWhenModal(TComponent* owner, TForm* main, std::function<void(TForm*)> fn) {
  auto* t = new TTimer(owner);
  t->SetInterval(20);
  t->SetOnTimer([t, main, fn](TObject*) {
    TForm* f = Screen->ActiveForm();
    if (!f || !f->Modal() || f == main || !dynamic_cast<Form*>(f)) return;
    t->SetEnabled(false);
    auto keep = fn;
    delete t;
    keep(f);
  });
}
