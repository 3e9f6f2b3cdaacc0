#include "platform/sys/AviFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/AviBuilder.h"

namespace {

using avibuild::Bytes;

std::string AviPath(const std::string& name) { return std::string(LUMIQA_TEST_DATA) + "/avi/" + name; }

Bytes AviData(const std::string& name) {
  std::ifstream f(AviPath(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::uint32_t Get32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

// A frame's pixels as red, green, blue, top row first, read from the packed
// DIB the library hands out (BI_RGB, bottom-up, 16 bits as 5-5-5).
Bytes AviDibRgb(const void* dib) {
  const auto* p = static_cast<const std::uint8_t*>(dib);
  const int w = int(Get32(p + 4)), h = int(Get32(p + 8)), bits = p[14];
  const std::uint32_t colours = Get32(p + 32);
  EXPECT_EQ(Get32(p), 40u);
  EXPECT_EQ(Get32(p + 16), 0u) << "BI_RGB";
  EXPECT_GT(h, 0) << "bottom-up";
  const std::uint8_t* table = p + 40;
  const std::uint8_t* rows = table + colours * 4;
  const int stride = (w * bits + 31) / 32 * 4;
  EXPECT_EQ(Get32(p + 20), std::uint32_t(stride * h));
  Bytes out;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = rows + std::size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      std::uint8_t r = 0, g = 0, b = 0;
      if (bits <= 8) {
        const int per = 8 / bits;
        const int index = (row[x / per] >> ((per - 1 - x % per) * bits)) & ((1 << bits) - 1);
        EXPECT_LT(std::uint32_t(index), colours);
        b = table[index * 4];
        g = table[index * 4 + 1];
        r = table[index * 4 + 2];
      } else if (bits == 16) {
        const int v = row[x * 2] | (row[x * 2 + 1] << 8);
        auto five = [](int c) { return std::uint8_t((c << 3) | (c >> 2)); };
        r = five((v >> 10) & 31);
        g = five((v >> 5) & 31);
        b = five(v & 31);
      } else {
        const int step = bits / 8;
        b = row[x * step];
        g = row[x * step + 1];
        r = row[x * step + 2];
      }
      out.insert(out.end(), {r, g, b});
    }
  }
  return out;
}

struct AviOpen {
  PAVIFILE File = nullptr;
  PAVISTREAM Stream = nullptr;
  PGETFRAME Frames = nullptr;
  AVISTREAMINFOA Info;
  explicit AviOpen(const std::string& path) {
    if (AVIFileOpenA(&File, path.c_str(), OF_READ, nullptr) != AVIERR_OK) return;
    if (AVIFileGetStream(File, &Stream, streamtypeVIDEO, 0) != AVIERR_OK) return;
    AVIStreamInfo(Stream, &Info, sizeof Info);
    Frames = AVIStreamGetFrameOpen(Stream, nullptr);
  }
  ~AviOpen() {
    if (Frames) AVIStreamGetFrameClose(Frames);
    if (Stream) AVIStreamRelease(Stream);
    if (File) AVIFileRelease(File);
  }
  Bytes Frame(int i) {
    const void* dib = AVIStreamGetFrame(Frames, i);
    return dib ? AviDibRgb(dib) : Bytes();
  }
  int BitCount(int i) {
    const auto* dib = static_cast<const std::uint8_t*>(AVIStreamGetFrame(Frames, i));
    return dib ? dib[14] : 0;
  }
};

constexpr int kAviW = 16, kAviH = 12, kAviFrames = 5;
constexpr std::size_t kAviFrameBytes = kAviW * kAviH * 3;

Bytes ExpectedFrame(const std::string& rgbName, int i) {
  const Bytes all = AviData(rgbName);
  if (all.size() < (i + 1) * kAviFrameBytes) return {};
  return Bytes(all.begin() + i * kAviFrameBytes, all.begin() + (i + 1) * kAviFrameBytes);
}

struct AviFixture {
  const char* File;
  const char* Expected;  // what ffmpeg (djpeg for JPEG frames) decodes
  int Bits;              // of the frames handed out
};
const AviFixture kAviFixtures[] = {
    {"ff_raw24.avi", "ff_raw24.rgb", 24},
    {"ff_raw8.avi", "ff_raw8.rgb", 8},  // palette, rows stored top-down
    {"ff_raw555.avi", "ff_raw555.rgb", 16},
    {"py_rle8.avi", "py_rle8.rgb", 8},  // key and delta frames, an empty chunk
    {"py_rle4.avi", "py_rle4.rgb", 4},  // no index, LIST rec groups, odd JUNK
    {"ff_mjpeg.avi", "ff_mjpeg.djpeg.rgb", 24},
    {"py_mjpeg_nodht.avi", "ff_mjpeg.djpeg.rgb", 24},  // no Huffman tables, offsets from the file's start
};

TEST(AviFile, EveryFixtureFrameMatchesTheReferenceDecode) {
  for (const AviFixture& f : kAviFixtures) {
    SCOPED_TRACE(f.File);
    AviOpen avi(AviPath(f.File));
    ASSERT_NE(avi.Frames, nullptr);
    EXPECT_EQ(avi.Info.dwLength, DWORD(kAviFrames));
    for (int i = 0; i < kAviFrames; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(avi.BitCount(i), f.Bits);
      const Bytes expected = ExpectedFrame(f.Expected, i);
      ASSERT_EQ(expected.size(), kAviFrameBytes);
      EXPECT_EQ(avi.Frame(i), expected);
    }
  }
}

// Backwards, every delta frame is rebuilt from its key frame, not from the
// frame held; sequential reads go on from the frame held.
TEST(AviFile, FramesReadInAnyOrderAreTheSame) {
  for (const char* name : {"py_rle8.avi", "py_rle4.avi", "ff_raw8.avi"}) {
    SCOPED_TRACE(name);
    AviOpen avi(AviPath(name));
    ASSERT_NE(avi.Frames, nullptr);
    const std::string rgb = std::string(name, std::strlen(name) - 4) + ".rgb";
    for (int i : {4, 2, 3, 0, 1, 4, 4, 1}) EXPECT_EQ(avi.Frame(i), ExpectedFrame(rgb, i)) << i;
  }
}

// Frames as cjpeg writes them: grey, progressive, 4:4:4 with restart
// markers, a smaller picture (top-left, the rest black), and one taller
// than the stream's, which cannot be a frame.
TEST(AviFile, MotionJpegFramesOfOtherForms) {
  AviOpen avi(AviPath("py_mjpeg_cjpeg.avi"));
  ASSERT_NE(avi.Frames, nullptr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(avi.BitCount(i), 24) << i;
    EXPECT_EQ(avi.Frame(i), ExpectedFrame("py_mjpeg_cjpeg.djpeg.rgb", i)) << i;
  }
  EXPECT_EQ(AVIStreamGetFrame(avi.Frames, 4), nullptr);
  EXPECT_EQ(avi.Frame(0), ExpectedFrame("py_mjpeg_cjpeg.djpeg.rgb", 0));
}

// ffmpeg's own JPEG decoder upsamples chroma and rounds its IDCT otherwise
// than libjpeg: the same pictures, a few levels apart on average.
TEST(AviFile, MotionJpegFramesAreCloseToFfmpegsDecode) {
  AviOpen avi(AviPath("ff_mjpeg.avi"));
  ASSERT_NE(avi.Frames, nullptr);
  for (int i = 0; i < kAviFrames; ++i) {
    const Bytes ours = avi.Frame(i), theirs = ExpectedFrame("ff_mjpeg.rgb", i);
    ASSERT_EQ(ours.size(), theirs.size());
    long total = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) total += std::abs(int(ours[k]) - int(theirs[k]));
    EXPECT_LT(double(total) / double(ours.size()), 20.0) << i;
  }
}

TEST(AviFile, StreamInfoIsTheStreamHeaders) {
  AviOpen avi(AviPath("ff_raw24.avi"));
  ASSERT_NE(avi.Stream, nullptr);
  const AVISTREAMINFOA& i = avi.Info;
  EXPECT_EQ(i.fccType, streamtypeVIDEO);
  EXPECT_EQ(i.fccHandler, 0u);
  EXPECT_EQ(i.dwScale, 1u);
  EXPECT_EQ(i.dwRate, 25u);
  EXPECT_EQ(i.dwStart, 0u);
  EXPECT_EQ(i.dwLength, 5u);
  EXPECT_EQ(i.dwSuggestedBufferSize, 576u);
  EXPECT_EQ(i.dwQuality, 0xFFFFFFFFu);
  EXPECT_EQ(i.rcFrame, Rect(0, 0, 16, 12));
  EXPECT_EQ(i.dwEditCount, 0u);
  EXPECT_STREQ(i.szName, "");

  // A short buffer gets the record's start only.
  AVISTREAMINFOA part;
  part.dwRate = 777;
  EXPECT_EQ(AVIStreamInfo(avi.Stream, &part, 24), AVIERR_BUFFERTOOSMALL);
  EXPECT_EQ(part.dwScale, 1u);
  EXPECT_EQ(part.dwRate, 777u);
}

TEST(AviFile, StreamNameAndFirstVideoStreamAfterAudio) {
  avibuild::Stream audio;
  audio.Type = "auds";
  audio.Format = Bytes(18, 0);
  audio.Frames = {Bytes(10, 1), Bytes(10, 2)};
  avibuild::Stream video;
  video.Format = avibuild::InfoHeader(2, 1, 24, 0);
  video.Name = std::string(80, 'n');  // longer than the record holds
  video.Scale = 1001;
  video.Rate = 30000;
  video.Frames = {Bytes{1, 2, 3, 4, 5, 6, 0, 0}};
  const avibuild::TempFile file(avibuild::Build({audio, video}));
  AviOpen avi(file.Path());
  ASSERT_NE(avi.Frames, nullptr);
  EXPECT_EQ(avi.Info.dwScale, 1001u);
  EXPECT_EQ(avi.Info.dwRate, 30000u);
  EXPECT_EQ(std::string(avi.Info.szName), std::string(63, 'n'));
  EXPECT_EQ(avi.Frame(0), (Bytes{3, 2, 1, 6, 5, 4}));
  // Any type: the audio stream comes first.
  PAVISTREAM any = nullptr;
  ASSERT_EQ(AVIFileGetStream(avi.File, &any, 0, 0), AVIERR_OK);
  AVISTREAMINFOA info;
  AVIStreamInfo(any, &info, sizeof info);
  EXPECT_EQ(info.fccType, streamtypeAUDIO);
  EXPECT_EQ(AVIStreamGetFrameOpen(any, nullptr), nullptr);
  AVIStreamRelease(any);
  PAVISTREAM none = reinterpret_cast<PAVISTREAM>(1);
  EXPECT_EQ(AVIFileGetStream(avi.File, &none, streamtypeVIDEO, 1), AVIERR_NODATA);
  EXPECT_EQ(none, nullptr);
}

// Frames built by hand: each layout with the pixels it must give.
struct AviLayoutCase {
  const char* Name;
  Bytes Format;
  Bytes Frame;
  int Bits;
  Bytes Rgb;  // 2 x 2 pixels, top row first
};

TEST(AviFile, UncompressedLayouts) {
  const std::vector<AviLayoutCase> cases = {
      {"24-bit top-down", avibuild::InfoHeader(2, -2, 24, 0),
       {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 1, 2, 3, 0, 0}, 24,
       {30, 20, 10, 60, 50, 40, 90, 80, 70, 3, 2, 1}},
      {"32-bit", avibuild::InfoHeader(2, 2, 32, 0),
       {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, 32,
       {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
      {"1-bit, two colours", avibuild::InfoHeader(2, 2, 1, 0, {0x00102030, 0x00A0B0C0}),
       {0x40, 0, 0, 0, 0x80, 0, 0, 0}, 1,
       {0xA0, 0xB0, 0xC0, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0}},
      {"4-bit, table shorter than 16", avibuild::InfoHeader(2, 2, 4, 0, {0x00FF0000, 0x0000FF00}, 2),
       {0x10, 0, 0, 0, 0x0F, 0, 0, 0}, 4,
       {0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0}},  // index 15 is past the table: black
      // 5-6-5 comes out as 24 bits, each field stretched to 0..255.
      {"bit fields 5-6-5", avibuild::InfoHeader(2, 2, 16, 3, {0xF800, 0x07E0, 0x001F}),
       {0xFF, 0xFF, 0x00, 0x00, 0x1F, 0x00, 0xE0, 0x07}, 24,
       {0, 0, 255, 0, 255, 0, 255, 255, 255, 0, 0, 0}},
      {"bit fields 5-5-5 kept as 16 bits", avibuild::InfoHeader(2, 2, 16, 3, {0x7C00, 0x03E0, 0x001F}),
       {0x00, 0x7C, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x00}, 16,
       {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255}},
      {"bit fields 32-bit, red in the low byte", avibuild::InfoHeader(2, 2, 32, 3, {0xFF, 0xFF00, 0xFF0000}),
       {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, 24,
       {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
  };
  for (const AviLayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    avibuild::Stream s;
    s.Format = c.Format;
    s.Frames = {c.Frame};
    const avibuild::TempFile file(avibuild::Build({s}));
    AviOpen avi(file.Path());
    ASSERT_NE(avi.Frames, nullptr);
    EXPECT_EQ(avi.BitCount(0), c.Bits);
    EXPECT_EQ(avi.Frame(0), c.Rgb);
  }
}

// A run-length stream: delta frames skip pixels that keep the frame before,
// a key frame starts again from black, runs are clipped to the row.
TEST(AviFile, RunLengthDeltaAndKeyFrames) {
  avibuild::Stream s;
  s.Format = avibuild::InfoHeader(4, 2, 8, 1, {0x000000, 0x0000FF, 0x00FF00, 0xFF0000});
  s.Frames = {
      Bytes{4, 1, 0, 0, 4, 2, 0, 1},        // bottom row 1, top row 2
      Bytes{0, 2, 1, 1, 2, 3, 0, 1},        // jump to (1, top), two pixels of 3
      Bytes{},                              // empty: frame 1 again
      Bytes{0, 3, 1, 2, 3, 0, 9, 3, 0, 1},  // key: a literal, then a run past the row's end
  };
  s.Keys = {true, false, false, true};
  const avibuild::TempFile file(avibuild::Build({s}));
  AviOpen avi(file.Path());
  ASSERT_NE(avi.Frames, nullptr);
  const Bytes blue{0, 0, 255}, green{0, 255, 0}, red{255, 0, 0}, black{0, 0, 0};
  auto row = [](std::initializer_list<Bytes> px) {
    Bytes out;
    for (const Bytes& p : px) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  EXPECT_EQ(avi.Frame(0), row({green, green, green, green, blue, blue, blue, blue}));
  const Bytes one = row({green, red, red, green, blue, blue, blue, blue});
  EXPECT_EQ(avi.Frame(1), one);
  EXPECT_EQ(avi.Frame(2), one);
  EXPECT_EQ(avi.Frame(3), row({black, black, black, black, blue, green, red, red}));
  EXPECT_EQ(avi.Frame(1), one);
}

TEST(AviFile, LengthIsTheFramesTheFileHolds) {
  avibuild::Stream s;
  s.Format = avibuild::InfoHeader(1, 1, 24, 0);
  s.Frames = {Bytes{1, 2, 3, 0}, Bytes{4, 5, 6, 0}};
  for (std::int64_t claimed : {0, 1, 2, 1000000}) {
    s.Length = claimed;
    const avibuild::TempFile file(avibuild::Build({s}));
    AviOpen avi(file.Path());
    ASSERT_NE(avi.Frames, nullptr);
    EXPECT_EQ(avi.Info.dwLength, claimed == 1 ? 1u : 2u) << claimed;
    EXPECT_EQ(AVIStreamGetFrame(avi.Frames, LONG(avi.Info.dwLength)), nullptr);
    EXPECT_EQ(AVIStreamGetFrame(avi.Frames, -1), nullptr);
  }
}

// Without an index the movi list is walked. Empty chunks among the frames
// keep their places, each showing the frame before it; a list of twenty
// thousand empty chunks is not counted out to its end.
TEST(AviFile, AWalkKeepsEmptyChunksAmongFramesButNotEndlessOnes) {
  avibuild::Stream s;
  s.Format = avibuild::InfoHeader(1, 1, 24, 0);
  s.Frames = {Bytes{1, 2, 3, 0}, Bytes{}, Bytes{}, Bytes{4, 5, 6, 0}};
  avibuild::Options walk;
  walk.IndexKind = avibuild::Index::None;
  {
    const avibuild::TempFile file(avibuild::Build({s}, walk));
    AviOpen avi(file.Path());
    ASSERT_NE(avi.Frames, nullptr);
    EXPECT_EQ(avi.Info.dwLength, 4u);
    EXPECT_EQ(avi.Frame(2), (Bytes{3, 2, 1}));
    EXPECT_EQ(avi.Frame(3), (Bytes{6, 5, 4}));
  }
  s.Frames.assign(20'000, Bytes{});
  s.Frames.push_back(Bytes{4, 5, 6, 0});
  const avibuild::TempFile file(avibuild::Build({s}, walk));
  AviOpen avi(file.Path());
  ASSERT_NE(avi.Frames, nullptr);
  EXPECT_LT(avi.Info.dwLength, 20'000u);
  EXPECT_EQ(AVIStreamGetFrame(avi.Frames, 0), nullptr);
}

// The empty chunks the walk lets pass are counted beyond the frames, not in
// all: 5,000 frames each followed by an empty chunk, twice the spare empty
// chunks a walk allows, are walked to the end, the last empty chunk
// showing the last frame.
TEST(AviFile, AWalkTakesAnEmptyChunkAfterEveryFrameToTheEnd) {
  constexpr int kFrames = 5'000;
  avibuild::Stream s;
  s.Format = avibuild::InfoHeader(1, 1, 24, 0);
  for (int k = 0; k < kFrames; ++k) {
    s.Frames.push_back(Bytes{std::uint8_t(k), std::uint8_t(k >> 8), 7, 0});
    s.Frames.push_back(Bytes{});
  }
  avibuild::Options walk;
  walk.IndexKind = avibuild::Index::None;
  const avibuild::TempFile file(avibuild::Build({s}, walk));
  AviOpen avi(file.Path());
  ASSERT_NE(avi.Frames, nullptr);
  EXPECT_EQ(avi.Info.dwLength, std::uint32_t(2 * kFrames));
  const Bytes last{7, std::uint8_t((kFrames - 1) >> 8), std::uint8_t(kFrames - 1)};
  EXPECT_EQ(avi.Frame(2 * kFrames - 2), last);
  EXPECT_EQ(avi.Frame(2 * kFrames - 1), last);
}

TEST(AviFile, HandlesStayValidUntilTheLastRelease) {
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, AviPath("ff_raw24.avi").c_str(), OF_READ, nullptr), AVIERR_OK);
  PAVISTREAM stream = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
  PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(AVIFileRelease(file), 1u);    // the stream holds it
  EXPECT_EQ(AVIStreamRelease(stream), 1u);  // the frame reader holds it
  EXPECT_NE(AVIStreamGetFrame(frames, 4), nullptr);
  EXPECT_EQ(AVIStreamGetFrameClose(frames), AVIERR_OK);
}

TEST(AviFile, OpenRefusesWhatItCannotRead) {
  PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
  EXPECT_EQ(AVIFileOpenA(&file, "/nonexistent/lumiqa.avi", OF_READ, nullptr), AVIERR_FILEOPEN);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(AVIFileOpenA(&file, "/tmp", OF_READ, nullptr), AVIERR_FILEOPEN);
  EXPECT_NE(AVIFileOpenA(&file, AviPath("ff_raw24.avi").c_str(), 1 /* write */, nullptr), AVIERR_OK);
  EXPECT_EQ(file, nullptr);
  const std::string fifo = "/tmp/lumiqa-avi-fifo-" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(AVIFileOpenA(&file, fifo.c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);  // and does not block
  ::unlink(fifo.c_str());
}

// Damaged files: open fails, no reader is given, or single frames are nil;
// never a read outside the file.
TEST(AviFile, DamagedFiles) {
  avibuild::Stream good;
  good.Format = avibuild::InfoHeader(2, 2, 24, 0);
  good.Frames = {Bytes(16, 7), Bytes(16, 8)};
  const Bytes base = avibuild::Build({good});
  auto find = [&](const Bytes& b, const char* id) {
    for (std::size_t i = 0; i + 4 <= b.size(); ++i)
      if (std::memcmp(&b[i], id, 4) == 0) return i;
    return std::size_t(0);
  };
  auto put32 = [](Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
  };
  enum Outcome { NoOpen, NoReader, NoFrames, SecondNil, BothFrames };
  struct Case {
    const char* Name;
    Bytes File;
    Outcome Expect;
  };
  std::vector<Case> cases;
  {
    Bytes b = base;
    b[8] = 'X';
    cases.push_back({"not AVI", b, NoOpen});
  }
  {
    Bytes b = base;
    put32(b, find(b, "hdrl") - 4, 0x7FFFFFF0);
    cases.push_back({"header list past the end", b, NoOpen});
  }
  {
    Bytes b = base;
    b.resize(find(b, "hdrl") + 60);
    cases.push_back({"cut inside the headers", b, NoOpen});
  }
  {
    avibuild::Stream none = good;
    none.Type = "auds";
    cases.push_back({"no video stream", avibuild::Build({none}), NoReader});
  }
  {
    Bytes b = avibuild::Build({});
    cases.push_back({"no streams", b, NoOpen});
  }
  for (const auto& [w, h] : {std::pair{100000, 100000}, std::pair{0, 2}, std::pair{2, 0}, std::pair{-2, 2},
                             std::pair{2, INT32_MIN}}) {
    avibuild::Stream s = good;
    s.Format = avibuild::InfoHeader(w, h, 24, 0);
    cases.push_back({"absurd dimensions", avibuild::Build({s}), NoReader});
  }
  {
    avibuild::Stream s = good;
    s.Format = avibuild::InfoHeader(2, 2, 12, 0);
    cases.push_back({"12 bits", avibuild::Build({s}), NoReader});
  }
  {
    avibuild::Stream s = good;
    s.Format = avibuild::InfoHeader(2, 2, 16, 3, {0xF0F0, 0x0F00, 0x000F});
    cases.push_back({"masks with gaps", avibuild::Build({s}), NoReader});
  }
  {
    avibuild::Stream s = good;
    s.Format = avibuild::InfoHeader(2, 2, 24, 0x64697663 /* cvid */);
    cases.push_back({"unknown codec", avibuild::Build({s}), NoReader});
  }
  {
    avibuild::Stream s = good;
    s.Format = Bytes(20, 0);
    cases.push_back({"short format", avibuild::Build({s}), NoReader});
  }
  {
    Bytes b = base;
    put32(b, find(b, "idx1") + 8 + 16 + 8, 0xFFFFFFF0);  // second entry's offset
    cases.push_back({"index offset outside movi", b, SecondNil});
  }
  {
    Bytes b = base;
    put32(b, find(b, "idx1") + 8 + 16 + 12, 0x7FFFFFFF);  // second entry's size
    cases.push_back({"index size past the end", b, SecondNil});
  }
  {
    Bytes b = base;
    put32(b, find(b, "idx1") + 4, 0x7FFFFFF0);
    cases.push_back({"index count past the end: the entries there are", b, BothFrames});
  }
  {
    avibuild::Stream s = good;
    s.Frames = {Bytes(16, 7), Bytes(13, 8)};  // the last row's padding may be left out, not its pixels
    cases.push_back({"short uncompressed frame", avibuild::Build({s}), SecondNil});
  }
  {
    Bytes b = base;
    b.resize(b.size() - 32 - 8 - 10);  // no index, the last frame cut
    cases.push_back({"cut in the last frame", b, SecondNil});
  }
  {
    avibuild::Stream s = good;
    s.Format = avibuild::InfoHeader(2, 2, 24, 0x47504A4D /* MJPG */);
    s.Frames = {Bytes{0xFF, 0xD8, 0xFF, 0xD9}, Bytes(40, 0xFF)};
    cases.push_back({"JPEG frames without pictures", avibuild::Build({s}), NoFrames});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const avibuild::TempFile file(c.File);
    PAVIFILE f = nullptr;
    const HRESULT opened = AVIFileOpenA(&f, file.Path().c_str(), OF_READ, nullptr);
    if (c.Expect == NoOpen) {
      EXPECT_NE(opened, AVIERR_OK);
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_EQ(opened, AVIERR_OK);
    AviOpen avi(file.Path());
    if (c.Expect == NoReader) {
      EXPECT_EQ(avi.Frames, nullptr);
    } else {
      ASSERT_NE(avi.Frames, nullptr);
      if (c.Expect == NoFrames) {
        for (LONG i = 0; i < 3; ++i) EXPECT_EQ(AVIStreamGetFrame(avi.Frames, i), nullptr) << i;
      } else if (c.Expect == BothFrames) {
        EXPECT_EQ(avi.Frame(1), Bytes(12, 8));
      } else {
        EXPECT_NE(AVIStreamGetFrame(avi.Frames, 0), nullptr);
        EXPECT_EQ(AVIStreamGetFrame(avi.Frames, 1), nullptr);
      }
    }
    AVIFileRelease(f);
  }
}

TEST(AviFile, FramePixelLimitRefusesLargerPictures) {
  AviSetMaxFramePixels(16 * 12 - 1);
  {
    AviOpen avi(AviPath("ff_raw24.avi"));
    EXPECT_EQ(avi.Frames, nullptr);
  }
  AviSetMaxFramePixels(0);
  AviOpen avi(AviPath("ff_raw24.avi"));
  EXPECT_NE(avi.Frames, nullptr);
}

}  // namespace
