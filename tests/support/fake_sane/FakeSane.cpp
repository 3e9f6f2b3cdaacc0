// A libsane that misbehaves on request: one device, "fake:0", whose pages
// have the parameters and data the test sets through FakeSaneSet. The
// scanner tests load it in place of libsane to see what odd parameters,
// short or overlong data, lying read counts and reads that wait do to the
// frontend.
#include <pthread.h>
#include <sane/sane.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

SANE_Parameters gFakeParameters{};
long gFakeBytes = 0;         // bytes of one page
long gFakeSent = 0;
SANE_Int gFakeOverstate = 0;  // added to every read's count
int gFakeNoise = 0;           // bytes sent after the page before EOF (-1: never ends)
int gFakeHandle = 0;

// A reader thread per page, as the SANE backends start one: it asks for
// asynchronous cancellation, notes the type it got and waits in a read
// until the page's cancel stops it.
bool gFakeUseReader = false;
bool gFakeReaderRunning = false;
pthread_t gFakeReader{};
int gFakeReaderPipe[2] = {-1, -1};
std::atomic<int> gFakeReaderType{-1};
std::atomic<int> gFakeReaderStopped{0};

struct TFakeReaderEnd {
  ~TFakeReaderEnd() { gFakeReaderStopped.store(1); }
};

void* FakeSaneReader(void*) {
  int old = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old);
  pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
  int now = -1;
  pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &now);  // answers the type in force
  gFakeReaderType.store(now);
  const TFakeReaderEnd end;
  char c;
  while (read(gFakeReaderPipe[0], &c, 1) != 0) {
  }
  return nullptr;
}

// How a page's reads wait (FakeSaneWait): 0 they do not; 1 each blocks
// until the page is cancelled; 2 each blocks until FakeSaneRelease,
// whatever a cancel says; 3 each returns nothing after 10 ms; 4 a select
// descriptor that never becomes ready, reads blocking as in 1.
// FakeSaneRelease ends every wait (reads then end the page) until the next
// FakeSaneWait.
int gFakeWait = 0;
std::mutex gFakeWaitLock;
std::condition_variable gFakeWaitChanged;
bool gFakeCancelled = false;
bool gFakeReleased = false;
int gFakeWaiting = 0;  // reads inside a wait now
int gFakeSelectPipe[2] = {-1, -1};

// Blocks the read until the wait's mode lets it go; the status it ends with.
SANE_Status FakeSaneBlock() {
  std::unique_lock<std::mutex> hold(gFakeWaitLock);
  ++gFakeWaiting;
  gFakeWaitChanged.notify_all();
  gFakeWaitChanged.wait(hold, [] { return gFakeReleased || (gFakeWait != 2 && gFakeCancelled); });
  --gFakeWaiting;
  return gFakeReleased ? SANE_STATUS_EOF : SANE_STATUS_CANCELLED;
}

SANE_Device gFakeDevice{"fake:0", "Fake", "misbehaving", "virtual device"};
const SANE_Device* gFakeList[] = {&gFakeDevice, nullptr};
SANE_Option_Descriptor gFakeCount{"", "", "", SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word),
                                  SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {nullptr}};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void FakeSaneSet(const SANE_Parameters* parameters, long bytes,
                                                         SANE_Int overstate, int noise) {
  gFakeParameters = *parameters;
  gFakeBytes = bytes;
  gFakeOverstate = overstate;
  gFakeNoise = noise;
}

__attribute__((visibility("default"))) void FakeSaneUseReader(int on) { gFakeUseReader = on != 0; }

__attribute__((visibility("default"))) void FakeSaneWait(int mode) {
  const std::lock_guard<std::mutex> hold(gFakeWaitLock);
  gFakeWait = mode;
  gFakeReleased = false;
}

__attribute__((visibility("default"))) void FakeSaneRelease() {
  const std::lock_guard<std::mutex> hold(gFakeWaitLock);
  gFakeReleased = true;
  gFakeWaitChanged.notify_all();
}

// Waits (at most `seconds`) until no read is inside a wait; true when none is.
__attribute__((visibility("default"))) int FakeSaneIdle(int seconds) {
  std::unique_lock<std::mutex> hold(gFakeWaitLock);
  return gFakeWaitChanged.wait_for(hold, std::chrono::seconds(seconds), [] { return gFakeWaiting == 0; }) ? 1 : 0;
}

