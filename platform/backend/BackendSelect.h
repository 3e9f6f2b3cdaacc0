// Chooses and installs the display at start: X11 when DISPLAY is set, else
// headless; LUMIQA_BACKEND=x11|headless overrides.
#pragma once
#include <memory>

#include "platform/user/system/Display.h"

enum class TBackendKind { Headless, X11 };

// The choice for these environment values (nullptr: unset).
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

// nullptr, with nothing installed, when the X11 display chosen cannot be
// opened: a program whose windows could never show has no use for one in
// memory; the caller says why and ends.
std::unique_ptr<TBackend> InstallDefaultBackend();
