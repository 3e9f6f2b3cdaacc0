// The drawing state shared by the WMF and EMF record players: mapping from
// record coordinates to the target DC, the object table, the selected pen,
// brush and font, paths, clipping and the saved states. Record decoding
// lives in MetafileWmf.cpp and MetafileEmf.cpp; this class only draws.
//
// Every point goes through one affine transform (world, then page, then the
// playback rectangle) computed in double precision, so rotated world
// transforms and flipped map modes work the same for every shape; shapes
// GDI cannot draw rotated are flattened into polygons first. Points reach
// the DC in its own logical coordinates, clamped to GDI's coordinate range,
// and GDI clips them to the target's rows before rasterising. Curves and
// paths are flattened into a bounded number of points, so absurd extents
// cost no more than sensible ones; what the records draw is counted against
// a bound of pixels (SetPixelLimit).
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

// A point in record (logical) or target coordinates.
struct TMfPoint {
  double X = 0, Y = 0;
};

// Row-vector affine transform, as GDI's XFORM: x' = x*M11 + y*M21 + Dx.
struct TMfMatrix {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  TMfPoint Apply(TMfPoint p) const { return {p.X * M11 + p.Y * M21 + Dx, p.X * M12 + p.Y * M22 + Dy}; }
  double Det() const { return M11 * M22 - M12 * M21; }
  bool AxisAligned() const { return M12 == 0 && M21 == 0; }
};
// `first` applied, then `second`.
TMfMatrix MfCompose(const TMfMatrix& first, const TMfMatrix& second);

// Map modes, as in the records.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

struct TMfPen {
  UINT Style = PS_SOLID;
  double Width = 0;  // logical units; 0 is one pixel whatever the mapping
  COLORREF Color = 0;
};

struct TMfBrush {
  UINT Style = BS_SOLID;
  COLORREF Color = 0xFFFFFF;
  int Hatch = 0;
  // BS_DIBPATTERN: header and colours (a BITMAPINFO) and the rows.
  std::shared_ptr<const BITMAPINFO> PatternInfo;
  std::shared_ptr<const std::vector<std::uint8_t>> PatternBits;
};

struct TMfFont {
  LOGFONT Log;  // height and width in logical units, face name UTF-8
};

// A rectangle of a region.
struct TMfRegionRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

enum class TMfObjectKind { Empty, Pen, Brush, Font, Region, Other };

struct TMfObject {
  TMfObjectKind Kind = TMfObjectKind::Empty;
  TMfPen Pen;
  TMfBrush Brush;
  TMfFont Font;
  // A WMF region's rectangles, in record coordinates.
  std::vector<TMfRegionRect> Region;
};

// A decoded DIB of a record: header copied into a BITMAPINFO, bits pointing
// into the record and long enough for the header's rows.
struct TMfDib {
  BITMAPINFO Info;
  const std::uint8_t* Bits = nullptr;
  UINT Usage = DIB_RGB_COLORS;
};

// Reads a packed DIB (header, colours, rows) from [info, info + infoSize)
// and [bits, bits + bitsSize); false when any part lies outside or the
// header is one the player does not draw (compressed, or too large).
bool MfReadDib(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* bits, std::size_t bitsSize,
               UINT usage, TMfDib& out);

class TMetafilePlayer {
 public:
  // Plays into `dc` (its own logical coordinates). The DC's state is saved
  // here and restored by the destructor; GDI objects made for drawing are
  // freed there too.
  TMetafilePlayer(HDC dc, int objectCount);
  ~TMetafilePlayer();
  TMetafilePlayer(const TMetafilePlayer&) = delete;
  TMetafilePlayer& operator=(const TMetafilePlayer&) = delete;

