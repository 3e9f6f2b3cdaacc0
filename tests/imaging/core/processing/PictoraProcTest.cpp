/*
 * Tests the image-processing component TPictoraProc through its public calls: greying,
 * colour-count and palette conversion, resampling, the undo and redo stacks and their snapshot
 * files, and attachment to an image view or a picture control. Each test builds its image in
 * memory with ProcFillImage, so every pixel's bytes follow from its coordinates. It then reads
 * pixels back with ProcPixel and compares them with values worked out by hand. Tests that count
 * snapshot files declare a ProcTempFolder before the component, so the folder is destroyed after
 * it. TProcTestView stands in for an attached view and counts the updates, image changes and
 * selection saves and loads the component makes.
 */
#include "imaging/core/processing/pictoraproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Picture.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "tests/imaging/core/processing/ProcTestView.h"
#include "tests/support/OpenFiles.h"

namespace {

// A 24-bit memory image whose pixel (x, y) is (b, g, r) = (x * 10, y * 10, 200).
void ProcFillImage(TVQBitmap& b, int w, int h) {
  // The image is held in a memory buffer with the largest threshold, so GetScanline hands back
  // plain rows that the loop below writes directly.
  b.SetLocation(vqMemoryBuffer);
  b.MemoryThreshold = INT64_MAX;
  b.Allocate(w, h, vqRGB24);
  for (int y = 0; y < h; ++y) {
    Byte* row = b.GetScanline(y);
    for (int x = 0; x < w; ++x) {
      // Bytes go in blue, green, red order, so pixel (3, 2) holds 30, 20, 200; Byte() wraps
      // coordinates above 25, so x = 26 gives 4.
      row[3 * x] = Byte(x * 10);
      row[3 * x + 1] = Byte(y * 10);
      row[3 * x + 2] = 200;
    }
  }
}

// Only valid for 24-bit images: the three bytes at 3 * x are returned in memory order, so blue is
// the first field.
TRGBPixel ProcPixel(TVQBitmap& b, int x, int y) {
  const Byte* p = b.GetScanline(y) + 3 * x;
  return TRGBPixel{p[0], p[1], p[2]};
}

// Integer division truncates; for r 200, g 100, b 50 this gives (4200 + 7100 + 400) / 100 = 117,
// the value the component is expected to write.
Byte ProcGrey(const TRGBPixel& p) { return Byte((p.r * 21 + p.g * 71 + p.b * 8) / 100); }

// A temporary folder of the test's own for the snapshots' files.
class ProcTempFolder {
 public:
  // The global TempFolder is saved here and restored by the destructor, so later tests see the
  // folder they had before.
  ProcTempFolder() : saved_(TempFolder) {
    char pattern[] = "/tmp/lumiqa_proc_XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
    TempFolder = path_ + "/";
  }
  ~ProcTempFolder() {
    // Restoring TempFolder and putting the space limit back to -1 undoes what a test such as the
    // full-disk one changed; the error_code overload keeps remove_all from throwing in a
    // destructor.
    TempFolder = saved_;
    VQTempFileSpaceLimit() = -1;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // The snapshot files held in the folder; they have no names there.
  int Files() const {
    // A file that kept a visible name fails the calling test; the count that is returned is of the
    // files still open in the folder.
    EXPECT_EQ(testsupport::NamesIn(path_), 0);
    return testsupport::OpenFilesIn(path_);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string saved_, path_;
};

}  // namespace

// ---- grey ----------------------------------------------------------------------------

TEST(PictoraProcGray, GreysEveryPixelWithTheLibraryWeights) {
  // With no view attached the component works on an image of its own, reached through Image().
  TPictoraProc proc(nullptr);
  ProcFillImage(*proc.Image(), 5, 3);
  // Pixel (2, 1) spans bytes 6 to 8 of row 1; these three bytes make it b 50, g 100, r 200.
  proc.Image()->GetScanline(1)[6] = 50;  // pixel (2, 1): b 50
  proc.Image()->GetScanline(1)[7] = 100;
  proc.Image()->GetScanline(1)[8] = 200;
  proc.ConvertToGray();
  // (200 x 21 + 100 x 71 + 50 x 8) div 100 = 117
  EXPECT_EQ(ProcPixel(*proc.Image(), 2, 1), (TRGBPixel{117, 117, 117}));
  // (200 x 21 + 20 x 71 + 40 x 8) div 100 = 59
  EXPECT_EQ(ProcPixel(*proc.Image(), 4, 2), (TRGBPixel{59, 59, 59}));
  // Each operation saves one entry captioned with its own name.
  ASSERT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(proc.UndoCaption(0), "ConvertToGray");
}

TEST(PictoraProcGray, ProgressRisesToOneHundredAndNoFurther) {
  // The row formula passes 100 on the last row (200 for a single row).
  for (int h : {1, 2, 7}) {
    TPictoraProc proc(nullptr);
    ProcFillImage(*proc.Image(), 3, h);
    std::vector<int> seen;
    // Progress reports come from the component itself, one per row.
    proc.OnProgress = [&](TObject* sender, int per) {
      EXPECT_EQ(sender, &proc);
      seen.push_back(per);
    };
    proc.ConvertToGray();
    // Exactly one report per row, with the last always 100 and the values never falling.
    ASSERT_EQ(int(seen.size()), h) << h;
    EXPECT_EQ(seen.back(), 100) << h;
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
    for (int p : seen) EXPECT_LE(p, 100);
  }
  // Two rows: Trunc(1 x 100 / 1.5) = 66, then 100.
  TPictoraProc proc(nullptr);
  ProcFillImage(*proc.Image(), 3, 2);
  std::vector<int> seen;
  proc.OnProgress = [&](TObject*, int per) { seen.push_back(per); };
  proc.ConvertToGray();
  // With two rows the first report is 66 and the last is 100.
  EXPECT_EQ(seen, (std::vector<int>{66, 100}));
}

// An image that is already 8-bit grey still gets an undo entry, but its bytes stay 77.
TEST(PictoraProcGray, OtherFormatsSaveTheUndoEntryAndStayAsTheyAre) {
  TPictoraProc proc(nullptr);
  proc.Image()->SetLocation(vqMemoryBuffer);
  proc.Image()->Allocate(4, 4, vqGray8);
  proc.Image()->Fill(77);
  proc.ConvertToGray();
  EXPECT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(proc.Image()->GetScanline(2)[1], 77);
}

TEST(PictoraProcGray, ASelectionLimitsTheChangeToTheMaskedPixels) {
  TProcTestView view;
  ProcFillImage(view.image, 8, 8);
  // An L of three pixels: its box (2, 3)-(3, 4) holds one unselected pixel.
  view.Select({{2, 3}, {2, 4}, {3, 4}});
  TPictoraProc proc(nullptr);
  proc.SetAttachedPictora(&view);
  // These three pixels are read before the operation so the unchanged ones can be compared
  // afterwards.
  const TRGBPixel inBoxOutside = ProcPixel(view.image, 3, 3);
  const TRGBPixel outside = ProcPixel(view.image, 5, 5);
  const TRGBPixel selected = ProcPixel(view.image, 2, 4);
  proc.ConvertToGray();
  const Byte g = ProcGrey(selected);
  EXPECT_EQ(ProcPixel(view.image, 2, 4), (TRGBPixel{g, g, g}));
  // Pixel (3, 4) started as bytes 30, 40, 200 from ProcFillImage, so its grey is computed from
  // those same bytes.
  const Byte g2 = ProcGrey(TRGBPixel{30, 40, 200});
  EXPECT_EQ(ProcPixel(view.image, 3, 4), (TRGBPixel{g2, g2, g2}));
  EXPECT_EQ(ProcPixel(view.image, 3, 3), inBoxOutside);
  EXPECT_EQ(ProcPixel(view.image, 5, 5), outside);
  EXPECT_EQ(ProcPixel(view.image, 1, 3), ProcPixel(*proc.Image(), 1, 3));
  EXPECT_NE(ProcPixel(view.image, 1, 3).r, ProcPixel(view.image, 1, 3).g);  // left of the box: colour kept
  // One operation on an attached view gives exactly one update and one image change.
  EXPECT_EQ(view.updates, 1);
  EXPECT_EQ(view.imageChanges, 1);
}

TEST(PictoraProcSelection, TheAreaIsTheMaskBoxWithRightAndBottomExclusive) {
  TProcTestView view;
  ProcFillImage(view.image, 10, 6);
  TPictoraProc proc(nullptr);
  proc.SetAttachedPictora(&view);
  int x1, y1, x2, y2, n;
  TVQMask* mask;
  const TPoint* points;
  // Without a selection the call returns false yet still fills in the whole image, 0, 0, 10, 6,
  // and the view's own mask.
  EXPECT_FALSE(proc.GetSelectionArea(x1, y1, x2, y2, mask, points, n));
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{0, 0, 10, 6}));
  EXPECT_EQ(mask, view.mask.get());
  // Selecting (3, 1) and (6, 4) spans columns 3 to 6 and rows 1 to 4, so the exclusive right and
  // bottom come out as 7 and 5.
  view.Select({{3, 1}, {6, 4}});
  view.points = {{3, 1}, {6, 1}, {6, 4}};
  EXPECT_TRUE(proc.GetSelectionArea(x1, y1, x2, y2, mask, points, n));
  EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{3, 1, 7, 5}));
  EXPECT_EQ(n, 3);
  // The points pointer is the view's own vector data, with n its length of 3.
  EXPECT_EQ(points, view.points.data());
  // A view that is not an image view has no selection to offer.
  TProcTestView other(false);
  ProcFillImage(other.image, 4, 4);
  other.hasSelection = true;
  proc.SetAttachedPictora(&other);
  EXPECT_FALSE(proc.GetSelectionArea(x1, y1, x2, y2, mask, points, n));
  EXPECT_EQ(mask, nullptr);
}

