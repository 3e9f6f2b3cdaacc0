// Baseline encodes compressed in bands on several threads give the bytes of
// one libjpeg compressor over the whole picture, restarting every MCU row.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/graphics/jpeg/JpegEncodeBands.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"
#include "tests/platform/graphics/jpeg/JpegTestSupport.h"
#include "tests/support/ThreadCount.h"

// After the project headers: jpeglib defines TRUE and FALSE as macros.
#include "tests/platform/graphics/jpeg/JpegRefEncode.h"

namespace {


// Arms the band-fault hook for one scope: the constructor asks for a failure at the given row, and
// the destructor puts back a default TJpegBandFaults, so a failed assertion or exception inside a
// loop cannot leave the fault set for later encodes.
struct BandsFault {
  explicit BandsFault(int row) { JpegBandFaults().FailRow = row; }
  ~BandsFault() { JpegBandFaults() = TJpegBandFaults{}; }
};

// Pixels stored bottom-up with padded rows, as a bitmap holds them, plus
// the same pixels top-down and packed (R,G,B or grey) for libjpeg.
struct BandsPicture {
  // comps is bytes per pixel: 3 for B,G,R or 1 for grey.
  int width = 0, height = 0, comps = 0;
  // Rows of block are stride bytes apart, the row's bytes rounded up to a multiple of four: 7
  // pixels of 3 give 21, stored in 24; 33 grey pixels give 36.
  std::ptrdiff_t stride = 0;
  std::vector<std::uint8_t> block;    // bottom-up B,G,R or grey rows
  std::vector<std::uint8_t> topDown;  // for the reference
  // The top row is stored last, so pairing this with a pitch of -stride walks the picture top to
  // bottom.
  const std::uint8_t* Top() const { return block.data() + std::ptrdiff_t(height - 1) * stride; }
};

// Gradients with hard edges, and noise where `noisy`: noise at quality 100
// makes more bytes than a band's first guess holds.
BandsPicture BandsPaint(int w, int h, int comps, bool noisy) {
  BandsPicture p;
  p.width = w;
  p.height = h;
  p.comps = comps;
  // Adding 3 and then clearing the two low bits rounds up to the next multiple of 4, e.g. 45*3 =
  // 135 becomes 136.
  p.stride = (std::ptrdiff_t(w) * comps + 3) & ~std::ptrdiff_t(3);
  p.block.assign(std::size_t(p.stride) * h, 0xAB);  // padding bytes the encoder must not read into the picture
  p.topDown.resize(std::size_t(w) * h * comps);
  // The seed depends on the size, so each size gets its own noise, yet the same noise on every
  // run.
  unsigned seed = 12345u + unsigned(w * 31 + h);
  for (int y = 0; y < h; ++y) {
    // Row y from the top lives at block row h-1-y.
    std::uint8_t* row = p.block.data() + std::ptrdiff_t(h - 1 - y) * p.stride;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < comps; ++c) {
        seed = seed * 1103515245u + 12345u;
        int v = (x * (3 + c) + y * (5 - c)) & 255;
        // Cells of 13 by 9 pixels alternate between the gradient and its inverse, which gives the
        // hard edges.
        if (((x / 13 + y / 9) & 1) != 0) v = 255 - v;
        // The top byte of the generator is added, modulo 256.
        if (noisy) v = (v + int(seed >> 24)) & 255;
        row[x * comps + c] = std::uint8_t(v);
        // Stored B,G,R; the reference takes R,G,B.
        p.topDown[(std::size_t(y) * w + x) * comps + (comps == 3 ? 2 - c : c)] = std::uint8_t(v);
      }
  }
  return p;
}

