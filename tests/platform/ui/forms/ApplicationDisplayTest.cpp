// A program that shows a form with no display to show it on says why and
// ends with a failure status, rather than wait for ever unseen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/ChildProgram.h"

namespace {

TEST(ApplicationDisplay, AFormWithNoDisplayToShowOnEndsTheProgramWithTheReason) {
  struct TCase {
    const char* name;
    const char* display;  // "": DISPLAY unset
    const char* says;
  };
  const TCase cases[] = {
      {"no display named", "", "lumiqa: no display: DISPLAY is not set"},
      {"an X display that is not there", ":32767", "lumiqa: cannot open the X display \":32767\""},
  };
  char folder[] = "/tmp/lumiqa-display-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TChildProgram program;
    program.errorFile = std::string(folder) + "/stderr";
    program.unset = {"LUMIQA_BACKEND"};
    if (!*c.display) program.unset.push_back("DISPLAY");
    std::string why;
    ASSERT_TRUE(program.Start(LUMIQA_SHOW_FORM, {}, c.display, &why)) << why;
    // Only a bound on the wait, however slow the machine: it ends when it
    // makes its first window.
    const bool ended = program.WaitEnd(120000);
    if (!ended) program.Stop();
    EXPECT_TRUE(ended) << "still running after two minutes";
    const int status = program.ExitStatus();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(WEXITSTATUS(status), 0);
    std::ifstream in(program.errorFile);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
