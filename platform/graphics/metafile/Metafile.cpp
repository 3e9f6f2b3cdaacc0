/*
 * Reads plain, placeable and enhanced metafiles into memory, checks that every record is framed
 * whole, and works out both a size in screen pixels and the source rectangle the picture covers.
 * LoadFromStream and LoadFromBytes both end in Adopt, which parses into locals and stores the
 * fields only once every check has passed. Draw then maps that source rectangle onto the target
 * rectangle through TMetafilePlayer, under the MaxRecords and MaxDrawPixels limits, and records
 * the pixels used and whether the pixel limit was reached.
 */
#include "platform/graphics/metafile/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/MetafileFormat.h"
#include "platform/graphics/metafile/MetafilePlayer.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"

namespace {

// Pixels per inch of the reference screen: an EMF frame in 0.01 mm becomes pixels as fw * 96 /
// 2540, so a 2540-unit frame is 96 pixels.
constexpr double kMetafileScreenPpi = 96;
// Logical units per inch when a placeable header gives none: twips.
constexpr int kMetafileDefaultInch = 1440;
// Sides above this many pixels are refused (about 2^30).
constexpr std::int64_t kMetafileMaxSide = std::int64_t(1) << 30;

// Rounded a * b / c, as MulDiv.
std::int64_t MetafileMulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  const std::int64_t n = a * b;
  // Rounds half away from zero, e.g. 15 * 96 / 1440: 1440 + 720 = 2160, / 1440 = 1; for -1440 the
  // result is -1.
  return (n >= 0 ? n + c / 2 : n - c / 2) / c;
}

int MetafileSide(std::int64_t v) {
  // The absolute value lets a frame with Right below Left still give its positive size.
  v = std::llabs(v);
  if (v > kMetafileMaxSide) TByteReader::Fail("Metafile picture too large");
  return int(v);
}

TEmfRect ReadEmfRect(TByteReader& r) {
  TEmfRect e;
  e.Left = r.I32();
  e.Top = r.I32();
  e.Right = r.I32();
  e.Bottom = r.I32();
  return e;
}

}  // namespace

// Consumes 22 bytes and leaves the reader at the standard WMF header; an Inch of 0 is handled
// later by Adopt.
TWmfPlaceable ReadWmfPlaceable(TByteReader& r) {
  if (r.U32() != kWmfPlaceableKey) TByteReader::Fail("Not a metafile");
  TWmfPlaceable p;
  r.U16();  // handle, unused on disk
  p.Left = r.I16();
  p.Top = r.I16();
  p.Right = r.I16();
  p.Bottom = r.I16();
  p.Inch = r.U16();
  r.U32();  // reserved
  r.U16();  // checksum: writers get it wrong often enough that it is not checked
  return p;
}

TWmfHeader ReadWmfHeader(TByteReader& r) {
  TWmfHeader h;
  h.Type = r.U16();
  h.HeaderWords = r.U16();
  h.Version = r.U16();
  h.SizeWords = r.U32();
  h.Objects = r.U16();
  h.MaxRecordWords = r.U32();
  r.U16();  // parameter count, unused
  // The check comes after all 18 header bytes are read, so a short buffer fails in the reader
  // first.
  if ((h.Type != 1 && h.Type != 2) || h.HeaderWords != kWmfHeaderSize / 2) TByteReader::Fail("Not a metafile");
  return h;
}

// The record size is checked against the minimum before the rest of the fixed header is read;
// description and palette fields are skipped.
TEmfHeader ReadEmfHeader(TByteReader& r) {
  TEmfHeader h;
  if (r.U32() != kEmrHeader) TByteReader::Fail("Not a metafile");
  const std::uint32_t size = r.U32();
  if (size < kEmfHeaderMinSize) TByteReader::Fail("Not a metafile");
  h.Bounds = ReadEmfRect(r);
  h.Frame = ReadEmfRect(r);
  h.Signature = r.U32();
  if (h.Signature != kEmfSignature) TByteReader::Fail("Not a metafile");
  h.Version = r.U32();
  h.Bytes = r.U32();
  h.Records = r.U32();
  h.Handles = r.U16();
  r.U16();  // reserved
  r.U32();  // description length
  r.U32();  // description offset
  r.U32();  // palette entries
  h.DevicePxX = r.I32();
  h.DevicePxY = r.I32();
  h.DeviceMmX = r.I32();
  h.DeviceMmY = r.I32();
  return h;
}

