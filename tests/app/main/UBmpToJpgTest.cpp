/*
 * Tests the JPEG and BMP writers. They check that SaveAsJpeg's bytes match a direct encode of the
 * same rows at each quality, and that SavePictureAsBmp writes 24 bits even from a 32-bit picture.
 * On a bad target, a null or empty picture, or an injected fault in the safe-save path or the band
 * encoder, a save returns false. The user's existing file then stays byte for byte as it was, and
 * no temporary file is left in the folder. Faults live in global structs and are reset right after
 * each save.
 */
#include "app/main/UBmpToJpg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "tests/app/TempFolder.h"
#include "app/pixels/RotateImage.h"
#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/graphics/jpeg/JpegEncodeBands.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/files/SafeSave.h"
#include "tests/support/ThreadCount.h"

namespace {

// Each channel is cast to Byte, so values wrap: at x = 30 the first channel is 330, stored as 74.
std::unique_ptr<TBitmap> PatternPicture(int w, int h) {
  auto b = std::make_unique<TBitmap>(w, h, pf24bit);
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<Byte*>(b->ScanLine(y));
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = Byte(x * 11), p[1] = Byte(y * 9), p[2] = Byte(x + y);
    }
  }
  return b;
}

// How many files a folder holds.
int SaveFolderFileCount(const TTempFolder& folder) {
  TSearchRec rec;
  int files = 0;
  for (int r = FindFirst(folder / "*", faAnyFile, rec); r == 0; r = FindNext(rec))
    if (rec.Name != "." && rec.Name != "..") ++files;
  FindClose(rec);
  return files;
}


// Compares only Width()*3 bytes per row, so it suits 24-bit pictures and ignores row padding.
bool SameLook(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(a.Width()) * 3) != 0) return false;
  return true;
}

TEST(SaveAsJpeg, WritesThePictureAtTheQualityAsked) {
  TTempFolder t;
  auto picture = PatternPicture(40, 30);
  const auto* top = static_cast<const Byte*>(picture->ScanLine(0));
  // The byte distance from row 0 to row 1. It is signed, so it keeps the direction in which rows
  // are stored.
  const std::ptrdiff_t pitch = static_cast<const Byte*>(picture->ScanLine(1)) - top;
  for (int quality : {100, 60, 5}) {
    SCOPED_TRACE(quality);
    ASSERT_TRUE(SaveAsJpeg(picture.get(), t / "out.jpg", quality));
    // The same rows encoded straight from memory; SaveAsJpeg must produce exactly these bytes at
    // the same quality.
    const auto expected = EncodeJpegRows(top, pitch, 40, 30, false, TJpegEncodeOptions{quality});
    EXPECT_EQ(ReadAll(t / "out.jpg"), std::string(expected.begin(), expected.end()));
  }
  ASSERT_TRUE(SaveAsJpeg(picture.get(), t / "out.jpg", 100));
  auto back = LoadPicture(t / "out.jpg");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Width(), 40);
  EXPECT_EQ(back->Height(), 30);
}

TEST(SavePictureAsBmp, RoundTripsAsTwentyFourBits) {
  TTempFolder t;
  auto picture = PatternPicture(33, 17);
  std::string error;
  ASSERT_TRUE(SavePictureAsBmp(picture.get(), t / "out.bmp", &error)) << error;
  const std::string bytes = ReadAll(t / "out.bmp");
  ASSERT_GT(bytes.size(), 30u);
  // The BMP info header's bits-per-pixel field, read as a little-endian 16-bit value.
  EXPECT_EQ(Byte(bytes[28]) | Byte(bytes[29]) << 8, 24);  // bits per pixel
  auto back = LoadPicture(t / "out.bmp");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SameLook(*back, *picture));

  // A 32-bit picture is written as 24 bits too.
  TBitmap deep(5, 4, pf32bit);
  ASSERT_TRUE(SavePictureAsBmp(&deep, t / "deep.bmp", nullptr));
  const std::string deepBytes = ReadAll(t / "deep.bmp");
  EXPECT_EQ(Byte(deepBytes[28]), 24);
}

