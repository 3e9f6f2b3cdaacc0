/*
 * Tests the compressed stored-skin path. TspCompressedStoredSkin packs a Skin.ini folder into
 * PackedStream, and TspSkinData::LoadFromCompressedStoredSkin unpacks it; the result is checked
 * against a plain ini load of the same folder. Hand-made packed streams are built with PutI32,
 * PutBmp and PutText and compressed by Store. They pin down the layout: a 32-bit version, flagged
 * bitmap records chosen by that version, an active picture count with bare bitmaps, then the ini
 * text. The fixture swaps the global SkinBroadcast and SkinCursorTable hooks for recorders in
 * SetUp and restores them in TearDown, so each test sees the messages sent and the data's state at
 * each one.
 */
#include "skin/engine/SkinDataStored.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/SafeSave.h"
#include "skin/engine/SkinData.h"
#include "skin/engine/spzlibcompress.h"
#include "tests/skin/engine/SkinTestUtil.h"
#include "tests/skin/engine/StreamBytes.h"

namespace {

// A skin whose ini names five bitmaps, one cursor, one area, one object and two controls, all
// written by the fixture. Its second active picture is named Photo.BMP while the fixture writes
// photo.bmp.
const char* const kStoredSkinIni =
    "[VERSION]\r\nskinname=Stored\r\nskinauthor=team\r\n"
    "[PICTURES]\r\npicture=frame.bmp\r\nmask=mask.bmp\r\ninactivepicture=inactive.bmp\r\n"
    "activepicturescount=2\r\n0=button.bmp\r\n1=Photo.BMP\r\n"
    "[FORMINFO]\r\nclientrect=4,28,156,96\r\nlefttoppoint=40,40\r\nrighttoppoint=120,40\r\n"
    "leftbottompoint=40,80\r\nrightbottompoint=120,80\r\nborderwidth=4\r\n"
    "[CURSORS]\r\ncursorscount=1\r\n0=a.cur\r\n"
    "[SKINAREAS]\r\ncount=1\r\n0=top:1,2,3,4\r\n"
    "[SKINOBJECTS]\r\ncount=1\r\n0=caption:caption\r\n[caption]\r\ntextrect=4,0,140,18\r\n"
    "[SKINCONTROLS]\r\ncount=2\r\n0=button:button\r\n1=slider:slider\r\n"
    "[button]\r\npictureindex=0\r\nskinrect=0,0,64,25\r\n"
    "[SKINCOLORS]\r\ncbtnface=$00F0F0F0\r\n";

// Appends v as four little-endian bytes, low byte first, so 2 gives 02 00 00 00. The version and
// count fields of a packed stream use this layout, as IniWithoutActivePicturesStoresCountZero
// reads them back.
void PutI32(Bytes& b, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
}

// Appends a whole BMP file of a solid w by h picture. In a packed stream a bitmap is stored as its
// full file bytes, so after loading, the picture's width tells records apart.
void PutBmp(Bytes& b, int w, int h, std::uint8_t blue) {
  const Bytes bmp = WriteBmp(TSkinFolder::Solid(w, h, blue));
  b.insert(b.end(), bmp.begin(), bmp.end());
}

// The smallest ini the loads accept here. Each of the five required sections holds a key, with
// count=0 for objects and controls. Loading it from a folder needs only p.bmp.
const char* const kMinimalIni =
    "[VERSION]\r\nskinname=raw\r\n[PICTURES]\r\npicture=p.bmp\r\n[FORMINFO]\r\nborderwidth=2\r\n"
    "[SKINOBJECTS]\r\ncount=0\r\n[SKINCONTROLS]\r\ncount=0\r\n";

void PutText(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

// Compresses a hand-made packed stream into a stored skin.
void Store(TspCompressedStoredSkin& stored, const Bytes& packed) {
  // An empty packed buffer leaves the source empty, so Store can also compress nothing, as the
  // "empty" malformed case needs.
  TMemoryStream source;
  if (!packed.empty()) source.WriteBuffer(packed.data(), std::int64_t(packed.size()));
  // Cleared first so nothing from an earlier case in a loop stays in the stream.
  stored.PackedStream.Clear();
  CompressSkinStream(source, stored.PackedStream);
}

bool SamePixels(TBitmap& a, TBitmap& b) {
  // Compares the decoded DIBs field by field: two bitmaps match only with equal size, bit depth
  // and pixel bytes.
  const TDibImage x = a.ToDib(), y = b.ToDib();
  return x.Width == y.Width && x.Height == y.Height && x.BitCount == y.BitCount && x.Bits == y.Bits;
}

class SkinDataStored : public ::testing::Test {
 protected:
  // Writes the skin's files, then saves and swaps the global broadcast and cursor hooks. Forms
  // yields only form_, so each message reaches exactly one form and messages_ gets one entry per
  // message. Send also records data_'s Empty and SkinLoading at that moment. Cursor loading
  // returns a null handle, so no real cursor is made, and SetCursor only records the slot.
  void SetUp() override {
    // Halves splits the frame at row 20 into two colours, so a stored load that flipped rows or
    // lost pixels shows up in SamePixels against the ini load.
    folder_.WriteBytes("frame.bmp", WriteBmp(TSkinFolder::Halves(160, 100, 20, {1, 2, 3, 0}, {9, 8, 7, 0})));
    folder_.WriteBmp("mask.bmp", 160, 100);
    folder_.WriteBytes("inactive.bmp", WriteBmp(TSkinFolder::Halves(160, 100, 50, {5, 5, 5, 0}, {6, 6, 6, 0})));
    folder_.WriteBmp("button.bmp", 64, 100);
    // Written in lower case while the ini names Photo.BMP; the load still finds it, and the stored
    // name keeps the ini's case.
    folder_.WriteBytes("photo.bmp", WriteBmp(TSkinFolder::Solid(7, 3, 0x77)));
    folder_.WriteCursor("a.cur", 1, 2);
    folder_.WriteText("Skin.ini", kStoredSkinIni);
    saved_ = SkinBroadcast();
    SkinBroadcast().Forms = [this] { return std::vector<TComponent*>{&form_}; };
    SkinBroadcast().IsForm = [this](const TComponent* c) { return c == &form_; };
    SkinBroadcast().Send = [this](TComponent*, unsigned msg, WPARAM, LPARAM) {
      messages_.push_back(msg);
      states_.push_back({data_.Empty, data_.SkinLoading});
    };
    savedCursors_ = SkinCursorTable();
    SkinCursorTable().LoadCursorFromFile = [](const std::string&) { return std::uintptr_t{0}; };
    SkinCursorTable().SetCursor = [this](int slot, std::uintptr_t) { cursorSlots_.push_back(slot); };
  }
  // Restores the saved hooks so no lambda capturing this fixture is left installed after it.
  void TearDown() override {
    SkinBroadcast() = saved_;
    SkinCursorTable() = savedCursors_;
  }
  // A stored skin refused before the load began: the skin loaded from
  // Skin.ini is still in use and the forms heard nothing.
  void ExpectOldSkinKept(const std::string& what) {
    EXPECT_FALSE(data_.Empty) << what;
    EXPECT_FALSE(data_.SkinLoading) << what;
    // A refused load must still say why, even though nothing changed.
    EXPECT_FALSE(data_.LastLoadError.empty()) << what;
    EXPECT_EQ(data_.skinname, "Stored") << what;
    EXPECT_EQ(data_.SkinControls.size(), 2u) << what;
    EXPECT_EQ(data_.ActivePictures.size(), 2u) << what;
    // Width 160 comes from the ini-loaded frame, so any picture taken from a refused stream would
    // show here.
    EXPECT_EQ(data_.Picture.Width(), 160) << what;
    EXPECT_TRUE(messages_.empty()) << what;
  }

  TSkinFolder folder_;
  TComponent form_{nullptr};
  // The skin data under test. SetUp's Send hook reads its Empty and SkinLoading on every
  // broadcast.
  TspSkinData data_{nullptr};
  // A stored skin that each test fills, either from Skin.ini or through Store.
  TspCompressedStoredSkin stored_{nullptr};
  std::vector<unsigned> messages_;
  // One (Empty, SkinLoading) pair per recorded message, in the same order as messages_.
  std::vector<std::pair<bool, bool>> states_;
  std::vector<int> cursorSlots_;
  // The hooks found at SetUp, put back in TearDown.
  TspSkinBroadcast saved_;
  TspSkinCursorTable savedCursors_;
};

TEST_F(SkinDataStored, RoundTripMatchesIniLoad) {
  // A plain ini load of the same folder, the reference for every field the stored load must
  // reproduce.
  TspSkinData fromIni(nullptr);
  ASSERT_TRUE(fromIni.LoadFromFile(folder_.Path("Skin.ini"))) << fromIni.LastLoadError;
  ASSERT_TRUE(stored_.LoadFromSkinIniFile(folder_.Path("Skin.ini")));
  ASSERT_FALSE(stored_.IsEmpty());
  // Drops anything recorded while packing, so the vectors hold only the stored load's broadcasts.
  messages_.clear();
  states_.clear();
  cursorSlots_.clear();
  ASSERT_TRUE(data_.LoadFromCompressedStoredSkin(&stored_)) << data_.LastLoadError;

  EXPECT_EQ(messages_, (std::vector<unsigned>{SKINMSG_BEFORELOAD, SKINMSG_LOADED, SKINMSG_AFTERLOAD}));
  // At BEFORELOAD the data is empty and loading; at LOADED its content is in place but loading
  // goes on; AFTERLOAD sees the load done.
  EXPECT_EQ(states_, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}, {false, false}}));
  EXPECT_FALSE(data_.Empty);
  EXPECT_EQ(data_.skinname, "Stored");
  EXPECT_EQ(data_.skinauthor, fromIni.skinauthor);
  EXPECT_EQ(data_.PictureName, "frame.bmp");
  EXPECT_EQ(data_.MaskName, "mask.bmp");
  EXPECT_EQ(data_.InactivePictureName, "");  // names are not restored for it
  EXPECT_TRUE(SamePixels(data_.Picture, fromIni.Picture));
  EXPECT_TRUE(SamePixels(data_.Mask, fromIni.Mask));
  EXPECT_TRUE(SamePixels(data_.InactivePicture, fromIni.InactivePicture));
  // The ini names no roll-up picture, so its record is stored empty and the picture stays empty.
  EXPECT_TRUE(data_.RollUpPicture.Empty());
  ASSERT_EQ(data_.ActivePictures.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_TRUE(SamePixels(*data_.ActivePictures[i], *fromIni.ActivePictures[i])) << i;
  EXPECT_EQ(data_.ActivePictureNames[1], "Photo.BMP");
  EXPECT_EQ(data_.clientrect, fromIni.clientrect);
  EXPECT_EQ(data_.lefttoppoint, fromIni.lefttoppoint);
  EXPECT_EQ(data_.borderwidth, 4);
  EXPECT_EQ(data_.SkinColors.cbtnface, fromIni.SkinColors.cbtnface);
  ASSERT_EQ(data_.SkinAreas.size(), 1u);
  EXPECT_EQ(data_.SkinAreas[0]->AreaName, "top");
  EXPECT_EQ(data_.GetObjectIndex("caption"), 0);
  EXPECT_EQ(data_.SkinControls.size(), fromIni.SkinControls.size());
  auto* button = data_.FindControl<TspDataSkinButtonControl>("button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->skinrect, (TRect{0, 0, 64, 25}));
  // Cursors stay out of a stored skin.
  EXPECT_EQ(data_.CursorNames.Count(), 0);
  EXPECT_TRUE(cursorSlots_.empty());
}

TEST_F(SkinDataStored, BuildFailureKeepsOldContent) {
  ASSERT_TRUE(stored_.LoadFromSkinIniFile(folder_.Path("Skin.ini")));
  // The compressed bytes from a good pack, compared once both failed builds are done.
  TMemoryStream before;
  stored_.WriteCompressedData(before);
  std::string text = kStoredSkinIni;
  // Swaps the first "mask.bmp", the mask's value, for a file that does not exist; building then
  // throws EFOpenError instead of returning false.
  text.replace(text.find("mask.bmp"), 8, "none.bmp");
  folder_.WriteText("Missing.ini", text);
  EXPECT_THROW(stored_.LoadFromSkinIniFile(folder_.Path("Missing.ini")), EFOpenError);
  // An ini without the required description sections: building returns false instead of throwing.
  folder_.WriteText("NoControls.ini", "[VERSION]\r\na=1\r\n[PICTURES]\r\nb=1\r\n");
  EXPECT_FALSE(stored_.LoadFromSkinIniFile(folder_.Path("NoControls.ini")));
  TMemoryStream after;
  stored_.WriteCompressedData(after);
  // Neither failed build replaced the stored bytes.
  EXPECT_EQ(Contents(after), Contents(before));
}

TEST_F(SkinDataStored, VersionDecidesWhichBitmapsAreRead) {
  // Each record holds a picture of its own width to tell them apart.
  const struct {
    std::int32_t version;
    std::vector<int> widths;  // Picture, InactivePicture, Mask, RollUpPicture, RollUpMask; 0 = empty
  } cases[] = {
      {0, {1, 0, 3, 0, 0}}, {1, {1, 0, 3, 4, 5}}, {2, {1, 2, 3, 4, 5}}, {3, {1, 2, 3, 0, 0}}, {-2, {1, 0, 3, 0, 0}},
  };
  for (const auto& c : cases) {
    Bytes packed;
    PutI32(packed, c.version);
    for (int w : c.widths) {
      // A width of 0 writes no record at all rather than an empty one, so the stream holds exactly
      // the records that version reads; an extra or missing record would shift everything after
      // it.
      if (w == 0) continue;
      // Record byte 0: a bitmap follows.
      packed.push_back(0);
      PutBmp(packed, w, 2, 0x10);
    }
    // No active pictures; the ini text then runs to the end of the stream.
    PutI32(packed, 0);
    PutText(packed, kMinimalIni);
    Store(stored_, packed);
    ASSERT_TRUE(data_.LoadFromCompressedStoredSkin(&stored_)) << c.version << data_.LastLoadError;
    TBitmap* pictures[] = {&data_.Picture, &data_.InactivePicture, &data_.Mask, &data_.RollUpPicture,
                           &data_.RollUpMask};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pictures[i]->Width(), c.widths[std::size_t(i)]) << c.version << " " << i;
    EXPECT_EQ(data_.skinname, "raw");
    EXPECT_EQ(data_.borderwidth, 2);
  }
}

