// Pictures larger than their cell in the multi-image view, tall or wide,
// drawn reduced into the room the gaps and the caption leave, keeping their
// aspect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/view/vqmview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/platform/ui/FormTestFixture.h"

namespace {

class MultiImageViewCellFit : public FormsTest {
 protected:
  TForm* form = nullptr;
  TPictoraMView* view = nullptr;

  void SetUp() override {
    StartImagingLibrary();
    form = NewForm(40, 40, 760, 600);
    view = new TPictoraMView(form);
    view->SetParent(form);
    view->SetBorderStyle(bsNone);
    view->SetBounds(0, 0, 400, 300);
    form->Show();
    ProcessPendingMessages();
  }
  void TearDown() override { EndImagingLibrary(); }
};

TEST_F(MultiImageViewCellFit, PicturesLargerThanTheCellAreReducedIntoItKeepingTheirAspect) {
  struct TCase {
    const char* name;
    int w, h;
    bool caption;    // a bottom caption and gaps above and below
    int fitW, fitH;  // the drawn size; 0: worked out from the caption's room
  };
  const TCase cases[] = {
      {"tall, narrower than the cell", 50, 200, false, 25, 100},
      {"tall, larger both ways", 160, 400, false, 40, 100},
      {"wide, lower than the cell", 300, 60, false, 100, 20},
      {"tall above a caption", 50, 200, true, 0, 0},
      {"wide above a caption", 400, 100, true, 100, 25},
  };
  const int cell = 100;  // the default thumbnail size
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    view->ClearImages();
    view->SetStyle(vqmsFlat);
    view->TVQView::SetBackground(clWhite);
    view->ThumbnailsBackground = clWhite;
    view->EnlargeSmallImages = false;
    view->SetUpperGap(c.caption ? 6 : 0);
    view->SetBottomGap(c.caption ? 4 : 0);
    view->InsertImage(0);
    TVQBitmap picture;
    picture.Allocate(c.w, c.h, vqRGB24);
    picture.Fill(double(clBlue));
    view->SetImageBitmap(0, &picture);
    int captionH = 0;
    if (c.caption) {
      view->BottomCaption(0)->Caption = "caption";
      view->BottomCaption(0)->Background = clWhite;
      TBitmap measure;
      measure.Canvas()->Font()->Assign(view->BottomCaption(0)->Font());
      captionH = measure.Canvas()->TextHeight("caption");
      ASSERT_GT(captionH, 0);
    }
    view->Invalidate();
    UpdateWindow(view->Handle());
    TBitmap* b = view->DrawingBuffer();
    // The box of the blue pixels anywhere in the view, and their count.
    int left = b->Width(), top = b->Height(), right = 0, bottom = 0, blue = 0;
    for (int y = 0; y < b->Height(); ++y) {
      const auto* row = static_cast<const Byte*>(b->ScanLine(y));
      for (int x = 0; x < b->Width(); ++x) {
        if (row[3 * x] != 255 || row[3 * x + 1] != 0 || row[3 * x + 2] != 0) continue;
        ++blue;
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
      }
    }
    ASSERT_GT(blue, 0);
    const int w = right - left, h = bottom - top;
    EXPECT_EQ(blue, w * h);  // one solid rectangle
    // The room: the cell less the gaps and the caption.
    const TVQMImageEntry* e = view->Entry(0);
    const int roomTop = e->Y + view->UpperGap(), roomH = cell - view->UpperGap() - view->BottomGap() - captionH;
    EXPECT_GE(left, e->X);
    EXPECT_LE(right, e->X + cell);
    EXPECT_GE(top, roomTop);
    EXPECT_LE(bottom, roomTop + roomH);
    // As large as the room allows: one side fills it.
    EXPECT_TRUE(w == cell || h == roomH) << w << " x " << h << " in " << cell << " x " << roomH;
    // The aspect kept, up to the truncation of the shorter side.
    EXPECT_LT(std::abs(w * c.h - h * c.w), std::max(c.w, c.h)) << w << " x " << h;
    // Centred across the cell and down the room.
    EXPECT_LE(std::abs((left - e->X) - (e->X + cell - right)), 1);
    EXPECT_LE(std::abs((top - roomTop) - (roomTop + roomH - bottom)), 1);
    if (c.fitW) {
      EXPECT_EQ(w, c.fitW);
      EXPECT_EQ(h, c.fitH);
    }
  }
}

}  // namespace
