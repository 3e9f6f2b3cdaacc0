/*
 * Packs a skin's ini text and its BMP pictures into one compressed blob, kept in the PackedStream
 * of TspCompressedStoredSkin, and unpacks that blob into the live skin data. LoadFromSkinIniFile
 * builds the blob as a version number, five flagged picture records, a counted list of active
 * pictures and then the ini lines. The save and load methods wrap the blob in a version and size
 * header. TspSkinListItem holds one stored skin per collection entry. TspSkinData first stages a
 * blob fully into a TStagedSkin, and only after that succeeds does it replace the current skin.
 */
#include "skin/engine/SkinDataStored.h"

#include <cstring>
#include <iterator>

#include "platform/graphics/Bitmap.h"
#include "platform/rtl/text/CodePage.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/IniFiles.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/rtl/containers/StringList.h"
#include "skin/engine/SkinData.h"
#include "skin/engine/SkinDataIni.h"
#include "skin/engine/spzlibcompress.h"

namespace {

// The smallest BMP file: file header and core header.
constexpr std::int64_t kMinBmpFileBytes = 14 + 12;
// The flag byte before each of the five fixed pictures: 0 means a BMP follows, 1 means the record
// ends here.
constexpr std::uint8_t kBitmapPresent = 0;
constexpr std::uint8_t kBitmapEmpty = 1;

// The value is written low byte first on any host; 258 is written as 02 01 00 00.
void WriteI32(TStream& stream, std::int32_t value) {
  const std::uint32_t u = static_cast<std::uint32_t>(value);
  const std::uint8_t b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
  stream.WriteBuffer(b, 4);
}

// Raises EReadError when the stream ends first.
std::int32_t ReadI32(TStream& stream) {
  std::uint8_t b[4];
  stream.ReadBuffer(b, 4);
  // Bytes are joined low first, mirroring WriteI32, so 02 01 00 00 reads back as 258.
  return static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                   std::uint32_t(b[3]) << 24);
}

// False instead of raising when the stream ends first.
bool TryReadI32(TStream& stream, std::int32_t& value) {
  std::uint8_t b[4];
  // On a short read the value is left unchanged and the caller gets false.
  if (stream.Read(b, 4) != 4) return false;
  value = static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                    std::uint32_t(b[3]) << 24);
  return true;
}

// The ini's lines as they are on disk, each ended by CR LF.
void WriteIniLines(TStream& stream, const std::string& bytes) {
  // Each line ends in CR LF on output, whether the input used CR LF, a lone CR or a lone LF. For
  // example "a\r\n\r\nb" becomes "a\r\n\r\nb\r\n": empty lines are kept and a last line without an
  // end gets one. Empty input writes nothing.
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 16);
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t stop = bytes.find_first_of("\r\n", i);
    if (stop == std::string::npos) stop = bytes.size();
    out.append(bytes, i, stop - i);
    out += "\r\n";
    i = stop;
    // Skips one line end: two bytes for CR LF, one for a lone CR or LF. So "\n\r" counts as two
    // line ends.
    if (i < bytes.size()) i += (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
  }
  stream.WriteBuffer(out.data(), std::int64_t(out.size()));
}

void WriteBitmapRecord(TStream& stream, TBitmap& picture) {
  if (picture.Empty()) {
    stream.WriteBuffer(&kBitmapEmpty, 1);
    return;
  }
  stream.WriteBuffer(&kBitmapPresent, 1);
  picture.SaveToStream(stream);
}

// A BMP picture of the skin, counted against one budget for the whole skin.
void LoadBmp(const std::string& folder, const std::string& name, TBitmap& picture, std::uint64_t& budgetUsed) {
  // The one picture object is reused across calls, so it is cleared first. Otherwise an empty name
  // would write the previous picture again.
  picture.Assign(nullptr);
  if (name.empty()) return;
  // The picture gets only what is left of the skin-wide budget. Its decoded size, row bytes times
  // height, is then added to budgetUsed.
  LoadSkinPicture(ResolveSkinFile(folder, name), false, picture, kMaxSkinPictureBytes - budgetUsed);
  budgetUsed += std::uint64_t(picture.RowBytes()) * std::uint64_t(picture.Height());
}

bool DesignTime(const TComponent* c) {
  // A null component counts as not designing, and so does a component that is still loading.
  return c && (c->ComponentState() & csDesigning) && !(c->ComponentState() & csLoading);
}

}  // namespace

// --- TspCompressedStoredSkin -------------------------------------------------------

TspCompressedStoredSkin::TspCompressedStoredSkin(TComponent* AOwner) : TComponent(AOwner) {}

bool TspCompressedStoredSkin::IsEmpty() const { return const_cast<TMemoryStream&>(PackedStream).Size() == 0; }

