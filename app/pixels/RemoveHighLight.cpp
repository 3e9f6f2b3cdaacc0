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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/pixels/PublicFun.h"
#include "platform/rtl/compute/ParallelRows.h"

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

// Skin answers by colour: for each green and blue, the reds the skin test
// says yes to form one interval (the model's exponent is a concave quadratic
// in red). A pair's interval is found the first time the pair is met: a
// guess from the quadratic's roots, then walked to the test's own answers,
// so every answer is the test's. One table for the run, 256 KB.
class HighlightSkinTable {
 public:
  bool operator()(int R, int G, int B) {
    const std::size_t pair = std::size_t(G) << 8 | std::size_t(B);
    std::uint32_t range = ranges_[pair].load(std::memory_order_relaxed);
    if (range == 0) range = Fill(G, B, pair);
    return R >= int(range & 0xFF) && R <= int(range >> 8 & 0xFF);
  }

 private:
  std::uint32_t Fill(int G, int B, std::size_t pair) {
    const auto yes = [&](int R) { return test_(R, G, B); };
    // The exponent's quadratic in red, Q(R) = a R^2 + b R + c, from
    // x = Cb - 117.4361 and y = Cr - 156.5599, affine in red; skin where
    // Q(R) <= d. Only a guess: the walks below decide.
    const double xr = -37.797 / 255, yr = 112.0 / 255;
    const double x0 = 128 - 117.4361 - 74.203 * G / 255 + 112.0 * B / 255;
    const double y0 = 128 - 156.5599 - 93.786 * G / 255 - 18.214 * B / 255;
    const double a = 299.4574 * xr * xr - 24.286 * xr * yr + 160.1301 * yr * yr;
    const double b = 2 * 299.4574 * x0 * xr - 24.286 * (x0 * yr + y0 * xr) + 2 * 160.1301 * y0 * yr;
    const double c = 299.4574 * x0 * x0 - 24.286 * x0 * y0 + 160.1301 * y0 * y0;
    const double d = -2 * 47804.69095874 * std::log(kSkinThreshold);
    const double top = -b / (2 * a), disc = b * b - 4 * a * (c - d);
    // The reds nearest the top of the exponent: in the interval if any is.
    int p = int(std::clamp(std::floor(top), 0.0, 255.0));
    std::uint32_t range = 1;  // empty: from 1 to 0
    if (!yes(p) && !(p < 255 && yes(++p))) {
      range = 1;
    } else {
      const double half = disc > 0 ? std::sqrt(disc) / (2 * a) : 0;
      int lo = int(std::clamp(std::ceil(top - half), 0.0, double(p)));
      if (yes(lo))
        while (lo > 0 && yes(lo - 1)) --lo;
      else
        while (!yes(lo)) ++lo;
      int hi = int(std::clamp(std::floor(top + half), double(p), 255.0));
      if (yes(hi))
        while (hi < 255 && yes(hi + 1)) ++hi;
      else
        while (!yes(hi)) --hi;
      range = std::uint32_t(lo) | std::uint32_t(hi) << 8;
    }
    range |= std::uint32_t(1) << 16;  // known
    ranges_[pair].store(range, std::memory_order_relaxed);
    return range;
  }

  const TSkinTest test_{kSkinThreshold};
  std::atomic<std::uint32_t> ranges_[65536] = {};  // 0: not known yet; lowest red | highest red << 8 | 1 << 16
};

HighlightSkinTable& HighlightSkin() {
  static HighlightSkinTable* const table = new HighlightSkinTable;
  return *table;
}

// The two classes a plane's bytes are cut into runs by: nonzero bytes (the
// skin, whose bytes hold their lightness) or bit 1 (the highlight).
enum class HighlightClass { NonZero, Bit1 };

template <HighlightClass C>
int HighlightClassOf(std::uint8_t v) {
  return C == HighlightClass::NonZero ? v != 0 : v >> 1 & 1;
}

// Each byte's class of a word of eight, in each byte's low bit.
template <HighlightClass C>
std::uint64_t HighlightClassesOf(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  if constexpr (C == HighlightClass::NonZero) return ((((w & (0x7F * ones)) + 0x7F * ones) | w) >> 7) & ones;
  else return (w >> 1) & ones;
}

// Calls change(x) for every column x > 0 of a row whose class differs from
// the column before, eight columns at a time over stretches without one.
template <HighlightClass C, typename Change>
void HighlightChanges(const std::uint8_t* row, int W, const Change& change) {
  int x = 1;
  for (; x + 8 <= W; x += 8) {
    std::uint64_t here, before;
    std::memcpy(&here, row + x, 8);
    std::memcpy(&before, row + x - 1, 8);
    for (std::uint64_t d = HighlightClassesOf<C>(here) ^ HighlightClassesOf<C>(before); d; d &= d - 1)
      change(x + (__builtin_ctzll(d) >> 3));
  }
  for (; x < W; ++x)
    if (HighlightClassOf<C>(row[x]) != HighlightClassOf<C>(row[x - 1])) change(x);
}

// The runs of a plane of two classes, row by row: each row is cut into
// maximal runs of one class (so the classes alternate); run k starts at
// column start[k], a row's runs are first[y] .. first[y + 1]. Runs join in
// sets (union-find, a root always linked to the smaller index, so a set's
// root is its first run in row order whatever the bands). Once built, a
// run of class 1 has in link[k] its set's number (the sets numbered in
// row order), a run of class 0 whether its set touches the border.
struct HighlightRuns {
  int W = 0, H = 0, sets = 0;
  std::vector<int> first, start, link;
  std::vector<std::uint8_t> cls, reached;

