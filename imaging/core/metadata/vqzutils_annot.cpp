/*
 * Reads and writes the annotation block: a run of blocks, each headed by a 32-bit type and size,
 * where type 5 holds a mark's 164 attribute bytes and types 2 and 6 hold named data for the whole
 * set or the current mark. ReadImagingAnnotations gathers named data into an AnnotCollection until
 * the next attributes block, then AnnotFinishMark turns the previous attributes and collection
 * into an object. WriteImagingAnnotations emits the same layout through AnnotWriter, which
 * back-fills each named block's data size. The file also holds the mark accessors, the list
 * operations and the ICC byte holder.
 */
#include "imaging/core/metadata/vqzutils_annot.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "imaging/core/colour/pictoraproc_frames.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/core/Exceptions.h"

namespace {

// Block type codes: 2 for named blocks of the whole set, 5 for a mark's attributes, 6 for named
// blocks of the current mark.
constexpr std::uint32_t annotDefaultBlock = 2;
constexpr std::uint32_t annotMarkAttributes = 5;
constexpr std::uint32_t annotMarkBlock = 6;
constexpr int annotFontHeightOffset = 48;
// What every named block's size field holds: the name and the data size.
constexpr std::uint32_t annotNamedHeaderSize = 12;
// The type-1 OiAnoDat record: eight 32-bit integers (32 bytes), then 24 zero bytes.
constexpr std::size_t annotRecordSize = 56;

// Little-endian whatever the host order; the caller must have four readable bytes at p.
std::int32_t AnnotGet32(const Byte* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                   (std::uint32_t(p[3]) << 24));
}
void AnnotSet32(Byte* p, std::int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = Byte(std::uint32_t(v) >> (8 * i));
}

// Falls back to 96 when no memory DC can be made or the capability is 0 or less.
int AnnotDeviceResolution(int index) {
  HDC dc = CreateCompatibleDC(nullptr);
  const int value = dc ? GetDeviceCaps(dc, index) : 0;
  if (dc) DeleteDC(dc);
  return value > 0 ? value : 96;
}

// The named blocks of one mark (or of the whole set), as far as they shape
// the marks: the others are read and dropped.
struct AnnotCollection {
  // Set even when no point fits the block, so an empty list still replaces the mark's points.
  bool HasPoints = false;
  std::vector<TPoint> Points;
  bool HasText = false;
  std::uint32_t CreationScale = 0;
  std::string Text;
  // Points into the block being read, not a copy, so it is only valid during
  // ReadImagingAnnotations.
  const Byte* Dib = nullptr;
  std::size_t DibLength = 0;
};

// Text of a block: up to its zero terminator or the block's end.
std::string AnnotText(const Byte* p, std::size_t n) {
  const void* zero = std::memchr(p, 0, n);
  return std::string(reinterpret_cast<const char*>(p), zero ? static_cast<const Byte*>(zero) - p : n);
}

// markType is the type from the latest attributes block; name is the block name cut at its first
// zero, so padded names still match.
void AnnotStore(AnnotCollection& c, std::string_view name, const Byte* p, std::size_t n, std::int32_t markType) {
  if (name == "OiAnoDat") {
    // Types 1, 2 and 12 carry a resolution record, which nothing uses.
    if ((markType == 3 || markType == 4) && n >= 8) {
      const std::uint32_t count = static_cast<std::uint32_t>(AnnotGet32(p + 4));
      // Only the points the block holds.
      const std::size_t kept = std::min<std::size_t>(count, (n - 8) / 8);
      c.HasPoints = true;
      c.Points.resize(kept);
      for (std::size_t i = 0; i < kept; ++i)
        c.Points[i] = TPoint{AnnotGet32(p + 8 + 8 * i), AnnotGet32(p + 12 + 8 * i)};
    }
  } else if (name == "OiAnText") {
    if (n >= 16) {
      c.HasText = true;
      // OiAnText layout: scale at offset 8, text from offset 16.
      c.CreationScale = static_cast<std::uint32_t>(AnnotGet32(p + 8));
      c.Text = AnnotText(p + 16, n - 16);
    }
  } else if (name == "OiDIB") {
    c.Dib = p;
    c.DibLength = n;
  }
}