bool TspCompressedStoredSkin::DesignTimeEdit() const { return DesignTime(this); }

void TspCompressedStoredSkin::SetFileName(const std::string& value) {
  // At design time only the bare file name is kept, while the full path is used to load the skin
  // into PackedStream; otherwise the value is only stored.
  if (DesignTimeEdit()) {
    fileName_ = ExtractFileName(value);
    LoadFromSkinIniFile(value);
  } else {
    fileName_ = value;
  }
}

void TspCompressedStoredSkin::SetCompressedFileName(const std::string& value) {
  if (DesignTimeEdit()) {
    compressedFileName_ = ExtractFileName(value);
    LoadFromCompressedFile(value);
  } else {
    compressedFileName_ = value;
  }
}

bool TspCompressedStoredSkin::LoadFromSkinIniFile(const std::string& iniPath) {
  const std::string path = NativePath(iniPath);
  // One read for both uses, so the text and the sections agree.
  const std::string text = ReadRegularFile(path, TCustomIniFile::kMaxFileBytes);
  TMemIniFile ini;
  ini.SetBytes(text);
  // A required section missing from the ini returns false before PackedStream is touched.
  if (!MissingSkinSection(ini).empty()) return false;
  const std::string folder = ExtractFilePath(path);

  // Built aside, so that a picture that fails keeps the old content.
  TMemoryStream packed;
  WriteI32(packed, kStoredSkinWriteVersion);
  TBitmap picture;
  std::uint64_t budgetUsed = 0;
  // The five records are written in the order StagePackedSkin reads them; which of them it reads
  // depends on the version number written first.
  for (const char* key : {"picture", "inactivepicture", "mask", "rolluppicture", "rollupmask"}) {
    LoadBmp(folder, ini.ReadString(kSection_PICTURES, key, ""), picture, budgetUsed);
    WriteBitmapRecord(packed, picture);
  }
  TStringList names;
  ReadSkinList(ini, kSection_PICTURES, "activepictures", &names);
  WriteI32(packed, names.Count());
  // Active pictures carry no flag byte. The reader decodes each counted one directly.
  for (int i = 0; i < names.Count(); ++i) {
    LoadBmp(folder, names[i], picture, budgetUsed);
    picture.SaveToStream(packed);
  }
  // The ini goes last, so the reader takes every byte left after the pictures as ini text.
  WriteIniLines(packed, text);

  TMemoryStream compressed;
  CompressSkinStream(packed, compressed);
  // PackedStream is cleared only after compression has returned, so an exception anywhere above
  // leaves the old blob in place.
  PackedStream.Clear();
  compressed.SetPosition(0);
  PackedStream.CopyFrom(&compressed, compressed.Size());
  return true;
}

void TspCompressedStoredSkin::SaveToCompressedFile(const std::string& path) {
  SafeSaveFile(NativePath(path), [this](TStream& out) { SaveCompressedToStream(out); });
}

// Writes the file form: version, blob size, then the compressed bytes. An empty skin writes size
// 0, which ReadCompressedFile treats as a failed load.
void TspCompressedStoredSkin::SaveCompressedToStream(TStream& stream) {
  WriteI32(stream, kStoredSkinWriteVersion);
  const std::int64_t size = PackedStream.Size();
  WriteI32(stream, static_cast<std::int32_t>(size));
  if (size > 0) stream.WriteBuffer(PackedStream.Memory(), size);
}

bool TspCompressedStoredSkin::ReadCompressedFile(TStream& stream) {
  PackedStream.Clear();
  std::int32_t version = 0, size = 0;
  // Every path that returns false leaves PackedStream empty. A version above kStoredSkinMaxVersion
  // is refused.
  if (!TryReadI32(stream, version) || version > kStoredSkinMaxVersion) return false;
  if (!TryReadI32(stream, size) || size <= 0) return false;
  // The size comes from the file: it must fit in what is there.
  const std::int64_t remaining = stream.Size() - stream.Position();
  // For example, with 100 bytes left after the header and a stored size of 120, this returns false
  // before any memory is sized.
  if (size > remaining) return false;
  PackedStream.SetSize(size);
  if (stream.Read(PackedStream.Memory(), size) != size) {
    PackedStream.Clear();
    return false;
  }
  PackedStream.SetPosition(0);
  return true;
}

bool TspCompressedStoredSkin::LoadCompressedFromStream(TStream& stream) {
  PackedStream.Clear();
  // Rewinds first, so the header is always read from the start of the stream whatever its
  // position.
  stream.SetPosition(0);
  return ReadCompressedFile(stream);
}

bool TspCompressedStoredSkin::LoadFromCompressedFile(const std::string& path) {
  PackedStream.Clear();
  const std::string name = NativePath(path);
  TRegularFileStream file(name);
  return ReadCompressedFile(file);
}