  int End(int k, int y) const { return k + 1 < first[std::size_t(y) + 1] ? start[std::size_t(k) + 1] : W; }

  void Begin(int width, int height) {
    W = width, H = height, sets = 0;
    first.assign(std::size_t(H) + 1, 0);
  }
  // Counts row y's runs, into first[y + 1].
  template <HighlightClass C>
  void Count(const std::uint8_t* row, int y) {
    int n = 1;
    HighlightChanges<C>(row, W, [&](int) { ++n; });
    first[std::size_t(y) + 1] = n;
  }
  // Once every row is counted: the rows' first runs, and room for all.
  void Sum() {
    for (int y = 0; y < H; ++y) first[std::size_t(y) + 1] += first[std::size_t(y)];
    const std::size_t n = std::size_t(first[std::size_t(H)]);
    start.resize(n), link.resize(n), cls.resize(n), reached.assign(n, 0);
  }
  template <HighlightClass C>
  void Fill(const std::uint8_t* row, int y) {
    int k = first[std::size_t(y)];
    start[std::size_t(k)] = 0, cls[std::size_t(k)] = std::uint8_t(HighlightClassOf<C>(row[0])), link[std::size_t(k)] = k;
    HighlightChanges<C>(row, W, [&](int x) {
      ++k;
      start[std::size_t(k)] = x, cls[std::size_t(k)] = cls[std::size_t(k) - 1] ^ 1, link[std::size_t(k)] = k;
    });
  }

  int Find(int x) {
    while (link[std::size_t(x)] != x) {
      link[std::size_t(x)] = link[std::size_t(link[std::size_t(x)])];
      x = link[std::size_t(x)];
    }
    return x;
  }
  void Unite(int a, int b) {
    a = Find(a), b = Find(b);
    if (a < b) link[std::size_t(b)] = a;
    else if (b < a) link[std::size_t(a)] = b;
  }
  // Unites the runs of rows y - 1 and y of one class that share a column,
  // for the classes `open` holds (bit c for class c): 4-neighbours.
  void JoinRows(int y, int open) {
    int i = first[std::size_t(y) - 1], j = first[std::size_t(y)];
    const int iEnd = first[std::size_t(y)], jEnd = first[std::size_t(y) + 1];
    while (i < iEnd && j < jEnd) {
      if (cls[std::size_t(i)] == cls[std::size_t(j)] && (open >> cls[std::size_t(i)] & 1)) Unite(i, j);
      const int ei = End(i, y - 1), ej = End(j, y);
      if (ei <= ej) ++i;
      if (ej <= ei) ++j;
    }
  }
  // The runs of every row counted: fills them and joins each band of rows
  // on all cores, then the seams between bands in order; marks the sets of
  // class 0 on the border, then settles every run's link.
  template <HighlightClass C>
  void Build(const std::uint8_t* plane, int open, std::vector<std::uint8_t>& seams) {
    seams.assign(std::size_t(H), 0);
    ParallelRows(H, [&](int begin, int end) {
      seams[std::size_t(begin)] = 1;
      for (int y = begin; y < end; ++y) {
        Fill<C>(plane + std::size_t(y) * std::size_t(W), y);
        if (y > begin) JoinRows(y, open);
      }
    });
    for (int y = 1; y < H; ++y)
      if (seams[std::size_t(y)]) JoinRows(y, open);
    const auto mark = [&](int k) {
      if (cls[std::size_t(k)] == 0) reached[std::size_t(Find(k))] = 1;
    };
    for (int y = 0; y < H; ++y) {
      mark(first[std::size_t(y)]);
      mark(first[std::size_t(y) + 1] - 1);
    }
    for (int y : {0, H - 1})
      for (int k = first[std::size_t(y)]; k < first[std::size_t(y) + 1]; ++k) mark(k);
    // A link never points past its run, so in one pass in order each run
    // takes what its root has become.
    for (std::size_t k = 0; k < link.size(); ++k) {
      const int up = link[k];
      if (up != int(k)) link[k] = link[std::size_t(up)];
      else link[k] = cls[k] ? sets++ : reached[k];
    }
  }
  // Run k's set, of class 1; whether run k's set, of class 0, touches the border.
  int Set(int k) const { return link[std::size_t(k)]; }
  bool Reached(int k) const { return link[std::size_t(k)] != 0; }
  // Hands its memory to `to`, emptied.
  void GiveTo(HighlightRuns& to) {
    to.start.swap(start), to.link.swap(link), to.cls.swap(cls), to.reached.swap(reached);
    start.clear(), link.clear(), cls.clear(), reached.clear();
  }
};

// What a preparation works in besides the mask's plane: the runs (those
// of the skin handed on to the highlight once done with) and the rings.
// The step keeps one set for its rectangles, so their memory is touched
// once, not made afresh for every rectangle.
struct HighlightScratch {
  std::vector<std::uint8_t> plane;    // a mask's plane set aside for the next one
  HighlightRuns skin, shine;          // runs of the skin plane, then of the highlight plane
  std::vector<std::uint64_t> rings;   // by highlight region: ring pixels outside << 32 | skin among them
  std::vector<std::uint8_t> seams;
};

// Which planes a preparation hands back: all of them (the row-level call),
// or only those the removal reads (the kept mask).
enum class MaskPlanes { All, ForRemoval };