// libjpeg's decode, and the warnings it met: a restart marker out of place
// is only a warning to libjpeg, and costs the rows after it.
struct BandsDecoded {
  // ok is false when libjpeg's error exit jumped back into BandsDecodeInto.
  bool ok = false;
  // Copied from libjpeg's num_warnings, so a misplaced restart marker shows up here even though
  // the decode succeeds.
  long warnings = 0;
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// libjpeg's error exit longjmps to the setjmp here, and the function then returns false; the
// caller destroys ci in both cases. No output colour space is set, so a grey file stays at one
// byte per pixel.
bool BandsDecodeInto(const std::vector<std::uint8_t>& data, BandsDecoded* out, jpeg_decompress_struct* ci,
                     TJpegRefError* err) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(ci);
  jpeg_mem_src(ci, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(ci, TRUE);
  jpeg_start_decompress(ci);
  out->width = int(ci->output_width);
  out->height = int(ci->output_height);
  const std::size_t rowBytes = std::size_t(out->width) * ci->output_components;
  out->pixels.resize(rowBytes * out->height);
  while (ci->output_scanline < ci->output_height) {
    JSAMPROW row = out->pixels.data() + ci->output_scanline * rowBytes;
    jpeg_read_scanlines(ci, &row, 1);
  }
  jpeg_finish_decompress(ci);
  return true;
}

// Silences libjpeg's messages; warnings are still counted.
extern "C" void BandsQuiet(j_common_ptr) {}

// The warning count is read before jpeg_destroy_decompress, while the error manager still holds
// it.
BandsDecoded BandsDecode(const std::vector<std::uint8_t>& data) {
  jpeg_decompress_struct ci;
  TJpegRefError err;
  ci.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegRefErrorExit;
  err.pub.output_message = BandsQuiet;
  BandsDecoded out;
  out.ok = BandsDecodeInto(data, &out, &ci, &err);
  out.warnings = err.pub.num_warnings;
  jpeg_destroy_decompress(&ci);
  return out;
}

// Each size, source and quality is encoded once by the reference compressor and then at four
// thread counts. The bytes must match exactly, and a decode of them must give no warnings and the
// same pixels as a decode of the reference.
TEST(JpegEncodeBands, BytesAreOneCompressorsWithARestartEveryMcuRow) {
  struct Size {
    int w, h;
    bool noisy;
  };
  // Colour bands are 128 rows (eight MCU rows of 16), grey ones 64: the
  // heights fall around one band, and 389 leaves a last band of 5 rows.
  const Size sizes[] = {{1, 1, false},    {7, 5, false},    {33, 17, false},  {45, 127, false},
                        {45, 128, false}, {45, 129, false}, {37, 389, false}, {1203, 389, true}};
  struct Source {
    int comps;
    bool grayscale;  // the Grayscale option on a colour source
  };
  // The third source is a colour picture encoded with the Grayscale option.
  const Source sources[] = {{3, false}, {1, false}, {3, true}};
  for (const Size& size : sizes)
    for (const Source& source : sources) {
      // Painted once per size and source, then shared by all three qualities.
      const BandsPicture pic = BandsPaint(size.w, size.h, source.comps, size.noisy);
      for (int quality : {50, 92, 100}) {
        SCOPED_TRACE(::testing::Message() << size.w << "x" << size.h << " components " << source.comps
                                          << " grayscale " << source.grayscale << " q" << quality);
        const std::vector<std::uint8_t> expected =
            JpegRefEncode(pic.topDown, size.w, size.h, source.comps, {quality, false, source.grayscale});
        // The reference decode must succeed before any banded output is compared with it.
        const BandsDecoded reference = BandsDecode(expected);
        ASSERT_TRUE(reference.ok);
        TJpegEncodeOptions o;
        o.Quality = quality;
        o.Grayscale = source.grayscale;
        for (int threads : {1, 2, 3, 8}) {
          SCOPED_TRACE(::testing::Message() << threads << " threads");
          TThreadCountScope forced(threads);
          const std::vector<std::uint8_t> got =
              EncodeJpegRows(pic.Top(), -pic.stride, size.w, size.h, source.comps == 1, o);
          ASSERT_EQ(got, expected);
          const BandsDecoded back = BandsDecode(got);
          ASSERT_TRUE(back.ok);
          // A restart marker out of place would only be a warning, which is why the count is
          // checked.
          EXPECT_EQ(back.warnings, 0);
          EXPECT_EQ(back.width, size.w);
          EXPECT_EQ(back.height, size.h);
          EXPECT_EQ(back.pixels, reference.pixels);
        }
      }
    }
}

// The sink must be called in file order and never from two threads at once. A fetch_add that
// returns non-zero means another call is still inside.
TEST(JpegEncodeBands, TheSinkTakesTheFileInOrderOneCallAtATime) {
  const BandsPicture pic = BandsPaint(301, 1100, 3, true);
  TJpegEncodeOptions o;
  o.Quality = 100;
  const std::vector<std::uint8_t> expected = JpegRefEncode(pic.topDown, 301, 1100, 3, {100, false, false});
  for (int threads : {1, 8}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    TThreadCountScope forced(threads);
    std::vector<std::uint8_t> got;
    std::atomic<int> inside{0};
    bool overlapped = false;
    // The concatenated pieces must equal the reference compressor's file at quality 100.
    EncodeJpegBands(pic.Top(), -pic.stride, 301, 1100, false, o, [&](const std::uint8_t* p, std::size_t n) {
      if (inside.fetch_add(1) != 0) overlapped = true;
      got.insert(got.end(), p, p + n);
      inside.fetch_sub(1);
    });
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(got, expected);
  }
}

// The names a folder holds.
std::vector<std::string> BandsFolder(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// A missing file reads as an empty vector.
std::vector<std::uint8_t> BandsReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For each faulting row and thread count, every way of saving must throw EInvalidGraphic. No
// stream may get bytes, no extra file may appear next to the target, and the older file must keep
// its contents.
TEST(JpegEncodeBands, AFailingBandRaisesAndLeavesNothingHalfWritten) {
  // 700 rows: six colour bands, the last of 60 rows.
  const int w = 90, h = 700;
  TBitmap bitmap(w, h, pf24bit);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<std::uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < w * 3; ++x) row[x] = std::uint8_t(x * 7 + y * 3 + (x * y) % 11);
  }
  // std::as_const selects the const ScanLine, which gives a const pointer to the top row.
  const auto* top = static_cast<const std::uint8_t*>(std::as_const(bitmap).ScanLine(0));
  // A negative pitch from row 0 walks down the picture, as with BandsPicture::Top.
  const std::ptrdiff_t pitch = -std::ptrdiff_t(bitmap.RowBytes());
  TJpegEncodeOptions o;
  o.Quality = 100;
  // Encoded before any fault is set, so it is the file every later save must reproduce.
  const std::vector<std::uint8_t> good = EncodeJpegRows(top, pitch, w, h, false, o);

