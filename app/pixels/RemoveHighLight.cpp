#include "app/pixels/RemoveHighLight.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "app/pixels/PublicFun.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/compute/PictureArray.h"

namespace {

constexpr double kSkinThreshold = 0.45;
constexpr int kSkinMinLuma = 120;

// (row step, column step) of the 16 rays, in sampling order.
constexpr int kRays[16][2] = {{0, -1}, {0, 1},  {-1, 0}, {1, 0},  {-1, -1}, {-2, -1}, {-1, -2}, {-1, 1},
                              {-2, 1}, {-1, 2}, {1, -1}, {2, -1}, {1, -2},  {1, 1},   {2, 1},   {1, 2}};

// Round((299 R + 587 G + 114 B) / 1000) with exact halves going to even.
Byte Luma(int R, int G, int B) {
  int num = 299 * R + 587 * G + 114 * B, q = num / 1000, r = num % 1000;
  if (r > 500 || (r == 500 && (q & 1)))
    ++q;
  return Byte(q);
}

// 4-connected components of the open cells of a W x H grid, labelled on all
// cores: each band of rows is joined on its own, then the seams between
// bands in order, then every cell looks up its root. Roots are always linked
// to the smaller index, so each component's label is its first cell in row
// order, whatever the bands were. A cell is open when open(i) says so, so
// no inverted copy of a plane is made for it. The links and labels are
// picture memory: a photo's are some tens of megabytes, which the heap
// would keep for the rest of the run.
class HighlightComponents {
 public:
  HighlightComponents(int W, int H)
      : W_(W), H_(H), parent_(std::size_t(W) * std::size_t(H)), label_(std::size_t(W) * std::size_t(H)),
        bandStart_(std::size_t(H)) {}

  // Links the root of every open border cell's component to -1 - itself:
  // the components a flood from the border reaches.
  template <typename Open>
  void MarkBorderRoots(int* parent, const Open& open) {
    const int W = W_, H = H_;
    auto touch = [&](std::size_t i) {
      if (!open(i)) return;
      const int r = Root(parent, int(i));
      parent[r] = -1 - r;
    };
    for (int x = 0; x < W; ++x) {
      touch(std::size_t(x));
      touch(std::size_t(H - 1) * std::size_t(W) + std::size_t(x));
    }
    for (int y = 0; y < H; ++y) {
      touch(std::size_t(y) * std::size_t(W));
      touch(std::size_t(y) * std::size_t(W) + std::size_t(W - 1));
    }
  }

  // Tells mark(i, reached) for every cell whether a 4-neighbour flood from
  // the border through the open cells reaches it: whether its component has
  // a cell on the border.
  template <typename Open, typename Mark>
  void FromBorder(const Open& open, const Mark& mark) {
    const int W = W_, H = H_;
    Join(open);
    int* const parent = parent_.data();
    MarkBorderRoots(parent, open);
    ParallelRows(H, [&](int begin, int end) {
      int from = -1;
      bool reached = false;
      for (std::size_t i = std::size_t(begin) * std::size_t(W); i < std::size_t(end) * std::size_t(W); ++i) {
        if (!open(i)) {
          mark(i, false);
          continue;
        }
        const int link = parent[i] < 0 ? int(i) : parent[i];
        if (link != from) reached = parent[Root(parent, from = link)] < 0;
        mark(i, reached);
      }
    });
  }