TEST_F(SkinDataStored, NonzeroRecordByteMeansEmpty) {
  Bytes packed;
  PutI32(packed, 0);
  // A record byte of 2, not 0, marks the picture record empty, and no bitmap follows it.
  packed.push_back(2);
  // The mask record: byte 0, then its bitmap.
  packed.push_back(0);
  PutBmp(packed, 6, 6, 1);
  // One active picture. Active pictures carry no record byte, so the bitmap follows the count
  // directly.
  PutI32(packed, 1);
  PutBmp(packed, 9, 4, 2);
  PutText(packed, kMinimalIni);
  Store(stored_, packed);
  ASSERT_TRUE(data_.LoadFromCompressedStoredSkin(&stored_)) << data_.LastLoadError;
  EXPECT_TRUE(data_.Picture.Empty());
  EXPECT_EQ(data_.Mask.Width(), 6);
  ASSERT_EQ(data_.ActivePictures.size(), 1u);
  EXPECT_EQ(data_.ActivePictures[0]->Width(), 9);
}

TEST_F(SkinDataStored, IniWithoutActivePicturesStoresCountZero) {
  folder_.WriteBmp("p.bmp", 4, 4);
  folder_.WriteText("Min.ini", kMinimalIni);
  ASSERT_TRUE(stored_.LoadFromSkinIniFile(folder_.Path("Min.ini")));
  TMemoryStream packed;
  DecompressSkinStream(packed, stored_.PackedStream);
  const Bytes b = Contents(packed);
  // The same 4 x 4 picture as p.bmp, encoded again only to learn its file length.
  const Bytes bmp = WriteBmp(TSkinFolder::Solid(4, 4));
  // version, picture record, four empty records, count 0, then the ini.
  const std::size_t countAt = 4 + 1 + bmp.size() + 4;
  ASSERT_GT(b.size(), countAt + 4);
  // The builder writes version 2, so all five records appear.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(Bytes(b.begin() + 5 + std::ptrdiff_t(bmp.size()), b.begin() + std::ptrdiff_t(countAt)),
            (Bytes{1, 1, 1, 1}));
  EXPECT_EQ(Bytes(b.begin() + std::ptrdiff_t(countAt), b.begin() + std::ptrdiff_t(countAt) + 4), (Bytes{0, 0, 0, 0}));
  // The ini text is stored byte for byte, CRLF line ends included.
  EXPECT_EQ(std::string(b.begin() + std::ptrdiff_t(countAt) + 4, b.end()), kMinimalIni);
}