  // mkdtemp replaces the XXXXXX in tmpl in place, so dir gets the created name.
  char tmpl[] = "/tmp/lumiqa_jpegbands_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, target = dir + "/photo.jpg";
  {
    // A file already at the target, so the test can show that a failed save leaves it untouched.
    std::ofstream old(target, std::ios::binary);
    old << "the photo saved before";
  }
  // Rows 127 and 128 fall on each side of the first band boundary, 0 is the first row and 699 the
  // last.
  for (int row : {0, 127, 128, 400, 699})
    for (int threads : {1, 2, 8}) {
      SCOPED_TRACE(::testing::Message() << "row " << row << ", " << threads << " threads");
      TThreadCountScope forced(threads);
      BandsFault fault(row);
      EXPECT_THROW(EncodeJpegRows(top, pitch, w, h, false, o), EInvalidGraphic);
      std::vector<std::uint8_t> sunk;
      EXPECT_THROW(EncodeJpegBands(top, pitch, w, h, false, o,
                                   [&](const std::uint8_t* p, std::size_t n) { sunk.insert(sunk.end(), p, p + n); }),
                   EInvalidGraphic);
      // Some bytes may reach the sink before the failing band, but never the whole file.
      EXPECT_LT(sunk.size(), good.size());  // never a whole file

      TJPEGImage jpeg;
      jpeg.CompressionQuality = 100;
      jpeg.Assign(&bitmap);
      TMemoryStream stream;
      EXPECT_THROW(jpeg.SaveToStream(stream), EInvalidGraphic);
      // A save that throws must write nothing to the stream.
      EXPECT_EQ(stream.Size(), 0);
      EXPECT_THROW(jpeg.SaveToFile(target), EInvalidGraphic);
      // Only the target is in the folder, so a failed save leaves no temporary file behind.
      EXPECT_EQ(BandsFolder(dir), std::vector<std::string>{"photo.jpg"});
      const std::vector<std::uint8_t> kept = BandsReadFile(target);
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "the photo saved before");