// ---- undo and redo ------------------------------------------------------------------

TEST(PictoraProcUndo, TheDefaultLimitKeepsOnlyTheLastSnapshot) {
  ProcTempFolder folder;
  TPictoraProc proc(nullptr);
  ProcFillImage(*proc.Image(), 6, 4);
  const TRGBPixel original = ProcPixel(*proc.Image(), 5, 3);
  // ConvertTo saves an entry first; with the default limit of 1, the grey's entry then replaces
  // it.
  proc.ConvertTo(50, false);
  const TRGBPixel afterFirst = ProcPixel(*proc.Image(), 5, 3);
  proc.ConvertToGray();
  ASSERT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(proc.UndoCaption(0), "ConvertToGray");
  // Undo brings back the image as it was before the grey, that is, after the colour reduction.
  proc.Undo();
  EXPECT_EQ(ProcPixel(*proc.Image(), 5, 3), afterFirst);
  // Restoring never removes the entry: the same snapshot again.
  proc.ConvertToGray();
  EXPECT_EQ(proc.UndoCount(), 1);
  // Two undos in a row give the same picture, since the single entry stays on the stack.
  proc.Undo();
  proc.Undo();
  EXPECT_EQ(ProcPixel(*proc.Image(), 5, 3), afterFirst);
  (void)original;
}

