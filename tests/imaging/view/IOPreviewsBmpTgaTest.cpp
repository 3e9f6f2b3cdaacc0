// The save-parameters dialog's BMP and TGA pages: the BMP colour list maps
// to bits and samples both ways, and OK on the TGA page writes the name and
// the description into the block.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/view/iopreviews.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/edits/Edit.h"
#include "platform/ui/lists/ComboBox.h"
#include "tests/platform/ui/FormTestFixture.h"

namespace {

// Each test gets a freshly started imaging library and one component holding a 24 x 16 RGB
// picture, with the full rather than the simplified pages.
class IOPreviewsBmpTga : public FormsTest {
 protected:
  std::unique_ptr<TPictoraIO> io;

  void SetUp() override {
    // The library is started before the component is made, and TearDown destroys the component
    // before ending the library, so the component never outlives it.
    StartImagingLibrary();
    io = std::make_unique<TPictoraIO>(nullptr);
    io->Image()->Allocate(24, 16, vqRGB24);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) {
        // Red rises by 10 per column, green by 15 per row, and blue alternates 200/30 like a
        // checkerboard; at x = 3, y = 2, (3 + 2) is odd, so the pixel is (30, 30, 200).
        Byte* p = io->Image()->GetScanline(y) + 3 * x;
        p[0] = Byte(x * 10), p[1] = Byte(y * 15), p[2] = Byte((x + y) % 2 ? 200 : 30);
      }
    io->SimplifiedParamsDialogs = false;
  }
  void TearDown() override {
    io.reset();
    EndImagingLibrary();
  }
  // Shows the pages; drive(form) runs once the form is up and closes it.
  bool Run(std::uint16_t pages, const std::function<void(TfIOPreviews&)>& drive) {
    TfIOPreviews* form = nullptr;
    // DoPreviews hands the form it built to this hook, which keeps the pointer for the timer
    // below.
    io->OnIOPreview = [&](TObject*, TForm* f) { form = dynamic_cast<TfIOPreviews*>(f); };
    bool ran = false;
    // DoPreviews blocks in the dialog's modal loop, so the test's steps run from a timer that
    // fires while the form is up.
    After(50, [&] {
      ran = true;
      ASSERT_NE(form, nullptr);
      s.display.RunUntilIdle();
      drive(*form);
    });
    // If drive leaves the form open, aborting it here still lets DoPreviews return.
    After(20000, [&] {
      if (form) form->SetModalResult(mrAbort);
    });
    const bool result = io->DoPreviews(pages);
    // The hook captures locals of this call, so it is cleared before they go out of scope.
    io->OnIOPreview = nullptr;
    EXPECT_TRUE(ran);
    return result;
  }
  // After setting the index, the OnChange handler is called directly so the page reacts as it
  // would to a user's pick.
  static void Choose(TComboBox* combo, int index) {
    combo->SetItemIndex(index);
    if (combo->OnChange) combo->OnChange(combo);
  }
  void ClickOn(TControl* c) {
    // Point (5, 5) of the control's client area is turned into screen coordinates and clicked, and
    // pending messages run so the handlers have finished on return.
    const TPoint p = c->ClientToScreen(TPoint{5, 5});
    s.display.Click(p.X, p.Y);
    s.display.RunUntilIdle();
  }
  void Ok(TfIOPreviews& f) { ClickOn(f.OkButton); }
  void ClickCancel(TfIOPreviews& f) { ClickOn(f.CancelButton); }
};

// The first loop maps the block's bits and samples to the list index the page shows; the second
// maps each picked index back to the block.
TEST_F(IOPreviewsBmpTga, BmpColoursMapToBitsAndSamplesBothWays) {
  struct Case {
    int bits, samples;
    int index;  // what the list shows for them
  };
  // "B/W", "16", "256", "65536", "16M"; "16M (32bit)" is read back as "16M".
  const Case shown[] = {{1, 1, 0}, {4, 1, 1}, {8, 1, 2}, {5, 3, 3}, {8, 3, 4}};
  for (const Case& c : shown) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits x " + std::to_string(c.samples));
    TIOParamsVals& p = *io->Parameters();
    p.FileType = ioBMP;
    p.BitsPerSample = c.bits;
    p.SamplesPerPixel = c.samples;
    int index = -1;
    Run(ppBMP, [&](TfIOPreviews& f) {
      index = f.BmpColorsCombo->ItemIndex();
      ClickCancel(f);
    });
    EXPECT_EQ(index, c.index);
  }
  // Index 5, the 32-bit entry, writes the same 8 x 3 as index 4, which is why the first table
  // stops at 4.
  const Case chosen[] = {{1, 1, 0}, {4, 1, 1}, {8, 1, 2}, {5, 3, 3}, {8, 3, 4}, {8, 3, 5}};
  for (const Case& c : chosen) {
    SCOPED_TRACE(c.index);
    TIOParamsVals& p = *io->Parameters();
    // The block starts as JPEG, 24 bits and uncompressed, so OK must switch the file type, the
    // depth and the compression.
    p.FileType = ioJPEG;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
    p.BmpCompression = 0;
    EXPECT_TRUE(Run(ppBMP, [&](TfIOPreviews& f) {
      Choose(f.BmpColorsCombo, c.index);
      Choose(f.BmpCompressionCombo, 1);
      Ok(f);
    }));
    EXPECT_EQ(p.BitsPerSample, c.bits);
    EXPECT_EQ(p.SamplesPerPixel, c.samples);
    EXPECT_NE(p.BmpCompression, 0);  // run-length
    EXPECT_EQ(p.FileType, ioBMP);
  }
}

TEST_F(IOPreviewsBmpTga, OkOnTheTgaPageWritesTheNameAndTheDescription) {
  TIOParamsVals& p = *io->Parameters();
  p.FileType = ioTGA;
  p.TgaJobName = "old job";
  p.TgaImageId = "old picture";
  // Cancel runs first, so the OK pass still starts from the old name and description.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Run(ppTGA, [&](TfIOPreviews& f) {
      EXPECT_EQ(f.TgaNameEdit->Text(), "old job");
      EXPECT_EQ(f.TgaDescriptionEdit->Text(), "old picture");
      f.TgaNameEdit->SetText("Holiday 2004");
      f.TgaDescriptionEdit->SetText("the lake at dawn");
      EXPECT_EQ(p.TgaJobName, "old job");  // the block waits for OK
      if (ok)
        Ok(f);
      else
        ClickCancel(f);
    });
    EXPECT_EQ(p.TgaJobName, ok ? "Holiday 2004" : "old job");
    EXPECT_EQ(p.TgaImageId, ok ? "the lake at dawn" : "old picture");
    EXPECT_EQ(p.FileType, ioTGA);
  }
}

}  // namespace
