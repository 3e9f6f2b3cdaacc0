// Saving and loading the image view's selection: its sizes, outline points,
// boxes and the mask's rows in one little-endian record without a header.
// A load reads the whole record into temporaries, checking every count
// against the bytes that remain, and takes it only when all of it is sound.
#include <algorithm>
#include <cstring>

#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/rtl/files/Streams.h"

namespace {

void PvssPut32(TStream* s, int v) {
  const std::uint32_t u = std::uint32_t(v);
  const Byte b[4] = {Byte(u), Byte(u >> 8), Byte(u >> 16), Byte(u >> 24)};
  s->WriteBuffer(b, 4);
}

void PvssPut8(TStream* s, bool v) {
  const Byte b = v ? 1 : 0;
  s->WriteBuffer(&b, 1);
}

// Reads from a stream, counting what is left; any short read or bad value
// marks the whole record as refused.
struct TPvssReader {
  TStream* s;
  std::int64_t left;
  bool ok = true;
  bool Bytes(void* to, std::int64_t n) {
    if (!ok || n < 0 || n > left || s->Read(to, n) != n) return ok = false;
    left -= n;
    return true;
  }
  int I32() {
    Byte b[4] = {};
    if (!Bytes(b, 4)) return 0;
    return int(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
               std::uint32_t(b[3]) << 24);
  }
  int Flag() {
    Byte b = 0;
    if (!Bytes(&b, 1)) return 0;
    if (b > 1) ok = false;
    return b;
  }
};

}  // namespace

void TPictoraView::SaveSelectionToStream(TStream* stream) {
  if (!stream) return;
  const TVQSelectionPolygon* rec = selection_.get();
  PvssPut32(stream, mask_->Width());
  PvssPut32(stream, mask_->Height());
  PvssPut32(stream, rec->Count());
  std::vector<Byte> points(std::size_t(rec->Count()) * 8);
  for (int i = 0; i < rec->Count(); ++i) {
    const TPoint& pt = rec->Points[std::size_t(i)];
    const std::uint32_t x = std::uint32_t(pt.X), y = std::uint32_t(pt.Y);
    Byte* p = points.data() + std::size_t(i) * 8;
    for (int k = 0; k < 4; ++k) p[k] = Byte(x >> (8 * k)), p[4 + k] = Byte(y >> (8 * k));
  }
  if (!points.empty()) stream->WriteBuffer(points.data(), std::int64_t(points.size()));
  PvssPut32(stream, rec->Box.Left);
  PvssPut32(stream, rec->Box.Top);
  PvssPut32(stream, rec->Box.Right);
  PvssPut32(stream, rec->Box.Bottom);
  PvssPut8(stream, hasSelection_);
  PvssPut32(stream, mask_->BitCount());
  PvssPut32(stream, mask_->X1());
  PvssPut32(stream, mask_->Y1());
  PvssPut32(stream, mask_->X2());
  PvssPut32(stream, mask_->Y2());
  PvssPut8(stream, mask_->Full);
  const TVQMask* m = mask_.get();
  stream->WriteBuffer(m->Bits(), std::int64_t(m->RowLength()) * m->Height());
}

bool TPictoraView::LoadSelectionFromStream(TStream* stream) {
  if (!stream) return false;
  std::int64_t left = 0;
  try {
    left = stream->Size() - stream->Position();
  } catch (...) {
    return false;
  }
  TPvssReader r{stream, std::max<std::int64_t>(left, 0)};
  const int width = r.I32(), height = r.I32(), n = r.I32();
  if (!r.ok || width <= 0 || height <= 0 || n < 0 || std::int64_t(n) * 8 > r.left) return false;
  std::vector<Byte> raw(std::size_t(n) * 8);
  if (n > 0 && !r.Bytes(raw.data(), std::int64_t(raw.size()))) return false;
  TRect box;
  box.Left = r.I32(), box.Top = r.I32(), box.Right = r.I32(), box.Bottom = r.I32();
  const bool has = r.Flag() != 0;
  const int bits = r.I32();
  if (!r.ok || (bits != 1 && bits != 8)) return false;
  const int mx1 = r.I32(), my1 = r.I32(), mx2 = r.I32(), my2 = r.I32();
  const bool full = r.Flag() != 0;
  const std::int64_t rowLength = (std::int64_t(width) * bits + 31) / 32 * 4;
  if (!r.ok || rowLength * height > r.left) return false;
  auto mask = std::make_unique<TVQMask>();
  try {
    mask->AllocateBits(width, height, bits);
  } catch (...) {
    return false;
  }
  if (mask->RowLength() != rowLength || !r.Bytes(mask->Bits(), rowLength * height)) return false;
  mask->SetBox(mx1, my1, mx2, my2);
  mask->Full = full;

  // Points outside the stored mask are brought to its edges.
  std::vector<TPoint> points(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Byte* p = raw.data() + std::size_t(i) * 8;
    int x = int(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
    int y = int(std::uint32_t(p[4]) | std::uint32_t(p[5]) << 8 | std::uint32_t(p[6]) << 16 | std::uint32_t(p[7]) << 24);
    if (x == VQPolygonSeparator) {
      y = VQPolygonSeparator;
    } else {
      x = std::clamp(x, 0, width);
      y = std::clamp(y, 0, height);
    }
    points[std::size_t(i)] = TPoint{x, y};
  }
  selection_->Points.clear();
  selection_->Points.reserve(std::size_t(n) + 64);
  selection_->Points = std::move(points);
  selection_->RecomputeBox();
  (void)box;  // the box follows from the points
  mask_ = std::move(mask);
  hasSelection_ = has && !mask_->IsEmpty();
  if (!hasSelection_) {
    selection_->Clear();
    mask_->Clear();
  }
  polygonDrawing_ = lasso_ = rectDragging_ = ellipseDragging_ = movingRect_ = false;
  selGrip_ = vqNone;
  movingSel_ = -1;
  ShowSelection(true);
  Update();
  // A selection wider or higher than the image moves in only as far as it
  // must, then the mask takes the image's size.
  // (A moved rectangle's mask follows its points only below, so its box is
  // the points' box.)
  const int dx = std::min(0, imageWidth_ - 1 - mask_->X2());
  if (hasSelection_ && mask_->Width() > imageWidth_ && dx != 0) MoveSelection(dx, 0);
  const int bottom = movingRect_ ? selection_->Box.Bottom - 1 : mask_->Y2();
  const int dy = std::min(0, imageHeight_ - 1 - bottom);
  if (hasSelection_ && mask_->Height() > imageHeight_ && dy != 0) MoveSelection(0, dy);
  if (mask_->Width() != std::max(imageWidth_, 1) || mask_->Height() != std::max(imageHeight_, 1))
    mask_->Resize(std::max(imageWidth_, 1), std::max(imageHeight_, 1));
  // A rectangle moves only its points; its mask follows from them.
  if (movingRect_) {
    movingRect_ = false;
    mask_->Clear();
    SelectionToMask();
  }
  if (mask_->IsEmpty()) {
    hasSelection_ = false;
    selection_->Clear();
  }
  RefreshSelection();
  return true;
}

void TPictoraView::PushSelection() {
  auto stream = std::make_unique<TMemoryStream>();
  SaveSelectionToStream(stream.get());
  savedSelections_.push_back(std::move(stream));
}

bool TPictoraView::PopSelection() {
  if (savedSelections_.empty()) return false;
  std::unique_ptr<TStream> top = std::move(savedSelections_.back());
  savedSelections_.pop_back();
  top->SetPosition(0);
  return LoadSelectionFromStream(top.get());
}
