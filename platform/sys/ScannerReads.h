// What the scanner module's files share: libsane's calls as loaded, and the
// reads of one page, which a stop ends in bounded time whatever the backend
// does.
#pragma once
#include <sane/sane.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// One loaded libsane. The module keeps every one for the whole process and
// never frees it: a read a stop left inside its backend may come back at
// any time, even while the program ends, and still uses it.
struct TScannerApi {
  void* library = nullptr;
  bool started = false;
  SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
  void (*exit)() = nullptr;
  SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool) = nullptr;
  SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
  void (*close)(SANE_Handle) = nullptr;
  const SANE_Option_Descriptor* (*describe)(SANE_Handle, SANE_Int) = nullptr;
  SANE_Status (*control)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
  SANE_Status (*parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
  SANE_Status (*start)(SANE_Handle) = nullptr;
  SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
  void (*cancel)(SANE_Handle) = nullptr;
  // Devices open through this session, and reads left inside the backend
  // after a stop: the session is not ended while any is.
  std::atomic<int> users{0};
};

using TScannerClock = std::chrono::steady_clock;

// The progress hook is asked at least this often while a page is read, data
// or not; a read the stop's cancel has not ended by the grace is left to
// end on its own, so a stop takes effect within both.
constexpr std::chrono::milliseconds kScannerHookPeriod{250};
constexpr std::chrono::milliseconds kScannerCancelGrace{500};
// A blocking read that keeps returning nothing is a backend gone astray.
constexpr int kScannerMaxEmptyReads = 100000;

struct TScannerReadState;

// The reads of one started page. Every read of the backend runs on a helper
// thread that reads a little ahead while the caller waits with a deadline,
// so no backend can hold the caller: a stop cancels from the caller's side
// and leaves a read that does not come back to end on its own. (The select
// descriptor is not waited on: a backend may call it ready while its read
// still blocks. The non-blocking mode is not used: SANE's own test backend
// ends its page early in it.)
class TScannerReads {
 public:
  // leftInside is called when a stop leaves a read inside the backend: the
  // handle and the session's use pass to that read, which cancels and
  // closes the handle when it comes back (unless the program is ending by
  // then, when it touches nothing more).
  TScannerReads(TScannerApi& api, SANE_Handle handle, std::function<void()> leftInside);
  // After the page's end the helper has ended; before it, as Stop.
  ~TScannerReads();
  TScannerReads(const TScannerReads&) = delete;
  TScannerReads& operator=(const TScannerReads&) = delete;

  // At most max bytes into data, as the backend's read gives them (a count
  // past max included, for the caller to refuse). When nothing came by
  // `until`, *timedOut is set (status good, *got 0). Too many empty reads
  // end as an I/O error.
  SANE_Status Read(SANE_Byte* data, SANE_Int max, SANE_Int* got, TScannerClock::time_point until, bool* timedOut);
  // Cancels the page and waits (for the grace at most) until no read is
  // inside the backend.
  void Stop();

 private:
  TScannerApi& api_;
  SANE_Handle handle_;
  std::function<void()> leftInside_;
  std::shared_ptr<TScannerReadState> helper_;
  std::thread thread_;
  bool stopped_ = false;
};
