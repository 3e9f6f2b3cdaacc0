// The framework's pictures load alike from every kind of stream: memory, a
// file, a file read from its middle, and streams that cannot go back (a
// pipe, one that answers as a pipe does, one that raises when asked for
// its end as a decompressing stream does), pixel for pixel as from the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpFormat.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/PictureTooLarge.h"
#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"
#include "tests/platform/graphics/metafile/MetafileHostile.h"
#include "tests/support/StreamKinds.h"

namespace {

using streamkinds::Bytes;

// A noisy picture, so its JPEG is larger than a pipe's usual 64 KiB.
std::unique_ptr<TBitmap> GskNoisyBitmap(int w, int h) {
  auto bitmap = std::make_unique<TBitmap>(w, h, pf24bit);
  TBitmap& b = *bitmap;
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<std::uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < w * 3; ++x) {
      seed = seed * 1103515245u + 12345u;
      row[x] = std::uint8_t(seed >> 24);
    }
  }
  return bitmap;
}

Bytes GskSaved(TGraphic& g) {
  TMemoryStream m;
  g.SaveToStream(m);
  const auto* p = static_cast<const std::uint8_t*>(m.Memory());
  return Bytes(p, p + m.Size());
}

int GskBits(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

void GskExpectSamePixels(const TBitmap& got, const TBitmap& want) {
  ASSERT_FALSE(want.Empty());
  ASSERT_EQ(got.Width(), want.Width());
  ASSERT_EQ(got.Height(), want.Height());
  ASSERT_EQ(got.PixelFormat(), want.PixelFormat());
  const std::size_t used = (std::size_t(want.Width()) * std::size_t(GskBits(want.PixelFormat())) + 7) / 8;
  for (int y = 0; y < want.Height(); ++y)
    ASSERT_EQ(std::memcmp(got.ScanLine(y), want.ScanLine(y), used), 0) << "row " << y;
}

// The pixels a graphic shows: its bitmap, an icon's current image, or a
// metafile played at its own size.
void GskPixels(TGraphic& g, TBitmap& out) {
  if (auto* mf = dynamic_cast<TMetafile*>(&g)) {
    out.SetSize(mf->Width(), mf->Height());
    out.SetPixelFormat(pf24bit);
    out.Canvas()->Draw(0, 0, mf);
  } else if (auto* j = dynamic_cast<TJPEGImage*>(&g)) {
    out.Assign(&j->Bitmap());
  } else if (auto* i = dynamic_cast<TIcon*>(&g)) {
    TBitmap mask;
    i->GetImage(out, mask);
  } else {
    out.Assign(dynamic_cast<TBitmap*>(&g));
  }
}

struct TGskFormat {
  const char* name;
  const char* ext;
  Bytes data;
  std::function<std::unique_ptr<TGraphic>()> make;
};

std::vector<TGskFormat> GskFormats() {
  std::vector<TGskFormat> formats;
  std::unique_ptr<TBitmap> noisy = GskNoisyBitmap(320, 240);
  TJPEGImage jpeg;
  jpeg.Assign(noisy.get());
  jpeg.CompressionQuality = 95;
  formats.push_back({"JPEG", ".jpg", GskSaved(jpeg), [] { return std::make_unique<TJPEGImage>(); }});
  formats.push_back({"BMP", ".bmp", GskSaved(*noisy), [] { return std::make_unique<TBitmap>(); }});
  // A run-length bitmap goes through the whole-file reader.
  TBitmap grey(40, 30, pf8bit);
  for (int y = 0; y < 30; ++y) std::memset(grey.ScanLine(y), y * 8, 40);
  std::vector<std::uint8_t> rle = WriteBmp(grey.ToDib());
  {
    // The same rows as RLE8: a run of 40 a row, an end of line, the end.
    const std::uint32_t offBits = 14 + 40 + 1024;
    Bytes file(rle.begin(), rle.begin() + offBits);
    for (int y = 29; y >= 0; --y) file.insert(file.end(), {40, std::uint8_t(y * 8), 0, 0});
    file.insert(file.end(), {0, 1});
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    put32(2, std::uint32_t(file.size()));
    put32(30, BMP_RLE8);
    put32(34, std::uint32_t(file.size() - offBits));
    rle = file;
  }
  formats.push_back({"RLE8 BMP", ".bmp", rle, [] { return std::make_unique<TBitmap>(); }});
  TIcon icon;
  icon.SetImage(*GskNoisyBitmap(32, 32), nullptr);
  formats.push_back({"ICO", ".ico", GskSaved(icon), [] { return std::make_unique<TIcon>(); }});
  formats.push_back({"WMF", ".wmf", mfhostile::WmfRectangles(24, 2), [] { return std::make_unique<TMetafile>(); }});
  formats.push_back({"EMF", ".emf", mfhostile::EmfRectangles(24, 2), [] { return std::make_unique<TMetafile>(); }});
  return formats;
}

// Each kind through its own class and through TPicture, from every kind of
// stream; the stream is read to the picture's end (all of it but what a
// mid-file stream holds after).
TEST(GraphicStreamKinds, EveryStreamKindLoadsAsTheFileDoes) {
  using namespace streamkinds;
  for (const TGskFormat& f : GskFormats()) {
    // The JPEG is more than a pipe holds unless it is made larger.
    if (std::string(f.name) == "JPEG") ASSERT_GT(f.data.size(), 65536u);
    TScratchFile file(f.data, std::string("picture") + f.ext);
    std::unique_ptr<TGraphic> fromFile = f.make();
    fromFile->LoadFromFile(file.Path());
    TBitmap want;
    GskPixels(*fromFile, want);
    for (TKind kind : kAllKinds) {
      // TPicture tells bitmaps, JPEGs and icons by their first bytes.
      const bool metafile = std::string(f.ext) == ".wmf" || std::string(f.ext) == ".emf";
      for (bool picture : {false, true}) {
        if (picture && metafile) continue;
        SCOPED_TRACE(std::string(f.name) + " from " + KindName(kind) + (picture ? " through TPicture" : ""));
        TKindStream s(kind, f.data);
        ASSERT_TRUE(s.Ok());
        TBitmap got;
        if (picture) {
          TPicture p;
          ASSERT_NO_THROW(p.LoadFromStream(s.Stream()));
          ASSERT_NE(p.Graphic(), nullptr);
          GskPixels(*p.Graphic(), got);
        } else {
          std::unique_ptr<TGraphic> g = f.make();
          ASSERT_NO_THROW(g->LoadFromStream(s.Stream()));
          GskPixels(*g, got);
        }
        GskExpectSamePixels(got, want);
      }
    }
  }
}

// What a bitmap reader takes into memory from a stream that cannot go back
// is what it would accept from any stream: a stream of exactly that many
// bytes (a bitmap and what follows it) loads, one a byte longer is refused
// as too large.
TEST(GraphicStreamKinds, ABitmapFromAPipeIsReadUpToItsLimitAndNoFurther) {
  TBmpReadLimits limits;
  limits.MaxBytes = 4096;
  const std::int64_t most = BmpMostStreamBytes(limits);
  // The pixels, and a megabyte for headers and a colour table.
  EXPECT_EQ(most, 14 + 4096 + (1 << 20));
  TBitmap small(16, 16, pf24bit);
  for (int y = 0; y < 16; ++y) std::memset(small.ScanLine(y), 200 - y, 48);
  const Bytes bmp = GskSaved(small);
  for (std::int64_t size : {most, most + 1}) {
    SCOPED_TRACE(size);
    Bytes data = bmp;
    data.resize(std::size_t(size), 0);
    streamkinds::TPipeLikeStream pipe(data, 65536);
    TBitmap b;
    if (size <= most) {
      ASSERT_NO_THROW(b.LoadFromStream(pipe, limits));
      GskExpectSamePixels(b, small);
    } else {
      EXPECT_THROW(b.LoadFromStream(pipe, limits), EPictureTooLarge);
      EXPECT_EQ(pipe.Consumed(), most + 1);
    }
  }
}

// The same bound applies to a stream that can seek and says how long it is.
TEST(GraphicStreamKinds, ABitmapStreamPastTheLimitIsRefusedFromAnyStream) {
  TBmpReadLimits limits;
  limits.MaxBytes = 4096;
  const std::int64_t most = BmpMostStreamBytes(limits);
  TBitmap small(16, 16, pf24bit);
  Bytes data = GskSaved(small);
  // A bitmap whose file header counts every byte up to the limit, and one more.
  for (std::int64_t size : {most, most + 1}) {
    SCOPED_TRACE(size);
    data.resize(std::size_t(size), 0);
    for (int i = 0; i < 4; ++i) data[2 + std::size_t(i)] = std::uint8_t(std::uint64_t(size) >> (8 * i));
    TMemoryStream m;
    m.WriteBuffer(data.data(), size);
    m.SetPosition(0);
    TBitmap b;
    if (size <= most)
      EXPECT_NO_THROW(b.LoadFromStream(m, limits));
    else
      EXPECT_THROW(b.LoadFromStream(m, limits), EPictureTooLarge);
  }
}

}  // namespace