// Every malformed, cut-short or incomplete stored skin is refused before
// the load begins, so the skin in use stays.
TEST_F(SkinDataStored, MalformedPackedStreamsFailKeepingTheSkinInUse) {
  const auto head = [](std::int32_t version) {
    Bytes b;
    PutI32(b, version);
    return b;
  };
  std::vector<std::pair<const char*, Bytes>> cases;
  {
    // What follows is a whole stored skin as version 0 lays it out (no
    // picture, no mask), which is how a reader that let version 4 pass
    // would take it: only the version refuses it.
    Bytes b = head(4);
    b.push_back(1);
    b.push_back(1);
    PutI32(b, 0);
    PutText(b, kMinimalIni);
    cases.push_back({"version above 3", b});
  }
  // No bytes at all: not even a version can be read.
  cases.push_back({"empty", {}});
  {
    Bytes b = head(0);
    b.push_back(0);
    PutBmp(b, 4, 4, 1);
    // Drops the last 10 bytes of the only bitmap.
    b.resize(b.size() - 10);
    cases.push_back({"truncated bitmap", b});
  }
  {
    Bytes b = head(0);
    b.push_back(0);
    // A row more than the pixel limit holds, far within the byte budget,
    // and the rest of a whole stored skin after it: only the pixel limit
    // refuses it.
    static_assert(kMaxSkinPicturePixels == std::uint64_t{8192} * 8192);
    static_assert(std::uint64_t{8193} * 8192 * 4 < kMaxSkinPictureBytes);
    // Run-length coding keeps the file small even though its size is 8192 x 8193.
    const Bytes big = TSkinFolder::RunLengthBmp(8192, 8193);
    b.insert(b.end(), big.begin(), big.end());
    b.push_back(1);  // no mask
    PutI32(b, 0);
    PutText(b, kMinimalIni);
    cases.push_back({"picture beyond the pixel limit", b});
  }
  {
    Bytes b = head(0);
    b.push_back(1);
    b.push_back(1);
    // Claims a billion active pictures, but no bitmap follows the count.
    PutI32(b, 1000000000);
    PutText(b, kMinimalIni);
    cases.push_back({"active count beyond the data", b});
  }
  {
    Bytes b = head(0);
    b.push_back(1);
    b.push_back(1);
    PutI32(b, 2);
    PutBmp(b, 3, 3, 1);
    PutBmp(b, 3, 3, 1);
    // Cuts 20 bytes off the end, so only the second of the two 3 x 3 active pictures is
    // incomplete.
    b.resize(b.size() - 20);
    cases.push_back({"last active picture short", b});
  }
  {
    Bytes b = head(0);
    b.push_back(0);
    PutBmp(b, 4, 4, 1);
    b.push_back(1);
    PutI32(b, 0);
    // Every binary part is whole, but no ini text follows the count.
    cases.push_back({"ends before the ini", b});
  }
  {
    Bytes b = head(0);
    b.push_back(1);
    b.push_back(1);
    PutI32(b, 0);
    const std::string text = kMinimalIni;
    // Keeps only [VERSION], [PICTURES] and [FORMINFO]; the two description sections the load
    // requires are gone.
    PutText(b, text.substr(0, text.find("[SKINOBJECTS]")));
    cases.push_back({"ini cut before the description sections", b});
  }
  {
    Bytes b = head(0);
    b.push_back(1);
    b.push_back(1);
    PutI32(b, 0);
    // Adds a line whose value alone is kMaxLineBytes long, so the whole line is over the ini
    // reader's limit.
    PutText(b, std::string(kMinimalIni) + "[x]\r\nk=" + std::string(TCustomIniFile::kMaxLineBytes, 'v') + "\r\n");
    cases.push_back({"ini line over the limit", b});
  }
  // A skin is put in use first, so each refusal can be seen to keep it.
  ASSERT_TRUE(data_.LoadFromFile(folder_.Path("Skin.ini"))) << data_.LastLoadError;
  for (const auto& [what, packed] : cases) {
    Store(stored_, packed);
    // Cleared per case so ExpectOldSkinKept sees only this case's broadcasts.
    messages_.clear();
    EXPECT_FALSE(data_.LoadFromCompressedStoredSkin(&stored_)) << what;
    ExpectOldSkinKept(what);
  }
}

