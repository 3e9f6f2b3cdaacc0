// The open dialog's preview pane driven headless: a picked BMP or PNG shows
// in the pane's view with its size and colours, a JPEG once its reader is
// in, and an unreadable file, a folder or a vanished name empty the pane
// without a word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/view/pictoraview.h"
#include "imaging/view/vqopensavedlg.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/rtl/files/FileUtils.h"
#include <zlib.h>
#include "platform/ui/controls/SpeedButton.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/lists/ComboBox.h"
#include "tests/platform/ui/FormTestFixture.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Any std::exception from the assign or the save becomes false, so the caller can ASSERT with its
// own message.
bool SaveAsJpegForTest(TBitmap* b, const std::string& path) {
  try {
    TJPEGImage jpeg;
    jpeg.Assign(b);
    jpeg.SaveToFile(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A PNG of w x h pixels in 16-bit grey with alpha (32 bits a pixel).
void WriteGreyAlpha16Png(const std::string& path, int w, int h) {
  // Appends v big-endian, most significant byte first.
  auto be32 = [](std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xFF));
  };
  // Each chunk is the length of its data alone, then the type and data, then a CRC-32 taken over
  // type and data together, started from 0.
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, std::uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  std::string ihdr;
  be32(ihdr, std::uint32_t(w));
  be32(ihdr, std::uint32_t(h));
  ihdr += std::string("\x10\x04\x00\x00\x00", 5);
  std::string raw;
  // Every row is a one-byte prefix followed by w pixels of four bytes each; for 4 x 3 that is 3 x
  // (1 + 16) = 51 bytes.
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) raw += std::string("\x80\x00\xFF\xFF", 4);
  }
  // compressBound gives the worst-case size; after compress, the buffer is cut to the size it
  // actually wrote.
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  packed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", packed);
  // Even with empty data, the closing chunk still gets its length and CRC.
  chunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary) << png;
}

class PreviewPane : public FormsTest {
 protected:
  std::string dir;

  void SetUp() override {
    StartImagingLibrary();
    static int counter = 0;
    dir = GetTempPath() + "lumiqa-previewpane-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    // Creates the test folder and a subfolder in one call; the subfolder gives the list an entry
    // that is not a picture.
    ASSERT_TRUE(ForceDirectories(dir + "/folder"));
    TPictoraIO io(nullptr);
    io.Image()->Allocate(120, 80, vqRGB24);
    // The fill colour is checked later through the centre pixel, as red 0xFF and green 0xC0.
    io.Image()->Fill(double(TColor(0x0000C0FF)));
    io.SaveToFile(dir + "/photo.bmp");
    io.Image()->Allocate(60, 90, vqRGB24);
    io.Image()->Fill(double(TColor(0x00FF4000)));
    io.SaveToFile(dir + "/photo.png");
    // Both broken files carry a picture extension and a picture-like start but cannot be decoded.
    std::ofstream(dir + "/broken.bmp") << "BM this is no picture";
    std::ofstream(dir + "/broken.png") << "\x89PNG\r\n\x1a\n truncated";
  }
  void TearDown() override {
    SetFileDialogTestHook(nullptr);
    for (const char* f : {"photo.bmp", "photo.png", "broken.bmp", "broken.png", "photo.jpg"}) DeleteFile(dir + "/" + f);
    RemoveDir(dir + "/folder");
    RemoveDir(dir);
    EndImagingLibrary();
  }
  // Runs the GUI loop until the preview's decode has ended (for at most
  // ten seconds of real time): a picked picture shows once its thread is
  // done.
  static void Settle(TOpenPictoraDialog& d) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Settle's own EXPECT after the loop reports a decode that was still running when the ten
    // seconds ran out.
    while (d.PreviewPane()->Decoding() && std::chrono::steady_clock::now() < until) {
      CheckSynchronize(5);
      ProcessPendingMessages();
    }
    EXPECT_FALSE(d.PreviewPane()->Decoding());
  }
  static TPictoraView* View(TOpenPictoraDialog& d) {
    return dynamic_cast<TPictoraView*>(d.FindComponent("PictoraView"));
  }
  static std::string Label(TOpenPictoraDialog& d, const std::string& name) {
    auto* l = dynamic_cast<TLabel*>(d.FindComponent(name));
    return l ? l->Caption() : "missing";
  }
};

