#include "app/main/uMain_View.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/gdi/Gdi.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/controls/ExtCtrls.h"

const float ZoomTable[7] = {0.167f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f};

namespace {

// The unclamped display length; doubles hold every product of an int and a
// single exactly enough for Floor to see what the single holds.
double DisplayLength(int length, float zoom) { return std::floor(double(length) * double(zoom)); }

// Keeps zoom where the picture's display is 1..MaxDisplaySize on each side.
float LimitZoom(float zoom, int width, int height) {
  const int longer = std::max(width, height), shorter = std::min(width, height);
  if (!(zoom > 0.0f) || DisplayLength(shorter, zoom) < MinDisplaySize) {
    zoom = float(1.0 / shorter);
    while (DisplayLength(shorter, zoom) < MinDisplaySize) zoom = std::nextafter(zoom, 2.0f * zoom + 1.0f);
  }
  if (DisplayLength(longer, zoom) > MaxDisplaySize) {
    zoom = float(double(MaxDisplaySize) / longer);
    while (DisplayLength(longer, zoom) > MaxDisplaySize) zoom = std::nextafter(zoom, 0.0f);
  }
  return zoom;
}

}  // namespace

namespace {
std::atomic<long long> g_stretchCopies{0};
}  // namespace

long long StretchCopiesMade() { return g_stretchCopies.load(); }

namespace {

// A display's rows are touched only where it is made: a few small pages a
// row in view, where huge pages would fault in and clear 2 MiB for each.
void ViewSmallPages(const TBitmap& display) {
#if defined(__linux__)
  // Smaller blocks come from the heap, whose pages are not the display's.
  if (std::size_t(display.RowBytes()) * std::size_t(display.Height()) < (std::size_t(8) << 20)) return;
  const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(display.ScanLine(display.Height() - 1));
  const std::uintptr_t from = (start + page - 1) & ~(page - 1);
  const std::uintptr_t to = (start + std::size_t(display.RowBytes()) * std::size_t(display.Height())) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_NOHUGEPAGE);
#else
  (void)display;
#endif
}

// What StretchDIBits needs to read a 24-bit picture's rows where they are.
BITMAPINFO ViewSourceInfo(const TBitmap& source) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = source.Width();
  info.bmiHeader.biHeight = source.Height();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The picture stretched to width x height with HALFTONE into dst, whose