TEST_F(SkinDataStored, CorruptOrCutCompressedDataFailsKeepingTheSkinInUse) {
  ASSERT_TRUE(stored_.LoadFromSkinIniFile(folder_.Path("Skin.ini")));
  // The compressed bytes of a good pack, cut short for the last two cases.
  const Bytes whole = Contents(stored_.PackedStream);
  const Bytes corrupt[] = {{0x78, 0x20, 0, 0, 0, 1, 3, 0},
                           {0x78, 0x9C, 0xFF, 0xFF},
                           {1, 2, 3},
                           Bytes(whole.begin(), whole.end() - 40),  // cut short: a valid prefix
                           Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2))};
  ASSERT_TRUE(data_.LoadFromFile(folder_.Path("Skin.ini"))) << data_.LastLoadError;
  for (const Bytes& bytes : corrupt) {
    stored_.PackedStream.Clear();
    // Written straight into PackedStream, bypassing Store, so the decompressor sees these bytes as
    // they are.
    stored_.PackedStream.WriteBuffer(bytes.data(), std::int64_t(bytes.size()));
    messages_.clear();
    EXPECT_FALSE(data_.LoadFromCompressedStoredSkin(&stored_));
    ExpectOldSkinKept(std::to_string(bytes.size()) + " bytes");
  }
}