      // Nothing of the failure stays behind.
      JpegBandFaults() = TJpegBandFaults{};
      // After the fault is cleared, the same image saves to the same bytes as the encode made
      // before any fault.
      EXPECT_EQ(Saved(jpeg), good);
    }
  // The last BandsFault has been destroyed, so this save succeeds and must replace the old file
  // with the good bytes.
  TThreadCountScope forced(8);
  TJPEGImage jpeg;
  jpeg.CompressionQuality = 100;
  jpeg.Assign(&bitmap);
  jpeg.SaveToFile(target);
  EXPECT_EQ(BandsReadFile(target), good);
  std::remove(target.c_str());
  ::rmdir(dir.c_str());
}

// An exception thrown by the sink must reach the caller unchanged, whether it comes from the first
// call or a later one. Call 1000000 is never reached, so that case must finish normally after more
// than three calls.
TEST(JpegEncodeBands, ASinksOwnFailureReachesTheCaller) {
  const BandsPicture pic = BandsPaint(640, 900, 3, true);
  TJpegEncodeOptions o;
  o.Quality = 100;
  // The first calls come from inside libjpeg (the first band's blocks), the
  // later ones from the joining of the others.
  for (int failAt : {0, 1, 3, 1000000})
    for (int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << "call " << failAt << ", " << threads << " threads");
      TThreadCountScope forced(threads);
      int calls = 0;
      bool raised = false;
      try {
        EncodeJpegBands(pic.Top(), -pic.stride, 640, 900, false, o, [&](const std::uint8_t*, std::size_t) {
          // Throws on the call whose index equals failAt, counting from zero.
          if (calls++ == failAt) throw EWriteError("disk full");
        });
      } catch (const EWriteError& e) {
        raised = true;
        EXPECT_STREQ(e.what(), "disk full");
      }
      EXPECT_EQ(raised, failAt < 1000000);
      if (!raised) {
        EXPECT_GT(calls, 3);
      }
    }
}

// A memory stream that notes the largest single write.
class BandsWrites : public TMemoryStream {
 public:
  // Records the largest single count and the number of calls, then stores the bytes as the base
  // stream does.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    largest = std::max(largest, count);
    ++writes;
    return TMemoryStream::Write(buffer, count);
  }
  // Copies the Size() bytes held at Memory().
  std::vector<std::uint8_t> Bytes() {
    const auto* p = static_cast<const std::uint8_t*>(Memory());
    return std::vector<std::uint8_t>(p, p + Size());
  }
  std::int64_t largest = 0;
  int writes = 0;
};