  // Label for the cells of class 1 and FromBorder for those of class 0 of
  // a plane of two classes, from one joining of both: a class-1 cell gets
  // its component's first cell in the labels, a class-0 cell -1 and
  // mark(i, reached); mark(i, false) for class 1.
  // roots[y + 1] is set to the number of components of class 1 whose first
  // cell lies in row y (roots holds H + 1 counts).
  template <typename Class, typename Mark>
  const PictureArray<int>& LabelOnesReachZeros(const Class& cls, const Mark& mark, std::vector<int>& roots) {
    const int W = W_, H = H_;
    Join([](std::size_t) { return true; }, [&](std::size_t a, std::size_t b) { return cls(a) == cls(b); });
    int* const parent = parent_.data();
    MarkBorderRoots(parent, [&](std::size_t i) { return !cls(i); });
    int* const label = label_.data();
    ParallelRows(H, [&](int begin, int end) {
      int from = -1, root = -1;
      for (int y = begin; y < end; ++y) {
        int firsts = 0;
        for (std::size_t i = std::size_t(y) * std::size_t(W); i < std::size_t(y + 1) * std::size_t(W); ++i) {
          const int link = parent[i] < 0 ? int(i) : parent[i];
          if (link != from) root = Root(parent, from = link);
          if (cls(i)) {
            label[i] = root;
            firsts += root == int(i);
            mark(i, false);
          } else {
            label[i] = -1;
            mark(i, parent[root] < 0);
          }
        }
        roots[std::size_t(y) + 1] = firsts;
      }
    });
    return label_;
  }

  // Free for the caller between labellings.
  PictureArray<int>& Scratch() { return parent_; }

 private:
  // The root of x's set, the links only read; a root marked by FromBorder
  // (linked below 0) is a root too.
  static int Root(const int* parent, int x) {
    while (parent[x] != x && parent[x] >= 0) x = parent[x];
    return x;
  }

  // Links every open cell to its component's root, the component's first
  // cell in row order.
  template <typename Open>
  void Join(const Open& open) {
    Join(open, [](std::size_t, std::size_t) { return true; });
  }
  // The same where two open neighbours join only when same(a, b) says so.
  template <typename Open, typename Same>
  void Join(const Open& open, const Same& same) {
    const int W = W_, H = H_;
    std::fill(bandStart_.begin(), bandStart_.end(), 0);
    int* const parent = parent_.data();
    // A run of open cells in a row links to its first cell; a cell is
    // joined to the one above only where the run above it starts, since
    // the cells before it are joined to that run already. The sets are the
    // same as joining every pair of neighbours.
    ParallelRows(H, [&](int begin, int end) {
      bandStart_[std::size_t(begin)] = 1;
      for (int y = begin; y < end; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(W);
        int start = -1;
        bool upBefore = false;
        for (int x = 0; x < W; ++x) {
          const std::size_t i = row + std::size_t(x);
          // A closed cell's link is never read: its page of the links may
          // stay untouched.
          if (!open(i)) {
            start = -1;
            continue;
          }
          if (start >= 0 && !same(i - 1, i)) start = -1;
          const bool up = y > begin && open(i - std::size_t(W)) && same(i - std::size_t(W), i);
          if (start < 0) {
            start = int(i);
            parent[i] = int(i);
            if (up) Unite(parent, int(i - std::size_t(W)), int(i));
          } else {
            parent[i] = start;
            if (up && !upBefore) Unite(parent, int(i - std::size_t(W)), int(i));
          }
          upBefore = up;
        }
      }
    });
    for (int y = 1; y < H; ++y) {
      if (!bandStart_[std::size_t(y)]) continue;
      const std::size_t row = std::size_t(y) * std::size_t(W);
      bool joinedBefore = false;
      for (int x = 0; x < W; ++x) {
        const std::size_t i = row + std::size_t(x);
        const bool joined = open(i) && open(i - std::size_t(W)) && same(i - std::size_t(W), i);
        if (joined && !(joinedBefore && same(i - 1, i))) Unite(parent, int(i - std::size_t(W)), int(i));
        joinedBefore = joined;
      }
    }
  }