void AnnotFinishMark(TVQImagingAnnot& annot, const std::array<Byte, TVQImagingObject::AttributesSize>& attributes,
                     const AnnotCollection& c) {
  auto object = std::make_unique<TVQImagingObject>();
  object->Attributes = attributes;
  const std::int32_t type = object->MarkType();
  // The all-zero attributes before the first type-5 block give type 0, so the first and any empty
  // final call add nothing.
  if (type < 1) return;
  if ((type == 3 || type == 4) && c.HasPoints) object->Points = c.Points;
  if (type >= 7 && type <= 10 && c.HasText) {
    object->Text = c.Text;
    // A scale of 0 would divide by zero: the height is then kept.
    if (c.CreationScale) {
      // With scale 750 at 96 dpi, the factor is 96 / 96 = 1, so a font height of 12 becomes -12.
      const double height = (72000.0 / c.CreationScale) / AnnotScreenResolutionY() * -double(object->FontHeight());
      const double rounded = std::nearbyint(height);
      // Clamped because the scaled double can leave the 32-bit range.
      object->SetFontHeight(rounded >= 2147483647.0    ? INT32_MAX
                            : rounded <= -2147483648.0 ? INT32_MIN
                                                       : static_cast<std::int32_t>(rounded));
    }
  }
  if (type == 1 && c.Dib) {
    auto image = std::make_unique<TVQBitmap>();
    try {
      // A picture that fails to decode is left out; the unique_ptr frees the partial bitmap and
      // the mark is still added.
      FrameToBitmap(c.Dib, c.DibLength, image.get());
      object->Image = std::move(image);
    } catch (const EInvalidGraphic&) {
    } catch (const EOutOfMemory&) {
    }
  }
  annot.Add(std::move(object));
}

// Appends little-endian integers, names and blocks.
class AnnotWriter {
 public:
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(Byte(v >> (8 * i)));
  }
  void Raw(const void* p, std::size_t n) {
    const Byte* b = static_cast<const Byte*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  // Starts a named block; its data follows, then End fills in its size.
  void Begin(std::uint32_t type, const char* name) {
    U32(type);
    // Written as 12 (8 name bytes plus the 4-byte size), matching the narrow layout the reader
    // picks when the flag at offset 4 is nonzero.
    U32(annotNamedHeaderSize);
    char padded[8] = {};
    // Names must be at most 8 characters; an 8-character name is stored without a terminator.
    std::memcpy(padded, name, std::strlen(name));
    Raw(padded, 8);
    // Only one block can be open at a time: a second Begin before End would overwrite this
    // position.
    sizeAt_ = bytes_.size();
    U32(0);
  }
  void End() {
    // Counts only the bytes written after the size field.
    const std::size_t n = bytes_.size() - sizeAt_ - 4;
    for (int i = 0; i < 4; ++i) bytes_[sizeAt_ + std::size_t(i)] = Byte(n >> (8 * i));
  }
  void TextBlock(std::uint32_t type, const char* name, const std::string& text) {
    Begin(type, name);
    // The terminator is written and counted in the block's size.
    Raw(text.c_str(), text.size() + 1);
    End();
  }
  std::vector<Byte>& Bytes() { return bytes_; }

 private:
  std::vector<Byte> bytes_;
  std::size_t sizeAt_ = 0;
};

}  // namespace

// ---- TVQImagingObject ---------------------------------------------------------------

std::int32_t TVQImagingObject::MarkType() const { return AnnotGet32(Attributes.data()); }
void TVQImagingObject::SetMarkType(std::int32_t type) { AnnotSet32(Attributes.data(), type); }
std::int32_t TVQImagingObject::FontHeight() const { return AnnotGet32(Attributes.data() + annotFontHeightOffset); }
void TVQImagingObject::SetFontHeight(std::int32_t height) {
  AnnotSet32(Attributes.data() + annotFontHeightOffset, height);
}