// (0, 0) is display pixel (left, top): only what lies on dst is computed,
// and every pixel gets the bytes a whole copy has there.
void ViewStretchInto(HDC dst, const TBitmap& source, int left, int top, int width, int height) {
  SetStretchBltMode(dst, HALFTONE);
  // The source's rows are read where they are: its canvas would make
  // pixels it shares (with the history, with the smoothing's source) its
  // own first, a copy of the whole picture.
  const BITMAPINFO info = ViewSourceInfo(source);
  StretchDIBits(dst, -left, -top, width, height, 0, 0, source.Width(), source.Height(),
                source.ScanLine(source.Height() - 1), &info, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

std::unique_ptr<TBitmap> StretchCopy(TBitmap* source, int width, int height) {
  if (!source || source->Empty()) return nullptr;
  ++g_stretchCopies;
  width = std::clamp(width, MinDisplaySize, MaxDisplaySize);
  height = std::clamp(height, MinDisplaySize, MaxDisplaySize);
  source->SetPixelFormat(pf24bit);
  auto copy = std::make_unique<TBitmap>(width, height, pf24bit);
  ViewStretchInto(copy->Canvas()->Handle(), *source, 0, 0, width, height);
  return copy;
}

// ---- TZoomedDisplay ------------------------------------------------------------------------------

TZoomedDisplay::TZoomedDisplay(TPictureHolder holder, int width, int height)
    : TBitmap(std::clamp(width, MinDisplaySize, MaxDisplaySize), std::clamp(height, MinDisplaySize, MaxDisplaySize),
              pf24bit),
      holder_(std::move(holder)),
      tiles_(std::make_shared<TTiles>()),
      remade_(std::make_shared<TRemade>()) {
  if (const TBitmap* s = holder_ ? holder_() : nullptr) {
    source_ = s;
    sourceWidth_ = s->Width();
    sourceHeight_ = s->Height();
  }
  tiles_->columns = (Width() + TileSize - 1) / TileSize;
  tiles_->rows = (Height() + TileSize - 1) / TileSize;
  tiles_->made.assign(std::size_t(tiles_->columns) * std::size_t(tiles_->rows), 0);
  tiles_->pixels = static_cast<const TBitmap&>(*this).ScanLine(Height() - 1);
  ViewSmallPages(*this);
}

std::unique_ptr<TZoomedDisplay> TZoomedDisplay::Share() const {
  auto d = std::make_unique<TZoomedDisplay>(holder_, 1, 1);
  d->ShareFrom(*this);
  d->source_ = source_;
  d->sourceWidth_ = sourceWidth_;
  d->sourceHeight_ = sourceHeight_;
  d->tiles_ = tiles_;
  d->remade_ = remade_;
  d->remadeSeen_ = remadeSeen_;
  return d;
}

TZoomedDisplay::TTiles& TZoomedDisplay::Tiles() {
  const void* at = static_cast<const TBitmap&>(*this).ScanLine(Height() - 1);
  if (tiles_->pixels != at) {
    auto own = std::make_shared<TTiles>(*tiles_);
    own->pixels = at;
    tiles_ = std::move(own);
  }
  return *tiles_;
}

const TBitmap* TZoomedDisplay::Source() const {
  const TBitmap* s = holder_ ? holder_() : nullptr;
  if (!s || s != source_ || s->Width() != sourceWidth_ || s->Height() != sourceHeight_ ||
      s->PixelFormat() != pf24bit)
    return nullptr;
  return s;
}

std::uint8_t* TZoomedDisplay::DisplayRow(int y) const {
  // Making fills in what the display stands for already, the same bytes for
  // every holder of these pixels, so it writes shared pixels in place.
  return const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(static_cast<const TBitmap&>(*this).ScanLine(y)));
}

namespace {

std::int64_t ViewFloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Display pixels [lo, hi) of an axis of dst pixels stretched from src pixels
// whose taps may read source pixels [a, b). A shrinking axis reads
// [floor(i * src / dst), ceil((i + 1) * src / dst)) for pixel i, a growing
// one the two pixels around (i + 0.5) * src / dst - 0.5: a source pixel more
// on each side, and a display pixel more, holds both.
void ViewFootprint(int src, int dst, int a, int b, int& lo, int& hi) {
  std::int64_t l = a, h = b;
  if (src != dst) {
    l = ViewFloorDiv((std::int64_t(a) - 1) * dst, src) - 1;
    h = -ViewFloorDiv(-(std::int64_t(b) + 1) * dst, src) + 1;
  }
  lo = int(std::clamp<std::int64_t>(l, 0, dst));
  hi = int(std::clamp<std::int64_t>(h, 0, dst));
}

}  // namespace

TRect TZoomedDisplay::DisplayPartOf(const TRect& picturePart) const {
  if (sourceWidth_ <= 0 || sourceHeight_ <= 0) return TRect{};
  const int a = std::clamp(picturePart.Left, 0, sourceWidth_), b = std::clamp(picturePart.Right, 0, sourceWidth_);
  const int c = std::clamp(picturePart.Top, 0, sourceHeight_), d = std::clamp(picturePart.Bottom, 0, sourceHeight_);
  if (a >= b || c >= d) return TRect{};
  TRect r;
  ViewFootprint(sourceWidth_, Width(), a, b, r.Left, r.Right);
  ViewFootprint(sourceHeight_, Height(), c, d, r.Top, r.Bottom);
  return r;
}

bool TZoomedDisplay::Remake(const TRect& displayPart) {
  if (!Source()) return false;
  const int left = std::max(displayPart.Left, 0), top = std::max(displayPart.Top, 0);
  const int right = std::min(displayPart.Right, Width()), bottom = std::min(displayPart.Bottom, Height());
  if (left >= right || top >= bottom) return true;
  remade_->tiles.push_back(
      TRect{left / TileSize, top / TileSize, (right + TileSize - 1) / TileSize, (bottom + TileSize - 1) / TileSize});
  CatchUp();
  return true;
}

void TZoomedDisplay::CatchUp() {
  if (remadeSeen_ == remade_->tiles.size()) return;
  // A display of a picture gone keeps what it has: it could not make it again.
  if (!Source()) return;
  TTiles& t = Tiles();
  for (; remadeSeen_ < remade_->tiles.size(); ++remadeSeen_) {
    const TRect& p = remade_->tiles[remadeSeen_];
    for (int r = p.Top; r < p.Bottom; ++r)
      std::fill(&t.made[std::size_t(r) * std::size_t(t.columns) + std::size_t(p.Left)],
                &t.made[std::size_t(r) * std::size_t(t.columns) + std::size_t(p.Right)], 0);
  }
}

bool TZoomedDisplay::IsMade(int x, int y) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
  CatchUp();
  const TTiles& t = Tiles();
  return t.made[std::size_t(y / TileSize) * std::size_t(t.columns) + std::size_t(x / TileSize)] != 0;
}