void TMetafile::SetWidth(int w) {
  // Changed fires only on a real change; the stored source rectangle is untouched, so Draw still
  // maps the same picture area.
  if (w == width_) return;
  width_ = w;
  Changed();
}

void TMetafile::SetHeight(int h) {
  if (h == height_) return;
  height_ = h;
  Changed();
}

bool TMetafile::CanLoad(const std::uint8_t* head, std::size_t size) const {
  if (size < 4) return false;
  // The first four bytes are read little-endian. A plain WMF starts 01 00 09 00: type 1 or 2, then
  // a header of nine words.
  const std::uint32_t first = std::uint32_t(head[0]) | (std::uint32_t(head[1]) << 8) |
                              (std::uint32_t(head[2]) << 16) | (std::uint32_t(head[3]) << 24);
  if (first == kWmfPlaceableKey || first == kEmrHeader) return true;
  // A plain WMF: type 1 or 2, then a header of nine words.
  return (head[0] == 1 || head[0] == 2) && head[1] == 0 && head[2] == 9 && head[3] == 0;
}

void TMetafile::LoadFromStream(TStream& source) {
  // A pipe or a decompressing stream: what it holds, within the bound.
  TSeekableSource seekable(source, std::int64_t(MaxBytes));
  // TSeekableSource holds at most MaxBytes; Fits is false when the source holds more, and the load
  // is refused.
  if (!seekable.Fits()) throw EInvalidGraphic("Invalid metafile size");
  TStream& stream = seekable.Stream();
  const std::int64_t left = stream.Size() - stream.Position();
  if (left <= 0 || std::uint64_t(left) > MaxBytes) throw EInvalidGraphic("Invalid metafile size");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(left));
  stream.ReadBuffer(bytes.data(), left);
  Adopt(std::move(bytes));
}

void TMetafile::LoadFromBytes(const std::uint8_t* data, std::size_t size) {
  if (size > MaxBytes) throw EInvalidGraphic("Invalid metafile size");
  Adopt(std::vector<std::uint8_t>(data, data + size));
}

