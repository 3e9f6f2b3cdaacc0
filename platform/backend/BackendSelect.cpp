/*
 * Picks a back end from the DISPLAY and LUMIQA_BACKEND values, with a named back end winning over
 * DISPLAY. TBackend installs the chosen display and keeps it current while it lives. The X display
 * is opened first and is wrapped in a TBackend only when the open succeeds.
 */
#include "platform/backend/BackendSelect.h"

#include <cstdlib>
#include <string>

#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/backend/x11/X11Display.h"

TBackendKind ChooseBackend(const char* displayVar, const char* backendVar) {
  const std::string display = displayVar ? displayVar : "";
  const std::string backend = backendVar ? backendVar : "";
  if (backend == "x11") return TBackendKind::X11;
  if (backend == "headless") return TBackendKind::Headless;
  // The names compare case-sensitively, so LUMIQA_BACKEND=X11 throws even when DISPLAY is set.
  if (!backend.empty())
    throw ENoDisplay("lumiqa: unknown LUMIQA_BACKEND \"" + backend +
                     "\": use x11 (the X server DISPLAY names) or headless (a display in memory)");
  if (display.empty())
    throw ENoDisplay("lumiqa: no display: DISPLAY is not set (set it to a running X server, or LUMIQA_BACKEND=headless)");
  return TBackendKind::X11;
}

TBackend::TBackend(std::unique_ptr<TDisplay> display, TBackendKind kind)
    : display_(std::move(display)), kind_(kind), previous_(SetDisplay(display_.get())) {}

TBackend::~TBackend() {
  // Restores the previous display only while this one is still current, so a display installed
  // later over it stays in place.
  if (CurrentDisplay() == display_.get()) SetDisplay(previous_);
}

std::unique_ptr<TBackend> InstallDefaultBackend() {
  const char* display = std::getenv("DISPLAY");
  if (ChooseBackend(display, std::getenv("LUMIQA_BACKEND")) == TBackendKind::X11) {
    auto x11 = TX11Display::Open();
    if (!x11)
      throw ENoDisplay(std::string("lumiqa: cannot open the X display ") +
                       (display && *display ? std::string("\"") + display + "\"" : std::string("(DISPLAY is not set)")));
    x11->SetEndWhenLost(true);
    return std::make_unique<TBackend>(std::move(x11), TBackendKind::X11);
  }
  return std::make_unique<TBackend>(std::make_unique<THeadlessDisplay>(), TBackendKind::Headless);
}
