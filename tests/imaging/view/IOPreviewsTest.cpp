// The save-parameters dialog driven headless through the I/O component's
// DoPreviews: each page edits a working copy that only OK and Apply write
// into the block, Cancel leaves the block alone, the result is what the
// writer and the reader give back, the size labels show the written size,
// simplified mode shows the short pages, and Lock Preview decides when the
// preview runs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "imaging/core/base/vqwords.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/base/vqzutils_paldlg.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_hooks.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/view/iopreviews.h"
#include "imaging/view/pictoraview.h"
#include "imaging/view/vqmview.h"
#include "imaging/view/vqopensavedlg.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Streams.h"
#include "platform/ui/controls/ComCtrls.h"
#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/controls/Tabs.h"
#include "platform/ui/controls/TrackBar.h"
#include "platform/ui/edits/Edit.h"
#include "platform/ui/lists/ComboBox.h"
#include "tests/platform/ui/FormTestFixture.h"

namespace {

// Each test gets a fresh imaging library and a component whose picture is 64 x 48 RGB, the file
// type JPEG and the full pages.
class IOPreviews : public FormsTest {
 protected:
  std::unique_ptr<TPictoraIO> io;

  void SetUp() override {
    StartImagingLibrary();
    io = std::make_unique<TPictoraIO>(nullptr);
    // A picture with smooth ramps and sharp edges, so every writer has
    // something to lose.
    TVQBitmap* b = io->Image();
    b->Allocate(64, 48, vqRGB24);
    for (int y = 0; y < 48; ++y) {
      Byte* row = static_cast<Byte*>(b->GetScanline(y));
      for (int x = 0; x < 64; ++x) {
        // Red steps by 4 per column (0 to 252) and green by 5 per row (0 to 235), while blue flips
        // between 230 and 20 on 8 x 8 squares; at x = 9, y = 3, 9/8 + 3/8 = 1 is odd, so blue is
        // 230.
        row[x * 3] = Byte(x * 4);
        row[x * 3 + 1] = Byte(y * 5);
        row[x * 3 + 2] = Byte((x / 8 + y / 8) % 2 ? 230 : 20);
      }
    }
    io->Parameters()->FileType = ioJPEG;
    io->SimplifiedParamsDialogs = false;
  }
  void TearDown() override {
    io.reset();
    EndImagingLibrary();
  }

  // Runs DoPreviews; drive(form) runs once the form is up and should close it.
  bool Run(std::uint16_t pages, const std::function<void(TfIOPreviews&)>& drive) {
    // The timers outlive this call when no dialog shows, so what they touch
    // is shared and they stand down once the call has ended.
    struct TRunState {
      // Set by the OnIOPreview hook to the form DoPreviews built.
      TfIOPreviews* form = nullptr;
      // Set once the driving timer has fired, so a run whose dialog never appeared is reported.
      bool ran = false;
      // Set when DoPreviews returns, telling timers still pending to do nothing.
      bool over = false;
      std::function<void(TfIOPreviews&)> drive;
    };
    // The timers hold their own reference to the state, so it stays alive after Run returns even
    // if they fire later.
    auto state = std::make_shared<TRunState>();
    state->drive = drive;
    io->OnIOPreview = [state](TObject*, TForm* f) { state->form = dynamic_cast<TfIOPreviews*>(f); };
    After(50, [this, state] {
      // A late timer from an earlier run that showed no form must not drive the next run's dialog.
      if (state->over) return;
      state->ran = true;
      ASSERT_NE(state->form, nullptr);
      s.display.RunUntilIdle();
      state->drive(*state->form);
    });
    // A dialog a failed check left open still ends.
    After(20000, [state] {
      if (!state->over && state->form) state->form->SetModalResult(mrAbort);
    });
    const bool result = io->DoPreviews(pages);
    state->over = true;
    io->OnIOPreview = nullptr;
    // With no pages DoPreviews shows nothing, so the timer is not expected to have run.
    EXPECT_TRUE(state->ran || pages == 0);
    return result;
  }

  static void Choose(TComboBox* combo, int index) {
    combo->SetItemIndex(index);
    if (combo->OnChange) combo->OnChange(combo);
  }
  void ClickOn(TControl* c, int x = 5, int y = 5) {
    const TPoint p = c->ClientToScreen(TPoint{x, y});
    s.display.Click(p.X, p.Y);
    s.display.RunUntilIdle();
  }
  // Runs pending messages first so the captured form is fully painted, then writes it as a BMP
  // beside the program.
  void Snapshot(TfIOPreviews& f, const std::string& name) {
    s.display.RunUntilIdle();
    const std::string bmp = ProgramFolder() + name + ".bmp";
    EXPECT_TRUE(s.display.WriteBmp(f.Handle(), bmp.c_str())) << bmp;
  }