  // ---- mapping ---------------------------------------------------------------
  // The last step of the mapping: page space to the DC.
  void SetPlayback(const TMfMatrix& m);
  // Pixels per millimetre of the reference device (fixed map modes).
  void SetReferenceDevice(double pxPerMmX, double pxPerMmY);
  void SetMapMode(int mode);
  int MapMode() const { return st_.MapMode; }
  void SetWindowOrg(double x, double y);
  void SetWindowExt(double x, double y);
  void SetViewportOrg(double x, double y);
  void SetViewportExt(double x, double y);
  void OffsetWindowOrg(double dx, double dy);
  void OffsetViewportOrg(double dx, double dy);
  void ScaleWindowExt(double xNum, double xDen, double yNum, double yDen);
  void ScaleViewportExt(double xNum, double xDen, double yNum, double yDen);
  TMfPoint WindowExt() const { return st_.WindowExt; }
  TMfPoint WindowOrg() const { return st_.WindowOrg; }
  void SetWorldTransform(const TMfMatrix& m);
  // 1 identity, 2 left multiply (m first), 3 right multiply, 4 set.
  void ModifyWorldTransform(const TMfMatrix& m, int mode);
  // Record point to target point.
  TMfPoint ToDevice(TMfPoint p) const;
  // Worked out again only after the mapping changed.
  const TMfMatrix& Transform() const;

  // ---- attributes ------------------------------------------------------------
  void SetTextColor(COLORREF c) { st_.TextColor = c & 0xFFFFFF; }
  void SetBkColor(COLORREF c) { st_.BkColor = c & 0xFFFFFF; }
  void SetBkMode(int m) {
    if (m == TRANSPARENT || m == OPAQUE) st_.BkMode = m;
  }
  void SetTextAlign(UINT a) { st_.TextAlign = a; }
  void SetPolyFillMode(int m) {
    if (m == ALTERNATE || m == WINDING) st_.PolyFillMode = m;
  }
  void SetRop2(int r) {
    if (r >= 1 && r <= 16) st_.Rop2 = r;
  }
  void SetStretchMode(int m) {
    if (m >= 1 && m <= 4) st_.StretchMode = m;
  }
  void SetArcDirection(int d) {
    if (d == AD_COUNTERCLOCKWISE || d == AD_CLOCKWISE) st_.ArcDirection = d;
  }
  void SetTextCharExtra(int e) { st_.CharExtra = e; }

  // ---- objects ---------------------------------------------------------------
  int ObjectCount() const { return int(objects_.size()); }
  // Stores at `index` (EMF); false when out of range.
  bool PutObject(int index, TMfObject obj);
  // Stores in the lowest free slot (WMF); false when the table is full.
  bool AddObject(TMfObject obj);
  // Out of range or empty slots are ignored, as a misused table must not
  // disturb what is selected.
  void SelectObject(int index);
  void SelectStockObject(int stock);
  void DeleteObject(int index);