// A value that cannot be read only shows part-way: the load ends cleared,
// with nothing of the failed skin left, the version texts included.
TEST_F(SkinDataStored, AValueThatCannotBeReadFailsPartWayAndClearsEverything) {
  Bytes b;
  PutI32(b, 0);
  b.push_back(0);
  PutBmp(b, 4, 4, 1);
  b.push_back(1);
  PutI32(b, 0);
  std::string text = kMinimalIni;
  // Adds an area whose rectangle has two numbers instead of four; it is a value read only once the
  // load is under way.
  text += "[SKINAREAS]\r\ncount=1\r\n0=top:1,2\r\n[CURSORS]\r\nstartcursorindex=9\r\n";
  PutText(b, text);
  Store(stored_, b);
  ASSERT_TRUE(data_.LoadFromFile(folder_.Path("Skin.ini"))) << data_.LastLoadError;
  messages_.clear();
  // Unlike the refusals above, this failure comes after BEFORELOAD went out. The old skin is
  // already gone, so the data ends empty and all three messages are sent.
  EXPECT_FALSE(data_.LoadFromCompressedStoredSkin(&stored_));
  EXPECT_TRUE(data_.Empty);
  EXPECT_FALSE(data_.SkinLoading);
  EXPECT_TRUE(data_.Picture.Empty());
  EXPECT_TRUE(data_.SkinControls.empty());
  for (const std::string* text : {&data_.skinname, &data_.skinauthor, &data_.authoremail, &data_.authorurl,
                                  &data_.skincomments})
    EXPECT_EQ(*text, "");
  // Numeric fields are reset too, not left over from the skin that was in use.
  EXPECT_EQ(data_.borderwidth, 0);
  EXPECT_EQ(messages_, (std::vector<unsigned>{SKINMSG_BEFORELOAD, SKINMSG_LOADED, SKINMSG_AFTERLOAD}));
}