  // What the writer and the reader make of the source with these settings.
  struct TRoundTrip {
    std::int64_t size = 0;
    std::unique_ptr<TVQBitmap> back;
  };
  // A separate writer gets a copy of the source and its one-bit method, so the test's settings
  // never touch the fixture's component; the bytes are saved to memory, measured, rewound and
  // loaded by a fresh reader.
  TRoundTrip WriteAndRead(int fileType, const std::function<void(TIOParamsVals&)>& set) {
    TPictoraIO writer(nullptr);
    writer.Image()->Assign(io->Image());
    writer.SetOneBitMethod(io->OneBitMethod());
    set(*writer.Parameters());
    TMemoryStream m;
    writer.SaveFormatToStream(fileType, &m);
    TRoundTrip r;
    // The size is read before rewinding; it is what the size labels must show as "N bytes".
    r.size = m.Size();
    m.SetPosition(0);
    TPictoraIO reader(nullptr);
    reader.LoadFormatFromStream(fileType, &m);
    r.back = std::make_unique<TVQBitmap>();
    r.back->Assign(reader.Image());
    return r;
  }
  // Sizes are compared first; both copies are then converted to RGB24 so pictures of different
  // formats compare by colour, and each row is compared over width x 3 bytes only, leaving row
  // padding out.
  static bool SamePixels(TVQBitmap* a, TVQBitmap* b) {
    if (a->GetWidth() != b->GetWidth() || a->GetHeight() != b->GetHeight()) return false;
    TVQBitmap a24, b24;
    a24.Assign(a);
    b24.Assign(b);
    a24.SetPixelFormat(vqRGB24);
    b24.SetPixelFormat(vqRGB24);
    for (int y = 0; y < a24.GetHeight(); ++y)
      if (std::memcmp(a24.GetScanline(y), b24.GetScanline(y), std::size_t(a24.GetWidth()) * 3) != 0) return false;
    return true;
  }
  static int CountColors(TVQBitmap* bitmap) {
    TVQBitmap c;
    c.Assign(bitmap);
    c.SetPixelFormat(vqRGB24);
    std::set<std::uint32_t> seen;
    for (int y = 0; y < c.GetHeight(); ++y) {
      const Byte* row = static_cast<const Byte*>(c.GetScanline(y));
      for (int x = 0; x < c.GetWidth(); ++x)
        seen.insert(row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16));
    }
    return int(seen.size());
  }
};

// SetPages answers whether the set leaves any page to show for the block's file type; a form is
// built and deleted here without being shown.
TEST_F(IOPreviews, SetPagesRefusesSetsThatShowNothing) {
  struct TCase {
    std::uint16_t pages;
    int fileType;
    bool shows;
  };
  const TCase cases[] = {
      {ppFileType, ioICO, false},  // the icon has no page
      {0, ioJPEG, false},          // nothing at all
      {ppFileType, ioJPEG, true},     {ppFileType, ioJ2K, true}, {ppAll, ioICO, true},
      {ppPNG, ioICO, true},           {ppFileType | ppGIF, ioBMP, true},
  };
  for (const TCase& c : cases) {
    TfIOPreviews* f = TCustomForm::New<TfIOPreviews>(nullptr);
    io->Parameters()->FileType = c.fileType;
    f->Params = io->Parameters();
    EXPECT_EQ(f->SetPages(c.pages), c.shows) << c.pages << " " << c.fileType;
    delete f;
  }
  // DoPreviews shows no form for them and answers False.
  io->Parameters()->FileType = ioICO;
  bool shown = false;
  io->OnIOPreview = [&](TObject*, TForm*) { shown = true; };
  EXPECT_FALSE(io->DoPreviews(ppFileType));
  EXPECT_FALSE(io->DoPreviews(0));
  EXPECT_FALSE(shown);
}

// Cancel is tried first and OK second, and the block starts at quality 80 each time because Cancel
// wrote nothing.
TEST_F(IOPreviews, JpegEditsStayInTheWorkingCopyUntilOk) {
  TIOParamsVals& p = *io->Parameters();
  p.JpegQuality = 80;
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    const bool result = Run(ppJPEG, [&](TfIOPreviews& f) {
      EXPECT_EQ(f.PageControl1->ActivePage(), f.TabSheetJPEG1);
      EXPECT_EQ(f.JpegQualityEdit1->Text(), "80");
      EXPECT_EQ(f.JpegQualityBar1->Position(), 80);
      // Typing in the edit moves the track bar to match, as the next line checks.
      f.JpegQualityEdit1->SetText("35");
      EXPECT_EQ(f.JpegQualityBar1->Position(), 35);
      ClickOn(f.JpegHuffmanCheck);
      EXPECT_TRUE(f.JpegHuffmanCheck->Checked());
      Choose(f.JpegDctCombo, 2);
      EXPECT_EQ(f.Work().JpegQuality, 35);
      EXPECT_TRUE(f.Work().JpegOptimalHuffman);
      EXPECT_EQ(f.Work().JpegDctMethod, 2);
      EXPECT_EQ(p.JpegQuality, 80);  // the block is untouched so far
      EXPECT_FALSE(p.JpegOptimalHuffman);
      ClickOn(ok ? f.OkButton : f.CancelButton);
    });
    EXPECT_EQ(result, ok);
    EXPECT_EQ(p.JpegQuality, ok ? 35 : 80);
    EXPECT_EQ(p.JpegOptimalHuffman, ok);
    // After Cancel the DCT method stays 0, the value the block held before the run.
    EXPECT_EQ(p.JpegDctMethod, ok ? 2 : 0);
  }
}

