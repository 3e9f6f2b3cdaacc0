// Files that hold a header but no picture, loaded through the I/O
// component with the real filters: every entry ends with the abort flag
// set and the component's image empty or still the picture it held, never
// as a load of the new file.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "tests/platform/graphics/metafile/MetafileBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes v as two little-endian bytes; only its low 16 bits are kept, so a negative int comes out
// as its two's-complement low half.
void NpPut16(Bytes& b, int v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void NpPut32(Bytes& b, std::uint32_t v) {
  b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
}
// Big-endian writer, used only for PNG lengths, header fields and CRCs; the other builders write
// little-endian.
void NpPut32Be(Bytes& b, std::uint32_t v) {
  b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// A GIF with a 16-colour table, a comment and a graphic control extension;
// `tail` follows them (the trailer, or a damaged image descriptor).
Bytes NpGif(const Bytes& tail) {
  // Logical screen of 7 x 5. Packed byte 0xF3 sets the global colour table flag with size field 3,
  // so 2^(3+1) = 16 entries of three bytes follow the background index and aspect bytes.
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  NpPut16(b, 7);
  NpPut16(b, 5);
  b.insert(b.end(), {0xF3, 0, 0});
  for (int i = 0; i < 16; ++i) b.insert(b.end(), {std::uint8_t(i * 16), std::uint8_t(255 - i * 16), 40});
  const std::string text = "the picture follows these extensions; a viewer cut it short";
  // Comment extension: one sub-block whose length byte is the text size (59, so it fits a byte),
  // closed by the zero terminator pushed after it.
  b.insert(b.end(), {0x21, 0xFE, std::uint8_t(text.size())});
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  // Graphic control extension: block size 4, no flags, delay 10, transparent index 0, then its
  // terminator.
  b.insert(b.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// A 14-byte file header plus a 40-byte info header make 54, given as both file size and pixel
// offset, so no pixel bytes follow the header.
Bytes NpBmp(int width, int height) {
  Bytes b = {'B', 'M'};
  NpPut32(b, 54);
  NpPut32(b, 0);
  NpPut32(b, 54);
  NpPut32(b, 40);
  NpPut32(b, std::uint32_t(width));
  NpPut32(b, std::uint32_t(height));
  NpPut16(b, 1);
  NpPut16(b, 24);
  // Compression, image size, both resolutions and both colour counts, all zero.
  for (int i = 0; i < 6; ++i) NpPut32(b, 0);
  return b;
}

// The CRC covers the type and data but not the length, which is why `at` is taken after the length
// is written.
void NpPngChunk(Bytes& b, const char* type, const Bytes& data) {
  NpPut32Be(b, std::uint32_t(data.size()));
  const std::size_t at = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  NpPut32Be(b, std::uint32_t(crc32(0, b.data() + at, uInt(b.size() - at))));
}

// A PNG whose header says w x h, with no image data.
Bytes NpPng(int w, int h) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  NpPut32Be(ihdr, std::uint32_t(w));
  NpPut32Be(ihdr, std::uint32_t(h));
  // Bit depth 8, colour type 2 (RGB), then compression, filter and interlace 0; no IDAT chunk sits
  // between IHDR and IEND.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  NpPngChunk(b, "IHDR", ihdr);
  NpPngChunk(b, "IEND", {});
  return b;
}

// A TIFF of one IFD with the entries (tag, type SHORT or LONG, value).
Bytes NpTiff(const std::vector<std::array<std::uint32_t, 3>>& entries) {
  // First IFD offset 8 points just past the 8-byte header; an empty list writes offset 0, a file
  // with no IFD at all.
  Bytes b = {'I', 'I', 42, 0};
  NpPut32(b, entries.empty() ? 0 : 8);
  if (entries.empty()) return b;
  NpPut16(b, int(entries.size()));
  for (const auto& e : entries) {
    NpPut16(b, int(e[0]));
    NpPut16(b, int(e[1]));
    NpPut32(b, 1);
    // Each entry has count 1 with its value in the 4-byte field: a SHORT (type 3) takes the first
    // two bytes and is padded with zero.
    if (e[1] == 3) {
      NpPut16(b, int(e[2]));
      NpPut16(b, 0);
    } else {
      NpPut32(b, e[2]);
    }
  }
  // Next-IFD offset 0 ends the chain after this one IFD.
  NpPut32(b, 0);
  return b;
}

// Width is xmax - xmin + 1, so NpPcx(5, 3) declares -1 columns; the height spans rows 0 to 3.
Bytes NpPcx(int xmin, int xmax) {
  Bytes b = {10, 5, 1, 8};
  NpPut16(b, xmin);
  NpPut16(b, 0);
  NpPut16(b, xmax);
  NpPut16(b, 3);
  NpPut16(b, 72);
  NpPut16(b, 72);
  // Zero bytes up to offset 65 stand for the 16-colour palette and the reserved byte.
  b.resize(65, 0);
  b.push_back(3);  // planes
  NpPut16(b, 0);   // bytes a line
  NpPut16(b, 1);
  b.resize(128, 0);
  return b;
}

Bytes NpTga(int w, int h) {
  // Image type 2, uncompressed true-colour, with no ID or colour map; width and height start at
  // offset 12.
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  NpPut16(b, w);
  NpPut16(b, h);
  // 24 bits a pixel and descriptor 0x20 for a top-left origin; no pixel data follows.
  b.insert(b.end(), {24, 0x20});
  return b;
}

Bytes NpText(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct TNoPictureCase {
  const char* name;
  const char* extension;
  int type;
  Bytes bytes;
};

std::vector<TNoPictureCase> NpCases() {
  return {
      {"GIF cut after its extensions", "gif", ioGIF, NpGif({0x3B})},
      {"GIF cut after 130 bytes", "gif", ioGIF, [] {
         // The header and colour table take 61 bytes and the comment extension 63, so the graphic
         // control extension runs from byte 124 to 131.
         Bytes b = NpGif({0x2C, 0, 0, 0, 0, 7, 0, 5, 0, 0, 2, 2, 0x16, 0x8C, 0x2D, 0x99, 0x87, 0x2A, 0x1C, 0, 0x3B});
         // The cut falls inside the graphic control extension.
         b.resize(130);
         return b;
       }()},
      {"GIF with a damaged image descriptor", "gif", ioGIF, NpGif({0x2C, 0, 0})},
      {"BMP of width 0", "bmp", ioBMP, NpBmp(0, 4)},
      {"BMP of height 0", "bmp", ioBMP, NpBmp(4, 0)},
      {"PNG of width 0", "png", ioPNG, NpPng(0, 4)},
      {"PNG without image data", "png", ioPNG, NpPng(4, 4)},
      {"JPEG without a frame", "jpg", ioJPEG, {0xFF, 0xD8, 0xFF, 0xFE, 0, 4, 'h', 'i', 0xFF, 0xD9}},
      {"TIFF without an IFD", "tif", ioTIFF, NpTiff({})},
      {"TIFF of width 0", "tif", ioTIFF, NpTiff({{256, 3, 0}, {257, 3, 4}, {273, 4, 8}})},
      {"TIFF without strips", "tif", ioTIFF, NpTiff({{256, 3, 4}, {257, 3, 4}, {258, 3, 8}, {262, 3, 1}})},
      {"PCX narrower than nothing", "pcx", ioPCX, NpPcx(5, 3)},
      {"DCX without pages", "dcx", ioDCX, {0xB1, 0x68, 0xDE, 0x3A, 0, 0, 0, 0}},
      {"TGA of width 0", "tga", ioTGA, NpTga(0, 4)},
      {"PNM of width 0", "ppm", ioPXM, NpText("P6 0 4 255\n")},
      {"WBMP of width 0", "wbmp", ioWBMP, {0, 0, 0, 4}},
      {"WBMP of height 0", "wbmp", ioWBMP, {0, 0, 4, 0}},
      {"icon without entries", "ico", ioICO, {0, 0, 1, 0, 0, 0}},
      {"cursor without entries", "cur", ioCUR, {0, 0, 2, 0, 0, 0}},
      {"enhanced metafile of no size", "emf", ioEMF, TEmfBuilder(0, 0).Bytes()},
      {"placeable metafile of no size", "wmf", ioWMF, TWmfBuilder(0, 0).Bytes()},
      {"JPEG 2000 file of its signature and file type alone", "jp2", ioJP2,
       {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10, 0, 0, 0, 20, 'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0, 0, 0,
        0, 'j', 'p', '2', ' '}},
      {"JPEG 2000 code stream cut after its header", "j2k", ioJ2K,
       {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 1, 1}},
  };
}

class IONoPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    StartImagingLibrary();
    char pattern[] = "/tmp/lumiqa_nopicture_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
    EndImagingLibrary();
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    files_.push_back(path);
    return path;
  }
  // The picture a viewer showed before: 5 x 3, every pixel different.
  static void Previous(TVQBitmap& b) {
    // Rows are 15 bytes (5 pixels of 3); 17 * y + x + 1 ranges 1 to 49 and, with x below 17, no
    // two bytes are equal.
    b.Allocate(5, 3, vqRGB24);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 15; ++x) b.GetScanline(y)[x] = Byte(17 * y + x + 1);
  }
  // Rebuilds the reference each time and demands the same size, format and 15 bytes in each row.
  static bool StillPrevious(TVQBitmap& b) {
    TVQBitmap p;
    Previous(p);
    if (b.GetWidth() != 5 || b.GetHeight() != 3 || b.GetPixelFormat() != vqRGB24) return false;
    for (int y = 0; y < 3; ++y)
      if (std::memcmp(b.GetScanline(y), p.GetScanline(y), 15) != 0) return false;
    return true;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(IONoPicture, EveryEntryRefusesAFileThatHoldsNoPicture) {
  int n = 0;
  for (const TNoPictureCase& c : NpCases()) {
    SCOPED_TRACE(c.name);
    // A distinct name per case keeps every file on disk until TearDown, and the extension is what
    // the by-name entry goes on.
    const std::string path = Write("f" + std::to_string(n++) + "." + c.extension, c.bytes);
    enum { kByName, kByType, kByContent, kStreamByType };
    for (int entry : {kByName, kByType, kByContent, kStreamByType}) {
      SCOPED_TRACE(entry);
      // A fresh component per entry, seeded with the previous picture and an unknown type, so the
      // last check shows the failed load never recorded its type.
      TPictoraIO io(nullptr);
      Previous(*io.Image());
      io.Parameters()->FileType = ioUnknown;
      int finished = 0;
      io.OnFinishWork = [&](TObject*) { ++finished; };
      // Built for every entry, though only the two stream entries read it.
      TVQMemStream s(c.bytes.data(), std::int64_t(c.bytes.size()));
      if (entry == kByName)
        io.LoadFromFile(path);
      else if (entry == kByType)
        io.LoadFromFileFormat(path, c.type);
      else if (entry == kByContent)
        io.LoadFromStream(&s);
      else
        io.LoadFromStreamFormat(&s, c.type);
      // Each entry must fail, fire the finishing event exactly once and leave the image either
      // emptied or byte for byte the previous picture.
      EXPECT_TRUE(io.Aborting);
      EXPECT_EQ(finished, 1);
      TVQBitmap* image = io.Image();
      EXPECT_TRUE(image->IsEmpty() || StillPrevious(*image))
          << image->GetWidth() << " x " << image->GetHeight() << " format " << int(image->GetPixelFormat());
      EXPECT_NE(io.Parameters()->FileType, c.type);
    }
  }
}

}  // namespace
