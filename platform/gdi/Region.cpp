/*
 * Implements the banded Region: building it, queries on it, and set operations between two
 * regions. Combine sweeps both regions' row boundaries together, and in each slice of rows where
 * neither region changes it merges the two bands' x-intervals with CombineIntervals. It then
 * passes the result to AppendBand, which drops empty bands and extends the previous band when the
 * intervals match, keeping the banded form. CombinedSize runs the same sweep without building
 * bands. FromRects and FromRows also build only through AppendBand or Combine.
 */
#include "platform/gdi/Region.h"

#include <algorithm>

#include "platform/gdi/GdiTypes.h"

namespace {

// Combines two sorted interval lists (pairs) with a set operation by a sweep
// over their boundaries.
void CombineIntervals(const std::vector<int>& a, const std::vector<int>& b, Region::Op op,
                      std::vector<int>& out) {
  out.clear();
  size_t ia = 0, ib = 0;
  bool inA = false, inB = false, inOut = false;
  while (ia < a.size() || ib < b.size()) {
    int x;
    // The smaller next boundary goes first, and on ties a is taken. Every occurrence of that x in
    // both lists is then consumed before the result is tested.
    if (ib >= b.size() || (ia < a.size() && a[ia] <= b[ib]))
      x = a[ia];
    else
      x = b[ib];
    while (ia < a.size() && a[ia] == x) {
      inA = !inA;
      ++ia;
    }
    while (ib < b.size() && b[ib] == x) {
      inB = !inB;
      ++ib;
    }
    bool v = false;
    switch (op) {
      case Region::Op::And: v = inA && inB; break;
      case Region::Op::Or: v = inA || inB; break;
      case Region::Op::Xor: v = inA != inB; break;
      case Region::Op::Diff: v = inA && !inB; break;
    }
    // A boundary is emitted only when the result changes. Or of [0,5) and [5,10) therefore gives
    // [0,10), because nothing is pushed at 5, and results never hold touching intervals. And of
    // [0,10) and [5,15) gives [5,10).
    if (v != inOut) {
      out.push_back(x);
      inOut = v;
    }
  }
}

}  // namespace

void Region::SetRect(const RECT& r) {
  bands_.clear();
  // Empty or inverted rectangles give the empty region.
  if (r.Right > r.Left && r.Bottom > r.Top) bands_.push_back(Band{r.Top, r.Bottom, {r.Left, r.Right}});
}

RECT Region::Box() const {
  if (bands_.empty()) return RECT{};
  // Bands are sorted, so the top and bottom come from the first and last band. Left and right must
  // be scanned across all bands.
  RECT box{bands_.front().xs.front(), bands_.front().top, bands_.front().xs.back(), bands_.back().bottom};
  for (const Band& b : bands_) {
    box.Left = std::min(box.Left, b.xs.front());
    box.Right = std::max(box.Right, b.xs.back());
  }
  return box;
}

const Region::Band* Region::BandAt(int y) const {
  // Finds the first band that ends below y. A null result means y lies past the last band, or in a
  // gap above that band.
  auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.bottom; });
  if (it == bands_.end() || y < it->top) return nullptr;
  return &*it;
}

bool Region::Contains(int x, int y) const {
  const Band* b = BandAt(y);
  if (!b) return false;
  for (size_t i = 0; i + 1 < b->xs.size(); i += 2)
    if (x >= b->xs[i] && x < b->xs[i + 1]) return true;
  return false;
}

bool Region::Intersects(const RECT& r) const {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return false;
  for (const Band& b : bands_) {
    if (b.bottom <= r.Top) continue;
    if (b.top >= r.Bottom) break;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      if (b.xs[i] < r.Right && b.xs[i + 1] > r.Left) return true;
  }
  return false;
}

void Region::Offset(int dx, int dy) {
  // Saturating, so a far offset cannot wrap a region around.
  auto add = [](int v, int d) {
    std::int64_t r = std::int64_t(v) + d;
    // Clamping to half the int range keeps the difference of any two coordinates, such as a width,
    // inside an int.
    return int(std::clamp<std::int64_t>(r, INT32_MIN / 2, INT32_MAX / 2));
  };
  for (Band& b : bands_) {
    b.top = add(b.top, dy);
    b.bottom = add(b.bottom, dy);
    for (int& x : b.xs) x = add(x, dx);
  }
}