TEST(PictoraProcUndo, PositionsCountFromTheNewestAndCaptionsFollowTheirEntries) {
  ProcTempFolder folder;
  TPictoraProc proc(nullptr);
  // With a limit of 3, the fourth save below pushes out "one".
  proc.SetUndoLimit(3);
  ProcFillImage(*proc.Image(), 4, 4);
  proc.SaveUndoCaptioned("one");
  proc.Image()->Fill(double(RGB(1, 2, 3)));
  proc.SaveUndoCaptioned("two");
  proc.Image()->Fill(double(RGB(4, 5, 6)));
  proc.SaveUndoCaptioned("three");
  proc.Image()->Fill(double(RGB(7, 8, 9)));
  proc.SaveUndoCaptioned("four");  // the oldest goes
  ASSERT_EQ(proc.UndoCount(), 3);
  // Captions are indexed from the oldest kept entry, while UndoAt counts from the newest.
  EXPECT_EQ(proc.UndoCaption(0), "two");
  EXPECT_EQ(proc.UndoCaption(2), "four");
  // Position 2 from the newest is "two", saved after RGB(1, 2, 3) was filled, which reads back in
  // memory order as 3, 2, 1.
  proc.UndoAt(2);  // "two": the first fill
  EXPECT_EQ(ProcPixel(*proc.Image(), 0, 0), (TRGBPixel{3, 2, 1}));
  // Position 0 is the newest entry, "four", saved after the 7, 8, 9 fill.
  proc.UndoAt(0);
  EXPECT_EQ(ProcPixel(*proc.Image(), 0, 0), (TRGBPixel{9, 8, 7}));
  // Positions outside 0 to 2 are ignored and leave the image as it is.
  proc.UndoAt(3);  // outside: nothing
  proc.UndoAt(-1);
  EXPECT_EQ(ProcPixel(*proc.Image(), 0, 0), (TRGBPixel{9, 8, 7}));
}

TEST(PictoraProcUndo, ASnapshotKeepsTheAlphaChannel) {
  ProcTempFolder folder;
  TPictoraProc proc(nullptr);
  ProcFillImage(*proc.Image(), 5, 5);
  proc.Image()->SetAlpha(2, 3, 40);
  proc.SaveUndoCaptioned("alpha");
  const int files = folder.Files();  // the picture's, and the alpha channel's when it went to one
  EXPECT_GE(files, 1);
  proc.Image()->SetAlpha(2, 3, 250);
  proc.Image()->RemoveAlphaChannel();
  // Undo brings back both the picture and the alpha channel that was removed after the save.
  proc.Undo();
  ASSERT_TRUE(proc.Image()->HasAlphaChannel());
  EXPECT_EQ(proc.Image()->GetAlpha(2, 3), 40);
  // A pixel whose alpha was never set reads 255 after the restore.
  EXPECT_EQ(proc.Image()->GetAlpha(1, 1), 255);
  // Clearing the undo stack closes every snapshot file it held.
  proc.ClearAllUndo();
  EXPECT_EQ(folder.Files(), 0);
}

TEST(PictoraProcUndo, LoweringTheLimitTrimsAtTheNextPush) {
  TPictoraProc proc(nullptr);
  // Snapshots in a memory buffer need no temporary folder, so this test has none.
  proc.UndoLocation = vqMemoryBuffer;
  proc.SetUndoLimit(3);
  ProcFillImage(*proc.Image(), 4, 4);
  for (int i = 0; i < 3; ++i) proc.SaveUndoCaptioned(std::to_string(i));
  proc.SetUndoLimit(1);
  // Lowering the limit leaves the three stored entries in place; trimming happens only at the next
  // save.
  EXPECT_EQ(proc.UndoCount(), 3);
  proc.SaveUndoCaptioned("new");
  ASSERT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(proc.UndoCaption(0), "new");
  // The limit never goes below 1: both 0 and -5 give 1.
  proc.SetUndoLimit(0);
  EXPECT_EQ(proc.UndoLimit(), 1);
  proc.SetUndoLimit(-5);
  EXPECT_EQ(proc.UndoLimit(), 1);
}