// ---- TVQImagingAnnot -------------------------------------------------------------------

TVQImagingObject* TVQImagingAnnot::Items(int index) const {
  // Indices run from 0 to Count() - 1.
  if (index < 0 || index >= Count())
    throw EListError("Annotation index out of bounds (" + std::to_string(index) + ")");
  return objects_[static_cast<std::size_t>(index)].get();
}

int TVQImagingAnnot::Add(std::unique_ptr<TVQImagingObject> object) {
  objects_.push_back(std::move(object));
  return Count() - 1;
}

void TVQImagingAnnot::Assign(const TVQImagingAnnot* source) {
  // Without this guard, Clear would destroy the source's objects before they are copied.
  if (source == this) return;
  Clear();
  if (!source) return;
  for (const auto& from : source->objects_) {
    auto object = std::make_unique<TVQImagingObject>();
    object->Attributes = from->Attributes;
    object->Points = from->Points;
    object->Text = from->Text;
    // A separate bitmap per copy, so the two lists never share an image.
    if (from->Image) {
      object->Image = std::make_unique<TVQBitmap>();
      object->Image->Assign(from->Image.get());
    }
    objects_.push_back(std::move(object));
  }
}

// ---- the annotation block ------------------------------------------------------------

int AnnotScreenResolutionX() {
  // Queried once per process on first use and cached in a function-local static.
  static const int value = AnnotDeviceResolution(LOGPIXELSX);
  return value;
}

int AnnotScreenResolutionY() {
  static const int value = AnnotDeviceResolution(LOGPIXELSY);
  return value;
}

void ReadImagingAnnotations(TVQImagingAnnot* annot, const void* data, Int64 length) {
  // A block shorter than its 8-byte header appends nothing.
  if (!annot || !data || length < 8) return;
  const Byte* p = static_cast<const Byte*>(data);
  const std::size_t n = static_cast<std::size_t>(length);
  // A nonzero flag means 12-byte named headers (name and size); zero means 16 bytes, whose last 4
  // are skipped.
  const bool wideIntegers = AnnotGet32(p + 4) != 0;
  AnnotCollection defaults, current;
  std::array<Byte, TVQImagingObject::AttributesSize> attributes{};
  std::size_t at = 8;
  // at never passes n, because every advance is checked against the remaining bytes first, so n -
  // at cannot wrap.
  while (n - at >= 8) {
    const std::uint32_t type = static_cast<std::uint32_t>(AnnotGet32(p + at));
    const std::uint32_t size = static_cast<std::uint32_t>(AnnotGet32(p + at + 4));
    at += 8;
    if (type == annotMarkAttributes) {
      if (n - at < attributes.size()) break;
      // The previous mark must be finished before its attributes are overwritten.
      AnnotFinishMark(*annot, attributes, current);
      current = AnnotCollection{};
      std::memcpy(attributes.data(), p + at, attributes.size());
      at += attributes.size();
    } else if (type == annotDefaultBlock || type == annotMarkBlock) {
      const std::size_t fields = wideIntegers ? 12 : 16;
      if (n - at < fields) break;
      const std::string name = AnnotText(p + at, 8);
      const std::uint32_t dataSize = static_cast<std::uint32_t>(AnnotGet32(p + at + 8));
      at += fields;
      // Compared against what remains rather than adding to at, so a huge size cannot overflow.
      if (dataSize > n - at) break;
      AnnotStore(type == annotDefaultBlock ? defaults : current, name, p + at, dataSize,
                 AnnotGet32(attributes.data()));
      at += dataSize;
    } else {
      // A block this reader does not know is skipped whole, by its size.
      if (size > n - at) break;
      at += size;
    }
  }
  // Finishes the last mark, also when the loop ended early on a truncated block.
  AnnotFinishMark(*annot, attributes, current);
}