// The dialog previews a copy: OK, Cancel or no page at all, the
// component's own picture keeps its format and pixels, and the source view
// shows it in 24 bits.
TEST_F(IOPreviews, ShowingTheDialogLeavesTheComponentsImageAsItWas) {
  TVQBitmap colour;
  colour.Assign(io->Image());
  for (TVQPixelFormat format : {vqGray16, vqCMYK, vqPalette8, vqGray8}) {
    // Answer 0 runs with no pages, so no form appears and only the component's own picture is
    // checked.
    for (int answer : {mrOk, mrCancel, 0}) {
      SCOPED_TRACE(::testing::Message() << "format " << int(format) << " answer " << answer);
      TVQBitmap* image = io->Image();
      image->Assign(&colour);
      image->SetPixelFormat(format);
      TVQBitmap before;
      before.Assign(image);
      TVQBitmap seen;
      const bool result = Run(answer ? ppJPEG : 0, [&](TfIOPreviews& f) {
        seen.Assign(f.Pictora1->GetImage());
        ClickOn(answer == mrOk ? f.OkButton : f.CancelButton);
      });
      EXPECT_EQ(result, answer == mrOk);
      // The format is asserted, so a changed format stops this case before the pixel comparison.
      ASSERT_EQ(image->GetPixelFormat(), format);
      EXPECT_TRUE(SamePixels(image, &before));
      if (!answer) continue;
      // Whatever the component's format, the source view holds a 24-bit copy with the same
      // colours.
      EXPECT_EQ(seen.GetPixelFormat(), vqRGB24);
      EXPECT_TRUE(SamePixels(&seen, &before));
    }
  }
}

TEST_F(IOPreviews, ApplyWritesAndACancelAfterItKeepsWhatWasApplied) {
  // ioppApplyButton makes the Apply button visible; it starts disabled and is enabled by the first
  // edit.
  io->PreviewsParams = ioppApplyButton;
  TIOParamsVals& p = *io->Parameters();
  p.JpegQuality = 80;
  Run(ppJPEG, [&](TfIOPreviews& f) {
    EXPECT_TRUE(f.ApplyButton->Visible());
    EXPECT_FALSE(f.ApplyButton->Enabled());
    f.JpegQualityEdit1->SetText("60");
    EXPECT_TRUE(f.ApplyButton->Enabled());
    ClickOn(f.ApplyButton);
    EXPECT_FALSE(f.ApplyButton->Enabled());
    EXPECT_EQ(p.JpegQuality, 60);
    EXPECT_EQ(p.FileType, ioJPEG);
    f.JpegQualityEdit1->SetText("20");
    // Cancel drops only the edit made after Apply, so the block keeps 60.
    ClickOn(f.CancelButton);
  });
  EXPECT_EQ(p.JpegQuality, 60);
}

TEST_F(IOPreviews, NumbersTypedOutOfRangeAreKeptInRange) {
  struct TCase {
    const char* quality;
    const char* smoothing;
    int wantQuality, wantSmoothing;
  };
  // Quality clamps to 0..100 and falls back to 50 on text that is not a number, smoothing falls
  // back to 0, and spaces around a number are accepted: "500" gives 100, "abc" 50, "-4" 0 and " 42
  // " 42.
  const TCase cases[] = {{"500", "300", 100, 100}, {"abc", "x", 50, 0}, {"-4", "-9", 0, 0}, {" 42 ", "7", 42, 7}};
  Run(ppJPEG, [&](TfIOPreviews& f) {
    for (const TCase& c : cases) {
      f.JpegSmoothingEdit->SetText(c.smoothing);
      f.JpegQualityEdit1->SetText(c.quality);
      EXPECT_EQ(f.Work().JpegQuality, c.wantQuality) << c.quality;
      EXPECT_EQ(f.Work().JpegSmoothing, c.wantSmoothing) << c.smoothing;
    }
    // The JPEG 2000 rate is on a page not shown, so OK must write only the JPEG values checked
    // below.
    f.J2kRateEdit->SetText("5000");  // another page: its handler must not write
    ClickOn(f.OkButton);
  });
  EXPECT_EQ(io->Parameters()->JpegQuality, 42);
  EXPECT_EQ(io->Parameters()->JpegSmoothing, 7);
}

TEST_F(IOPreviews, LockPreviewDecidesWhenTheResultFollowsAnEdit) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked);
    // ioppDefaultLockPreview starts with Lock Preview checked; with it, the preview follows each
    // edit and the Preview button is disabled.
    io->PreviewsParams = locked ? ioppDefaultLockPreview : 0;
    Run(ppJPEG, [&](TfIOPreviews& f) {
      EXPECT_EQ(f.LockPreview->Checked(), locked);
      EXPECT_EQ(f.PreviewButton->Enabled(), !locked);
      const std::string before = f.JpegSizes1.Compressed->Caption();
      EXPECT_NE(before, "---");  // the first showing previews once
      f.JpegQualityEdit1->SetText("5");
      const std::string after = f.JpegSizes1.Compressed->Caption();
      // The expected size and pixels come from a separate round trip at quality 5, not from the
      // dialog.
      const TRoundTrip want = WriteAndRead(ioJPEG, [](TIOParamsVals& q) { q.JpegQuality = 5; });
      if (locked) {
        EXPECT_EQ(after, std::to_string(want.size) + " bytes");
      } else {
        // Unlocked, the edit leaves the size caption as it was until Preview is clicked.
        EXPECT_EQ(after, before);
        ClickOn(f.PreviewButton);
        EXPECT_EQ(f.JpegSizes1.Compressed->Caption(), std::to_string(want.size) + " bytes");
      }
      // Both JPEG pages show the size.
      EXPECT_EQ(f.JpegSizes2.Compressed->Caption(), f.JpegSizes1.Compressed->Caption());
      EXPECT_TRUE(SamePixels(f.Pictora2->GetImage(), want.back.get()));
      // Checking the box previews at once and disables Preview.
      if (!locked) {
        // Checking the box while unlocked runs a preview and disables the Preview button.
        ClickOn(f.LockPreview);
        EXPECT_TRUE(f.LockPreview->Checked());
        EXPECT_FALSE(f.PreviewButton->Enabled());
      }
      ClickOn(f.CancelButton);
    });
  }
}