TEST(PictoraProcUndo, SmallImagesSaveNoSnapshotButTheOperationRuns) {
  TPictoraProc proc(nullptr);
  // At 1 by 5 pixels no entry is saved, yet the pixels are still greyed.
  ProcFillImage(*proc.Image(), 1, 5);
  proc.ConvertToGray();
  EXPECT_EQ(proc.UndoCount(), 0);
  const TRGBPixel p = ProcPixel(*proc.Image(), 0, 4);
  EXPECT_EQ(p.r, p.g);
  EXPECT_EQ(p.g, p.b);
}

TEST(PictoraProcUndo, AutoUndoOffKeepsTheStacksEmpty) {
  TPictoraProc proc(nullptr);
  proc.AutoUndo = false;
  ProcFillImage(*proc.Image(), 4, 4);
  proc.ConvertToGray();
  // With AutoUndo off, the resample to 2 by 2 and the two-colour threshold run without saving,
  // ending in a 1-bit image.
  proc.Resample(2, 2, rfTriangle);
  proc.ConvertTo(2, true);
  EXPECT_EQ(proc.UndoCount(), 0);
  EXPECT_EQ(proc.Image()->GetPixelFormat(), vqBits1);
}

TEST(PictoraProcUndo, RedoKeepsItsOwnStackWithTheSameLimit) {
  TPictoraProc proc(nullptr);
  proc.UndoLocation = vqMemoryBuffer;
  // The redo stack uses the undo limit, so three saves keep only the 20 and 30 fills.
  proc.SetUndoLimit(2);
  ProcFillImage(*proc.Image(), 4, 4);
  proc.Image()->Fill(double(RGB(10, 10, 10)));
  proc.SaveRedo();
  proc.Image()->Fill(double(RGB(20, 20, 20)));
  proc.SaveRedo();
  proc.Image()->Fill(double(RGB(30, 30, 30)));
  proc.SaveRedo();
  EXPECT_EQ(proc.RedoCount(), 2);
  EXPECT_EQ(proc.UndoCount(), 0);
  // Redo restores the newest redo entry (30); RedoAt(1) restores the one before it (20).
  proc.Redo();
  EXPECT_EQ(ProcPixel(*proc.Image(), 1, 1).r, 30);
  proc.RedoAt(1);
  EXPECT_EQ(ProcPixel(*proc.Image(), 1, 1).r, 20);
  // RemoveLastRedo drops the newest entry, leaving the 20 snapshot as the only one.
  proc.RemoveLastRedo();
  ASSERT_EQ(proc.RedoCount(), 1);
  proc.Redo();
  EXPECT_EQ(ProcPixel(*proc.Image(), 1, 1).r, 20);
  proc.RemoveLastRedo();
  // Removing from an empty redo stack does nothing.
  proc.RemoveLastRedo();  // empty: nothing
  EXPECT_EQ(proc.RedoCount(), 0);
}

TEST(PictoraProcUndo, SelectionSnapshotsGoThroughTheImageView) {
  TProcTestView view;
  ProcFillImage(view.image, 8, 8);
  TPictoraProc proc(nullptr);
  proc.SetUndoLimit(2);
  proc.SetAttachedPictora(&view);
  view.Select({{1, 1}, {2, 2}});
  // A selection entry is stored by the view itself, counted in selectionSaves; the component keeps
  // only the entry.
  proc.SaveUndo(kVQUndoSelection);
  view.Select({{5, 5}});
  ASSERT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(view.selectionSaves, 1);
  // Undo hands the entry back to the view, which loads the mask of (1, 1) to (2, 2) again.
  proc.Undo();
  EXPECT_EQ(view.selectionLoads, 1);
  EXPECT_EQ(view.mask->X1(), 1);
  EXPECT_EQ(view.mask->Y2(), 2);
  EXPECT_EQ(view.updates, 0);  // a selection restore is no image change
  // The stored selection is read from its start on every load, so a second undo loads the same
  // box.
  proc.Undo();  // rewound each time
  EXPECT_EQ(view.selectionLoads, 2);
  EXPECT_EQ(view.mask->X2(), 2);
  // A kind that is not a known undo kind saves nothing.
  proc.SaveUndo(7);  // unknown kinds: nothing
  EXPECT_EQ(proc.UndoCount(), 1);
}

// ---- snapshot files ------------------------------------------------------------------

TEST(PictoraProcUndo, SnapshotFilesGoWhenTheirEntriesCannotBeReached) {
  ProcTempFolder folder;
  {
    TPictoraProc proc(nullptr);
    ProcFillImage(*proc.Image(), 16, 16);
    proc.SetUndoLimit(3);
    // Four greys with a limit of 3 leave three entries, each with one open file.
    for (int i = 0; i < 4; ++i) proc.ConvertToGray();
    EXPECT_EQ(proc.UndoCount(), 3);
    EXPECT_EQ(folder.Files(), 3);  // the trimmed entry took its file along
    // Each redo save adds a file of its own, giving five.
    proc.SaveRedo();
    proc.SaveRedo();
    EXPECT_EQ(folder.Files(), 5);
    proc.RemoveLastRedo();
    EXPECT_EQ(folder.Files(), 4);
    proc.ClearAllRedo();
    EXPECT_EQ(folder.Files(), 3);
    proc.ClearAllUndo();
    EXPECT_EQ(folder.Files(), 0);
    // After both stacks are cleared, one grey and one redo save give one file each.
    proc.ConvertToGray();
    proc.SaveRedo();
    EXPECT_EQ(folder.Files(), 2);
  }
  // Destroying the component closes every file it still had open.
  EXPECT_EQ(folder.Files(), 0);  // freed with the component
}

