// Tells a test of each step page the main window puts into its panel: made,
// not yet shown, on the main thread. The panel's handler is put back when
// the hook ends.
#pragma once
#include <functional>

#include "app/main/uMain.h"
#include "app/main/uMain_Page.h"
#include "platform/ui/system/UiMessages.h"

class TNewPageHook {
 public:
  TNewPageHook(TFrm_Main* main, std::function<void(TStepPage*)> made)
      : panel_(main->Pnl_Main), saved_(panel_->WindowProc), made_(std::move(made)) {
    panel_->WindowProc = TWndMethod::FromFunction(
        [this](TMessage& m) {
          if (m.Msg == CM_CONTROLLISTCHANGE && m.LParam == 1)
            if (auto* page = dynamic_cast<TStepPage*>(reinterpret_cast<TControl*>(m.WParam))) made_(page);
          saved_(m);
        },
        this);
  }
  ~TNewPageHook() { panel_->WindowProc = saved_; }
  TNewPageHook(const TNewPageHook&) = delete;
  TNewPageHook& operator=(const TNewPageHook&) = delete;

 private:
  TPanel* panel_;
  TWndMethod saved_;
  std::function<void(TStepPage*)> made_;
};