  // ---- drawing ---------------------------------------------------------------
  void MoveTo(TMfPoint p);
  void LineTo(TMfPoint p);
  // Open or closed figures; `counts` split `pts` into figures.
  void Polyline(std::span<const TMfPoint> pts, std::span<const std::uint32_t> counts);
  void Polygon(std::span<const TMfPoint> pts, std::span<const std::uint32_t> counts);
  void PolylineTo(std::span<const TMfPoint> pts);
  // Cubic pieces: start and three points each (or three each from the
  // current position for the "to" form).
  void PolyBezier(std::span<const TMfPoint> pts);
  void PolyBezierTo(std::span<const TMfPoint> pts);
  void Rectangle(TMfPoint a, TMfPoint b);
  void RoundRect(TMfPoint a, TMfPoint b, double w, double h);
  void Ellipse(TMfPoint a, TMfPoint b);
  enum class ArcKind { Arc, Pie, Chord, ArcTo };
  void ArcShape(ArcKind kind, TMfPoint a, TMfPoint b, TMfPoint start, TMfPoint end);
  void SetPixel(TMfPoint p, COLORREF c);
  // Fills with the brush through the raster operation (no source).
  void PatBlt(TMfPoint a, TMfPoint b, DWORD rop);
  // Stretches the DIB's source rectangle onto the destination corners.
  void Dib(TMfPoint a, TMfPoint b, int sx, int sy, int sw, int sh, const TMfDib& dib, DWORD rop);
  // A gradient vertex: a record point and its colour in 8.8 fixed point.
  struct TMfVertex {
    TMfPoint P;
    COLOR16 Red = 0, Green = 0, Blue = 0, Alpha = 0;
  };
  // Rectangles (two vertex indexes each) shaded across or down, or
  // triangles (three each); an index past the vertices draws nothing.
  void GradientFill(const std::vector<TMfVertex>& vertices, const std::vector<std::uint32_t>& indexes, DWORD mode);
  // The DIB's source rectangle onto the destination corners, blended, or
  // leaving out the pixels of the key colour.
  void AlphaBlend(TMfPoint a, TMfPoint b, int sx, int sy, int sw, int sh, const TMfDib& dib, BLENDFUNCTION blend);
  void TransparentBlt(TMfPoint a, TMfPoint b, int sx, int sy, int sw, int sh, const TMfDib& dib, COLORREF key);
  // The foreground raster operation where the mask's bit is set, the
  // background one elsewhere; `source` is null when neither takes one.
  void MaskBlt(TMfPoint a, TMfPoint b, int sx, int sy, const TMfDib* source, const TMfDib& mask, int mx, int my,
               DWORD rop4);
  // Whether a shape or picture inside the rectangle between the record
  // points, with an outline, may reach the clip: a record that cannot is
  // left before its picture is read. True without a bound, where nothing
  // is left out.
  bool RectMayDraw(TMfPoint a, TMfPoint b) const;
  // Text at the reference point; `dx` (logical advances) has one entry per
  // character of `utf8` or is empty. `rect` is used with ETO_OPAQUE and
  // ETO_CLIPPED.
  void Text(TMfPoint ref, const std::string& utf8, const std::vector<double>& dx, UINT options, const TMfPoint* rect);

  // ---- paths -----------------------------------------------------------------
  void BeginPath();
  void EndPath() { inPath_ = false; }
  void AbortPath();
  void CloseFigure();
  void FillPath();
  void StrokePath();
  void StrokeAndFillPath();
  void SelectClipPath(int mode);

  // ---- regions -------------------------------------------------------------------
  // Regions are device objects: their rectangles are in the reference
  // device's pixels, so only the playback step maps them.
  using TMfRect = TMfRegionRect;
  // The rectangles of the region object at `index` (a WMF region, in record
  // coordinates) mapped into the reference device's pixels; false when the
  // slot holds no region.
  bool RegionObject(int index, std::vector<TMfRect>& rects) const;
  // A width and a height in record units as reference-device pixels.
  TMfPoint PageSize(double w, double h) const;
  void SelectClipRegion(const std::vector<TMfRect>& rects, int mode);
  // With the brush of the object at `brush` (stock objects with their
  // flag), or the selected brush for -1.
  void FillRegion(const std::vector<TMfRect>& rects, std::int64_t brush);
  // The region's border, w by h reference-device pixels wide, in that brush.
  void FrameRegion(const std::vector<TMfRect>& rects, std::int64_t brush, double w, double h);
  void InvertRegion(const std::vector<TMfRect>& rects);

  // ---- clipping and states -----------------------------------------------------
  void IntersectClipRect(TMfPoint a, TMfPoint b);
  void ExcludeClipRect(TMfPoint a, TMfPoint b);
  void OffsetClip(double dx, double dy);
  void ResetClip();
  void SaveDC();
  // Negative: that many levels back; positive: the level itself.
  void RestoreDC(int level);

  // Points kept at most in one path and flattened per curve.
  static constexpr std::size_t kMaxPathPoints = 1 << 20;