TEST_F(SkinDataStored, CompressedFileSavesWholeOrNotAtAll) {
  ASSERT_TRUE(stored_.LoadFromSkinIniFile(folder_.Path("Skin.ini")));
  const std::string path = folder_.Path("skin.skn");
  // Writes the compressed form to disk; LoadFromCompressedFile must read back the very same packed
  // bytes.
  stored_.SaveToCompressedFile(path);
  TspCompressedStoredSkin back(nullptr);
  ASSERT_TRUE(back.LoadFromCompressedFile(path));
  EXPECT_EQ(Contents(back.PackedStream), Contents(stored_.PackedStream));

  // A save that fails mid-way leaves the old file.
  std::ifstream in(path, std::ios::binary);
  // The file's current contents, kept to show that a failed save leaves them.
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TspCompressedStoredSkin other(nullptr);
  folder_.WriteText("Min.ini", kMinimalIni);
  folder_.WriteBmp("p.bmp", 4, 4);
  ASSERT_TRUE(other.LoadFromSkinIniFile(folder_.Path("Min.ini")));
  // A SafeSave DiskSpace fault of 20 makes this save fail with EFCreateError.
  SafeSaveFaults().DiskSpace = 20;
  EXPECT_THROW(other.SaveToCompressedFile(path), EFCreateError);
  // Resets the faults so later saves are not affected.
  SafeSaveFaults() = TSafeSaveFaults{};
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);

  // A compressed file name that is a FIFO is refused without blocking.
  ASSERT_EQ(::mkfifo(folder_.Path("fifo.skn").c_str(), 0600), 0);
  EXPECT_THROW(back.LoadFromCompressedFile(folder_.Path("fifo.skn")), EFOpenError);
}

TEST_F(SkinDataStored, EmptyStoredSkinChangesNothing) {
  ASSERT_TRUE(data_.LoadFromFile(folder_.Path("Skin.ini")));
  messages_.clear();
  // A stored skin that was never filled holds nothing, so the load is refused before any message
  // is sent.
  EXPECT_FALSE(data_.LoadFromCompressedStoredSkin(&stored_));
  // A null stored skin is refused the same way.
  EXPECT_FALSE(data_.LoadFromCompressedStoredSkin(nullptr));
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(data_.Empty);
  EXPECT_EQ(data_.skinname, "Stored");
}

