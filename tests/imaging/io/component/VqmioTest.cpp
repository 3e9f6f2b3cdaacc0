// The multi-image I/O component over a test double of the multi-image view:
// the blocks kept in step with the view's entries, multi-frame loads of
// TIFF, DCX, GIF and icon files (frame counts, pixels, blocks, display
// times, insertion point), damaged inputs, progress, the save-parameters
// dialog, acquisition, and pages saved back from the blocks reading back
// the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/acquire/vqtwain.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/bmpfilt_ico.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/pcxfilter.h"
#include "imaging/io/tiff/tiffilt.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Streams.h"
#include "tests/imaging/io/component/MioTestView.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/HostileFrames.h"
#include "tests/support/JpegPiecesTiff.h"
#include "tests/support/ManyPageTiff.h"

namespace {

using MioBytes = std::vector<std::uint8_t>;

std::string MioData(const std::string& rel) { return std::string(LUMIQA_TEST_DATA) + "/" + rel; }

MioBytes MioFile(const std::string& rel) {
  std::ifstream f(MioData(rel), std::ios::binary);
  return MioBytes(std::istreambuf_iterator<char>(f), {});
}

// The image TPictoraIO reads for one index of a multi-image file.
std::unique_ptr<TVQBitmap> MioReference(int type, const std::string& rel, int index) {
  TPictoraIO io(nullptr);
  TIOParamsVals& p = *io.Parameters();
  p.TiffImageIndex = p.DcxImageIndex = p.IcoImageIndex = p.GifImageIndex = index;
  io.LoadFormatFromFile(type, MioData(rel));
  EXPECT_FALSE(io.Aborting) << rel << " " << index;
  auto copy = std::make_unique<TVQBitmap>();
  copy->Assign(io.Image());
  return copy;
}

// Same size and format, same colours, and the same alpha where either has
// one.
void MioExpectSame(TVQBitmap& got, TVQBitmap& want) {
  ASSERT_EQ(got.GetWidth(), want.GetWidth());
  ASSERT_EQ(got.GetHeight(), want.GetHeight());
  ASSERT_EQ(got.GetPixelFormat(), want.GetPixelFormat());
  int differ = 0;
  for (int y = 0; y < want.GetHeight(); ++y)
    for (int x = 0; x < want.GetWidth(); ++x) {
      const TRGBPixel a = got.GetPixelRGB(x, y), b = want.GetPixelRGB(x, y);
      const int aa = got.HasAlphaChannel() ? got.GetAlpha(x, y) : 255;
      const int ab = want.HasAlphaChannel() ? want.GetAlpha(x, y) : 255;
      if (a.r != b.r || a.g != b.g || a.b != b.b || aa != ab) ++differ;
    }
  EXPECT_EQ(differ, 0);
}

void MioExpectIndexes(TPictoraMIO& mio) {
  for (int i = 0; i < mio.ParamsCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mio.GetParams(i)->TiffImageIndex, i);
    EXPECT_EQ(mio.GetParams(i)->GifImageIndex, i);
    EXPECT_EQ(mio.GetParams(i)->DcxImageIndex, i);
  }
}

// A GIF89a of 1 x 1 frames over a four-colour global table.
struct TMioGifFrame {
  int x = 0, y = 0;
  int delay = 0;  // hundredths of a second
  int disposal = 0;
  int colour = 0;  // index
  int transparent = -1;
  int width = 1;  // 0 makes a frame no reader can show
  bool blackWhite = false;  // a local table of black and white alone
};

MioBytes MioGif(int w, int h, int background, const std::vector<TMioGifFrame>& frames) {
  MioBytes b = {'G', 'I', 'F', '8', '9', 'a'};
  auto u16 = [&](int v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
  };
  u16(w);
  u16(h);
  b.insert(b.end(), {0x91, std::uint8_t(background), 0});
  // 0 blue, 1 red, 2 green, 3 white
  b.insert(b.end(), {0, 0, 255, 255, 0, 0, 0, 255, 0, 255, 255, 255});
  for (const TMioGifFrame& f : frames) {
    b.insert(b.end(), {0x21, 0xF9, 4, std::uint8_t(f.disposal << 2 | (f.transparent >= 0 ? 1 : 0))});
    u16(f.delay);
    b.insert(b.end(), {std::uint8_t(f.transparent >= 0 ? f.transparent : 0), 0, 0x2C});
    u16(f.x);
    u16(f.y);
    u16(f.width);
    u16(1);
    if (f.blackWhite) {
      b.insert(b.end(), {0x80, 0, 0, 0, 255, 255, 255});
    } else {
      b.push_back(0);
    }
    // Codes of three bits: clear (4), the pixel, end (5).
    b.insert(b.end(), {2, 2, std::uint8_t(4 | f.colour << 3 | 0x40), 1, 0});
  }
  b.push_back(0x3B);
  return b;
}

class MultiImageIO : public testing::Test {
 protected:
  void SetUp() override {
    StartImagingLibrary();
    // Other suites of this program put fakes into the slots.
    InstallTiffFilter();
    InstallGifFilter();
    InstallPcxFilter();
    InstallBmpFilter();
  }
  void TearDown() override {
    MIOSaveParamsDialog = nullptr;
    EndImagingLibrary();
  }

  // A view with n entries, each image 1 x 1 in a colour of its own and each
  // block named after it.
  void Populate(int n) {
    for (int i = 0; i < n; ++i) {
      view.InsertImage(i);
      TVQBitmap one;
      one.Allocate(1, 1, vqRGB24);
      one.Fill(TColor(i + 1));
      view.SetImageBitmap(i, &one);
      mio.GetParams(i)->FileName = "e" + std::to_string(i);
    }
  }

  TMioTestView view;
  TPictoraMIO mio{nullptr};
};

// ---- the blocks in step with the entries ----------------------------------------------

TEST_F(MultiImageIO, AttachingGivesOneBlockPerEntryAndDetachingKeepsThem) {
  for (int i = 0; i < 3; ++i) view.InsertImage(i);
  EXPECT_EQ(mio.ParamsCount(), 0);
  mio.SetAttachedMView(&view);
  EXPECT_EQ(mio.AttachedMView(), &view);
  EXPECT_EQ(mio.ParamsCount(), 3);
  EXPECT_EQ(view.CallbackCount(), 1);
  MioExpectIndexes(mio);
  mio.SetAttachedMView(nullptr);
  EXPECT_EQ(view.CallbackCount(), 0);
  EXPECT_EQ(mio.ParamsCount(), 3);
  view.InsertImage(0);
  EXPECT_EQ(mio.ParamsCount(), 3);
}

TEST_F(MultiImageIO, InsertionsCopyTheBlockThereAndDeletionsDropIt) {
  mio.SetAttachedMView(&view);
  view.InsertImage(0);  // into an empty list: a fresh block
  ASSERT_EQ(mio.ParamsCount(), 1);
  EXPECT_EQ(mio.GetParams(0)->FileName, "");
  mio.GetParams(0)->FileName = "a";
  mio.GetParams(0)->JpegQuality = 33;
  view.InsertImage(5);  // past the end: appended, a copy of the last
  ASSERT_EQ(mio.ParamsCount(), 2);
  EXPECT_EQ(mio.GetParams(1)->FileName, "a");
  EXPECT_EQ(mio.GetParams(1)->JpegQuality, 33);
  mio.GetParams(1)->FileName = "b";
  view.InsertImage(1);  // before "b": a copy of it
  ASSERT_EQ(mio.ParamsCount(), 3);
  EXPECT_EQ(mio.GetParams(1)->FileName, "b");
  EXPECT_EQ(mio.GetParams(2)->FileName, "b");
  mio.GetParams(1)->FileName = "c";
  MioExpectIndexes(mio);
  view.DeleteImage(0);
  ASSERT_EQ(mio.ParamsCount(), 2);
  EXPECT_EQ(mio.GetParams(0)->FileName, "c");
  EXPECT_EQ(mio.GetParams(1)->FileName, "b");
  MioExpectIndexes(mio);
  view.DeleteImage(7);  // out of range: nothing
  EXPECT_EQ(mio.ParamsCount(), 2);
}