  // ---- work --------------------------------------------------------------------
  // Records played at most (0: no bound); the records after them are not
  // played, so a file of countless records cannot keep a play going.
  void SetRecordLimit(std::uint64_t records) { recordsLeft_ = records; limited_ = records != 0; }
  // Pixels the drawing records may touch at most (0: no bound), counted as
  // pixels of a solid fill: each record's box on the target, clipped, and
  // more where a pixel costs more (lines plotted step by step, patterns,
  // blends, region frames); text counts every glyph it rasterises, which
  // the engine does before clipping. Regions count what they walk and make:
  // clipping records the clip region and the region combined with it,
  // drawings the clip's extra rectangles on each row, regions made from
  // rectangles their union; every point a record carries and every segment
  // walked or made by flattening a curve, wherever it lies; and every
  // record its fixed costs (below). A record is counted before it draws;
  // the first that would pass the bound draws nothing and ends the play,
  // so a small file cannot fill a large target for ever. A region larger
  // than a play may hold ends it too. Under a bound a record wholly outside
  // the clip is not drawn at all: the box of its points tells, before any
  // curve is flattened or segment walked, and it costs no drawing call.
  void SetPixelLimit(std::uint64_t pixels) {
    pixelsLeft_ = pixels;
    pixelLimited_ = pixels != 0;
  }
  // True once the pixel bound ended the play.
  bool PixelsSpent() const { return pixelsSpent_; }
  // Pixels counted so far.
  std::uint64_t PixelsTaken() const { return pixelsTaken_; }
  // Costs under a pixel bound, in pixels of a solid fill (measured with
  // bench/tools/metafile_load calibrate): any record is read, dispatched
  // and, when it draws a shape, its box tested against the clip; a drawing
  // record that reaches the clip has its tools made and the GDI called; a
  // call that makes a region (a clipping record, a restored or moved clip,
  // a region from a record's rectangles) allocates its objects and has the
  // effective clip made again, whatever the regions' size; a saved state is
  // a copy of the drawing state. Each point, vertex or character a record
  // carries is read and mapped; each segment of an outline or a filler's
  // edge is walked, and each point of a flattened curve made. A render in
  // bands plays every record once a band and pays for what it does there:
  // a record outside the band its reading and its points, one drawn there
  // its drawing as well.
  static constexpr std::uint64_t kRecordPixels = 32;
  static constexpr std::uint64_t kDrawCallPixels = 128;
  static constexpr std::uint64_t kRegionCallPixels = 1024;
  static constexpr std::uint64_t kSaveStatePixels = 64;
  static constexpr std::uint64_t kPointPixels = 8;
  static constexpr std::uint64_t kSegmentPixels = 12;
  // Counts one record; false once a limit is spent.
  bool TakeRecord() {
    if (pixelsSpent_) return false;
    if (limited_) {
      if (recordsLeft_ == 0) return false;
      --recordsLeft_;
    }
    return !pixelLimited_ || Afford(kRecordPixels);
  }
  // Counts `n` points (vertices, characters) a record carries, before they
  // are read; false, ending the play, once the bound is spent.
  bool TakePoints(std::uint64_t n) { return !pixelLimited_ || Afford(n * kPointPixels); }
  // Counts `n` rectangles of a region a record carries, two points each,
  // before they are read; false, ending the play, once the bound is spent
  // or when they are more than a region of the play may hold.
  bool TakeRegionRects(std::uint64_t n);

 private:
  std::uint64_t recordsLeft_ = 0;
  bool limited_ = false;
  std::uint64_t pixelsLeft_ = 0, pixelsTaken_ = 0;
  bool pixelLimited_ = false, pixelsSpent_ = false;

  struct TMfFigure {
    std::vector<TMfPoint> Pts;  // target coordinates
    bool Closed = false;
  };
  struct TState {
    int MapMode = MM_TEXT;
    TMfPoint WindowOrg{0, 0}, WindowExt{1, 1}, ViewportOrg{0, 0}, ViewportExt{1, 1};
    TMfMatrix World;
    TMfPen Pen;
    TMfBrush Brush;
    TMfFont Font;
    COLORREF TextColor = 0, BkColor = 0xFFFFFF;
    int BkMode = OPAQUE;
    UINT TextAlign = 0;
    int PolyFillMode = ALTERNATE;
    int Rop2 = R2_COPYPEN;
    int StretchMode = 1;
    int ArcDirection = AD_COUNTERCLOCKWISE;
    int CharExtra = 0;
    TMfPoint Pos{0, 0};
  };

