#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

// The test support first: JpegDecodeBands.h brings jpeglib's TRUE and
// FALSE macros, which the framework's own constants must come before.
#include "tests/platform/graphics/jpeg/JpegTestSupport.h"
#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/graphics/jpeg/JpegDecodeBands.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/core/Exceptions.h"
#include "tests/support/ThreadCount.h"

// After the project headers: jpeglib defines TRUE and FALSE as macros.
#include <jpeglib.h>

#include "tests/platform/graphics/jpeg/JpegRefEncode.h"

namespace {


// ---- Files made with libjpeg ------------------------------------------------

struct DecodeBandsFile {
  const char* name;
  int width, height;
  int components;       // 1 grey, 3 YCbCr, 4 YCCK (Adobe marker)
  int h, v;             // luma sampling factors
  unsigned restartMcus;  // 0: restartRows instead
  int restartRows;
  bool bands;  // a clean file of this shape is decoded in bands at 8 threads
};

extern "C" void DecodeBandsQuiet(j_common_ptr) {}

// Texture and edges, so that every interval holds a different amount of data.
// Made once for each size: several files share one.
const std::vector<std::uint8_t>& DecodeBandsSamples(int w, int h, int components) {
  static std::map<std::tuple<int, int, int>, std::vector<std::uint8_t>> made;
  std::vector<std::uint8_t>& px = made[{w, h, components}];
  if (!px.empty()) return px;
  px.resize(std::size_t(w) * h * components);
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const int edge = ((x / 13 + y / 11 + c) & 1) ? 180 : 40;
        const int value = edge + (x * (c + 1) + y * (3 - c)) % 50 + int(seed >> 28);
        px[(std::size_t(y) * w + x) * components + c] = std::uint8_t(std::clamp(value, 0, 255));
      }
  return px;
}

bool DecodeBandsEncodeInto(const DecodeBandsFile& f, const std::uint8_t* px, unsigned char** buf, unsigned long* size,
                     jpeg_compress_struct* ci, TJpegRefError* err) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(ci);
  jpeg_mem_dest(ci, buf, size);
  ci->image_width = JDIMENSION(f.width);
  ci->image_height = JDIMENSION(f.height);
  ci->input_components = f.components;
  ci->in_color_space = f.components == 1 ? JCS_GRAYSCALE : f.components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(ci);
  if (f.components == 4) jpeg_set_colorspace(ci, JCS_YCCK);
  jpeg_set_quality(ci, 90, TRUE);
  ci->comp_info[0].h_samp_factor = f.h;
  ci->comp_info[0].v_samp_factor = f.v;
  for (int c = 1; c < f.components; ++c) ci->comp_info[c].h_samp_factor = ci->comp_info[c].v_samp_factor = 1;
  ci->restart_interval = f.restartMcus;
  ci->restart_in_rows = f.restartMcus ? 0 : f.restartRows;
  jpeg_start_compress(ci, TRUE);
  while (ci->next_scanline < ci->image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(px) + std::size_t(ci->next_scanline) * f.width * f.components;
    jpeg_write_scanlines(ci, &row, 1);
  }
  jpeg_finish_compress(ci);
  return true;
}