// Nothing is stored until the end, so a refused file leaves the previous picture as it was.
void TMetafile::Adopt(std::vector<std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  const std::size_t size = bytes.size();
  TByteReader r(data, size);
  if (size < 4) TByteReader::Fail("Not a metafile");
  const std::uint32_t first = r.U32();
  r.Seek(0);
  bool enhanced = false;
  int width = 0, height = 0, objects = 0;
  std::size_t wmfStart = 0;
  double l = 0, t = 0, rt = 0, b = 0, pxX = 0, pxY = 0;
  // Records that run out before the end record: the file was cut short
  // (a record cut in two refuses it below).
  bool ended = false;
  if (first == kEmrHeader) {
    const TEmfHeader h = ReadEmfHeader(r);
    enhanced = true;
    objects = h.Handles;
    // Walk every record: each must be whole, four-byte aligned and inside.
    r.Seek(0);
    while (r.Left() >= 8) {
      const std::size_t at = r.Pos();
      const std::uint32_t type = r.U32(), bytes = r.U32();
      // The 8 header bytes are already consumed, hence Left() + 8: a 108-byte record is accepted
      // when 100 bytes remained after its header.
      if (bytes < 8 || bytes % 4 != 0 || bytes > r.Left() + 8) TByteReader::Fail("Damaged metafile record");
      r.Seek(at + bytes);
      if (type == kEmrEof) {
        ended = true;
        break;
      }
    }
    // Device pixels per millimetre; with no usable device size it is 96 / 25.4, about 3.78.
    pxX = h.DeviceMmX > 0 && h.DevicePxX > 0 ? double(h.DevicePxX) / h.DeviceMmX : kMetafileScreenPpi / 25.4;
    pxY = h.DeviceMmY > 0 && h.DevicePxY > 0 ? double(h.DevicePxY) / h.DeviceMmY : kMetafileScreenPpi / 25.4;
    // Frames far from any real device's resolution are taken at the screen's.
    if (pxX < 0.01 || pxX > 1e4 || pxY < 0.01 || pxY > 1e4) pxX = pxY = kMetafileScreenPpi / 25.4;
    const std::int64_t fw = std::int64_t(h.Frame.Right) - h.Frame.Left, fh = std::int64_t(h.Frame.Bottom) - h.Frame.Top;
    // E.g. a frame 5080 units wide gives MulDiv(5080, 96, 2540) = 192 pixels.
    width = MetafileSide(MetafileMulDiv(fw, std::int64_t(kMetafileScreenPpi), 2540));
    height = MetafileSide(MetafileMulDiv(fh, std::int64_t(kMetafileScreenPpi), 2540));
    if (fw != 0 && fh != 0) {
      // Frame units are 0.01 mm: divided by 100 they give millimetres, then reference pixels.
      l = h.Frame.Left / 100.0 * pxX;
      t = h.Frame.Top / 100.0 * pxY;
      rt = h.Frame.Right / 100.0 * pxX;
      b = h.Frame.Bottom / 100.0 * pxY;
    } else {
      // A frame with a zero side falls back to Bounds, whose right and bottom are inclusive, hence
      // the + 1.
      l = h.Bounds.Left;
      t = h.Bounds.Top;
      rt = double(h.Bounds.Right) + 1;
      b = double(h.Bounds.Bottom) + 1;
    }
  } else {
    bool placeable = first == kWmfPlaceableKey;
    TWmfPlaceable p;
    if (placeable) p = ReadWmfPlaceable(r);
    // Past the 22-byte placeable header when there is one, else 0; Draw plays records from here.
    wmfStart = r.Pos();
    const TWmfHeader h = ReadWmfHeader(r);
    objects = h.Objects;
    bool haveExt = false, haveOrg = false;
    double ox = 0, oy = 0, ex = 0, ey = 0;
    while (r.Left() >= kWmfRecordHeaderBytes) {
      const std::size_t at = r.Pos();
      const std::uint32_t words = r.U32();
      const std::uint16_t function = r.U16();
      // Each record's word count includes its own 3-word header, so fewer than 3 is damaged; the
      // bound adds back the header already read.
      if (words < 3 || std::uint64_t(words) * 2 > r.Left() + kWmfRecordHeaderBytes)
        TByteReader::Fail("Damaged metafile record");
      if (function == kWmfEof) {
        ended = true;
        break;
      }
      // Only the first window extent and origin records count; their parameters come y before x,
      // and 5 words are the header plus two.
      if ((function == kWmfSetWindowExt && !haveExt) || (function == kWmfSetWindowOrg && !haveOrg)) {
        if (words >= 5) {
          const double y = r.I16(), x = r.I16();
          if (function == kWmfSetWindowExt) {
            haveExt = true;
            ex = x;
            ey = y;
          } else {
            haveOrg = true;
            ox = x;
            oy = y;
          }
        }
      }
      r.Seek(at + std::uint64_t(words) * 2);
    }
    if (placeable) {
      // Inch 0 means twips: a placeable width of 1440 at 1440 per inch gives 96 pixels.
      const int inch = p.Inch ? p.Inch : kMetafileDefaultInch;
      width = MetafileSide(MetafileMulDiv(std::int64_t(p.Right) - p.Left, std::int64_t(kMetafileScreenPpi), inch));
      height = MetafileSide(MetafileMulDiv(std::int64_t(p.Bottom) - p.Top, std::int64_t(kMetafileScreenPpi), inch));
      l = p.Left;
      t = p.Top;
      rt = p.Right;
      b = p.Bottom;
    } else {
      // A plain WMF has no other size, so its first SetWindowExt is required; a negative extent
      // gives its absolute size.
      if (!haveExt) TByteReader::Fail("Metafile without a size");
      width = MetafileSide(std::int64_t(ex));
      height = MetafileSide(std::int64_t(ey));
      l = ox;
      t = oy;
      rt = ox + ex;
      b = oy + ey;
    }
  }
  data_ = std::move(bytes);
  Enhanced = enhanced;
  width_ = width;
  height_ = height;
  wmfStart_ = wmfStart;
  objects_ = objects;
  left_ = l;
  top_ = t;
  right_ = rt;
  bottom_ = b;
  pxPerMmX_ = pxX;
  pxPerMmY_ = pxY;
  // No end record met before the data ran out marks the picture as cut short.
  dataCut_ = !ended;
  Changed();
}