  // ---- work: boxes in the DC's coordinates, right and bottom excluded ----
  // Work is counted in pixels of a solid fill.
  struct TMfBox {
    std::int64_t Left = INT64_MAX, Top = INT64_MAX, Right = INT64_MIN, Bottom = INT64_MIN;
    void Add(POINT p) {
      Left = std::min<std::int64_t>(Left, p.X);
      Top = std::min<std::int64_t>(Top, p.Y);
      Right = std::max<std::int64_t>(Right, std::int64_t(p.X) + 1);
      Bottom = std::max<std::int64_t>(Bottom, std::int64_t(p.Y) + 1);
    }
    // Grown by `by` pixels on every side.
    void Pad(std::int64_t by) {
      if (Left >= Right) return;
      Left -= by;
      Top -= by;
      Right += by;
      Bottom += by;
    }
  };
  // The DC's clip box in its own coordinates, asked of the GDI once after
  // each change of the clip; false when there is none to be had.
  bool ClipBox(RECT& clip) const;
  // Whether the box reaches into the clip box.
  bool MeetsClip(const TMfBox& box) const;
  // Whether figures of these DC points, with their outline, may reach the
  // clip; the same without a bound.
  bool PointsMayDraw(const POINT* pts, std::size_t n) const;
  // The box's pixels inside the DC's clip box.
  std::uint64_t ClippedPixels(const TMfBox& box) const;
  // What the box's rows walk of a clip of several rectangles a row.
  std::uint64_t SpanWork(const TMfBox& box) const;
  // A fill of the box: its pixels in the clip and the clip's rectangles
  // walked; 0 when nothing of it lies in the clip.
  std::uint64_t ShapeWork(const TMfBox& box) const;
  // Regions: walking the `walked` regions and making one of `made`, and
  // `extra` work besides; false, ending the play, past the bound or when
  // the region made would hold more memory than a play may.
  bool AffordRegionWork(std::initializer_list<RegionSize> walked, RegionSize made, std::uint64_t extra);
  // The clip combined with `rgn` (device coordinates) by `mode`.
  bool AffordClip(HRGN rgn, int mode);
  // Combines `rgn` with the DC's clip by `mode`.
  void SelectClip(HRGN rgn, int mode);
  // What walking a region takes.
  std::uint64_t RegionWalk(HRGN rgn) const;
  // Takes `pixels` from the bound; false, ending the play, when they do not fit.
  bool Afford(std::uint64_t pixels);
  // Whether a record of this work draws, taking `walked` (what finding its
  // work walked) in any case: not once the bound is spent, nor when its
  // work is 0, which means that nothing of it lies in the clip (a band of a
  // large target skips most records so); only a record that draws pays for
  // the drawing call.
  bool Draws(std::uint64_t work, std::uint64_t walked = 0);
  // Takes the flattening of a curve into `points` points.
  bool AffordCurve(std::size_t points);
  // A blit's rectangle between two corners, each pixel costing `weight`.
  bool AffordRect(POINT a, POINT b, std::uint64_t weight);
  // A shape inside the rectangle with its outline.
  bool AffordShape(POINT a, POINT b);
  // A region's box (the DC's coordinates), each pixel costing `weight`,
  // and `extra` work drawing it takes besides.
  bool AffordRegion(HRGN rgn, std::uint64_t weight, std::uint64_t extra);
  // The selected pen's width in pixels, as UsePen makes it, and how far
  // past a point its stroke may reach (a square cap at a slant included).
  int PenPixels() const;
  int PenReach() const;
  // What a pixel of the selected brush costs.
  std::uint64_t FillWeight() const;
  // Stroking the points with the selected pen (`closed`: back to the
  // first), adding what the walk over its segments takes to `walked`.
  std::uint64_t StrokeWork(const POINT* pts, std::size_t n, bool closed, std::uint64_t& walked) const;
  // Filling the figures (DC points, `counts` each) with the selected brush,
  // adding the walk over their edges to `walked`.
  std::uint64_t FillWork(const POINT* pts, const int* counts, std::size_t figures, std::uint64_t& walked) const;
  // What the text costs at `at` (the DC's point, `extra` pixels between
  // characters): its glyphs and the box they and the opaque rectangle
  // cover; `visible` is whether any of that lies in the clip. Glyphs are
  // counted when the text is drawn or `measured`.
  std::uint64_t TextWork(POINT at, const std::string& utf8, const std::vector<int>& adv, int extra, const RECT* opaque,
                         bool measured, bool& visible) const;