TEST_F(SkinDataStored, CompressedFileHeaderIsChecked) {
  ASSERT_TRUE(stored_.LoadFromSkinIniFile(folder_.Path("Skin.ini")));
  TMemoryStream file;
  stored_.SaveCompressedToStream(file);
  const Bytes good = Contents(file);
  // The file header is 8 bytes, version then size, so n is the length of everything after it.
  const std::int32_t n = std::int32_t(good.size() - 8);
  // Rebuilds the file with a chosen version and size, dropping cut bytes from its end.
  const auto with = [&](std::int32_t version, std::int32_t size, std::size_t cut = 0) {
    Bytes b;
    PutI32(b, version);
    PutI32(b, size);
    b.insert(b.end(), good.begin() + 8, good.end() - std::ptrdiff_t(cut));
    return b;
  };
  // Versions 2, 3 and -1 are accepted and 4 is refused. The size must be positive and no more than
  // the bytes that follow. A 3-byte file cannot hold the header. Each case is read from a stream
  // and from a file, and the two must agree.
  const struct {
    const char* what;
    Bytes bytes;
    bool stored;
  } cases[] = {
      {"as written", with(2, n), true},
      {"version 3", with(3, n), true},
      {"negative version", with(-1, n), true},
      {"version 4", with(4, n), false},
      {"size 0", with(2, 0), false},
      {"negative size", with(2, -5), false},
      {"size beyond the data", with(2, n, 1), false},
      {"header only", Bytes{2, 0, 0}, false},
  };
  for (const auto& c : cases) {
    TspCompressedStoredSkin other(nullptr);
    TMemoryStream in;
    in.WriteBuffer(c.bytes.data(), std::int64_t(c.bytes.size()));
    EXPECT_EQ(other.LoadCompressedFromStream(in), c.stored) << c.what;
    // A refused read leaves the skin empty.
    EXPECT_EQ(other.IsEmpty(), !c.stored) << c.what;
    folder_.WriteBytes("skin.skn", c.bytes);
    TspCompressedStoredSkin fromFile(nullptr);
    EXPECT_EQ(fromFile.LoadFromCompressedFile(folder_.Path("skin.skn")), c.stored) << c.what;
    if (c.stored) {
      EXPECT_EQ(Contents(other.PackedStream), Contents(stored_.PackedStream)) << c.what;
      EXPECT_EQ(Contents(fromFile.PackedStream), Contents(stored_.PackedStream)) << c.what;
    }
  }
  // SaveCompressedToStream writes version 2.
  EXPECT_EQ(Bytes(good.begin(), good.begin() + 4), (Bytes{2, 0, 0, 0}));
}

TEST_F(SkinDataStored, ListItemsAreNamedAndSkinPropertyRoundTrips) {
  TspCompressedSkinList list(nullptr);
  TspSkinListItem* first = list.Skins()->Add();
  list.Skins()->Add();
  TspSkinListItem* third = list.Skins()->Add();
  // Items are named spSkin plus their position at Add, and DisplayName falls back to that name.
  EXPECT_EQ(first->Name, "spSkin0");
  EXPECT_EQ(third->Name, "spSkin2");
  EXPECT_EQ(third->DisplayName(), "spSkin2");
  ASSERT_TRUE(first->StoredSkin->LoadFromSkinIniFile(folder_.Path("Skin.ini")));
  TMemoryStream property;
  // Writes first's skin through the item property, then reads it into third.
  first->WriteSkin(property);
  third->ReadSkin(property);
  EXPECT_EQ(Contents(third->StoredSkin->PackedStream), Contents(first->StoredSkin->PackedStream));

  TspCompressedSkinList copy(nullptr);
  // SetSkins gives the copy three items with the same names and packed bytes.
  copy.SetSkins(list.Skins());
  ASSERT_EQ(copy.Skins()->Count(), 3);
  EXPECT_EQ(copy.Skins()->Items(0)->Name, "spSkin0");
  EXPECT_EQ(Contents(copy.Skins()->Items(0)->StoredSkin->PackedStream),
            Contents(first->StoredSkin->PackedStream));
}

TEST_F(SkinDataStored, CompressedDataPropertyIsTheRawBytes) {
  ASSERT_TRUE(stored_.LoadFromSkinIniFile(folder_.Path("Skin.ini")));
  TMemoryStream property;
  stored_.WriteCompressedData(property);
  // The property holds exactly PackedStream's bytes, without the 8-byte header a compressed file
  // has.
  EXPECT_EQ(Contents(property), Contents(stored_.PackedStream));
  property.SetPosition(0);
  TspCompressedStoredSkin other(nullptr);
  other.ReadCompressedData(property);
  EXPECT_EQ(Contents(other.PackedStream), Contents(stored_.PackedStream));
}