TEST(PictoraProcUndo, AFullDiskRaisesAndKeepsTheImageAndTheStack) {
  ProcTempFolder folder;
  TPictoraProc proc(nullptr);
  proc.SetUndoLimit(2);
  ProcFillImage(*proc.Image(), 16, 16);
  proc.ConvertToGray();
  ASSERT_EQ(proc.UndoCount(), 1);
  ProcFillImage(*proc.Image(), 16, 16);
  const TRGBPixel before = ProcPixel(*proc.Image(), 7, 9);
  // The limit caps the space temporary files may take; a 16 by 16 24-bit snapshot needs 768 bytes.
  VQTempFileSpaceLimit() = 100;  // 768 bytes needed
  try {
    proc.ConvertToGray();
    ADD_FAILURE() << "no error on a full disk";
  } catch (const EWriteError& e) {
    EXPECT_NE(std::string(e.Message()).find("disk space"), std::string::npos) << e.Message();
    EXPECT_NE(std::string(e.Message()).find(folder.Path()), std::string::npos) << e.Message();
  }
  // The snapshot is written before the operation, so a failed write leaves the image and the stack
  // as they were.
  EXPECT_EQ(ProcPixel(*proc.Image(), 7, 9), before);
  EXPECT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(folder.Files(), 1);
  // Room again: the operation goes through.
  VQTempFileSpaceLimit() = -1;
  // With the limit back to -1 the same call saves a second entry and file.
  proc.ConvertToGray();
  EXPECT_EQ(proc.UndoCount(), 2);
  EXPECT_EQ(folder.Files(), 2);
}

TEST(PictoraProcUndo, AFolderThatCannotBeMadeKeepsTheSnapshotInMemory) {
  ProcTempFolder folder;
  const std::string blocker = folder.Path() + "/file";
  FILE* f = fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // TempFolder is changed after ProcTempFolder saved the old value, so its destructor still
  // restores it.
  TempFolder = blocker + "/sub/";  // below a file: nothing can be made there
  TPictoraProc proc(nullptr);
  ProcFillImage(*proc.Image(), 8, 8);
  const TRGBPixel before = ProcPixel(*proc.Image(), 3, 3);
  proc.ConvertToGray();
  // The entry is kept even though no file could be made for it, and Undo restores from it.
  ASSERT_EQ(proc.UndoCount(), 1);
  proc.Undo();
  EXPECT_EQ(ProcPixel(*proc.Image(), 3, 3), before);
}

// ---- resampling -----------------------------------------------------------------------

TEST(PictoraProcResample, SizesFollowTheAspectRules) {
  struct Case {
    int w, h;
    int expectW, expectH;
  };
  // A -1 side follows the other side's aspect: -1, 300 gives 300 x 400 / 200 = 600, and 100, -1
  // gives 100 x 200 / 400 = 50; 0, 0 and 0, -1 keep 400 by 200.
  const Case cases[] = {{-1, 300, 600, 300}, {-1, 0, 1, 200}, {0, -1, 400, 200}, {100, -1, 100, 50},
                        {-50, 20, 50, 20},   {0, 0, 400, 200}};
  for (const Case& c : cases) {
    TPictoraProc proc(nullptr);
    proc.UndoLocation = vqMemoryBuffer;
    ProcFillImage(*proc.Image(), 400, 200);
    proc.Resample(c.w, c.h, rfNone);
    EXPECT_EQ(proc.Image()->GetWidth(), c.expectW) << c.w << "," << c.h;
    EXPECT_EQ(proc.Image()->GetHeight(), c.expectH) << c.w << "," << c.h;
    // The caption holds the sizes as passed, not the sizes that result.
    EXPECT_EQ(proc.UndoCaption(0), "Resample " + std::to_string(c.w) + "," + std::to_string(c.h));
  }
}

TEST(PictoraProcResample, TheImageCanBeItsOwnDestination) {
  TPictoraProc proc(nullptr);
  proc.AutoUndo = false;
  ProcFillImage(*proc.Image(), 8, 4);
  const TRGBPixel corner = ProcPixel(*proc.Image(), 7, 3);
  // Passing the component's own image as the destination works; with rfNone the corner pixel (7,
  // 3) reaches the new corner (15, 7).
  proc.ResampleTo(proc.Image(), 16, 8, rfNone);
  ASSERT_EQ(proc.Image()->GetWidth(), 16);
  EXPECT_EQ(ProcPixel(*proc.Image(), 15, 7), corner);
}

TEST(PictoraProcResample, BothSizesNegativeSaveTheEntryAndChangeNothing) {
  TProcTestView view;
  ProcFillImage(view.image, 40, 20);
  TPictoraProc proc(nullptr);
  proc.UndoLocation = vqMemoryBuffer;
  proc.SetAttachedPictora(&view);
  // Both sides negative: the entry is saved, but the size stays 40 by 20 and the view gets no
  // update.
  proc.Resample(-5, -5, rfTriangle);
  EXPECT_EQ(view.image.GetWidth(), 40);
  EXPECT_EQ(view.image.GetHeight(), 20);
  ASSERT_EQ(proc.UndoCount(), 1);
  EXPECT_EQ(proc.UndoCaption(0), "Resample -5,-5");
  EXPECT_EQ(view.updates, 0);
}

