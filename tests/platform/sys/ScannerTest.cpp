// Scanning through SANE's test backend, configured by each test alone.
#include "platform/sys/Scanner.h"

#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sane/sane.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/MissingPackage.h"
#include "tests/support/SaneTestBackend.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCANNER_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(SCANNER_TEST_ASAN)
// SANE's test backend loses its reader thread's buffer when a scan stops
// before the page's end; it is not ours to free. (The programs that link the
// font engine take the same line from its list.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }
#endif

namespace {

using lumiqa_test::SaneTestOptions;

#define SCANNER_REQUIRE_SANE()                                                                     \
  do {                                                                                             \
    if (!lumiqa_test::StartSaneTestBackend()) LUMIQA_SKIP_MISSING_PACKAGE("libsane1 is not installed"); \
  } while (0)

// Five inches square (the backend's area moves in whole millimetres), 10 mm
// in and 20 mm down, at 75 dpi: 375 x 375 pixels.
TScanSettings ScannerTestSettings(TScanColor color, std::vector<std::pair<std::string, std::string>> options = {}) {
  TScanSettings s;
  s.Options = SaneTestOptions(std::move(options));
  s.Resolution = 75;
  s.Color = color;
  s.Left = 10;
  s.Top = 20;
  s.Right = 137;
  s.Bottom = 147;
  return s;
}

TEST(ScannerTest, ListsTheTestBackendsDevicesOnly) {
  SCANNER_REQUIRE_SANE();
  const std::vector<TScannerDevice> devices = ScannerDevices();
  std::vector<std::string> names;
  for (const TScannerDevice& d : devices) names.push_back(d.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1"}));
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0].Vendor, "Noname");
  EXPECT_EQ(devices[0].Type, "virtual device");

  TScannerFeatures features;
  ASSERT_TRUE(ScannerDescribe("test:1", features));
  EXPECT_TRUE(features.Color && features.Grey && features.Lineart);
  EXPECT_TRUE(features.Feeder);
  EXPECT_FALSE(features.Duplex);
  EXPECT_DOUBLE_EQ(features.MaxResolution, 1200);
  EXPECT_DOUBLE_EQ(features.Width, 200);
  EXPECT_FALSE(ScannerDescribe("test:99", features));
}

struct TScanModeCase {
  TScanColor color;
  const char* picture;
  TScanPixels pixels;
  std::size_t rowBytes;
  std::uint8_t firstByte;
};

// Solid black and solid white in each mode: the size, the format and what
// black and white are in it (a set lineart bit is black).
TEST(ScannerTest, EachColourModeGivesItsFormatAtTheAreaAndResolution) {
  const TScanModeCase cases[] = {
      {TScanColor::Color, "Solid black", TScanPixels::RGB24, 375 * 3, 0},
      {TScanColor::Color, "Solid white", TScanPixels::RGB24, 375 * 3, 255},
      {TScanColor::Grey, "Solid black", TScanPixels::Grey8, 375, 0},
      {TScanColor::Grey, "Solid white", TScanPixels::Grey8, 375, 255},
      {TScanColor::Lineart, "Solid black", TScanPixels::Lineart, 47, 0xFF},
      {TScanColor::Lineart, "Solid white", TScanPixels::Lineart, 47, 0x00},
  };
  for (const TScanModeCase& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " mode " + std::to_string(int(c.color)));
    SCANNER_REQUIRE_SANE();
    std::vector<TScanPage> pages;
    TScanHooks hooks;
    hooks.Page = [&](TScanPage& page) {
      pages.push_back(std::move(page));
      return true;
    };
    int count = -1;
    ASSERT_EQ(ScanPages("test:0", ScannerTestSettings(c.color, {{"test-picture", c.picture}}), hooks, &count), TScanResult::Done);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(pages.size(), 1u);
    const TScanPage& page = pages[0];
    EXPECT_EQ(page.Width, 375);
    EXPECT_EQ(page.Height, 375);
    EXPECT_EQ(page.Pixels, c.pixels);
    EXPECT_EQ(page.RowBytes, c.rowBytes);
    EXPECT_DOUBLE_EQ(page.Resolution, 75);
    ASSERT_EQ(page.Data.size(), page.RowBytes * 375);
    EXPECT_EQ(page.Data.front(), c.firstByte);
    // The last byte of a lineart row keeps only the picture's bits.
    const std::uint8_t last = c.pixels == TScanPixels::Lineart ? std::uint8_t(c.firstByte & 0xFE) : c.firstByte;
    EXPECT_EQ(page.Data.back(), last);
  }
}