// Fills `m` (its Highlight plane's memory reused when it has some) from the patch.
void PrepareMask(const RowImage& patch, MaskPlanes planes, HighlightScratch& scratch, HighlightMask& m) {
  RequirePicture(patch);
  const bool all = planes == MaskPlanes::All;
  const int W = patch.Width, H = patch.Height;
  const std::size_t N = std::size_t(W) * std::size_t(H);
  m.Width = W;
  m.Height = H;
  if (all) {
    m.Pixels.resize(N * 3);
    m.Luma.resize(N), m.Skin.resize(N), m.SkinRegion.resize(N);
  }
  // The plane the mask ends in: first each skin pixel's lightness (at
  // least 120, so never 0) and 0 elsewhere, then skin (bit 0) and
  // highlight (bit 1) until the regions are settled; every byte is written.
  m.Highlight.resize(N);
  std::uint8_t* const plane = m.Highlight.data();
  const auto planeRow = [&](int y) { return plane + std::size_t(y) * std::size_t(W); };
  const auto lumaAt = [&](int y, int x) {
    const Byte* p = patch.Row(y) + std::ptrdiff_t(x) * 3;
    return Luma(p[2], p[1], p[0]);
  };
  HighlightSkinTable& isSkin = HighlightSkin();
  HighlightRuns& skinRuns = scratch.skin;
  skinRuns.Begin(W, H);
  ParallelRows(H, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const Byte* p = patch.Row(y);
      if (all) std::memcpy(&m.Pixels[std::size_t(y) * std::size_t(W) * 3], p, std::size_t(W) * 3);
      // The lightness first, in a loop of its own the compiler can widen.
      std::uint8_t* const row = planeRow(y);
      for (int x = 0; x < W; ++x) row[x] = Luma(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
      if (all) std::memcpy(&m.Luma[std::size_t(y) * std::size_t(W)], row, std::size_t(W));
      for (int x = 0; x < W; ++x, p += 3)
        if (row[x] < kSkinMinLuma || !isSkin(p[2], p[1], p[0])) row[x] = 0;
      skinRuns.Count<HighlightClass::NonZero>(row, y);
    }
  });
  skinRuns.Sum();
  // SkinRegion: all but the non-skin reached from the border.
  skinRuns.Build<HighlightClass::NonZero>(plane, 1, scratch.seams);
  const auto inRegion = [&](int k) { return skinRuns.cls[std::size_t(k)] || !skinRuns.Reached(k); };

  // The brightest fifth of the region, by a histogram walked down from 255.
  std::int64_t histogram[256] = {}, n = 0;
  std::mutex histogramLock;
  ParallelRows(H, [&](int begin, int end) {
    std::int64_t part[256] = {};
    for (int y = begin; y < end; ++y) {
      const std::uint8_t* row = planeRow(y);
      if (all) {
        for (int x = 0; x < W; ++x) m.Skin[std::size_t(y) * std::size_t(W) + std::size_t(x)] = row[x] != 0;
        std::memset(&m.SkinRegion[std::size_t(y) * std::size_t(W)], 0, std::size_t(W));
      }
      for (int k = skinRuns.first[std::size_t(y)]; k < skinRuns.first[std::size_t(y) + 1]; ++k) {
        if (!inRegion(k)) continue;
        const int x0 = skinRuns.start[std::size_t(k)], x1 = skinRuns.End(k, y);
        if (skinRuns.cls[std::size_t(k)])
          for (int x = x0; x < x1; ++x) ++part[row[x]];
        else
          for (int x = x0; x < x1; ++x) ++part[lumaAt(y, x)];
        if (all) std::memset(&m.SkinRegion[std::size_t(y) * std::size_t(W) + std::size_t(x0)], 1, std::size_t(x1 - x0));
      }
    }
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

  // Skin (bit 0) and highlight (bit 1): the region's pixels at T or brighter.
  HighlightRuns& shine = scratch.shine;
  shine.Begin(W, H);
  ParallelRows(H, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      std::uint8_t* const row = planeRow(y);
      for (int r = skinRuns.first[std::size_t(y)]; r < skinRuns.first[std::size_t(y) + 1]; ++r) {
        const int x0 = skinRuns.start[std::size_t(r)], x1 = skinRuns.End(r, y);
        if (skinRuns.cls[std::size_t(r)]) {
          for (int x = x0; x < x1; ++x) row[x] = std::uint8_t(1 | (row[x] >= T) << 1);
        } else if (inRegion(r)) {
          for (int x = x0; x < x1; ++x) row[x] = std::uint8_t((lumaAt(y, x) >= T) << 1);
        }
      }
      shine.Count<HighlightClass::Bit1>(row, y);
    }
  });
  // The skin's runs are done with: their memory holds the highlight's.
  skinRuns.GiveTo(shine);
  shine.Sum();
  // The highlight regions (class 1) and the flood from the border around
  // them (class 0 reached), from one joining of both classes.
  shine.Build<HighlightClass::Bit1>(plane, 3, scratch.seams);

  // A highlight region stays when at least 80 % of its outer ring is skin.
  // Row y's ring pixels of a region are the non-highlight pixels within a
  // column of its runs in rows y - 1 .. y + 1: each region's runs there,
  // widened by a column, are swept in order of their first column and
  // counted once however they overlap. The counts are sums of whole
  // numbers, the same in any order.
  scratch.rings.assign(std::size_t(shine.sets), 0);
  std::uint64_t* const rings = scratch.rings.data();
  const bool alone = ParallelThreadCount() == 1;
  ParallelRows(H, [&](int begin, int end) {
    // Outside pixels before each column, and skin ones among them.
    std::vector<int> outside(std::size_t(W) + 1), skin(std::size_t(W) + 1);
    // Each region's columns counted so far around the sweep's column: at
    // most two runs of each of the three rows reach past it.
    struct TCover {
      int region, end;
      std::uint64_t add;
    };
    TCover cover[8];
    const auto flush = [&](const TCover& c) {
      if (!c.add) return;
      if (alone) rings[std::size_t(c.region)] += c.add;
      else std::atomic_ref<std::uint64_t>(rings[std::size_t(c.region)]).fetch_add(c.add, std::memory_order_relaxed);
    };
    const auto hasShine = [&](int y) {
      return y >= 0 && y < H && (shine.first[std::size_t(y) + 1] - shine.first[std::size_t(y)] > 1 ||
                                 shine.cls[std::size_t(shine.first[std::size_t(y)])]);
    };
    for (int y = begin; y < end; ++y) {
      if (!hasShine(y - 1) && !hasShine(y) && !hasShine(y + 1)) continue;
      const std::uint8_t* row = planeRow(y);
      int o = 0, s = 0;
      for (int r = shine.first[std::size_t(y)]; r < shine.first[std::size_t(y) + 1]; ++r) {
        const int x0 = shine.start[std::size_t(r)], x1 = shine.End(r, y);
        if (shine.cls[std::size_t(r)] == 0 && shine.Reached(r)) {
          for (int x = x0; x < x1; ++x) {
            outside[std::size_t(x)] = o++, skin[std::size_t(x)] = s;
            s += row[x] & 1;
          }
        } else {
          std::fill(outside.begin() + x0, outside.begin() + x1, o);
          std::fill(skin.begin() + x0, skin.begin() + x1, s);
        }
      }
      outside[std::size_t(W)] = o, skin[std::size_t(W)] = s;
      // The highlight runs of the three rows, each row's in column order.
      int at[3], stop[3];
      for (int i = 0; i < 3; ++i) {
        const int r = y - 1 + i;
        at[i] = stop[i] = 0;
        if (r < 0 || r >= H) continue;
        at[i] = shine.first[std::size_t(r)] + (shine.cls[std::size_t(shine.first[std::size_t(r)])] ? 0 : 1);
        stop[i] = shine.first[std::size_t(r) + 1];
      }
      int covers = 0;
      for (;;) {
        int pick = -1;
        for (int i = 0; i < 3; ++i)
          if (at[i] < stop[i] && (pick < 0 || shine.start[std::size_t(at[i])] < shine.start[std::size_t(at[pick])]))
            pick = i;
        if (pick < 0) break;
        const int run = at[pick];
        at[pick] += 2;
        const int a = std::max(shine.start[std::size_t(run)] - 1, 0), b = std::min(shine.End(run, y - 1 + pick) + 1, W);
        const int region = shine.Set(run);
        // Covers that end before this run's widened columns begin are done.
        int kept = 0, mine = -1;
        for (int c = 0; c < covers; ++c) {
          if (cover[c].end <= a) {
            flush(cover[c]);
            continue;
          }
          if (cover[c].region == region) mine = kept;
          cover[kept++] = cover[c];
        }
        covers = kept;
        int counted = a;
        if (mine < 0) {
          mine = covers++;
          cover[mine] = TCover{region, b, 0};
        } else {
          counted = std::max(a, cover[mine].end);
          cover[mine].end = std::max(cover[mine].end, b);
        }
        if (counted < b)
          cover[mine].add += std::uint64_t(outside[std::size_t(b)] - outside[std::size_t(counted)]) << 32 |
                             std::uint64_t(skin[std::size_t(b)] - skin[std::size_t(counted)]);
      }
      for (int c = 0; c < covers; ++c) flush(cover[c]);
    }
  });

  // The plane ends as the highlight pixels of the regions that stay.
  ParallelRows(H, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      std::uint8_t* const row = planeRow(y);
      std::memset(row, 0, std::size_t(W));
      for (int r = shine.first[std::size_t(y)]; r < shine.first[std::size_t(y) + 1]; ++r) {
        if (!shine.cls[std::size_t(r)]) continue;
        const std::uint64_t v = rings[std::size_t(shine.Set(r))];
        const std::int64_t c = std::int64_t(v >> 32), s = std::int64_t(v & 0xFFFFFFFFu);
        if (4 * c > 5 * s) continue;  // 0.8 c > s, in integers: dropped
        const int x0 = shine.start[std::size_t(r)];
        std::memset(row + x0, 1, std::size_t(shine.End(r, y) - x0));
      }
    }
  });
  // The runs' memory stays with the skin's, for the next preparation.
  shine.GiveTo(skinRuns);
}

}  // namespace