  TMfMatrix PageMatrix() const;
  POINT ToDc(TMfPoint device) const;
  double LinearScale() const;
  // Selects pen, brush and font for the next call into GDI.
  void UsePen(bool visible);
  void UseBrush(bool visible);
  void UseFont();
  void UseAttributes();
  // Closed and open figures in target coordinates: filled and/or outlined.
  void DrawFigures(const std::vector<TMfFigure>& figs, bool fill, bool stroke);
  void AddToPath(std::vector<TMfFigure> figs);
  // A closed shape's figure goes into the open path, else it is drawn.
  void PathOrDraw(TMfFigure f, bool fill);
  // The DC's attributes, pen and brush for a shape drawn by the GDI.
  void UseShapeTools();
  // The destination of a picture in the DC's coordinates (the bounding box
  // when turned); false when it has no area.
  bool PictureRect(TMfPoint a, TMfPoint b, POINT& p, POINT& q) const;
  // Makes the brush of the object at `brush` (stock objects with their
  // flag, -1 the selected one) the current one and returns the one it
  // replaced, which the caller puts back.
  TMfBrush SelectRegionBrush(std::int64_t brush);
  std::vector<TMfPoint> EllipsePoints(TMfPoint a, TMfPoint b) const;
  std::vector<TMfPoint> BezierPoints(TMfPoint p0, TMfPoint p1, TMfPoint p2, TMfPoint p3) const;
  void ApplyClipRect(TMfPoint a, TMfPoint b, bool intersect);
  // A region of the rectangles in device coordinates (for clipping) or in
  // the DC's logical ones; nullptr, ending the play, when making it would
  // pass the bound.
  HRGN MakeRegion(const std::vector<TMfRect>& rects, bool device);
  // Making the union of the rectangles (the DC's coordinates).
  bool AffordUnion(const std::vector<RECT>& rects);
  // The clip region from the figures (device points, `counts` each),
  // combined with the clip by `mode`.
  void SelectClipPolygon(const std::vector<POINT>& pts, const std::vector<int>& counts, int fillMode, int mode);
  void FreeTools();

  HDC dc_;
  // The clip box as ClipBox last found it, and the transform.
  mutable RECT clipBox_{};
  mutable bool clipKnown_ = false, clipFound_ = false, clipSimple_ = false;
  mutable TMfMatrix transform_;
  mutable bool transformKnown_ = false;
  // The pen's width in pixels, for the width and transform it was found for.
  mutable int penPixels_ = 1;
  mutable double penWidth_ = 0;
  mutable bool penKnown_ = false;
  int savedLevel_ = 0;
  HRGN initialClip_ = nullptr;
  bool hadClip_ = false;
  TMfMatrix playback_;
  double pxPerMmX_ = 96 / 25.4, pxPerMmY_ = 96 / 25.4;
  TState st_;
  std::vector<TState> saved_;
  std::vector<TMfObject> objects_;
  bool inPath_ = false;
  std::vector<TMfFigure> path_;
  std::size_t pathPoints_ = 0;
  // The GDI objects made for the current tools.
  HPEN pen_ = nullptr;
  HBRUSH brush_ = nullptr;
  HBITMAP brushBitmap_ = nullptr;
  HFONT font_ = nullptr;
  // The selected font's baseline is turned.
  bool fontTurned_ = false;
  // A drawing record's points on the DC, kept from one record to the next
  // so that a record does not allocate them.
  std::vector<POINT> dcPoints_;
};