TEST(PictureSaves, FailAndSayWhyWithoutTouchingTheTarget) {
  TTempFolder t;
  auto picture = PatternPicture(20, 20);
  using Save = std::function<bool(TBitmap*, const std::string&)>;
  // Both writers wrapped to one signature. The BMP one also checks that an error text is given
  // exactly when the save fails.
  const Save saves[] = {
      [](TBitmap* b, const std::string& f) { return SaveAsJpeg(b, f, 100); },
      [](TBitmap* b, const std::string& f) {
        std::string error;
        const bool ok = SavePictureAsBmp(b, f, &error);
        EXPECT_EQ(ok, error.empty()) << error;
        return ok;
      },
  };
  for (const Save& save : saves) {
    // A missing folder, a null picture and an empty bitmap must all fail, and the last two must
    // not create their target.
    EXPECT_FALSE(save(picture.get(), t / "no/such/folder/out.jpg"));
    EXPECT_FALSE(save(nullptr, t / "none.jpg"));
    TBitmap empty;
    EXPECT_FALSE(save(&empty, t / "empty.jpg"));
    EXPECT_FALSE(FileExists(t / "none.jpg"));
    EXPECT_FALSE(FileExists(t / "empty.jpg"));
  }
  // Each injected fault: false, the user's file byte for byte as it was and
  // no temporary file left beside it.
  const std::string old = "the user's earlier photo";
  const std::function<void(TSafeSaveFaults&)> faults[] = {
      [](TSafeSaveFaults& f) { f.CreateTemp = EACCES; },
      [](TSafeSaveFaults& f) { f.Sync = EIO; },
      [](TSafeSaveFaults& f) { f.Rename = EXDEV; },
      [](TSafeSaveFaults& f) { f.DiskSpace = 100; },
  };
  for (const Save& save : saves)
    for (const auto& fault : faults) {
      FaultGuard guard;
      WriteAll(t / "photo.jpg", old);
      // The fault is set only after the old file is written, so that write succeeds normally.
      fault(SafeSaveFaults());
      EXPECT_FALSE(save(picture.get(), t / "photo.jpg"));
      SafeSaveFaults() = TSafeSaveFaults{};
      EXPECT_EQ(ReadAll(t / "photo.jpg"), old);
      // The folder holds only photo.jpg: the earlier failed saves created nothing.
      EXPECT_EQ(SaveFolderFileCount(t), 1);  // no temporary file left
    }
}

// A photo goes into its file band by band while later bands are still being
// compressed: the file is right for any thread count, and a failure half way,
// with part of the file written, still leaves the user's file as it was.
TEST(SaveAsJpeg, APictureOfManyBandsSavesWholeOrNotAtAll) {
  TTempFolder t;
  // Tall enough to span many encoder bands, so writing overlaps compression.
  auto picture = PatternPicture(300, 1000);
  const auto* top = static_cast<const Byte*>(picture->ScanLine(0));
  const std::ptrdiff_t pitch = static_cast<const Byte*>(picture->ScanLine(1)) - top;
  const auto expected = EncodeJpegRows(top, pitch, 300, 1000, false, TJpegEncodeOptions{100});
  const std::string old = "the user's earlier photo";
  struct Fault {
    const char* name;
    int failRow;             // a band whose compressor fails
    std::int64_t diskSpace;  // the disk full after this many bytes
    const char* reason;
  };
  const Fault faults[] = {
      {"last band", 999, -1, "无法写入文件。"},
      {"middle band", 500, -1, "无法写入文件。"},
      {"disk full half way", -1, std::int64_t(expected.size() / 2), "磁盘空间不足。"},
  };
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    // The same expected bytes must come out with 1, 3 and 8 worker threads.
    const TThreadCountScope count(threads);
    ASSERT_TRUE(SaveAsJpeg(picture.get(), t / "photo.jpg", 100));
    EXPECT_TRUE(ReadAll(t / "photo.jpg") == std::string(expected.begin(), expected.end()));
    for (const Fault& f : faults) {
      SCOPED_TRACE(f.name);
      FaultGuard guard;
      WriteAll(t / "photo.jpg", old);
      JpegBandFaults().FailRow = f.failRow;
      SafeSaveFaults().DiskSpace = f.diskSpace;
      std::string error;
      EXPECT_FALSE(SaveAsJpeg(picture.get(), t / "photo.jpg", 100, &error));
      JpegBandFaults() = TJpegBandFaults{};
      SafeSaveFaults() = TSafeSaveFaults{};
      // The failing compressor and the full disk each give their own reason text.
      EXPECT_EQ(error, f.reason);
      EXPECT_EQ(ReadAll(t / "photo.jpg"), old);
      EXPECT_EQ(SaveFolderFileCount(t), 1);  // no temporary file left
    }
  }
}

}  // namespace