HighlightMask PrepareHighlightMask(const RowImage& patch) {
  HighlightScratch scratch;
  HighlightMask m;
  PrepareMask(patch, MaskPlanes::All, scratch, m);
  return m;
}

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

// What ApplyHighlightRemoval needs to sample many pixels quickly: the ray
// weights by step, whose squared lengths are t^2 times 1, 2 or 5, and the
// walk through the mask's highlight along a ray.
struct RayWalker {
  int W, H;
  const std::uint8_t* highlight;
  std::vector<float> weight[6];  // by squared length of the unit step: 1, 2 or 5

  explicit RayWalker(const HighlightMask& mask) : W(mask.Width), H(mask.Height), highlight(mask.Highlight.data()) {
    const int longest = std::max(W, H) + 1;
    for (int k : {1, 2, 5}) {
      weight[k].resize(std::size_t(longest));
      for (int t = 1; t < longest; ++t) {
        double inv = 1 / std::sqrt(double(std::int64_t(t) * t * k));
        weight[k][std::size_t(t)] = float(inv * inv * inv);
      }
    }
  }

  // Highlight pixels from (row, column) on along ray r, that pixel included;
  // none from a pixel outside the patch.
  int RunFrom(int r, int row, int column) const {
    const int dy = kRays[r][0], dx = kRays[r][1];
    int n = 0;
    while (row >= 0 && row < H && column >= 0 && column < W &&
           highlight[std::size_t(row) * std::size_t(W) + std::size_t(column)])
      row += dy, column += dx, ++n;
    return n;
  }
};

}  // namespace

