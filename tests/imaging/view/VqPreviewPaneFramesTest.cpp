// The open dialog's preview pane with multi-frame files, headless: an
// animated GIF shows as thumbnails in the pane's multi-image view with its
// frame count, the play button plays it, a picked thumbnail becomes the
// selected frame, and a one-frame GIF or a BMP goes back to the single view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/coders/giflzw.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/view/pictoraview.h"
#include "imaging/view/vqmview.h"
#include "imaging/view/vqopensavedlg.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/Streams.h"
#include "platform/ui/controls/SpeedButton.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/dialogs/FileDialog.h"
#include "platform/ui/lists/ComboBox.h"
#include "tests/platform/ui/FormTestFixture.h"

namespace {

// A GIF of `frames` 6 x 4 frames, frame k in palette entry k % 4, 50 ms each.
void VpfWriteGif(const std::string& path, int frames) {
  // Builds the whole GIF in a memory stream and writes it to disk in one save at the end.
  TMemoryStream s;
  // Writes each int as one Byte, so a run of header fields can be given inline as a list.
  auto bytes = [&](std::initializer_list<int> b) {
    for (int v : b) {
      const Byte c = Byte(v);
      s.WriteBuffer(&c, 1);
    }
  };
  s.WriteBuffer("GIF89a", 6);
  bytes({6, 0, 4, 0, 0xF1, 0, 0});
  bytes({255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  // One byte per pixel of a 6 x 4 frame, 24 in all; the same buffer is refilled for every frame.
  std::vector<Byte> pixels(24);
  // Each pass writes a per-frame block, an image descriptor and the coded pixels, so the file
  // holds exactly `frames` frames.
  for (int k = 0; k < frames; ++k) {
    bytes({0x21, 0xF9, 4, 0, 5, 0, 0, 0});
    bytes({0x2C, 0, 0, 0, 0, 6, 0, 4, 0, 0});
    // With 3 frames the pixel values are 0, 1, 2; with 12 they run 0 to 3 three times, so
    // neighbouring frames always differ.
    std::fill(pixels.begin(), pixels.end(), Byte(k % 4));
    GifLzwEncode(&s, 4, 6, 2, pixels.data(), false);
  }
  // One closing byte after the last frame ends the file.
  bytes({0x3B});
  s.SaveToFile(path);
}

class PreviewPaneFrames : public FormsTest {
 protected:
  std::string dir;

  void SetUp() override {
    StartImagingLibrary();
    static int counter = 0;
    // The process id plus a counter that rises with each SetUp gives every test its own folder, so
    // runs in parallel or one after another never share files.
    dir = GetTempPath() + "lumiqa-paneframes-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    ASSERT_TRUE(ForceDirectories(dir));
    // One file for each case the tests compare: a three-frame GIF, a one-frame GIF and a 40 x 30
    // BMP.
    VpfWriteGif(dir + "/anim.gif", 3);
    VpfWriteGif(dir + "/still.gif", 1);
    TPictoraIO io(nullptr);
    io.Image()->Allocate(40, 30, vqRGB24);
    io.Image()->Fill(double(clRed));
    io.SaveToFile(dir + "/photo.bmp");
  }
  void TearDown() override {
    // The hook is cleared first, so a later dialog cannot call a lambda whose captured locals
    // belonged to an ended test.
    SetFileDialogTestHook(nullptr);
    // Only these three names are deleted here; a test that adds its own files deletes them before
    // this runs, so RemoveDir finds the folder empty.
    for (const char* f : {"anim.gif", "still.gif", "photo.bmp"}) DeleteFile(dir + "/" + f);
    RemoveDir(dir);
    EndImagingLibrary();
  }
  template <class T>
  static T* Find(TOpenPictoraDialog& d, const char* name) {
    // Yields null when no component has that name or when it is of another type.
    return dynamic_cast<T*>(d.FindComponent(name));
  }
  static std::string Label(TOpenPictoraDialog& d, const char* name) {
    auto* l = Find<TLabel>(d, name);
    // An absent label gives "missing", so the string comparison fails instead of dereferencing
    // null.
    return l ? l->Caption() : "missing";
  }
};

TEST_F(PreviewPaneFrames, AnAnimatedGifShowsAsThumbnailsThatPlay) {
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  struct TSeen {
    bool multiShown = false, singleShown = false, playEnabled = false, zoomEnabled = false;
    int count = 0;
    std::string size;
  };
  // Takes a snapshot of the pane; the image count is read from the multi view even while it is
  // hidden, which is why the single-picture cases can expect 0.
  auto look = [&]() {
    TSeen s;
    s.multiShown = Find<TPictoraMView>(d, "PictoraMView")->Visible();
    s.singleShown = Find<TPictoraView>(d, "PictoraView")->Visible();
    s.playEnabled = Find<TSpeedButton>(d, "PlayButton")->Enabled();
    s.zoomEnabled = Find<TComboBox>(d, "ZoomCombo")->Enabled();
    s.count = Find<TPictoraMView>(d, "PictoraMView")->GetImageCount();
    s.size = Label(d, "PicLabel1");
    return s;
  };
  TSeen anim, still, bmp;
  bool played = false;
  int selectedAfterClick = -1, selectedFrame = -1;
  // The hook runs while Execute holds the dialog open; everything checked after Execute is
  // gathered in here.
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    dr.Select("anim.gif");
    anim = look();
    // A picture of the dialog to look at, beside the program.
    s.display.RunUntilIdle();
    EXPECT_TRUE(s.display.WriteBmp(dr.Dialog(), (ProgramFolder() + "open_pictora_frames.bmp").c_str()));
    TPictoraMView* mv = Find<TPictoraMView>(d, "PictoraMView");
    // A click on the second thumbnail picks that frame.
    s.display.RunUntilIdle();
    // Entry(1) is the second thumbnail; the point lies 30 pixels into it, corrected by the
    // horizontal scroll and turned into screen coordinates for the simulated click.
    const TPoint at = mv->ClientToScreen(TPoint{mv->Entry(1)->X + 30 - mv->ScrollX(), mv->Entry(1)->Y + 30});
    s.display.Click(at.X, at.Y);
    s.display.RunUntilIdle();
    selectedAfterClick = mv->GetSelectedImage();
    selectedFrame = d.SelectedFrame;
    TSpeedButton* play = Find<TSpeedButton>(d, "PlayButton");
    auto press = [&] {
      const TPoint p = play->ClientToScreen(TPoint{play->Width() / 2, play->Height() / 2});
      s.clock.Advance(1000);  // no double click
      s.display.Click(p.X, p.Y);
      s.display.RunUntilIdle();
    };
    press();
    // The first press must start playback, switch the multi view to single display mode and leave
    // the button down; the second press must stop it.
    played = mv->Playing() && mv->DisplayMode() == mdSingle && play->Down();
    press();
    played = played && !mv->Playing();
    dr.Select("still.gif");
    still = look();
    dr.Select("photo.bmp");
    // A single picture decodes on an I/O thread: shown once it has ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls in steps of up to 5 ms of synchronisation plus pending messages, and gives up after
    // ten seconds of real time.
    while (d.PreviewPane()->Decoding() && std::chrono::steady_clock::now() < until) {
      CheckSynchronize(5);
      ProcessPendingMessages();
    }
    bmp = look();
    dr.PressCancel();
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_TRUE(anim.multiShown);
  EXPECT_FALSE(anim.singleShown);
  EXPECT_TRUE(anim.playEnabled);
  EXPECT_FALSE(anim.zoomEnabled);
  EXPECT_EQ(anim.count, 3);
  // For anim.gif the text reads "6 x 4 pixel , 3 frames": the frame size, then the frame count
  // after a comma.
  EXPECT_EQ(anim.size, "6 x 4 pixel , 3 frames");
  EXPECT_EQ(selectedAfterClick, 1);
  EXPECT_EQ(selectedFrame, 1);
  EXPECT_TRUE(played);
  // The one-frame GIF and the BMP must both fall back to the single view with play off and no
  // thumbnails.
  for (const TSeen* single : {&still, &bmp}) {
    EXPECT_FALSE(single->multiShown);
    EXPECT_TRUE(single->singleShown);
    EXPECT_FALSE(single->playEnabled);
    EXPECT_EQ(single->count, 0);
  }
  EXPECT_EQ(bmp.size, "40 x 30 pixel");
}

TEST_F(PreviewPaneFrames, AlwaysAnimatePlaysAtOnce) {
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  d.SetAlwaysAnimate(true);
  bool playing = false, down = false;
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    dr.Select("anim.gif");
    playing = Find<TPictoraMView>(d, "PictoraMView")->Playing();
    down = Find<TSpeedButton>(d, "PlayButton")->Down();
    dr.PressCancel();
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_TRUE(playing);
  EXPECT_TRUE(down);
}

TEST_F(PreviewPaneFrames, AFileWithFewerFramesAfterALongAnimationCountsItsOwn) {
  // Twelve frames, more than the TIFF's three; it is picked first, so a count carried over from
  // the longer file would show in the TIFF's label.
  VpfWriteGif(dir + "/long.gif", 12);
  {
    // The multi-page TIFF from the test data folder is copied byte for byte into this test's
    // folder.
    std::ifstream in(std::string(LUMIQA_TEST_DATA) + "/tiff/multi.tif", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ofstream(dir + "/pages.tif", std::ios::binary) << in.rdbuf();
  }
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  std::string gif, tif;
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    dr.Select("long.gif");
    gif = Label(d, "PicLabel1");
    dr.Select("pages.tif");
    tif = Label(d, "PicLabel1");
    dr.PressCancel();
  });
  d.Execute();
  DeleteFile(dir + "/long.gif");
  DeleteFile(dir + "/pages.tif");
  EXPECT_EQ(gif, "6 x 4 pixel , 12 frames");
  // Only the frame part is checked, since the rest of the TIFF's text depends on that file.
  EXPECT_NE(tif.find(", 3 frames"), std::string::npos) << tif;
}

}  // namespace