// The test backend's feeder holds ten pages; a flatbed scan is one page
// whatever the count.
TEST(ScannerTest, TheFeederGivesEveryPageOrTheCountAsked) {
  SCANNER_REQUIRE_SANE();
  struct {
    bool feeder;
    int maxPages;
    int expected;
  } cases[] = {{true, 0, 10}, {true, 3, 3}, {false, 0, 1}};
  for (const auto& c : cases) {
    TScanSettings settings = ScannerTestSettings(TScanColor::Grey);
    settings.Feeder = c.feeder;
    settings.MaxPages = c.maxPages;
    int delivered = 0, count = 0;
    TScanHooks hooks;
    hooks.Page = [&](TScanPage& page) {
      delivered += page.Height == 375 ? 1 : 0;
      return true;
    };
    EXPECT_EQ(ScanPages("test:1", settings, hooks, &count), TScanResult::Done);
    EXPECT_EQ(count, c.expected);
    EXPECT_EQ(delivered, c.expected);
  }
}

// A cancel from the progress hook stops the scan with no page handed over,
// and the device is closed: the next scan of it runs.
TEST(ScannerTest, CancellingMidPageStopsAndLeavesTheDeviceFree) {
  SCANNER_REQUIRE_SANE();
  std::vector<int> seen;
  int pages = 0;
  TScanHooks hooks;
  hooks.Progress = [&](int percent) {
    seen.push_back(percent);
    return percent < 30;
  };
  hooks.Page = [&](TScanPage&) {
    ++pages;
    return true;
  };
  TScanSettings settings = ScannerTestSettings(TScanColor::Color, {{"read-limit", "1"}, {"read-limit-size", "100"}});
  settings.Feeder = true;
  int count = -1;
  EXPECT_EQ(ScanPages("test:0", settings, hooks, &count), TScanResult::Cancelled);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(pages, 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_GE(seen.back(), 30);
  EXPECT_LT(seen.back(), 100);

  hooks.Progress = nullptr;
  settings.Feeder = false;
  EXPECT_EQ(ScanPages("test:0", settings, hooks, &count), TScanResult::Done);
  EXPECT_EQ(pages, 1);
}

// What a backend may do to a frontend: tiny reads, padded lines, a page of
// unknown length, frames per channel, errors mid-page, a page over the
// caller's budget. None crashes; each either scans or says why not.
TEST(ScannerTest, OddBackendsScanOrFailCleanly) {
  const std::vector<std::pair<std::string, std::string>> none;
  struct {
    std::vector<std::pair<std::string, std::string>> options;
    bool tightBudget;
    TScanResult expected;
    int width;  // 0: any
  } cases[] = {
      {{{"read-limit", "1"}, {"read-limit-size", "1"}}, false, TScanResult::Done, 375},
      {{{"ppl-loss", "7"}}, false, TScanResult::Done, 368},
      {{{"fuzzy-parameters", "1"}}, false, TScanResult::Done, 375},
      // Reads that wait on the backend's descriptor.
      {{{"select-fd", "1"}}, false, TScanResult::Done, 375},
      {{{"hand-scanner", "1"}}, false, TScanResult::Done, 0},
      {{{"three-pass", "1"}}, false, TScanResult::BadData, 0},
      {{{"read-return-value", "SANE_STATUS_IO_ERROR"}}, false, TScanResult::Failed, 0},
      {{{"read-return-value", "SANE_STATUS_JAMMED"}}, false, TScanResult::Failed, 0},
      {none, true, TScanResult::BadData, 0},
  };
  SCANNER_REQUIRE_SANE();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? std::string("budget") : c.options.back().first);
    TScanPage got;
    TScanHooks hooks;
    hooks.Page = [&](TScanPage& page) {
      got = std::move(page);
      return true;
    };
    if (c.tightBudget) hooks.AllowsSize = [](std::int64_t w, std::int64_t h) { return w * h <= 1000; };
    EXPECT_EQ(ScanPages("test:0", ScannerTestSettings(TScanColor::Color, c.options), hooks), c.expected);
    if (c.expected != TScanResult::Done) continue;
    if (c.width) {
      EXPECT_EQ(got.Width, c.width);
    }
    EXPECT_GT(got.Height, 0);
    EXPECT_EQ(got.Data.size(), got.RowBytes * std::size_t(got.Height));
    EXPECT_EQ(got.RowBytes, std::size_t(got.Width) * 3);
  }
}

