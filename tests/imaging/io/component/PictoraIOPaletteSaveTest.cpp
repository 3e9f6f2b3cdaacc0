// Palette and grey pictures opened and saved again through the I/O
// component: every writer the library reads back keeps the loaded
// picture's pixels and their transparency, whatever depth the file it came
// from had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_pixelrows.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_filters.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/pcxfilter.h"
#include "imaging/io/formats/pngfilt.h"
#include "imaging/io/formats/vqj2000.h"
#include "imaging/io/formats/vqtgafil.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/rtl/files/Streams.h"
#include "tests/support/PngPaletteFile.h"

namespace {

constexpr int kPioSaveWidth = 67, kPioSaveHeight = 45;

const TRGBPixel kPioSaveBrown{30, 60, 120};  // blue, green, red
const TRGBPixel kPioSavePurple{140, 40, 110};
const TRGBPixel kPioSaveBlack{0, 0, 0};
const TRGBPixel kPioSaveWhite{255, 255, 255};

TRGBPixel PioSaveGrey(int v) { return TRGBPixel{Byte(v), Byte(v), Byte(v)}; }

// n colours, none grey and no two alike.
std::vector<TRGBPixel> PioSaveColours(int n) {
  std::vector<TRGBPixel> c;
  for (int i = 0; i < n; ++i) c.push_back(TRGBPixel{Byte(200 - i), Byte(i * 3 + 1), Byte(i * 37 + 9)});
  return c;
}

// Index of each pixel, the rows top first: every entry of n used, in a
// pattern no row or column repeats; one entry alone when `only` is given.
std::vector<Byte> PioSaveIndices(int n, int only = -1) {
  std::vector<Byte> v;
  for (int y = 0; y < kPioSaveHeight; ++y)
    for (int x = 0; x < kPioSaveWidth; ++x)
      v.push_back(only >= 0 ? Byte(only) : Byte((x * 5 + y * 3 + (x / 4) * (y / 3)) % n));
  return v;
}

// A 5-5-5 BMP of 16 bits a pixel; the entries' samples are 5-bit levels
// with their bits repeated, as the reader fills 8 bits.
std::vector<Byte> PioSaveBmp16(const std::vector<TRGBPixel>& entries, const std::vector<Byte>& indices) {
  const int rowBytes = (kPioSaveWidth * 2 + 3) / 4 * 4;
  const std::uint32_t dataSize = std::uint32_t(rowBytes * kPioSaveHeight);
  std::vector<Byte> f;
  auto u16 = [&](std::uint32_t v) { f.insert(f.end(), {Byte(v), Byte(v >> 8)}); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  f.insert(f.end(), {'B', 'M'});
  u32(14 + 40 + dataSize), u32(0), u32(14 + 40);
  u32(40), u32(kPioSaveWidth), u32(kPioSaveHeight), u16(1), u16(16), u32(0), u32(dataSize);
  u32(2835), u32(2835), u32(0), u32(0);
  for (int y = kPioSaveHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kPioSaveWidth; ++x) {
      const TRGBPixel& c = entries[indices[std::size_t(y * kPioSaveWidth + x)]];
      u16(std::uint32_t(c.r >> 3) << 10 | std::uint32_t(c.g >> 3) << 5 | std::uint32_t(c.b >> 3));
    }
    f.resize(f.size() + std::size_t(rowBytes - kPioSaveWidth * 2), 0);
  }
  return f;
}

std::vector<Byte> PioSaveBytes(TMemoryStream& s) {
  const auto* p = static_cast<const Byte*>(s.Memory());
  return std::vector<Byte>(p, p + s.Size());
}

// A GIF written by the library's own writer from a picture of the entries
// (an index past them transparent) with a table of 2^bits entries.
std::vector<Byte> PioSaveGif(const std::vector<TRGBPixel>& entries, const std::vector<Byte>& indices, int bits) {
  TPictoraIO writer(nullptr);
  TVQBitmap* b = writer.Image();
  b->Allocate(kPioSaveWidth, kPioSaveHeight, vqRGB24);
  bool transparent = false;
  for (int y = 0; y < kPioSaveHeight; ++y)
    for (int x = 0; x < kPioSaveWidth; ++x) {
      const Byte i = indices[std::size_t(y * kPioSaveWidth + x)];
      Byte* p = b->GetScanline(y) + 3 * x;
      const TRGBPixel c = i < entries.size() ? entries[i] : TRGBPixel{};
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
      transparent = transparent || i >= entries.size();
    }
  if (transparent)
    for (int y = 0; y < kPioSaveHeight; ++y)
      for (int x = 0; x < kPioSaveWidth; ++x)
        b->SetAlpha(x, y, indices[std::size_t(y * kPioSaveWidth + x)] < entries.size() ? 255 : 0);
  writer.Parameters()->BitsPerSample = bits;
  writer.Parameters()->SamplesPerPixel = 1;
  TMemoryStream file;
  writer.SaveGifToStream(&file);
  if (writer.Aborting) return {};
  return PioSaveBytes(file);
}

// A source file and the picture it holds: each pixel the entry its index
// names, of the alpha given for that entry (opaque past the alphas),
// transparent past the entries.
struct TPioSaveSource {
  std::string name;
  int type;
  std::vector<Byte> file;
  std::vector<TRGBPixel> entries;
  std::vector<Byte> indices;
  std::vector<Byte> alphas = {};
  int width = kPioSaveWidth, height = kPioSaveHeight;