int Region::Complexity() const {
  if (bands_.empty()) return NULLREGION;
  return IsRect() ? SIMPLEREGION : COMPLEXREGION;
}

std::size_t Region::RectCount() const {
  std::size_t n = 0;
  for (const Band& b : bands_) n += b.xs.size() / 2;
  return n;
}

std::uint64_t Region::ExtraSpans(int top, int bottom) const {
  std::uint64_t n = 0;
  // Starts at the first band ending below top. Example: a band over rows 0..10 with 3 intervals,
  // asked for [5, 20), adds 5 rows * 2 = 10.
  auto it = std::upper_bound(bands_.begin(), bands_.end(), top, [](int v, const Band& b) { return v < b.bottom; });
  for (; it != bands_.end() && it->top < bottom; ++it) {
    const std::size_t spans = it->xs.size() / 2;
    if (spans > 1)
      n += std::uint64_t(std::min(it->bottom, bottom) - std::max(it->top, top)) * std::uint64_t(spans - 1);
  }
  return n;
}

std::vector<RECT> Region::Rects() const {
  std::vector<RECT> out;
  for (const Band& b : bands_)
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2) out.push_back(RECT{b.xs[i], b.top, b.xs[i + 1], b.bottom});
  return out;
}

void Region::AppendBand(int top, int bottom, std::vector<int>&& xs) {
  // Skipping empty results here is what leaves gaps between bands, instead of bands with no
  // intervals.
  if (xs.empty() || bottom <= top) return;
  // Merges vertically adjacent equal bands, so equal shapes always have equal band lists and
  // operator== can compare them directly.
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back(Band{top, bottom, std::move(xs)});
}

namespace {

using RegionBandIt = std::vector<Region::Band>::const_iterator;

// Calls fn(y0, y1, xa, xb) for each slice of rows in which neither region
// changes, with the two bands' intervals there (empty where a region has
// none). An intersection lies in the rows both cover: only the bands there
// are walked, so clipping a small shape to a large region costs the rows
// the shape spans.
template <class Fn>
void RegionSweep(const std::vector<Region::Band>& a, const std::vector<Region::Band>& b, Region::Op op, Fn fn) {
  RegionBandIt ab = a.begin(), ae = a.end(), bb = b.begin(), be = b.end();
  if (op == Region::Op::And) {
    if (ab == ae || bb == be) return;
    // Rows outside the overlap of both regions can't be in an intersection, so each band list is
    // cut down to the bands that reach into [top, bottom).
    const int top = std::max(ab->top, bb->top), bottom = std::min(a.back().bottom, b.back().bottom);
    if (bottom <= top) return;
    auto from = [top](const Region::Band& x, int) { return x.bottom <= top; };
    auto to = [bottom](const Region::Band& x, int) { return x.top < bottom; };
    // The value 0 is unused; each lambda tests the band alone. The first search finds the first
    // band ending below top, and the second finds the first band starting at or below bottom.
    ab = std::lower_bound(ab, ae, 0, from);
    ae = std::lower_bound(ab, ae, 0, to);
    bb = std::lower_bound(bb, be, 0, from);
    be = std::lower_bound(bb, be, 0, to);
  }
  // Each list of boundaries is already sorted: merged, not sorted again.
  std::vector<int> ya, yb, ys;
  ya.reserve(std::size_t(ae - ab) * 2);
  yb.reserve(std::size_t(be - bb) * 2);
  for (RegionBandIt it = ab; it != ae; ++it) {
    ya.push_back(it->top);
    ya.push_back(it->bottom);
  }
  for (RegionBandIt it = bb; it != be; ++it) {
    yb.push_back(it->top);
    yb.push_back(it->bottom);
  }
  ys.resize(ya.size() + yb.size());
  std::merge(ya.begin(), ya.end(), yb.begin(), yb.end(), ys.begin());
  // Shared boundaries, such as a band's bottom that is also the next band's top, would otherwise
  // make empty slices.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  static const std::vector<int> kEmpty;
  RegionBandIt ia = ab, ib = bb;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const int y0 = ys[i], y1 = ys[i + 1];
    while (ia != ae && ia->bottom <= y0) ++ia;
    while (ib != be && ib->bottom <= y0) ++ib;
    fn(y0, y1, (ia != ae && ia->top <= y0) ? ia->xs : kEmpty, (ib != be && ib->top <= y0) ? ib->xs : kEmpty);
  }
}

}  // namespace