// A machine without libsane: no devices, every call answers, nothing crashes.
TEST(ScannerTest, WithoutLibsaneThereAreNoScanners) {
  SCANNER_REQUIRE_SANE();
  ScannerSetLibraryName("libsane-not-on-this-machine.so.1");
  EXPECT_FALSE(ScannerAvailable());
  EXPECT_TRUE(ScannerDevices().empty());
  TScannerFeatures features;
  EXPECT_FALSE(ScannerDescribe("test:0", features));
  EXPECT_EQ(ScanPages("", TScanSettings(), TScanHooks()), TScanResult::NoLibrary);
  ScannerSetLibraryName(nullptr);
  EXPECT_EQ(ScannerDevices().size(), 2u);
}

// With no area the whole glass is scanned, not the area the device starts
// on (the test backend's is 80 x 100 mm of its 200 x 200, and it keeps the
// last scan's): 200 mm at 75 dpi are 590 pixels.
TEST(ScannerTest, WithNoAreaTheWholeGlassIsScanned) {
  SCANNER_REQUIRE_SANE();
  TScanSettings settings = ScannerTestSettings(TScanColor::Grey);
  settings.Left = settings.Top = settings.Right = settings.Bottom = 0;
  TScanPage got;
  TScanHooks hooks;
  hooks.Page = [&](TScanPage& page) {
    got = std::move(page);
    return true;
  };
  ASSERT_EQ(ScanPages("test:0", settings, hooks), TScanResult::Done);
  EXPECT_EQ(got.Width, 590);
  EXPECT_EQ(got.Height, 590);
}

TEST(ScannerTest, AnUnknownDeviceIsNoDevice) {
  SCANNER_REQUIRE_SANE();
  EXPECT_EQ(ScanPages("test:7", TScanSettings(), TScanHooks()), TScanResult::NoDevice);
  // An empty name takes the first device.
  int count = 0;
  EXPECT_EQ(ScanPages("", ScannerTestSettings(TScanColor::Grey), TScanHooks(), &count), TScanResult::Done);
  EXPECT_EQ(count, 1);
}

}  // namespace

namespace {

constexpr int kScannerFakeDevices = 8;

// Loads the misbehaving libsane for a scope; its FakeSaneSet says how the
// next pages come.
class TScannerFakeSane {
 public:
  TScannerFakeSane() {
    ScannerSetLibraryName(LUMIQA_FAKE_SANE);
    library_ = dlopen(LUMIQA_FAKE_SANE, RTLD_NOW | RTLD_LOCAL);
    if (library_) {
      set_ = reinterpret_cast<TSet>(dlsym(library_, "FakeSaneSet"));
      useReader_ = reinterpret_cast<TUseReader>(dlsym(library_, "FakeSaneUseReader"));
      readerSeen_ = reinterpret_cast<TReaderSeen>(dlsym(library_, "FakeSaneReaderSeen"));
      wait_ = reinterpret_cast<TWait>(dlsym(library_, "FakeSaneWait"));
      release_ = reinterpret_cast<TRelease>(dlsym(library_, "FakeSaneRelease"));
      idle_ = reinterpret_cast<TIdle>(dlsym(library_, "FakeSaneIdle"));
      startArea_ = reinterpret_cast<TStartArea>(dlsym(library_, "FakeSaneStartArea"));
      cancels_ = reinterpret_cast<TCancels>(dlsym(library_, "FakeSaneCancels"));
    }
  }
  ~TScannerFakeSane() {
    if (useReader_) useReader_(0);
    if (release_) release_();
    if (idle_) idle_(-1, 60);
    if (wait_)
      for (int device = 0; device < kScannerFakeDevices; ++device) wait_(device, 0, 0);
    ScannerSetLibraryName(nullptr);
    if (library_) dlclose(library_);
  }
  TScannerFakeSane(const TScannerFakeSane&) = delete;
  TScannerFakeSane& operator=(const TScannerFakeSane&) = delete;
  bool Loaded() const {
    return set_ && useReader_ && readerSeen_ && wait_ && release_ && idle_ && startArea_ && cancels_;
  }
  void Set(const SANE_Parameters& p, long bytes, SANE_Int overstate = 0, int noise = 0) {
    set_(&p, bytes, overstate, noise);
  }
  void UseReader(bool on) { useReader_(on ? 1 : 0); }
  // How the device's next reads wait (see FakeSane.cpp), and the end of every wait.
  void Wait(int device, int mode, int delayMs = 0) { wait_(device, mode, delayMs); }
  void Release() { release_(); }
  // True once no read of the device (-1: of any) waits inside the backend
  // (within a minute).
  bool Idle(int device = -1, int seconds = 60) { return idle_(device, seconds) != 0; }
  // The function behind Idle, for a thread that may outlive this scope.
  using TIdle = int (*)(int, int);
  TIdle IdleCall() const { return idle_; }
  // The cancellation type the last page's reader found, and whether it was stopped.
  std::pair<int, bool> ReaderSeen() const {
    int type = -1, stopped = 0;
    readerSeen_(&type, &stopped);
    return {type, stopped != 0};
  }
  // The area the device's last page started on: left, top, right, bottom.
  std::vector<double> StartArea(int device) const {
    std::vector<double> area(4);
    startArea_(device, area.data());
    return area;
  }
  // The device's cancels since it was last opened.
  int Cancels(int device) const { return cancels_(device); }