  Byte AlphaOf(Byte index) const {
    return index >= entries.size() ? 0 : index < alphas.size() ? alphas[index] : 255;
  }
};

std::vector<TPioSaveSource> PioSaveSources() {
  std::vector<TPioSaveSource> s;
  auto png = [&](const std::string& name, int bits, const std::vector<TRGBPixel>& entries,
                 const std::vector<Byte>& indices) {
    s.push_back({name, ioPNG, PngPaletteFile(bits, entries, kPioSaveWidth, kPioSaveHeight, indices), entries, indices});
  };
  auto gif = [&](const std::string& name, int bits, const std::vector<TRGBPixel>& entries,
                 const std::vector<Byte>& indices) {
    s.push_back({name, ioGIF, PioSaveGif(entries, indices, bits), entries, indices});
  };
  gif("GIF, 256 colours in a full table", 8, PioSaveColours(256), PioSaveIndices(256));
  // Index 255 past the 255 colours: the transparent pixels.
  gif("GIF, 255 colours and transparency", 8, PioSaveColours(255), PioSaveIndices(256));
  gif("GIF, black and white in a 4-entry table", 2, {kPioSaveBlack, kPioSaveWhite}, PioSaveIndices(2));
  std::vector<TRGBPixel> ramp, uneven;
  for (int i = 0; i < 16; ++i) ramp.push_back(PioSaveGrey(i * 17));
  for (int v : {0, 9, 30, 47, 64, 80, 101, 127, 128, 150, 170, 190, 205, 230, 244, 255})
    uneven.push_back(PioSaveGrey(v));
  png("PNG, 4-bit grey ramp", 4, ramp, PioSaveIndices(16));
  gif("GIF, 4-bit grey ramp", 4, ramp, PioSaveIndices(16));
  png("PNG, 16 uneven greys", 4, uneven, PioSaveIndices(16));
  gif("GIF, 16 uneven greys", 4, uneven, PioSaveIndices(16));
  png("PNG, 1-bit of two colours", 1, {kPioSaveBrown, kPioSavePurple}, PioSaveIndices(2));
  gif("GIF, 1-bit of two colours", 1, {kPioSaveBrown, kPioSavePurple}, PioSaveIndices(2));
  png("PNG, 1-bit black and white", 1, {kPioSaveBlack, kPioSaveWhite}, PioSaveIndices(2));
  png("PNG, 1-bit of one entry", 1, {kPioSaveBrown}, PioSaveIndices(1, 0));
  png("PNG, 1-bit of two entries, the second used", 1, {kPioSaveBrown, kPioSavePurple}, PioSaveIndices(2, 1));
  png("PNG, 1-bit black and white, all white", 1, {kPioSaveBlack, kPioSaveWhite}, PioSaveIndices(2, 1));
  png("PNG, 1-bit of two entries, only white used", 1, {kPioSaveWhite, kPioSaveBrown}, PioSaveIndices(2, 0));
  png("PNG, 4-bit of two entries", 4, {kPioSaveWhite, kPioSaveBlack}, PioSaveIndices(2));
  // Soft edges as quantising tools write them: a tRNS chunk of partial
  // alphas.
  auto softPng = [&](const std::string& name, int bits, const std::vector<TRGBPixel>& entries,
                     const std::vector<Byte>& alphas) {
    const std::vector<Byte> indices = PioSaveIndices(int(entries.size()));
    s.push_back({name, ioPNG, PngPaletteFile(bits, entries, kPioSaveWidth, kPioSaveHeight, indices, false, alphas),
                 entries, indices, alphas});
  };
  const std::vector<TRGBPixel> four = PioSaveColours(4);
  softPng("PNG, alphas 0, 64, 128 and 255", 8, four, {0, 64, 128, 255});
  softPng("PNG, 2-bit, alphas 0, 64, 128 and 255", 2, four, {0, 64, 128, 255});
  softPng("PNG, one clear entry of sixteen", 4, PioSaveColours(16), {255, 255, 255, 0});
  softPng("PNG, no opaque entry", 2, four, {200, 128, 127, 1});
  softPng("PNG, 1-bit black and white, white half clear", 1, {kPioSaveBlack, kPioSaveWhite}, {255, 100});
  {
    const TRGBPixel red{0, 0, 255}, blue{255, 0, 0};
    const std::vector<Byte> indices{0, 1};
    TPioSaveSource two{"PNG, 2 x 1 1-bit, entry 0 red at alpha 128", ioPNG,
                       PngPaletteFile(1, {red, blue}, 2, 1, indices, false, {128}), {red, blue}, indices, {128}};
    two.width = 2, two.height = 1;
    s.push_back(two);
  }
  // Every 5-bit level in each sample.
  std::vector<TRGBPixel> levels;
  auto level = [](int v) { return Byte(v << 3 | v >> 2); };
  for (int i = 0; i < 32; ++i) levels.push_back(TRGBPixel{level((i * 13 + 5) % 32), level((i * 7 + 3) % 32), level(i)});
  s.push_back({"BMP, 16 bits of 5-bit samples", ioBMP, PioSaveBmp16(levels, PioSaveIndices(32)), levels,
               PioSaveIndices(32)});
  return s;
}

struct TPioSaveWriter {
  const char* name;
  int type;
  bool native;  // also for the palette load (the slow codec only once)
};

// Every writer whose files the library reads back. The icon writer is
// left out: it resamples to the sizes and depths the caller asks of it.
// JPEG 2000 (whose JP2 form only wraps the same code stream) gets both
// loads as one 24-bit picture, so it needs only one.
const TPioSaveWriter kPioSaveWriters[] = {
    {"BMP", ioBMP, true},  {"PNG", ioPNG, true},   {"PCX", ioPCX, true},        {"TGA", ioTGA, true},
    {"GIF", ioGIF, true},  {"TIFF", ioTIFF, true}, {"JPEG 2000", ioJ2K, false}, {"PNM", ioPXM, true},
};

// Every pixel's colour and alpha (255 without an alpha channel), the rows
// top first.
struct TPioSavePixels {
  std::vector<TRGBPixel> colours;
  std::vector<Byte> alpha;
};

TPioSavePixels PioSavePixelsOf(TVQBitmap& b) {
  TPioSavePixels p;
  const int w = b.GetWidth(), h = b.GetHeight();
  p.colours.resize(std::size_t(w) * h);
  p.alpha.assign(std::size_t(w) * h, 255);
  for (int y = 0; y < h; ++y) {
    VQColorRow(b.GetPixelFormat(), b.GetScanline(y), w, b.Palette(), p.colours.data() + std::size_t(y) * w);
    if (b.HasAlphaChannel())
      std::copy_n(b.GetAlphaChannel()->GetScanline(y), w, p.alpha.begin() + std::ptrdiff_t(y) * w);
  }
  return p;
}

// The alpha a writer keeps of `a`: GIF's one transparent entry takes the
// pixels less than half opaque, and shows the others whole.
Byte PioSaveKeptAlpha(int type, Byte a) {
  if (type == ioGIF) return a < 128 ? 0 : 255;
  return a;
}

// A colour as samples of `bits` (below 8) hold it and readers scale it
// back, both rounded: 5-bit samples of a 16-bit BMP are exact.
TRGBPixel PioSaveHeldColour(TRGBPixel c, int bits) {
  if (bits >= 8) return c;
  const int top = (1 << bits) - 1;
  auto held = [&](Byte v) { return Byte(((v * top + 127) / 255 * 255 + top / 2) / top); };
  return TRGBPixel{held(c.b), held(c.g), held(c.r)};
}

// Pixels of `back` (written as `type` with samples of `bits`) that differ
// from `loaded`: colour where the writer keeps some of the pixel
// (everywhere when `back` has no alpha channel), and alpha where `back` has
// it.
int PioSaveWrong(TVQBitmap& loaded, TVQBitmap& back, int type, int bits) {
  if (loaded.GetWidth() != back.GetWidth() || loaded.GetHeight() != back.GetHeight())
    return loaded.GetWidth() * loaded.GetHeight();
  const TPioSavePixels a = PioSavePixelsOf(loaded), b = PioSavePixelsOf(back);
  const bool backAlpha = back.HasAlphaChannel();
  int wrong = 0;
  for (std::size_t i = 0; i < a.colours.size(); ++i) {
    const Byte kept = PioSaveKeptAlpha(type, a.alpha[i]);
    const bool colour = (kept != 0 || !backAlpha) && !(PioSaveHeldColour(a.colours[i], bits) == b.colours[i]);
    wrong += colour || (backAlpha && kept != b.alpha[i]) ? 1 : 0;
  }
  return wrong;
}

// Pixels of the load that are not the source's picture (colour where the
// pixel shows at all).
int PioSaveWrongLoad(const TPioSaveSource& source, TVQBitmap& loaded) {
  if (loaded.GetWidth() != source.width || loaded.GetHeight() != source.height) return -1;
  const TPioSavePixels p = PioSavePixelsOf(loaded);
  int wrong = 0;
  for (std::size_t i = 0; i < p.colours.size(); ++i) {
    const Byte index = source.indices[i], alpha = source.AlphaOf(index);
    wrong += p.alpha[i] != alpha || (alpha != 0 && !(p.colours[i] == source.entries[index]));
  }
  return wrong;
}

// Whether a pixel of `b` is not opaque (as written as `type`).
bool PioSaveAnyTransparent(TVQBitmap& b, int type) {
  const TPioSavePixels p = PioSavePixelsOf(b);
  return std::find_if(p.alpha.begin(), p.alpha.end(),
                      [&](Byte a) { return PioSaveKeptAlpha(type, a) != 255; }) != p.alpha.end();
}

class PaletteSave : public ::testing::Test {
 protected:
  static constexpr int kTypes[] = {ioBMP, ioPNG, ioPCX, ioTGA, ioGIF, ioTIFF, ioJ2K, ioPXM};
  void SetUp() override {
    StartImagingLibrary();
    for (int t : kTypes) saved_[t] = BuiltInFilter(t);
    InstallBmpFilter();
    RegisterPngFilter();
    InstallPcxFilter();
    InstallTgaFilter();
    InstallGifFilter();
    InstallTiffFilter();
    InstallJ2kFilter();
  }
  void TearDown() override {
    for (int t : kTypes) SetBuiltInFilter(t, saved_[t].Load, saved_[t].Save);
    EndImagingLibrary();
  }