std::vector<std::uint8_t> DecodeBandsEncode(const DecodeBandsFile& f) {
  const std::vector<std::uint8_t>& px = DecodeBandsSamples(f.width, f.height, f.components);
  jpeg_compress_struct ci;
  TJpegRefError err;
  ci.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegRefErrorExit;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const bool ok = DecodeBandsEncodeInto(f, px.data(), &buf, &size, &ci, &err);
  jpeg_destroy_compress(&ci);
  EXPECT_TRUE(ok);
  std::vector<std::uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

// ---- Decodes compared whole -------------------------------------------------

struct DecodeBandsResult {
  bool failed = false;
  std::string error;
  bool dataEnded = false;
  int width = 0, height = 0, bits = 0;
  std::vector<std::uint8_t> rows;  // with 3 bytes of padding a row, bottom-up as a DIB
};

bool operator==(const DecodeBandsResult& a, const DecodeBandsResult& b) {
  return a.failed == b.failed && a.error == b.error && a.dataEnded == b.dataEnded && a.width == b.width &&
         a.height == b.height && a.bits == b.bits && a.rows == b.rows;
}

std::ostream& operator<<(std::ostream& os, const DecodeBandsResult& r) {
  if (r.failed) return os << "failure \"" << r.error << "\"";
  return os << r.width << "x" << r.height << "x" << r.bits << (r.dataEnded ? ", data ended" : "");
}

// Decodes with the given thread count, from memory or through a reader in
// pieces of `chunk` bytes (0: from memory). Padding bytes must survive.
DecodeBandsResult DecodeBandsRun(const std::vector<std::uint8_t>& data, int threads, const TJpegDecodeOptions& o,
                        std::size_t chunk = 0) {
  TThreadCountScope forced(threads);
  DecodeBandsResult r;
  std::ptrdiff_t pitch = 0;
  const TJpegAllocate allocate = [&](int w, int h, int bits) {
    r.width = w;
    r.height = h;
    r.bits = bits;
    pitch = std::ptrdiff_t(w) * (bits / 8) + 3;
    r.rows.assign(std::size_t(pitch) * std::size_t(h), 0xA5);
    return TJpegRows{r.rows.data() + (h - 1) * pitch, -pitch};
  };
  try {
    if (!chunk) {
      r.dataEnded = DecodeJpegInto(data.data(), data.size(), o, allocate).DataEnded;
    } else {
      r.dataEnded = DecodeJpegInto(ChunkedJpegReader(data.data(), data.size(), chunk), o, allocate).DataEnded;
    }
  } catch (const std::exception& e) {
    r.failed = true;
    r.error = e.what();
  }
  for (int y = 0; y < r.height && !r.failed; ++y)
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(r.rows[std::size_t(y * pitch + pitch - 3 + i)], 0xA5) << "padding of row " << y;
  return r;
}

TJpegDecodeOptions DecodeBandsOptions(bool fast, bool grey, bool colour) {
  TJpegDecodeOptions o;
  o.Fast = fast;
  o.Grayscale = grey;
  o.Colour = colour;
  return o;
}

// The tall ones are high enough for fifteen or sixteen bands at 8 threads;
// 301 pixels make 19 MCUs of 16 a row (38 of 8), which 5 and 7 do not
// divide, and end in a partial MCU.
const DecodeBandsFile kDecodeBandsFiles[] = {
    {"4:2:0, 1 MCU", 301, 1001, 3, 2, 2, 1, 0, true},
    {"4:2:0, a row", 301, 1001, 3, 2, 2, 0, 1, true},
    {"4:2:0, 3 rows", 301, 1001, 3, 2, 2, 0, 3, true},
    {"4:2:0, 7 MCUs (not a divisor of the row)", 301, 1001, 3, 2, 2, 7, 0, true},
    {"4:2:2, 5 MCUs", 301, 1001, 3, 2, 1, 5, 0, true},
    {"4:4:4, a row", 301, 1001, 3, 1, 1, 0, 1, true},
    {"4:4:0, 1 MCU", 301, 1001, 3, 1, 2, 1, 0, true},
    {"4:2:0, narrow, 5 MCUs", 17, 300, 3, 2, 2, 5, 0, true},
    {"4:4:4, one block", 8, 8, 3, 1, 1, 1, 0, false},
    {"grey, a row", 301, 1001, 1, 1, 1, 0, 1, true},
    {"grey, 3 rows", 17, 300, 1, 1, 1, 0, 3, true},
    {"grey 2x2, 1 MCU", 301, 203, 1, 2, 2, 1, 0, true},
    {"4:1:1, 2 MCUs", 301, 203, 3, 4, 1, 2, 0, true},
    {"YCCK, a row", 301, 203, 4, 1, 1, 0, 1, true},
    {"YCCK 2x2, 1 MCU", 301, 203, 4, 2, 2, 1, 0, true},
};

// ---- Tests ------------------------------------------------------------------

TEST(JpegDecodeBands, EveryThreadCountGivesTheSequentialBytes) {
  for (const DecodeBandsFile& f : kDecodeBandsFiles) {
    const std::vector<std::uint8_t> data = DecodeBandsEncode(f);
    struct Option {
      const char* name;
      TJpegDecodeOptions o;
    };
    const Option options[] = {{"default", DecodeBandsOptions(false, false, false)},
                              {"fast", DecodeBandsOptions(true, false, false)},
                              {"grey", DecodeBandsOptions(false, true, false)},
                              {"colour", DecodeBandsOptions(false, false, true)}};
    for (const Option& option : options) {
      SCOPED_TRACE(::testing::Message() << f.name << ", " << f.width << "x" << f.height << ", " << option.name);
      const DecodeBandsResult one = DecodeBandsRun(data, 1, option.o);
      ASSERT_FALSE(one.failed) << one.error;
      // A few threads, two and three in turn (four and six bands), so each
      // file meets both; and many.
      const int few = (&option - options) % 2 ? 3 : 2;
      for (int threads : {few, 8}) {
        const std::uint64_t before = JpegBandDecodes();
        EXPECT_EQ(DecodeBandsRun(data, threads, option.o), one) << threads << " threads";
        if (threads == 8) {
          EXPECT_EQ(JpegBandDecodes() > before, f.bands) << "decoded in bands";
        }
      }
    }
  }
}

// libjpeg itself, on one thread, as a reference independent of the codec.
bool DecodeBandsRefInto(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>* rgb, jpeg_decompress_struct* ci,
                  TJpegRefError* err) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(ci);
  jpeg_mem_src(ci, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(ci, TRUE);
  ci->out_color_space = JCS_RGB;
  jpeg_start_decompress(ci);
  rgb->resize(std::size_t(ci->output_width) * ci->output_height * 3);
  while (ci->output_scanline < ci->output_height) {
    JSAMPROW row = rgb->data() + std::size_t(ci->output_scanline) * ci->output_width * 3;
    jpeg_read_scanlines(ci, &row, 1);
  }
  jpeg_finish_decompress(ci);
  return true;
}

// djpeg's PPM of the file when djpeg is installed, else libjpeg called here.
std::vector<std::uint8_t> DecodeBandsReference(const std::vector<std::uint8_t>& data, int width, int height) {
  const std::string base = ::testing::TempDir() + "jpeg-bands-" + std::to_string(::getpid());
  if (std::system("djpeg -version >/dev/null 2>&1") == 0) {
    if (FILE* f = std::fopen((base + ".jpg").c_str(), "wb")) {
      std::fwrite(data.data(), 1, data.size(), f);
      std::fclose(f);
      const std::string cmd = "djpeg -ppm -outfile " + base + ".ppm " + base + ".jpg";
      const bool ran = std::system(cmd.c_str()) == 0;
      std::vector<std::uint8_t> ppm;
      if (FILE* in = std::fopen((base + ".ppm").c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(in)) != EOF) ppm.push_back(std::uint8_t(c));
        std::fclose(in);
      }
      std::remove((base + ".jpg").c_str());
      std::remove((base + ".ppm").c_str());
      const std::size_t pixels = std::size_t(width) * height * 3;
      if (ran && ppm.size() >= pixels) return std::vector<std::uint8_t>(ppm.end() - std::ptrdiff_t(pixels), ppm.end());
      ADD_FAILURE() << "djpeg failed";
      return {};
    }
  }
  jpeg_decompress_struct ci;
  TJpegRefError err;
  ci.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegRefErrorExit;
  err.pub.output_message = DecodeBandsQuiet;
  std::vector<std::uint8_t> rgb;
  EXPECT_TRUE(DecodeBandsRefInto(data, &rgb, &ci, &err));
  jpeg_destroy_decompress(&ci);
  return rgb;
}