TEST_F(PreviewPane, PickedBmpAndPngShowWithTheirSizes) {
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  struct TSeen {
    int w = 0, h = 0;
    TRGBPixel centre{};
    std::string size, colours;
    bool previewEnabled = false;
  } bmp, png;
  auto look = [&](TSeen& s) {
    TPictoraView* v = View(d);
    s.w = v->ImageWidth();
    s.h = v->ImageHeight();
    // The centre pixel is read only when a picture is shown.
    if (s.w > 0) s.centre = v->GetImage()->GetPixelRGB(s.w / 2, s.h / 2);
    s.size = Label(d, "PicLabel1");
    s.colours = Label(d, "PicLabel2");
    s.previewEnabled = dynamic_cast<TSpeedButton*>(d.FindComponent("PreviewButton"))->Enabled();
  };
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    dr.Select("photo.bmp");
    Settle(d);
    look(bmp);
    dr.Select("photo.png");
    Settle(d);
    look(png);
    // A picture of the dialog to look at, beside the program.
    s.display.RunUntilIdle();
    EXPECT_TRUE(s.display.WriteBmp(dr.Dialog(), (ProgramFolder() + "open_pictora_preview.bmp").c_str()));
    dr.PressCancel();
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(bmp.w, 120);
  EXPECT_EQ(bmp.h, 80);
  EXPECT_EQ(bmp.centre.r, 0xFF);
  EXPECT_EQ(bmp.centre.g, 0xC0);
  EXPECT_EQ(bmp.size, "120 x 80 pixel");
  // 16777216 is 2^24, the colour count of 24-bit RGB; only the number is compared, not the text
  // after it.
  EXPECT_EQ(bmp.colours.substr(0, 9), "16777216 ");
  EXPECT_TRUE(bmp.previewEnabled);
  EXPECT_EQ(png.w, 60);
  EXPECT_EQ(png.h, 90);
  EXPECT_EQ(png.centre.b, 0xFF);
  EXPECT_EQ(png.centre.g, 0x40);
  EXPECT_EQ(png.size, "60 x 90 pixel");
}

TEST_F(PreviewPane, UnreadableFilesFoldersAndVanishedNamesEmptyThePaneSilently) {
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  std::vector<std::string> seen;
  // Sums up the pane as "WxH label +/-", for example "120x80 120 x 80 pixel +" for the good BMP.
  auto state = [&]() {
    TPictoraView* v = View(d);
    const bool enabled = dynamic_cast<TSpeedButton*>(d.FindComponent("PreviewButton"))->Enabled();
    return std::to_string(v->ImageWidth()) + "x" + std::to_string(v->ImageHeight()) + " " + Label(d, "PicLabel1") +
           (enabled ? " +" : " -");
  };
  int shown = 0;
  // Counts selection events; the hook makes six picks and at least five must be reported.
  d.OnSelectionChange = [&](TObject*) { ++shown; };
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    dr.Select("photo.bmp");
    Settle(d);
    seen.push_back(state());
    dr.Select("broken.bmp");
    Settle(d);
    seen.push_back(state());
    dr.Select("photo.png");
    Settle(d);
    seen.push_back(state());
    dr.Select("broken.png");
    Settle(d);
    seen.push_back(state());
    // photo.png is picked and shown again, then deleted while still selected, before the folder is
    // picked.
    dr.Select("photo.png");
    Settle(d);
    DeleteFile(dir + "/photo.png");
    dr.Select("folder");
    Settle(d);
    seen.push_back(state());
    dr.PressCancel();
  });
  EXPECT_FALSE(d.Execute());
  // An emptied pane reads as a 1 x 1 picture with a blank size text and a disabled preview button.
  EXPECT_EQ(seen, (std::vector<std::string>{"120x80 120 x 80 pixel +", "1x1  -", "60x90 60 x 90 pixel +", "1x1  -",
                                            "1x1  -"}));
  EXPECT_GE(shown, 5);
}