  static int Find(int* parent, int x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  static void Unite(int* parent, int a, int b) {
    a = Find(parent, a), b = Find(parent, b);
    if (a == b) return;
    if (a < b) parent[b] = a;
    else parent[a] = b;
  }
  int W_, H_;
  PictureArray<int> parent_, label_;
  std::vector<std::uint8_t> bandStart_;
};

// Which planes a preparation hands back: all of them (the row-level call),
// or only those the removal reads (the kept mask), the others given back as
// soon as the preparation is done with them.
enum class MaskPlanes { All, ForRemoval };

HighlightMask PrepareMask(const RowImage& patch, MaskPlanes planes) {
  RequirePicture(patch);
  const bool all = planes == MaskPlanes::All;
  const int W = patch.Width, H = patch.Height;
  const std::size_t N = std::size_t(W) * std::size_t(H);
  HighlightMask m;
  m.Width = W;
  m.Height = H;
  if (all) m.Pixels.resize(N * 3);
  m.Luma.resize(N);
  m.Skin.resize(N);
  // The planes through plain pointers: a byte store through one could
  // otherwise be any vector's, and the loops would reload every vector.
  Byte* const lumaPlane = m.Luma.data();
  std::uint8_t* const skinPlane = m.Skin.data();
  const TSkinTest isSkin(kSkinThreshold);
  // Skin pictures repeat their colours, so the likelihood test is remembered
  // by colour in a small direct-mapped cache, one per band; an empty slot
  // holds no colour.
  ParallelRows(H, [&](int begin, int end) {
  constexpr int kCacheBits = 14;
  std::vector<std::uint32_t> cachedColour(std::size_t(1) << kCacheBits, ~std::uint32_t(0));
  std::vector<std::uint8_t> cachedSkin(std::size_t(1) << kCacheBits);
  for (int y = begin; y < end; ++y) {
    const Byte* p = patch.Row(y);
    if (all) std::memcpy(&m.Pixels[std::size_t(y) * W * 3], p, std::size_t(W) * 3);
    // The lightness first, in a loop of its own the compiler can widen.
    Byte* luma = lumaPlane + std::size_t(y) * W;
    for (int x = 0; x < W; ++x) luma[x] = Luma(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
    for (int x = 0; x < W; ++x, p += 3) {
      std::size_t i = std::size_t(y) * W + x;
      if (luma[x] < kSkinMinLuma) {
        skinPlane[i] = 0;
        continue;
      }
      const std::uint32_t colour = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
      const std::size_t slot = (colour * 2654435761u) >> (32 - kCacheBits);
      if (cachedColour[slot] != colour) {
        cachedColour[slot] = colour;
        cachedSkin[slot] = isSkin(p[2], p[1], p[0]);
      }
      skinPlane[i] = cachedSkin[slot];
    }
  }
  });

  // Everything below is whole-picture integer work whose outcome does not
  // depend on how the rows are banded.
  HighlightComponents components(W, H);
  m.SkinRegion.resize(N);
  std::uint8_t* const regionPlane = m.SkinRegion.data();
  components.FromBorder([&](std::size_t i) { return !skinPlane[i]; },
                        [&](std::size_t i, bool outside) { regionPlane[i] = !outside; });

  // The brightest fifth of the region, by a histogram walked down from 255.
  std::int64_t histogram[256] = {}, n = 0;
  std::mutex histogramLock;
  ParallelRows(H, [&](int begin, int end) {
    std::int64_t part[256] = {};
    for (std::size_t i = std::size_t(begin) * W; i < std::size_t(end) * W; ++i)
      if (regionPlane[i]) ++part[lumaPlane[i]];
    std::lock_guard<std::mutex> lock(histogramLock);
    for (int level = 0; level < 256; ++level) histogram[level] += part[level];
  });
  for (int level = 0; level < 256; ++level) n += histogram[level];
  const std::int64_t k = (2 * n + 9) / 10;  // Ceil(0.2 n)
  int T = 255;
  std::int64_t running = 0;
  for (int level = 255; level >= 0; --level)
    if ((running += histogram[level]) > k) {
      T = level;
      break;
    }
  m.Highlight.resize(N);
  std::uint8_t* const highlight = m.Highlight.data();
  ParallelRows(H, [&](int begin, int end) {
    for (std::size_t i = std::size_t(begin) * W; i < std::size_t(end) * W; ++i)
      highlight[i] = regionPlane[i] && lumaPlane[i] >= T;
  });
  if (!all) {
    std::vector<Byte>().swap(m.Luma);
    std::vector<std::uint8_t>().swap(m.SkinRegion);
  }

  // A highlight region (4-connected) stays when at least 80 % of its outer
  // ring is skin. Each ring pixel counts once for every region among its
  // eight neighbours, so the counts are sums of whole numbers, the same in
  // any order.
  PictureArray<std::uint8_t> outerPlane(N);
  std::uint8_t* const outer = outerPlane.data();
  std::vector<int> firstOfRow(std::size_t(H) + 1, 0);
  const PictureArray<int>& region = components.LabelOnesReachZeros(
      [&](std::size_t i) { return highlight[i] != 0; }, [&](std::size_t i, bool reached) { outer[i] = reached; },
      firstOfRow);
  // Each region's root gets a number of its own, in row order.
  // The roots of each row were counted with the labels; the rows' first
  // numbers are added up in order, then each row numbers its own.
  PictureArray<int>& number = components.Scratch();
  for (int y = 0; y < H; ++y) firstOfRow[std::size_t(y) + 1] += firstOfRow[std::size_t(y)];
  const int regions = firstOfRow[std::size_t(H)];
  ParallelRows(H, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      int next = firstOfRow[std::size_t(y)];
      for (std::size_t i = std::size_t(y) * W; i < std::size_t(y + 1) * W; ++i)
        if (region[i] == int(i)) number[i] = next++;
    }
  });
  // Ring pixels seen and skin among them, in one word per region.
  std::vector<std::atomic<std::uint64_t>> counts(static_cast<std::size_t>(regions));
  for (auto& c : counts) c.store(0, std::memory_order_relaxed);
  const bool alone = ParallelThreadCount() == 1;
  ParallelRows(H, [&](int begin, int end) {
    // near[x]: a highlight pixel among the nine around (x, y); only those
    // pixels can lie on a ring.
    std::vector<std::uint8_t> column(std::size_t(W) + 2, 0);
    std::vector<std::uint8_t> near(static_cast<std::size_t>(W));
    for (int y = begin; y < end; ++y) {
      const std::uint8_t* here = highlight + std::size_t(y) * W;
      const std::uint8_t* above = y > 0 ? here - W : here;
      const std::uint8_t* below = y + 1 < H ? here + W : here;
      for (int x = 0; x < W; ++x) column[std::size_t(x) + 1] = std::uint8_t(above[x] | here[x] | below[x]);
      for (int x = 0; x < W; ++x)
        near[std::size_t(x)] = std::uint8_t(column[std::size_t(x)] | column[std::size_t(x) + 1] | column[std::size_t(x) + 2]);
      for (int x = 0; x < W; ++x) {
        const std::size_t q = std::size_t(y) * W + x;
        if (!near[std::size_t(x)] || highlight[q] || !outer[q]) continue;
        int seen[8], found = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
            const int r = region[std::size_t(ny) * W + std::size_t(nx)];
            if (r < 0 || std::find(seen, seen + found, r) != seen + found) continue;
            seen[found++] = r;
            std::atomic<std::uint64_t>& count = counts[std::size_t(number[std::size_t(r)])];
            const std::uint64_t add = (std::uint64_t(1) << 32) | skinPlane[q];
            // One thread alone needs no locked add.
            if (alone) count.store(count.load(std::memory_order_relaxed) + add, std::memory_order_relaxed);
            else count.fetch_add(add, std::memory_order_relaxed);
          }
      }
    }
  });
  ParallelRows(H, [&](int begin, int end) {
    for (std::size_t i = std::size_t(begin) * W; i < std::size_t(end) * W; ++i) {
      if (!highlight[i]) continue;
      const std::uint64_t v = counts[std::size_t(number[std::size_t(region[i])])].load(std::memory_order_relaxed);
      const std::int64_t c = std::int64_t(v >> 32), skin = std::int64_t(v & 0xFFFFFFFFu);
      if (4 * c > 5 * skin)  // 0.8 c > s, in integers
        highlight[i] = 0;
    }
  });
  if (!all) std::vector<std::uint8_t>().swap(m.Skin);
  return m;
}

}  // namespace