TEST(JpegDecodeBands, BandsGiveThePixelsOfAnotherDecoder) {
  const DecodeBandsFile f{"4:2:0, a row", 1203, 1001, 3, 2, 2, 0, 1, true};
  const std::vector<std::uint8_t> data = DecodeBandsEncode(f);
  const std::uint64_t before = JpegBandDecodes();
  const DecodeBandsResult bands = DecodeBandsRun(data, 8, {});
  ASSERT_GT(JpegBandDecodes(), before);
  const std::vector<std::uint8_t> ref = DecodeBandsReference(data, f.width, f.height);
  ASSERT_EQ(ref.size(), std::size_t(f.width) * f.height * 3);
  const std::size_t pitch = std::size_t(f.width) * 3 + 3;
  int wrong = 0;
  for (int y = 0; y < f.height; ++y) {
    const std::uint8_t* row = bands.rows.data() + std::size_t(f.height - 1 - y) * pitch;
    for (int x = 0; x < f.width; ++x)
      for (int c = 0; c < 3; ++c) wrong += row[3 * x + c] != ref[(std::size_t(y) * f.width + x) * 3 + 2 - c];
  }
  EXPECT_EQ(wrong, 0);
}

// Positions of the restart markers in a file (the code bytes).
std::vector<std::size_t> DecodeBandsMarkers(const std::vector<std::uint8_t>& data) {
  std::size_t sos = 0;
  while (sos + 1 < data.size() && !(data[sos] == 0xFF && data[sos + 1] == 0xDA)) ++sos;
  std::vector<std::size_t> at;
  for (std::size_t i = sos + 2; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] >= 0xD0 && data[i + 1] <= 0xD7) at.push_back(i + 1);
  return at;
}