TEST_F(PreviewPane, ThePaneSitsRightOfTheListWithItsZoomList) {
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  std::vector<std::string> zooms;
  int panelLeft = -1, panelWidth = -1;
  double zoomAfterPick = 0;
  int fitsW = -1, fitsH = -1;
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    auto* combo = dynamic_cast<TComboBox*>(d.FindComponent("ZoomCombo"));
    // The zoom list is read before any pick, as the dialog first builds it.
    for (int i = 0; i < combo->Items()->Count(); ++i) zooms.push_back(combo->Items()->Strings(i));
    auto* panel = dynamic_cast<TControl*>(d.FindComponent("PicturePanel"));
    panelLeft = panel->Left();
    panelWidth = panel->Width();
    dr.Select("photo.bmp");
    Settle(d);
    // "Fit": the picture takes the view's size in one direction.
    TPictoraView* v = View(d);
    zoomAfterPick = v->Zoom();
    // For each direction, the view's drawing size minus the picture's scaled size. At a zoom of
    // 50, for example, the width gives drawing width minus 60; under Fit both must be at least 0.
    fitsW = v->GetDrawingWidth() - int(120 * zoomAfterPick / 100);
    fitsH = v->GetDrawingHeight() - int(80 * zoomAfterPick / 100);
    // Index 4 is "100%" in the list asserted below; ApplyZoom applies it, so Zoom() reads 100
    // afterwards.
    combo->SetItemIndex(4);
    d.ApplyZoom();
    dr.PressCancel();
  });
  d.Execute();
  EXPECT_EQ(zooms, (std::vector<std::string>{"Fit", "25%", "50%", "75%", "100%", "125%", "150%", "175%", "200%",
                                             "300%", "400%"}));
  EXPECT_GT(panelLeft, 200);
  EXPECT_GT(panelWidth, 100);
  EXPECT_NE(zoomAfterPick, 100);
  EXPECT_GE(fitsW, 0);
  EXPECT_GE(fitsH, 0);
  // Within the margin of the frame on each side.
  EXPECT_LE(std::min(fitsW, fitsH), 5);
  EXPECT_EQ(View(d)->Zoom(), 100);
}

TEST_F(PreviewPane, SizeTextsFollowTheirRules) {
  // A 4 x 4 picture in files of 1023 and 1024 bytes (the rest is slack
  // after the pixels), and the 120 x 80 one.
  {
    TPictoraIO io(nullptr);
    io.Image()->Allocate(4, 4, vqRGB24);
    io.SaveToFile(dir + "/small.bmp");
  }
  const std::string small = ReadFileBytes(dir + "/small.bmp");
  ASSERT_LT(small.size(), 1023u);
  // The pixels are padded with zero bytes, so the two files differ only in size: 1023 stays below
  // 1024 and shows in bytes, while 1024 shows as 1 Kb.
  std::ofstream(dir + "/k1023.bmp", std::ios::binary) << small + std::string(1023 - small.size(), '\0');
  std::ofstream(dir + "/k1024.bmp", std::ios::binary) << small + std::string(1024 - small.size(), '\0');
  DeleteFile(dir + "/small.bmp");
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  std::vector<std::string> info;
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    for (const char* f : {"k1023.bmp", "k1024.bmp", "photo.bmp"}) {
      dr.Select(f);
      Settle(d);
      info.push_back(Label(d, "InfoLabel2"));
    }
    dr.PressCancel();
  });
  d.Execute();
  DeleteFile(dir + "/k1023.bmp");
  DeleteFile(dir + "/k1024.bmp");
  ASSERT_EQ(info.size(), 3u);
  // File size, three blanks, then the memory: four rows of 12 bytes;
  // 120 x 80 x 24 bits 28800 bytes, 28 Kb.
  EXPECT_NE(info[0].find(": 1023 bytes   "), std::string::npos) << info[0];
  EXPECT_NE(info[0].find(": 48 bytes"), std::string::npos) << info[0];
  EXPECT_NE(info[1].find(": 1 Kb   "), std::string::npos) << info[1];
  EXPECT_NE(info[2].find(": 28 Kb"), std::string::npos) << info[2];
}

// A format whose reader holds until the test lets it go: a decode that
// takes as long as the test wants.
struct TVppGate {
  // Guards entered, open and reader, which both the reader thread and the test touch.
  std::mutex lock;
  std::condition_variable changed;
  // The reader sets entered when it starts; the test sets open to let it finish.
  bool entered = false, open = false;
  std::thread::id reader;
};
// A global, because the format's ReadProc is a plain function and cannot capture the test's gate.
TVppGate* gVppGate = nullptr;

