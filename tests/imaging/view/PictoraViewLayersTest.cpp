// The image view's layers headless: the current-layer rules, sizes kept in
// step, order, opacity and blending in the back buffer, placed layers with
// their hit tests, moving and resizing by mouse, the magnifier, merging and
// removal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/DebugImage.h"
#include "platform/user/User.h"
#include "tests/imaging/view/PictoraViewFixture.h"

namespace {

// Each read of the back buffer through Buffer repaints first, so it shows the state after the
// latest Update. Points given to Drag and At are in the view's client coordinates.
class PictoraViewLayers : public PictoraViewFormTest {
 protected:
  static void Solid(TVQBitmap* b, int w, int h, TColor c) {
    b->Allocate(w, h, vqRGB24);
    b->Fill(double(c));
  }
  // The back buffer's pixel as (r, g, b).
  TRGBPixel Buffer(int x, int y) {
    // The repaint and the message pump come before the read because the back buffer is filled only
    // when the paint is processed. Each pixel takes three bytes, stored blue, green, red.
    view->Repaint();
    ProcessPendingMessages();
    const Byte* p = static_cast<const Byte*>(view->BackBuffer()->ScanLine(y)) + 3 * x;
    TRGBPixel px;
    px.b = p[0], px.g = p[1], px.r = p[2];
    return px;
  }
  // The simulated display takes screen positions, so every mouse position is moved from client to
  // screen coordinates first.
  TPoint At(int x, int y) { return view->ClientToScreen(TPoint{x, y}); }
  // Press, one move to the midpoint (integer halves, so 35,45 to 50,50 passes 42,47), a move to
  // the end, then release, each followed by the message pump. The clock then runs on by 1000, so
  // one drag is well apart in time from the next.
  void Drag(int x1, int y1, int x2, int y2) {
    TPoint a = At(x1, y1), m = At((x1 + x2) / 2, (y1 + y2) / 2), b = At(x2, y2);
    s.display.MouseDown(a.X, a.Y);
    ProcessPendingMessages();
    s.display.MouseMove(m.X, m.Y);
    ProcessPendingMessages();
    s.display.MouseMove(b.X, b.Y);
    ProcessPendingMessages();
    s.display.MouseUp(b.X, b.Y);
    ProcessPendingMessages();
    s.clock.Advance(1000);
  }
};

TEST_F(PictoraViewLayers, CurrentLayerRules) {
  Solid(view->GetImage(), 40, 30, clRed);
  view->Update();
  TVQBitmap* base = view->GetImage();
  // With only layer 0 present, the request for layer 1 is ignored and layer 0 stays current.
  view->SetCurrentLayer(0);
  view->SetCurrentLayer(1);
  EXPECT_EQ(view->CurrentLayer(), 0);
  EXPECT_EQ(view->GetImage(), base);
  // The new layer is added on top at index 1, takes the 40-pixel width of the bitmap given, and
  // does not become current.
  const int top = view->AddLayer(base);
  ASSERT_EQ(top, 1);
  EXPECT_EQ(view->CurrentLayer(), 0);
  EXPECT_EQ(view->GetLayer(1)->Bitmap->GetWidth(), 40);
  // The handlers own what they count: the view calls them again when the
  // fixture frees it, after this body has returned.
  auto events = std::make_shared<std::vector<std::string>>();
  view->OnLayerNotify = [events](TObject*, int layer, TVQLayerEvent e) {
    events->push_back(std::to_string(layer) + ":" + std::to_string(int(e)));
  };
  auto broadcasts = std::make_shared<int>(0);
  view->RegisterChangeCallback([broadcasts](TObject*, bool) { ++*broadcasts; });
  // Switching to layer 1 makes GetImage return that layer's bitmap, sends one layer notification
  // (layer 1, event code 0) and at least one change broadcast.
  view->SetCurrentLayer(1);
  EXPECT_EQ(view->GetImage(), view->GetLayer(1)->Bitmap);
  EXPECT_NE(view->GetImage(), base);
  EXPECT_EQ(*events, std::vector<std::string>{"1:0"});
  EXPECT_GE(*broadcasts, 1);
  // The first layer's image is the view's again when it becomes current.
  view->SetCurrentLayer(0);
  EXPECT_EQ(view->GetImage(), base);
  EXPECT_FALSE(view->GetLayer(1)->Locked);
  EXPECT_TRUE(view->GetLayer(1)->VisibleFrame);
}

// Layer 0 is 80 x 80 and layer 1 is 100 x 50, so the image becomes 100 x 80. Each layer's own
// pixels keep alpha 255, and the added strips get alpha 0: column 80 on layer 0 and row 50 on
// layer 1.
TEST_F(PictoraViewLayers, SyncedSizesGrowEveryLayerWithTransparentStrips) {
  Solid(view->GetImage(), 80, 80, clRed);
  TVQBitmap wide;
  Solid(&wide, 100, 50, clBlue);
  view->AddLayer(&wide, false);
  // The layer's bitmap is sized and filled directly, so it holds 100 x 50 blue whatever AddLayer
  // made of it.
  Solid(view->GetLayer(1)->Bitmap, 100, 50, clBlue);
  view->Update();
  EXPECT_EQ(view->ImageWidth(), 100);
  EXPECT_EQ(view->ImageHeight(), 80);
  TVQBitmap* l0 = view->GetLayer(0)->Bitmap;
  TVQBitmap* l1 = view->GetLayer(1)->Bitmap;
  ASSERT_TRUE(l0->HasAlphaChannel());
  ASSERT_TRUE(l1->HasAlphaChannel());
  EXPECT_EQ(l0->GetAlphaChannel()->GetScanline(10)[79], 255);
  EXPECT_EQ(l0->GetAlphaChannel()->GetScanline(10)[80], 0);
  EXPECT_EQ(l0->GetAlphaChannel()->GetScanline(79)[99], 0);
  EXPECT_EQ(l1->GetAlphaChannel()->GetScanline(49)[50], 255);
  EXPECT_EQ(l1->GetAlphaChannel()->GetScanline(50)[50], 0);
  EXPECT_EQ(l0->GetPixelRGB(5, 5).r, 255);
  // An alpha plane made smaller by the application grows back, transparent.
  l1->GetAlphaChannel()->Allocate(30, 20, vqGray8);
  l1->GetAlphaChannel()->Fill(255);
  view->Update();
  // The plane comes back at 100 x 80. The 30 x 20 part set to 255 is kept, so (10,10) stays 255,
  // while column 40 and row 50 lie in the new transparent part.
  ASSERT_EQ(l1->GetAlphaChannel()->GetWidth(), 100);
  ASSERT_EQ(l1->GetAlphaChannel()->GetHeight(), 80);
  EXPECT_EQ(l1->GetAlphaChannel()->GetScanline(10)[10], 255);
  EXPECT_EQ(l1->GetAlphaChannel()->GetScanline(10)[40], 0);
  EXPECT_EQ(l1->GetAlphaChannel()->GetScanline(50)[10], 0);
}

// Grey 100 over (200, 100, 50). At opacity 128 the red is 200 + (100 - 200) * 128 / 255, about
// 150, and the blue is about 75. Multiply gives 78, 39, 19. Difference gives |200 - 100| = 100,
// then 0, then 50.
TEST_F(PictoraViewLayers, OrderOpacityAndBlendingInTheBackBuffer) {
  Solid(view->GetImage(), 60, 40, TColor(RGB(200, 100, 50)));
  view->AddLayer(view->GetImage());
  Solid(view->GetLayer(1)->Bitmap, 60, 40, TColor(RGB(100, 100, 100)));
  view->Update();
  struct Case {
    int opacity;
    TVQBlendOperation op;
    int r, g, b;
  } cases[] = {
      {255, boCopy, 100, 100, 100},
      {0, boCopy, 200, 100, 50},
      {128, boCopy, 150, 100, 75},
      {255, boMultiply, 200 * 100 / 255, 100 * 100 / 255, 50 * 100 / 255},
      {255, boDifference, 100, 0, 50},
  };
  for (const Case& c : cases) {
    view->GetLayer(1)->Transparency = c.opacity;
    view->GetLayer(1)->Operation = c.op;
    view->Update();
    const TRGBPixel p = Buffer(10, 10);
    EXPECT_NEAR(p.r, c.r, 1) << c.opacity << " op " << int(c.op);
    EXPECT_NEAR(p.g, c.g, 1) << c.opacity << " op " << int(c.op);
    EXPECT_NEAR(p.b, c.b, 1) << c.opacity << " op " << int(c.op);
  }
  // A third layer on top, then moved below the second.
  view->GetLayer(1)->Transparency = 255;
  view->GetLayer(1)->Operation = boCopy;
  // The lime layer on top shows green 255. Moving it from index 2 to index 1 puts the opaque grey
  // above it, so red reads 100. The grey layer is now index 2, so hiding it shows the lime again.
  const int third = view->AddLayer(view->GetImage());
  Solid(view->GetLayer(third)->Bitmap, 60, 40, clLime);
  view->Update();
  EXPECT_EQ(Buffer(10, 10).g, 255);
  view->MoveLayer(2, 1);
  EXPECT_EQ(Buffer(10, 10).r, 100);
  // A hidden layer is not drawn.
  view->GetLayer(2)->Visible = false;
  view->Update();
  EXPECT_EQ(Buffer(10, 10).g, 255);
}

// At zoom 200 the 20 x 10 layer at (30, 40) covers screen (60, 80) to (100, 100). Hit tests
// include the box's far edges, and corner grips reach a few pixels outside, as at (56, 76).
TEST_F(PictoraViewLayers, PlacedLayersHaveScreenBoxesAndGrips) {
  Solid(view->GetImage(), 200, 150, clWhite);
  view->SyncLayerSizes = false;
  view->AddLayer(view->GetImage());
  Solid(view->GetLayer(1)->Bitmap, 20, 10, clBlue);
  view->GetLayer(1)->PosX = 30;
  view->GetLayer(1)->PosY = 40;
  view->SetZoom(200);
  view->Update();
  EXPECT_EQ(Buffer(61, 81).b, 255);
  EXPECT_EQ(Buffer(61, 81).r, 0);
  EXPECT_EQ(Buffer(59, 81).r, 255);
  EXPECT_EQ(Buffer(101, 100).r, 255);
  const TRect box = view->GetLayer(1)->ClientAreaBox;
  EXPECT_EQ(box, (TRect{60, 80, 100, 100}));
  EXPECT_EQ(view->LayerAt(70, 90), 1);
  EXPECT_EQ(view->LayerAt(100, 100), 1);  // edges count
  EXPECT_EQ(view->LayerAt(150, 150), 0);
  view->SetCurrentLayer(1);
  struct Case {
    int x, y;
    TVQGrip grip;
  } cases[] = {{56, 76, vqTopLeft},   {104, 80, vqTopRight},   {100, 104, vqBottomRight}, {60, 100, vqBottomLeft},
               {60, 90, vqLeftSide},  {100, 90, vqRightSide},  {80, 80, vqTopSide},       {80, 100, vqBottomSide},
               {80, 90, vqNone},      {55, 80, vqNone}};
  for (const Case& c : cases) EXPECT_EQ(view->LayerGripAt(c.x, c.y), c.grip) << c.x << "," << c.y;
  // Cropped: the part left of the image is cut off.
  view->GetLayer(1)->PosX = -10;
  view->GetLayer(1)->Cropped = true;
  view->SetZoom(100);
  view->Update();
  EXPECT_EQ(Buffer(0, 45).b, 255);
  EXPECT_EQ(Buffer(9, 45).b, 255);
  EXPECT_EQ(Buffer(10, 45).r, 255);
  EXPECT_EQ(view->LayerAt(399, 299), -1);  // past the 200 x 150 image
}

TEST_F(PictoraViewLayers, MovingALayerByMouseAndTheLockedOne) {
  Solid(view->GetImage(), 200, 150, clWhite);
  view->SyncLayerSizes = false;
  view->AddLayer(view->GetImage());
  Solid(view->GetLayer(1)->Bitmap, 20, 10, clBlue);
  view->GetLayer(1)->PosX = 30;
  view->GetLayer(1)->PosY = 40;
  view->Update();
  // The pixel is read only to force a repaint before any mouse input.
  Buffer(0, 0);
  view->SetMouseInteract(MouseBit(miMoveLayers));
  std::vector<int> events;
  view->OnLayerNotify = [&](TObject*, int, TVQLayerEvent e) { events.push_back(int(e)); };
  // Over the locked layer 0 the default cursor stays.
  TPoint p = At(150, 120);
  s.display.MouseMove(p.X, p.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->ShownCursor(), view->ViewCursor());
  p = At(35, 45);
  s.display.MouseMove(p.X, p.Y);
  ProcessPendingMessages();
  EXPECT_EQ(view->ShownCursor(), kVQCursorMove);
  // Dragging by (15, 5) moves the layer from (30, 40) to (45, 45). Row 42 is now above its top
  // edge, so (35, 42) shows the white base.
  Drag(35, 45, 50, 50);
  EXPECT_EQ(view->CurrentLayer(), 1);
  EXPECT_EQ(view->GetLayer(1)->PosX, 45);
  EXPECT_EQ(view->GetLayer(1)->PosY, 45);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), int(vqlSelected));
  EXPECT_EQ(events[1], int(vqlMoving));
  EXPECT_EQ(events.back(), int(vqlMoved));
  EXPECT_EQ(Buffer(46, 46).b, 255);
  EXPECT_EQ(Buffer(35, 42).r, 255);
  // Dragging the locked layer moves nothing.
  Drag(150, 120, 170, 130);
  EXPECT_EQ(view->CurrentLayer(), 0);
  EXPECT_EQ(view->GetLayer(0)->PosX, 0);
}