HighlightMask PrepareHighlightMask(const RowImage& patch) { return PrepareMask(patch, MaskPlanes::All); }

RowImage HighlightMask::PixelRows() const {
  if (SharedPixels) return BitmapRowsToRead(SharedPixels.get());
  return RowImage{Width, Height, const_cast<Byte*>(Pixels.data()), std::ptrdiff_t(Width) * 3};
}

std::optional<BGR> SampleSurroundings(const HighlightMask& mask, int row, int column) {
  const int W = mask.Width, H = mask.Height;
  const RowImage pixels = mask.PixelRows();
  float total = 0, sb = 0, sg = 0, sr = 0;
  for (const auto& ray : kRays) {
    for (int t = 1;; ++t) {
      int y = row + ray[0] * t, x = column + ray[1] * t;
      if (x < 0 || y < 0 || x >= W || y >= H)
        break;
      std::size_t i = std::size_t(y) * W + x;
      if (mask.Highlight[i])
        continue;
      int dy = ray[0] * t, dx = ray[1] * t;
      double inv = 1 / std::sqrt(double(dy * dy + dx * dx));
      const float w = float(inv * inv * inv);
      const Byte* p = pixels.Row(y) + std::ptrdiff_t(x) * 3;
      total += w;
      sb = float(double(sb) + double(w) * p[0]);
      sg = float(double(sg) + double(w) * p[1]);
      sr = float(double(sr) + double(w) * p[2]);
      break;
    }
  }
  if (total == 0)
    return std::nullopt;
  return BGR{ClampByte(RoundEven(double(sb) / total)), ClampByte(RoundEven(double(sg) / total)),
             ClampByte(RoundEven(double(sr) / total))};
}