// CompressTo must write the same bytes as a save of an identical image. For the streamed cases no
// single write may exceed half the file, and the image must not keep the compressed data
// afterwards.
TEST(JpegEncodeBands, CompressToWritesWhatASaveWritesWithoutHoldingTheFile) {
  const BandsPicture noisy = BandsPaint(301, 1100, 3, true);
  // The bitmap's row y is copied from block row 1099-y, the painted picture's row y from the top.
  const auto colour = [&] {
    auto b = std::make_unique<TBitmap>(301, 1100, pf24bit);
    for (int y = 0; y < 1100; ++y)
      std::memcpy(b->ScanLine(y), noisy.block.data() + std::ptrdiff_t(1100 - 1 - y) * noisy.stride, 301 * 3);
    return b;
  };
  const auto grey = [] {
    std::vector<RGBQUAD> ramp;
    // A grey ramp palette: entry i is i in all three channels.
    for (int i = 0; i < 256; ++i) ramp.push_back(RGBQUAD{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    auto b = std::make_unique<TBitmap>();
    // Noise, so the file outgrows the first band's block.
    std::uint8_t* block = b->NewImage(640, 1400, pf8bit, ramp);
    // Multiplying by 2654435761 and keeping the bits from 13 upward spreads the index into bytes
    // that look random.
    for (std::size_t i = 0; i < std::size_t(b->RowBytes()) * 1400; ++i) block[i] = std::uint8_t(i * 2654435761u >> 13);
    return b;
  };
  const auto deep = [&] {
    auto b = colour();
    // The 32-bit copy has to be converted before it can be compressed, and the case checks that
    // this still streams.
    b->SetPixelFormat(pf32bit);
    return b;
  };
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TBitmap>()> make;
    bool progressive;
    bool streamed;  // passed on band by band, never whole
  };
  const Case cases[] = {
      {"colour", colour, false, true},
      {"grey", grey, false, true},
      {"32-bit, converted first", deep, false, true},
      {"progressive, compressed whole", colour, true, false},
  };
  for (const Case& c : cases)
    for (int threads : {1, 8}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << threads << " threads");
      TThreadCountScope forced(threads);
      const std::unique_ptr<TBitmap> picture = c.make();
      TJPEGImage reference;
      reference.CompressionQuality = 100;
      reference.ProgressiveEncoding = c.progressive;
      reference.Assign(picture.get());
      // The expected bytes come from a second image with the same settings, so the image under
      // test is saved only through CompressTo.
      const std::vector<std::uint8_t> expected = Saved(reference);

      TJPEGImage jpeg;
      jpeg.CompressionQuality = 100;
      jpeg.ProgressiveEncoding = c.progressive;
      jpeg.Assign(picture.get());
      BandsWrites out;
      jpeg.CompressTo(out);
      EXPECT_EQ(out.Bytes(), expected);
      if (c.streamed) {
        // A write under half the file shows that the file was passed on in pieces, not whole.
        EXPECT_LT(out.largest, std::int64_t(expected.size()) / 2);
        EXPECT_FALSE(jpeg.DataInMemory());
      }
      // A second save writes the same file again.
      BandsWrites again;
      // A second CompressTo on the same image must repeat the file, so the first call must not use
      // up the picture.
      jpeg.CompressTo(again);
      EXPECT_EQ(again.Bytes(), expected);
    }
  // Data loaded goes out as it came.
  TJPEGImage loaded;
  // Quality 90 differs from anything else here, so a recompression would be unlikely to reproduce
  // these exact bytes.
  const std::vector<std::uint8_t> bytes = JpegRefEncode(noisy.topDown, 301, 1100, 3, {90, false, false});
  TMemoryStream source;
  source.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
  source.SetPosition(0);
  loaded.LoadFromStream(source);
  BandsWrites out;
  loaded.CompressTo(out);
  EXPECT_EQ(out.Bytes(), bytes);
  // Nothing to compress is refused before a byte goes out.
  TJPEGImage empty;
  BandsWrites none;
  // An image with nothing in it must throw before the stream receives a byte.
  EXPECT_THROW(empty.CompressTo(none), EInvalidGraphicOperation);
  EXPECT_EQ(none.Size(), 0);
}

}  // namespace