TEST_F(PictoraViewLayers, ResizingByGripsNeverGoesBelowOnePixel) {
  Solid(view->GetImage(), 300, 250, clWhite);
  view->SyncLayerSizes = false;
  view->AddLayer(view->GetImage());
  Solid(view->GetLayer(1)->Bitmap, 40, 20, clBlue);
  TVQLayer* l = view->GetLayer(1);
  l->PosX = 50;
  l->PosY = 60;
  view->SetCurrentLayer(1);
  view->SetMouseInteract(MouseBit(miResizeLayers));
  Buffer(0, 0);
  std::vector<int> events;
  view->OnLayerNotify = [&](TObject*, int, TVQLayerEvent e) { events.push_back(int(e)); };
  // The layer spans (50, 60) to (90, 80). Dragging the bottom-right corner by (20, 10) gives 60 x
  // 30.
  Drag(90, 80, 110, 90);  // bottom-right corner
  EXPECT_EQ(l->Width, 60);
  EXPECT_EQ(l->Height, 30);
  EXPECT_EQ(events.back(), int(vqlResized));
  EXPECT_EQ(Buffer(105, 85).b, 255);  // drawn stretched
  // The top-left grip dragged far right: width 1, and the position stops.
  Drag(50, 60, 250, 60);
  EXPECT_EQ(l->Width, 1);
  EXPECT_LT(l->PosX, 110);
  // Constrained: the height follows the new width in the bitmap's proportion.
  l->Width = 40, l->Height = 20, l->PosX = 100, l->PosY = 100;
  view->Update();
  Buffer(0, 0);
  view->ConstrainSelection = true;
  // Dragging the corner (140, 120) to (200, 150) makes the width 100, and the height follows the
  // bitmap's 2:1 proportion to 50.
  Drag(140, 120, 200, 150);
  EXPECT_EQ(l->Width, 100);
  EXPECT_EQ(l->Height, 50);
}

