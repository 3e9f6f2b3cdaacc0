/*
 * Tests TPicture, which holds a single graphic whose class is picked from the file extension
 * through a shared registry, or from a stream's first bytes. Assign gives the picture its own copy
 * of the graphic, while TakeGraphic holds the given object itself. Calling Bitmap() or Icon()
 * replaces a held graphic of another kind. Changes made to the held graphic reach the picture's
 * OnChange. Temporary files are named with the process id and a counter, and are removed when they
 * go out of scope.
 */
#include "platform/graphics/Picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"

namespace {

// The process id keeps names apart across concurrent test runs, and the static counter keeps them
// apart within one run.
std::string TempName(const std::string& ext) {
  static int n = 0;
  return "/tmp/lumiqa_picture_" + std::to_string(getpid()) + "_" + std::to_string(n++) + ext;
}

struct TempFile {
  std::string name;
  explicit TempFile(const std::string& ext) : name(TempName(ext)) {}
  // The destructor runs even when an ASSERT returns early from a test, so no file is left behind.
  ~TempFile() { std::remove(name.c_str()); }
};

TEST(Picture, PicksTheClassByExtension) {
  TBitmap b(3, 2, pf24bit);
  b.Canvas()->SetPixels(1, 1, clRed);
  // The upper-case ".BMP" and the long ".jpeg" check that extension matching ignores case and
  // takes both JPEG spellings.
  TempFile bmp(".BMP"), jpg(".jpeg");
  b.SaveToFile(bmp.name);
  TJPEGImage j;
  j.Assign(&b);
  j.SaveToFile(jpg.name);

  TPicture p;
  int changes = 0;
  p.OnChange = [&](TObject*) { ++changes; };
  p.LoadFromFile(bmp.name);
  EXPECT_NE(dynamic_cast<TBitmap*>(p.Graphic()), nullptr);
  EXPECT_EQ(p.Bitmap()->Canvas()->Pixels(1, 1), clRed);
  p.LoadFromFile(jpg.name);
  EXPECT_NE(dynamic_cast<TJPEGImage*>(p.Graphic()), nullptr);
  EXPECT_EQ(p.Width(), 3);
  // Two successful loads give two notifications; the refused loads come after this check.
  EXPECT_EQ(changes, 2);
  EXPECT_THROW(p.LoadFromFile("/tmp/picture.xyz"), EInvalidGraphic);
  // The only dot is in the directory name, so the file itself has no extension to match.
  EXPECT_THROW(p.LoadFromFile("/tmp.dir/noextension"), EInvalidGraphic);
}

TEST(Picture, RegistryAcceptsNewKindsAndListsThemInTheFilter) {
  EXPECT_TRUE(TPicture::SupportsExtension("JPG"));
  EXPECT_TRUE(TPicture::SupportsExtension(".wmf"));
  EXPECT_FALSE(TPicture::SupportsExtension("tst"));
  // The factory makes a TMetafile, so a .tst file goes to the metafile reader.
  TPicture::RegisterFileFormat("tst", "Test pictures", [] { return std::unique_ptr<TGraphic>(new TMetafile); });
  EXPECT_TRUE(TPicture::SupportsExtension("TST"));
  std::string filter = TPicture::GraphicFilter();
  // The filter must begin with the combined "All" entry, whose first pattern is *.bmp.
  EXPECT_EQ(filter.rfind("All (*.bmp;", 0), 0u);
  EXPECT_NE(filter.find("|Test pictures (*.tst)|*.tst"), std::string::npos);
  TPicture p;
  TempFile f(".tst");
  std::FILE* fp = std::fopen(f.name.c_str(), "wb");
  std::fputs("x", fp);
  std::fclose(fp);
  EXPECT_THROW(p.LoadFromFile(f.name), EInvalidGraphic);  // the metafile reader is not there yet
  // The registry is shared across tests, so the added kind is removed to leave it as it was found.
  TPicture::UnregisterFileFormat("tst");
  EXPECT_FALSE(TPicture::SupportsExtension("tst"));
}

TEST(Picture, AssignCopiesTheGraphicAndBitmapReplacesOtherKinds) {
  TPicture a, b;
  a.Bitmap()->SetSize(4, 4);
  a.Bitmap()->Canvas()->SetPixels(0, 0, clBlue);
  b.Assign(&a);
  // Assign makes a separate graphic object rather than sharing a's.
  ASSERT_NE(b.Graphic(), a.Graphic());
  EXPECT_EQ(b.Bitmap()->Canvas()->Pixels(0, 0), clBlue);
  int changes = 0;
  b.OnChange = [&](TObject*) { ++changes; };
  b.Bitmap()->Canvas()->SetPixels(1, 1, clRed);  // graphic changes reach the picture
  EXPECT_EQ(changes, 1);
  TPicture c;
  // Asking for the icon replaces the bitmap, and asking for the bitmap again replaces the icon.
  c.Icon();
  EXPECT_NE(dynamic_cast<TIcon*>(c.Graphic()), nullptr);
  c.Bitmap();
  EXPECT_NE(dynamic_cast<TBitmap*>(c.Graphic()), nullptr);
  // Assigning nullptr empties the picture, and saving an empty picture throws.
  b.Assign(nullptr);
  EXPECT_EQ(b.Graphic(), nullptr);
  EXPECT_THROW(b.SaveToFile("/tmp/x.bmp"), EInvalidGraphicOperation);
}

// A graphic handed over is held as it is (its pixels not copied) and its
// changes reach the picture as an assigned one's do.
TEST(Picture, TakeGraphicHoldsTheGraphicItself) {
  TPicture p;
  int changes = 0;
  p.OnChange = [&](TObject*) { ++changes; };
  auto bitmap = std::make_unique<TBitmap>(5, 3, pf24bit);
  bitmap->Canvas()->SetPixels(2, 1, clRed);
  const TBitmap* given = bitmap.get();
  // The pixel buffer's address is kept to show afterwards that it was not copied.
  const void* pixels = static_cast<const TBitmap*>(given)->ScanLine(0);
  p.TakeGraphic(std::move(bitmap));
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(p.Graphic(), given);
  EXPECT_EQ(static_cast<const TBitmap*>(p.Graphic())->ScanLine(0), pixels);
  EXPECT_EQ(p.Bitmap()->Canvas()->Pixels(2, 1), clRed);
  p.Bitmap()->Canvas()->SetPixels(0, 0, clBlue);
  EXPECT_EQ(changes, 2);
  // Handing over nullptr empties the picture and still counts as a change.
  p.TakeGraphic(nullptr);
  EXPECT_EQ(p.Graphic(), nullptr);
  EXPECT_EQ(changes, 3);
}

TEST(Picture, StreamsAreRecognisedByTheirFirstBytes) {
  TBitmap b(2, 2, pf24bit);
  TDibImage img = b.ToDib();
  std::vector<std::uint8_t> jpeg = EncodeJpeg(img);
  TMemoryStream bs, js, junk;
  b.SaveToStream(bs);
  // Saving leaves the stream positioned at its end, so it is rewound before loading.
  bs.SetPosition(0);
  js.WriteBuffer(jpeg.data(), std::int64_t(jpeg.size()));
  js.SetPosition(0);
  junk.WriteBuffer("GIF89a", 6);
  junk.SetPosition(0);
  TPicture p;
  p.LoadFromStream(bs);
  EXPECT_NE(dynamic_cast<TBitmap*>(p.Graphic()), nullptr);
  p.LoadFromStream(js);
  EXPECT_NE(dynamic_cast<TJPEGImage*>(p.Graphic()), nullptr);
  // GIF bytes match no registered kind, so the stream is refused.
  EXPECT_THROW(p.LoadFromStream(junk), EInvalidGraphic);
}

}  // namespace