 private:
  using TSet = void (*)(const SANE_Parameters*, long, SANE_Int, int);
  using TUseReader = void (*)(int);
  using TReaderSeen = void (*)(int*, int*);
  using TWait = void (*)(int, int, int);
  using TRelease = void (*)();
  using TStartArea = void (*)(int, double*);
  using TCancels = int (*)(int);
  void* library_ = nullptr;
  TSet set_ = nullptr;
  TUseReader useReader_ = nullptr;
  TReaderSeen readerSeen_ = nullptr;
  TWait wait_ = nullptr;
  TRelease release_ = nullptr;
  TIdle idle_ = nullptr;
  TStartArea startArea_ = nullptr;
  TCancels cancels_ = nullptr;
};

using TScannerTestClock = std::chrono::steady_clock;

// A thread of a test that does not end when the code under test is broken:
// it owns what it touches, is joined once it has ended and otherwise let go
// with a failure, so a broken scan fails its test instead of hanging it.
class TScannerTestThread {
 public:
  template <class F>
  explicit TScannerTestThread(F body) : done_(std::make_shared<TDone>()) {
    thread_ = std::thread([done = done_, body = std::move(body)]() mutable {
      body();
      const std::lock_guard<std::mutex> hold(done->lock);
      done->ended = true;
      done->changed.notify_all();
    });
  }
  ~TScannerTestThread() {
    // A body that has told its end still has its last steps to run on a
    // busy machine: a moment's grace, not an unbounded join.
    if (WaitEnd(TScannerTestClock::now() + std::chrono::seconds(5))) {
      thread_.join();
      return;
    }
    ADD_FAILURE() << "a thread of the test is still inside a scan";
    thread_.detach();
  }
  TScannerTestThread(const TScannerTestThread&) = delete;
  TScannerTestThread& operator=(const TScannerTestThread&) = delete;
  bool WaitEnd(TScannerTestClock::time_point until) {
    std::unique_lock<std::mutex> hold(done_->lock);
    return done_->changed.wait_until(hold, until, [&] { return done_->ended; });
  }