TEST_F(PictoraViewLayers, MagnifierShowsWhatLiesUnderIt) {
  TVQBitmap* base = view->GetImage();
  base->Allocate(200, 150, vqRGB24);
  // Each pixel's blue byte holds x and its green byte holds y, so a buffer read shows which source
  // pixel is under it.
  for (int y = 0; y < 150; ++y) {
    Byte* row = base->GetScanline(y);
    for (int x = 0; x < 200; ++x) row[3 * x] = Byte(x), row[3 * x + 1] = Byte(y), row[3 * x + 2] = 0;
  }
  view->SyncLayerSizes = false;
  view->SetEnableAlphaChannel(true);
  view->AddLayer(base);
  TVQLayer* l = view->GetLayer(1);
  l->Width = 40;
  l->Height = 40;
  l->PosX = 80;
  l->PosY = 50;
  l->Magnify = true;
  l->Magnification = 2;
  view->Update();
  // The 20 x 20 part around the middle (100, 70) fills the 40 x 40 layer.
  const TRGBPixel mid = Buffer(100, 70);
  EXPECT_NEAR(mid.b, 100, 1);
  EXPECT_NEAR(mid.g, 70, 1);
  const TRGBPixel corner = Buffer(80, 50);
  EXPECT_NEAR(corner.b, 90, 1);
  EXPECT_NEAR(corner.g, 60, 1);
  // Round: the corners show the image itself.
  l->MagnifyShape = 1;
  view->Update();
  EXPECT_EQ(Buffer(80, 50).b, 80);
  EXPECT_EQ(l->Bitmap->GetAlphaChannel()->GetScanline(0)[0], 0);
  EXPECT_EQ(l->Bitmap->GetAlphaChannel()->GetScanline(20)[20], 255);
  EXPECT_NEAR(Buffer(100, 70).b, 100, 1);
}

