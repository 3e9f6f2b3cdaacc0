// AVI frames through the I/O component: the open, read and close entry
// points, LoadFromFile of .avi names, the block's fields, and failures
// reported through the abort flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "tests/imaging/io/formats/FixtureFiles.h"
#include "tests/support/AviBuilder.h"

namespace {

using avibuild::Bytes;

// Every fixture file holds five frames of 16 x 12 pixels.
constexpr int kIOAviFrames = 5;
// 16 x 12 pixels at 3 bytes each is 576 bytes a frame.
constexpr std::size_t kIOAviFrameBytes = 16 * 12 * 3;

std::string IOAviPath(const std::string& name) { return std::string(LUMIQA_TEST_DATA) + "/avi/" + name; }

// Cuts frame i out of the fixture's concatenated RGB reference, so frame 2 is bytes 1152 to 1727.
// A file too short for the frame gives an empty result, and the comparison then fails instead of
// reading past the end.
Bytes IOAviExpected(const std::string& rgb, int i) {
  const Bytes all = iofix::File("avi", rgb);
  if (all.size() < (i + 1) * kIOAviFrameBytes) return {};
  return Bytes(all.begin() + i * kIOAviFrameBytes, all.begin() + (i + 1) * kIOAviFrameBytes);
}

class IOAvi : public ::testing::Test {
 protected:
  void SetUp() override { StartImagingLibrary(); }
  void TearDown() override { EndImagingLibrary(); }
};

// Counts OnFinishWork calls, so a test can check that each load or read reports completion exactly
// once.
struct IOAviEvents {
  int finished = 0;
  void Attach(TPictoraIO& io) {
    io.OnFinishWork = [this](TObject*) { ++finished; };
  }
};

struct IOAviFile {
  const char* Name;
  const char* Expected;
  int BitsPerSample, SamplesPerPixel;
};

// The two MJPEG fixtures, with and without Huffman tables, must decode to the same reference
// pixels. Whatever the file's sample layout, the image is RGB24, while the block's fields describe
// the file's frames.
TEST_F(IOAvi, EveryFrameOfEveryFixtureBecomesA24BitImage) {
  const IOAviFile files[] = {
      {"ff_raw24.avi", "ff_raw24.rgb", 8, 3},       {"ff_raw8.avi", "ff_raw8.rgb", 8, 1},
      {"ff_raw555.avi", "ff_raw555.rgb", 8, 3},     {"py_rle8.avi", "py_rle8.rgb", 8, 1},
      {"py_rle4.avi", "py_rle4.rgb", 4, 1},         {"ff_mjpeg.avi", "ff_mjpeg.djpeg.rgb", 8, 3},
      {"py_mjpeg_nodht.avi", "ff_mjpeg.djpeg.rgb", 8, 3},
  };
  for (const IOAviFile& f : files) {
    SCOPED_TRACE(f.Name);
    TPictoraIO io(nullptr);
    ASSERT_EQ(io.OpenAviFile(IOAviPath(f.Name)), kIOAviFrames);
    TIOParamsVals* p = io.Parameters();
    EXPECT_EQ(p->AviFrameCount, kIOAviFrames);
    // The frame delay stays 0 until a frame has been read.
    EXPECT_EQ(p->AviFrameDelay, 0);
    EXPECT_EQ(p->FileName, IOAviPath(f.Name));
    EXPECT_EQ(p->FileType, 0);
    for (int i = 0; i < kIOAviFrames; ++i) {
      SCOPED_TRACE(i);
      io.ReadAviFrame(i);
      EXPECT_FALSE(io.Aborting);
      ASSERT_EQ(io.Image()->GetPixelFormat(), vqRGB24);
      EXPECT_EQ(iofix::Pixels(*io.Image()), IOAviExpected(f.Expected, i));
      EXPECT_EQ(p->BitsPerSample, f.BitsPerSample);
      EXPECT_EQ(p->SamplesPerPixel, f.SamplesPerPixel);
      EXPECT_EQ(p->Width, 16);
      EXPECT_EQ(p->Height, 12);
      EXPECT_EQ(p->DpiX(), kIODefaultDpi);
      EXPECT_EQ(p->DpiY(), kIODefaultDpi);
      EXPECT_EQ(p->AviFrameDelay, 40);
    }
    io.CloseAviFile();
  }
}

TEST_F(IOAvi, LoadFromFileReadsTheFirstFrameAndClosesTheFile) {
  TPictoraIO io(nullptr);
  // The colour map is cleared first, so a count of 0 afterwards shows the load added none.
  io.Parameters()->SetColorMap(nullptr, 0);
  IOAviEvents events;
  events.Attach(io);
  io.LoadFromFile(IOAviPath("ff_raw8.avi"));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(events.finished, 1);
  EXPECT_EQ(iofix::Pixels(*io.Image()), IOAviExpected("ff_raw8.rgb", 0));
  // The image is 24-bit, the block describes the file's 8-bit frame.
  EXPECT_EQ(io.Image()->GetPixelFormat(), vqRGB24);
  EXPECT_EQ(io.Parameters()->BitsPerSample, 8);
  EXPECT_EQ(io.Parameters()->SamplesPerPixel, 1);
  EXPECT_EQ(io.Parameters()->FileType, ioAVI);
  EXPECT_EQ(io.Parameters()->FileName, IOAviPath("ff_raw8.avi"));
  EXPECT_EQ(io.Parameters()->ColorMapCount(), 0);
  // Closed: no frame can be read any more.
  io.ReadAviFrame(1);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(iofix::Pixels(*io.Image()), IOAviExpected("ff_raw8.rgb", 0));
}

TEST_F(IOAvi, AFramePastTheBudgetIsRefused) {
  // The fixtures' frames are 16 x 12.
  const std::uint64_t all = 16 * 12;
  // The frame has 192 pixels: a limit of exactly 192 lets it through, and 191 refuses it and
  // leaves the image empty.
  for (auto [most, refused] : {std::pair{all, false}, std::pair{all - 1, true}}) {
    TVQResourceBudget budget;
    budget.MaxPixels = most;
    TVQBudgetScope scope(budget);
    TPictoraIO io(nullptr);
    io.LoadFromFile(IOAviPath("ff_raw8.avi"));
    EXPECT_EQ(io.Aborting, refused) << most;
    EXPECT_EQ(io.Image()->IsEmpty(), refused) << most;
  }
}

TEST_F(IOAvi, FrameDelayFromRateAndScale) {
  struct Case {
    std::uint32_t Scale, Rate;
    int Delay;
  };
  // A rate or scale of 0 would divide by zero: no frame time.
  for (const Case& c : {Case{1, 25, 40}, Case{1001, 30000, 33}, Case{1, 1, 1000}, Case{0, 25, 0}, Case{1, 0, 0},
                        Case{0xFFFFFFFF, 1, INT32_MAX}}) {
    SCOPED_TRACE(c.Rate);
    avibuild::Stream s;
    // The frame is a single 24-bit pixel, 3 bytes plus one padding byte to fill a 4-byte row.
    s.Format = avibuild::InfoHeader(1, 1, 24, 0);
    s.Scale = c.Scale;
    s.Rate = c.Rate;
    s.Frames = {Bytes{1, 2, 3, 0}};
    const avibuild::TempFile file(avibuild::Build({s}));
    TPictoraIO io(nullptr);
    ASSERT_EQ(io.OpenAviFile(file.Path()), 1);
    EXPECT_EQ(io.AviStreamInfo().dwRate, c.Rate);
    io.ReadAviFrame(0);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.Parameters()->AviFrameDelay, c.Delay);
  }
}