TEST_F(SkinDataStored, PropertiesLoadAndIndexFollowsTheList) {
  TspCompressedSkinList list(nullptr);
  for (int i = 0; i < 3; ++i) list.Skins()->Add();
  ASSERT_TRUE(list.Skins()->Items(1)->StoredSkin->LoadFromSkinIniFile(folder_.Path("Skin.ini")));

  data_.SetSkinIndex(5);
  EXPECT_EQ(data_.SkinIndex(), 5);  // no list: just kept
  data_.SetSkinIndex(0);
  data_.SetSkinList(&list);  // entry 0 is empty: nothing loads
  EXPECT_TRUE(messages_.empty());
  // Index 5 is outside the three entries, so the index stays 0.
  data_.SetSkinIndex(5);
  EXPECT_EQ(data_.SkinIndex(), 0);
  // Entry 1 holds a skin, so selecting it loads that skin with the usual three messages.
  data_.SetSkinIndex(1);
  EXPECT_EQ(data_.SkinIndex(), 1);
  EXPECT_FALSE(data_.Empty);
  EXPECT_EQ(data_.skinname, "Stored");
  EXPECT_EQ(messages_.size(), 3u);

  {
    TspCompressedStoredSkin stored(nullptr);
    ASSERT_TRUE(stored.LoadFromSkinIniFile(folder_.Path("Skin.ini")));
    messages_.clear();
    // Setting a stored skin loads it at once.
    data_.SetCompressedStoredSkin(&stored);
    EXPECT_EQ(messages_.size(), 3u);
    EXPECT_EQ(data_.CompressedStoredSkin(), &stored);
  }
  // Leaving the block destroyed stored; the data forgets it, while the list stays set.
  EXPECT_EQ(data_.CompressedStoredSkin(), nullptr);
  EXPECT_EQ(data_.SkinList(), &list);
}

// A component in design mode, as a form designer would hold it.
class TDesignStoredSkin : public TspCompressedStoredSkin {
 public:
  // Adds csDesigning to the component state, so the file name setters act as in a form designer.
  TDesignStoredSkin() : TspCompressedStoredSkin(nullptr) { SetState(ComponentState() | csDesigning); }
  // Adds csLoading as well, as while a form is being streamed in.
  void SetFormLoading() { SetState(ComponentState() | csLoading); }
};

TEST_F(SkinDataStored, FileNamesLoadOnlyWhileDesigning) {
  TspCompressedStoredSkin running(nullptr);
  // Outside design mode the name is kept as given, and nothing is loaded.
  running.SetFileName(folder_.Path("Skin.ini"));
  EXPECT_EQ(running.FileName(), folder_.Path("Skin.ini"));
  EXPECT_TRUE(running.IsEmpty());

  TDesignStoredSkin designing;
  // While designing, setting the name loads the skin and keeps only the bare file name.
  designing.SetFileName(folder_.Path("Skin.ini"));
  EXPECT_EQ(designing.FileName(), "Skin.ini");
  ASSERT_FALSE(designing.IsEmpty());

  TMemoryStream file;
  designing.SaveCompressedToStream(file);
  folder_.WriteBytes("skin.skn", Contents(file));
  TDesignStoredSkin other;
  // The compressed file name loads the same way while designing.
  other.SetCompressedFileName(folder_.Path("skin.skn"));
  EXPECT_EQ(other.CompressedFileName(), "skin.skn");
  EXPECT_EQ(Contents(other.PackedStream), Contents(designing.PackedStream));

  TDesignStoredSkin loadingForm;
  loadingForm.SetFormLoading();
  // While the form is loading, setting the name does not load the skin.
  loadingForm.SetFileName(folder_.Path("Skin.ini"));
  EXPECT_TRUE(loadingForm.IsEmpty());
}

TEST_F(SkinDataStored, RemovedListIsForgotten) {
  auto list = std::make_unique<TspCompressedSkinList>(nullptr);
  data_.SetSkinList(list.get());
  // Destroying the list clears the data's pointer to it; with no list, a new index is simply kept.
  list.reset();
  EXPECT_EQ(data_.SkinList(), nullptr);
  data_.SetSkinIndex(7);
  EXPECT_EQ(data_.SkinIndex(), 7);
}

}  // namespace