TEST_F(PictoraViewLayers, MergingAndRemovingLayers) {
  Solid(view->GetImage(), 60, 40, TColor(RGB(200, 100, 50)));
  view->SyncLayerSizes = false;
  view->AddLayer(view->GetImage());
  Solid(view->GetLayer(1)->Bitmap, 10, 10, TColor(RGB(100, 100, 100)));
  view->GetLayer(1)->PosX = 5;
  view->GetLayer(1)->PosY = 6;
  view->GetLayer(1)->Transparency = 128;
  view->AddLayer(view->GetImage());
  view->SetCurrentLayer(2);
  // The 10 x 10 layer at (5, 6), at opacity 128, is merged into layer 0 over (5..14, 6..15). So
  // (5, 6) red is about 150 and (14, 15) blue is about 75, while (15, 15) and (4, 6) keep the base
  // colour. Current layer 2 moves down to index 1.
  view->MergeLayers(0, 1);
  EXPECT_EQ(view->LayerCount(), 2);
  EXPECT_EQ(view->CurrentLayer(), 1);  // the third layer, one place down
  TVQBitmap* base = view->GetLayer(0)->Bitmap;
  EXPECT_NEAR(base->GetPixelRGB(5, 6).r, 150, 1);
  EXPECT_NEAR(base->GetPixelRGB(14, 15).b, 75, 1);
  EXPECT_EQ(base->GetPixelRGB(15, 15).r, 200);
  EXPECT_EQ(base->GetPixelRGB(4, 6).r, 200);
  // Removing the current layer makes the one below current.
  view->RemoveLayer(1);
  EXPECT_EQ(view->LayerCount(), 1);
  EXPECT_EQ(view->CurrentLayer(), 0);
  EXPECT_EQ(view->GetImage(), base);
  // Layer 0 is not removed, so the count stays 1.
  view->RemoveLayer(0);  // layer 0 stays
  EXPECT_EQ(view->LayerCount(), 1);
}