 private:
  TVQBuiltInFilter saved_[ioDCX + 1];
};

TEST_F(PaletteSave, EveryWriterKeepsTheLoadedPixels) {
  const std::vector<TPioSaveSource> sources = PioSaveSources();
  for (const TPioSaveSource& source : sources) {
    ASSERT_FALSE(source.file.empty()) << source.name;
    for (bool native : {false, true}) {
      for (const TPioSaveWriter& writer : kPioSaveWriters) {
        if (native && !writer.native) continue;
        const std::string row = source.name + (native ? ", native" : "") + " -> " + writer.name;
        SCOPED_TRACE(row);
        TPictoraIO io(nullptr);
        io.Parameters()->NativePixelFormat = native;
        TVQMemStream in(source.file.data(), std::int64_t(source.file.size()));
        io.LoadFormatFromStream(source.type, &in);
        ASSERT_FALSE(io.Aborting);
        // The source files hold their pictures (the GIF ones are the
        // library's own); a wrong one says nothing of the writers.
        const int wrongLoad = PioSaveWrongLoad(source, *io.Image());
        EXPECT_EQ(wrongLoad, 0) << "the source";
        if (wrongLoad != 0) continue;
        TVQBitmap loaded;
        loaded.Assign(io.Image());
        TMemoryStream out;
        io.SaveFormatToStream(writer.type, &out);
        ASSERT_FALSE(io.Aborting);
        out.SetPosition(0);
        TPictoraIO back(nullptr);
        back.LoadFormatFromStream(writer.type, &out);
        ASSERT_FALSE(back.Aborting);
        // JPEG 2000 writes RGB at the loaded depth (the save leaves the one
        // it wrote in the block).
        const int bits = writer.type == ioJ2K ? io.Parameters()->BitsPerSample : 8;
        const int wrong = PioSaveWrong(loaded, *back.Image(), writer.type, bits);
        // A black and white picture stays one bit where the format has it.
        const bool oneBit = writer.type == ioBMP || writer.type == ioPNG || writer.type == ioPCX ||
                            writer.type == ioTIFF || writer.type == ioPXM;
        if (loaded.GetPixelFormat() == vqBits1 && oneBit)
          EXPECT_EQ(int(back.Image()->GetPixelFormat()), int(vqBits1));
        // Transparency stays where the format holds it.
        const bool holdsAlpha = writer.type == ioPNG || writer.type == ioGIF || writer.type == ioTGA;
        const bool lostAlpha = holdsAlpha && PioSaveAnyTransparent(loaded, writer.type) &&
                               !PioSaveAnyTransparent(*back.Image(), writer.type);
        if (wrong > 0 || lostAlpha)
          ADD_FAILURE() << row << ": " << wrong << " of " << source.width * source.height << " pixels wrong"
                        << (lostAlpha ? ", transparency lost" : "") << " (loaded as format "
                        << int(loaded.GetPixelFormat()) << ", written back as " << int(back.Image()->GetPixelFormat())
                        << ")";
      }
    }
  }
}

// Greys are written as grey where the depth holds their levels (PNG stores
// v x (2^bits - 1) / 255), else as a palette of that depth: the file's
// bit depth and colour type (IHDR bytes 24 and 25).
TEST_F(PaletteSave, PngOfGreysIsGreyOnlyOnTheRampOfItsDepth) {
  const struct {
    const char* source;
    int bits, colourType;
  } cases[] = {
      {"PNG, 4-bit grey ramp", 4, 0},
      {"GIF, 4-bit grey ramp", 4, 0},
      {"PNG, 16 uneven greys", 4, 3},
      {"GIF, black and white in a 4-entry table", 2, 0},
      {"PNG, 4-bit of two entries", 4, 0},
      {"PNG, 1-bit of two colours", 1, 3},
      {"PNG, 1-bit of one entry", 1, 3},
      {"PNG, 1-bit black and white, all white", 1, 0},
      {"PNG, 1-bit of two entries, only white used", 1, 0},
  };
  const std::vector<TPioSaveSource> sources = PioSaveSources();
  for (const auto& c : cases) {
    for (bool native : {false, true}) {
      SCOPED_TRACE(std::string(c.source) + (native ? ", native" : ""));
      const auto source =
          std::find_if(sources.begin(), sources.end(), [&](const TPioSaveSource& s) { return s.name == c.source; });
      ASSERT_NE(source, sources.end());
      TPictoraIO io(nullptr);
      io.Parameters()->NativePixelFormat = native;
      TVQMemStream in(source->file.data(), std::int64_t(source->file.size()));
      io.LoadFormatFromStream(source->type, &in);
      ASSERT_FALSE(io.Aborting);
      TMemoryStream out;
      io.SavePngToStream(&out);
      ASSERT_FALSE(io.Aborting);
      const std::vector<Byte> file = PioSaveBytes(out);
      ASSERT_GT(file.size(), 25u);
      EXPECT_EQ(file[24], c.bits);
      EXPECT_EQ(file[25], c.colourType);
    }
  }
}

}  // namespace