 private:
  struct TDone {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
  };
  std::shared_ptr<TDone> done_;
  std::thread thread_;
};

// Backends start a reader thread per page with asynchronous cancellation
// and cancel it when the page ends; cancelled inside malloc it would die
// holding the allocator's lock and hang the program's next allocation. The
// reader gets deferred cancellation, and the page's cancel still stops it
// where it waits.
TEST(ScannerTest, ABackendsReaderIsCancelledOnlyWhereItWaits) {
  TScannerFakeSane fake;
  ASSERT_TRUE(fake.Loaded());
  fake.UseReader(true);
  for (int page = 0; page < 2; ++page) {
    fake.Set({SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 40);
    EXPECT_EQ(ScanPages("fake:0", TScanSettings(), TScanHooks(), nullptr), TScanResult::Done);
    EXPECT_EQ(fake.ReaderSeen(), std::make_pair(int(PTHREAD_CANCEL_DEFERRED), true));
  }
}

// A page read to its end is not cancelled (a feeder would drop the pages
// after it): only the scan's end cancels, once, as it closes the device.
// A page stopped early is cancelled when it stops.
TEST(ScannerTest, OnlyAPageStoppedEarlyIsCancelledBeforeTheScansEnd) {
  TScannerFakeSane fake;
  ASSERT_TRUE(fake.Loaded());
  const struct {
    const char* what;
    int noise;
    std::int64_t allowedPixels;
    TScanResult expected;
    int cancels;
  } cases[] = {
      {"a page read to its end", 0, 100, TScanResult::Done, 1},
      {"a page that grows past the budget", -1, 30, TScanResult::BadData, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.Set({SANE_FRAME_GRAY, SANE_TRUE, 10, 10, -1, 8}, 40, 0, c.noise);
    TScanHooks hooks;
    hooks.AllowsSize = [&](std::int64_t w, std::int64_t h) { return w * h <= c.allowedPixels; };
    EXPECT_EQ(ScanPages("fake:0", TScanSettings(), hooks), c.expected);
    EXPECT_EQ(fake.Cancels(0), c.cancels);
  }
}

// Whatever a backend reports, the frontend checks it before it allocates
// or copies: impossible sizes and depths, lines shorter than their pixels,
// reads that claim more than the buffer, pages that end early or never.
TEST(ScannerTest, ABackendsBadSizesAndDataAreRefused) {
  TScannerFakeSane fake;
  ASSERT_TRUE(fake.Loaded());
  struct {
    const char* what;
    SANE_Parameters p;  // format, last_frame, bytes_per_line, pixels_per_line, lines, depth
    long bytes;
    SANE_Int overstate;
    int noise;
    TScanResult expected;
    int height;
  } cases[] = {
      {"plain grey", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 40, 0, 0, TScanResult::Done, 4},
      {"lines shorter than their pixels", {SANE_FRAME_GRAY, SANE_TRUE, 9, 10, 4, 8}, 36, 0, 0, TScanResult::BadData, 0},
      {"rgb lines shorter", {SANE_FRAME_RGB, SANE_TRUE, 29, 10, 4, 8}, 116, 0, 0, TScanResult::BadData, 0},
      {"no pixels", {SANE_FRAME_GRAY, SANE_TRUE, 10, 0, 4, 8}, 40, 0, 0, TScanResult::BadData, 0},
      {"negative pixels", {SANE_FRAME_GRAY, SANE_TRUE, 10, -5, 4, 8}, 40, 0, 0, TScanResult::BadData, 0},
      {"no lines", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 0, 8}, 40, 0, 0, TScanResult::BadData, 0},
      {"negative lines", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, -7, 8}, 40, 0, 0, TScanResult::BadData, 0},
      {"odd depth", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 7}, 40, 0, 0, TScanResult::BadData, 0},
      {"eight-colour rgb", {SANE_FRAME_RGB, SANE_TRUE, 4, 10, 4, 1}, 16, 0, 0, TScanResult::BadData, 0},
      {"one channel frame", {SANE_FRAME_RED, SANE_FALSE, 10, 10, 4, 8}, 40, 0, 0, TScanResult::BadData, 0},
      {"not the last frame", {SANE_FRAME_GRAY, SANE_FALSE, 10, 10, 4, 8}, 40, 0, 0, TScanResult::BadData, 0},
      {"huge size", {SANE_FRAME_RGB, SANE_TRUE, 3 << 20, 1 << 20, 1 << 30, 8}, 0, 0, 0, TScanResult::BadData, 0},
      {"huge line", {SANE_FRAME_GRAY, SANE_TRUE, 0x7FFFFFFF, 10, 4, 8}, 40, 0, 0, TScanResult::BadData, 0},
      {"read claims more than the buffer", {SANE_FRAME_GRAY, SANE_TRUE, 1000, 1000, 100, 8}, 100000, 70000, 0,
       TScanResult::BadData, 0},
      {"read claims a negative count", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 40, -100000, 0,
       TScanResult::BadData, 0},
      {"page ends early", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 25, 0, 0, TScanResult::Done, 2},
      {"no data at all", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 0, 0, 0, TScanResult::BadData, 0},
      {"a little past the page", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 40, 0, 13, TScanResult::Done, 4},
      {"data that never ends", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 40, 0, -1, TScanResult::BadData, 0},
      {"unknown length that never ends", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, -1, 8}, 0, 0, -1,
       TScanResult::BadData, 0},
      {"unknown length", {SANE_FRAME_GRAY, SANE_TRUE, 10, 10, -1, 8}, 70, 0, 0, TScanResult::Done, 7},
      {"sixteen-bit rgb", {SANE_FRAME_RGB, SANE_TRUE, 60, 10, 3, 16}, 180, 0, 0, TScanResult::Done, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.Set(c.p, c.bytes, c.overstate, c.noise);
    TScanPage got;
    TScanHooks hooks;
    hooks.AllowsSize = [](std::int64_t w, std::int64_t h) { return w * h <= 100000; };
    hooks.Page = [&](TScanPage& page) {
      got = std::move(page);
      return true;
    };
    int pages = -1;
    EXPECT_EQ(ScanPages("fake:0", TScanSettings(), hooks, &pages), c.expected);
    EXPECT_EQ(pages, c.expected == TScanResult::Done ? 1 : 0);
    if (c.expected != TScanResult::Done) continue;
    EXPECT_EQ(got.Height, c.height);
    EXPECT_EQ(got.Data.size(), got.RowBytes * std::size_t(got.Height));
    ASSERT_FALSE(got.Data.empty());
    EXPECT_EQ(got.Data[0], 0x80);
  }
}

