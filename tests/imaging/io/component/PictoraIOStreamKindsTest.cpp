// The I/O component's stream entries read every kind of stream alike:
// memory, a file, a file read from its middle, and streams that cannot go
// back (a pipe, one that answers as a pipe does, one that raises when asked
// for its end as a decompressing stream does), pixel for pixel as the file
// loads; what such a stream holds is taken into memory within the budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/formats/pngfilt.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/rtl/files/Streams.h"
#include "tests/imaging/io/component/MioTestView.h"
#include "tests/imaging/io/component/RealFiltersFixture.h"
#include "tests/support/StreamKinds.h"

namespace {

using streamkinds::Bytes;

class IOStreamKinds : public TRealFiltersTest {};

// JPEG and PNG large enough to pass a pipe's usual buffer; the others
// small, as they only have to show that they load alike.
Bytes IskSaved(int type) {
  TPictoraIO io(nullptr);
  const bool large = type == ioJPEG || type == ioPNG;
  FillNoise(*io.Image(), large ? 256 : 64, large ? 200 : 48, 777);
  io.Parameters()->JpegQuality = 100;
  TMemoryStream m;
  io.SaveToStreamFormat(&m, type);
  EXPECT_FALSE(io.Aborting) << type;
  const auto* p = static_cast<const std::uint8_t*>(m.Memory());
  return Bytes(p, p + m.Size());
}

void IskExpectSamePixels(TVQBitmap& got, TVQBitmap& want) {
  ASSERT_FALSE(want.IsEmpty());
  ASSERT_EQ(got.GetWidth(), want.GetWidth());
  ASSERT_EQ(got.GetHeight(), want.GetHeight());
  ASSERT_EQ(got.GetPixelFormat(), want.GetPixelFormat());
  const std::size_t used = (std::size_t(want.GetWidth()) * std::size_t(PixelFormatBits(want.GetPixelFormat())) + 7) / 8;
  for (int y = 0; y < want.GetHeight(); ++y)
    ASSERT_EQ(std::memcmp(got.GetScanline(y), want.GetScanline(y), used), 0) << "row " << y;
}

struct TIskFormat {
  const char* name;
  const char* ext;
  int type;
};
constexpr TIskFormat kIskFormats[] = {
    {"JPEG", ".jpg", ioJPEG}, {"PNG", ".png", ioPNG}, {"BMP", ".bmp", ioBMP},
    {"TIFF", ".tif", ioTIFF}, {"GIF", ".gif", ioGIF},
};

// The entries that take a stream.
struct TIskEntry {
  const char* name;
  std::function<void(TPictoraIO&, TStream*, int)> load;
};
const std::vector<TIskEntry>& IskEntries() {
  static const std::vector<TIskEntry> entries = {
      {"LoadFromStream", [](TPictoraIO& io, TStream* s, int) { io.LoadFromStream(s); }},
      {"LoadFromStreamFormat", [](TPictoraIO& io, TStream* s, int type) { io.LoadFromStreamFormat(s, type); }},
      {"LoadFormatFromStream", [](TPictoraIO& io, TStream* s, int type) { io.LoadFormatFromStream(type, s); }},
  };
  return entries;
}

TEST_F(IOStreamKinds, EveryStreamKindLoadsAsTheFileDoes) {
  using namespace streamkinds;
  for (const TIskFormat& f : kIskFormats) {
    const Bytes data = IskSaved(f.type);
    // JPEG and PNG are more than a pipe holds unless it is made larger.
    if (f.type == ioJPEG || f.type == ioPNG) ASSERT_GT(data.size(), 65536u) << f.name;
    TScratchFile file(data, std::string("picture") + f.ext);
    TPictoraIO fromFile(nullptr);
    fromFile.LoadFromFile(file.Path());
    ASSERT_FALSE(fromFile.Aborting) << f.name;
    for (TKind kind : kAllKinds) {
      for (const TIskEntry& entry : IskEntries()) {
        SCOPED_TRACE(std::string(f.name) + " from " + KindName(kind) + " through " + entry.name);
        TKindStream s(kind, data);
        ASSERT_TRUE(s.Ok());
        TPictoraIO io(nullptr);
        entry.load(io, &s.Stream(), f.type);
        ASSERT_FALSE(io.Aborting);
        EXPECT_EQ(io.Parameters()->FileType, f.type);
        IskExpectSamePixels(*io.Image(), *fromFile.Image());
      }
      SCOPED_TRACE(std::string(f.name) + " parameters from " + KindName(kind));
      TKindStream s(kind, data);
      TPictoraIO params(nullptr);
      params.ParamsFromStream(&s.Stream());
      EXPECT_FALSE(params.Aborting);
      EXPECT_EQ(params.Parameters()->FileType, f.type);
      EXPECT_EQ(params.Parameters()->Width, fromFile.Image()->GetWidth());
      EXPECT_EQ(params.Parameters()->Height, fromFile.Image()->GetHeight());
    }
  }
}

// The multi-image component reads frames from where each starts: from a
// stream that cannot go back too.
TEST_F(IOStreamKinds, TheMultiImageComponentLoadsEveryFrameFromEveryKind) {
  using namespace streamkinds;
  TMioTestView want;
  TPictoraMIO fromFile(nullptr);
  fromFile.SetAttachedMView(&want);
  const std::string name = std::string(LUMIQA_TEST_DATA) + "/tiff/multi.tif";
  fromFile.LoadTiff(name);
  ASSERT_FALSE(fromFile.Aborting);
  ASSERT_GT(want.GetImageCount(), 1);
  TMemoryStream whole;
  whole.LoadFromFile(name);
  const auto* p = static_cast<const std::uint8_t*>(whole.Memory());
  const Bytes data(p, p + whole.Size());
  for (TKind kind : kAllKinds) {
    SCOPED_TRACE(KindName(kind));
    TKindStream s(kind, data);
    ASSERT_TRUE(s.Ok());
    TMioTestView view;
    TPictoraMIO mio(nullptr);
    mio.SetAttachedMView(&view);
    mio.LoadTiff(&s.Stream());
    ASSERT_FALSE(mio.Aborting);
    ASSERT_EQ(view.GetImageCount(), want.GetImageCount());
    for (int i = 0; i < want.GetImageCount(); ++i)
      IskExpectSamePixels(*view.entries[std::size_t(i)].image, *want.entries[std::size_t(i)].image);
  }
}

// What a load takes into memory from a stream that cannot go back: a
// picture of exactly MaxStreamBytes loads, one a byte longer is refused with
// the abort flag and finishes its work, through every entry, the stream
// read no further than that byte; the parameter reads take the header only,
// whatever the bound. What follows a picture is not read for it, however
// long. A stream that can seek is not held to the bound (its bytes are not
// copied).
TEST_F(IOStreamKinds, AStreamThatCannotGoBackIsReadUpToTheBudgetAndNoFurther) {
  using namespace streamkinds;
  std::vector<TIskEntry> params = {
      {"ParamsFromStream", [](TPictoraIO& io, TStream* s, int) { io.ParamsFromStream(s); }},
      {"ParamsFromStreamFormat", [](TPictoraIO& io, TStream* s, int type) { io.ParamsFromStreamFormat(s, type); }}};
  TVQResourceBudget budget = VQResourceBudget();
  // JPEG too: its codec would end a picture cut short with grey rows.
  for (int type : {ioJPEG, ioPNG}) {
    const Bytes picture = IskSaved(type);
    const std::int64_t size = std::int64_t(picture.size());
    TPictoraIO reference(nullptr);
    reference.LoadFromBuffer(picture.data(), size, type);
    ASSERT_FALSE(reference.Aborting);
    for (std::int64_t bound : {size, size - 1}) {
      budget.MaxStreamBytes = bound;
      const TVQBudgetScope scope(budget);
      const bool fits = size <= bound;
      for (const TIskEntry& entry : IskEntries()) {
        SCOPED_TRACE(std::string(entry.name) + " within a bound of " + std::to_string(bound));
        TPipeLikeStream pipe(picture, 4096);
        TPictoraIO io(nullptr);
        int finished = 0;
        io.OnFinishWork = [&finished](TObject*) { ++finished; };
        entry.load(io, &pipe, type);
        EXPECT_EQ(io.Aborting, !fits);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(pipe.Consumed(), fits ? size : bound + 1);
        if (fits) IskExpectSamePixels(*io.Image(), *reference.Image());
      }
      for (const TIskEntry& entry : params) {
        SCOPED_TRACE(std::string(entry.name) + " within a bound of " + std::to_string(bound));
        TPipeLikeStream pipe(picture, 4096);
        TPictoraIO io(nullptr);
        int finished = 0;
        io.OnFinishWork = [&finished](TObject*) { ++finished; };
        entry.load(io, &pipe, type);
        EXPECT_FALSE(io.Aborting);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(io.Parameters()->FileType, type);
        EXPECT_EQ(io.Parameters()->Width, reference.Image()->GetWidth());
        EXPECT_LT(pipe.Consumed(), size);
      }
      TMemoryStream memory;
      memory.WriteBuffer(picture.data(), size);
      memory.SetPosition(0);
      TPictoraIO io(nullptr);
      io.LoadFromStream(&memory);
      EXPECT_FALSE(io.Aborting) << bound;
    }
    budget.MaxStreamBytes = size + 100;
    const TVQBudgetScope scope(budget);
    // A picture followed by more than the bound: the load takes the picture
    // and what its reader read ahead, no more.
    Bytes longer = picture;
    longer.resize(std::size_t(budget.MaxStreamBytes) * 3, 0);
    for (const TIskEntry& entry : IskEntries()) {
      SCOPED_TRACE(std::string(entry.name) + " with more after the picture than the bound");
      TPipeLikeStream pipe(longer, 4096);
      TPictoraIO io(nullptr);
      entry.load(io, &pipe, type);
      EXPECT_FALSE(io.Aborting);
      EXPECT_LE(pipe.Consumed(), budget.MaxStreamBytes);
      IskExpectSamePixels(*io.Image(), *reference.Image());
    }
  }
  const Bytes png = IskSaved(ioPNG);
  budget.MaxStreamBytes = std::int64_t(png.size()) + 100;
  const TVQBudgetScope scope(budget);
  // A stream refused is not read on from where the bound stopped it, even
  // when a whole picture follows there.
  Bytes past(std::size_t(budget.MaxStreamBytes + 1), 0);
  past.insert(past.end(), png.begin(), png.end());
  for (const TIskEntry& entry : IskEntries()) {
    SCOPED_TRACE(std::string(entry.name) + " with a picture past the bound");
    TPipeLikeStream pipe(past, 4096);
    TPictoraIO io(nullptr);
    entry.load(io, &pipe, ioPNG);
    EXPECT_TRUE(io.Aborting);
    EXPECT_TRUE(io.Image()->IsEmpty());
  }
  // The multi-image component is held to the same bound.
  TMemoryStream tiff;
  tiff.LoadFromFile(std::string(LUMIQA_TEST_DATA) + "/tiff/multi.tif");
  budget.MaxStreamBytes = tiff.Size() + 10;
  const TVQBudgetScope tiffScope(budget);
  for (std::int64_t length : {budget.MaxStreamBytes, budget.MaxStreamBytes + 1}) {
    const auto* p = static_cast<const std::uint8_t*>(tiff.Memory());
    Bytes data(p, p + tiff.Size());
    data.resize(std::size_t(length), 0);
    TPipeLikeStream pipe(data, 4096);
    TMioTestView view;
    TPictoraMIO mio(nullptr);
    mio.SetAttachedMView(&view);
    mio.LoadTiff(&pipe);
    const bool fits = length <= budget.MaxStreamBytes;
    EXPECT_EQ(mio.Aborting, !fits) << length;
    EXPECT_EQ(view.GetImageCount() > 0, fits) << length;
  }
}

// A stream that raises while it is read (a decompressing stream over
// corrupt data) is bad input for the I/O component, which ends the load
// with the abort flag, and a reader's failure for the multi-image one,
// whose caller hears the exception; either finishes its work once.
TEST_F(IOStreamKinds, AStreamThatRaisesWhileReadEndsTheLoad) {
  using namespace streamkinds;
  std::vector<TIskEntry> entries = IskEntries();
  entries.push_back({"ParamsFromStream", [](TPictoraIO& io, TStream* s, int) { io.ParamsFromStream(s); }});
  entries.push_back(
      {"ParamsFromStreamFormat", [](TPictoraIO& io, TStream* s, int type) { io.ParamsFromStreamFormat(s, type); }});
  // It raises within the first bytes any reader reads.
  for (const TIskEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    TRaisingStream stream(4);
    TPictoraIO io(nullptr);
    int finished = 0;
    io.OnFinishWork = [&finished](TObject*) { ++finished; };
    EXPECT_NO_THROW(entry.load(io, &stream, ioPNG));
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(finished, 1);
  }
  TRaisingStream stream(4);
  TMioTestView view;
  TPictoraMIO mio(nullptr);
  mio.SetAttachedMView(&view);
  int finished = 0;
  mio.OnFinishWork = [&finished](TObject*) { ++finished; };
  EXPECT_THROW(mio.LoadTiff(&stream), EReadError);
  EXPECT_TRUE(mio.Aborting);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(view.GetImageCount(), 0);
}

}  // namespace