namespace {

// What ApplyHighlightRemoval needs to sample many pixels quickly: the mask
// with a two-pixel frame, so a ray walks without bounds checks, and the ray
// weights by step, whose squared lengths are t^2 times 1, 2 or 5.
struct RayWalker {
  enum : Byte { kClear = 0, kHighlight = 1, kOutside = 2 };
  int W, H, PW;
  std::vector<Byte> code;
  std::vector<float> weight[6];  // by squared length of the unit step: 1, 2 or 5
  std::ptrdiff_t step[16];

  explicit RayWalker(const HighlightMask& mask) : W(mask.Width), H(mask.Height), PW(mask.Width + 4) {
    code.assign(std::size_t(PW) * std::size_t(H + 4), kOutside);
    for (int y = 0; y < H; ++y) {
      const std::uint8_t* h = &mask.Highlight[std::size_t(y) * std::size_t(W)];
      Byte* c = &code[std::size_t(y + 2) * std::size_t(PW) + 2];
      for (int x = 0; x < W; ++x)
        c[x] = h[x] ? kHighlight : kClear;
    }
    const int longest = std::max(W, H) + 1;
    for (int k : {1, 2, 5}) {
      weight[k].resize(std::size_t(longest));
      for (int t = 1; t < longest; ++t) {
        double inv = 1 / std::sqrt(double(std::int64_t(t) * t * k));
        weight[k][std::size_t(t)] = float(inv * inv * inv);
      }
    }
    for (int r = 0; r < 16; ++r)
      step[r] = std::ptrdiff_t(kRays[r][0]) * PW + kRays[r][1];
  }

  // Highlight pixels from (row, column) on along ray r, that pixel included;
  // the pixel may lie up to two outside the patch.
  int RunFrom(int r, int row, int column) const {
    const Byte* c = &code[std::size_t(row + 2) * std::size_t(PW) + std::size_t(column + 2)];
    int n = 0;
    while (*c == kHighlight)
      c += step[r], ++n;
    return n;
  }
};

}  // namespace

namespace {

// A band's sums over the rays, ray by ray: for each ray the run of
// highlight pixels from every pixel of the band is found from the next
// pixel's run (rows outside the band walked), so a pixel deep inside a large
// highlight costs a few steps per ray instead of a walk to its edge. Each
// pixel still adds its rays' samples in ray order, as SampleSurroundings does.
// The first nonzero byte from p on (last when none), a word at a time over
// the long empty stretches.
const std::uint8_t* RemovalNextSet(const std::uint8_t* p, const std::uint8_t* last) {
  for (; p + 8 <= last; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word) break;
  }
  while (p < last && !*p) ++p;
  return p;
}