namespace {

// A band's sums over the rays, ray by ray: for each ray the run of
// highlight pixels from every pixel of the band is found from the next
// pixel's run (only the two rows past each end of the band walked), so a
// pixel deep inside a large highlight costs a few steps per ray instead of a
// walk to its edge. Each pixel still adds its rays' samples in ray order, as
// SampleSurroundings does.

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

// Calls fn(x0, x1) for each run [x0, x1) of highlight pixels of row y.
template <typename Fn>
void RemovalRowSpans(const HighlightMask& mask, int y, const Fn& fn) {
  const std::uint8_t* h = &mask.Highlight[std::size_t(y) * std::size_t(mask.Width)];
  const std::uint8_t* const last = h + mask.Width;
  for (const std::uint8_t* p = h; (p = RemovalNextSet(p, last)) != last;) {
    const std::uint8_t* q = std::find(p, last, std::uint8_t(0));
    fn(int(p - h), int(q - h));
    p = q;
  }
}

constexpr int kRemovalGroupRows = 32;

// A pixel's own saturation and value, which depend on its largest and
// smallest channel only: RgbToHsv's answers by (largest, smallest), the
// value in the low byte and the saturation in the high.
const std::uint16_t* RemovalOwnSaturationValue() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> t(65536);
    for (int mx = 0; mx < 256; ++mx)
      for (int mn = 0; mn <= mx; ++mn) {
        const THsv hsv = RgbToHsv(mx, mn, mn);
        t[std::size_t(mx) << 8 | std::size_t(mn)] = std::uint16_t(hsv.S << 8 | hsv.V);
      }
    return t;
  }();
  return table.data();
}

// The rays going up (row step below 0) and down, bit r for ray r.
constexpr int RemovalRaysBy(int sign) {
  int rays = 0;
  for (int r = 0; r < 16; ++r)
    if ((kRays[r][0] > 0) - (kRays[r][0] < 0) == sign) rays |= 1 << r;
  return rays;
}
constexpr int kRemovalUp = RemovalRaysBy(-1), kRemovalDown = RemovalRaysBy(1);

struct RemovalBandSums {
  std::vector<int> run;
  // The sums of each span pixel, in the spans' order: side by side, so a
  // sample touches one place.
  struct TSum {
    float total, b, g, r;
  };
  std::vector<TSum> sum;
  // The band's runs of highlight pixels, row by row: [x0, x1) pairs, each
  // row's from spanStart[y - begin] to spanStart[y - begin + 1]. Only these
  // pixels are sampled; every other pixel's run stays 0.
  std::vector<int> spans, spanStart;
  std::vector<int> pixelStart;  // each row's first span pixel, in the spans' order
  int width = 0;  // the mask's, which the spans are of
  std::size_t spanPixels = 0;

  // Room for n pixels of rows `w` wide, taken now by the calling thread,
  // filled by Fit and BeginBand.
  void Reserve(std::size_t n, int w) {
    run.reserve(n), sum.reserve(n);
    above.reserve(std::size_t(32) * std::size_t(w)), below.reserve(std::size_t(32) * std::size_t(w));
  }

  // Room for n pixels: outside a group's spans every run is 0 (each group
  // puts back the runs it set); the sums are the spans' pixels' only.
  void Fit(std::size_t n) {
    if (run.size() < n) run.resize(n), sum.resize(n);
  }
  void ClearSums() { std::fill_n(sum.begin(), std::ptrdiff_t(spanPixels), TSum{0, 0, 0, 0}); }
  void ClearRuns(int begin, int end) {
    for (int y = begin; y < end; ++y)
      ForSpans(begin, y, [&](int x0, int x1) {
        std::fill_n(run.begin() + std::ptrdiff_t(std::size_t(y - begin) * std::size_t(width) + std::size_t(x0)),
                    x1 - x0, 0);
      });
  }

  // The highlight runs of rows [begin, end); false when there are none.
  bool FindSpans(const HighlightMask& mask, int begin, int end) {
    const int W = mask.Width;
    width = W;
    spanPixels = 0;
    spans.clear();
    spanStart.clear();
    pixelStart.clear();
    for (int y = begin; y < end; ++y) {
      spanStart.push_back(int(spans.size()));
      pixelStart.push_back(int(spanPixels));
      RemovalRowSpans(mask, y, [&](int x0, int x1) {
        spans.push_back(x0);
        spans.push_back(x1);
        spanPixels += std::size_t(x1 - x0);
      });
    }
    spanStart.push_back(int(spans.size()));
    pixelStart.push_back(int(spanPixels));
    return !spans.empty();
  }

  template <typename Fn>
  void ForSpans(int begin, int y, Fn fn) const {
    for (int k = spanStart[std::size_t(y - begin)]; k < spanStart[std::size_t(y - begin) + 1]; k += 2)
      fn(spans[std::size_t(k)], spans[std::size_t(k) + 1]);
  }

