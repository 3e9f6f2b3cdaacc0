// A libsane that misbehaves on request: devices "fake:0" to "fake:7", whose
// pages have the parameters and data the test sets through FakeSaneSet and
// whose reads wait as FakeSaneWait says, each device its own way. The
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
#include <string>
#include <thread>

namespace {

constexpr int kFakeDevices = 8;

SANE_Parameters gFakeParameters{};
long gFakeBytes = 0;          // bytes of one page
SANE_Int gFakeOverstate = 0;  // added to every read's count
int gFakeNoise = 0;           // bytes sent after the page before EOF (-1: never ends)

// Calls that come after the library's statics were destroyed, as a program
// that has begun to end would make them.
std::atomic<int> gFakeEnded{0};
std::atomic<int> gFakeCallsAfterEnd{0};
struct TFakeSaneEnd {
  ~TFakeSaneEnd() { gFakeEnded.store(1); }
} gFakeSaneEnd;

void FakeSaneCalled() {
  if (gFakeEnded.load()) gFakeCallsAfterEnd.fetch_add(1);
}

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

// Option 0 is the count; then the scan area (tl-x, tl-y, br-x, br-y), in millimetres, over a glass
// of 215.9 x 297 whose area a device starts on is smaller and not at the
// corner, as real devices keep one of their own.
const SANE_Range gFakeRangeX{SANE_FIX(0), SANE_FIX(215.9), 0};
const SANE_Range gFakeRangeY{SANE_FIX(0), SANE_FIX(297), 0};
constexpr SANE_Word kFakeDefaultArea[4] = {SANE_FIX(10), SANE_FIX(20), SANE_FIX(90), SANE_FIX(120)};

// How a device's reads wait (FakeSaneWait): 0 they do not; 1 each blocks
// until the page is cancelled; 2 each blocks until FakeSaneRelease,
// whatever a cancel says; 3 each returns nothing after 10 ms; 4 a select
// descriptor that never becomes ready, reads blocking as in 1; 5 a select
// descriptor always ready, reads blocking as in 1; 6 each waits the delay
// and brings one byte, whatever a cancel says (a read begun after the
// cancel answers it); 7 each blocks until the page is cancelled and comes
// back the delay after it. FakeSaneRelease ends every wait (reads then end
// the page) until the next FakeSaneWait.
struct TFakeDevice {
  int wait = 0;
  std::chrono::milliseconds delay{0};
  bool cancelled = false;
  bool released = false;
  int waiting = 0;  // reads inside a wait now
  long sent = 0;
  int selectPipe[2] = {-1, -1};
  int selectMode = 0;  // the mode the descriptor was made for
  int cancels = 0;     // since the device was opened
  SANE_Word area[4] = {kFakeDefaultArea[0], kFakeDefaultArea[1], kFakeDefaultArea[2], kFakeDefaultArea[3]};
  SANE_Word startArea[4] = {};  // the area when the last page started
};

// Never destroyed: a read may still wait on them while the program ends.
struct TFakeState {
  std::mutex lock;
  std::condition_variable changed;
  TFakeDevice devices[kFakeDevices];
};
TFakeState& gFake = *new TFakeState;

TFakeDevice* FakeSaneDevice(int index) { return index >= 0 && index < kFakeDevices ? &gFake.devices[index] : nullptr; }
TFakeDevice& FakeSaneOf(SANE_Handle handle) { return *static_cast<TFakeDevice*>(handle); }

// Blocks the read as the device's mode says; the status it ends with.
SANE_Status FakeSaneBlock(TFakeDevice& d, SANE_Byte* data, SANE_Int* length) {
  std::unique_lock<std::mutex> hold(gFake.lock);
  ++d.waiting;
  gFake.changed.notify_all();
  SANE_Status status = SANE_STATUS_CANCELLED;
  if (d.wait == 6) {
    if (!d.cancelled && !gFake.changed.wait_for(hold, d.delay, [&] { return d.released; })) {
      data[0] = 0x80;
      *length = 1;
      status = SANE_STATUS_GOOD;
    }
  } else {
    gFake.changed.wait(hold, [&] { return d.released || (d.wait != 2 && d.cancelled); });
    if (d.wait == 7 && !d.released) gFake.changed.wait_for(hold, d.delay, [&] { return d.released; });
  }
  if (d.released) status = SANE_STATUS_EOF;
  --d.waiting;
  gFake.changed.notify_all();
  return status;
}

SANE_Device gFakeDeviceInfo[kFakeDevices] = {
    {"fake:0", "Fake", "misbehaving", "virtual device"}, {"fake:1", "Fake", "misbehaving", "virtual device"},
    {"fake:2", "Fake", "misbehaving", "virtual device"}, {"fake:3", "Fake", "misbehaving", "virtual device"},
    {"fake:4", "Fake", "misbehaving", "virtual device"}, {"fake:5", "Fake", "misbehaving", "virtual device"},
    {"fake:6", "Fake", "misbehaving", "virtual device"}, {"fake:7", "Fake", "misbehaving", "virtual device"},
};
const SANE_Device* gFakeList[] = {&gFakeDeviceInfo[0], &gFakeDeviceInfo[1], &gFakeDeviceInfo[2],
                                  &gFakeDeviceInfo[3], &gFakeDeviceInfo[4], &gFakeDeviceInfo[5],
                                  &gFakeDeviceInfo[6], &gFakeDeviceInfo[7], nullptr};

SANE_Option_Descriptor FakeSaneAreaOption(const char* name, const SANE_Range* range) {
  SANE_Option_Descriptor o{name, name, "", SANE_TYPE_FIXED, SANE_UNIT_MM, sizeof(SANE_Word),
                           SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_RANGE, {nullptr}};
  o.constraint.range = range;
  return o;
}

const SANE_Option_Descriptor gFakeOptions[] = {
    {"", "", "", SANE_TYPE_INT, SANE_UNIT_NONE, sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE,
     {nullptr}},
    FakeSaneAreaOption("tl-x", &gFakeRangeX),
    FakeSaneAreaOption("tl-y", &gFakeRangeY),
    FakeSaneAreaOption("br-x", &gFakeRangeX),
    FakeSaneAreaOption("br-y", &gFakeRangeY),
};
constexpr SANE_Int kFakeOptionCount = SANE_Int(sizeof gFakeOptions / sizeof gFakeOptions[0]);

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

// How the device's next reads wait, with the delay of the modes that take one.
__attribute__((visibility("default"))) void FakeSaneWait(int device, int mode, int delayMs) {
  const std::lock_guard<std::mutex> hold(gFake.lock);
  if (TFakeDevice* d = FakeSaneDevice(device)) {
    d->wait = mode;
    d->delay = std::chrono::milliseconds(delayMs);
    d->released = false;
  }
}

__attribute__((visibility("default"))) void FakeSaneRelease() {
  const std::lock_guard<std::mutex> hold(gFake.lock);
  for (TFakeDevice& d : gFake.devices) d.released = true;
  gFake.changed.notify_all();
}

// Waits (at most `seconds`) until no read of the device (-1: of any) is
// inside a wait; true when none is.
__attribute__((visibility("default"))) int FakeSaneIdle(int device, int seconds) {
  std::unique_lock<std::mutex> hold(gFake.lock);
  const auto idle = [device] {
    for (int i = 0; i < kFakeDevices; ++i)
      if ((device < 0 || device == i) && gFake.devices[i].waiting) return false;
    return true;
  };
  return gFake.changed.wait_for(hold, std::chrono::seconds(seconds), idle) ? 1 : 0;
}

// The cancellation type the last page's reader found in force, and whether
// the cancel stopped it.
__attribute__((visibility("default"))) void FakeSaneReaderSeen(int* type, int* stopped) {
  *type = gFakeReaderType.load();
  *stopped = gFakeReaderStopped.load();
}

// The area (tl-x, tl-y, br-x, br-y in millimetres) the device's last page
// started on; the device's own area comes back for its next scans.
__attribute__((visibility("default"))) void FakeSaneStartArea(int device, double* area) {
  const std::lock_guard<std::mutex> hold(gFake.lock);
  TFakeDevice* d = FakeSaneDevice(device);
  for (int i = 0; i < 4; ++i) {
    area[i] = d ? SANE_UNFIX(d->startArea[i]) : -1;
    if (d) d->area[i] = kFakeDefaultArea[i];
  }
}

// The cancels of the device since it was last opened.
__attribute__((visibility("default"))) int FakeSaneCancels(int device) {
  const std::lock_guard<std::mutex> hold(gFake.lock);
  const TFakeDevice* d = FakeSaneDevice(device);
  return d ? d->cancels : -1;
}

// The calls made after the library's statics were destroyed.
__attribute__((visibility("default"))) int FakeSaneCallsAfterEnd() { return gFakeCallsAfterEnd.load(); }

__attribute__((visibility("default"))) SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback) {
  FakeSaneCalled();
  if (version) *version = SANE_VERSION_CODE(1, 0, 0);
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) void sane_exit() { FakeSaneCalled(); }
__attribute__((visibility("default"))) SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool) {
  FakeSaneCalled();
  *list = gFakeList;
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle) {
  FakeSaneCalled();
  for (int i = 0; i < kFakeDevices; ++i)
    if (name && std::strcmp(name, gFakeDeviceInfo[i].name) == 0) {
      const std::lock_guard<std::mutex> hold(gFake.lock);
      gFake.devices[i].cancels = 0;
      *handle = &gFake.devices[i];
      return SANE_STATUS_GOOD;
    }
  return SANE_STATUS_INVAL;
}
__attribute__((visibility("default"))) void sane_close(SANE_Handle) { FakeSaneCalled(); }
__attribute__((visibility("default"))) const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle,
                                                                                               SANE_Int option) {
  FakeSaneCalled();
  return option >= 0 && option < kFakeOptionCount ? &gFakeOptions[option] : nullptr;
}
__attribute__((visibility("default"))) SANE_Status sane_control_option(SANE_Handle handle, SANE_Int option,
                                                                       SANE_Action action, void* value, SANE_Int*) {
  FakeSaneCalled();
  if (option < 0 || option >= kFakeOptionCount) return SANE_STATUS_INVAL;
  SANE_Word* word = static_cast<SANE_Word*>(value);
  if (option == 0) {
    if (action != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
    *word = kFakeOptionCount;
    return SANE_STATUS_GOOD;
  }
  const std::lock_guard<std::mutex> hold(gFake.lock);
  SANE_Word& area = FakeSaneOf(handle).area[option - 1];
  if (action == SANE_ACTION_GET_VALUE) {
    *word = area;
    return SANE_STATUS_GOOD;
  }
  if (action != SANE_ACTION_SET_VALUE) return SANE_STATUS_INVAL;
  const SANE_Range& range = *gFakeOptions[option].constraint.range;
  if (*word < range.min || *word > range.max) return SANE_STATUS_INVAL;
  area = *word;
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* parameters) {
  FakeSaneCalled();
  *parameters = gFakeParameters;
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) SANE_Status sane_start(SANE_Handle handle) {
  FakeSaneCalled();
  TFakeDevice& d = FakeSaneOf(handle);
  {
    const std::lock_guard<std::mutex> hold(gFake.lock);
    std::copy(d.area, d.area + 4, d.startArea);
    d.sent = 0;
    d.cancelled = false;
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
__attribute__((visibility("default"))) SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max,
                                                             SANE_Int* length) {
  FakeSaneCalled();
  TFakeDevice& d = FakeSaneOf(handle);
  *length = 0;
  int wait = 0;
  long sent = 0;
  {
    const std::lock_guard<std::mutex> hold(gFake.lock);
    if (d.released) return SANE_STATUS_EOF;
    wait = d.wait;
    sent = d.sent;
  }
  if (wait == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return SANE_STATUS_GOOD;
  }
  if (wait != 0) return FakeSaneBlock(d, data, length);
  const long end = gFakeNoise < 0 ? -1 : gFakeBytes + gFakeNoise;
  if (end >= 0 && sent >= end) return SANE_STATUS_EOF;
  const long left = end < 0 ? max : end - sent;
  const SANE_Int n = SANE_Int(std::min<long>(std::min<long>(max, left), 4096));
  std::memset(data, 0x80, std::size_t(n));
  {
    const std::lock_guard<std::mutex> hold(gFake.lock);
    d.sent += n;
  }
  *length = n + gFakeOverstate;
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) SANE_Status sane_get_select_fd(SANE_Handle handle, SANE_Int* fd) {
  FakeSaneCalled();
  TFakeDevice& d = FakeSaneOf(handle);
  const std::lock_guard<std::mutex> hold(gFake.lock);
  if (d.wait != 4 && d.wait != 5) return SANE_STATUS_UNSUPPORTED;
  if (d.selectPipe[0] >= 0 && d.selectMode != d.wait) {
    close(d.selectPipe[0]);
    close(d.selectPipe[1]);
    d.selectPipe[0] = d.selectPipe[1] = -1;
  }
  if (d.selectPipe[0] < 0) {
    if (pipe(d.selectPipe) != 0) return SANE_STATUS_IO_ERROR;
    d.selectMode = d.wait;
    // Ready for ever: a byte nobody takes.
    if (d.wait == 5 && write(d.selectPipe[1], "x", 1) != 1) return SANE_STATUS_IO_ERROR;
  }
  *fd = d.selectPipe[0];
  return SANE_STATUS_GOOD;
}
__attribute__((visibility("default"))) void sane_cancel(SANE_Handle handle) {
  FakeSaneCalled();
  {
    const std::lock_guard<std::mutex> hold(gFake.lock);
    FakeSaneOf(handle).cancelled = true;
    ++FakeSaneOf(handle).cancels;
    gFake.changed.notify_all();
  }
  if (!gFakeReaderRunning) return;
  pthread_cancel(gFakeReader);
  pthread_join(gFakeReader, nullptr);
  gFakeReaderRunning = false;
  close(gFakeReaderPipe[0]);
  close(gFakeReaderPipe[1]);
}

}  // extern "C"