void TZoomedDisplay::Make(const TRect& part) {
  const int left = std::max(part.Left, 0), top = std::max(part.Top, 0);
  const int right = std::min(part.Right, Width()), bottom = std::min(part.Bottom, Height());
  if (left >= right || top >= bottom) return;
  const TBitmap* source = Source();
  if (!source) return;
  CatchUp();
  TTiles& t = Tiles();
  const int c0 = left / TileSize, c1 = (right + TileSize - 1) / TileSize;
  const int r0 = top / TileSize, r1 = (bottom + TileSize - 1) / TileSize;
  // Runs of tiles not made, row by row; a run the row above had too grows
  // its block, so a view's worth of tiles is one stretch.
  struct TBlock {
    int c0, c1, r0, r1;
  };
  std::vector<TBlock> blocks;
  for (int r = r0; r < r1; ++r) {
    std::uint8_t* made = &t.made[std::size_t(r) * std::size_t(t.columns)];
    for (int c = c0; c < c1;) {
      if (made[c]) {
        ++c;
        continue;
      }
      int e = c;
      while (e < c1 && !made[e]) ++e;
      auto grows = std::find_if(blocks.begin(), blocks.end(),
                                [&](const TBlock& b) { return b.c0 == c && b.c1 == e && b.r1 == r; });
      if (grows != blocks.end()) grows->r1 = r + 1;
      else blocks.push_back(TBlock{c, e, r, r + 1});
      c = e;
    }
  }
  for (const TBlock& b : blocks) {
    MakeBlock(*source, b.c0 * TileSize, b.r0 * TileSize, std::min(b.c1 * TileSize, Width()),
              std::min(b.r1 * TileSize, Height()));
    for (int r = b.r0; r < b.r1; ++r)
      std::fill_n(&t.made[std::size_t(r) * std::size_t(t.columns) + std::size_t(b.c0)], b.c1 - b.c0, 1);
  }
  // Last, since the hook may make the pixels (and so the flags) anew, or
  // take itself away.
  if (!onMade_) return;
  const TMadeHook hook = onMade_;
  for (const TBlock& b : blocks)
    hook(TRect{b.c0 * TileSize, b.r0 * TileSize, std::min(b.c1 * TileSize, Width()), std::min(b.r1 * TileSize, Height())});
}

