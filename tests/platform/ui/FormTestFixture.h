// A fresh application object and a headless display per test: forms,
// timers and hints run on the virtual clock, and nothing a test leaves
// behind (forms, WM_QUIT, the screen cursor) reaches the next one.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/forms/Screen.h"
#include "platform/user/User.h"

class FormsTest : public ::testing::Test {
 protected:
  THeadlessSession s;
  TApplication app{nullptr};
  TApplication* savedApp_ = Application;
  POINT savedPointer_{};

  FormsTest() {
    Application = &app;
    GetCursorPos(&savedPointer_);
  }
  ~FormsTest() override {
    app.CancelHint();
    app.DestroyComponents();
    Screen->SetCursor(crDefault);
    MSG m;
    while (PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // The pointer outlives the display: the next test starts where this
    // one did, not over whatever this one left under it.
    SetCursorPos(savedPointer_.X, savedPointer_.Y);
    ProcessPendingMessages();
    Application = savedApp_;
  }

  // A hidden, plain form made through CreateForm: the first is the main form.
  TForm* NewForm(int x = 100, int y = 100, int w = 300, int h = 200) {
    TForm* f = nullptr;
    app.CreateForm(f);
    f->SetBounds(x, y, w, h);
    return f;
  }
  // Runs fn once, ms from now, from a timer that frees itself.
  void After(int ms, std::function<void()> fn);
  // The pixels top shows now against those a full repaint of all its
  // windows gives: "" when the same, else how many differ and the first.
  std::string DifferenceFromFullRepaint(HWND top);
};

#include "platform/ui/forms/Timer.h"

inline void FormsTest::After(int ms, std::function<void()> fn) {
  auto* t = new TTimer(&app);
  t->SetInterval(Cardinal(ms));
  t->SetOnTimer([t, fn](TObject*) {
    t->SetEnabled(false);
    auto keep = fn;
    delete t;
    keep();
  });
}

inline std::string FormsTest::DifferenceFromFullRepaint(HWND top) {
  RECT r{};
  GetWindowRect(top, &r);
  auto shot = [&] {
    std::vector<COLORREF> out;
    out.reserve(std::size_t(r.Width()) * std::size_t(r.Height()));
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x) out.push_back(s.display.PixelAt(top, x, y));
    return out;
  };
  const std::vector<COLORREF> now = shot();
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  s.display.RunUntilIdle();
  const std::vector<COLORREF> full = shot();
  int count = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != full[i] && count++ == 0) first = i;
  if (!count) return "";
  char text[160];
  std::snprintf(text, sizeof text, "%d pixels differ, first at (%d,%d): %06x instead of %06x", count,
                int(first % std::size_t(r.Width())), int(first / std::size_t(r.Width())), unsigned(now[first]),
                unsigned(full[first]));
  return text;
}
