/*
 * Checks the JPEG codec and TJPEGImage against libjpeg used directly as the reference. Decodes at
 * each scale, DCT speed and grey setting must match libjpeg's pixels exactly, and saved files must
 * match libjpeg's bytes for the same rows and settings. The reference helpers wrap libjpeg in
 * setjmp-guarded functions whose error handler jumps back, so a libjpeg error becomes a false
 * return and a failed expectation instead of libjpeg's default exit. Further tests feed damaged,
 * cut, oversized and non-JPEG data, and readers that hand out small chunks or throw, and check
 * that failures surface as exceptions and that memory and reader sources agree. The last group
 * checks when TJPEGImage and TBitmap share pixels and when each gets its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"
#include "tests/platform/graphics/jpeg/JpegTestSupport.h"

// After the project headers: jpeglib defines TRUE and FALSE as macros.
#include <jpeglib.h>

#include "tests/platform/graphics/jpeg/JpegRefEncode.h"

namespace {

// A 37 x 23 picture with gradients and hard edges, so every option changes
// the decoded pixels somewhere.
TDibImage TestPicture() {
  TDibImage img;
  img.Allocate(37, 23, 24);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      std::uint8_t* p = img.Row(y) + 3 * x;
      // Byte 0 ramps by 7 a column (252 at x = 36) and byte 1 by 11 a row (242 at y = 22); byte 2
      // flips between 230 and 20 in 5 x 4 cells, which gives the hard edges.
      p[0] = std::uint8_t(x * 7);
      p[1] = std::uint8_t(y * 11);
      p[2] = std::uint8_t(((x / 5 + y / 4) & 1) ? 230 : 20);
    }
  return img;
}

// ---- libjpeg used directly, as the reference ------------------------------

struct RefError {
  // Kept first: the error handler casts libjpeg's err pointer, which points at pub, back to the
  // whole RefError to reach jump.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
// Replaces libjpeg's error_exit: control returns to the setjmp of the helper that made the call,
// which then returns false.
extern "C" void RefErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<RefError*>(c->err)->jump, 1); }
// Silences libjpeg's messages, such as the warnings a cut file raises.
extern "C" void RefQuiet(j_common_ptr) {}

struct RefImage {
  int width = 0, height = 0, components = 0;
  std::vector<std::uint8_t> pixels;  // top-down, packed, RGB or grey
};

// Plain data only between setjmp and the libjpeg calls.
bool RefDecodeInto(const std::vector<std::uint8_t>& data, int denom, bool fast, bool grey, RefImage* out,
                   jpeg_decompress_struct* ci, RefError* err) {
  // setjmp returns nonzero only when RefErrorExit jumps back, so any libjpeg error in the calls
  // below lands here as false; the caller destroys ci either way.
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(ci);
  jpeg_mem_src(ci, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(ci, TRUE);
  // Grey output asks libjpeg for one component; otherwise three, in R, G, B order.
  ci->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  ci->scale_num = 1;
  ci->scale_denom = unsigned(denom);
  // Fast pairs the fast integer DCT with plain upsampling, the two settings the codec's Fast
  // option is compared against.
  ci->dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
  if (fast) ci->do_fancy_upsampling = FALSE;
  jpeg_start_decompress(ci);
  out->width = int(ci->output_width);
  out->height = int(ci->output_height);
  out->components = ci->output_components;
  // Sized from libjpeg's output dimensions after scaling: 37 x 23 at 1/2 gives 19 x 12 x 3 bytes.
  out->pixels.resize(std::size_t(out->width) * out->height * out->components);
  while (ci->output_scanline < ci->output_height) {
    // Each scanline is written straight to its place in the packed top-down buffer.
    JSAMPROW row = out->pixels.data() + std::size_t(ci->output_scanline) * out->width * out->components;
    jpeg_read_scanlines(ci, &row, 1);
  }
  jpeg_finish_decompress(ci);
  return true;
}

// On failure the returned image is empty, and the failed EXPECT_TRUE records it; the callers' size
// asserts then stop the comparison.
RefImage RefDecode(const std::vector<std::uint8_t>& data, int denom, bool fast, bool grey) {
  jpeg_decompress_struct ci;
  RefError err;
  ci.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = RefErrorExit;
  err.pub.output_message = RefQuiet;
  RefImage out;
  bool ok = RefDecodeInto(data, denom, fast, grey, &out, &ci, &err);
  // Runs on success and failure alike, because the jump lands inside RefDecodeInto before this
  // point.
  jpeg_destroy_decompress(&ci);
  EXPECT_TRUE(ok);
  return out;
}

// Uniform CMYK blocks through libjpeg, stored as YCCK or CMYK with the Adobe
// marker (values inverted, as Photoshop writes them).
bool RefEncodeCmyk(const std::uint8_t* cmyk, int w, int h, bool ycck, bool marker, unsigned char** buf,
                   unsigned long* size, jpeg_compress_struct* ci, RefError* err) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(ci);
  jpeg_mem_dest(ci, buf, size);
  ci->image_width = JDIMENSION(w);
  ci->image_height = JDIMENSION(h);
  ci->input_components = 4;
  ci->in_color_space = JCS_CMYK;
  jpeg_set_defaults(ci);
  // The rows are given as CMYK; libjpeg stores them converted to YCCK or kept as CMYK.
  jpeg_set_colorspace(ci, ycck ? JCS_YCCK : JCS_CMYK);
  // Without the Adobe marker a decoder has no transform flag to tell the colour space by.
  ci->write_Adobe_marker = marker ? TRUE : FALSE;
  // Quality 100 keeps the uniform blocks close to their values, so the tests can check colours
  // within 3.
  jpeg_set_quality(ci, 100, TRUE);
  jpeg_start_compress(ci, TRUE);
  while (ci->next_scanline < ci->image_height) {
    // libjpeg takes non-const rows; the encoder only reads them.
    JSAMPROW row = const_cast<std::uint8_t*>(cmyk) + std::size_t(ci->next_scanline) * w * 4;
    jpeg_write_scanlines(ci, &row, 1);
  }
  jpeg_finish_compress(ci);
  return true;
}

std::vector<std::uint8_t> CmykJpeg(bool ycck, bool marker = true) {
  // Left 8 x 8: red; right 8 x 8: blue (inverted CMYK: 255 = no ink).
  const int w = 16, h = 8;
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
      // With 255 meaning no ink, the left half has no cyan or black and full magenta and yellow,
      // which make red; the right half has full cyan and magenta and no yellow, which make blue.
      bool red = x < 8;
      p[0] = red ? 255 : 0;  // cyan
      p[1] = red ? 0 : 0;    // magenta
      p[2] = red ? 0 : 255;  // yellow
      p[3] = 255;            // black
    }
  jpeg_compress_struct ci;
  RefError err;
  ci.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = RefErrorExit;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  bool ok = RefEncodeCmyk(px.data(), w, h, ycck, marker, &buf, &size, &ci, &err);
  jpeg_destroy_compress(&ci);
  EXPECT_TRUE(ok);
  // jpeg_mem_dest allocated buf with malloc, so the bytes are copied out and the buffer released
  // with free.
  std::vector<std::uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}

// ---- The codec --------------------------------------------------------------

// A progressive file cut short too: the coefficients its scans never
// brought are guessed from their neighbours, as libjpeg does by default.
TEST(JpegCodec, DecodeEqualsLibjpegForEveryOption) {
  // Kind 0 is baseline, 1 progressive, and 2 the progressive file cut to half its bytes.
  for (int kind : {0, 1, 2}) {
    const bool progressive = kind > 0;
    TJpegEncodeOptions eo;
    eo.Quality = 85;
    eo.Progressive = progressive;
    std::vector<std::uint8_t> data = EncodeJpeg(TestPicture(), eo);
    EXPECT_EQ(ReadJpegInfo(data.data(), data.size()).Progressive, progressive);
    if (kind == 2) data.resize(data.size() / 2);
    // Sixteen combinations of scale, DCT speed and grey for each kind, every pixel compared.
    for (int denom : {1, 2, 4, 8})
      for (bool fast : {false, true})
        for (bool grey : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "progressive " << progressive << " cut " << (kind == 2) << " 1/"
                                            << denom << " fast " << fast << " grey " << grey);
          TJpegDecodeOptions o;
          o.ScaleDenom = denom;
          o.Fast = fast;
          o.Grayscale = grey;
          TDibImage ours = DecodeJpeg(data.data(), data.size(), o);
          RefImage ref = RefDecode(data, denom, fast, grey);
          // ASSERT rather than EXPECT, so a size mismatch stops before the loops index past either
          // image.
          ASSERT_EQ(ours.Width, ref.width);
          ASSERT_EQ(ours.Height, ref.height);
          ASSERT_EQ(ours.BitCount, grey ? 8 : 24);
          int mismatches = 0;
          for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
              const std::uint8_t* r = &ref.pixels[(std::size_t(y) * ref.width + x) * ref.components];
              const std::uint8_t* p = ours.Row(y) + x * (grey ? 1 : 3);
              // Our 24-bit rows are B, G, R and libjpeg's R, G, B, so byte 0 is compared with the
              // reference's byte 2 and byte 2 with byte 0.
              if (grey ? p[0] != r[0] : (p[0] != r[2] || p[1] != r[1] || p[2] != r[0])) ++mismatches;
            }
          EXPECT_EQ(mismatches, 0);
        }
  }
}

TEST(JpegCodec, GreySourcesDecodeToEightBitsWithAGreyRamp) {
  TDibImage grey;
  // The grey palette is set before Allocate so the source reads as a grey picture.
  grey.Palette = GreyPalette(8);
  grey.Allocate(16, 16, 8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) grey.Row(y)[x] = std::uint8_t(x * 16);
  std::vector<std::uint8_t> data = EncodeJpeg(grey);
  // A grey source is stored with a single component.
  EXPECT_EQ(ReadJpegInfo(data.data(), data.size()).Components, 1);
  TDibImage back = DecodeJpeg(data.data(), data.size());
  EXPECT_EQ(back.BitCount, 8);
  EXPECT_TRUE(IsGreyRamp(back));
  EXPECT_NEAR(back.Row(3)[10], 160, 4);
}

TEST(JpegCodec, ConvertsCmykAndYcckToRgb) {
  struct Kind {
    const char* name;
    bool ycck, marker;
  };
  // Without the Adobe marker only CMYK can be told apart (YCCK needs it).
  for (const Kind& k : {Kind{"YCCK", true, true}, Kind{"CMYK", false, true}, Kind{"CMYK, no marker", false, false}}) {
    SCOPED_TRACE(k.name);
    std::vector<std::uint8_t> data = CmykJpeg(k.ycck, k.marker);
    bool hasApp14 = false;
    // 0xFF 0xEE is the APP14 marker the Adobe segment uses; a match anywhere in the bytes counts.
    for (std::size_t i = 0; i + 1 < data.size(); ++i) hasApp14 |= data[i] == 0xFF && data[i + 1] == 0xEE;
    ASSERT_EQ(hasApp14, k.marker);
    ASSERT_EQ(ReadJpegInfo(data.data(), data.size()).Components, 4);
    TDibImage img = DecodeJpeg(data.data(), data.size());
    ASSERT_EQ(img.BitCount, 24);
    // Pixel (3, 4) lies in the red half and (12, 4) in the blue half; in the decoded rows byte 2
    // is red and byte 0 blue.
    const std::uint8_t* red = img.Row(4) + 3 * 3;
    const std::uint8_t* blue = img.Row(4) + 3 * 12;
    EXPECT_NEAR(red[2], 255, 3);
    EXPECT_NEAR(red[1], 0, 3);
    EXPECT_NEAR(red[0], 0, 3);
    EXPECT_NEAR(blue[2], 0, 3);
    EXPECT_NEAR(blue[1], 0, 3);
    EXPECT_NEAR(blue[0], 255, 3);
    TJpegDecodeOptions o;
    o.Grayscale = true;
    TDibImage grey = DecodeJpeg(data.data(), data.size(), o);
    EXPECT_EQ(grey.BitCount, 8);
    // Luminance weights give about 0.299 x 255 = 76 for red and 0.114 x 255 = 29 for blue.
    EXPECT_NEAR(grey.Row(4)[3], 76, 3);  // the luminance of red
    EXPECT_NEAR(grey.Row(4)[12], 29, 3);
  }
}

TEST(JpegCodec, DamagedDataRaisesInsteadOfCrashing) {
  std::vector<std::uint8_t> data = EncodeJpeg(TestPicture());
  // No bytes at all, then bytes that never form a start-of-image marker.
  EXPECT_THROW(DecodeJpeg(data.data(), 0), EInvalidGraphic);
  std::vector<std::uint8_t> garbage(200, 0x5A);
  EXPECT_THROW(DecodeJpeg(garbage.data(), garbage.size()), EInvalidGraphic);
  // Every cut inside the headers raises.
  std::size_t sos = 0;
  // Finds the first start-of-scan marker; everything before it is headers.
  for (std::size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  ASSERT_GT(sos, 0u);
  // Each prefix of 0 up to sos - 1 bytes ends inside the headers, before any scan begins.
  for (std::size_t n = 0; n < sos; ++n) EXPECT_THROW(DecodeJpeg(data.data(), n), EInvalidGraphic) << n;
  // A cut inside the scan decodes what is there, as a warning.
  TDibImage partial = DecodeJpeg(data.data(), sos + 40);
  EXPECT_EQ(partial.Width, 37);
}

TEST(JpegCodec, RefusesHugeDeclaredSizesBeforeAllocating) {
  std::vector<std::uint8_t> data = EncodeJpeg(TestPicture());
  for (std::size_t i = 0; i + 8 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xC0) {  // start of frame: height, width
      // Start of frame is FF C0, two length bytes and a precision byte, then height at i + 5 and
      // width at i + 7; both become 0xFDE8, which is 65000.
      data[i + 5] = 0xFD, data[i + 6] = 0xE8;
      data[i + 7] = 0xFD, data[i + 8] = 0xE8;
      break;
    }
  EXPECT_EQ(ReadJpegInfo(data.data(), data.size()).Width, 65000);
  // The header reads fine, but the decode must refuse the size before allocating for it.
  EXPECT_THROW(DecodeJpeg(data.data(), data.size()), EInvalidGraphic);
}

TEST(JpegCodec, QualityTradesSizeForFidelity) {
  // Smooth colours: chroma subsampling would smear hard colour edges at
  // any quality.
  TDibImage pic = TestPicture();
  for (int y = 0; y < pic.Height; ++y)
    for (int x = 0; x < pic.Width; ++x) pic.Row(y)[3 * x + 2] = std::uint8_t((x + y) * 4);
  TJpegEncodeOptions lo, hi;
  lo.Quality = 20;
  hi.Quality = 98;
  std::vector<std::uint8_t> a = EncodeJpeg(pic, lo), b = EncodeJpeg(pic, hi);
  // Lower quality must give fewer bytes.
  EXPECT_LT(a.size(), b.size());
  TDibImage back = DecodeJpeg(b.data(), b.size());
  long total = 0;
  for (int y = 0; y < pic.Height; ++y)
    for (int x = 0; x < pic.Width * 3; ++x) total += std::abs(int(back.Row(y)[x]) - int(pic.Row(y)[x]));
  // At quality 98 the mean absolute error per byte stays under 3.
  EXPECT_LT(double(total) / (pic.Width * pic.Height * 3), 3.0);
}

// ---- TJPEGImage -------------------------------------------------------------

void Fill(TStream& s, const std::vector<std::uint8_t>& d) {
  s.WriteBuffer(d.data(), std::int64_t(d.size()));
  // Rewinds so the load reads from the first byte.
  s.SetPosition(0);
}

TEST(JPEGImage, ScaleSetsTheDecodedSize) {
  std::vector<std::uint8_t> data = EncodeJpeg(TestPicture());
  TMemoryStream ms;
  Fill(ms, data);
  TJPEGImage j;
  j.LoadFromStream(ms);
  const struct {
    TJPEGScale scale;
    int w, h;
  } cases[] = {{jsFullSize, 37, 23}, {jsHalf, 19, 12}, {jsQuarter, 10, 6}, {jsEighth, 5, 3}};
  for (const auto& c : cases) {
    j.SetScale(c.scale);
    EXPECT_EQ(j.Width(), c.w);
    EXPECT_EQ(j.Height(), c.h);
    // The decoded bitmap follows the scale as well as the reported size.
    EXPECT_EQ(j.Bitmap().Width(), c.w);
    EXPECT_EQ(j.Bitmap().Height(), c.h);
  }
}

TEST(JPEGImage, AssignToABitmapGivesTheDecodedPixels) {
  std::vector<std::uint8_t> data = EncodeJpeg(TestPicture());
  TMemoryStream ms;
  Fill(ms, data);
  TJPEGImage j;
  j.LoadFromStream(ms);
  TBitmap b;
  b.Assign(&j);
  // 24-bit colour first, then 8-bit once grey decoding is set.
  EXPECT_EQ(b.PixelFormat(), pf24bit);
  EXPECT_EQ(b.ToDib().Bits, DecodeJpeg(data.data(), data.size()).Bits);
  j.SetGrayscale(true);
  b.Assign(&j);
  EXPECT_EQ(b.PixelFormat(), pf8bit);
}

TEST(JPEGImage, SavesLoadedBytesUnchangedAndCompressesAssignedBitmaps) {
  std::vector<std::uint8_t> data = EncodeJpeg(TestPicture());
  TMemoryStream in, out;
  Fill(in, data);
  TJPEGImage j;
  j.LoadFromStream(in);
  j.SaveToStream(out);
  // A loaded picture saves its bytes as loaded, without re-encoding.
  EXPECT_EQ(out.Size(), std::int64_t(data.size()));
  EXPECT_EQ(std::memcmp(out.Memory(), data.data(), data.size()), 0);

  // A 32-bit source filled red, to be compressed by the JPEG.
  TBitmap b(20, 10, pf32bit);
  b.Canvas()->Brush()->SetColor(clRed);
  b.Canvas()->FillRect(Rect(0, 0, 20, 10));
  TJPEGImage k;
  k.Assign(&b);
  // Set after Assign, yet the save honours them, as the progressive flag read back shows.
  k.ProgressiveEncoding = true;
  k.CompressionQuality = 95;
  TMemoryStream saved;
  k.SaveToStream(saved);
  std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(saved.Memory()),
                                  static_cast<const std::uint8_t*>(saved.Memory()) + saved.Size());
  TJpegInfo info = ReadJpegInfo(bytes.data(), bytes.size());
  EXPECT_EQ(info.Width, 20);
  EXPECT_EQ(info.Height, 10);
  EXPECT_TRUE(info.Progressive);
  TDibImage back = DecodeJpeg(bytes.data(), bytes.size());
  // Byte 2 (red) stays near 255 and byte 0 (blue) near 0.
  EXPECT_NEAR(back.Row(5)[3 * 5 + 2], 255, 3);
  EXPECT_NEAR(back.Row(5)[3 * 5 + 0], 0, 3);
}

TEST(JPEGImage, LoadRejectsNonJpegData) {
  TMemoryStream ms;
  // Starts like a BMP, not a JPEG.
  Fill(ms, std::vector<std::uint8_t>{'B', 'M', 0, 0, 0, 0});
  TJPEGImage j;
  EXPECT_THROW(j.LoadFromStream(ms), EInvalidGraphic);
  // A failed load leaves the picture empty, and setting a size on it is refused.
  EXPECT_TRUE(j.Empty());
  EXPECT_THROW(j.SetWidth(3), EInvalidGraphicOperation);
}

// ---- From a reader -----------------------------------------------------------

// Decodes through a reader that hands out at most chunk bytes a call.
TDibImage DecodeInChunks(const std::vector<std::uint8_t>& data, std::size_t chunk, const TJpegDecodeOptions& o) {
  TDibImage img;
  // DecodeJpegInto calls the allocator once it knows width, height and bit count, and decodes into
  // the rows it returns.
  DecodeJpegInto(
      ChunkedJpegReader(data.data(), data.size(), chunk), o,
      [&img](int w, int h, int bits) {
        // Eight-bit output gets a grey palette before the pixels are allocated.
        if (bits == 8) img.Palette = GreyPalette(8);
        img.Allocate(w, h, bits);
        // The first decoded row goes to Row(0), and each next row one stride lower in memory,
        // given by the negative step.
        return TJpegRows{img.Row(0), -std::ptrdiff_t(img.Stride())};
      });
  return img;
}

TEST(JpegCodec, DecodeFromAReaderEqualsDecodeFromMemory) {
  TJpegEncodeOptions progressive;
  progressive.Progressive = true;
  const std::vector<std::uint8_t> colour = EncodeJpeg(TestPicture());
  // Two thirds of the file, so it ends inside the scan data.
  std::vector<std::uint8_t> cut(colour.begin(), colour.begin() + std::ptrdiff_t(colour.size() * 2 / 3));
  // A marker segment longer than what follows it: the skip runs off the end.
  std::vector<std::uint8_t> longSkip = {0xFF, 0xD8, 0xFF, 0xE1, 0x7F, 0xFF, 'E', 'x', 'i', 'f'};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  const Case cases[] = {
      {"baseline", colour},
      {"progressive", EncodeJpeg(TestPicture(), progressive)},
      {"cmyk", CmykJpeg(false)},
      {"cut in the scan", cut},
      {"cut in the headers", std::vector<std::uint8_t>(colour.begin(), colour.begin() + 30)},
      {"long skip", longSkip},
      {"garbage", std::vector<std::uint8_t>(300, 0x5A)},
      {"empty", {}},
  };
  for (const Case& c : cases)
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(1) << 20})
      for (bool grey : {false, true}) {
        SCOPED_TRACE(::testing::Message() << c.name << ", chunks of " << chunk << (grey ? ", grey" : ""));
        TJpegDecodeOptions o;
        o.Grayscale = grey;
        // Half scale only with 7-byte chunks, so scaling is also read through a reader.
        o.ScaleDenom = chunk == 7 ? 2 : 1;
        // A reader's read-ahead is reserved at the budget, which the
        // sanitizer marks whole: a megabyte holds these files, not 256 MiB.
        o.MaxBytes = std::uint64_t(1) << 20;
        bool memoryFailed = false, readerFailed = false;
        TDibImage fromMemory, fromReader;
        try {
          fromMemory = DecodeJpeg(c.data.data(), c.data.size(), o);
        } catch (const EInvalidGraphic&) {
          memoryFailed = true;
        }
        try {
          fromReader = DecodeInChunks(c.data, chunk, o);
        } catch (const EInvalidGraphic&) {
          readerFailed = true;
        }
        // Both sources must fail on the same inputs; only inputs that decode have their pixels
        // compared.
        ASSERT_EQ(readerFailed, memoryFailed);
        if (memoryFailed) continue;
        EXPECT_EQ(fromReader.Width, fromMemory.Width);
        EXPECT_EQ(fromReader.BitCount, fromMemory.BitCount);
        EXPECT_EQ(fromReader.Bits, fromMemory.Bits);
      }
}

// Both sources tell the caller when the data ended before the last row;
// data that only lacks its end marker lost nothing.
TEST(JpegCodec, DataEndingBeforeTheLastRowIsReported) {
  TDibImage big;
  big.Allocate(64, 160, 24);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 64 * 3; ++x) big.Row(y)[x] = std::uint8_t(x * 5 + y * 3);
  TJpegEncodeOptions progressive;
  progressive.Progressive = true;
  // 160 rows, so that a cut at half the bytes ends well before the last row.
  const std::vector<std::uint8_t> whole = EncodeJpeg(big), stepped = EncodeJpeg(big, progressive);
  auto head = [](const std::vector<std::uint8_t>& v, std::size_t n) {
    return std::vector<std::uint8_t>(v.begin(), v.begin() + std::ptrdiff_t(n));
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    bool ended;
  };
  const Case cases[] = {
      {"whole", whole, false},
      {"no end marker", head(whole, whole.size() - 2), false},
      {"cut in the scan", head(whole, whole.size() / 2), true},
      {"progressive cut", head(stepped, stepped.size() / 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDibImage img;
    auto allocate = [&img](int w, int h, int bits) {
      img.Allocate(w, h, bits);
      return TJpegRows{img.Row(0), -std::ptrdiff_t(img.Stride())};
    };
    // The memory source first, then the same bytes through a reader.
    EXPECT_EQ(DecodeJpegInto(c.data.data(), c.data.size(), {}, allocate).DataEnded, c.ended);
    std::size_t at = 0;
    const TJpegReader read = [&](std::uint8_t* b, std::size_t n) {
      // Hands out what is left and returns 0 once at the end, which the decoder takes as the end
      // of data.
      n = std::min(n, c.data.size() - at);
      if (n) std::memcpy(b, c.data.data() + at, n);
      at += n;
      return n;
    };
    EXPECT_EQ(DecodeJpegInto(read, {}, allocate).DataEnded, c.ended);
    // A cut picture is still allocated at its full height.
    EXPECT_EQ(img.Height, 160);
  }
}

TEST(JpegCodec, AReadersOwnFailureReachesTheCaller) {
  const std::vector<std::uint8_t> data = EncodeJpeg(TestPicture());
  std::size_t sos = 0;
  while (sos + 1 < data.size() && !(data[sos] == 0xFF && data[sos + 1] == 0xDA)) ++sos;
  ASSERT_LT(sos + 40, data.size());
  // Before any header, inside them, and inside the scan (past its 14-byte header).
  for (std::size_t failAt : {std::size_t(0), std::size_t(100), sos + 30}) {
    SCOPED_TRACE(failAt);
    std::size_t at = 0;
    bool allocated = false;
    const TJpegReader read = [&](std::uint8_t* b, std::size_t n) -> std::size_t {
      if (at >= failAt) throw EReadError("disk gone");
      // At most 64 bytes a call and never past failAt, so the throw comes exactly at that offset.
      n = std::min({n, std::size_t(64), failAt - at});
      std::memcpy(b, data.data() + at, n);
      at += n;
      return n;
    };
    try {
      DecodeJpegInto(read, {}, [&](int, int, int) {
        allocated = true;
        // Static so the rows outlive the call; room for 37 x 23 pixels of 3 bytes plus 64 spare,
        // with a positive step of one row.
        static std::vector<std::uint8_t> rows(37 * 3 * 23 + 64);
        return TJpegRows{rows.data(), 37 * 3};
      });
      // Reached only if the reader's exception did not come through.
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "disk gone");
    }
    EXPECT_EQ(allocated, failAt > sos);  // only once the headers were read
    // Rewinds the reader so ReadJpegInfo sees the same failure point.
    at = 0;
    if (failAt < sos)
      EXPECT_THROW(ReadJpegInfo(read), EReadError);
    else
      EXPECT_EQ(ReadJpegInfo(read).Width, 37);
  }
}

// ---- Straight into and out of bitmaps ---------------------------------------

// A bitmap of odd width (rows padded) with texture in every channel.
void Paint(TBitmap& b, int seed) {
  // Bytes per pixel, taken from the format's bit count.
  const int comps = TBitmap::BitsOf(b.PixelFormat()) / 8;
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<std::uint8_t*>(b.ScanLine(y));
    // Only Width * comps bytes of each row are written, so the row padding is left as it was.
    for (int x = 0; x < b.Width() * comps; ++x) p[x] = std::uint8_t((x * 29 + y * 7 + seed) ^ (x * y));
  }
}

// Top-down packed RGB (or grey) rows of a bitmap, as libjpeg's tools take them.
std::vector<std::uint8_t> TopDownRows(const TBitmap& b) {
  const int comps = TBitmap::BitsOf(b.PixelFormat()) / 8;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < b.Height(); ++y) {
    const auto* p = static_cast<const std::uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < b.Width(); ++x)
      for (int c = comps - 1; c >= 0; --c) out.push_back(p[x * comps + c]);
  }
  return out;
}

TEST(JpegRows, SavedFilesAreLibjpegsForTheSameRowsAndSettings) {
  struct Case {
    TPixelFormat format;
    int w, h, quality;
    bool progressive;
  };
  // The last two give more bytes than the encoder reserves up front and
  // than one of its output blocks holds.
  const Case cases[] = {{pf24bit, 37, 23, 100, false}, {pf24bit, 64, 48, 92, false}, {pf24bit, 33, 17, 75, true},
                        {pf8bit, 29, 19, 100, false},  {pf24bit, 701, 503, 100, false}, {pf24bit, 701, 503, 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " q" << c.quality << " bits "
                                      << TBitmap::BitsOf(c.format));
    TBitmap b(c.w, c.h, c.format);
    // A full grey colour table, so the 8-bit bitmap is a grey source and is stored with one
    // component.
    if (c.format == pf8bit) {
      std::vector<RGBQUAD> grey;
      for (int i = 0; i < 256; ++i) grey.push_back(RGBQUAD{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
      b.SetColorTable(grey);
    }
    Paint(b, c.w);
    TJPEGImage j;
    j.CompressionQuality = c.quality;
    j.ProgressiveEncoding = c.progressive;
    // The quality and progressive settings are set before Assign and are used when the pixels are
    // compressed.
    j.Assign(&b);
    const int comps = c.format == pf8bit ? 1 : 3;
    // Byte-for-byte equality; the braces fill Quality and Progressive of the reference settings
    // and leave the rest at their defaults.
    EXPECT_EQ(Saved(j), JpegRefEncode(TopDownRows(b), c.w, c.h, comps, {c.quality, c.progressive}));
  }
}

TEST(JpegRows, DecodedBitmapsHoldLibjpegsPixels) {
  TBitmap src(45, 31, pf24bit);
  Paint(src, 3);
  for (bool progressive : {false, true})
    for (TJPEGScale scale : {jsFullSize, jsHalf})
      for (bool grey : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "progressive " << progressive << " scale " << scale << " grey " << grey);
        TJPEGImage enc;
        enc.ProgressiveEncoding = progressive;
        enc.Assign(&src);
        // Encoded by our encoder, then decoded both by TJPEGImage and by libjpeg directly.
        const std::vector<std::uint8_t> data = Saved(enc);
        TMemoryStream ms;
        Fill(ms, data);
        TJPEGImage j;
        j.LoadFromStream(ms);
        j.SetScale(scale);
        j.SetGrayscale(grey);
        TBitmap b;
        b.Assign(&j);
        // The scale's enum value is used as the power of two of libjpeg's scale denominator.
        RefImage ref = RefDecode(data, 1 << int(scale), false, grey);
        ASSERT_EQ(b.Width(), ref.width);
        ASSERT_EQ(b.Height(), ref.height);
        ASSERT_EQ(b.PixelFormat(), grey ? pf8bit : pf24bit);
        // Reordered to top-down R, G, B so it lines up with libjpeg's packed rows.
        std::vector<std::uint8_t> ours = TopDownRows(b);
        EXPECT_EQ(ours, ref.pixels);
        // The row padding of the bottom-up block is left zero.
        const int used = ref.width * (grey ? 1 : 3);
        for (int y = 0; y < b.Height(); ++y)
          for (int x = used; x < b.RowBytes(); ++x)
            ASSERT_EQ(static_cast<const std::uint8_t*>(static_cast<const TBitmap&>(b).ScanLine(y))[x], 0);
      }
}

TEST(JpegRows, CmykDecodesIntoTheBitmapAsIntoAnImage) {
  const std::vector<std::uint8_t> data = CmykJpeg(false);
  TMemoryStream ms;
  Fill(ms, data);
  TJPEGImage j;
  j.LoadFromStream(ms);
  TBitmap b;
  b.Assign(&j);
  // The bitmap path must give the same bytes as DecodeJpeg for CMYK too.
  EXPECT_EQ(b.ToDib().Bits, DecodeJpeg(data.data(), data.size()).Bits);
}

// Pixels moved out of a loaded JPEG decode again; pixels assigned to one
// are shared until either side writes, and a write never shows on the other.
TEST(JpegRows, AssignMovesDecodedPixelsAndSharesAssignedOnes) {
  TBitmap src(40, 20, pf24bit);
  Paint(src, 9);
  TJPEGImage enc;
  enc.Assign(&src);
  const std::vector<std::uint8_t> data = Saved(enc);

  TMemoryStream ms;
  Fill(ms, data);
  TJPEGImage j;
  j.LoadFromStream(ms);
  TBitmap first, second;
  first.Assign(&j);
  second.Assign(&j);
  EXPECT_EQ(first.ToDib().Bits, second.ToDib().Bits);
  // Flipping one byte of first leaves second unchanged, so each got pixels of its own.
  static_cast<std::uint8_t*>(first.ScanLine(0))[0] ^= 0xFF;
  EXPECT_NE(first.ToDib().Bits, second.ToDib().Bits);
  // The JPEG still saves its loaded bytes and still decodes to the same pixels.
  EXPECT_EQ(Saved(j), data);
  EXPECT_EQ(j.Bitmap().ToDib().Bits, second.ToDib().Bits);

  // Assigned pixels: the JPEG keeps what it was given.
  TBitmap b(40, 20, pf24bit);
  Paint(b, 1);
  b.Canvas()->Pixels(0, 0);  // the bitmap has a DC before it shares
  const std::vector<std::uint8_t> before = b.ToDib().Bits;
  TJPEGImage k;
  k.Assign(&b);
  // Writes through ScanLine and through the canvas after the Assign must not reach k.
  static_cast<std::uint8_t*>(b.ScanLine(3))[4] ^= 0x55;
  b.Canvas()->Brush()->SetColor(clBlue);
  b.Canvas()->FillRect(Rect(0, 0, 5, 5));
  EXPECT_EQ(k.Bitmap().ToDib().Bits, before);
  // Kept to check that a later Compress gives the same bytes.
  const std::vector<std::uint8_t> saved = Saved(k);

  // And a bitmap given the JPEG's assigned pixels writes its own copy.
  TBitmap c;
  c.Assign(&k);
  EXPECT_EQ(c.ToDib().Bits, before);
  c.Canvas()->Brush()->SetColor(clRed);
  c.Canvas()->FillRect(Rect(0, 0, 40, 20));
  // Filling c red must not reach k's pixels either.
  EXPECT_EQ(k.Bitmap().ToDib().Bits, before);
  HBITMAP h = c.Handle();
  // c's own copy has its own handle, distinct from the JPEG's bitmap.
  EXPECT_NE(h, k.Bitmap().Handle());
  k.Compress();
  // Compressing the kept pixels again gives the same bytes as the first save.
  EXPECT_EQ(Saved(k), saved);
}

}  // namespace