void TZoomedDisplay::MakeBlock(const TBitmap& source, int x0, int y0, int x1, int y1) {
  const std::size_t bytes = std::size_t(x1 - x0) * 3;
  if (source.Width() == Width() && source.Height() == Height()) {
    // At the picture's own size the display is its pixels.
    for (int y = y0; y < y1; ++y)
      std::memcpy(DisplayRow(y) + std::size_t(x0) * 3,
                  static_cast<const std::uint8_t*>(source.ScanLine(y)) + std::size_t(x0) * 3, bytes);
    return;
  }
  // Bands of a few megabytes, enough rows for every thread, stretched into
  // one scratch block kept for the next display instead of a new one each.
  // (Never freed: a static's destructor could run after the graphics
  // behind it are gone.)
  static TBitmap* scratch = nullptr;
  const int width = x1 - x0;
  if (!scratch || scratch->Width() < width) {
    delete scratch;
    scratch = nullptr;
    scratch = new TBitmap(width, int(std::max<std::size_t>(1, (std::size_t(2) << 20) / bytes)), pf24bit);
  }
  const int band = scratch->Height();
  HDC dc = scratch->Canvas()->Handle();
  for (int y = y0; y < y1; y += band) {
    const int rows = std::min(band, y1 - y);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, 0, width, rows);
    ViewStretchInto(dc, source, x0, y, Width(), Height());
    RestoreDC(dc, saved);
    const TBitmap& made = *scratch;
    for (int i = 0; i < rows; ++i)
      std::memcpy(DisplayRow(y + i) + std::size_t(x0) * 3, made.ScanLine(i), bytes);
  }
}

void TZoomedDisplay::OwnPixels() {
  CatchUp();
  if (!SharesPixels()) return;
  const TTiles& t = Tiles();
  TBitmap own(Width(), Height(), pf24bit);
  ViewSmallPages(own);
  const TBitmap& from = *this;
  for (int r = 0; r < t.rows; ++r) {
    const std::uint8_t* made = &t.made[std::size_t(r) * std::size_t(t.columns)];
    const int y1 = std::min((r + 1) * TileSize, Height());
    for (int c = 0; c < t.columns;) {
      if (!made[c]) {
        ++c;
        continue;
      }
      int e = c;
      while (e < t.columns && made[e]) ++e;
      const int x0 = c * TileSize, x1 = std::min(e * TileSize, Width());
      for (int y = r * TileSize; y < y1; ++y)
        std::memcpy(static_cast<std::uint8_t*>(own.ScanLine(y)) + std::size_t(x0) * 3,
                    static_cast<const std::uint8_t*>(from.ScanLine(y)) + std::size_t(x0) * 3,
                    std::size_t(x1 - x0) * 3);
      c = e;
    }
  }
  // The copy's pixels become this display's alone; the flags follow them.
  ShareFrom(own);
}

void TZoomedDisplay::Draw(TCanvas& canvas, const TRect& rect) {
  RECT clip{};
  if (rect.Width() != Width() || rect.Height() != Height()) {
    MakeAll();
  } else if (const int kind = GetClipBox(canvas.Handle(), &clip); kind == ERROR) {
    MakeAll();
  } else if (kind != NULLREGION) {
    Make(TRect{clip.Left - rect.Left - Margin, clip.Top - rect.Top - Margin, clip.Right - rect.Left + Margin,
               clip.Bottom - rect.Top + Margin});
  }
  TBitmap::Draw(canvas, rect);
}

void MakeShownPart(TImage* image) {
  if (!image) return;
  auto* display = dynamic_cast<TZoomedDisplay*>(image->Picture()->Graphic());
  const TWinControl* parent = image->Parent();
  if (!display || !parent || !image->Visible()) return;
  // The control's part inside its parent's client area, in display pixels.
  const TRect box = parent->ClientRect();
  const int left = image->Left(), top = image->Top();
  const TRect part{std::max(box.Left, left) - left, std::max(box.Top, top) - top,
                   std::min(box.Right, left + image->Width()) - left, std::min(box.Bottom, top + image->Height()) - top};
  if (part.Left >= part.Right || part.Top >= part.Bottom) return;
  const int m = TZoomedDisplay::Margin;
  display->Make(TRect{part.Left - m, part.Top - m, part.Right + m, part.Bottom + m});
}