TEST(PictoraProcResample, EveryFormatAndFilterWritesTheWholeResult) {
  // Filters that the kernels cannot take must not hand back unwritten
  // pixels: a flat picture stays flat whatever the filter.
  for (TVQPixelFormat f : {vqGray8, vqPalette8, vqRGB24}) {
    for (TResampleFilter filter : {rfNone, rfLanczos3, rfFastLinear, rfTriangle}) {
      TPictoraProc proc(nullptr);
      proc.AutoUndo = false;
      TVQBitmap& b = *proc.Image();
      b.SetLocation(vqMemoryBuffer);
      b.Allocate(9, 7, f);
      // On the palette image, 77 is an index, so it is given a colour; on the others it is the
      // fill value itself.
      if (f == vqPalette8) b.SetPaletteColor(77, TRGBPixel{1, 2, 3});
      b.Fill(77);
      // The expected colour is read back from the source, so every format is compared in its own
      // terms.
      const TRGBPixel want = b.GetPixelRGB(4, 4);
      proc.Resample(20, 3, filter);
      ASSERT_EQ(b.GetWidth(), 20);
      ASSERT_EQ(b.GetHeight(), 3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 20; ++x)
          ASSERT_EQ(b.GetPixelRGB(x, y), want) << int(f) << " " << int(filter) << " at " << x << "," << y;
    }
  }
}

// ---- colour counts -----------------------------------------------------------------------

TEST(PictoraProcConvertTo, TwoColoursGiveOneBitAndOtherFormatsAreLeftAlone) {
  TProcTestView view;
  view.image.Allocate(8, 8, vqGray8);
  TPictoraProc proc(nullptr);
  proc.UndoLocation = vqMemoryBuffer;
  proc.SetAttachedPictora(&view);
  // On an 8-bit grey image a two-colour conversion does nothing: no entry and no update.
  proc.ConvertTo(2, false);
  EXPECT_EQ(view.image.GetPixelFormat(), vqGray8);
  EXPECT_EQ(proc.UndoCount(), 0);
  EXPECT_EQ(view.updates, 0);

  ProcFillImage(view.image, 8, 8);
  // On a 24-bit image two colours give a 1-bit image, one entry and one update.
  proc.ConvertTo(2, false);
  EXPECT_EQ(view.image.GetPixelFormat(), vqBits1);
  EXPECT_EQ(proc.UndoCaption(0), "ConvertTo 2");
  EXPECT_EQ(view.updates, 1);
  EXPECT_EQ(view.imageChanges, 1);
}

TEST(PictoraProcConvertTo, AThresholdSplitsAtTheAverageGrey) {
  TPictoraProc proc(nullptr);
  proc.AutoUndo = false;
  TVQBitmap& b = *proc.Image();
  b.SetLocation(vqMemoryBuffer);
  b.Allocate(4, 1, vqRGB24);
  // Greys 20, 40, 200, 220: the average colour's grey is 120.
  const Byte levels[4] = {20, 40, 200, 220};
  for (int x = 0; x < 4; ++x) std::fill_n(b.GetScanline(0) + 3 * x, 3, levels[x]);
  proc.ConvertTo(2, true);
  ASSERT_EQ(b.GetPixelFormat(), vqBits1);
  // Only the 200 and 220 pixels are above 120, so the first four bits read 0011: the first pixel
  // is the highest bit and a set bit marks the lighter side.
  EXPECT_EQ(b.GetScanline(0)[0] & 0xF0, 0x30);
}

TEST(PictoraProcConvertTo, ManyColoursQuantiseInTwentyFourBits) {
  TProcTestView view;
  ProcFillImage(view.image, 12, 12);
  TPictoraProc proc(nullptr);
  proc.UndoLocation = vqMemoryBuffer;
  proc.SetAttachedPictora(&view);
  // Four colours keep the 24-bit format while reducing the pixels to between two and four distinct
  // colours.
  proc.ConvertTo(4, false);
  EXPECT_EQ(view.image.GetPixelFormat(), vqRGB24);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const TRGBPixel p = ProcPixel(view.image, x, y);
      colours.insert(std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b);
    }
  EXPECT_LE(colours.size(), 4u);
  EXPECT_GE(colours.size(), 2u);

  // Above 1024: unchanged, yet the entry is saved and the view told.
  ProcFillImage(view.image, 12, 12);
  const TRGBPixel before = ProcPixel(view.image, 11, 11);
  const int updates = view.updates;
  proc.ConvertTo(2000, false);
  EXPECT_EQ(ProcPixel(view.image, 11, 11), before);
  EXPECT_EQ(proc.UndoCaption(0), "ConvertTo 2000");
  // The count of 2000 leaves the pixels unchanged, yet the view is still told once.
  EXPECT_EQ(view.updates, updates + 1);
}