void TMetafile::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TMetafile*>(source);
  if (!other) {
    TGraphic::Assign(source);
    return;
  }
  // Assigning to itself changes nothing and raises no Changed.
  if (other == this) return;
  data_ = other->data_;
  Enhanced = other->Enhanced;
  // The drawing limits are copied with the data.
  MaxRecords = other->MaxRecords;
  MaxDrawPixels = other->MaxDrawPixels;
  width_ = other->width_;
  height_ = other->height_;
  wmfStart_ = other->wmfStart_;
  objects_ = other->objects_;
  left_ = other->left_;
  top_ = other->top_;
  right_ = other->right_;
  bottom_ = other->bottom_;
  pxPerMmX_ = other->pxPerMmX_;
  pxPerMmY_ = other->pxPerMmY_;
  dataCut_ = other->dataCut_;
  Changed();
}

void TMetafile::SaveToStream(TStream& stream) {
  if (data_.empty()) throw EInvalidGraphicOperation("Cannot save an empty metafile");
  stream.WriteBuffer(data_.data(), std::int64_t(data_.size()));
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
  // Reset first, so an early return reports nothing drawn and no cut.
  drawnPixels_ = 0;
  drawCut_ = false;
  if (data_.empty() || rect.Right == rect.Left || rect.Bottom == rect.Top) return;
  HDC dc = canvas.Handle();
  if (!dc) return;
  TMetafilePlayer player(dc, objects_);
  player.SetRecordLimit(MaxRecords);
  player.SetPixelLimit(MaxDrawPixels);
  const double w = double(rect.Right) - rect.Left, h = double(rect.Bottom) - rect.Top;
  if (Enhanced) {
    // The frame, in reference pixels, fills the rectangle.
    TMfMatrix m;
    const double fw = right_ - left_, fh = bottom_ - top_;
    // E.g. a frame 192 wide drawn into 384 pixels scales by 2; Dx then places the frame's left
    // edge at rect.Left.
    m.M11 = fw != 0 ? w / fw : 1;
    m.M22 = fh != 0 ? h / fh : 1;
    m.Dx = rect.Left - left_ * m.M11;
    m.Dy = rect.Top - top_ * m.M22;
    player.SetPlayback(m);
    player.SetReferenceDevice(pxPerMmX_, pxPerMmY_);
    PlayEmfRecords(data_.data(), data_.size(), player);
  } else {
    // The picture's window fills the rectangle, as a metafile played in the
    // anisotropic mode with the rectangle as viewport. Its own window
    // records move and scale that window.
    TMfMatrix m;
    m.Dx = rect.Left;
    m.Dy = rect.Top;
    player.SetPlayback(m);
    player.SetMapMode(MM_ANISOTROPIC);
    player.SetWindowOrg(left_, top_);
    // Extents equal to zero are passed as 1, so the window-to-viewport mapping stays defined.
    player.SetWindowExt(right_ != left_ ? right_ - left_ : 1, bottom_ != top_ ? bottom_ - top_ : 1);
    player.SetViewportExt(w, h);
    // Playing from wmfStart_ skips a placeable header, which is not a record.
    PlayWmfRecords(data_.data() + wmfStart_, data_.size() - wmfStart_, player);
  }
  drawnPixels_ = player.PixelsTaken();
  drawCut_ = player.PixelsSpent();
}