void VppHeldRead(TStream*, TVQBitmap* image, TIOParamsVals* params, bool, TVQProgressRec*) {
  {
    std::unique_lock<std::mutex> l(gVppGate->lock);
    gVppGate->entered = true;
    gVppGate->reader = std::this_thread::get_id();
    gVppGate->changed.notify_all();
    // Bounded, so a decode wrongly run on the GUI thread ends the test
    // with a failure instead of a hang.
    gVppGate->changed.wait_for(l, std::chrono::seconds(10), [] { return gVppGate->open; });
  }
  // Once released, the reader yields a 7 x 7 picture, so a held decode that reached the view would
  // show as width 7 in shownWidths.
  image->Allocate(7, 7, vqRGB24);
  params->Width = params->Height = 7;
}

TEST_F(PreviewPane, APictureDecodesOnTheIOThreadAndAListThatMovesOnDropsIt) {
  TVppGate gate;
  gVppGate = &gate;
  struct TOpen {
    TVppGate& g;
    // Sets open and wakes the reader; it is called once on purpose and once more by the
    // destructor, where setting it a second time changes nothing.
    void Now() {
      std::lock_guard<std::mutex> l(g.lock);
      g.open = true;
      g.changed.notify_all();
    }
    ~TOpen() { Now(); }  // never leaves a reader waiting
  } opener{gate};
  TVQFormatInfo row;
  row.FileType = 120;
  row.Description = "Held";
  row.ExtensionList = "HELD";
  row.ReadProc = VppHeldRead;
  AddFileFormat(row);  // the registry starts anew with the next test
  std::ofstream(dir + "/big.held") << "any bytes";
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  std::vector<int> shownWidths;
  bool decodingAfterPick = false, emptyMeanwhile = false, readerOffGui = false;
  std::vector<std::string> selectionAfterKey;
  std::string size, lastInList;
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    TPictoraView* v = View(d);
    // Records the width of each picture the view takes, so the test can tell which decode reached
    // it.
    v->OnImageChange = [&](TObject*) { shownWidths.push_back(v->ImageWidth()); };
    dr.Select("big.held");
    // The pick returned with the decode still under way.
    decodingAfterPick = d.PreviewPane()->Decoding();
    {
      std::unique_lock<std::mutex> l(gate.lock);
      // Waits until the reader has started, which proves the decode began, and records which
      // thread runs it; on timeout, the ASSERT leaves the hook.
      ASSERT_TRUE(gate.changed.wait_for(l, std::chrono::seconds(10), [&] { return gate.entered; }));
      readerOffGui = gate.reader != std::this_thread::get_id();
    }
    // The list answers meanwhile: the GUI loop runs, and a key moves the
    // selection on, which drops the held decode.
    ProcessPendingMessages();
    // At most 1 wide, because an empty pane reads as 1 x 1.
    emptyMeanwhile = v->ImageWidth() <= 1;
    auto* list = dynamic_cast<TWinControl*>(dr.Form()->FindComponent("FileList"));
    ASSERT_NE(list, nullptr);
    list->SetFocus();
    // End moves the selection to the list's last entry, which must be photo.png.
    s.display.KeyDown(VK_END);
    s.display.KeyUp(VK_END);
    ProcessPendingMessages();
    selectionAfterKey = dr.Selection();
    lastInList = dr.List().back();
    // The reader is released only after the selection has moved on, so the held decode ends late
    // and its 7 x 7 result has to be dropped.
    opener.Now();
    Settle(d);
    size = Label(d, "PicLabel1");
    dr.PressCancel();
  });
  d.Execute();
  DeleteFile(dir + "/big.held");
  EXPECT_TRUE(decodingAfterPick);
  EXPECT_TRUE(readerOffGui);
  EXPECT_TRUE(emptyMeanwhile);
  ASSERT_EQ(lastInList, "photo.png");
  EXPECT_EQ(selectionAfterKey, std::vector<std::string>{"photo.png"});
  // Only the picture the list moved on to was shown, never the held one.
  EXPECT_EQ(std::count(shownWidths.begin(), shownWidths.end(), 7), 0);
  EXPECT_EQ(std::count(shownWidths.begin(), shownWidths.end(), 60), 1);
  EXPECT_EQ(size, "60 x 90 pixel");
  // The gate is a local of this test, so the global is cleared before it goes out of scope.
  gVppGate = nullptr;
}

