// The wizard's entry: one instance at a time, then the wizard on the display.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "app/main/uMain_Program.h"
#include "imaging/core/base/vqzdefs.h"
#include "platform/backend/BackendSelect.h"
#include "platform/sys/NamedMutex.h"
#include "platform/ui/forms/Application.h"
#include "platform/user/input/MessageQueue.h"

namespace {

int stopPipe[2] = {-1, -1};
// Held while the watcher posts its close: the program's end takes it before
// it takes the display down, so no post is half way through the display's
// wake-up then.
std::mutex stopPosting;
bool stopEnded = false;

extern "C" void OnStopSignal(int sig) {
  const char c = char(sig);
  if (write(stopPipe[1], &c, 1) < 0) {
  }
}

// A stop request from the terminal or the session (SIGINT, SIGTERM,
// SIGHUP) closes the window as the user would, so the history goes with
// it; a second request ends at once. The handler only writes to a pipe; a
// thread turns that into a posted close, which is safe from any thread.
void WatchStopRequests(HWND application) {
  if (pipe(stopPipe) != 0) return;
  std::thread([application] {
    char sig = 0;
    if (read(stopPipe[0], &sig, 1) != 1) return;
    {
      const std::lock_guard<std::mutex> hold(stopPosting);
      if (!stopEnded) PostMessage(application, WM_CLOSE, 0, 0);
    }
    if (read(stopPipe[0], &sig, 1) == 1) std::_Exit(128 + sig);
  }).detach();
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace

int main() {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "Orvane");
  if (!mutex) {
    // Without the guard a second instance could not be told apart; refuse
    // rather than run beside one.
    const DWORD error = GetLastError();
    std::fprintf(stderr, "lumiqa: cannot take the single-instance lock in %s: %s\n", MutexRuntimeFolder().c_str(),
                 MutexFailureReason(error).c_str());
    return 1;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // Another instance runs: end without showing anything.
    CloseHandle(mutex);
    return 0;
  }
  // The display the user asked for. A display in memory must be asked for
  // by name; without a window nobody could use or end the program, and the
  // lock it holds would silence every later start.
  std::unique_ptr<TBackend> backend;
  try {
    backend = InstallDefaultBackend();
  } catch (const ENoDisplay& e) {
    std::fprintf(stderr, "%s\n", e.what());
    CloseHandle(mutex);
    return 1;
  }
  StartImagingLibrary();
  WatchStopRequests(Application->Handle());
  RunWizard();
  {
    const std::lock_guard<std::mutex> hold(stopPosting);
    stopEnded = true;
  }
  DoneApplication();
  EndImagingLibrary();
  CloseHandle(mutex);
  return 0;
}
