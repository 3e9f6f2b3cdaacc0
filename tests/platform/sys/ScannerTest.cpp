// Scanning through SANE's test backend, configured by each test alone.
#include "platform/sys/Scanner.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sane/sane.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
    }
  }
  ~TScannerFakeSane() {
    if (useReader_) useReader_(0);
    if (release_) release_();
    if (idle_) idle_(60);
    if (wait_) wait_(0);
    ScannerSetLibraryName(nullptr);
    if (library_) dlclose(library_);
  }
  TScannerFakeSane(const TScannerFakeSane&) = delete;
  TScannerFakeSane& operator=(const TScannerFakeSane&) = delete;
  bool Loaded() const { return set_ && useReader_ && readerSeen_ && wait_ && release_ && idle_; }
  void Set(const SANE_Parameters& p, long bytes, SANE_Int overstate = 0, int noise = 0) {
    set_(&p, bytes, overstate, noise);
  }
  void UseReader(bool on) { useReader_(on ? 1 : 0); }
  // How the next pages' reads wait (see FakeSane.cpp), and the end of every wait.
  void Wait(int mode) { wait_(mode); }
  void Release() { release_(); }
  // True once no read waits inside the backend (within a minute).
  bool Idle(int seconds = 60) { return idle_(seconds) != 0; }
  // The cancellation type the last page's reader found, and whether it was stopped.
  std::pair<int, bool> ReaderSeen() const {
    int type = -1, stopped = 0;
    readerSeen_(&type, &stopped);
    return {type, stopped != 0};
  }

 private:
  using TSet = void (*)(const SANE_Parameters*, long, SANE_Int, int);
  using TUseReader = void (*)(int);
  using TReaderSeen = void (*)(int*, int*);
  using TWait = void (*)(int);
  using TRelease = void (*)();
  using TIdle = int (*)(int);
  void* library_ = nullptr;
  TSet set_ = nullptr;
  TUseReader useReader_ = nullptr;
  TReaderSeen readerSeen_ = nullptr;
  TWait wait_ = nullptr;
  TRelease release_ = nullptr;
  TIdle idle_ = nullptr;
};

// What a test thread and a scan thread share, with a bounded wait: twenty
// seconds are a safety net, not a timing.
struct TScannerEvents {
  std::mutex lock;
  std::condition_variable changed;
  template <class F>
  bool WaitFor(F done) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), done);
  }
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
// read that never comes back, in reads that each bring nothing, on a
// descriptor that never gets ready),
// the progress hook is still asked while the percentage stands still and
// its stop ends the scan; meanwhile another thread's device list is served.
TEST(ScannerTest, AStopEndsTheScanWhateverTheBackendWaitsOn) {
  TScannerFakeSane fake;
  ASSERT_TRUE(fake.Loaded());
  const struct {
    const char* what;
    int wait;
    bool leftInside;  // a read stays inside the backend after the stop
  } cases[] = {
      {"a read waiting for the cancel", 1, false}, {"a read that never comes back", 2, true},
      {"reads bringing nothing", 3, false},        {"a descriptor never ready", 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake.Set({SANE_FRAME_GRAY, SANE_TRUE, 10, 10, 4, 8}, 40);
    fake.Wait(c.wait);
    TScannerEvents events;
    int calls = 0, callsAfterStop = 0;
    bool stop = false, scanned = false, listed = false;
    TScanResult result = TScanResult::Done;
    TScanHooks hooks;
    hooks.Progress = [&](int) {
      const std::lock_guard<std::mutex> hold(events.lock);
      ++calls;
      if (stop) ++callsAfterStop;
      events.changed.notify_all();
      return !stop;
    };
    std::thread scan([&] {
      const TScanResult r = ScanPages("fake:0", TScanSettings(), hooks, nullptr);
      const std::lock_guard<std::mutex> hold(events.lock);
      result = r;
      scanned = true;
      events.changed.notify_all();
    });
    // No data moves the percentage: a second call is the hook asked anyway.
    EXPECT_TRUE(events.WaitFor([&] { return calls >= 2; }));
    std::vector<TScannerDevice> devices;
    std::thread list([&] {
      std::vector<TScannerDevice> found = ScannerDevices();
      const std::lock_guard<std::mutex> hold(events.lock);
      devices = std::move(found);
      listed = true;
      events.changed.notify_all();
    });
    EXPECT_TRUE(events.WaitFor([&] { return listed; }));
    {
      const std::lock_guard<std::mutex> hold(events.lock);
      stop = true;
    }
    const bool ended = events.WaitFor([&] { return scanned; });
    EXPECT_TRUE(ended);
    // The cancel came from the waiting side: no read waits on unless the
    // backend ignores cancels.
    EXPECT_EQ(fake.Idle(0), !c.leftInside);
    // A scan that did not end is let go before the threads are joined.
    fake.Release();
    scan.join();
    list.join();
    EXPECT_EQ(result, TScanResult::Cancelled);
    EXPECT_EQ(callsAfterStop, 1);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].Name, "fake:0");
    // A read left inside the backend comes back once it lets go.
    EXPECT_TRUE(fake.Idle());
    fake.Wait(0);
  }
}

// A page is kept as its lines come: a backend that claims 10000 x 10000
// and sends one line gives a page of one line that never held room for
// the claim.
TEST(ScannerTest, APageGrowsWithItsDataNotWithItsClaim) {
  TScannerFakeSane fake;
  ASSERT_TRUE(fake.Loaded());
  fake.Set({SANE_FRAME_GRAY, SANE_TRUE, 10000, 10000, 10000, 8}, 10000);
  TScanPage got;
  TScanHooks hooks;
  hooks.Page = [&](TScanPage& page) {
    got = std::move(page);
    return true;
  };
  EXPECT_EQ(ScanPages("fake:0", TScanSettings(), hooks, nullptr), TScanResult::Done);
  EXPECT_EQ(got.Height, 1);
  EXPECT_EQ(got.Data.size(), 10000u);
  EXPECT_LT(got.Data.capacity(), std::size_t(1) << 20);
}

}  // namespace