TEST_F(MultiImageIO, GetParamsOutsideTheEntriesIsNil) {
  mio.SetAttachedMView(&view);
  Populate(2);
  EXPECT_EQ(mio.GetParams(-1), nullptr);
  EXPECT_EQ(mio.GetParams(2), nullptr);
  EXPECT_NE(mio.GetParams(1), nullptr);
}

TEST_F(MultiImageIO, AViewThatGoesDetachesItAndAComponentThatGoesUnregisters) {
  {
    TMioTestView shortLived;
    shortLived.InsertImage(0);
    mio.SetAttachedMView(&shortLived);
    EXPECT_EQ(mio.ParamsCount(), 1);
  }
  EXPECT_EQ(mio.AttachedMView(), nullptr);
  mio.LoadTiff(MioData("tiff/multi.tif"));  // no view: nothing
  EXPECT_EQ(mio.ParamsCount(), 1);
  {
    TPictoraMIO other(nullptr);
    other.SetAttachedMView(&view);
    EXPECT_EQ(view.CallbackCount(), 1);
  }
  EXPECT_EQ(view.CallbackCount(), 0);
  view.InsertImage(0);  // no callback left to reach a freed component
  EXPECT_EQ(view.GetImageCount(), 1);
}

// ---- multi-frame loads --------------------------------------------------------------------

struct TMioLoadCase {
  const char* name;
  const char* file;
  int type;
  int frames;
};