// A small picture with many intervals; each damage is decoded at one thread
// count of three in turn, so every count still meets many kinds of damage.
TEST(JpegDecodeBands, DamagedFilesDecodeAsTheyDoSequentially) {
  const std::uint64_t bandsBefore = JpegBandDecodes();
  for (const DecodeBandsFile& f : {DecodeBandsFile{"4:2:0, a row", 101, 400, 3, 2, 2, 0, 1, true},
                             DecodeBandsFile{"grey, 1 MCU", 151, 400, 1, 1, 1, 1, 0, true}}) {
    const std::vector<std::uint8_t> good = DecodeBandsEncode(f);
    const std::vector<std::size_t> rst = DecodeBandsMarkers(good);
    ASSERT_GT(rst.size(), 20u);
    const std::size_t mid = rst[rst.size() / 2], late = rst[rst.size() * 7 / 8];
    struct Damage {
      std::string name;
      std::vector<std::uint8_t> data;
    };
    std::vector<Damage> damages;
    auto add = [&](std::string name, auto change) {
      std::vector<std::uint8_t> d = good;
      change(d);
      damages.push_back({std::move(name), std::move(d)});
    };
    for (std::size_t at : {rst[1] + 3, mid + 5, late - 4, good.size() - 10})
      for (std::uint8_t bits : {std::uint8_t(0x01), std::uint8_t(0x80), std::uint8_t(0xFF)})
        add("flip " + std::to_string(bits) + " at " + std::to_string(at), [=](auto& d) { d[at] ^= bits; });
    add("a marker missing", [=](auto& d) { d.erase(d.begin() + std::ptrdiff_t(mid - 1), d.begin() + std::ptrdiff_t(mid + 1)); });
    add("a marker extra", [=](auto& d) {
      d.insert(d.begin() + std::ptrdiff_t(mid + 1), {0xFF, std::uint8_t(0xD0 + ((d[mid] - 0xD0 + 1) & 7))});
    });
    add("a marker out of turn", [=](auto& d) { d[mid] = std::uint8_t(0xD0 + ((d[mid] - 0xD0 + 3) & 7)); });
    add("two markers swapped", [=](auto& d) { std::swap(d[mid], d[rst[rst.size() / 2 + 1]]); });
    add("bytes before a marker", [=](auto& d) { d.insert(d.begin() + std::ptrdiff_t(mid - 1), {0x12, 0x34}); });
    add("fill before a marker", [=](auto& d) { d.insert(d.begin() + std::ptrdiff_t(mid - 1), {0xFF, 0xFF}); });
    add("another marker in the data", [=](auto& d) { d[late] = 0xC4; });
    add("garbage after the end", [=](auto& d) { d.insert(d.end(), {0x00, 0xFF, 0xD0, 0x55, 0xFF, 0xD9, 0x17}); });
    add("no end marker", [=](auto& d) { d.resize(d.size() - 2); });
    for (std::size_t cut : {rst[2], mid + 1, late + 7, good.size() - 3})
      add("cut at " + std::to_string(cut), [=](auto& d) { d.resize(cut); });
    add("an interval emptied", [=](auto& d) {
      d.erase(d.begin() + std::ptrdiff_t(mid + 1), d.begin() + std::ptrdiff_t(rst[rst.size() / 2 + 1] - 1));
    });
    add("an interval doubled", [=](auto& d) {
      const std::vector<std::uint8_t> interval(d.begin() + std::ptrdiff_t(mid + 1),
                                               d.begin() + std::ptrdiff_t(rst[rst.size() / 2 + 1] - 1));
      d.insert(d.begin() + std::ptrdiff_t(mid + 1), interval.begin(), interval.end());
    });
    int ended = 0;
    std::size_t turn = 0;
    for (const Damage& damage : damages) {
      SCOPED_TRACE(::testing::Message() << f.name << ": " << damage.name);
      for (const TJpegDecodeOptions& o : {DecodeBandsOptions(false, false, false), DecodeBandsOptions(true, false, true)}) {
        const DecodeBandsResult one = DecodeBandsRun(damage.data, 1, o);
        ended += one.dataEnded;
        static constexpr int kThreads[] = {2, 3, 8};
        const int threads = kThreads[turn++ % 3];
        EXPECT_EQ(DecodeBandsRun(damage.data, threads, o), one) << threads << " threads";
        // A reader's read-ahead is reserved at MaxBytes (256 MiB by default);
        // the sanitizer marks all of it, which took this test 20 s. A
        // quarter of a megabyte holds these files and their pictures.
        TJpegDecodeOptions small = o;
        small.MaxBytes = std::uint64_t(1) << 18;
        EXPECT_EQ(DecodeBandsRun(damage.data, 8, small, 1000), one) << "through a reader";
      }
    }
    EXPECT_GT(ended, 0);  // the cuts
  }
  EXPECT_GT(JpegBandDecodes(), bandsBefore);  // the damaged files met the bands
}