// However a backend waits (in a read until the page is cancelled, in a
// read that never comes back or comes back late, in reads that each bring
// nothing or a byte now and then, with a descriptor never ready or always
// ready while its read blocks), the progress hook is still asked while the
// percentage stands still, and a stop set from another thread ends the
// scan within a second; meanwhile another thread's device list is served.
// Each backend scans on a device of its own, all at once.
TEST(ScannerTest, AStopEndsTheScanWhateverTheBackendWaitsOn) {
  TScannerFakeSane fake;
  ASSERT_TRUE(fake.Loaded());
  struct TCase {
    const char* what;
    int wait, delayMs;
    bool leftInside;  // a read stays inside the backend after the stop
  };
  const TCase cases[] = {
      {"a read waiting for the cancel", 1, 0, false},
      {"a read that never comes back", 2, 0, true},
      {"reads bringing nothing", 3, 0, false},
      {"a descriptor never ready", 4, 0, false},
      {"a descriptor always ready while the read blocks", 5, 0, false},
      {"a byte every three seconds", 6, 3000, true},
      {"a read back 1.5 s after the cancel", 7, 1500, true},
  };
  constexpr int kCases = int(std::size(cases));
  static_assert(kCases <= kScannerFakeDevices);
  // What the scans and this thread share; the scans' threads own it with
  // this test, so one that never ends touches nothing freed.
  struct TShared {
    std::mutex lock;
    std::condition_variable changed;
    bool stop = false;
    TScannerTestClock::time_point stoppedAt;
    int calls[kCases] = {}, callsAfterStop[kCases] = {};
    bool scanned[kCases] = {};
    bool readInside[kCases] = {};  // when the scan ended
    TScanResult result[kCases] = {};
    TScannerTestClock::time_point endedAt[kCases];
    bool listed = false;
    std::vector<TScannerDevice> devices;
  };
  const auto shared = std::make_shared<TShared>();
  fake.Set({SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 40);
  for (int i = 0; i < kCases; ++i) fake.Wait(i, cases[i].wait, cases[i].delayMs);
  const auto wait = [&](auto done) {
    std::unique_lock<std::mutex> hold(shared->lock);
    return shared->changed.wait_for(hold, std::chrono::seconds(20), done);
  };
  std::vector<std::unique_ptr<TScannerTestThread>> scans;
  for (int i = 0; i < kCases; ++i)
    scans.push_back(std::make_unique<TScannerTestThread>([shared, i, idle = fake.IdleCall()] {
      TScanHooks hooks;
      hooks.Progress = [shared, i](int) {
        const std::lock_guard<std::mutex> hold(shared->lock);
        ++shared->calls[i];
        if (shared->stop) ++shared->callsAfterStop[i];
        shared->changed.notify_all();
        return !shared->stop;
      };
      const TScanResult r = ScanPages("fake:" + std::to_string(i), TScanSettings(), hooks, nullptr);
      const bool inside = idle(i, 0) == 0;
      const std::lock_guard<std::mutex> hold(shared->lock);
      shared->result[i] = r;
      shared->readInside[i] = inside;
      shared->scanned[i] = true;
      shared->endedAt[i] = TScannerTestClock::now();
      shared->changed.notify_all();
    }));
  // No data moves the percentage: a second call is the hook asked anyway.
  EXPECT_TRUE(wait([&] { return std::all_of(shared->calls, shared->calls + kCases, [](int n) { return n >= 2; }); }));
  const TScannerTestThread list([shared] {
    std::vector<TScannerDevice> found = ScannerDevices();
    const std::lock_guard<std::mutex> hold(shared->lock);
    shared->devices = std::move(found);
    shared->listed = true;
    shared->changed.notify_all();
  });
  EXPECT_TRUE(wait([&] { return shared->listed; }));
  {
    const std::lock_guard<std::mutex> hold(shared->lock);
    shared->stop = true;
    shared->stoppedAt = TScannerTestClock::now();
  }
  EXPECT_TRUE(wait([&] { return std::all_of(shared->scanned, shared->scanned + kCases, [](bool b) { return b; }); }));
  {
    const std::lock_guard<std::mutex> hold(shared->lock);
    for (int i = 0; i < kCases; ++i) {
      SCOPED_TRACE(cases[i].what);
      if (!shared->scanned[i]) continue;  // failed above; its thread is let go below
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(shared->endedAt[i] - shared->stoppedAt).count();
      EXPECT_LT(ms, 1000) << "milliseconds from the stop to the scan's end";
      EXPECT_EQ(shared->result[i], TScanResult::Cancelled);
      EXPECT_EQ(shared->callsAfterStop[i], 1);
      // The cancel came from the waiting side: no read waits on unless the
      // backend ignores cancels.
      EXPECT_EQ(shared->readInside[i], cases[i].leftInside);
    }
    if (shared->listed) {
      ASSERT_EQ(shared->devices.size(), std::size_t(kScannerFakeDevices));
      EXPECT_EQ(shared->devices[0].Name, "fake:0");
    }
  }
  // A read left inside the backend comes back once it lets go (a scan that
  // did not end is let go too).
  fake.Release();
  EXPECT_TRUE(fake.Idle());
}

// A page is kept as its lines come and never holds room for more lines
// than it claims: a backend that claims 10000 x 10000 and sends one line
// gives a page of one line that never held room for the claim, and one
// that sends every line it claims gets room for exactly those.
TEST(ScannerTest, APageGrowsWithItsDataNotWithItsClaim) {
  TScannerFakeSane fake;
  ASSERT_TRUE(fake.Loaded());
  const struct {
    const char* what;
    int width, lines;
    long bytes;
    int height;
    std::size_t maxCapacity;
  } cases[] = {
      {"one line of a huge claim", 10000, 10000, 10000, 1, std::size_t(1) << 20},
      {"every line claimed", 1000, 100, 100000, 100, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.Set({SANE_FRAME_GRAY, SANE_TRUE, c.width, c.width, c.lines, 8}, c.bytes);
    TScanPage got;
    TScanHooks hooks;
    hooks.Page = [&](TScanPage& page) {
      got = std::move(page);
      return true;
    };
    EXPECT_EQ(ScanPages("fake:0", TScanSettings(), hooks, nullptr), TScanResult::Done);
    EXPECT_EQ(got.Height, c.height);
    EXPECT_EQ(got.Data.size(), std::size_t(c.width) * std::size_t(c.height));
    EXPECT_LE(got.Data.capacity(), c.maxCapacity);
  }
}

// With no area the device scans its whole glass, not the smaller area it
// starts on; an area given is scanned as given.
TEST(ScannerTest, AFakeDeviceScansItsWholeGlassUnlessGivenAnArea) {
  TScannerFakeSane fake;
  ASSERT_TRUE(fake.Loaded());
  fake.Set({SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 40);
  const struct {
    const char* what;
    double left, top, right, bottom;
    std::vector<double> scanned;
  } cases[] = {
      {"no area", 0, 0, 0, 0, {0, 0, 215.9, 297}},
      {"an empty area", 50, 50, 50, 80, {0, 0, 215.9, 297}},
      {"an area", 5, 150, 100, 290, {5, 150, 100, 290}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TScanSettings settings;
    settings.Left = c.left;
    settings.Top = c.top;
    settings.Right = c.right;
    settings.Bottom = c.bottom;
    ASSERT_EQ(ScanPages("fake:0", settings, TScanHooks()), TScanResult::Done);
    const std::vector<double> area = fake.StartArea(0);
    ASSERT_EQ(area.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(area[std::size_t(i)], c.scanned[std::size_t(i)], 0.001) << i;
  }
}

// A read a stop left inside its backend that comes back after the program
// has begun to end touches nothing freed and calls nothing of the backend.
// Seen in a child: this test program again, which scans, stops, leaves the
// read inside and ends; after every static of it is destroyed, the read is
// let go, and the child's status says what it met.
constexpr const char* kScannerExitChild = "LUMIQA_SCANNER_EXIT_CHILD";

int ScannerTestThreads() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(tasks)) count += e->d_name[0] == '.' ? 0 : 1;
    closedir(tasks);
  }
  return count;
}

// The child's last exit handler: the read comes back, and the thread that
// took it (one thread fewer) must end having called nothing.
void ScannerExitLinger() {
  void* fake = dlopen(LUMIQA_FAKE_SANE, RTLD_NOW | RTLD_NOLOAD);
  const auto release = fake ? reinterpret_cast<void (*)()>(dlsym(fake, "FakeSaneRelease")) : nullptr;
  const auto callsAfterEnd = fake ? reinterpret_cast<int (*)()>(dlsym(fake, "FakeSaneCallsAfterEnd")) : nullptr;
  if (!release || !callsAfterEnd) _exit(4);
  const int threads = ScannerTestThreads();
  release();
  const auto until = TScannerTestClock::now() + std::chrono::seconds(20);
  while (ScannerTestThreads() >= threads) {
    if (TScannerTestClock::now() > until) _exit(5);
    poll(nullptr, 0, 2);
  }
  _exit(callsAfterEnd() == 0 ? 0 : 3);
}

// Registered before any static of the program is made, so it runs after
// all of them are destroyed.
__attribute__((constructor(101))) void ScannerExitChildRole() {
  if (std::getenv(kScannerExitChild)) std::atexit(ScannerExitLinger);
}

TEST(ScannerTest, AReadLeftInsideItsBackendOutlivesTheProgramsEnd) {
  if (std::getenv(kScannerExitChild)) {
    TScannerFakeSane fake;
    if (!fake.Loaded()) std::exit(6);
    fake.Set({SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 40);
    // Back long after the cancel, unless let go.
    fake.Wait(0, 7, 60000);
    TScanHooks hooks;
    hooks.Progress = [](int) { return false; };
    const TScanResult result = ScanPages("fake:0", TScanSettings(), hooks);
    // Only the last exit handler ends the child well.
    std::exit(result == TScanResult::Cancelled ? 7 : 8);
  }
  char folder[] = "/tmp/lumiqa-scanner-exit-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  TChildProgram child;
  child.errorFile = std::string(folder) + "/stderr";
  // A sharded run's shard would leave the child's one test out.
  child.unset = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"};
  const std::string filter = std::string("--gtest_filter=ScannerTest.") +
                             testing::UnitTest::GetInstance()->current_test_info()->name();
  ::setenv(kScannerExitChild, "1", 1);
  std::string why;
  const bool started = child.Start("/proc/self/exe", {filter}, "", &why);
  ::unsetenv(kScannerExitChild);
  ASSERT_TRUE(started) << why;
  const bool ended = child.WaitEnd(60000);
  if (!ended) child.Stop();
  EXPECT_TRUE(ended) << "still running after a minute";
  std::ifstream in(child.errorFile);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(child.ExitStatus()) && WEXITSTATUS(child.ExitStatus()) == 0)
      << "status " << child.ExitStatus() << ": " << said;
  std::filesystem::remove_all(folder);
}

}  // namespace