TEST_F(IOPreviews, EachPageShowsWhatTheWriterAndTheReaderGiveBack) {
  // Locked, so each case's edit previews at once and the labels can be checked without clicking
  // Preview.
  io->PreviewsParams = ioppDefaultLockPreview;
  struct TCase {
    const char* name;
    std::uint16_t page;
    int fileType;  // what the round trip writes
    std::function<void(TfIOPreviews&)> edit;
    std::function<void(TIOParamsVals&)> same;
    // Zero skips the colour count, for formats that are not quantised.
    int maxColors;  // a quantised format: at most this many colours
  };
  const TCase cases[] = {
      {"jpeg", ppJPEG, ioJPEG, [](TfIOPreviews& f) { f.JpegQualityEdit1->SetText("30"); },
       [](TIOParamsVals& q) { q.JpegQuality = 30; }, 0},
      {"j2k", ppJ2000, ioJ2K, [](TfIOPreviews& f) { f.J2kRateEdit->SetText("50"); },
       [](TIOParamsVals& q) { q.J2kRate = 0.05; }, 0},
      {"gif", ppGIF, ioGIF, [](TfIOPreviews& f) { Choose(f.GifColorsCombo1, 3); },
       [](TIOParamsVals& q) {
         q.BitsPerSample = 4;
         q.SamplesPerPixel = 1;
       },
       16},
      {"bmp", ppBMP, ioBMP, [](TfIOPreviews& f) { Choose(f.BmpColorsCombo, 1); },
       [](TIOParamsVals& q) {
         q.BitsPerSample = 4;
         q.SamplesPerPixel = 1;
       },
       16},
      {"pcx", ppPCX, ioPCX, [](TfIOPreviews& f) { Choose(f.PcxColorsCombo, 0); },
       [](TIOParamsVals& q) {
         q.BitsPerSample = 1;
         q.SamplesPerPixel = 1;
       },
       2},
      {"png", ppPNG, ioPNG, [](TfIOPreviews& f) { Choose(f.PngColorsCombo, 1); },
       [](TIOParamsVals& q) {
         q.BitsPerSample = 8;
         q.SamplesPerPixel = 1;
       },
       256},
      {"tga", ppTGA, ioTGA, [this](TfIOPreviews& f) { ClickOn(f.TgaCompressionCheck); },
       [](TIOParamsVals& q) { q.TgaCompressed = false; }, 0},
      {"tiff", ppTIFF, ioTIFF, [](TfIOPreviews& f) { Choose(f.TiffCompressionCombo1, 7); },
       [](TIOParamsVals& q) { q.TiffCompression = 8; }, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The block is reset for each case; TgaCompressed starts true, so clicking the TGA box writes
    // uncompressed, matching the case's settings.
    io->Parameters()->Reset();
    io->Parameters()->FileType = ioBMP;
    io->Parameters()->TgaCompressed = true;
    Run(c.page, [&](TfIOPreviews& f) {
      c.edit(f);
      TVQBitmap* result = f.Pictora2->GetImage();
      const TRoundTrip want = WriteAndRead(c.fileType, c.same);
      TLabel* size = nullptr;
      // Every page has its own size labels; the one whose parent is the active page is the one the
      // edit must have updated.
      for (TLabel* l : {f.JpegSizes1.Compressed, f.J2kSizes.Compressed, f.GifSizes1.Compressed,
                        f.BmpSizes.Compressed, f.PcxSizes.Compressed, f.PngSizes.Compressed, f.TgaSizes.Compressed,
                        f.TiffSizes1.Compressed})
        if (l->Parent() == f.PageControl1->ActivePage()) size = l;
      ASSERT_NE(size, nullptr);
      EXPECT_EQ(size->Caption(), std::to_string(want.size) + " bytes");
      EXPECT_EQ(result->GetWidth(), 64);
      EXPECT_EQ(result->GetHeight(), 48);
      // The preview is what the file gives back, pixel for pixel.
      EXPECT_TRUE(SamePixels(result, want.back.get()));
      if (c.maxColors) EXPECT_LE(CountColors(result), c.maxColors);
      Snapshot(f, std::string("iopreviews_") + c.name);
      ClickOn(f.CancelButton);
    });
  }
}

// The original size counts rows padded to 4-byte multiples, as an uncompressed bitmap stores them.
TEST_F(IOPreviews, OriginalSizeIsTheUncompressedBitmap) {
  Run(ppBMP, [&](TfIOPreviews& f) {
    // 48 rows of (24 x 64 + 31) div 32 x 4 = 192 bytes.
    EXPECT_EQ(f.BmpSizes.Original->Caption(), "9216 bytes");
    ClickOn(f.CancelButton);
  });
  // Reallocating replaces the picture with 33 x 10 at one bit: (33 + 31) div 32 = 2 words, so 8
  // bytes a row.
  io->Image()->Allocate(33, 10, vqBits1);
  Run(ppBMP, [&](TfIOPreviews& f) {
    EXPECT_EQ(f.BmpSizes.Original->Caption(), "80 bytes");  // 10 rows of 8 bytes
    ClickOn(f.CancelButton);
  });
}

TEST_F(IOPreviews, GifPanelPicksAColourOfTheResultsPaletteWithTheMouse) {
  TIOParamsVals& p = *io->Parameters();
  // Two bits per sample give a 4-entry palette, which is what the picker must offer.
  p.BitsPerSample = 2;
  p.SamplesPerPixel = 1;
  p.GifBackground = TRGBPixel{1, 2, 3};
  p.FileType = ioGIF;
  TRGBPixel want{};
  int entries = 0;
  const bool result = Run(ppFileType, [&](TfIOPreviews& f) {
    EXPECT_EQ(f.PageControl1->ActivePage(), f.TabSheetGIF1);
    // The result view's own component holds the palette the result was quantised to.
    TIOParamsVals* rp = f.Pictora2->GetIO()->Parameters();
    // The palette dialog runs modally: a timer picks swatch 1 in it.
    After(100, [&] {
      TPictoraPaletteDialog* dialog = nullptr;
      for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* d = dynamic_cast<TPictoraPaletteDialog*>(Screen->Forms(i))) dialog = d;
      ASSERT_NE(dialog, nullptr);
      entries = dialog->EntryCount;
      EXPECT_EQ(dialog->CancelButton->Caption(), f.PaletteCancelCaption());
      want = rp->ColorMap()[1];
      // This point of the dialog's client area is the one the test uses for swatch 1.
      const TPoint at = dialog->ClientToScreen(TPoint{24, 8});
      s.display.MouseMove(at.X, at.Y);
      s.display.Click(at.X, at.Y);
      s.display.RunUntilIdle();
    });
    ClickOn(f.GifBackgroundPanel);
    const TColor shown = f.GifBackgroundPanel->Color();
    // TColor packs red in the low byte, then green, then blue.
    EXPECT_EQ(shown, TColor(want.r | (want.g << 8) | (want.b << 16)));
    EXPECT_EQ(f.Work().GifBackground, want);
    // The pick goes into the working copy; the block keeps (1, 2, 3) until OK.
    EXPECT_EQ(p.GifBackground, (TRGBPixel{1, 2, 3}));
    ClickOn(f.OkButton);
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(entries, 4);
  EXPECT_EQ(p.GifBackground, want);
  EXPECT_EQ(p.FileType, ioGIF);
}

TEST_F(IOPreviews, PalettePickerNeverGetsMoreEntriesThanTheResultHas) {
  // Previewed at 2 bits, then set to 256 colours without a preview: the
  // result's map still has 4 entries, and only those may be shown.
  TIOParamsVals& p = *io->Parameters();
  p.BitsPerSample = 2;
  p.SamplesPerPixel = 1;
  p.FileType = ioGIF;
  int offered = -1;
  Run(ppFileType, [&](TfIOPreviews& f) {
    // With Lock Preview off, choosing 256 colours changes the working copy but does not rerun the
    // preview, so the result's palette keeps 4 entries.
    EXPECT_FALSE(f.LockPreview->Checked());
    EXPECT_EQ(f.Pictora2->GetIO()->Parameters()->ColorMapCount(), 4);
    Choose(f.GifColorsCombo1, 7);
    EXPECT_EQ(f.Work().BitsPerSample, 8);
    // The hook stands in for the palette dialog and records how many entries it is handed.
    f.PickPaletteColor = [&](const TRGBPixel*, int count, const std::string&, TColor&) {
      offered = count;
      return false;
    };
    // The transparency box is clicked before its colour panel.
    ClickOn(f.GifTransparentCheck);
    ClickOn(f.GifTransparentColorPanel);
    ClickOn(f.CancelButton);
  });
  EXPECT_EQ(offered, 4);
}

TEST_F(IOPreviews, PngBackgroundTakesTheColourDialogWithoutAPalette) {
  TIOParamsVals& p = *io->Parameters();
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  p.FileType = ioPNG;
  int asked = 0;
  Run(ppFileType, [&](TfIOPreviews& f) {
    // The hook stands in for the colour dialog and returns its colour as if the user had picked
    // it.
    f.PickColor = [&](TColor& c) {
      ++asked;
      c = TColor(0x00123456);
      return true;
    };
    f.PickPaletteColor = [](const TRGBPixel*, int, const std::string&, TColor&) -> bool {
      ADD_FAILURE() << "a 16M result has no palette";
      return false;
    };
    ClickOn(f.PngBackgroundPanel);
    ClickOn(f.CancelButton);
  });
  EXPECT_EQ(asked, 1);
  // Cancel leaves the block's background at its default.
  EXPECT_EQ(p.PngBackground, (TRGBPixel{}));
}

TEST_F(IOPreviews, TiffCompressionListFollowsTheLzwEncoder) {
  struct TCase {
    int value;
    int withLzw, withoutLzw;
  };
  // Unknown values such as 6 and 99 give index 0 with or without LZW, and only values from 5
  // upward shift when the LZW entry is missing.
  const TCase values[] = {{0, 0, 0}, {1, 1, 1}, {4, 4, 4}, {5, 5, 6}, {7, 6, 5}, {8, 7, 6}, {6, 0, 0}, {99, 0, 0}};
  for (const TCase& c : values) {
    EXPECT_EQ(TfIOPreviews::TiffCompressionToIndex(c.value, true), c.withLzw) << c.value;
    EXPECT_EQ(TfIOPreviews::TiffCompressionToIndex(c.value, false), c.withoutLzw) << c.value;
  }
  const int withLzw[] = {0, 1, 2, 3, 4, 5, 7, 8, 0};
  // Indexes past the end of the list give 0.
  const int withoutLzw[] = {0, 1, 2, 3, 4, 7, 8, 0, 0};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(TfIOPreviews::TiffIndexToCompression(i, true), withLzw[i]) << i;
    EXPECT_EQ(TfIOPreviews::TiffIndexToCompression(i, false), withoutLzw[i]) << i;
  }
  const TVQTiffLzwCompressProc saved = DefTiffLzwCompress;
  io->Parameters()->TiffCompression = 5;
  for (bool lzw : {true, false}) {
    SCOPED_TRACE(lzw);
    // A null encoder makes the page build its list without LZW, 7 entries instead of 8.
    DefTiffLzwCompress = lzw ? saved : nullptr;
    Run(ppTIFF, [&](TfIOPreviews& f) {
      EXPECT_EQ(f.TiffCompressionCombo1->Items()->Count(), lzw ? 8 : 7);
      EXPECT_EQ(f.TiffCompressionCombo1->Text(), lzw ? "LZW" : "PACKBITS");
      ClickOn(f.CancelButton);
    });
  }
  // The encoder is restored so later tests see LZW again.
  DefTiffLzwCompress = saved;
}

TEST_F(IOPreviews, TiffPagesKeepPhotometricAndColoursTogether) {
  TIOParamsVals& p = *io->Parameters();
  p.TiffPhotometric = 2;
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 3;
  Run(ppTIFF, [&](TfIOPreviews& f) {
    EXPECT_EQ(f.TiffColorsCombo1->Text(), "16M");
    // Picking B/W switches the photometric to grey and the working copy to one 1-bit sample.
    Choose(f.TiffColorsCombo1, 0);  // B/W
    EXPECT_EQ(f.TiffPhotometricCombo->Text(), "BLACKISZERO/Gray");
    EXPECT_EQ(f.Work().BitsPerSample, 1);
    EXPECT_EQ(f.Work().SamplesPerPixel, 1);
    // Picking CMYK moves the colour list to 16M and the working copy to 4 samples.
    Choose(f.TiffPhotometricCombo, 5);  // CMYK
    EXPECT_EQ(f.TiffColorsCombo1->Text(), "16M");
    EXPECT_EQ(f.Work().SamplesPerPixel, 4);
    // Picking 16 colours moves the photometric to the palette entry, written as 3.
    Choose(f.TiffColorsCombo1, 1);  // 16
    EXPECT_EQ(f.TiffPhotometricCombo->Text(), "RGBPALETTE");
    // The page index is clamped: 2000 is written as 1000.
    f.TiffIndexEdit->SetText("2000");
    f.TiffNameEdit->SetText("scan");
    ClickOn(f.OkButton);
  });
  EXPECT_EQ(p.TiffPhotometric, 3);
  EXPECT_EQ(p.BitsPerSample, 4);
  EXPECT_EQ(p.SamplesPerPixel, 1);
  EXPECT_EQ(p.TiffImageIndex, 1000);
  EXPECT_EQ(p.TiffDocumentName, "scan");
  EXPECT_EQ(p.FileType, ioTIFF);

  // The short page: fax compressions take one bit, JPEG 24 bits, and a depth
  // the compression cannot hold takes it back to none.
  io->SimplifiedParamsDialogs = true;
  Run(ppTIFF, [&](TfIOPreviews& f) {
    EXPECT_EQ(f.PageControl1->ActivePage(), f.TabSheetTIFF2);
    // G4 fax takes one bit, so the colour list shows 2 and the photometric becomes 1.
    Choose(f.TiffCompressionCombo2, 4);  // G4FAX
    EXPECT_EQ(f.TiffColorsCombo2->Text(), "2");
    EXPECT_EQ(f.Work().TiffPhotometric, 1);
    // 256 colours cannot be kept with fax compression, so the compression goes back to none (0).
    Choose(f.TiffColorsCombo2, 2);  // 256
    EXPECT_EQ(f.TiffCompressionCombo2->ItemIndex(), 0);
    EXPECT_EQ(f.Work().TiffCompression, 0);
    // JPEG is found by name because the list's order depends on whether LZW is present.
    Choose(f.TiffCompressionCombo2, f.TiffCompressionCombo2->Items()->IndexOf("JPEG"));
    EXPECT_EQ(f.TiffColorsCombo2->Text(), "16777216");
    EXPECT_EQ(f.Work().TiffPhotometric, 6);
    Choose(f.TiffColorsCombo2, 3);  // 65536
    // 65536 colours cannot be kept with JPEG either, so the compression falls back to 0 and the
    // photometric to 1.
    EXPECT_EQ(f.Work().TiffCompression, 0);
    EXPECT_EQ(f.Work().TiffPhotometric, 1);
    ClickOn(f.CancelButton);
  });
}

TEST_F(IOPreviews, SwitchingPagesDropsEditsNotApplied) {
  TIOParamsVals& p = *io->Parameters();
  p.BitsPerSample = 8;
  p.SamplesPerPixel = 1;
  p.FileType = ioGIF;
  Run(ppGIF | ppBMP, [&](TfIOPreviews& f) {
    EXPECT_EQ(f.PageControl1->ActivePage(), f.TabSheetGIF1);
    Choose(f.GifColorsCombo1, 1);
    EXPECT_EQ(f.Work().BitsPerSample, 2);
    // Leaving the GIF page drops its edit from the working copy and disables Apply.
    f.PageControl1->SelectNextPage(true);
    EXPECT_EQ(f.PageControl1->ActivePage(), f.TabSheetBMP1);
    EXPECT_FALSE(f.ApplyButton->Enabled());
    f.PageControl1->SelectNextPage(false);
    EXPECT_EQ(f.PageControl1->ActivePage(), f.TabSheetGIF1);
    // Coming back shows the block's values again: 256 colours and 8 bits.
    EXPECT_EQ(f.GifColorsCombo1->Text(), "256");
    EXPECT_EQ(f.Work().BitsPerSample, 8);
    ClickOn(f.OkButton);
  });
  EXPECT_EQ(p.BitsPerSample, 8);
}

TEST_F(IOPreviews, OkOnTheJpeg2000PageWithGreyWritesOneSample) {
  TIOParamsVals& p = *io->Parameters();
  p.FileType = ioJP2;
  Run(ppFileType, [&](TfIOPreviews& f) {
    EXPECT_EQ(f.PageControl1->ActivePage(), f.TabSheetJ20001);
    Choose(f.J2kPhotometricCombo, 0);
    // The edit is in thousandths of the rate: 250 gives 0.25, as 50 gave 0.05 above.
    f.J2kRateEdit->SetText("250");
    EXPECT_EQ(f.J2kRateBar->Position(), 250);
    ClickOn(f.OkButton);
  });
  EXPECT_EQ(p.BitsPerSample, 8);
  EXPECT_EQ(p.SamplesPerPixel, 1);
  EXPECT_EQ(p.J2kColorSpace, 0);
  EXPECT_DOUBLE_EQ(p.J2kRate, 0.25);
  // A block that asked for ioJP2 is written back as ioJ2K once OK is pressed on this page.
  EXPECT_EQ(p.FileType, ioJ2K);
}

TEST_F(IOPreviews, SimplifiedModeShowsTheShortPages) {
  io->SimplifiedParamsDialogs = true;
  Run(ppAll, [&](TfIOPreviews& f) {
    EXPECT_TRUE(f.TabSheetJPEG2->TabVisible());
    EXPECT_FALSE(f.TabSheetJPEG1->TabVisible());
    EXPECT_TRUE(f.TabSheetTIFF2->TabVisible());
    EXPECT_FALSE(f.TabSheetTIFF1->TabVisible());
    EXPECT_TRUE(f.TabSheetGIF2->TabVisible());
    EXPECT_FALSE(f.TabSheetGIF1->TabVisible());
    EXPECT_EQ(f.PageControl1->ActivePage(), f.TabSheetJPEG2);
    // The short pages shrink the form; the sizes and label positions below are those of the
    // simplified layout.
    EXPECT_EQ(f.PageControl1->Height(), 122);
    EXPECT_EQ(f.Height(), 360);
    EXPECT_EQ(f.LockPreview->Top(), 302);
    EXPECT_FALSE(f.PngAdvanced->Visible());
    EXPECT_FALSE(f.PngBackgroundPanel->Visible());
    EXPECT_FALSE(f.TgaNameEdit->Visible());
    EXPECT_FALSE(f.J2kPhotometricCombo->Visible());
    for (TfIOPreviews::TSizeLabels* sl : {&f.BmpSizes, &f.PcxSizes, &f.PngSizes, &f.TgaSizes, &f.J2kSizes}) {
      EXPECT_EQ(sl->OriginalCaption->Top(), 61);
      EXPECT_EQ(sl->Compressed->Top(), 77);
    }
    // The quality edit on the short JPEG page writes the same JPEG quality field as the full page.
    f.JpegQualityEdit2->SetText("45");
    Snapshot(f, "iopreviews_simplified");
    ClickOn(f.OkButton);
  });
  EXPECT_EQ(io->Parameters()->JpegQuality, 45);
}

TEST_F(IOPreviews, CaptionsComeFromTheWordTable) {
  io->MsgLanguage = msEnglish;
  Run(ppJPEG, [&](TfIOPreviews& f) {
    // Captions come from the word table by number in the component's language, some with added
    // colons, spaces or an accelerator mark.
    EXPECT_EQ(f.Caption(), GetWord(37, msEnglish));
    EXPECT_EQ(f.SourceLabel->Caption(), GetWord(1, msEnglish) + ":");
    EXPECT_EQ(f.OkButton->Caption(), GetWord(3, msEnglish));
    EXPECT_EQ(f.LockPreview->Caption(), GetWord(5, msEnglish));
    EXPECT_EQ(f.JpegHuffmanCheck->Caption(), GetWord(42, msEnglish));
    EXPECT_EQ(f.JpegAdvanced->Caption(), " " + GetWord(45, msEnglish) + " ");
    EXPECT_EQ(f.PaletteCancelCaption(), "&" + GetWord(4, msEnglish));
    EXPECT_EQ(f.TabSheetJPEG1->Caption(), "JPEG");
    Snapshot(f, "iopreviews_full_jpeg");
    ClickOn(f.CancelButton);
  });
}

TEST_F(IOPreviews, TheResultViewFollowsTheSourcesZoomAndScroll) {
  Run(ppJPEG, [&](TfIOPreviews& f) {
    // Zooming and scrolling the source view must carry the result view along.
    f.Pictora1->SetZoom(400);
    f.Pictora1->SetScrollXY(30, 20);
    EXPECT_EQ(f.Pictora2->Zoom(), 400);
    EXPECT_EQ(f.Pictora2->ScrollX(), f.Pictora1->ScrollX());
    EXPECT_EQ(f.Pictora2->ScrollY(), f.Pictora1->ScrollY());
    ClickOn(f.CancelButton);
  });
}

TEST_F(IOPreviews, SaveDialogReachesTheDialogOfAnIOComponentOrAView) {
  TSavePictoraDialog dialog(nullptr);
  dialog.SetAttachedPictoraIO(io.get());
  EXPECT_EQ(dialog.AttachedPictoraIO(), io.get());
  // MakeSaveParamsLink gives a link for an I/O component, a view or a multi-image component, and
  // null for a plain component.
  std::unique_ptr<IVQSaveParamsLink> link = MakeSaveParamsLink(io.get());
  ASSERT_NE(link, nullptr);
  int asked = 0;
  // Setting handled stands in for the dialog, so no form is shown, yet the file type is still
  // written.
  io->OnDoPreviews = [&](TObject*, bool& handled) {
    ++asked;
    handled = true;
  };
  io->Parameters()->JpegQuality = 70;
  // The backup holds the whole block, so restoring it undoes the later change to the quality.
  auto backup = link->BackupSaveParams();
  link->ShowSaveParams(ioPNG, ppPNG);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(io->Parameters()->FileType, ioPNG);
  io->Parameters()->JpegQuality = 10;
  link->RestoreSaveParams(*backup);
  EXPECT_EQ(io->Parameters()->JpegQuality, 70);
  io->OnDoPreviews = nullptr;

  TPictoraView view(nullptr);
  std::unique_ptr<IVQSaveParamsLink> viewLink = MakeSaveParamsLink(&view);
  ASSERT_NE(viewLink, nullptr);
  view.GetIO()->OnDoPreviews = [&](TObject*, bool& handled) {
    ++asked;
    handled = true;
  };
  viewLink->ShowSaveParams(ioGIF, ppGIF);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(view.GetIO()->Parameters()->FileType, ioGIF);
  // A plain component has no parameters to reach, so no link is made.
  TComponent plain(nullptr);
  EXPECT_EQ(MakeSaveParamsLink(&plain), nullptr);
  // A multi-image component without images has nothing to save.
  TPictoraMIO mio(nullptr);
  std::unique_ptr<IVQSaveParamsLink> mioLink = MakeSaveParamsLink(&mio);
  ASSERT_NE(mioLink, nullptr);
  EXPECT_TRUE(mioLink->SaveParamsEmpty());
  // A multi-image component with no images reports itself empty and gives no backup.
  EXPECT_EQ(mioLink->BackupSaveParams(), nullptr);
}

// A multi-image view is reached through its own multi-image component: empty
// until it holds an image, then its first block is what is backed up and
// restored; the view gives the dialog no language.
TEST_F(IOPreviews, SaveDialogReachesAMultiImageViewsComponent) {
  TPictoraMView mview(nullptr);
  TSavePictoraDialog dialog(nullptr);
  dialog.SetAttachedPictoraIO(&mview);
  EXPECT_EQ(dialog.AttachedPictoraIO(), &mview);
  std::unique_ptr<IVQSaveParamsLink> link = MakeSaveParamsLink(&mview);
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->SaveParamsEmpty());
  TMsgLanguage language = msEnglish;
  // The view gives no language, so SaveParamsLanguage answers false.
  EXPECT_FALSE(link->SaveParamsLanguage(language));
  mview.InsertImage(0);
  // Inserting an image and setting its bitmap gives the component its first parameter block.
  mview.SetImageBitmap(0, io->Image());
  TPictoraMIO* mio = mview.GetMIO();
  ASSERT_NE(mio, nullptr);
  ASSERT_EQ(mio->ParamsCount(), 1);
  EXPECT_FALSE(link->SaveParamsEmpty());
  mio->GetParams(0)->JpegQuality = 70;
  auto backup = link->BackupSaveParams();
  ASSERT_NE(backup, nullptr);
  mio->GetParams(0)->JpegQuality = 10;
  link->RestoreSaveParams(*backup);
  EXPECT_EQ(mio->GetParams(0)->JpegQuality, 70);
}