TEST(JpegDecodeBands, GarbageAfterTheEndStillDecodesInBands) {
  std::vector<std::uint8_t> data = DecodeBandsEncode({"4:2:0, a row", 640, 480, 3, 2, 2, 0, 1, true});
  data.insert(data.end(), {0x00, 0xFF, 0xD0, 0x55, 0xFF, 0xD9});
  const DecodeBandsResult one = DecodeBandsRun(data, 1, {});
  const std::uint64_t before = JpegBandDecodes();
  EXPECT_EQ(DecodeBandsRun(data, 8, {}), one);
  EXPECT_GT(JpegBandDecodes(), before);
}

TEST(JpegDecodeBands, AReaderGivesTheSameBytesInBandsOrStreamed) {
  const int width = 301, height = 1001;
  const std::vector<std::uint8_t> data = DecodeBandsEncode({"4:2:0, 1 MCU", width, height, 3, 2, 2, 1, 0, true});
  const DecodeBandsResult one = DecodeBandsRun(data, 1, {});
  // A reader's read-ahead is reserved at MaxBytes, which the sanitizer marks
  // whole: a budget that holds the file and its picture a few times over
  // rather than the default 256 MiB.
  TJpegDecodeOptions roomy;
  roomy.MaxBytes = std::uint64_t(4) << 20;
  for (std::size_t chunk : {std::size_t(1) << 20, std::size_t(4096), std::size_t(333)}) {
    SCOPED_TRACE(chunk);
    std::uint64_t before = JpegBandDecodes();
    EXPECT_EQ(DecodeBandsRun(data, 1, roomy, chunk), one);
    EXPECT_EQ(JpegBandDecodes(), before);
    EXPECT_EQ(DecodeBandsRun(data, 3, roomy, chunk), one);
    EXPECT_GT(JpegBandDecodes(), before);
  }
  // A file longer than the budget (garbage after its end) is streamed, as
  // with one thread; the picture itself fits.
  TJpegDecodeOptions tight;
  tight.MaxBytes = std::uint64_t(width + 7) * 3 * height;
  std::vector<std::uint8_t> padded = data;
  padded.resize(data.size() + std::size_t(tight.MaxBytes), 0x55);  // the garbage alone passes it
  const DecodeBandsResult streamed = DecodeBandsRun(padded, 1, tight, 4096);
  EXPECT_EQ(streamed, one);
  const std::uint64_t before = JpegBandDecodes();
  EXPECT_EQ(DecodeBandsRun(padded, 8, tight, 4096), streamed);
  EXPECT_EQ(JpegBandDecodes(), before);
  // Headers longer than the budget are not kept either.
  std::vector<std::uint8_t> commented(data.begin(), data.begin() + 2);
  while (commented.size() <= tight.MaxBytes) {
    commented.insert(commented.end(), {0xFF, 0xFE, 0xFF, 0xFF});
    commented.resize(commented.size() + 0xFFFD, 'c');
  }
  commented.insert(commented.end(), data.begin() + 2, data.end());
  ASSERT_GT(commented.size(), tight.MaxBytes);
  EXPECT_EQ(DecodeBandsRun(commented, 8, tight, 4096), one);
  EXPECT_EQ(JpegBandDecodes(), before);
  ASSERT_LT(commented.size(), roomy.MaxBytes);
  EXPECT_EQ(DecodeBandsRun(commented, 8, roomy, 4096), one);
  EXPECT_GT(JpegBandDecodes(), before);
}