  // Runs of the rows just outside the group, whole rows of the mask's
  // width (0 off the highlight), two per ray: above[r] holds rows begin - 1
  // and begin - 2 for the rays going up, below[r] rows end and end + 1 for
  // those going down. They are carried from group to group, so no ray walks
  // the mask past its group's rows.
  std::vector<int> above, below;
  // The band's runs of the rays going down at each group's first two rows,
  // found from the band's last group up: entry g's at stash[stashStart[g]..].
  std::vector<int> stash;
  std::vector<std::size_t> stashStart;

  int* Carry(std::vector<int>& rows, int r, int k) {
    return rows.data() + (std::size_t(r) * 2 + std::size_t(k)) * std::size_t(width);
  }

  // Ray r's run at (y, x), y within two rows of the group [begin, end).
  int RunAt(int r, int begin, int end, int y, int x) const {
    if (x < 0 || x >= width) return 0;
    const std::size_t at = std::size_t(x);
    if (y < begin) return above[(std::size_t(r) * 2 + std::size_t(begin - 1 - y)) * std::size_t(width) + at];
    if (y >= end) return below[(std::size_t(r) * 2 + std::size_t(y - end)) * std::size_t(width) + at];
    return run[std::size_t(y - begin) * std::size_t(width) + at];
  }

  // Each ray's run from every span pixel of rows [begin, end), in an order
  // where the next pixel's run along the ray is known first; visit(r, y, x,
  // i, t) is told each span pixel i's run t, after(r) each ray done. Rays
  // are those `wanted` holds (bit r for ray r), in order.
  template <typename Visit, typename After>
  void Runs(int wanted, int begin, int end, const Visit& visit, const After& after) {
    for (int r = 0; r < 16; ++r) {
      if (!(wanted >> r & 1)) continue;
      const int dy = kRays[r][0], dx = kRays[r][1];
      const auto one = [&](int y, int x, std::size_t i) {
        const int t = 1 + RunAt(r, begin, end, y + dy, x + dx);
        run[std::size_t(y - begin) * std::size_t(width) + std::size_t(x)] = t;
        visit(r, y, x, i, t);
      };
      auto forward = [&](int y) {
        std::size_t i = std::size_t(pixelStart[std::size_t(y - begin)]);
        ForSpans(begin, y, [&](int x0, int x1) {
          for (int x = x0; x < x1; ++x) one(y, x, i++);
        });
      };
      if (dy > 0) {
        for (int y = end - 1; y >= begin; --y) forward(y);
      } else if (dy < 0 || dx < 0) {
        for (int y = begin; y < end; ++y) forward(y);
      } else {
        // Along the row to the right: each row from its end.
        for (int y = begin; y < end; ++y) {
          std::size_t i = std::size_t(pixelStart[std::size_t(y - begin) + 1]);
          for (int k = spanStart[std::size_t(y - begin) + 1] - 2; k >= spanStart[std::size_t(y - begin)]; k -= 2)
            for (int x = spans[std::size_t(k) + 1] - 1; x >= spans[std::size_t(k)]; --x) one(y, x, --i);
        }
      }
      after(r);
    }
  }