TEST_F(PictoraViewLayers, SnapshotOfLayersAndAnts) {
  TVQBitmap* base = view->GetImage();
  base->Allocate(300, 220, vqRGB24);
  for (int y = 0; y < 220; ++y) {
    Byte* row = base->GetScanline(y);
    for (int x = 0; x < 300; ++x) row[3 * x] = Byte(x * 255 / 300), row[3 * x + 1] = Byte(y), row[3 * x + 2] = 90;
  }
  view->SyncLayerSizes = false;
  view->SetEnableAlphaChannel(true);
  view->AddLayer(base);
  Solid(view->GetLayer(1)->Bitmap, 80, 60, clYellow);
  view->GetLayer(1)->PosX = 180, view->GetLayer(1)->PosY = 120, view->GetLayer(1)->Transparency = 160;
  view->AddLayer(base);
  TVQLayer* mag = view->GetLayer(2);
  mag->Width = mag->Height = 70, mag->PosX = 40, mag->PosY = 120, mag->Magnify = true, mag->MagnifyShape = 1;
  // Layer 1 is made current while the mouse mode is set. The selection is then drawn with layer 0
  // current, and layer 1 is current again before painting.
  view->SetCurrentLayer(1);
  view->SetMouseInteract(MouseBit(miResizeLayers));
  view->SetCurrentLayer(0);
  view->DelayMarchingAnts = false;
  view->SetSelectionOptions(view->SelectionOptions() | (1u << vqsoMarkOuter));
  view->SelectionBase = vqsbBitmap;
  view->SelectRect(20, 20, 150, 100, 0);
  view->SetCurrentLayer(1);
  view->Repaint();
  ProcessPendingMessages();
  s.display.AdvanceTime(210);
  // Outside the selection the picture is marked with grey.
  int greys = 0;
  // Of the 20 pixels in row 10 from x 200 to 219, outside the selected rectangle, exactly 10 read
  // red 97.
  for (int x = 200; x < 220; ++x) greys += Buffer(x, 10).r == 97;
  EXPECT_EQ(greys, 10);
  // The screenshot is written only when the environment variable names a directory. Each view
  // pixel is read from the display's window image at the screen point minus the window's top-left
  // corner.
  if (const char* dir = std::getenv("LUMIQA_SNAPSHOT_DIR")) {
    TBitmap shot;
    shot.SetPixelFormat(pf24bit);
    shot.SetSize(view->Width(), view->Height());
    RECT wr{};
    GetWindowRect(form->Handle(), &wr);
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x) {
        const TPoint p = view->ClientToScreen(TPoint{x, y});
        shot.Canvas()->SetPixels(x, y, TColor(s.display.PixelAt(form->Handle(), p.X - wr.Left, p.Y - wr.Top)));
      }
    SaveBitmapForDebug(shot, std::string(dir) + "/pictoraview_layers_ants.png");
  }
}

}  // namespace