// A reader's size, when told, sizes its read-ahead: told exactly (or more)
// the whole file is read ahead and decodes in bands; told less (a file that
// grew after its size was taken) it streams on from the reader; either way
// the picture is the same.
TEST(JpegDecodeBands, AReadersToldSizeOnlySizesItsReadAhead) {
  const std::vector<std::uint8_t> data = DecodeBandsEncode({"4:2:0, a row", 301, 1001, 3, 2, 2, 0, 1, true});
  const DecodeBandsResult one = DecodeBandsRun(data, 1, {});
  struct TCase {
    const char* name;
    std::uint64_t told;
    bool bands;
  };
  const TCase cases[] = {
      {"exactly", data.size(), true},
      {"more", data.size() + 5000, true},
      {"half", data.size() / 2, false},
      {"far less", 100, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TJpegDecodeOptions o;
    o.ReaderBytes = c.told;
    const std::uint64_t before = JpegBandDecodes();
    EXPECT_EQ(DecodeBandsRun(data, 3, o, 4096), one);
    EXPECT_EQ(JpegBandDecodes() > before, c.bands);
  }
}

// The read-ahead is a mapping of its own, not a heap block: one of a
// photo's file (below the heap's 32 MiB threshold) would stay in the heap
// resident and free after the load, advised for huge pages, and change how
// the heap serves later blocks. It lives while the decode needs it.
TEST(JpegDecodeBands, AReadersReadAheadIsAMappingOfItsOwn) {
  const std::vector<std::uint8_t> data = DecodeBandsEncode({"4:2:0, a row", 301, 1001, 3, 2, 2, 0, 1, true});
  TThreadCountScope forced(3);
  for (std::uint64_t told : {std::uint64_t(data.size()), std::uint64_t(12) << 20}) {
    SCOPED_TRACE(told);
    TJpegDecodeOptions o;
    o.ReaderBytes = told;
    const std::int64_t before = MappedBlockBytesLive();
    const std::uint64_t bands = JpegBandDecodes();
    std::int64_t during = 0;
    std::vector<std::uint8_t> px;
    DecodeJpegInto(ChunkedJpegReader(data.data(), data.size(), 4096), o, [&](int w, int h, int bits) {
      during = MappedBlockBytesLive() - before;
      px.resize(std::size_t(w) * std::size_t(h) * std::size_t(bits / 8));
      return TJpegRows{px.data(), std::ptrdiff_t(w) * (bits / 8)};
    });
    EXPECT_GT(JpegBandDecodes(), bands);
    EXPECT_GE(during, std::int64_t(told));
    EXPECT_EQ(MappedBlockBytesLive(), before);
  }
}

// The reader's own exception reaches the caller, bands or not.
TEST(JpegDecodeBands, AReadersFailureAfterTheHeadersReachesTheCaller) {
  const std::vector<std::uint8_t> data = DecodeBandsEncode({"4:4:4, a row", 300, 300, 3, 1, 1, 0, 1, true});
  for (std::size_t failAt : {std::size_t(700), data.size() / 2, data.size() - 1}) {
    for (int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << "fail at " << failAt << ", " << threads << " threads");
      TThreadCountScope forced(threads);
      std::size_t at = 0;
      const TJpegReader read = [&](std::uint8_t* b, std::size_t n) -> std::size_t {
        if (at >= failAt) throw std::runtime_error("the disk is gone");
        n = std::min({n, std::size_t(500), failAt - at});
        std::memcpy(b, data.data() + at, n);
        at += n;
        return n;
      };
      std::vector<std::uint8_t> px;
      // Read ahead into a few megabytes rather than the default budget's
      // 256 MiB, which the sanitizer marks whole.
      TJpegDecodeOptions roomy;
      roomy.MaxBytes = std::uint64_t(4) << 20;
      try {
        DecodeJpegInto(read, roomy, [&](int w, int h, int bits) {
          px.resize(std::size_t(w) * h * bits / 8);
          return TJpegRows{px.data(), std::ptrdiff_t(w) * bits / 8};
        });
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the disk is gone");
      }
    }
  }
}

}  // namespace