struct RemovalBandSums {
  std::vector<int> run;
  std::vector<float> total, sb, sg, sr;
  // The band's runs of highlight pixels, row by row: [x0, x1) pairs, each
  // row's from spanStart[y - begin] to spanStart[y - begin + 1]. Only these
  // pixels are sampled; every other pixel's run stays 0.
  std::vector<int> spans, spanStart;

  // Room for n pixels, taken now by the calling thread, filled by Fit.
  void Reserve(std::size_t n) {
    run.reserve(n), total.reserve(n), sb.reserve(n), sg.reserve(n), sr.reserve(n);
  }

  void Fit(std::size_t n) {
    if (run.size() < n) run.resize(n), total.resize(n), sb.resize(n), sg.resize(n), sr.resize(n);
    std::fill_n(run.begin(), n, 0);
    std::fill_n(total.begin(), n, 0.0f);
    std::fill_n(sb.begin(), n, 0.0f);
    std::fill_n(sg.begin(), n, 0.0f);
    std::fill_n(sr.begin(), n, 0.0f);
  }

  // The highlight runs of rows [begin, end); false when there are none.
  bool FindSpans(const HighlightMask& mask, int begin, int end) {
    const int W = mask.Width;
    spans.clear();
    spanStart.clear();
    for (int y = begin; y < end; ++y) {
      spanStart.push_back(int(spans.size()));
      const std::uint8_t* h = &mask.Highlight[std::size_t(y) * std::size_t(W)];
      const std::uint8_t* const last = h + W;
      for (const std::uint8_t* p = h; (p = RemovalNextSet(p, last)) != last;) {
        const std::uint8_t* q = std::find(p, last, std::uint8_t(0));
        spans.push_back(int(p - h));
        spans.push_back(int(q - h));
        p = q;
      }
    }
    spanStart.push_back(int(spans.size()));
    return !spans.empty();
  }

  template <typename Fn>
  void ForSpans(int begin, int y, Fn fn) const {
    for (int k = spanStart[std::size_t(y - begin)]; k < spanStart[std::size_t(y - begin) + 1]; k += 2)
      fn(spans[std::size_t(k)], spans[std::size_t(k) + 1]);
  }

  void Add(const RayWalker& walker, const RowImage& pixels, int begin, int end) {
    const int W = walker.W, H = walker.H;
    for (int r = 0; r < 16; ++r) {
      const int dy = kRays[r][0], dx = kRays[r][1];
      const float* weight = walker.weight[dy * dy + dx * dx].data();
      // Runs of highlight pixels from each pixel along the ray, itself included.
      auto runAt = [&](int y, int x) -> int {
        if (y >= begin && y < end && x >= 0 && x < W) return run[std::size_t(y - begin) * std::size_t(W) + x];
        return walker.RunFrom(r, y, x);
      };
      auto fill = [&](int y, int x) { run[std::size_t(y - begin) * std::size_t(W) + std::size_t(x)] = 1 + runAt(y + dy, x + dx); };
      if (dy > 0) {
        for (int y = end - 1; y >= begin; --y)
          ForSpans(begin, y, [&](int x0, int x1) {
            for (int x = x0; x < x1; ++x) fill(y, x);
          });
      } else if (dy < 0) {
        for (int y = begin; y < end; ++y)
          ForSpans(begin, y, [&](int x0, int x1) {
            for (int x = x0; x < x1; ++x) fill(y, x);
          });
      } else {
        for (int y = begin; y < end; ++y)
          ForSpans(begin, y, [&](int x0, int x1) {
            if (dx > 0)
              for (int x = x1 - 1; x >= x0; --x) fill(y, x);
            else
              for (int x = x0; x < x1; ++x) fill(y, x);
          });
      }
      for (int y = begin; y < end; ++y)
        ForSpans(begin, y, [&](int x0, int x1) {
          for (int x = x0; x < x1; ++x) {
            const std::size_t j = std::size_t(y - begin) * std::size_t(W) + std::size_t(x);
            const int t = run[j];
            const int ny = y + dy * t, nx = x + dx * t;
            if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
            const float w = weight[std::size_t(t)];
            const Byte* p = pixels.Row(ny) + std::ptrdiff_t(nx) * 3;
            total[j] += w;
            sb[j] = float(double(sb[j]) + double(w) * p[0]);
            sg[j] = float(double(sg[j]) + double(w) * p[1]);
            sr[j] = float(double(sr[j]) + double(w) * p[2]);
          }
        });
    }
  }