void TspCompressedStoredSkin::ReadCompressedData(TStream& stream) {
  PackedStream.Clear();
  // The raw blob is read here with no version or size header, matching WriteCompressedData. This
  // is unlike the header form of ReadCompressedFile.
  PackedStream.CopyFrom(&stream, 0);
  PackedStream.SetPosition(0);
}

void TspCompressedStoredSkin::WriteCompressedData(TStream& stream) {
  const std::int64_t size = PackedStream.Size();
  if (size > 0) stream.WriteBuffer(PackedStream.Memory(), size);
}

// --- list ----------------------------------------------------------------------------

TspSkinListItem::TspSkinListItem(TCollection* collection)
    : TCollectionItem(collection), StoredSkin(std::make_unique<TspCompressedStoredSkin>(nullptr)) {
  // Each item owns its stored skin, which has no owner component.
  NameByIndex();
}

void TspSkinListItem::NameByIndex() {
  // A negative index leaves the name as it was.
  if (Index() >= 0) Name = "spSkin" + std::to_string(Index());
}

bool TspSkinListItem::DesignTimeEdit() const {
  // Design time is judged by the component that owns the collection; with no collection it is
  // false.
  return Collection() && DesignTime(dynamic_cast<const TComponent*>(Collection()->Owner()));
}

// The blob bytes are copied into this item's own stored skin, so the two items never share one
// stream. Any source that is not a skin list item goes to the base Assign.
void TspSkinListItem::Assign(const TPersistent* source) {
  const auto* item = dynamic_cast<const TspSkinListItem*>(source);
  if (!item) {
    TCollectionItem::Assign(source);
    return;
  }
  Description = item->Description;
  Name = item->Name;
  fileName_ = item->fileName_;
  compressedFileName_ = item->compressedFileName_;
  TMemoryStream& from = item->StoredSkin->PackedStream;
  StoredSkin->PackedStream.Clear();
  if (from.Size() > 0) StoredSkin->PackedStream.WriteBuffer(from.Memory(), from.Size());
  StoredSkin->PackedStream.SetPosition(0);
}

void TspSkinListItem::SetFileName(const std::string& value) {
  if (DesignTimeEdit()) {
    fileName_ = ExtractFileName(value);
    StoredSkin->LoadFromSkinIniFile(value);
  } else {
    fileName_ = value;
  }
}

void TspSkinListItem::SetCompressedFileName(const std::string& value) {
  if (DesignTimeEdit()) {
    compressedFileName_ = ExtractFileName(value);
    StoredSkin->LoadFromCompressedFile(value);
  } else {
    compressedFileName_ = value;
  }
}

// Both ReadSkin and WriteSkin use the header form of the blob.
void TspSkinListItem::ReadSkin(TStream& stream) { StoredSkin->LoadCompressedFromStream(stream); }

void TspSkinListItem::WriteSkin(TStream& stream) { StoredSkin->SaveCompressedToStream(stream); }

TspSkinListItems::TspSkinListItems(TspCompressedSkinList* owner)
    : TCollection(CollectionItemClassOf<TspSkinListItem>(), owner) {}

void TspSkinListItems::Notify(TCollectionItem* item, TCollectionNotification action) {
  TCollection::Notify(item, action);
  auto* skin = dynamic_cast<TspSkinListItem*>(item);
  // Only added items with no name get one, after the base handling has run.
  if (action == cnAdded && skin && skin->Name.empty()) skin->NameByIndex();
}

TspCompressedSkinList::TspCompressedSkinList(TComponent* AOwner) : TComponent(AOwner), skins_(this) {}

// --- loading into the skin data ----------------------------------------------------------

// Everything of a stored skin that can be checked before the current skin
// is touched: the whole stream unpacked, every picture decoded within the
// budget and the ini parsed with its sections present.
struct TspSkinData::TStagedSkin {
  // The five fixed pictures are read in the same order as the records in the blob.
  TBitmap Picture, InactivePicture, Mask, RollUpPicture, RollUpMask;
  std::vector<std::unique_ptr<TBitmap>> ActivePictures;
  TMemIniFile Ini;
  // The budget charged while staging, carried over to pictureBytes_ on apply.
  std::uint64_t PictureBytes = 0;
};

bool TspSkinData::LoadFromCompressedStoredSkin(TspCompressedStoredSkin* stored) {
  // A null or empty stored skin fails at once without staging.
  if (!stored || stored->IsEmpty()) return false;
  // A stored skin that is damaged, cut short or incomplete fails like a
  // missing ini: the skin in use stays and no message is sent.
  std::unique_ptr<TStagedSkin> staged;
  if (!Attempt([&] { staged = StagePackedSkin(stored->PackedStream); })) return false;
  return RunLoad([&] { ApplyStagedSkin(*staged); });
}