void WriteImagingAnnotations(const TVQImagingAnnot* annot, Byte*& data, Int64& length) {
  // Reset first so an empty or null list yields nullptr and 0.
  data = nullptr;
  length = 0;
  if (!annot || annot->Count() == 0) return;
  const int dpiX = AnnotScreenResolutionX(), dpiY = AnnotScreenResolutionY();
  AnnotWriter w;
  w.U32(0);
  // The flag that selects the 12-byte named headers AnnotWriter::Begin writes.
  w.U32(1);
  w.TextBlock(annotDefaultBlock, "OiGroup", "0");
  w.TextBlock(annotDefaultBlock, "OiIndex", "1");
  for (int i = 0; i < annot->Count(); ++i) {
    const TVQImagingObject* object = annot->Items(i);
    w.U32(annotMarkAttributes);
    w.U32(TVQImagingObject::AttributesSize);
    w.Raw(object->Attributes.data(), object->Attributes.size());
    const std::int32_t type = object->MarkType();
    if (type == 1) {
      w.Begin(annotMarkBlock, "OiAnoDat");
      // Eight integers make the first 32 bytes of the 56-byte record; the zeros fill the rest.
      for (std::int32_t v : {1, 1000, dpiX, dpiY, dpiX, dpiY, 0, 0}) w.U32(static_cast<std::uint32_t>(v));
      const Byte zeros[annotRecordSize - 32] = {};
      w.Raw(zeros, sizeof zeros);
      w.End();
      // A mark without a picture has nothing to embed.
      if (object->Image) {
        // For a format BitmapToDib does not pack, the block holds the header alone with bit count
        // 0.
        HGLOBAL block = BitmapToDib(object->Image.get());
        w.Begin(annotMarkBlock, "OiDIB");
        w.Raw(GlobalLock(block), GlobalSize(block));
        GlobalUnlock(block);
        GlobalFree(block);
        w.End();
      }
    } else if (type == 3 || type == 4) {
      w.Begin(annotMarkBlock, "OiAnoDat");
      // The count is written twice; the reader takes it from offset 4.
      w.U32(static_cast<std::uint32_t>(object->Points.size()));
      w.U32(static_cast<std::uint32_t>(object->Points.size()));
      for (const TPoint& pt : object->Points) {
        w.U32(static_cast<std::uint32_t>(pt.X));
        w.U32(static_cast<std::uint32_t>(pt.Y));
      }
      w.End();
    } else if (type >= 7 && type <= 10) {
      w.Begin(annotMarkBlock, "OiAnText");
      w.U32(0);
      w.U32(1000);
      // At 96 dpi this is 750, which the reader turns back into a factor of 1.
      w.U32(static_cast<std::uint32_t>(72000 / dpiY));
      w.U32(static_cast<std::uint32_t>(object->Text.size()));
      w.Raw(object->Text.c_str(), object->Text.size() + 1);
      w.End();
    }
    w.TextBlock(annotMarkBlock, "OiGroup", "0");
    w.TextBlock(annotMarkBlock, "OiIndex", std::to_string(i));
  }
  std::vector<Byte>& bytes = w.Bytes();
  // The caller frees this with delete[].
  data = new Byte[bytes.size()];
  std::memcpy(data, bytes.data(), bytes.size());
  length = static_cast<Int64>(bytes.size());
}

// ---- TVQICC ------------------------------------------------------------------------------

void TVQICC::LoadFromBuffer(const void* data, Int64 length) {
  // Cleared first, so null data or a non-positive length leaves the holder empty.
  Clear();
  if (!data || length < 1) return;
  const Byte* p = static_cast<const Byte*>(data);
  data_.assign(p, p + length);
}

void TVQICC::Clear() {
  data_.clear();
  // Releases the capacity as well as the contents.
  data_.shrink_to_fit();
  // Only zeroed here, not released.
  Transform = InputProfile = OutputProfile = nullptr;
  TransformReady = false;
}

void TVQICC::Assign(const TVQICC* other) {
  if (other == this) return;
  Clear();
  // Only the bytes are copied; the transform fields stay cleared.
  if (other) data_ = other->data_;
}
