// Chooses and installs the display at start: X11 when DISPLAY is set;
// LUMIQA_BACKEND=x11|headless overrides. A display in memory must be asked
// for by name: nobody could see or end a program whose windows never show.
#pragma once
#include <memory>

#include "platform/user/system/Display.h"

enum class TBackendKind { Headless, X11 };

// The choice for these environment values (nullptr or empty: unset). Throws
// ENoDisplay, saying why, when neither is set or LUMIQA_BACKEND names
// neither back end: a value mistyped must not run the program unseen.
TBackendKind ChooseBackend(const char* displayVar, const char* backendVar);

// Owns the installed display; uninstalls it (restoring the previous one)
// when freed.
class TBackend {
 public:
  TBackend(std::unique_ptr<TDisplay> display, TBackendKind kind);
  ~TBackend();
  TBackend(const TBackend&) = delete;
  TBackend& operator=(const TBackend&) = delete;

  TBackendKind Kind() const { return kind_; }
  TDisplay& Display() { return *display_; }

 private:
  std::unique_ptr<TDisplay> display_;
  TBackendKind kind_;
  TDisplay* previous_;
};

// Installs the display DISPLAY and LUMIQA_BACKEND choose. Throws ENoDisplay,
// with nothing installed, when ChooseBackend refuses or the X display chosen
// cannot be opened.
std::unique_ptr<TBackend> InstallDefaultBackend();