TEST_F(IOAvi, AFrameOutsideTheFileReadsNothingAndFinishes) {
  TPictoraIO io(nullptr);
  ASSERT_EQ(io.OpenAviFile(IOAviPath("ff_raw24.avi")), kIOAviFrames);
  // A frame is read first so the image has known contents. The out-of-range indices -1 and 5 must
  // each abort, report completion, and leave those contents alone.
  io.ReadAviFrame(2);
  const Bytes before = iofix::Pixels(*io.Image());
  IOAviEvents events;
  events.Attach(io);
  for (int index : {-1, kIOAviFrames}) {
    io.ReadAviFrame(index);
    EXPECT_TRUE(io.Aborting) << index;
  }
  EXPECT_EQ(events.finished, 2);
  EXPECT_EQ(iofix::Pixels(*io.Image()), before);
}

TEST_F(IOAvi, OneBitFramesStayOneBit) {
  avibuild::Stream s;
  // The frame is 3 x 1 at 1 bit with a black and white palette. 0xA0 is 10100000, so the pixels
  // are white, black, white, and the row is padded to 4 bytes.
  s.Format = avibuild::InfoHeader(3, 1, 1, 0, {0x000000, 0xFFFFFF});
  s.Frames = {Bytes{0xA0, 0, 0, 0}};
  const avibuild::TempFile file(avibuild::Build({s}));
  TPictoraIO io(nullptr);
  ASSERT_EQ(io.OpenAviFile(file.Path()), 1);
  io.ReadAviFrame(0);
  ASSERT_EQ(io.Image()->GetPixelFormat(), vqBits1);
  EXPECT_EQ(iofix::Pixels(*io.Image()), (Bytes{255, 255, 255, 0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(io.Parameters()->BitsPerSample, 1);
  EXPECT_EQ(io.Parameters()->SamplesPerPixel, 1);
}

TEST_F(IOAvi, AFileWithoutVideoGivesNoFramesAndCloseReleasesNothing) {
  avibuild::Stream audio;
  audio.Type = "auds";
  audio.Format = Bytes(18, 0);
  audio.Frames = {Bytes(8, 1)};
  const avibuild::TempFile file(avibuild::Build({audio}));
  TPictoraIO io(nullptr);
  // A file holding only an audio stream opens with no frames and the abort flag set. Closing it
  // twice is allowed, and a read afterwards still aborts.
  EXPECT_EQ(io.OpenAviFile(file.Path()), 0);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.Parameters()->AviFrameCount, 0);
  io.CloseAviFile();
  io.CloseAviFile();
  io.ReadAviFrame(0);
  EXPECT_TRUE(io.Aborting);
}

// A damaged or unreadable video leaves the image as it was and the flag
// set, whether read through LoadFromFile or frame by frame.
TEST_F(IOAvi, DamagedFilesEndWithTheAbortFlag) {
  avibuild::Stream good;
  good.Format = avibuild::InfoHeader(2, 2, 24, 0);
  // At 2 x 2 pixels, a 24-bit row of 6 bytes is padded to 8, so 16 bytes make a full frame. The
  // short case's 5 bytes do not.
  good.Frames = {Bytes(16, 7)};
  Bytes truncatedHeaders = avibuild::Build({good});
  truncatedHeaders.resize(60);
  avibuild::Stream huge = good;
  huge.Format = avibuild::InfoHeader(1 << 20, 1 << 20, 24, 0);
  avibuild::Stream shortFrame = good;
  shortFrame.Frames = {Bytes(5, 7)};
  avibuild::Stream noFrames = good;
  noFrames.Frames = {};
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"not RIFF", Bytes(64, 'x')},
      {"headers cut", truncatedHeaders},
      {"absurd dimensions", avibuild::Build({huge})},
      {"short frame", avibuild::Build({shortFrame})},
      {"no frames", avibuild::Build({noFrames})},
      {"no streams", avibuild::Build({})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const avibuild::TempFile file(bytes);
    const std::string path = file.Path() + ".avi";
    // The .avi ending is what makes LoadFromFile treat the file as AVI.
    ASSERT_EQ(std::rename(file.Path().c_str(), path.c_str()), 0);
    TPictoraIO io(nullptr);
    // A 3-pixel-wide image is set first, so a width of 3 afterwards shows the failed load left it
    // as it was.
    io.Image()->Allocate(3, 3, vqRGB24);
    IOAviEvents events;
    events.Attach(io);
    io.LoadFromFile(path);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(events.finished, 1);
    EXPECT_EQ(io.Image()->GetWidth(), 3);
    // The file is read a second way, frame by frame. When opening already fails, the flag is set
    // by OpenAviFile.
    if (io.OpenAviFile(path) > 0) io.ReadAviFrame(0);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.Image()->GetWidth(), 3);
    std::remove(path.c_str());
  }
}

// With Asynchronous set and a caller's bitmap, a frame read runs on an I/O
// thread while the file stays open.
TEST_F(IOAvi, AFrameReadFollowsTheAsynchronousRule) {
  TVQBitmap target;
  TPictoraIO io(nullptr);
  io.SetAttachedBitmap(&target);
  ASSERT_EQ(io.OpenAviFile(IOAviPath("py_rle8.avi")), kIOAviFrames);
  io.Asynchronous = true;
  IOAviEvents events;
  events.Attach(io);
  io.ReadAviFrame(4);
  // Waits for the I/O thread to finish before the counter and target bitmap are checked.
  io.WaitThreads(false);
  EXPECT_EQ(events.finished, 1);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(iofix::Pixels(target), IOAviExpected("py_rle8.rgb", 4));
  // LoadFromFile reads its frame on the calling thread and closes the file.
  io.LoadFromFile(IOAviPath("py_rle4.avi"));
  // No I/O thread is left afterwards, because LoadFromFile read on the calling thread.
  EXPECT_EQ(io.IOThreadCount(), 0);
  EXPECT_EQ(events.finished, 2);
  EXPECT_EQ(iofix::Pixels(target), IOAviExpected("py_rle4.rgb", 0));
}

}  // namespace