  std::optional<BGR> Mean(std::size_t j) const {
    if (total[j] == 0) return std::nullopt;
    return BGR{ClampByte(RoundEven(double(sb[j]) / total[j])), ClampByte(RoundEven(double(sg[j]) / total[j])),
               ClampByte(RoundEven(double(sr[j]) / total[j]))};
  }
};

constexpr int kRemovalGroupRows = 32;

// The sums of the bands running at once, made on the calling thread and
// freed when the call ends: memory a pool thread allocated would stay in
// that thread's own heap for the rest of the run, where the end of a step
// cannot give it back.
class RemovalSumsPool {
 public:
  RemovalSumsPool(int count, std::size_t n) {
    for (int k = 0; k < count; ++k) {
      free_.push_back(std::make_unique<RemovalBandSums>());
      free_.back()->Reserve(n);
    }
  }
  std::unique_ptr<RemovalBandSums> Take() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!free_.empty()) {
        std::unique_ptr<RemovalBandSums> sums = std::move(free_.back());
        free_.pop_back();
        return sums;
      }
    }
    // More bands at once than threads were counted: one of its own.
    return std::make_unique<RemovalBandSums>();
  }
  // Never raises: sums that cannot go back are freed.
  void Give(std::unique_ptr<RemovalBandSums> sums) noexcept {
    std::lock_guard<std::mutex> hold(lock_);
    try {
      free_.push_back(std::move(sums));
    } catch (...) {
    }
  }

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<RemovalBandSums>> free_;
};

// The removal into a result of the mask's size, every pixel written: each
// band of rows samples the mask alone.
void RemovalInto(const HighlightMask& mask, int amount, const RowImage& result) {
  const int W = mask.Width, H = mask.Height;
  const RowImage pixels = mask.PixelRows();
  std::optional<RayWalker> walker;
  std::optional<RemovalSumsPool> pool;
  if (std::find(mask.Highlight.begin(), mask.Highlight.end(), 1) != mask.Highlight.end()) {
    walker.emplace(mask);
    pool.emplace(ParallelThreadCount(), std::size_t(std::min(H, kRemovalGroupRows)) * std::size_t(W));
  }
  ParallelRows(H, [&](int begin, int end) {
  for (int y = begin; y < end; ++y)
    std::memcpy(result.Row(y), pixels.Row(y), std::size_t(W) * 3);
  if (!walker) return;
  // The rows go in groups, so a band's sums stay small whatever the band.
  struct TTaken {
    RemovalSumsPool& pool;
    std::unique_ptr<RemovalBandSums> sums;
    ~TTaken() { pool.Give(std::move(sums)); }
  } taken{*pool, pool->Take()};
  RemovalBandSums& sums = *taken.sums;
  for (int from = begin; from < end; from += kRemovalGroupRows) {
  const int to = std::min(end, from + kRemovalGroupRows);
  if (!sums.FindSpans(mask, from, to)) continue;
  sums.Fit(std::size_t(to - from) * std::size_t(W));
  sums.Add(*walker, pixels, from, to);
  for (int y = from; y < to; ++y) {
    Byte* out = result.Row(y);
    sums.ForSpans(from, y, [&](int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
      std::optional<BGR> around = sums.Mean(std::size_t(y - from) * std::size_t(W) + std::size_t(x));
      if (!around)
        continue;  // nothing to take the colour from: left as it is
      const Byte* p = pixels.Row(y) + std::ptrdiff_t(x) * 3;
      THsv own = RgbToHsv(p[2], p[1], p[0]), near = RgbToHsv(around->R, around->G, around->B);
      int s = (own.S * (100 - amount) + amount * near.S) / 100;
      // One step less value, but never below black.
      TRgb c = HsvToRgb(near.H, s, std::max(own.V - 1, 0));
      out[x * 3] = c.B;
      out[x * 3 + 1] = c.G;
      out[x * 3 + 2] = c.R;
    }
    });
  }
  }
  });
}

}  // namespace