TEST(PictoraProcConvertTo, ThePaletteFormHandsOutTheColours) {
  TPictoraProc proc(nullptr);
  proc.UndoLocation = vqMemoryBuffer;
  ProcFillImage(*proc.Image(), 10, 10);
  TRGBPixel palette[8];
  std::fill_n(palette, 8, TRGBPixel{9, 9, 9});
  // The array is overwritten with the colours chosen, and every pixel ends up as one of them.
  proc.ConvertToPalette(8, palette, false);
  EXPECT_EQ(proc.UndoCaption(0), "ConvertToPalette");
  // Every pixel is one of the palette's colours.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const TRGBPixel p = ProcPixel(*proc.Image(), x, y);
      EXPECT_TRUE(std::find(palette, palette + 8, p) != palette + 8) << x << "," << y;
    }

  TRGBPixel two[3] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
  ProcFillImage(*proc.Image(), 10, 10);
  // With a count of 2 and true the image becomes 1-bit, black and white fill the first two slots,
  // and the third stays as it was.
  proc.ConvertToPalette(2, two, true);
  EXPECT_EQ(proc.Image()->GetPixelFormat(), vqBits1);
  EXPECT_EQ(two[0], (TRGBPixel{0, 0, 0}));
  EXPECT_EQ(two[1], (TRGBPixel{255, 255, 255}));
  EXPECT_EQ(two[2], (TRGBPixel{5, 5, 5}));

  // A count of one has room for black only.
  TRGBPixel one[2] = {{5, 5, 5}, {5, 5, 5}};
  ProcFillImage(*proc.Image(), 10, 10);
  proc.ConvertToPalette(1, one, true);
  EXPECT_EQ(one[0], (TRGBPixel{0, 0, 0}));
  EXPECT_EQ(one[1], (TRGBPixel{5, 5, 5}));

  const int entries = proc.UndoCount();
  // A count of zero saves no entry and, as the array is left unread, nothing else.
  proc.ConvertToPalette(0, two, false);  // nothing at all
  EXPECT_EQ(proc.UndoCount(), entries);
}

// ---- attachment ------------------------------------------------------------------------

TEST(PictoraProcAttach, TheViewsImageIsWorkedOnAndTheViewIsTold) {
  auto view = std::make_unique<TProcTestView>();
  ProcFillImage(view->image, 6, 6);
  view->SetBackground(clRed);
  TPictoraProc proc(nullptr);
  proc.SetAttachedPictora(view.get());
  // Once attached, Image() is the view's own image, which the component does not own.
  EXPECT_EQ(proc.Image(), &view->image);
  EXPECT_FALSE(proc.OwnsImage());
  // Attaching registers exactly one callback with the view.
  EXPECT_EQ(view->CallbackCount(), 1);
  // The background is read from the view, and setting it passes the new colour to the view.
  EXPECT_EQ(proc.Background(), clRed);
  proc.SetBackground(clBlue);
  EXPECT_EQ(view->background, clBlue);
  proc.ConvertToGray();
  EXPECT_EQ(view->updates, 1);
  EXPECT_EQ(view->imageChanges, 1);

  // The view goes: the component works on an image of its own from then on.
  view.reset();
  EXPECT_EQ(proc.AttachedPictora(), nullptr);
  ASSERT_NE(proc.Image(), nullptr);
  EXPECT_TRUE(proc.OwnsImage());
  EXPECT_TRUE(proc.Image()->IsEmpty());
  proc.ConvertToGray();  // harmless
  proc.Undo();           // the entry is there, restored into the own image
  EXPECT_EQ(proc.Image()->GetWidth(), 6);
}

TEST(PictoraProcAttach, AViewGoneWithoutItsBroadcastIsForgottenByItsFreeNotification) {
  auto view = std::make_unique<TProcTestView>();
  // The view skips its destroy broadcast, so only the free notification can clear the attachment.
  view->broadcastOnDestroy = false;
  ProcFillImage(view->image, 6, 6);
  TPictoraProc proc(nullptr);
  proc.SetAttachedPictora(view.get());
  view.reset();
  EXPECT_EQ(proc.AttachedPictora(), nullptr);
  EXPECT_TRUE(proc.OwnsImage());
  EXPECT_TRUE(proc.Image()->IsEmpty());
  proc.ConvertToGray();
}

TEST(PictoraProcAttach, AttachingAnotherViewOrNoneUnregisters) {
  TProcTestView a, b;
  ProcFillImage(a.image, 4, 4);
  TPictoraProc proc(nullptr);
  proc.SetBackground(clGreen);
  EXPECT_EQ(proc.Background(), clGreen);
  proc.SetAttachedPictora(&a);
  proc.SetAttachedPictora(&b);
  // Attaching b removes the callback from a, and attaching nullptr removes it from b.
  EXPECT_EQ(a.CallbackCount(), 0);
  EXPECT_EQ(b.CallbackCount(), 1);
  proc.SetAttachedPictora(nullptr);
  EXPECT_EQ(b.CallbackCount(), 0);
  EXPECT_TRUE(proc.OwnsImage());
  // Once no view is attached, the component's own background of clGreen applies again.
  EXPECT_EQ(proc.Background(), clGreen);
  {
    TPictoraProc gone(nullptr);
    gone.SetAttachedPictora(&a);
    EXPECT_EQ(a.CallbackCount(), 1);
  }
  // A component that is destroyed while attached unregisters its callback from the view.
  EXPECT_EQ(a.CallbackCount(), 0);  // freed with the component
}