TEST_F(PreviewPane, APickedJpegShowsScaledToTheView) {
  // A 1200 x 900 JPEG written through the framework's JPEG class.
  {
    // 1200 x 900 is 4:3, and the shown size is later checked for the same ratio.
    TBitmap b(1200, 900, pf24bit);
    b.Canvas()->Brush()->SetColor(TColor(0x00206080));
    b.Canvas()->FillRect(TRect{0, 0, 1200, 900});
    ASSERT_TRUE(SaveAsJpegForTest(&b, dir + "/photo.jpg"));
  }
  {
    TPictoraIO probe(nullptr);
    probe.LoadFromFile(dir + "/photo.jpg");
    // Probing first makes a missing JPEG reader fail here, with its own message, instead of as an
    // empty pane.
    ASSERT_FALSE(probe.Aborting) << "the I/O component reads the JPEG the preview is to show";
  }
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  int w = 0, h = 0;
  std::string size;
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    dr.Select("photo.jpg");
    Settle(d);
    w = View(d)->ImageWidth();
    h = View(d)->ImageHeight();
    size = Label(d, "PicLabel1");
    dr.PressCancel();
  });
  d.Execute();
  // Decoded at a reduction that still covers the view; the text gives the
  // file's own size.
  EXPECT_GT(w, 0);
  EXPECT_LT(w, 1200);
  // The reduced picture keeps the 4:3 ratio: w * 3 == h * 4.
  EXPECT_EQ(w * 3, h * 4);
  EXPECT_EQ(size, "1200 x 900 pixel");
}

TEST_F(PreviewPane, ColourCountsFromThirtyTwoBitsUpArePowers) {
  // A 4 x 3 PNG of 16-bit grey with alpha, 32 bits a pixel, whose colour count is written as a
  // power, "2^32", not as a number.
  WriteGreyAlpha16Png(dir + "/deep.png", 4, 3);
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  std::string colours, size;
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    dr.Select("deep.png");
    Settle(d);
    colours = Label(d, "PicLabel2");
    size = Label(d, "PicLabel1");
    dr.PressCancel();
  });
  d.Execute();
  DeleteFile(dir + "/deep.png");
  EXPECT_EQ(size, "4 x 3 pixel");
  EXPECT_EQ(colours.substr(0, 5), "2^32 ") << colours;
  EXPECT_NE(colours.find("(32 bit)"), std::string::npos) << colours;
}

TEST_F(PreviewPane, ThePreviewButtonShowsThePictureFullSizeUntilEsc) {
  TOpenPictoraDialog d(nullptr);
  d.SetInitialDir(dir);
  d.AutoSetFilter = false;
  d.Filter = "All|*.*";
  std::string caption, closedBy;
  int w = 0, h = 0, cw = 0, fh = 0;
  bool modal = false;
  SetFileDialogTestHook([&](TFileDialogDriver& dr) {
    dr.Select("photo.bmp");
    Settle(d);
    // The check is scheduled ahead of time because Click below does not return while the modal
    // preview is up.
    After(50, [&] {
      TForm* f = Screen->ActiveForm();
      // If another form is active, nothing is recorded, and the checks after Execute fail on their
      // default values.
      if (!f || f->Name() != "PreviewForm") return;
      modal = f->Modal();
      caption = f->Caption();
      auto* v = dynamic_cast<TPictoraView*>(f->FindComponent("PictoraView"));
      w = v ? v->ImageWidth() : -1;
      h = v ? v->ImageHeight() : -1;
      cw = f->ClientWidth();
      fh = f->Height();
      s.display.KeyDown(VK_ESCAPE);
      s.display.KeyUp(VK_ESCAPE);
      // A fallback: if Esc has not closed the form within 500 ms, it is closed here and marked
      // "timeout", so the test fails instead of hanging.
      After(500, [&, f] {
        // Still up: Esc did not close it.
        if (Screen->ActiveForm() == f) {
          closedBy = "timeout";
          f->Close();
        }
      });
    });
    dynamic_cast<TSpeedButton*>(d.FindComponent("PreviewButton"))->Click();
    // Click returns once the preview has closed; "esc" is recorded only if the fallback did not
    // already set "timeout".
    if (closedBy.empty()) closedBy = "esc";
    dr.PressCancel();
  });
  d.Execute();
  EXPECT_TRUE(modal);
  EXPECT_EQ(caption, dir + "/photo.bmp");
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 80);
  // Wider than 100: the picture's width as the client width.
  EXPECT_EQ(cw, 120);
  // At most 100 high: the form is 100 high.
  EXPECT_EQ(fh, 100);
  EXPECT_EQ(closedBy, "esc");
}

}  // namespace