Region Region::Combine(const Region& a, const Region& b, Op op) {
  Region out;
  std::vector<int> xs;
  RegionSweep(a.bands_, b.bands_, op, [&](int y0, int y1, const std::vector<int>& xa, const std::vector<int>& xb) {
    CombineIntervals(xa, xb, op, xs);
    // xs is a buffer reused by every slice, so each band gets a copy.
    out.AppendBand(y0, y1, std::vector<int>(xs));
  });
  return out;
}

RegionSize Region::CombinedSize(const Region& a, const Region& b, Op op) {
  RegionSize size;
  RegionSweep(a.bands_, b.bands_, op, [&](int, int, const std::vector<int>& xa, const std::vector<int>& xb) {
    // Slices where the result must be empty add nothing. Other empty results, such as two bands
    // that cancel under Xor, are still counted, and bands that Combine would merge are counted
    // separately, so the figures only bound the real size.
    if (op == Op::And && (xa.empty() || xb.empty())) return;
    if (op == Op::Diff && xa.empty()) return;
    // m and n intervals combine into at most m + n, and intersect in at
    // most m + n - 1.
    const std::uint64_t spans = (xa.size() + xb.size()) / 2 - (op == Op::And ? 1 : 0);
    if (spans == 0) return;
    ++size.bands;
    size.rects += spans;
  });
  return size;
}

RegionSize Region::Size() const { return RegionSize{bands_.size(), RectCount()}; }

Region Region::FromRows(int top, const std::vector<std::vector<int>>& rowXs) {
  Region out;
  // Each row becomes a one-row band. Equal neighbouring rows merge into one band and empty rows
  // are dropped, both in AppendBand.
  for (size_t i = 0; i < rowXs.size(); ++i) out.AppendBand(top + int(i), top + int(i) + 1, std::vector<int>(rowXs[i]));
  return out;
}

bool Region::IsBanded(const RECT* rects, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const RECT& r = rects[i];
    if (r.Right <= r.Left || r.Bottom <= r.Top) return false;
    if (i == 0) continue;
    const RECT& p = rects[i - 1];
    const bool sameBand = r.Top == p.Top && r.Bottom == p.Bottom;
    // Within a band, rectangles may touch but not overlap. A new band must start at or below the
    // previous band's bottom. Any empty rectangle fails the test, and an empty list passes.
    if (sameBand ? r.Left < p.Right : r.Top < p.Bottom) return false;
  }
  return true;
}

Region Region::FromRects(const RECT* rects, std::size_t count) {
  if (IsBanded(rects, count)) {
    // Already the region's own shape, as a region's own data is: one pass.
    Region out;
    std::vector<int> xs;
    for (std::size_t i = 0; i < count; ++i) {
      const RECT& r = rects[i];
      // A rectangle touching the previous one in the same band extends it, so the intervals stay
      // non-touching.
      if (!xs.empty() && xs.back() == r.Left)
        xs.back() = r.Right;
      else {
        xs.push_back(r.Left);
        xs.push_back(r.Right);
      }
      if (i + 1 == count || rects[i + 1].Top != r.Top || rects[i + 1].Bottom != r.Bottom) {
        out.AppendBand(r.Top, r.Bottom, std::move(xs));
        xs.clear();
      }
    }
    return out;
  }
  // Union in a balanced way so long lists stay near n log n.
  std::vector<Region> parts;
  parts.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (rects[i].Right > rects[i].Left && rects[i].Bottom > rects[i].Top) parts.emplace_back(rects[i]);
  if (parts.empty()) return Region();
  while (parts.size() > 1) {
    std::vector<Region> next;
    next.reserve((parts.size() + 1) / 2);
    // Pairs are merged in rounds, e.g. 5 parts become 3, then 2, then 1, so each rectangle passes
    // through about log n unions, not n.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(Combine(parts[i], parts[i + 1], Op::Or));
    if (parts.size() % 2) next.push_back(std::move(parts.back()));
    parts.swap(next);
  }
  return std::move(parts[0]);
}