TEST(PictoraProcAttach, APictureControlsBitmapIsWrappedAndMarkedModified) {
  TImage image(nullptr);
  TBitmap* bitmap = image.Picture()->Bitmap();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(4, 3);
  auto* row = static_cast<Byte*>(bitmap->ScanLine(1));
  // Pixel (1, 1) holds 50, 100, 200, the same bytes as in the first grey test, so it becomes 117.
  row[3] = 50, row[4] = 100, row[5] = 200;
  int changes = 0;
  bitmap->OnChange = [&](TObject*) { ++changes; };
  TPictoraProc proc(nullptr);
  proc.UndoLocation = vqMemoryBuffer;
  proc.SetAttachedTImage(&image);
  // The wrapped bitmap is the control's own bitmap, not a copy.
  EXPECT_EQ(proc.WrappedBitmap(), bitmap);
  proc.ConvertToGray();
  EXPECT_EQ(static_cast<Byte*>(bitmap->ScanLine(1))[4], 117);
  // Greying the wrapped bitmap fires its OnChange at least once and marks it as modified.
  EXPECT_GE(changes, 1);
  EXPECT_TRUE(bitmap->Modified());
  // The size changes under the component: it sees the new size.
  bitmap->SetSize(7, 5);
  // CheckImage wraps the bitmap again, so the component picks up the new 7 by 5 size.
  EXPECT_TRUE(proc.CheckImage(VQFormatSet(vqRGB24)));
  EXPECT_EQ(proc.Image()->GetWidth(), 7);
  // A format the image cannot wrap: nothing to do, nothing raised.
  bitmap->SetPixelFormat(pf32bit);
  const int undos = proc.UndoCount();
  EXPECT_FALSE(proc.CheckImage());
  proc.ConvertToGray();
  proc.Resample(3, 3, rfNone);
  EXPECT_EQ(proc.UndoCount(), undos);
  bitmap->SetPixelFormat(pf24bit);
  EXPECT_TRUE(proc.CheckImage());
  // Detaching leaves the component with an empty image, while the control keeps its 7 by 5 bitmap.
  proc.SetAttachedTImage(nullptr);
  EXPECT_TRUE(proc.Image()->IsEmpty());
  EXPECT_EQ(bitmap->Width(), 7);  // the control keeps its picture
}

TEST(PictoraProcAttach, APictureControlAfterAViewLeavesTheViewsImageAlone) {
  TProcTestView view;
  ProcFillImage(view.image, 5, 5);
  TImage image(nullptr);
  image.Picture()->Bitmap()->SetPixelFormat(pf24bit);
  image.Picture()->Bitmap()->SetSize(2, 2);
  TPictoraProc proc(nullptr);
  proc.SetAttachedPictora(&view);
  // Attaching a picture control detaches the view and unregisters its callback, leaving the view's
  // image untouched.
  proc.SetAttachedTImage(&image);
  EXPECT_EQ(proc.AttachedPictora(), nullptr);
  EXPECT_EQ(view.CallbackCount(), 0);
  EXPECT_NE(proc.Image(), &view.image);
  EXPECT_EQ(view.image.GetWidth(), 5);
  EXPECT_EQ(proc.Image()->GetWidth(), 2);
  // A view attached after the control lets the control go.
  proc.SetAttachedPictora(&view);
  EXPECT_EQ(proc.AttachedTImage(), nullptr);
  EXPECT_EQ(proc.Image(), &view.image);
}

TEST(PictoraProcAttach, AFreedPictureControlIsForgotten) {
  TPictoraProc proc(nullptr);
  {
    TImage image(nullptr);
    image.Picture()->Bitmap()->SetPixelFormat(pf24bit);
    image.Picture()->Bitmap()->SetSize(3, 3);
    proc.SetAttachedTImage(&image);
  }
  // Destroying the control clears both the attachment and the wrapped bitmap.
  EXPECT_EQ(proc.AttachedTImage(), nullptr);
  EXPECT_EQ(proc.WrappedBitmap(), nullptr);
  proc.ConvertToGray();  // touches nothing freed
  EXPECT_TRUE(proc.Image()->IsEmpty());
}

TEST(PictoraProcAttach, ThePreviewSettingsAreKept) {
  TPictoraProc proc(nullptr);
  // These are the defaults of a new component: system message language, no preview parameters,
  // AutoUndo on, a limit of 1 and undo snapshots in temporary files.
  EXPECT_EQ(proc.MsgLanguage, msSystem);
  EXPECT_EQ(proc.PreviewsParams, 0);
  EXPECT_TRUE(proc.AutoUndo);
  EXPECT_EQ(proc.UndoLimit(), 1);
  EXPECT_EQ(proc.UndoLocation, vqTempFile);
  TFont font;
  font.SetSize(17);
  // The component keeps its own font, taking the size of the one passed rather than its pointer.
  proc.SetPreviewFont(&font);
  EXPECT_EQ(proc.PreviewFont()->Size(), 17);
  EXPECT_NE(proc.PreviewFont(), &font);
}
