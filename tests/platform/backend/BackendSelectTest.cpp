#include "platform/backend/BackendSelect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend/headless/HeadlessDisplay.h"

namespace {

TEST(BackendSelect, DisplayVariableChoosesX11AndTheOverrideWins) {
  const struct {
    const char* display;
    const char* backend;
    TBackendKind kind;
  } cases[] = {
      {":0", nullptr, TBackendKind::X11},     {":0", "", TBackendKind::X11},
      {":0", "headless", TBackendKind::Headless}, {nullptr, "headless", TBackendKind::Headless},
      {"", "headless", TBackendKind::Headless},   {nullptr, "x11", TBackendKind::X11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "(unset)") + " / " + (c.backend ? c.backend : "(unset)"));
    EXPECT_EQ(ChooseBackend(c.display, c.backend), c.kind);
  }
}

// A program with no display named, or a back end it does not know (a
// mistyped value, a capital letter), would run in memory where nobody sees
// it; it is refused with the reason and what would be accepted.
TEST(BackendSelect, NoDisplayNamedOrAnUnknownBackEndIsRefusedWithTheReason) {
  const struct {
    const char* display;
    const char* backend;
    std::vector<const char*> says;
  } cases[] = {
      {nullptr, nullptr, {"no display", "DISPLAY is not set", "LUMIQA_BACKEND=headless"}},
      {"", "", {"no display", "DISPLAY is not set"}},
      {nullptr, "X11", {"unknown LUMIQA_BACKEND \"X11\"", "x11", "headless"}},
      {":0", "bogus", {"unknown LUMIQA_BACKEND \"bogus\"", "x11", "headless"}},
      {":0", "Headless", {"unknown LUMIQA_BACKEND \"Headless\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.display ? c.display : "(unset)") + " / " + (c.backend ? c.backend : "(unset)"));
    try {
      const TBackendKind kind = ChooseBackend(c.display, c.backend);
      ADD_FAILURE() << "chose " << int(kind);
    } catch (const ENoDisplay& e) {
      for (const char* part : c.says) EXPECT_NE(e.Message().find(part), std::string::npos) << e.Message();
    }
  }
}

TEST(BackendSelect, InstalledBackendOwnsTheDisplayUntilFreed) {
  const char* oldBackend = std::getenv("LUMIQA_BACKEND");
  std::string saved = oldBackend ? oldBackend : "";
  setenv("LUMIQA_BACKEND", "headless", 1);
  TDisplay* before = CurrentDisplay();
  {
    auto backend = InstallDefaultBackend();
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(backend->Kind(), TBackendKind::Headless);
    EXPECT_EQ(CurrentDisplay(), &backend->Display());
    EXPECT_NE(dynamic_cast<THeadlessDisplay*>(CurrentDisplay()), nullptr);
  }
  EXPECT_EQ(CurrentDisplay(), before);
  // An X display that cannot be reached gives none, and none in memory
  // either: the windows could never show.
  setenv("LUMIQA_BACKEND", "x11", 1);
  const char* oldDisplay = std::getenv("DISPLAY");
  std::string savedDisplay = oldDisplay ? oldDisplay : "";
  setenv("DISPLAY", ":32767", 1);
  try {
    InstallDefaultBackend();
    ADD_FAILURE() << "an X display that is not there was installed";
  } catch (const ENoDisplay& e) {
    EXPECT_NE(e.Message().find("cannot open the X display \":32767\""), std::string::npos) << e.Message();
  }
  EXPECT_EQ(CurrentDisplay(), before);
  // A back end it does not know installs nothing either.
  setenv("LUMIQA_BACKEND", "X11", 1);
  EXPECT_THROW(InstallDefaultBackend(), ENoDisplay);
  EXPECT_EQ(CurrentDisplay(), before);
  if (oldDisplay) setenv("DISPLAY", savedDisplay.c_str(), 1);
  else unsetenv("DISPLAY");
  if (oldBackend) setenv("LUMIQA_BACKEND", saved.c_str(), 1);
  else unsetenv("LUMIQA_BACKEND");
}

}  // namespace