void TspSkinData::ReadPackedPicture(TStream& stream, TBitmap& picture) {
  TBmpReadLimits limits;
  // Each picture may use only what is left of the skin-wide byte budget and at most
  // kMaxSkinPicturePixels pixels. Its decoded size is charged after it loads.
  limits.MaxBytes = PictureBytesLeft();
  limits.MaxPixels = kMaxSkinPicturePixels;
  picture.LoadFromStream(stream, limits);
  ChargePictureBytes(std::uint64_t(picture.RowBytes()) * std::uint64_t(picture.Height()));
}

std::unique_ptr<TspSkinData::TStagedSkin> TspSkinData::StagePackedSkin(TStream& packed) {
  auto staged = std::make_unique<TStagedSkin>();
  // Resetting the counter makes the budget cover this one skin's pictures.
  pictureBytes_ = 0;
  TMemoryStream data;
  DecompressSkinStream(data, packed, kMaxInflatedSkinBytes, true);
  data.SetPosition(0);

  const std::int32_t version = ReadI32(data);
  if (version > kStoredSkinMaxVersion) throw EReadError("Unsupported stored skin version");
  const auto record = [&](TBitmap& picture) {
    std::uint8_t flag = kBitmapEmpty;
    data.ReadBuffer(&flag, 1);
    if (flag == kBitmapPresent) ReadPackedPicture(data, picture);
  };
  record(staged->Picture);
  // Version 2 reads all five records; version 3 reads picture, inactive picture and mask; version
  // 1 reads picture, mask and both roll-up records. Any other version reads only picture and mask.
  if (version == 2 || version == 3) record(staged->InactivePicture);
  record(staged->Mask);
  if (version == 1 || version == 2) {
    record(staged->RollUpPicture);
    record(staged->RollUpMask);
  }

  const std::int32_t count = ReadI32(data);
  // Each picture takes at least a minimal BMP file of what is left.
  if (count > (data.Size() - data.Position()) / kMinBmpFileBytes)
    throw EReadError("Stored skin holds fewer pictures than it counts");
  for (std::int32_t i = 0; i < count; ++i) {
    staged->ActivePictures.push_back(std::make_unique<TBitmap>());
    ReadPackedPicture(data, *staged->ActivePictures.back());
  }

  const std::int64_t rest = data.Size() - data.Position();
  // Everything after the pictures is taken as the ini text, the CR LF lines WriteIniLines wrote.
  staged->Ini.SetBytes(std::string(static_cast<const char*>(data.Memory()) + data.Position(), std::size_t(rest)));
  const std::string missing = MissingSkinSection(staged->Ini);
  if (!missing.empty()) throw EReadError("Stored skin lacks the section " + missing);
  staged->PictureBytes = pictureBytes_;
  return staged;
}

void TspSkinData::ApplyStagedSkin(TStagedSkin& staged) {
  // Runs only on a fully staged skin. The old content is cleared first, and every picture and ini
  // value below then comes from the staged copy.
  ClearAll();
  Picture.Assign(&staged.Picture);
  InactivePicture.Assign(&staged.InactivePicture);
  Mask.Assign(&staged.Mask);
  RollUpPicture.Assign(&staged.RollUpPicture);
  RollUpMask.Assign(&staged.RollUpMask);
  // The active pictures are moved, so the staged skin is left without them.
  ActivePictures = std::move(staged.ActivePictures);
  pictureBytes_ = staged.PictureBytes;

  const TMemIniFile& ini = staged.Ini;
  skinname = ini.ReadString(kSection_VERSION, "skinname", "");
  skinauthor = ini.ReadString(kSection_VERSION, "skinauthor", "");
  authoremail = ini.ReadString(kSection_VERSION, "authoremail", "");
  authorurl = ini.ReadString(kSection_VERSION, "authorurl", "");
  skincomments = ini.ReadString(kSection_VERSION, "skincomments", "");
  PictureName = ini.ReadString(kSection_PICTURES, "picture", "");
  MaskName = ini.ReadString(kSection_PICTURES, "mask", "");
  RollUpPictureName = ini.ReadString(kSection_PICTURES, "rolluppicture", "");
  RollUpMaskName = ini.ReadString(kSection_PICTURES, "rollupmask", "");
  ReadSkinList(ini, kSection_PICTURES, "activepictures", &ActivePictureNames);

  LoadFormInfo(ini);
  PopupWindow.LoadFromIni(ini);
  HintWindow.LoadFromIni(ini);
  SkinColors.LoadFromIni(ini);
  LoadSkinAreas(ini);
  LoadSkinObjects(ini);
  LoadSkinControls(ini);
}