RowImageBuffer ApplyHighlightRemoval(const HighlightMask& mask, int amount) {
  // Every pixel is copied or re-coloured.
  RowImageBuffer result(mask.Width, mask.Height, RowImageBuffer::Unset{});
  RemovalInto(mask, amount, result);
  return result;
}

void ApplyHighlightRemovalInto(const HighlightMask& mask, int amount, const RowImage& into) {
  if (into.Width != mask.Width || into.Height != mask.Height)
    throw EInvalidGraphicOperation("The rows are not the mask's size");
  RemovalInto(mask, amount, into);
}

TRect HighlightRectToImage(int left, int top, int right, int bottom, double zoom, int imageWidth,
                           int imageHeight) {
  if (!(zoom > 0) || imageWidth < 1 || imageHeight < 1)
    return TRect{};
  // At zoom 2 the last display column rounds to one past the picture.
  int l = std::max(RoundEven(left / zoom), 0), t = std::max(RoundEven(top / zoom), 0);
  int r = std::min(RoundEven(right / zoom), imageWidth - 1), b = std::min(RoundEven(bottom / zoom), imageHeight - 1);
  if (r < l || b < t)
    return TRect{};
  return TRect{l, t, r + 1, b + 1};
}

namespace {

HighlightMask& KeptMask() {
  // Never destroyed: it may share a bitmap's pixels, and a bitmap must not
  // outlive the graphics layer's own state when the program ends.
  static HighlightMask* const mask = new HighlightMask;
  return *mask;
}

}  // namespace

const HighlightMask& PrepareHighlightMask(TBitmap* patch) {
  HighlightMask& kept = KeptMask();
  kept = HighlightMask{};
  // Only read: pixels the patch shares are not copied away first.
  HighlightMask mask = PrepareMask(BitmapRowsToRead(patch), MaskPlanes::ForRemoval);
  mask.SharedPixels = std::make_shared<TBitmap>();
  mask.SharedPixels->ShareFrom(*patch);
  kept = std::move(mask);
  return kept;
}

const HighlightMask& CurrentHighlightMask() { return KeptMask(); }

void ReleaseHighlightMask() { KeptMask() = HighlightMask{}; }

std::unique_ptr<TBitmap> ApplyHighlightRemoval(TBitmap* patch, int amount) {
  const HighlightMask& mask = KeptMask();
  // Only read, so a patch whose pixels the mask shares keeps sharing them.
  const RowImage source = BitmapRowsToRead(patch);
  if (source.Width != mask.Width || source.Height != mask.Height)
    throw EInvalidGraphicOperation("The patch is not the one the mask was made from");
  return BitmapWrittenBy(source.Width, source.Height, [&](const RowImage& out) {
    RemovalInto(mask, amount, out);
    // Only the highlight pixels are re-coloured: the rest are the patch's own,
    // even if the patch has been drawn on since the mask was made.
    ParallelRows(out.Height, [&](int begin, int end) {
      for (int y = begin; y < end; ++y) {
        const std::uint8_t* highlight = &mask.Highlight[std::size_t(y) * std::size_t(mask.Width)];
        const Byte* in = source.Row(y);
        Byte* o = out.Row(y);
        for (int x = 0; x < out.Width; ++x)
          if (!highlight[x])
            std::memcpy(o + x * 3, in + x * 3, 3);
      }
    });
  });
}

std::optional<BGR> SampleSurroundings(int row, int column) { return SampleSurroundings(KeptMask(), row, column); }
