// Scanner parameters and the acquisition holders: scanning through SANE's
// test backend (set up by the tests alone), and no capture service, so the
// capture holder never connects.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/acquire/vqds.h"
#include "imaging/io/acquire/vqtwain.h"
#include "imaging/io/acquire/vqwia.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/component/vqmio.h"
#include "tests/imaging/io/component/MioTestView.h"
#include "tests/support/MissingPackage.h"
#include "tests/support/SaneTestBackend.h"

namespace {

// Stands in for the multi-image component, which the parameters recognise
// by its class name.
class TAcqFakeMio : public TComponent {
 public:
  TAcqFakeMio() : TComponent(nullptr) {}
  // Reporting this class name is all the fake does.
  std::string ClassName() const override { return "TPictoraMIO"; }
};

// Checks each field against what Reset gives. Only MultiPage, MultiPage2 and the third entry of
// Flags3 depend on multiPage.
void AcqExpectResetValues(TVQTWainParams& t, bool multiPage) {
  EXPECT_EQ(t.Setting1, 1);
  EXPECT_EQ(t.Setting2, 0);
  EXPECT_EQ(t.Flags1[0] + t.Flags1[1], 0);
  EXPECT_DOUBLE_EQ(t.Gamma, 2.2);
  for (auto s : t.Settings3) EXPECT_EQ(s, 0);
  EXPECT_EQ(t.MultiPage, multiPage);
  EXPECT_EQ(t.Flag2, 1);
  for (auto s : t.Settings4) EXPECT_EQ(s, 0);
  EXPECT_EQ(t.Flags3[0], 1);
  EXPECT_EQ(t.Flags3[1], 0);
  EXPECT_EQ(t.Flags3[2], multiPage ? 1 : 0);
  EXPECT_EQ(t.Flags3[3], 0);
  EXPECT_EQ(t.Threshold, 128);
  EXPECT_EQ(t.Settings5[0] + t.Settings5[1], 0);
  EXPECT_EQ(t.MultiPage2, multiPage);
  for (auto& s : t.Texts) EXPECT_EQ(s, "");
  EXPECT_EQ(t.Setting6, 0);
  EXPECT_EQ(t.Setting7, 0);
  EXPECT_EQ(t.Text2, "");
  // Reset also empties the capability list, all six double lists and all three integer lists.
  EXPECT_EQ(t.Capabilities()->Count(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.DoubleList(i).Count(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.IntegerList(i).Count(), 0);
}

TEST(TwainParamsTest, ResetGivesTheTableAndFreesTheCapabilities) {
  TPictoraIO io(nullptr);
  ASSERT_NE(io.TWainParams(), nullptr);
  TVQTWainParams& t = *io.TWainParams();
  EXPECT_EQ(t.Owner(), &io);
  // The constructor alone already gives the reset values.
  AcqExpectResetValues(t, false);
  EXPECT_EQ(t.Connection.State, 0);

  t.Setting1 = 9;
  t.Gamma = 1;
  t.Threshold = 3;
  t.Texts[2] = "x";
  t.Flags3[0] = 0;
  t.Capabilities()->Add(std::malloc(64));  // freed by Reset (the leak checker watches)
  const double d = 1.5;
  const std::int32_t n = 7;
  t.DoubleList(5).Add(&d);
  t.IntegerList(2).Add(&n);
  // Set only to show that Reset leaves the connection alone.
  t.Connection.State = 4;
  t.Reset();
  AcqExpectResetValues(t, false);
  EXPECT_EQ(t.Connection.State, 4);  // Reset leaves the connection alone
  // Back to its starting value before io and its parameters are destroyed.
  t.Connection.State = 0;
}

TEST(TwainParamsTest, MultiImageOwnerSetsTheMultiPageFlags) {
  TAcqFakeMio owner;
  // Owned by the fake, so the multi-page fields come out set.
  TVQTWainParams t(&owner);
  AcqExpectResetValues(t, true);
}

// Freeing the parameters closes what a session left: the source manager is
// unloaded and the log says so; with no log file nothing is written.
TEST(TwainParamsTest, DestructionCleansUpAndLogs) {
  // The process id keeps runs in parallel from sharing one log file.
  const std::string log = testing::TempDir() + "twain_" + std::to_string(getpid()) + ".log";
  std::remove(log.c_str());
  // TwainLogFileName is global. It is set before the two objects are destroyed and cleared after.
  TwainLogFileName = log;
  {
    TVQTWainParams t(nullptr);
    // Any loadable library gives a real handle for the destructor to unload; libm is used.
    t.Connection.SourceManager = dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(t.Connection.SourceManager, nullptr);
    // With a handle and state 3, destruction unloads the source manager and logs Unload OK.
    t.Connection.State = 3;
  }
  {
    // With no handle the destructor logs the same two steps but reports that nothing was unloaded.
    TVQTWainParams nothing(nullptr);
  }
  TwainLogFileName.clear();
  std::ifstream in(log);
  std::vector<std::string> messages;
  // Only the text after the first " : " is kept, so the prefix drops off while later " : " in a
  // message stay.
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find(" : ");
    ASSERT_NE(at, std::string::npos) << line;
    messages.push_back(line.substr(at + 3));
  }
  // Two pairs per destroyed object: first the one holding libm, then the empty one.
  const std::vector<std::string> expected = {"DestroyProxyWindow",
                                             "  DestroyProxyWindow : not destroyed, for future uses",
                                             "VQTW_UnloadSourceManager",
                                             "  VQTW_UnloadSourceManager : Unload OK",
                                             "DestroyProxyWindow",
                                             "  DestroyProxyWindow : not destroyed, for future uses",
                                             "VQTW_UnloadSourceManager",
                                             "  VQTW_UnloadSourceManager not Unloaded, for future uses"};
  EXPECT_EQ(messages, expected);
  std::remove(log.c_str());

  TVQTwainConnection c;
  c.SourceManager = dlopen("libm.so.6", RTLD_NOW);
  c.State = 3;
  // Called directly with a null log argument and no log file name set.
  TwainCleanup(c, nullptr);
  EXPECT_EQ(c.SourceManager, nullptr);
  // Cleanup clears the handle and drops the state to 1.
  EXPECT_EQ(c.State, 1);
  std::ifstream none(log);
  // The file was removed above, and nothing wrote it again.
  EXPECT_FALSE(none.good());  // no log file name: nothing written
}

// Starts the SANE test backend, or skips the test as a missing package when libsane is absent.
#define ACQ_REQUIRE_SANE()                                                                          \
  do {                                                                                              \
    if (!lumiqa_test::StartSaneTestBackend()) LUMIQA_SKIP_MISSING_PACKAGE("libsane1 is not installed"); \
  } while (0)

// Makes the machine one without libsane for a scope.
class TAcqNoLibsane {
 public:
  // Points the scanner loader at a library name that cannot be found. Passing nullptr in the
  // destructor undoes this.
  TAcqNoLibsane() { ScannerSetLibraryName("libsane-not-on-this-machine.so.1"); }
  ~TAcqNoLibsane() { ScannerSetLibraryName(nullptr); }
  // Not copyable, so the override is undone exactly once.
  TAcqNoLibsane(const TAcqNoLibsane&) = delete;
  TAcqNoLibsane& operator=(const TAcqNoLibsane&) = delete;
};

TEST(WiaTest, OneHolderListingTheScannersAndTheComponentsProgress) {
  ACQ_REQUIRE_SANE();
  TPictoraIO io(nullptr);
  // Created on first use, and the same holder is returned after that.
  TVQWia* wia = io.GetWia();
  ASSERT_NE(wia, nullptr);
  EXPECT_EQ(io.GetWia(), wia);
  EXPECT_EQ(wia->Owner(), &io);
  EXPECT_EQ(wia->Devices()->Count(), 0);  // not read until asked
  EXPECT_NE(wia->DeviceManager(), nullptr);
  // The test backend offers two devices, test:0 and test:1.
  EXPECT_EQ(wia->FillDevices(), 2);
  ASSERT_EQ(wia->Devices()->Count(), 2);
  EXPECT_EQ(wia->Device(1)->Name, "test:1");
  EXPECT_EQ(wia->Device(0)->Vendor, "Noname");
  // An index past the end gives null.
  EXPECT_EQ(wia->Device(2), nullptr);
  EXPECT_EQ(wia->Flag, 1);
  EXPECT_FALSE(VQOleInitialized);

  std::vector<int> seen;
  TObject* sender = nullptr;
  io.OnProgress = [&](TObject* s, int percent) {
    sender = s;
    seen.push_back(percent);
  };
  // Progress passes the percent to OnProgress and returns false once Aborting is set. The callback
  // still runs, so 60 is recorded.
  EXPECT_TRUE(wia->Progress(30));
  io.Aborting = true;
  EXPECT_FALSE(wia->Progress(60));
  // WiaProgress on the component behaves the same way.
  EXPECT_FALSE(io.WiaProgress(70));
  EXPECT_EQ(seen, (std::vector<int>{30, 60, 70}));
  EXPECT_EQ(sender, &io);
}

TEST(AcquireTest, TheSourceListAndTheChoiceOfSource) {
  ACQ_REQUIRE_SANE();
  TPictoraIO io(nullptr);
  EXPECT_EQ(io.AcquireSources(), (std::vector<std::string>{"test:0", "test:1"}));
  EXPECT_TRUE(io.SelectAcquireSource("test:1"));
  EXPECT_EQ(io.TWainParams()->AcquireSource, "test:1");
  // An unknown name is refused and the earlier choice stays.
  EXPECT_FALSE(io.SelectAcquireSource("test:9"));
  EXPECT_EQ(io.TWainParams()->AcquireSource, "test:1");
  // Reset clears the chosen source.
  io.TWainParams()->Reset();
  EXPECT_EQ(io.TWainParams()->AcquireSource, "");
}

// Five inches square from (1, 1) at 75 dpi: 375 x 375 pixels.
void AcqSetPage(TVQTWainParams& t, TVQAcquirePixelType type) {
  // Frame units are inches: 6 - 1 = 5 inches x 75 dpi = 375 pixels.
  t.Resolution = 75;
  t.PixelType = type;
  t.AcquireFrameLeft = 1;
  t.AcquireFrameTop = 1;
  t.AcquireFrameRight = 6;
  t.AcquireFrameBottom = 6;
}

// The device's own options for the next scans of test:0 and test:1.
void AcqSetDeviceOptions(std::vector<std::pair<std::string, std::string>> options) {
  // Runs one-page scans so both devices take these options for the scans that follow. Tests pass
  // an empty list to go back to plain options.
  TScanSettings settings;
  settings.Options = lumiqa_test::SaneTestOptions(std::move(options));
  settings.MaxPages = 1;
  for (const char* device : {"test:0", "test:1"}) ASSERT_EQ(ScanPages(device, settings, TScanHooks()), TScanResult::Done);
}

// Each colour choice gives its format at the frame's size and resolution,
// with the page's pixels: compared with the same scan taken from the
// scanner service directly (the colour pattern shows channel order, the
// solid pictures what black is in each format).
TEST(AcquireTest, ColourGreyAndBlackAndWhiteFillTheImage) {
  ACQ_REQUIRE_SANE();
  struct {
    TVQAcquirePixelType type;
    const char* picture;
    TVQPixelFormat format;
    int bits, samples;
  } cases[] = {
      {vqapColor, "Color pattern", vqRGB24, 8, 3},       {vqapGrey, "Color pattern", vqGray8, 8, 1},
      {vqapBlackWhite, "Grid", vqBits1, 1, 1},           {vqapColor, "Solid black", vqRGB24, 8, 3},
      {vqapBlackWhite, "Solid black", vqBits1, 1, 1},   {vqapBlackWhite, "Solid white", vqBits1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " type " + std::to_string(int(c.type)));
    AcqSetDeviceOptions({{"test-picture", c.picture}});
    TPictoraIO io(nullptr);
    AcqSetPage(*io.TWainParams(), c.type);
    // Scans into io.Image and fills io.Parameters.
    ASSERT_TRUE(io.Acquire());
    EXPECT_FALSE(io.Aborting);
    TVQBitmap& image = *io.Image();
    ASSERT_EQ(image.GetWidth(), 375);
    ASSERT_EQ(image.GetHeight(), 375);
    EXPECT_EQ(image.GetPixelFormat(), c.format);
    const TIOParamsVals& block = *io.Parameters();
    EXPECT_EQ(block.DpiX(), 75);
    EXPECT_EQ(block.DpiY(), 75);
    EXPECT_EQ(block.Width, 375);
    EXPECT_EQ(block.BitsPerSample, c.bits);
    EXPECT_EQ(block.SamplesPerPixel, c.samples);

    TScanSettings same;
    same.Resolution = 75;
    // The same request in the scanner's own terms. Its frame is in millimetres: 25.4 is 1 inch and
    // 6 x 25.4 is 6 inches.
    same.Color = c.type == vqapColor ? TScanColor::Color : c.type == vqapGrey ? TScanColor::Grey : TScanColor::Lineart;
    same.Left = same.Top = 25.4;
    same.Right = same.Bottom = 6 * 25.4;
    TScanPage page;
    TScanHooks hooks;
    // Keeps the page it is handed; returning true accepts it.
    hooks.Page = [&](TScanPage& p) {
      page = std::move(p);
      return true;
    };
    ASSERT_EQ(ScanPages("", same, hooks), TScanResult::Done);
    ASSERT_EQ(page.Width, 375);
    int wrong = 0;
    // Every seventh row is compared across all 375 columns.
    for (int y = 0; y < 375; y += 7)
      for (int x = 0; x < 375; ++x) {
        const std::uint8_t* row = page.Data.data() + std::size_t(y) * page.RowBytes;
        const TRGBPixel got = image.GetPixelRGB(x, y);
        TRGBPixel want;
        if (page.Pixels == TScanPixels::RGB24) {
          // The scanner's row bytes are given in reverse order, since TRGBPixel takes blue first.
          want = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        } else if (page.Pixels == TScanPixels::Grey8) {
          want = {row[x], row[x], row[x]};
        } else {
          // Lineart packs 8 pixels per byte, most significant bit first, and a set bit is black.
          const Byte v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
          want = {v, v, v};
        }
        wrong += got == want ? 0 : 1;
      }
    EXPECT_EQ(wrong, 0);
    if (std::string(c.picture) == "Solid black") {
      EXPECT_EQ(image.GetPixelRGB(374, 374), TRGBPixel{});
    }
    if (std::string(c.picture) == "Solid white") {
      EXPECT_EQ(image.GetPixelRGB(0, 0), (TRGBPixel{255, 255, 255}));
    }
  }
  // Back to plain options for later tests.
  AcqSetDeviceOptions({});
}

// The feeder's pages become entries of the multi-image view, each with its
// block; the count asked for and the budget's frames bound them.
TEST(AcquireTest, TheFeedersPagesBecomeEntries) {
  ACQ_REQUIRE_SANE();
  AcqSetDeviceOptions({});
  struct {
    int pageCount;
    std::int32_t maxFrames;
    int expected;
  } cases[] = {{0, 10'000, 10}, {4, 10'000, 4}, {0, 3, 3}};
  // Page count 0 takes everything the feeder gives, here 10. A count of 4 caps it, and a MaxFrames
  // of 3 caps it through the budget.
  for (const auto& c : cases) {
    TVQResourceBudget budget = VQResourceBudget();
    budget.MaxFrames = c.maxFrames;
    // The budget with MaxFrames changed applies inside this scope.
    TVQBudgetScope scope(budget);
    TMioTestView view;
    TPictoraMIO mio(nullptr);
    mio.SetAttachedMView(&view);
    ASSERT_TRUE(mio.SelectAcquireSource("test:1"));
    TVQTWainParams& t = *mio.TWainParams();
    AcqSetPage(t, vqapGrey);
    t.FeederEnabled = true;
    t.AcquirePageCount = c.pageCount;
    int progress100 = 0;
    // Counts finished pages: each page reports 100 once.
    mio.OnProgress = [&](TObject*, int percent) { progress100 += percent == 100 ? 1 : 0; };
    EXPECT_TRUE(mio.Acquire());
    ASSERT_EQ(view.GetImageCount(), c.expected);
    EXPECT_EQ(mio.ParamsCount(), c.expected);
    EXPECT_EQ(progress100, c.expected);
    for (int i = 0; i < c.expected; ++i) {
      EXPECT_EQ(view.entries[std::size_t(i)].image->GetPixelFormat(), vqGray8);
      EXPECT_EQ(mio.GetParams(i)->Height, 375);
      EXPECT_EQ(mio.GetParams(i)->DpiX(), 75);
    }
    mio.SetAttachedMView(nullptr);
  }
  // The single-image component hands every page to OnAcquireBitmap.
  TPictoraIO io(nullptr);
  AcqSetPage(*io.TWainParams(), vqapColor);
  io.TWainParams()->FeederEnabled = true;
  int pages = 0;
  io.OnAcquireBitmap = [&](TObject*, TVQBitmap* bitmap, bool& handled) {
    pages += bitmap->GetWidth() == 375 ? 1 : 0;
    handled = true;
  };
  EXPECT_TRUE(io.Acquire());
  // With the page count left at 0, the ten feeder pages each reach the callback at full width.
  EXPECT_EQ(pages, 10);
}

// Setting Aborting in OnProgress stops the scan mid-page: the image keeps
// its picture, Aborting stays set, and the scanner is free for the next
// acquisition.
TEST(AcquireTest, AbortingMidPageStopsCleanly) {
  ACQ_REQUIRE_SANE();
  // Reading in 4096-byte pieces makes one page report progress several times.
  AcqSetDeviceOptions({{"read-limit", "1"}, {"read-limit-size", "4096"}});
  TPictoraIO io(nullptr);
  io.Image()->Allocate(7, 5, vqRGB24);
  AcqSetPage(*io.TWainParams(), vqapColor);
  io.TWainParams()->FeederEnabled = true;
  std::vector<int> seen;
  io.OnProgress = [&](TObject*, int percent) {
    seen.push_back(percent);
    // Stops once progress reaches 40 percent, partway through the first page.
    if (percent >= 40) io.Aborting = true;
  };
  EXPECT_FALSE(io.Acquire());
  EXPECT_TRUE(io.Aborting);
  // The 7 by 5 placeholder survives the aborted scan.
  EXPECT_EQ(io.Image()->GetWidth(), 7);
  ASSERT_FALSE(seen.empty());
  EXPECT_LT(seen.back(), 100);
  EXPECT_EQ(io.GetWia()->LastResult, TScanResult::Cancelled);

  // A second run with no callback and no feeder must succeed, so the first run must have released
  // the scanner.
  io.OnProgress = nullptr;
  io.TWainParams()->FeederEnabled = false;
  EXPECT_TRUE(io.Acquire());
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.Image()->GetWidth(), 375);
  AcqSetDeviceOptions({});
}

// A stop that comes once a page has been handed on (Aborting set, or a
// stop requested, as the page arrives) keeps that page and ends the feeder
// there; the result says the pages came.
TEST(AcquireTest, AStopAfterAPageKeepsItAndSaysSo) {
  ACQ_REQUIRE_SANE();
  AcqSetDeviceOptions({});
  const struct {
    const char* what;
    bool feeder, request;
    int stopAt;
  } cases[] = {
      {"Aborting set as the only page arrives", false, false, 1},
      {"a stop requested as the only page arrives", false, true, 1},
      {"Aborting set as the feeder's second page arrives", true, false, 2},
      {"a stop requested as the feeder's second page arrives", true, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPictoraIO io(nullptr);
    io.Image()->Allocate(7, 5, vqRGB24);
    AcqSetPage(*io.TWainParams(), vqapGrey);
    io.TWainParams()->FeederEnabled = c.feeder;
    ASSERT_TRUE(io.SelectAcquireSource("test:1"));
    int pages = 0;
    io.OnAcquireBitmap = [&](TObject*, TVQBitmap*, bool&) {
      // Earlier pages pass untouched; the stop comes on page stopAt.
      if (++pages < c.stopAt) return;
      if (c.request)
        io.GetWia()->RequestStop();
      else
        io.Aborting = true;
    };
    EXPECT_TRUE(io.Acquire());
    // Aborting ends false even when the callback set it, because a page had already come.
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(pages, c.stopAt);
    EXPECT_EQ(io.GetWia()->LastResult, TScanResult::Done);
    EXPECT_EQ(io.Image()->GetWidth(), 375);
  }
}

// Another thread may stop an acquisition while the device is read: the
// page being read is dropped, within a second, and the image keeps its
// picture. (Read whole, the slow page would take seconds.)
TEST(AcquireTest, AStopFromAnotherThreadDropsThePageBeingRead) {
  ACQ_REQUIRE_SANE();
  TScanSettings slow;
  slow.Options = lumiqa_test::SaneTestOptions(
      {{"read-limit", "1"}, {"read-limit-size", "64"}, {"read-delay", "1"}, {"read-delay-duration", "2000"}});
  TScanHooks setOnly;
  setOnly.Progress = [](int) { return false; };
  // The hook refuses at once, so this scan only leaves the slow options on test:0.
  ASSERT_EQ(ScanPages("test:0", slow, setOnly), TScanResult::Cancelled);

  TPictoraIO io(nullptr);
  io.Image()->Allocate(7, 5, vqRGB24);
  AcqSetPage(*io.TWainParams(), vqapGrey);
  ASSERT_TRUE(io.SelectAcquireSource("test:0"));
  TVQWia* wia = io.GetWia();
  std::mutex lock;
  std::condition_variable changed;
  bool progressed = false;
  std::chrono::steady_clock::time_point stoppedAt;
  // Signals the stopper on the first progress report, under the lock.
  io.OnProgress = [&](TObject*, int) {
    const std::lock_guard<std::mutex> hold(lock);
    progressed = true;
    changed.notify_all();
  };
  std::thread stopper([&] {
    std::unique_lock<std::mutex> hold(lock);
    // Waits up to 20 s; the predicate guards against a wakeup that comes early or was missed.
    changed.wait_for(hold, std::chrono::seconds(20), [&] { return progressed; });
    // The clock starts when the stop is requested.
    stoppedAt = std::chrono::steady_clock::now();
    wia->RequestStop();
  });
  const bool acquired = io.Acquire();
  const auto endedAt = std::chrono::steady_clock::now();
  // Joined before stoppedAt is read.
  stopper.join();
  EXPECT_FALSE(acquired);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(wia->LastResult, TScanResult::Cancelled);
  EXPECT_EQ(io.Image()->GetWidth(), 7);
  // Acquire must return within a second of the request, well short of one 2000 ms delay.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - stoppedAt).count(), 1000);
  AcqSetDeviceOptions({});
}

// A page past the pixel budget is refused before anything is allocated;
// the image keeps its picture.
TEST(AcquireTest, APageOverTheBudgetIsRefused) {
  ACQ_REQUIRE_SANE();
  AcqSetDeviceOptions({});
  TVQResourceBudget budget = VQResourceBudget();
  // One row short of the 375 by 375 page.
  budget.MaxPixels = 375 * 374;
  TVQBudgetScope scope(budget);
  TPictoraIO io(nullptr);
  io.Image()->Allocate(7, 5, vqRGB24);
  AcqSetPage(*io.TWainParams(), vqapColor);
  EXPECT_FALSE(io.Acquire());
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.GetWia()->LastResult, TScanResult::BadData);
  EXPECT_EQ(io.Image()->GetWidth(), 7);
}

// A feeder scan that fails after its first page keeps that page and still
// reports the failure.
TEST(AcquireTest, AFailureAfterTheFirstPageSetsAborting) {
  ACQ_REQUIRE_SANE();
  AcqSetDeviceOptions({});
  // The scope wraps the budget change made inside the callback.
  TVQBudgetScope scope(VQResourceBudget());
  TPictoraIO io(nullptr);
  AcqSetPage(*io.TWainParams(), vqapGrey);
  io.TWainParams()->FeederEnabled = true;
  int pages = 0;
  io.OnAcquireBitmap = [&](TObject*, TVQBitmap*, bool&) {
    // The next page no longer fits.
    if (++pages == 1) {
      TVQResourceBudget tight = VQResourceBudget();
      tight.MaxPixels = 1000;
      // 1000 pixels is far below 375 x 375, so the second page is refused.
      SetVQResourceBudget(tight);
    }
  };
  EXPECT_FALSE(io.Acquire());
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(io.GetWia()->LastResult, TScanResult::BadData);
  // The first page stays in the image.
  EXPECT_EQ(io.Image()->GetWidth(), 375);
}

// Without libsane: no device manager, no sources, and an acquisition that
// says so through Aborting.
TEST(AcquireTest, WithoutLibsaneNothingIsListedOrAcquired) {
  // libsane cannot be loaded for as long as missing lives.
  TAcqNoLibsane missing;
  TPictoraIO io(nullptr);
  TVQWia* wia = io.GetWia();
  EXPECT_EQ(wia->DeviceManager(), nullptr);
  EXPECT_EQ(wia->Devices()->Count(), 0);
  EXPECT_TRUE(io.AcquireSources().empty());
  EXPECT_FALSE(io.SelectAcquireSource("test:0"));
  io.Image()->Allocate(7, 5, vqRGB24);
  EXPECT_FALSE(io.Acquire());
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(wia->LastResult, TScanResult::NoLibrary);
  EXPECT_EQ(io.Image()->GetWidth(), 7);
  TMioTestView view;
  TPictoraMIO mio(nullptr);
  mio.SetAttachedMView(&view);
  // The multi-image component fails the same way and adds no entries.
  EXPECT_FALSE(mio.Acquire());
  EXPECT_TRUE(mio.Aborting);
  EXPECT_EQ(view.GetImageCount(), 0);
  mio.SetAttachedMView(nullptr);
}

class TAcqViewIO : public TPictoraIO {
 public:
  TAcqViewIO() : TPictoraIO(nullptr) {}
  // Returns whatever view holds at the time of the call.
  HWND ViewWindow() override { return view; }
  HWND view = nullptr;
};

TEST(DirectShowTest, NotifiesTheViewOnlyWhenOneIsAttachedAtCreation) {
  TAcqViewIO io;
  TVQDirectShow* ds = io.GetDirectShow();
  ASSERT_NE(ds, nullptr);
  EXPECT_FALSE(ds->Connected());
  EXPECT_EQ(ds->NotifyWindow(), nullptr);
  EXPECT_EQ(ds->VideoInputs.Count() + ds->AudioInputs.Count() + ds->VideoFormats.Count() + ds->VideoCodecs.Count() +
                ds->InputPins.Count(),
            0);
  // A non-null handle value used only for comparison.
  io.view = reinterpret_cast<HWND>(std::uintptr_t{0x1234});
  // The holder is created once; later calls return it without looking at the view again.
  EXPECT_EQ(io.GetDirectShow(), ds);
  EXPECT_EQ(ds->NotifyWindow(), nullptr);  // created before the view

  TAcqViewIO withView;
  withView.view = io.view;
  TVQDirectShow* seen = withView.GetDirectShow();
  EXPECT_EQ(seen->NotifyWindow(), io.view);
  EXPECT_EQ(seen->NewFrameMessage(), 0x1F59u);
  EXPECT_EQ(seen->EventMessage(), 0x1F5Au);
  EXPECT_FALSE(seen->Connected());
}

}  // namespace