TEST_F(IOPreviews, MultiImageRequestsShowTheSameDialog) {
  // The multi-image dialog function must have been set up by the library before it can be called.
  ASSERT_TRUE(MIOSaveParamsDialog);
  TPictoraMIO mio(nullptr);
  TIOParamsVals block(nullptr);
  block.FileType = ioPCX;
  block.BitsPerSample = 8;
  block.SamplesPerPixel = 3;
  TVQMIOPreviewsForm request;
  request.Owner = &mio;
  request.Params = &block;
  request.Source = io->Image();
  request.Pages = ppFileType;
  request.Simplified = true;
  // The request sets the height of the page control and of the form directly, and the test checks
  // the form's height.
  request.PageControlHeight = 122;
  request.FormHeight = 330;
  bool seen = false;
  // MIOSaveParamsDialog shows the form modally, so a timer finds it among the screen's forms and
  // drives it.
  After(50, [&] {
    TfIOPreviews* f = nullptr;
    for (int i = 0; i < Screen->FormCount(); ++i)
      if (auto* d = dynamic_cast<TfIOPreviews*>(Screen->Forms(i))) f = d;
    ASSERT_NE(f, nullptr);
    seen = true;
    EXPECT_EQ(f->Owner(), &mio);
    EXPECT_EQ(f->PageControl1->ActivePage(), f->TabSheetPCX1);
    EXPECT_EQ(f->Height(), 330);
    EXPECT_EQ(f->Pictora1->GetImage()->GetWidth(), 64);
    // Picking the first PCX entry writes 1 bit and 1 sample into the request's block on OK.
    Choose(f->PcxColorsCombo, 0);
    ClickOn(f->OkButton);
  });
  EXPECT_TRUE(MIOSaveParamsDialog(request));
  EXPECT_TRUE(seen);
  EXPECT_EQ(block.BitsPerSample, 1);
  EXPECT_EQ(block.SamplesPerPixel, 1);
  // A request whose pages apply to nothing shows nothing.
  block.FileType = ioICO;
  EXPECT_FALSE(MIOSaveParamsDialog(request));
}

}  // namespace