// The cancellation type the last page's reader found in force, and whether
// the cancel stopped it.
__attribute__((visibility("default"))) void FakeSaneReaderSeen(int* type, int* stopped) {
  *type = gFakeReaderType.load();
  *stopped = gFakeReaderStopped.load();
}

__attribute__((visibility("default"))) SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback) {
  if (version) *version = SANE_VERSION_CODE(1, 0, 0);
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) void sane_exit() {}
__attribute__((visibility("default"))) SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool) {
  *list = gFakeList;
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle) {
  if (!name || std::strcmp(name, "fake:0") != 0) return SANE_STATUS_INVAL;
  *handle = &gFakeHandle;
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) void sane_close(SANE_Handle) {}
__attribute__((visibility("default"))) const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle,
                                                                                               SANE_Int option) {
  return option == 0 ? &gFakeCount : nullptr;
}
__attribute__((visibility("default"))) SANE_Status sane_control_option(SANE_Handle, SANE_Int option,
                                                                       SANE_Action action, void* value, SANE_Int*) {
  if (option != 0 || action != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
  *static_cast<SANE_Word*>(value) = 1;
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* parameters) {
  *parameters = gFakeParameters;
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) SANE_Status sane_start(SANE_Handle) {
  gFakeSent = 0;
  {
    const std::lock_guard<std::mutex> hold(gFakeWaitLock);
    gFakeCancelled = false;
  }
  if (gFakeUseReader && !gFakeReaderRunning) {
    gFakeReaderType.store(-1);
    gFakeReaderStopped.store(0);
    if (pipe(gFakeReaderPipe) != 0) return SANE_STATUS_IO_ERROR;
    if (pthread_create(&gFakeReader, nullptr, FakeSaneReader, nullptr) != 0) {
      close(gFakeReaderPipe[0]);
      close(gFakeReaderPipe[1]);
      return SANE_STATUS_IO_ERROR;
    }
    gFakeReaderRunning = true;
  }
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) SANE_Status sane_read(SANE_Handle, SANE_Byte* data, SANE_Int max,
                                                             SANE_Int* length) {
  *length = 0;
  int wait = 0;
  {
    const std::lock_guard<std::mutex> hold(gFakeWaitLock);
    wait = gFakeReleased ? -1 : gFakeWait;
    if (wait < 0) return SANE_STATUS_EOF;
  }
  if (wait == 1 || wait == 2 || wait == 4) return FakeSaneBlock();
  if (wait == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return SANE_STATUS_GOOD;
  }
  const long end = gFakeNoise < 0 ? -1 : gFakeBytes + gFakeNoise;
  if (end >= 0 && gFakeSent >= end) return SANE_STATUS_EOF;
  const long left = end < 0 ? max : end - gFakeSent;
  const SANE_Int n = SANE_Int(std::min<long>(std::min<long>(max, left), 4096));
  std::memset(data, 0x80, std::size_t(n));
  gFakeSent += n;
  *length = n + gFakeOverstate;
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) SANE_Status sane_get_select_fd(SANE_Handle, SANE_Int* fd) {
  const std::lock_guard<std::mutex> hold(gFakeWaitLock);
  if (gFakeWait != 4) return SANE_STATUS_UNSUPPORTED;
  // Nothing is ever written to it.
  if (gFakeSelectPipe[0] < 0 && pipe(gFakeSelectPipe) != 0) return SANE_STATUS_IO_ERROR;
  *fd = gFakeSelectPipe[0];
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) void sane_cancel(SANE_Handle) {
  {
    const std::lock_guard<std::mutex> hold(gFakeWaitLock);
    gFakeCancelled = true;
    gFakeWaitChanged.notify_all();
  }
  if (!gFakeReaderRunning) return;
  pthread_cancel(gFakeReader);
  pthread_join(gFakeReader, nullptr);
  gFakeReaderRunning = false;
  close(gFakeReaderPipe[0]);
  close(gFakeReaderPipe[1]);
}

}  // extern "C"