TEST_F(MultiImageIO, EveryFrameBecomesAnEntryWithItsOwnBlock) {
  const TMioLoadCase cases[] = {{"tiff", "tiff/multi.tif", ioTIFF, 3},
                                {"dcx", "pcx/magick_3pages.dcx", ioDCX, 3},
                                {"icon", "ico/it_multi.ico", ioICO, 3},
                                {"gif", "gif/pillow_anim.gif", ioGIF, 4}};
  for (const TMioLoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    int finished = 0;
    std::vector<int> progress;
    m.OnFinishWork = [&](TObject* s) {
      EXPECT_EQ(s, &m);
      ++finished;
    };
    m.OnProgress = [&](TObject*, int per) { progress.push_back(per); };
    m.LoadFromFile(MioData(c.file));
    ASSERT_FALSE(m.Aborting);
    ASSERT_EQ(v.GetImageCount(), c.frames);
    ASSERT_EQ(m.ParamsCount(), c.frames);
    EXPECT_EQ(finished, 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    for (int k = 1; k < c.frames; ++k)
      EXPECT_NE(std::find(progress.begin(), progress.end(), k * 100 / c.frames), progress.end()) << k;
    EXPECT_GE(v.updates, 1);
    EXPECT_GE(v.imageChanges, 1);
    MioExpectIndexes(m);
    for (int k = 0; k < c.frames; ++k) {
      SCOPED_TRACE(k);
      TIOParamsVals* p = m.GetParams(k);
      EXPECT_EQ(p->FileType, c.type);
      EXPECT_EQ(p->FileName, "");
      if (c.type == ioICO) {
        EXPECT_EQ(p->IcoImageIndex, k);
      }
      if (c.type == ioTIFF || c.type == ioDCX) {
        EXPECT_GE(p->DpiX(), 2);
        EXPECT_GE(p->DpiY(), 2);
      }
      if (c.type != ioGIF) {
        EXPECT_EQ(v.entries[std::size_t(k)].delay, 100);
      }
      ASSERT_NE(v.entries[std::size_t(k)].image, nullptr);
      if (c.type != ioGIF) MioExpectSame(*v.entries[std::size_t(k)].image, *MioReference(c.type, c.file, k));
    }
  }
}

TEST_F(MultiImageIO, GifFramesAreComposedAsOtherViewersShowThem) {
  const MioBytes rgba = MioFile("gif/pillow_anim.rgba");
  mio.SetAttachedMView(&view);
  mio.LoadGif(MioData("gif/pillow_anim.gif"));
  ASSERT_FALSE(mio.Aborting);
  ASSERT_EQ(view.GetImageCount(), 4);
  ASSERT_EQ(rgba.size(), std::size_t(4 * 24 * 16 * 4));
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    TVQBitmap& img = *view.entries[std::size_t(k)].image;
    ASSERT_EQ(img.GetWidth(), 24);
    ASSERT_EQ(img.GetHeight(), 16);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) {
        const std::uint8_t* e = &rgba[((std::size_t(k) * 16 + y) * 24 + x) * 4];
        const int alpha = img.HasAlphaChannel() ? img.GetAlpha(x, y) : 255;
        const TRGBPixel c = img.GetPixelRGB(x, y);
        if (alpha != e[3] || (e[3] && (c.r != e[0] || c.g != e[1] || c.b != e[2]))) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(MultiImageIO, GifDisplayTimesAndBackground) {
  // Delays 0, 20, 0, 7 (hundredths): 100 ms for a first frame without one,
  // then the frame before's time when a frame has none.
  const MioBytes gif = MioGif(2, 1, 1, {{0, 0, 0, 0, 1}, {1, 0, 20, 0, 2}, {0, 0, 0, 0, 3}, {1, 0, 7, 0, 1}});
  TVQMemStream s(gif.data(), std::int64_t(gif.size()));
  mio.SetAttachedMView(&view);
  mio.LoadGif(&s);
  ASSERT_FALSE(mio.Aborting);
  ASSERT_EQ(view.GetImageCount(), 4);
  const int delays[] = {100, 200, 200, 70};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(view.entries[std::size_t(k)].delay, delays[k]) << k;
    EXPECT_EQ(view.entries[std::size_t(k)].background, TColor(0x0000FF)) << k;  // red
    EXPECT_EQ(mio.GetParams(k)->FileType, ioGIF);
  }
  MioExpectIndexes(mio);
}

TEST_F(MultiImageIO, GifDisposalTwoClearsTheFramesPlaceBeforeTheNext) {
  // Disposal 2 clears the first frame's place to the background (blue) with
  // alpha 0; disposal 1 and 3 leave the red frame there.
  for (int disposal : {2, 1, 3}) {
    SCOPED_TRACE(disposal);
    // Background blue (0); frame 0 red at the left, frame 1 green at the
    // right.
    const MioBytes gif = MioGif(2, 1, 0, {{0, 0, 10, disposal, 1}, {1, 0, 10, 0, 2}});
    TVQMemStream s(gif.data(), std::int64_t(gif.size()));
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    m.LoadGif(&s);
    ASSERT_FALSE(m.Aborting);
    ASSERT_EQ(v.GetImageCount(), 2);
    TVQBitmap& first = *v.entries[0].image;
    EXPECT_EQ(first.GetAlpha(0, 0), 255);
    EXPECT_EQ(first.GetAlpha(1, 0), 0);  // nothing drawn there yet
    TVQBitmap& second = *v.entries[1].image;
    const TRGBPixel left = second.GetPixelRGB(0, 0);
    const bool cleared = disposal == 2;
    EXPECT_EQ(second.GetAlpha(0, 0), cleared ? 0 : 255);
    EXPECT_EQ(left.r, cleared ? 0 : 255);
    EXPECT_EQ(left.b, cleared ? 255 : 0);
    EXPECT_EQ(second.GetAlpha(1, 0), 255);
    EXPECT_EQ(second.GetPixelRGB(1, 0).g, 255);
  }
}

TEST_F(MultiImageIO, ATwoColourFrameAmidColourFramesKeepsThePicture) {
  // Frame 0 red at the left; frame 1, read as a 1-bit image through its
  // black and white table, white at the right: red stays.
  TMioGifFrame red{0, 0, 10, 1, 1};
  TMioGifFrame white{1, 0, 10, 1, 1};
  white.blackWhite = true;
  const MioBytes gif = MioGif(2, 1, 0, {red, white});
  TVQMemStream s(gif.data(), std::int64_t(gif.size()));
  mio.SetAttachedMView(&view);
  mio.LoadGif(&s);
  ASSERT_FALSE(mio.Aborting);
  ASSERT_EQ(view.GetImageCount(), 2);
  TVQBitmap& second = *view.entries[1].image;
  EXPECT_EQ(second.GetPixelFormat(), vqRGB24);
  const TRGBPixel left = second.GetPixelRGB(0, 0), right = second.GetPixelRGB(1, 0);
  EXPECT_EQ(left.r, 255);
  EXPECT_EQ(left.g, 0);
  EXPECT_EQ(right.r, 255);
  EXPECT_EQ(right.g, 255);
  EXPECT_EQ(right.b, 255);
  EXPECT_EQ(second.GetAlpha(0, 0), 255);
}

TEST_F(MultiImageIO, FramesGoInBeforeTheSelectedEntry) {
  mio.SetAttachedMView(&view);
  Populate(5);
  view.selected = 3;
  mio.LoadTiff(MioData("tiff/multi.tif"));
  ASSERT_FALSE(mio.Aborting);
  ASSERT_EQ(view.GetImageCount(), 8);
  ASSERT_EQ(mio.ParamsCount(), 8);
  const char* names[] = {"e0", "e1", "e2", "", "", "", "e3", "e4"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(mio.GetParams(i)->FileName, names[i]) << i;
  for (int i = 3; i < 6; ++i) EXPECT_EQ(mio.GetParams(i)->FileType, ioTIFF) << i;
  // The entries that were at 3 and 4 keep their images.
  EXPECT_EQ(view.entries[6].image->GetPixelRGB(0, 0).r, 4);
  EXPECT_EQ(view.entries[7].image->GetPixelRGB(0, 0).r, 5);
  MioExpectSame(*view.entries[4].image, *MioReference(ioTIFF, "tiff/multi.tif", 1));
  MioExpectIndexes(mio);
}

// ---- LoadFromFile -------------------------------------------------------------------------

TEST_F(MultiImageIO, LoadFromFileChoosesByExtension) {
  mio.SetAttachedMView(&view);
  for (const char* blank : {"", "   "}) {
    mio.Aborting = false;
    mio.LoadFromFile(blank);
    EXPECT_TRUE(mio.Aborting);
    EXPECT_EQ(view.GetImageCount(), 0);
  }
  // Another extension: one entry the view loads itself.
  mio.LoadFromFile("/some/where/photo.jpg");
  EXPECT_FALSE(mio.Aborting);
  ASSERT_EQ(view.GetImageCount(), 1);
  EXPECT_EQ(view.entries[0].loadedFrom, "/some/where/photo.jpg");
  EXPECT_EQ(mio.ParamsCount(), 1);
  // The view's failed load is the component's failure too.
  view.loadSucceeds = false;
  mio.LoadFromFile("/some/where/missing.png");
  EXPECT_TRUE(mio.Aborting);
  EXPECT_EQ(view.GetImageCount(), 2);
  // The multi-frame names, whatever their case.
  const std::string dir = GetTempPath() + "mio_ext_" + std::to_string(getpid());
  ForceDirectories(dir);
  const MioBytes tiff = MioFile("tiff/multi.tif");
  for (const char* name : {"a.TIF", "b.fax", "c.g3f", "d.g3n", "e.tiff"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    m.LoadFromFile(path);
    EXPECT_FALSE(m.Aborting);
    EXPECT_EQ(v.GetImageCount(), 3);
    DeleteFile(path);
  }
  RemoveDir(dir);
}

TEST_F(MultiImageIO, AFileThatCannotBeOpenedRaisesAndChangesNothing) {
  mio.SetAttachedMView(&view);
  EXPECT_THROW(mio.LoadFromFile(MioData("tiff/no_such_file.tif")), EFOpenError);
  EXPECT_THROW(mio.LoadDcx(MioData("pcx/no_such_file.dcx")), EFOpenError);
  EXPECT_EQ(view.GetImageCount(), 0);
}

// ---- damaged inputs -------------------------------------------------------------------------

// The offset of the second directory's entry for tag in a little-endian
// TIFF, or 0.
std::size_t MioSecondIfdEntry(const MioBytes& t, int tag) {
  auto u16 = [&](std::size_t o) { return unsigned(t[o] | t[o + 1] << 8); };
  auto u32 = [&](std::size_t o) { return std::uint32_t(t[o] | t[o + 1] << 8 | t[o + 2] << 16 | std::uint32_t(t[o + 3]) << 24); };
  if (t.size() < 8 || t[0] != 'I') return 0;
  std::size_t ifd = u32(4);
  ifd = u32(ifd + 2 + 12 * u16(ifd));
  if (!ifd || ifd + 2 > t.size()) return 0;
  for (unsigned i = 0; i < u16(ifd); ++i)
    if (int(u16(ifd + 2 + 12 * i)) == tag) return ifd + 2 + 12 * i;
  return 0;
}

TEST_F(MultiImageIO, ADamagedSecondTiffPageKeepsTheFirstAndAborts) {
  // Two RGB pages, then the second page's width made 0.
  TMemoryStream s;
  for (int page = 0; page < 2; ++page) {
    TVQBitmap img;
    img.Allocate(8, 8, vqRGB24);
    img.Fill(TColor(0x102030 * (page + 1)));
    TIOParamsVals p(nullptr);
    p.TiffImageIndex = page;
    TVQProgressRec progress;
    bool abort = false;
    progress.Aborting = &abort;
    s.SetPosition(0);
    SaveTiffImage(s, page > 0, &img, progress, p);
    ASSERT_FALSE(abort);
  }
  MioBytes t(std::size_t(s.Size()));
  s.SetPosition(0);
  s.Read(t.data(), std::int64_t(t.size()));
  const std::size_t entry = MioSecondIfdEntry(t, 256);
  ASSERT_NE(entry, 0u);
  t[entry + 8] = t[entry + 9] = t[entry + 10] = t[entry + 11] = 0;
  TVQMemStream damaged(t.data(), std::int64_t(t.size()));
  mio.SetAttachedMView(&view);
  int finished = 0;
  mio.OnFinishWork = [&](TObject*) { ++finished; };
  mio.LoadTiff(&damaged);
  EXPECT_TRUE(mio.Aborting);
  ASSERT_EQ(view.GetImageCount(), 1);
  EXPECT_EQ(mio.ParamsCount(), 1);
  EXPECT_EQ(view.entries[0].image->GetPixelRGB(0, 0).r, 0x30);
  EXPECT_EQ(finished, 1);
}

TEST_F(MultiImageIO, DamagedFilesKeepTheFramesBeforeTheDamage) {
  // A GIF whose third frame has no width; a DCX cut inside its third page.
  const MioBytes gif = MioGif(2, 1, 0, {{0, 0, 10, 0, 1}, {1, 0, 10, 0, 2}, {0, 0, 10, 0, 1, -1, 0}});
  MioBytes dcx = MioFile("pcx/magick_3pages.dcx");
  ASSERT_FALSE(dcx.empty());
  const std::size_t third = std::size_t(dcx[12] | dcx[13] << 8 | dcx[14] << 16 | dcx[15] << 24);
  ASSERT_LT(third + 200, dcx.size());
  dcx.resize(third + 200);
  struct Case {
    const char* name;
    const MioBytes* data;
    void (TPictoraMIO::*load)(TStream*);
    int kept;
  } cases[] = {{"gif", &gif, &TPictoraMIO::LoadGif, 2}, {"dcx", &dcx, &TPictoraMIO::LoadDcx, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    TVQMemStream s(c.data->data(), std::int64_t(c.data->size()));
    (m.*c.load)(&s);
    EXPECT_TRUE(m.Aborting);
    EXPECT_EQ(v.GetImageCount(), c.kept);
    EXPECT_EQ(m.ParamsCount(), c.kept);
  }
}

TEST_F(MultiImageIO, InputsWithNoFrameAtAllAbortWithoutEntries) {
  const std::uint8_t emptyDcx[] = {0xB1, 0x68, 0xDE, 0x3A, 0, 0, 0, 0};
  const std::uint8_t noise[] = {'n', 'o', 't', ' ', 'a', 'n', 'y', ' ', 'i', 'm', 'a', 'g', 'e'};
  struct Case {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
    void (TPictoraMIO::*load)(TStream*);
  } cases[] = {{"dcx without pages", emptyDcx, sizeof emptyDcx, &TPictoraMIO::LoadDcx},
               {"noise as dcx", noise, sizeof noise, &TPictoraMIO::LoadDcx},
               {"noise as gif", noise, sizeof noise, &TPictoraMIO::LoadGif},
               {"noise as tiff", noise, sizeof noise, &TPictoraMIO::LoadTiff},
               {"noise as icon", noise, sizeof noise, &TPictoraMIO::LoadIcon},
               {"nothing as gif", noise, 0, &TPictoraMIO::LoadGif}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    int finished = 0;
    m.OnFinishWork = [&](TObject*) { ++finished; };
    TVQMemStream s(c.data, std::int64_t(c.size));
    (m.*c.load)(&s);
    EXPECT_TRUE(m.Aborting);
    EXPECT_EQ(v.GetImageCount(), 0);
    EXPECT_EQ(m.ParamsCount(), 0);
    EXPECT_EQ(finished, 1);
  }
}

// ---- pages saved back from the blocks ------------------------------------------------------

TEST_F(MultiImageIO, PagesSavedWithTheirBlocksReadBackTheSame) {
  struct Case {
    const char* name;
    const char* file;
    void (TPictoraMIO::*load)(TStream*);
    bool tiff;
  } cases[] = {{"tiff", "tiff/multi.tif", &TPictoraMIO::LoadTiff, true},
               {"dcx", "pcx/magick_3pages.dcx", &TPictoraMIO::LoadDcx, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MioBytes file = MioFile(c.file);
    TVQMemStream in(file.data(), std::int64_t(file.size()));
    TMioTestView first;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&first);
    (m.*c.load)(&in);
    ASSERT_FALSE(m.Aborting);
    ASSERT_EQ(first.GetImageCount(), 3);
    TMemoryStream out;
    for (int i = 0; i < 3; ++i) {
      TVQProgressRec progress;
      bool abort = false;
      progress.Aborting = &abort;
      TVQBitmap page;
      page.Assign(first.entries[std::size_t(i)].image.get());
      if (c.tiff) {
        out.SetPosition(0);
        SaveTiffImage(out, i > 0, &page, progress, *m.GetParams(i));
      } else {
        out.SetPosition(0);
        SaveDcxPage(out, &page, *m.GetParams(i), progress);
      }
      ASSERT_FALSE(abort) << i;
    }
    out.SetPosition(0);
    TMioTestView second;
    TPictoraMIO again(nullptr);
    again.SetAttachedMView(&second);
    (again.*c.load)(&out);
    ASSERT_FALSE(again.Aborting);
    ASSERT_EQ(second.GetImageCount(), 3);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      MioExpectSame(*second.entries[std::size_t(i)].image, *first.entries[std::size_t(i)].image);
    }
  }
}

// ---- the save-parameters dialog ---------------------------------------------------------------

TEST_F(MultiImageIO, PreviewsShowTheSelectedImageAndTheEntrysBlock) {
  mio.SetAttachedMView(&view);
  Populate(3);
  mio.PreviewsParams = ioppApplyButton;
  mio.OneBitMethod = 0;
  mio.MsgLanguage = msEnglish;
  TVQMIOPreviewsForm seen;
  int shown = 0;
  bool answer = true;
  TVQBitmap* entryImage = nullptr;
  MIOSaveParamsDialog = [&](TVQMIOPreviewsForm& f) {
    ++shown;
    seen = f;
    // The dialog works on a copy: changing it leaves the entry alone.
    EXPECT_NE(f.Source, entryImage);
    EXPECT_EQ(f.Source->GetPixelRGB(0, 0).r, 1);
    f.Source->Fill(TColor(0xFFFFFF));
    f.Params->JpegQuality = 12;
    return answer;
  };
  EXPECT_EQ(view.selected, -1);
  entryImage = view.entries[0].image.get();
  EXPECT_TRUE(mio.DoPreviews(2, 1));
  EXPECT_EQ(view.selected, 0);  // the first is selected when none was
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(seen.Owner, &mio);
  EXPECT_EQ(seen.Params, mio.GetParams(2));
  EXPECT_EQ(seen.Pages, 1);
  EXPECT_FALSE(seen.DefaultLockPreview);
  EXPECT_TRUE(seen.ApplyButton);
  EXPECT_TRUE(seen.Simplified);
  EXPECT_EQ(seen.OneBitMethod, 0);
  EXPECT_EQ(seen.Language, msEnglish);
  EXPECT_EQ(seen.Font, mio.PreviewFont());
  EXPECT_EQ(seen.PageControlHeight, 122);
  EXPECT_EQ(seen.FormHeight, 330);
  EXPECT_EQ(mio.GetParams(2)->JpegQuality, 12);
  EXPECT_EQ(view.entries[0].image->GetPixelRGB(0, 0).r, 1);
  EXPECT_GE(view.updates, 1);
  // The full form keeps its own heights.
  mio.SimplifiedParamsDialogs = false;
  answer = false;
  EXPECT_FALSE(mio.DoPreviews(0, 1));
  EXPECT_FALSE(seen.Simplified);
  EXPECT_EQ(seen.PageControlHeight, 0);
  EXPECT_EQ(shown, 2);
}

TEST_F(MultiImageIO, PreviewsRefuseWithoutAnythingToShow) {
  int shown = 0;
  MIOSaveParamsDialog = [&](TVQMIOPreviewsForm&) { return ++shown, true; };
  EXPECT_FALSE(mio.DoPreviews(0, 1));  // no view
  mio.SetAttachedMView(&view);
  EXPECT_FALSE(mio.DoPreviews(-1, 1));  // no entry, so no image
  Populate(2);
  EXPECT_FALSE(mio.DoPreviews(2, 1));  // past the last entry: no block to edit
  EXPECT_FALSE(mio.DoPreviews(1, 0));  // no page
  EXPECT_EQ(shown, 0);
  MIOSaveParamsDialog = nullptr;
  EXPECT_FALSE(mio.DoPreviews(1, 1));  // no dialog installed
}

TEST_F(MultiImageIO, PreviewsForAllCopyTheSaveSettingsOnlyWhenKept) {
  mio.SetAttachedMView(&view);
  Populate(3);
  for (int i = 0; i < 3; ++i) mio.GetParams(i)->TiffCompression = Byte(i + 1);
  bool answer = false;
  MIOSaveParamsDialog = [&](TVQMIOPreviewsForm& f) {
    EXPECT_EQ(f.Params, mio.GetParams(0));
    f.Params->TiffCompression = 5;
    return answer;
  };
  EXPECT_FALSE(mio.DoPreviews(-1, 1));
  EXPECT_EQ(mio.GetParams(1)->TiffCompression, 2);
  EXPECT_EQ(mio.GetParams(2)->TiffCompression, 3);
  answer = true;
  EXPECT_TRUE(mio.DoPreviews(-1, 1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mio.GetParams(i)->TiffCompression, 5) << i;
  // Only the save settings travel: each block keeps its own file name.
  EXPECT_EQ(mio.GetParams(2)->FileName, "e2");
  MioExpectIndexes(mio);
}

// ---- acquisition --------------------------------------------------------------------------------

TEST_F(MultiImageIO, AcquiredBitmapsBecomeEntriesInTurn) {
  mio.SetAttachedMView(&view);
  Populate(1);
  TVQBitmap shot;
  shot.Allocate(3, 2, vqRGB24);
  shot.Fill(TColor(0x445566));
  bool take = true;
  mio.OnAcquireBitmap = [&](TObject*, TVQBitmap* b, bool& handled) {
    EXPECT_EQ(b, &shot);
    handled = take;
  };
  TIOParamsVals* block = nullptr;
  mio.DoAcquireBitmap(&shot, block);  // the application took it
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(view.GetImageCount(), 1);
  take = false;
  for (int n = 0; n < 2; ++n) {
    mio.DoAcquireBitmap(&shot, block);
    ASSERT_EQ(view.GetImageCount(), 2 + n);
    EXPECT_EQ(block, mio.GetParams(n));
    EXPECT_EQ(view.entries[std::size_t(n)].delay, 100);
    MioExpectSame(*view.entries[std::size_t(n)].image, shot);
  }
  // The entry that was there is now last.
  EXPECT_EQ(mio.GetParams(2)->FileName, "e0");
  mio.ResetAcquireState();
}

TEST_F(MultiImageIO, DefaultsAndOwnedObjects) {
  EXPECT_EQ(mio.ClassName(), "TPictoraMIO");
  EXPECT_TRUE(mio.SimplifiedParamsDialogs);
  EXPECT_EQ(mio.MsgLanguage, msSystem);
  EXPECT_EQ(mio.PreviewsParams, 0u);
  EXPECT_EQ(mio.OneBitMethod, 1);
  EXPECT_FALSE(mio.AutoAdjustDPI);
  EXPECT_FALSE(mio.FilteredAdjustDPI);
  EXPECT_EQ(mio.DialogsMeasureUnit, vqduInches);
  ASSERT_NE(mio.TWainParams(), nullptr);
  EXPECT_TRUE(mio.TWainParams()->MultiPage);  // scanners feed every page here
  TVQWia* wia = mio.GetWia();
  EXPECT_NE(wia, nullptr);
  EXPECT_EQ(mio.GetWia(), wia);
  TFont font;
  font.SetName("Serif");
  mio.SetPreviewFont(&font);
  EXPECT_NE(mio.PreviewFont(), &font);
  EXPECT_EQ(mio.PreviewFont()->Name(), "Serif");
  std::vector<int> progress;
  int finished = 0;
  mio.OnProgress = [&](TObject*, int per) { progress.push_back(per); };
  mio.OnFinishWork = [&](TObject*) {
    EXPECT_EQ(progress, std::vector<int>{100});
    ++finished;
  };
  mio.DoFinishWork();
  EXPECT_EQ(finished, 1);
}

}  // namespace

namespace {

// ---- AVI frames ----------------------------------------------------------------------------------

TEST_F(MultiImageIO, EveryVideoFrameBecomesAnEntry) {
  struct Case {
    const char* file;
    int bitsPerSample, samplesPerPixel;
    int tolerance;  // 5-bit samples widen to 8 bits by the frame import's own rule
  } cases[] = {{"ff_raw24", 8, 3, 0}, {"ff_raw8", 8, 1, 0}, {"ff_raw555", 8, 3, 7}, {"py_rle8", 8, 1, 0},
               {"py_rle4", 4, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = MioData(std::string("avi/") + c.file + ".avi");
    const MioBytes rgb = MioFile(std::string("avi/") + c.file + ".rgb");
    ASSERT_EQ(rgb.size(), std::size_t(5 * 16 * 12 * 3));
    TMioTestView v;
    v.InsertImage(0);  // an entry that was selected: the frames go before it
    v.selected = 0;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    int finished = 0;
    std::vector<int> progress;
    m.OnFinishWork = [&](TObject*) { ++finished; };
    m.OnProgress = [&](TObject*, int per) { progress.push_back(per); };
    m.LoadFromFile(path);
    ASSERT_FALSE(m.Aborting);
    ASSERT_EQ(v.GetImageCount(), 6);
    ASSERT_EQ(m.ParamsCount(), 6);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(progress, (std::vector<int>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(v.reserved, (std::vector<std::vector<int>>{{4, 16, 12, 24}}));
    MioExpectIndexes(m);
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(k);
      TIOParamsVals* p = m.GetParams(k);
      EXPECT_EQ(v.entries[std::size_t(k)].delay, 40);  // 25 frames a second
      EXPECT_EQ(p->GifDelayTime, 40);
      EXPECT_EQ(p->BitsPerSample, c.bitsPerSample);
      EXPECT_EQ(p->SamplesPerPixel, c.samplesPerPixel);
      EXPECT_EQ(p->FileType, 0);
      EXPECT_EQ(p->FileName, path);
      EXPECT_EQ(p->Width, 16);
      EXPECT_EQ(p->Height, 12);
      EXPECT_EQ(p->DpiX(), 300);
      EXPECT_EQ(p->DpiY(), 300);
      EXPECT_EQ(p->ColorMapCount(), 0);
      TVQBitmap& img = *v.entries[std::size_t(k)].image;
      ASSERT_EQ(img.GetWidth(), 16);
      ASSERT_EQ(img.GetHeight(), 12);
      ASSERT_EQ(img.GetPixelFormat(), vqRGB24);
      int differ = 0;
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
          const std::uint8_t* e = &rgb[((std::size_t(k) * 12 + y) * 16 + x) * 3];
          const TRGBPixel got = img.GetPixelRGB(x, y);
          if (std::abs(got.r - e[0]) > c.tolerance || std::abs(got.g - e[1]) > c.tolerance ||
              std::abs(got.b - e[2]) > c.tolerance)
            ++differ;
        }
      EXPECT_EQ(differ, 0);
    }
  }
}

TEST_F(MultiImageIO, VideoHeadersWithoutRateOrScaleGiveNoDisplayTime) {
  for (auto [scale, rate] : {std::pair{1u, 0u}, std::pair{0u, 25u}, std::pair{0xFFFFFFFFu, 1u}}) {
    SCOPED_TRACE(rate);
    avibuild::Stream s;
    s.Format = avibuild::InfoHeader(2, 1, 24, 0);
    s.Scale = scale;
    s.Rate = rate;
    s.Frames = {avibuild::Bytes(8, 0x40), avibuild::Bytes(8, 0x80)};
    avibuild::TempFile f(avibuild::Build({s}));
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    m.LoadAvi(f.Path());
    ASSERT_FALSE(m.Aborting);
    ASSERT_EQ(v.GetImageCount(), 2);
    const int want = rate && scale ? INT_MAX : 0;
    EXPECT_EQ(v.entries[0].delay, want);
    EXPECT_EQ(m.GetParams(1)->GifDelayTime, want);
  }
}

TEST_F(MultiImageIO, BadVideosAbortKeepingTheFramesRead) {
  // A one-bit video whose third frame is too short to hold its rows.
  avibuild::Stream s;
  s.Format = avibuild::InfoHeader(8, 2, 1, 0, {0x000000, 0xFFFFFF}, 2);
  s.Frames = {avibuild::Bytes(8, 0xFF), avibuild::Bytes(8, 0x0F), avibuild::Bytes(3, 0)};
  avibuild::TempFile broken(avibuild::Build({s}));
  const std::uint8_t noise[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
  avibuild::TempFile notAvi(avibuild::Bytes(std::begin(noise), std::end(noise)));
  avibuild::Stream empty = s;
  empty.Frames.clear();
  avibuild::TempFile noFrames(avibuild::Build({empty}));
  struct Case {
    const char* name;
    std::string path;
    int kept;
  } cases[] = {{"short frame", broken.Path(), 2},
               {"no avi", notAvi.Path(), 0},
               {"missing file", "/nonexistent/video.avi", 0},
               {"no frames", noFrames.Path(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    int finished = 0;
    m.OnFinishWork = [&](TObject*) { ++finished; };
    m.LoadAvi(c.path);
    EXPECT_TRUE(m.Aborting);
    EXPECT_EQ(v.GetImageCount(), c.kept);
    EXPECT_EQ(m.ParamsCount(), c.kept);
    EXPECT_EQ(finished, 1);
    if (c.kept) {
      EXPECT_EQ(m.GetParams(0)->BitsPerSample, 1);
      EXPECT_EQ(v.entries[0].image->GetPixelFormat(), vqBits1);
    }
  }
}

}  // namespace

namespace {

// ---- resolutions, raising readers, a view that takes no entry ------------------------------------

// A two-page TIFF of 4 x 4 pages at 100 x 200 dots per inch.
MioBytes MioTallDpiTiff() {
  TMemoryStream s;
  for (int page = 0; page < 2; ++page) {
    TVQBitmap img;
    img.Allocate(4, 4, vqRGB24);
    img.Fill(TColor(0x204060));
    TIOParamsVals p(nullptr);
    p.TiffImageIndex = page;
    p.SetDpiX(100);
    p.SetDpiY(200);
    TVQProgressRec progress;
    s.SetPosition(0);
    SaveTiffImage(s, page > 0, &img, progress, p);
  }
  MioBytes t(std::size_t(s.Size()));
  s.SetPosition(0);
  s.Read(t.data(), std::int64_t(t.size()));
  return t;
}

TEST_F(MultiImageIO, AutoAdjustDpiResamplesEveryPageToEqualResolutions) {
  const MioBytes tiff = MioTallDpiTiff();
  for (bool adjust : {false, true}) {
    SCOPED_TRACE(adjust);
    TVQMemStream s(tiff.data(), std::int64_t(tiff.size()));
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.AutoAdjustDPI = adjust;
    m.SetAttachedMView(&v);
    m.LoadTiff(&s);
    ASSERT_FALSE(m.Aborting);
    ASSERT_EQ(v.GetImageCount(), 2);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(v.entries[std::size_t(k)].image->GetWidth(), adjust ? 8 : 4) << k;
      EXPECT_EQ(v.entries[std::size_t(k)].image->GetHeight(), 4) << k;
      EXPECT_EQ(m.GetParams(k)->DpiX(), adjust ? 200 : 100) << k;
      EXPECT_EQ(m.GetParams(k)->DpiY(), 200) << k;
    }
  }
}

TVQFilterLoad gMioRealTiffLoad = nullptr;

// The real reader for the first page, an exception for the second.
void MioRaisingTiffLoad(TStream& s, TVQBitmap* image, TIOParamsVals* p, TVQFilterLoadArgs& a, TVQProgressRec& r) {
  if (p->TiffImageIndex > 0) throw EStreamError("read error");
  gMioRealTiffLoad(s, image, p, a, r);
}

TEST_F(MultiImageIO, AReaderThatRaisesEndsTheLoadAndTheExceptionReachesTheCaller) {
  gMioRealTiffLoad = BuiltInFilter(ioTIFF).Load;
  SetBuiltInFilter(ioTIFF, MioRaisingTiffLoad, BuiltInFilter(ioTIFF).Save);
  mio.SetAttachedMView(&view);
  int finished = 0;
  mio.OnFinishWork = [&](TObject*) { ++finished; };
  const MioBytes tiff = MioFile("tiff/multi.tif");
  TVQMemStream s(tiff.data(), std::int64_t(tiff.size()));
  EXPECT_THROW(mio.LoadTiff(&s), EStreamError);
  InstallTiffFilter();
  EXPECT_EQ(finished, 1);
  // The first page stays; the entry made for the second goes.
  ASSERT_EQ(view.GetImageCount(), 1);
  EXPECT_EQ(mio.ParamsCount(), 1);
  ASSERT_NE(view.entries[0].image, nullptr);
  EXPECT_GE(view.updates, 1);
}

TEST_F(MultiImageIO, AViewThatTakesNoEntryAbortsTheLoad) {
  mio.SetAttachedMView(&view);
  view.refuseInsert = true;
  int finished = 0;
  mio.OnFinishWork = [&](TObject*) { ++finished; };
  mio.LoadGif(MioData("gif/pillow_anim.gif"));
  EXPECT_TRUE(mio.Aborting);
  EXPECT_EQ(view.GetImageCount(), 0);
  EXPECT_EQ(finished, 1);
  TIOParamsVals* block = reinterpret_cast<TIOParamsVals*>(1);
  TVQBitmap shot;
  shot.Allocate(1, 1, vqRGB24);
  mio.DoAcquireBitmap(&shot, block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(view.GetImageCount(), 0);
}

}  // namespace

namespace {

// A document of two-colour pages (a fax, a scan) counts an eighth of its
// pixels, so the budget that takes six photo-sized pages takes dozens.
TEST_F(MultiImageIO, TwoColourPagesCountAnEighthOfTheirPixels) {
  constexpr int kW = 512, kH = 256, kPages = 12;
  TMemoryStream file;
  for (int page = 0; page < kPages; ++page) {
    TVQBitmap img;
    img.Allocate(kW, kH, vqBits1);
    img.Fill(TColor(0xFFFFFF));
    TIOParamsVals p(nullptr);
    p.TiffImageIndex = page;
    p.BitsPerSample = 1;
    p.SamplesPerPixel = 1;
    TVQProgressRec progress;
    file.SetPosition(0);
    SaveTiffImage(file, page > 0, &img, progress, p);
  }
  MioBytes tiff(std::size_t(file.Size()));
  file.SetPosition(0);
  file.Read(tiff.data(), std::int64_t(tiff.size()));
  TVQResourceBudget budget;
  budget.MaxLoadPixels = 6 * VQLoadFramePixels(kW, kH);
  TVQBudgetScope scope(budget);
  TVQMemStream s(tiff.data(), std::int64_t(tiff.size()));
  TMioTestView v;
  TPictoraMIO m(nullptr);
  m.SetAttachedMView(&v);
  m.LoadTiff(&s);
  ASSERT_GT(v.GetImageCount(), 0);
  EXPECT_EQ(v.entries.front().image->GetPixelFormat(), vqBits1);
  EXPECT_FALSE(m.Aborting);
  ASSERT_EQ(v.GetImageCount(), kPages);
}

TEST_F(MultiImageIO, ALoadStopsAtItsPixelBudgetKeepingTheFramesBefore) {
  struct Case {
    const char* file;
    std::uint64_t budget;
    int kept;
  } cases[] = {{"gif/pillow_anim.gif", 3 * VQLoadFramePixels(24, 16), 3},
               {"tiff/multi.tif", 1, 0},
               {"avi/ff_raw24.avi", 2 * VQLoadFramePixels(16, 12) + 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TVQResourceBudget budget;
    budget.MaxLoadPixels = c.budget;
    TVQBudgetScope scope(budget);
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    m.LoadFromFile(MioData(c.file));
    EXPECT_TRUE(m.Aborting);
    EXPECT_EQ(v.GetImageCount(), c.kept);
    EXPECT_EQ(m.ParamsCount(), c.kept);
  }
}

}  // namespace

namespace {

// A GIF of frames one-pixel frames, each after a comment of 255 bytes, so
// the file is many times a reader's read-ahead.
MioBytes MioCommentedGif(int frames) {
  std::vector<TMioGifFrame> list(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) list[std::size_t(i)].colour = i % 4;
  const MioBytes plain = MioGif(1, 1, 0, list);
  // Header and table, then each frame's blocks (fixed length) after a comment.
  constexpr std::size_t kHead = 13 + 12, kFrame = 8 + 10 + 5;
  MioBytes out(plain.begin(), plain.begin() + kHead);
  for (int i = 0; i < frames; ++i) {
    out.insert(out.end(), {0x21, 0xFE, 255});
    out.insert(out.end(), 255, std::uint8_t('c'));
    out.push_back(0);
    const auto at = plain.begin() + std::ptrdiff_t(kHead + kFrame * std::size_t(i));
    out.insert(out.end(), at, at + kFrame);
  }
  out.push_back(0x3B);
  return out;
}

// Counts the reads, the bytes read and the seeks made through it.
struct TMioCountingStream : TVQMemStream {
  using TVQMemStream::TVQMemStream;
  std::int64_t Read(void* b, std::int64_t n) override {
    ++Reads;
    const std::int64_t got = TVQMemStream::Read(b, n);
    BytesRead += got;
    return got;
  }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    ++Seeks;
    return TVQMemStream::Seek(offset, origin);
  }
  std::int64_t Reads = 0, Seeks = 0, BytesRead = 0;
};

TEST_F(MultiImageIO, ManyPagesAreFoundByOneWalkOfTheFileAndTheViewIsLaidOutOnce) {
  // Enough pages that a walk per page would pass the bounds below many
  // times over, and more than a byte counts.
  constexpr int kPages = 600;
  struct Case {
    const char* name;
    MioBytes data;
    void (TPictoraMIO::*load)(TStream*);
  } cases[] = {{"tiff", ManyPageGreyTiff(kPages), &TPictoraMIO::LoadTiff},
               {"gif", MioCommentedGif(kPages), &TPictoraMIO::LoadGif}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    TMioCountingStream s(c.data.data(), std::int64_t(c.data.size()));
    (m.*c.load)(&s);
    EXPECT_FALSE(m.Aborting);
    ASSERT_EQ(v.GetImageCount(), kPages);
    MioExpectIndexes(m);
    // A walk of the file for each page would read each page's blocks again
    // for every page after it: hundreds of thousands of reads, and the file
    // hundreds of times. Once, it is a few reads a page, and the file once
    // with each frame's read-ahead.
    EXPECT_LT(s.Reads, 16 * kPages);
    EXPECT_LT(s.Seeks, 16 * kPages);
    EXPECT_LT(s.BytesRead, 3 * std::int64_t(c.data.size()) + std::int64_t(kPages) * 65536);
    // Every entry went in under the load's paint lock, and the view was
    // laid out once, at the end.
    EXPECT_EQ(v.unlockedInserts, 0);
    EXPECT_EQ(v.paintLocks, 0);
    EXPECT_EQ(v.updates, 1);
  }
  // The TIFF pages are the file's, in order.
  TMioTestView v;
  TPictoraMIO m(nullptr);
  m.SetAttachedMView(&v);
  const MioBytes tiff = ManyPageGreyTiff(300);
  TVQMemStream s(tiff.data(), std::int64_t(tiff.size()));
  m.LoadTiff(&s);
  ASSERT_EQ(v.GetImageCount(), 300);
  for (int i : {0, 1, 255, 256, 299}) EXPECT_EQ(v.entries[std::size_t(i)].image->GetPixelRGB(0, 0).r, i % 256) << i;
}

// A TIFF's pages are one load: their JPEG strips share the budget's block
// visits, so a file of many pages whose strips each cost little is stopped
// at the page where they run out, keeping the pages before.
TEST_F(MultiImageIO, ATiffsPagesShareOneBudgetOfJpegBlockVisits) {
  // Two pages of eight strips, each the same progressive 16 x 16 stream of
  // 32 block visits: 256 a page.
  const MioBytes tiff =
      jpegtiff::Tiff(jpegtiff::Jpeg16(true), jpegtiff::TPieces::Strips, 16, 128, 16, 16, 2);
  for (auto [visits, pages] : {std::pair{std::uint64_t(512), 2}, std::pair{std::uint64_t(511), 1}}) {
    SCOPED_TRACE(visits);
    TVQResourceBudget budget = VQResourceBudget();
    budget.MaxJpegBlockVisits = visits;
    TVQBudgetScope scope(budget);
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    TVQMemStream s(tiff.data(), std::int64_t(tiff.size()));
    m.LoadTiff(&s);
    EXPECT_EQ(m.Aborting, pages < 2);
    ASSERT_EQ(v.GetImageCount(), pages);
    EXPECT_EQ(v.entries[0].image->GetHeight(), 128);
  }
}

TEST_F(MultiImageIO, ALoadTakesNoMoreFramesThanTheBudgetAndSaysSo) {
  TVQResourceBudget budget = VQResourceBudget();
  budget.MaxFrames = 5;
  TVQBudgetScope scope(budget);
  std::vector<TMioGifFrame> frames(12);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i].colour = int(i % 4);
  const MioBytes gif = MioGif(1, 1, 0, frames);
  struct Case {
    const char* name;
    MioBytes data;
    void (TPictoraMIO::*load)(TStream*);
    bool aborts;
  } cases[] = {{"tiff of 12", ManyPageGreyTiff(12), &TPictoraMIO::LoadTiff, true},
               {"tiff of 5", ManyPageGreyTiff(5), &TPictoraMIO::LoadTiff, false},
               {"gif of 12", gif, &TPictoraMIO::LoadGif, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMioTestView v;
    TPictoraMIO m(nullptr);
    m.SetAttachedMView(&v);
    TVQMemStream s(c.data.data(), std::int64_t(c.data.size()));
    (m.*c.load)(&s);
    EXPECT_EQ(m.Aborting, c.aborts);
    EXPECT_EQ(v.GetImageCount(), 5);
  }
  // The count a reader gives stops there too.
  const MioBytes tiff = ManyPageGreyTiff(12);
  TVQMemStream s(tiff.data(), std::int64_t(tiff.size()));
  EXPECT_EQ(CountTiffImages(s), 5);
}

// Files of 20 frames, pages or entries all naming one picture, loaded under
// a budget of pixels with room for three: each counts as VQLoadFramePixels
// says (its pixels, but at least a fixed minimum, so 1 x 1 frames are no
// cheaper than small ones). The load keeps three and says it left the
// rest; the icon and DCX counters tell three before anything is decoded,
// and a file of three loads whole.
TEST_F(MultiImageIO, ALoadTakesNoMorePixelsThanTheBudgetAndTheCountersAgree) {
  using TCounter = int (*)(TStream*);
  struct Case {
    const char* name;
    hostile::Bytes all, three;
    void (TPictoraMIO::*load)(TStream*);
    TCounter counter;  // nil: the reader gives no count before loading
    std::uint64_t each;
    const char* ext;
  };
  const auto ico = [](const hostile::Bytes& entry, int side, int n) { return hostile::IcoRepeated(entry, side, n); };
  const auto dcx = [](int n) { return hostile::DcxRepeated(hostile::PcxWhite(300, 200), n); };
  const Case cases[] = {
      {"icon of 200 x 200 DIB entries", ico(hostile::IcoDib32(200), 200, 20), ico(hostile::IcoDib32(200), 200, 3),
       &TPictoraMIO::LoadIcon, ReadIcoLoadCount, VQLoadFramePixels(200, 200), "ico"},
      {"icon of 200 x 200 PNG entries", ico(hostile::IcoPng(200), 200, 20), ico(hostile::IcoPng(200), 200, 3),
       &TPictoraMIO::LoadIcon, ReadIcoLoadCount, VQLoadFramePixels(200, 200), "ico"},
      {"icon of 16 x 16 DIB entries", ico(hostile::IcoDib32(16), 16, 20), ico(hostile::IcoDib32(16), 16, 3),
       &TPictoraMIO::LoadIcon, ReadIcoLoadCount, VQLoadFramePixels(16, 16), "ico"},
      {"DCX of 300 x 200 two-colour pages", dcx(20), dcx(3), &TPictoraMIO::LoadDcx, CountDcxLoadablePages,
       VQLoadFramePixels(300, 200, true), "dcx"},
      {"GIF of 300 x 200 frames", hostile::Gif(300, 200, 300, 200, 20), hostile::Gif(300, 200, 300, 200, 3),
       &TPictoraMIO::LoadGif, nullptr, VQLoadFramePixels(300, 200), "gif"},
      {"GIF of 1 x 1 frames", hostile::Gif(1, 1, 1, 1, 20), hostile::Gif(1, 1, 1, 1, 3), &TPictoraMIO::LoadGif,
       nullptr, VQLoadFramePixels(1, 1), "gif"},
  };
  ASSERT_GT(VQLoadFramePixels(16, 16), std::uint64_t(16 * 16));
  ASSERT_EQ(VQLoadFramePixels(300, 200), std::uint64_t(300 * 200));
  const std::string dir = GetTempPath() + "mio_budget_" + std::to_string(getpid());
  ForceDirectories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVQResourceBudget budget = VQResourceBudget();
    budget.MaxLoadPixels = 3 * c.each + c.each / 2;
    TVQBudgetScope scope(budget);
    for (const hostile::Bytes* data : {&c.all, &c.three}) {
      const bool cut = data == &c.all;
      TMioTestView v;
      TPictoraMIO m(nullptr);
      m.SetAttachedMView(&v);
      // An entry is made for every frame read: none past the budget.
      int inserted = 0;
      const TVQCallbackHandle counting = v.RegisterChangeCallback([&](TObject*, bool) {
        if (v.GetLastChangeKind() == vqmcInsert) ++inserted;
      });
      TVQMemStream s(data->data(), std::int64_t(data->size()));
      if (c.counter) EXPECT_EQ(c.counter(&s), 3);
      (m.*c.load)(&s);
      v.UnregisterChangeCallback(counting);
      EXPECT_EQ(m.Aborting, cut);
      EXPECT_EQ(v.GetImageCount(), 3);
      EXPECT_EQ(inserted, 3);
      for (const TMioTestView::TEntry& e : v.entries) ASSERT_NE(e.image, nullptr);
      if (!c.counter) continue;
      // The file counters of the open dialog say the same.
      const std::string path = dir + "/pages." + c.ext;
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(data->data()), std::streamsize(data->size()));
      EXPECT_EQ(std::string(c.ext) == "ico" ? IcoImageCount(path) : DcxPageCount(path), 3);
      DeleteFile(path);
    }
  }
  RemoveDir(dir);
}

}  // namespace

namespace {

// A grey video of frames w x h frames, 24 bits, uncompressed.
MioBytes MioGreyVideo(int frames, int w, int h) {
  avibuild::Stream v;
  v.Format = avibuild::InfoHeader(w, h, 24, 0);
  const std::size_t row = (std::size_t(w) * 3 + 3) / 4 * 4;
  v.Frames.assign(std::size_t(frames), avibuild::Bytes(row * std::size_t(h), 0x80));
  return avibuild::Build({v});
}

// Files of 20 frames, pages or entries of one picture each, loaded into a
// store of thumbnails (which keeps each small, far within MaxLoadPixels)
// under a budget of decoded pixels with room for three: every frame decodes
// whole, so the load decodes three, keeps them and says it left the rest,
// never decoding the fourth; the icon and DCX counters say three too, and
// a file of three loads whole.
TEST_F(MultiImageIO, AStoreOfThumbnailsDecodesNoMorePixelsThanTheBudget) {
  using TCounter = int (*)(TStream*);
  struct Case {
    const char* name;
    std::function<MioBytes(int n)> make;
    void (TPictoraMIO::*load)(TStream*);  // nil: a video, loaded by name
    TCounter counter;                     // nil: the reader gives no count before loading
    std::uint64_t each;
  };
  const Case cases[] = {
      {"TIFF of grey pages", [](int n) { return hostile::TiffPagesSharingOneStrip(n, 300, 200); },
       &TPictoraMIO::LoadTiff, nullptr, 300 * 200},
      {"TIFF of two-colour pages", [](int n) { return hostile::TiffPagesSharingOneStrip(n, 300, 200, 1); },
       &TPictoraMIO::LoadTiff, nullptr, 300 * 200},
      {"DCX of two-colour pages", [](int n) { return hostile::DcxRepeated(hostile::PcxWhite(300, 200), n); },
       &TPictoraMIO::LoadDcx, CountDcxLoadablePages, 300 * 200},
      {"DCX of colour pages", [](int n) { return hostile::DcxRepeated(hostile::PcxWhite(300, 200, true), n); },
       &TPictoraMIO::LoadDcx, CountDcxLoadablePages, 300 * 200},
      {"GIF of frames", [](int n) { return hostile::Gif(300, 200, 300, 200, n); }, &TPictoraMIO::LoadGif, nullptr,
       300 * 200},
      {"icon of DIB entries", [](int n) { return hostile::IcoRepeated(hostile::IcoDib32(200), 200, n); },
       &TPictoraMIO::LoadIcon, ReadIcoLoadCount, 200 * 200},
      {"icon of PNG entries", [](int n) { return hostile::IcoRepeated(hostile::IcoPng(200), 200, n); },
       &TPictoraMIO::LoadIcon, ReadIcoLoadCount, 200 * 200},
      {"video", [](int n) { return MioGreyVideo(n, 300, 200); }, nullptr, nullptr, 300 * 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVQResourceBudget budget = VQResourceBudget();
    budget.MaxDecodePixels = 3 * c.each + c.each / 2;
    TVQBudgetScope scope(budget);
    for (const int frames : {20, 3}) {
      SCOPED_TRACE(frames);
      const MioBytes data = c.make(frames);
      TMioTestView v;
      v.thumbSide = 16;
      TPictoraMIO m(nullptr);
      m.SetAttachedMView(&v);
      if (c.load) {
        TVQMemStream s(data.data(), std::int64_t(data.size()));
        if (c.counter) EXPECT_EQ(c.counter(&s), 3);
        (m.*c.load)(&s);
      } else {
        const avibuild::TempFile f(data);
        m.LoadAvi(f.Path());
      }
      EXPECT_EQ(m.Aborting, frames > 3);
      EXPECT_EQ(v.GetImageCount(), 3);
      EXPECT_EQ(m.DecodedPixels(), 3 * c.each);
    }
  }
}

}  // namespace

namespace {

// A handler that pumps messages may close the view's form from any progress
// report of a load: in the reader, between frames, or at the end. The load
// ends there with Aborting, and the component loads into the next view as
// before. A view only left (not freed) gets its paint lock back.
TEST_F(MultiImageIO, AViewClosedOrLeftFromTheLoadsProgressEndsTheLoadWithAborting) {
  const char* files[] = {"gif/pillow_anim.gif", "tiff/multi.tif", "ico/it_multi.ico", "pcx/magick_3pages.dcx",
                         "avi/ff_raw24.avi"};
  for (const char* file : files) {
    // The reports of a whole load, the last of them its end.
    int reports = 0;
    {
      TMioTestView v;
      TPictoraMIO m(nullptr);
      m.SetAttachedMView(&v);
      m.OnProgress = [&](TObject*, int) { ++reports; };
      m.LoadFromFile(MioData(file));
      ASSERT_FALSE(m.Aborting) << file;
    }
    ASSERT_GT(reports, 2) << file;
    for (bool freed : {true, false}) {
      for (int at = 1; at < reports; ++at) {
        SCOPED_TRACE(std::string(file) + (freed ? " freed" : " left") + " at report " + std::to_string(at));
        auto* v = new TMioTestView;
        TPictoraMIO m(nullptr);
        m.SetAttachedMView(v);
        int seen = 0, finished = 0;
        m.OnFinishWork = [&](TObject*) { ++finished; };
        m.OnProgress = [&](TObject*, int) {
          if (++seen != at) return;
          if (freed) {
            delete v;
            v = nullptr;
          } else {
            m.SetAttachedMView(nullptr);
          }
        };
        m.LoadFromFile(MioData(file));
        EXPECT_TRUE(m.Aborting);
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(m.AttachedMView(), nullptr);
        if (v) {
          EXPECT_EQ(v->paintLocks, 0);
          delete v;
        }
        // The next view gets the whole file.
        TMioTestView next;
        m.OnProgress = nullptr;
        m.SetAttachedMView(&next);
        m.LoadFromFile(MioData(file));
        EXPECT_FALSE(m.Aborting);
        EXPECT_EQ(next.GetImageCount(), m.ParamsCount());
        EXPECT_GT(next.GetImageCount(), 1);
        EXPECT_EQ(next.paintLocks, 0);
      }
    }
  }
}

}  // namespace
