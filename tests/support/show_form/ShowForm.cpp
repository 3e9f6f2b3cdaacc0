// A program that shows a form as any program on the libraries does, with
// the display its environment names; tests start it to see how it ends.
// Given a folder, it first leaves work there that only an orderly end
// completes: a file written through a stream and not yet flushed, and a
// log (C stdio, buffered too) that a local's destructor and an exit
// handler write to.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"

namespace {

FILE* g_showFormLog = nullptr;

void ShowFormExitHandler() {
  if (g_showFormLog) std::fputs("exit handler ran\n", g_showFormLog);
}

struct TShowFormLocal {
  ~TShowFormLocal() {
    if (g_showFormLog) std::fputs("local destroyed\n", g_showFormLog);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::ofstream data;
  if (argc > 1) {
    const std::string folder = argv[1];
    data.open(folder + "/data");
    data << "written before the form\n";
    g_showFormLog = std::fopen((folder + "/log").c_str(), "w");
    std::atexit(ShowFormExitHandler);
  }
  TShowFormLocal local;
  int status = 0;
  try {
    Application->Initialize();
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("show_form");
    Application->Run();
  } catch (const ENoDisplay& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  DoneApplication();
  return status;
}
