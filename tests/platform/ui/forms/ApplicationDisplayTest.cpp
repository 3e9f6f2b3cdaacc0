// A program that shows a form with no display to show it on learns why from
// the call that made the form, rather than wait for ever unseen, and ends as
// it chooses: what it wrote and its handlers are not lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/user/system/Display.h"
#include "tests/platform/ui/FormTestFixture.h"
#include "tests/support/ChildProgram.h"

namespace {

std::string ApplicationDisplayFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ApplicationDisplay, AFormWithNoDisplayToShowOnThrowsTheReasonAndTheProgramUnwinds) {
  struct TCase {
    const char* name;
    const char* display;  // "": DISPLAY unset
    const char* backend;  // nullptr: LUMIQA_BACKEND unset
    std::vector<const char*> says;
  };
  const TCase cases[] = {
      {"no display named", "", nullptr, {"lumiqa: no display: DISPLAY is not set"}},
      {"an X display that is not there", ":32767", nullptr, {"lumiqa: cannot open the X display \":32767\""}},
      // As people type it: without a display it once ran in memory, unseen.
      {"an unknown back end", "", "X11", {"lumiqa: unknown LUMIQA_BACKEND \"X11\"", "x11", "headless"}},
      {"an unknown back end beside a display", ":32767", "bogus", {"unknown LUMIQA_BACKEND \"bogus\""}},
  };
  char folder[] = "/tmp/lumiqa-display-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = std::string(folder) + "/" + std::to_string(&c - cases);
    ASSERT_TRUE(std::filesystem::create_directory(work));
    TChildProgram program;
    program.errorFile = work + "/stderr";
    program.unset = {"LUMIQA_BACKEND"};
    if (!*c.display) program.unset.push_back("DISPLAY");
    if (c.backend) program.set = {{"LUMIQA_BACKEND", c.backend}};
    std::string why;
    ASSERT_TRUE(program.Start(LUMIQA_SHOW_FORM, {work}, c.display, &why)) << why;
    // Only a bound on the wait, however slow the machine: it ends when it
    // makes its first window.
    const bool ended = program.WaitEnd(120000);
    if (!ended) program.Stop();
    EXPECT_TRUE(ended) << "still running after two minutes";
    const int status = program.ExitStatus();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string said = ApplicationDisplayFileText(program.errorFile);
    for (const char* part : c.says) EXPECT_NE(said.find(part), std::string::npos) << said;
    // The stream's bytes were flushed, main's local destroyed and the exit
    // handler run, in that order.
    EXPECT_EQ(ApplicationDisplayFileText(work + "/data"), "written before the form\n");
    EXPECT_EQ(ApplicationDisplayFileText(work + "/log"), "local destroyed\nexit handler ran\n");
  }
  std::filesystem::remove_all(folder);
}

// A window first made inside a handler meets the loop's exception
// handling: with no display no message box could show it, so it goes on to
// the program, while other exceptions are still reported and the loop goes on.
class ApplicationDisplayLoop : public FormsTest {};

class TApplicationDisplayProbe : public TForm {
 public:
  explicit TApplicationDisplayProbe(TComponent* owner) : TForm(owner) {}
  std::function<void()> onTest;
  void Dispatch(TMessage& m) override {
    if (m.Msg == WM_USER + 9) {
      if (onTest) onTest();
      return;
    }
    TForm::Dispatch(m);
  }
};

TEST_F(ApplicationDisplayLoop, NoDisplayFromAHandlerLeavesTheLoopForTheProgram) {
  auto* f = TCustomForm::New<TApplicationDisplayProbe>(&app);
  std::vector<std::string> reported;
  app.OnException = [&reported](TObject*, const Exception& e) { reported.push_back(e.Message()); };
  int round = 0;
  f->onTest = [&round] {
    ++round;
    if (round == 1) throw EConvertError("not a number");
    throw ENoDisplay("lumiqa: no display");
  };
  PostMessage(f->Handle(), WM_USER + 9, 0, 0);
  PostMessage(f->Handle(), WM_USER + 9, 0, 0);
  EXPECT_THROW(app.ProcessMessages(), ENoDisplay);
  EXPECT_EQ(round, 2);
  EXPECT_EQ(reported, std::vector<std::string>{"not a number"});
}

}  // namespace