  // Each span pixel's samples, every ray in order, as SampleSurroundings
  // adds them.
  template <typename After>
  void Add(const RayWalker& walker, const RowImage& pixels, int begin, int end, int wanted, const After& after) {
    const int W = walker.W, H = walker.H;
    const float* weights[16];
    for (int r = 0; r < 16; ++r) weights[r] = walker.weight[kRays[r][0] * kRays[r][0] + kRays[r][1] * kRays[r][1]].data();
    Runs(wanted, begin, end, [&](int r, int y, int x, std::size_t i, int t) {
      const int dy = kRays[r][0], dx = kRays[r][1];
      const int ny = y + dy * t, nx = x + dx * t;
      if (nx < 0 || ny < 0 || nx >= W || ny >= H) return;
      const float w = weights[r][std::size_t(t)];
      const Byte* p = pixels.Row(ny) + std::ptrdiff_t(nx) * 3;
      TSum& s = sum[i];
#if defined(__SSE2__)
      // The four sums in double two by two, each rounded back to single
      // as one at a time does; the weight's own sum too, whose rounding
      // through double gives the single sum exactly.
      const __m128d wv = _mm_set1_pd(double(w));
      const __m128 now = _mm_loadu_ps(&s.total);
      const __m128d totalB = _mm_add_pd(_mm_cvtps_pd(now), _mm_mul_pd(wv, _mm_set_pd(double(p[0]), 1.0)));
      const __m128d gR =
          _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(now, now)), _mm_mul_pd(wv, _mm_set_pd(double(p[2]), double(p[1]))));
      _mm_storeu_ps(&s.total, _mm_movelh_ps(_mm_cvtpd_ps(totalB), _mm_cvtpd_ps(gR)));
#else
      s.total += w;
      s.b = float(double(s.b) + double(w) * p[0]);
      s.g = float(double(s.g) + double(w) * p[1]);
      s.r = float(double(s.r) + double(w) * p[2]);
#endif
    }, after);
  }

  // Ray r's runs at the highlight pixels of rows `top` and `top` + 1 of
  // the group [begin, end), onto the stash.
  void StashRows(const HighlightMask& mask, int r, int begin, int end, int top) {
    for (int y = top; y < std::min(top + 2, mask.Height); ++y)
      RemovalRowSpans(mask, y, [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x) stash.push_back(RunAt(r, begin, end, y, x));
      });
  }
  // below from stash entry g, of rows `top` and `top` + 1. The rows are
  // cleared and written at highlight pixels only, so a group with few costs
  // little whatever the width.
  int belowTop = -1;  // the rows below holds; -1 when all 0
  void ExpandBelow(const HighlightMask& mask, int g, int top) {
    std::size_t q = stashStart[std::size_t(g)];
    for (int r = 0; r < 16; ++r) {
      if (!(kRemovalDown >> r & 1)) continue;
      for (int k = 0; k < 2; ++k) {
        int* row = Carry(below, r, k);
        if (belowTop >= 0 && belowTop + k < mask.Height)
          RemovalRowSpans(mask, belowTop + k, [&](int x0, int x1) { std::fill(row + x0, row + x1, 0); });
        if (top + k >= mask.Height) continue;
        RemovalRowSpans(mask, top + k, [&](int x0, int x1) {
          for (int x = x0; x < x1; ++x) row[x] = stash[q++];
        });
      }
    }
    belowTop = top;
  }

  // Before the band's groups: the runs going up from the two rows above
  // it, walked; the stash, from the runs going down from the two rows below
  // it (walked) up through the band's groups, last to first.
  void BeginBand(const HighlightMask& mask, const RayWalker& walker, int begin, int end) {
    const int W = mask.Width;
    width = W;
    above.assign(std::size_t(32) * std::size_t(W), 0);
    below.assign(std::size_t(32) * std::size_t(W), 0);
    belowTop = -1;
    for (int r = 0; r < 16; ++r) {
      if (!(kRemovalUp >> r & 1)) continue;
      for (int k = 0; k < 2; ++k)
        if (begin - 1 - k >= 0) {
          int* row = Carry(above, r, k);
          RemovalRowSpans(mask, begin - 1 - k, [&](int x0, int x1) {
            for (int x = x0; x < x1; ++x) row[x] = walker.RunFrom(r, begin - 1 - k, x);
          });
        }
    }
    const int groups = (end - begin + kRemovalGroupRows - 1) / kRemovalGroupRows;
    stash.clear();
    stashStart.assign(std::size_t(groups) + 1, 0);
    stashStart[std::size_t(groups)] = 0;
    for (int r = 0; r < 16; ++r)
      if (kRemovalDown >> r & 1)
        for (int y = end; y < std::min(end + 2, mask.Height); ++y)
          RemovalRowSpans(mask, y, [&](int x0, int x1) {
            for (int x = x0; x < x1; ++x) stash.push_back(walker.RunFrom(r, y, x));
          });
    for (int g = groups - 1; g >= 0; --g) {
      const int from = begin + g * kRemovalGroupRows, to = std::min(end, from + kRemovalGroupRows);
      ExpandBelow(mask, g + 1, to);
      stashStart[std::size_t(g)] = stash.size();
      if (FindSpans(mask, from, to)) {
        Fit(std::size_t(to - from) * std::size_t(W));
        Runs(kRemovalDown, from, to, [](int, int, int, std::size_t, int) {},
             [&](int r) { StashRows(mask, r, from, to, from); });
        ClearRuns(from, to);
      } else {
        for (int r = 0; r < 16; ++r)
          if (kRemovalDown >> r & 1) StashRows(mask, r, from, to, from);
      }
    }
  }

  // After ray r, going up, over the group [begin, end): above becomes the
  // runs of the group's last two rows, for the next group; rows changed at
  // highlight pixels only.
  void CarryUp(const HighlightMask& mask, int r, int begin, int end) {
    int* row0 = Carry(above, r, 0);
    int* row1 = Carry(above, r, 1);
    const auto spansOf = [&](int y, const auto& fn) {
      if (y >= 0 && y < mask.Height) RemovalRowSpans(mask, y, fn);
    };
    const auto clear = [](int* row) { return [row](int x0, int x1) { std::fill(row + x0, row + x1, 0); }; };
    const auto fromRun = [&](int* row, int y) {
      return [this, row, y, begin](int x0, int x1) {
        std::copy(run.begin() + std::ptrdiff_t(std::size_t(y - begin) * std::size_t(width) + std::size_t(x0)),
                  run.begin() + std::ptrdiff_t(std::size_t(y - begin) * std::size_t(width) + std::size_t(x1)), row + x0);
      };
    };
    spansOf(begin - 2, clear(row1));
    if (end - 2 >= begin) {
      spansOf(end - 2, fromRun(row1, end - 2));
    } else {
      spansOf(begin - 1, [&](int x0, int x1) { std::copy(row0 + x0, row0 + x1, row1 + x0); });
    }
    spansOf(begin - 1, clear(row0));
    spansOf(end - 1, fromRun(row0, end - 1));
  }

  // The mean around the i-th span pixel.
  std::optional<BGR> Mean(std::size_t i) const {
    const TSum& s = sum[i];
    if (s.total == 0) return std::nullopt;
    return BGR{ClampByte(RoundEven(double(s.b) / s.total)), ClampByte(RoundEven(double(s.g) / s.total)),
               ClampByte(RoundEven(double(s.r) / s.total))};
  }
};