bool ShowPictureChange(TImage* image, const TBitmap* picture, const TRect& picturePart) {
  if (!image) return false;
  auto* display = dynamic_cast<TZoomedDisplay*>(image->Picture()->Graphic());
  if (!display || !display->Reads(picture)) return false;
  const TRect part = display->DisplayPartOf(picturePart);
  if (!display->Remake(part)) return false;
  MakeShownPart(image);
  TWinControl* parent = image->Parent();
  if (image->Visible() && parent && parent->HandleAllocated()) {
    // Parent client coordinates; the display covers the control, so nothing
    // needs erasing first.
    const int x = image->Left(), y = image->Top();
    const RECT r{x + std::max(part.Left, 0), y + std::max(part.Top, 0), x + std::min(part.Right, display->Width()),
                 y + std::min(part.Bottom, display->Height())};
    if (r.Left < r.Right && r.Top < r.Bottom) InvalidateRect(parent->Handle(), &r, FALSE);
  }
  return true;
}

std::unique_ptr<TZoomedDisplay> ZoomedDisplay(TBitmap* source, TPictureHolder holder, int width, int height) {
  if (!source || source->Empty()) return nullptr;
  ++g_stretchCopies;
  source->SetPixelFormat(pf24bit);
  if (holder) return std::make_unique<TZoomedDisplay>(std::move(holder), width, height);
  auto display = std::make_unique<TZoomedDisplay>([source] { return source; }, width, height);
  display->MakeAll();
  display->Unbind();
  return display;
}

bool StepZoom(float& zoom, int direction) {
  if (direction == -1) {
    for (int i = 6; i >= 0; --i)
      if (ZoomTable[i] < zoom) {
        zoom = ZoomTable[i];
        return true;
      }
    return false;
  }
  if (direction == 1) {
    for (int i = 0; i < 7; ++i)
      if (ZoomTable[i] > zoom) {
        zoom = ZoomTable[i];
        return true;
      }
    return false;
  }
  return true;
}

bool StepZoom(float& zoom, int direction, int width, int height) {
  float next = zoom;
  if (!StepZoom(next, direction)) return false;
  if (direction == 1 && std::max(DisplayLength(width, next), DisplayLength(height, next)) > MaxDisplaySize)
    return false;
  zoom = next;
  return true;
}

float FitZoom(int width, int height, int boxWidth, int boxHeight) {
  if (width <= 0 || height <= 0) return 1.0f;
  const long double z =
      std::min((long double)(boxHeight - 4) / height, (long double)(boxWidth - 4) / width);
  const float zoom = float(std::min(z, 1.0L));
  return LimitZoom(zoom, width, height);
}

TSize DisplaySize(int width, int height, float zoom) {
  auto side = [zoom](int length) {
    const double d = DisplayLength(length, zoom);
    if (!(d >= MinDisplaySize)) return MinDisplaySize;  // NaN and negatives too
    return d > MaxDisplaySize ? MaxDisplaySize : int(d);
  };
  return TSize{side(width), side(height)};
}

void CentrePicture(TImage* image, TScrollBox* scrollBox) {
  if (!image || !scrollBox) return;
  image->SetAutoSize(true);
  image->SetStretch(true);
  // Sizes and positions are read afresh at each step: moving the picture
  // may show or hide the scroll bars, which changes the client size and
  // may pull the other position back into range.
  auto setX = [scrollBox](int x) { scrollBox->SetScrollPos(TPoint{x, scrollBox->ScrollPos().Y}); };
  auto setY = [scrollBox](int y) { scrollBox->SetScrollPos(TPoint{scrollBox->ScrollPos().X, y}); };
  setX(0);
  image->SetLeft(std::max(0, (scrollBox->Width() - image->Width() - 4) / 2));
  setX(std::max(0, (image->Width() - scrollBox->ClientWidth()) / 2));
  setY(0);
  image->SetTop(std::max(0, (scrollBox->Height() - image->Height() - 4) / 2));
  setY(std::max(0, (image->Height() - scrollBox->ClientHeight()) / 2));
  MakeShownPart(image);
}