// The sums of the bands running at once, made on the calling thread: memory
// a pool thread allocated would stay in that thread's own heap for the rest
// of the run, where the end of a step cannot give it back. They are kept
// for the next change of the slider (fresh memory each time costs more
// than the removal's own work) until the step ends.
class RemovalSumsPool {
 public:
  // Sums for `count` bands at once with room for n pixels each.
  void Prepare(int count, std::size_t n, int w) {
    std::lock_guard<std::mutex> hold(lock_);
    while (int(free_.size()) < count) free_.push_back(std::make_unique<RemovalBandSums>());
    for (const std::unique_ptr<RemovalBandSums>& sums : free_) sums->Reserve(n, w);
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
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    free_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<RemovalBandSums>> free_;
};

RemovalSumsPool& RemovalSums() {
  static RemovalSumsPool* const pool = new RemovalSumsPool;
  return *pool;
}

// The removal into a result of the mask's size, every pixel written: each
// band of rows samples the mask alone.
void RemovalInto(const HighlightMask& mask, int amount, const RowImage& result) {
  const int W = mask.Width, H = mask.Height;
  const RowImage pixels = mask.PixelRows();
  std::optional<RayWalker> walker;
  RemovalSumsPool& pool = RemovalSums();
  if (std::find(mask.Highlight.begin(), mask.Highlight.end(), 1) != mask.Highlight.end()) {
    walker.emplace(mask);
    pool.Prepare(ParallelThreadCount(), std::size_t(std::min(H, kRemovalGroupRows)) * std::size_t(W), W);
  }
  const std::uint16_t* const ownSV = RemovalOwnSaturationValue();
  ParallelRows(H, [&](int begin, int end) {
  for (int y = begin; y < end; ++y)
    std::memcpy(result.Row(y), pixels.Row(y), std::size_t(W) * 3);
  if (!walker) return;
  // The rows go in groups, so a band's sums stay small whatever the band.
  // Sums left within a group (the band raised) have runs set: emptied
  // before they go back.
  struct TTaken {
    RemovalSumsPool& pool;
    std::unique_ptr<RemovalBandSums> sums;
    bool midGroup = false;
    ~TTaken() {
      if (midGroup) sums->run.clear();
      pool.Give(std::move(sums));
    }
  } taken{pool, pool.Take()};
  RemovalBandSums& sums = *taken.sums;
  // The runs are set within the band's groups until its end.
  taken.midGroup = true;
  sums.BeginBand(mask, *walker, begin, end);
  for (int from = begin, g = 0; from < end; from += kRemovalGroupRows, ++g) {
  const int to = std::min(end, from + kRemovalGroupRows);
  sums.ExpandBelow(mask, g + 1, to);
  if (!sums.FindSpans(mask, from, to)) {
    for (int r = 0; r < 16; ++r)
      if (kRemovalUp >> r & 1) sums.CarryUp(mask, r, from, to);
    continue;
  }
  sums.Fit(std::size_t(to - from) * std::size_t(W));
  sums.ClearSums();
  sums.Add(*walker, pixels, from, to, 0xFFFF, [&](int r) {
    if (kRemovalUp >> r & 1) sums.CarryUp(mask, r, from, to);
  });
  std::size_t i = 0;
  for (int y = from; y < to; ++y) {
    Byte* out = result.Row(y);
    sums.ForSpans(from, y, [&](int x0, int x1) {
    for (int x = x0; x < x1; ++x) {
      std::optional<BGR> around = sums.Mean(i++);
      if (!around)
        continue;  // nothing to take the colour from: left as it is
      const Byte* p = pixels.Row(y) + std::ptrdiff_t(x) * 3;
      const int own = ownSV[std::size_t(std::max({p[0], p[1], p[2]})) << 8 | std::min({p[0], p[1], p[2]})];
      const THsv near = RgbToHsv(around->R, around->G, around->B);
      int s = ((own >> 8) * (100 - amount) + amount * near.S) / 100;
      // One step less value, but never below black.
      TRgb c = HsvToRgb(near.H, s, std::max((own & 0xFF) - 1, 0));
      out[x * 3] = c.B;
      out[x * 3 + 1] = c.G;
      out[x * 3 + 2] = c.R;
    }
    });
  }
  sums.ClearRuns(from, to);
  }
  taken.midGroup = false;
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

// The kept mask's scratch, kept with it for the step's next rectangle.
HighlightScratch& KeptScratch() {
  static HighlightScratch* const scratch = new HighlightScratch;
  return *scratch;
}

}  // namespace

const HighlightMask& PrepareHighlightMask(TBitmap* patch) {
  HighlightMask& kept = KeptMask();
  // The mask before is given back, all but its plane's memory, which the
  // new one is made in.
  HighlightMask mask;
  mask.Highlight = std::move(kept.Highlight.empty() ? KeptScratch().plane : kept.Highlight);
  kept = HighlightMask{};
  // Only read: pixels the patch shares are not copied away first.
  PrepareMask(BitmapRowsToRead(patch), MaskPlanes::ForRemoval, KeptScratch(), mask);
  mask.SharedPixels = std::make_shared<TBitmap>();
  mask.SharedPixels->ShareFrom(*patch);
  kept = std::move(mask);
  return kept;
}

const HighlightMask& CurrentHighlightMask() { return KeptMask(); }

void SetAsideHighlightMask() {
  KeptScratch().plane = std::move(KeptMask().Highlight);
  KeptMask() = HighlightMask{};
}

std::size_t KeptHighlightScratchBytes() {
  const HighlightScratch& s = KeptScratch();
  std::size_t bytes = s.plane.capacity() + s.rings.capacity() * sizeof(std::uint64_t) + s.seams.capacity();
  for (const HighlightRuns* runs : {&s.skin, &s.shine})
    bytes += (runs->first.capacity() + runs->start.capacity() + runs->link.capacity()) * sizeof(int) +
             runs->cls.capacity() + runs->reached.capacity();
  return bytes;
}

void ReleaseHighlightMask() {
  KeptMask() = HighlightMask{};
  KeptScratch() = HighlightScratch{};
  RemovalSums().Clear();
}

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
