/*
 * Reduces a bitmap's colours to a palette of at most 256 entries and maps pixels to indices.
 * TVQQuantizer picks its path once, in a constructor: a paletted source keeps its own palette, a
 * grey one gets an even ramp, and a 24-bit one (or any format in the writers' form) first tries an
 * exact table. That table is built by TQuantExactBand walks over bands of rows, joined in band
 * order. Past the colour count it falls back to the variance quantiser below 128 colours, or
 * otherwise to a NeuQuantNetwork. The network learns from sampled pixels in separate per-channel
 * arrays, then is packed into network_, sorted by green and indexed by greenIndex_ so Search can
 * scan outward from a pixel's green. After construction the quantiser is only read through const
 * ColorIndex and ColorIndexRow, which QuantizeBitmap calls from many row bands at once.
 */
#include "imaging/core/colour/neurquant.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "imaging/core/colour/pictoraproc_bitrows.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/core/raster/vqzutils_pixelrows.h"
#include "imaging/core/raster/vqzutils_rowwalk.h"
#include "platform/rtl/compute/ParallelRows.h"

namespace {

// The learning schedule: alpha and radius decay about kNeuQuantCycles times over the samples, and
// the radius loses 1/30 at each step. An alpha of 1024 moves a neuron fully onto the sample, and
// radius weights are scaled by 256. 262144 is 1024 x 256, the scale of a radPower_ entry at full
// alpha.
constexpr int kNeuQuantCycles = 100;
constexpr int kNeuQuantRadiusDecrease = 30;
constexpr int kNeuQuantInitialAlpha = 1024;
constexpr int kNeuQuantRadBias = 256;
constexpr int kNeuQuantAlphaRadBias = 262144;

// The pixel step of the samples: a prime that does not divide pixels x 3.
Int64 NeuQuantStep(Int64 lengthCount) {
  // A prime that does not divide pixels x 3 does not divide pixels either, so stepping by it
  // modulo pixels visits every position before any repeats; 503 is used only when all three others
  // divide.
  if (lengthCount % 499 != 0) return 499;
  if (lengthCount % 491 != 0) return 491;
  if (lengthCount % 487 != 0) return 487;
  return 503;
}

// Blue in bits 0-7, green 8-15, red 16-23 (p[0] lowest), the layout every packed colour in this
// file uses.
inline std::uint32_t QuantPacked(const Byte* p) {
  return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// Four bytes read from memory as QuantPacked reads three: the first the lowest.
inline std::uint32_t QuantLittleEndian(std::uint32_t v) {
  // On a big-endian machine the swap puts the first byte read at bit 0, matching QuantPacked.
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(v);
  return v;
}

// At most 256 colours in 1024 slots means a linear probe always meets an empty slot, so every
// probe loop ends.
constexpr std::size_t kQuantExactSlots = 1024;  // a quarter full at most
// Keeps the top 10 bits of the 32-bit product, giving a slot from 0 to 1023.
inline std::size_t QuantSlot(std::uint32_t c) { return (c * 2654435761u) >> 22; }
constexpr int kQuantRowCacheBits = 16;
// The direct-mapped cache of ColorIndexRow, addressed by the top 16 bits of the same hash product.
constexpr std::size_t kQuantRowCache = std::size_t{1} << kQuantRowCacheBits;
// Equal to no 24-bit colour, so it marks an empty slot and also "no previous pixel" without a
// separate flag.
constexpr std::uint32_t kQuantNoColour = 0xFFFFFFFFu;  // above every packed colour
// Pixels a band of the exact walk has at least: each band clears a table.
constexpr int kQuantExactBandPixels = 4096;

// How a walk of the exact table tells the pixels that count.
enum class TQuantOpacity { All, Bytes, Bits };  // every pixel, a byte at least the shown value, a set bit

// One band of rows of the exact walk: its colours in order of first
// appearance and its pixels' positions among them.
class TQuantExactBand {
 public:
  // most is the colour count; values_ stays unset because it is read only from slots whose key was
  // filled.
  TQuantExactBand(int first, int last, int most) : First(first), Last(last), most_(most) {
    std::fill(std::begin(keys_), std::end(keys_), kQuantNoColour);
  }

  // Colours of a row of 24-bit pixels; false past the most colours (the
  // row is then left unfinished).
  template <TQuantOpacity kOpacity, bool kIndices>
  bool Row(const Byte* p, const Byte* opaque, Byte shown, int w, Byte* out) {
    // last_ and lastIndex_ carry the previous pixel across the band's rows, so a run spanning a
    // row end skips the hash too.
    std::uint32_t last = last_;
    Byte index = lastIndex_;
    for (int x = 0; x < w; ++x, p += 3) {
      if constexpr (kOpacity != TQuantOpacity::All) {
        // A pixel that does not count leaves out[x] unwritten and the run colour unchanged.
        if (kOpacity == TQuantOpacity::Bytes ? opaque[x] < shown : !GetBit(opaque, x)) continue;
      }
      // Four bytes at once but at the row's last pixel, whose fourth may
      // lie past the row's memory.
      std::uint32_t c;
      // With w = 3, pixels 0 and 1 take the four-byte read and mask off the next pixel's first
      // byte; pixel 2 reads only its own three bytes.
      if (x + 1 < w) {
        std::memcpy(&c, p, 4);
        c = QuantLittleEndian(c) & 0xFFFFFF;
      } else {
        c = QuantPacked(p);
      }
      // A new colour gets the band's next position, so Colours lists colours in order of first
      // appearance within the band.
      if (c != last) {
        std::size_t s = QuantSlot(c);
        while (keys_[s] != c && keys_[s] != kQuantNoColour) s = (s + 1) & (kQuantExactSlots - 1);
        if (keys_[s] == kQuantNoColour) {
          // Positions stop below the count, at most 256, so each fits a Byte; reaching it means
          // the picture has too many colours.
          if (static_cast<int>(Colours.size()) == most_) return false;
          keys_[s] = c;
          values_[s] = static_cast<Byte>(Colours.size());
          Colours.push_back(c);
        }
        last = c;
        index = values_[s];
      }
      if constexpr (kIndices) out[x] = index;
    }
    last_ = last;
    lastIndex_ = index;
    return true;
  }

  // First and Last are a half-open row range; BuildExactTable sorts bands by First before joining
  // them.
  int First, Last;
  std::vector<std::uint32_t> Colours;
  Byte Map[256];       // band position to table position, the others kept
  bool Moved = false;  // some position changes

 private:
  int most_;
  std::uint32_t last_ = kQuantNoColour;
  Byte lastIndex_ = 0;
  std::uint32_t keys_[kQuantExactSlots];
  Byte values_[kQuantExactSlots];
};

// For every neuron: its distance, its biased distance, and the frequency
// and bias updates of one contest.
void NeuQuantDistances(int n, int b, int g, int r, const std::int32_t* __restrict nb, const std::int32_t* __restrict ng,
                       const std::int32_t* __restrict nr, std::int32_t* __restrict dist,
                       std::int32_t* __restrict biasDist, std::int32_t* __restrict bias,
                       std::int32_t* __restrict freq) {
  // Each frequency loses 1/1024 of itself and the bias gains that amount times 1024. A neuron that
  // rarely wins thus gains bias, which lowers its biasDist by bias >> 12 and makes it likelier to
  // win the biased contest.
  for (int i = 0; i < n; ++i) {
    const std::int32_t db = nb[i] - b, dg = ng[i] - g, dr = nr[i] - r;
    const std::int32_t d = (db < 0 ? -db : db) + (dg < 0 ? -dg : dg) + (dr < 0 ? -dr : dr);
    dist[i] = d;
    // >> of a negative bias rounds towards minus infinity, as intended.
    biasDist[i] = d - (bias[i] >> 12);
    const std::int32_t betafreq = freq[i] >> 10;
    freq[i] -= betafreq;
    bias[i] += betafreq * 1024;
  }
}

}  // namespace

// Example: 150000 pixels give 13 x 148000 / 148000 + 2 = 15; 2000 give 2; a million give about
// 89.7, rounded to 90 and clamped to 30.
int NeuQuantSampleFactor(Int64 pixels) {
  if (pixels < 2000) return 1;
  const double f = std::nearbyint(13.0 * static_cast<double>(pixels - 2000) / 148000.0 + 2.0);
  return f < 1 ? 1 : f > 30 ? 30 : static_cast<int>(f);
}

// ---- NeuQuant ------------------------------------------------------------------------

NeuQuantNetwork::NeuQuantNetwork(TVQBitmap& source, int n, int sampleFactor) : n_(std::clamp(n, 1, 256)) {
  const std::size_t count = static_cast<std::size_t>(n_);
  blue_.resize(count);
  green_.resize(count);
  red_.resize(count);
  dist_.resize(count);
  biasDist_.resize(count);
  // Neurons start on the grey diagonal in the x16 scale: with n = 256, neuron 128 starts at 2048,
  // grey 128.
  for (int i = 0; i < n_; ++i) {
    const std::int32_t v = (i * 4096) / n_;
    blue_[static_cast<std::size_t>(i)] = green_[static_cast<std::size_t>(i)] = red_[static_cast<std::size_t>(i)] = v;
  }
  // Each neuron gets an equal share of frequency. radPower_ has n / 8 + 1 entries, one more than
  // the largest starting rad.
  freq_.assign(static_cast<std::size_t>(n_), 65536 / n_);
  bias_.assign(static_cast<std::size_t>(n_), 0);
  radPower_.assign(static_cast<std::size_t>(n_ / 8 + 1), 0);
  // Learn must run before the unbias below, which reads the trained channel arrays.
  Learn(source, std::clamp(sampleFactor, 1, 30));
  // Unbias: back to 8 bits a channel, and each neuron remembers its place.
  map_.resize(count);
  network_.assign(count * 4, 0);
  for (int i = 0; i < n_; ++i) {
    std::int32_t* p = &network_[static_cast<std::size_t>(i) * 4];
    // >> 4 undoes the x16 scale used while learning.
    p[0] = blue_[static_cast<std::size_t>(i)] >> 4;
    p[1] = green_[static_cast<std::size_t>(i)] >> 4;
    p[2] = red_[static_cast<std::size_t>(i)] >> 4;
    // p[3] keeps the neuron's original position, so after BuildIndex sorts the records Search
    // still returns an index into map_, the unsorted palette.
    p[3] = i;
    map_[static_cast<std::size_t>(i)] =
        TRGBPixel{static_cast<Byte>(p[0]), static_cast<Byte>(p[1]), static_cast<Byte>(p[2])};
  }
  BuildIndex();
}

int NeuQuantNetwork::Contest(int b, int g, int r) {
  // Channels, biases and frequencies lie in separate arrays so the pass over
  // every neuron runs in vector registers; the two searches for the first
  // smallest distance follow on the stored distances.
  const int n = n_;
  std::int32_t* dist = dist_.data();
  std::int32_t* biasDist = biasDist_.data();
  std::int32_t* bias = bias_.data();
  std::int32_t* freq = freq_.data();
  NeuQuantDistances(n, b, g, r, blue_.data(), green_.data(), red_.data(), dist, biasDist, bias, freq);
  // Frequency and bias go to the plain nearest neuron, bestpos; the neuron returned, which moves
  // towards the sample, is the biased nearest. Strict < keeps the first of equal distances.
  int bestpos = 0, bestbiaspos = 0;
  std::int32_t bestd = dist[0], bestbiasd = biasDist[0];
  for (int i = 1; i < n; ++i) {
    if (dist[i] < bestd) {
      bestd = dist[i];
      bestpos = i;
    }
    if (biasDist[i] < bestbiasd) {
      bestbiasd = biasDist[i];
      bestbiaspos = i;
    }
  }
  // The plain winner's bias drops by 65536, raising its biasDist by 16 in later contests.
  freq[bestpos] += 64;
  bias[bestpos] -= 65536;
  return bestbiaspos;
}

void NeuQuantNetwork::AlterSingle(int alpha, int i, int b, int g, int r) {
  const std::size_t k = static_cast<std::size_t>(i);
  // Moves neuron i towards the sample by alpha/1024 of the difference: at 1024 it lands on the
  // sample, at 512 halfway. Products are taken in 64 bits.
  blue_[k] -= static_cast<std::int32_t>((static_cast<Int64>(blue_[k] - b) * alpha) / kNeuQuantInitialAlpha);
  green_[k] -= static_cast<std::int32_t>((static_cast<Int64>(green_[k] - g) * alpha) / kNeuQuantInitialAlpha);
  red_[k] -= static_cast<std::int32_t>((static_cast<Int64>(red_[k] - r) * alpha) / kNeuQuantInitialAlpha);
}

void NeuQuantNetwork::AlterNeighbours(int rad, int i, int b, int g, int r) {
  // lo and hi are exclusive bounds clamped to -1 and n_. j walks up and k down from i, both
  // weighted by radPower_[m] for distance m, so m stays below rad.
  const int lo = std::max(i - rad, -1), hi = std::min(i + rad, n_);
  int j = i + 1, k = i - 1, m = 1;
  auto move = [&](int at, Int64 a) {
    const std::size_t u = static_cast<std::size_t>(at);
    // a is alpha x (rad² - m²) x 256 / rad², so dividing by 262144 moves a neighbour by alpha/1024
    // x (1 - m²/rad²) of the difference.
    blue_[u] -= static_cast<std::int32_t>((a * (blue_[u] - b)) / kNeuQuantAlphaRadBias);
    green_[u] -= static_cast<std::int32_t>((a * (green_[u] - g)) / kNeuQuantAlphaRadBias);
    red_[u] -= static_cast<std::int32_t>((a * (red_[u] - r)) / kNeuQuantAlphaRadBias);
  };
  while (j < hi || k > lo) {
    const Int64 a = radPower_[static_cast<std::size_t>(m++)];
    if (j < hi) move(j++, a);
    if (k > lo) move(k--, a);
  }
}

void NeuQuantNetwork::Learn(TVQBitmap& source, int sampleFactor) {
  // Only 24-bit pixels are learned; otherwise the network keeps its grey starting colours.
  if (source.GetPixelFormat() != vqRGB24 || source.IsEmpty()) return;
  const int w = source.GetWidth(), h = source.GetHeight();
  const Int64 pixels = static_cast<Int64>(w) * h;
  const Int64 lengthCount = pixels * 3;
  // Example: sampleFactor 10 on 1000 x 1000 gives alphaDec 33, samples 100000 and delta 1000, so
  // alpha and radius decay 100 times.
  const int alphaDec = 30 + (sampleFactor - 1) / 3;
  const Int64 samples = lengthCount / (3 * sampleFactor);
  Int64 delta = samples / kNeuQuantCycles;
  if (delta == 0) delta = 1;
  int alpha = kNeuQuantInitialAlpha;
  // radius is kept x 64 so its 1/30 decay is finer than one neuron: n = 256 starts at 2048, rad
  // 32. A rad of 1 or less moves no neighbours.
  int radius = (n_ / 8) * 64;
  int rad = radius >> 6;
  if (rad <= 1) rad = 0;
  // Rebuilt after each decay because every entry folds in the current alpha and rad.
  auto powers = [&] {
    for (int i = 0; i < rad; ++i)
      radPower_[static_cast<std::size_t>(i)] = alpha * (((rad * rad - i * i) * kNeuQuantRadBias) / (rad * rad));
  };
  powers();
  const Int64 step = NeuQuantStep(lengthCount);
  const std::vector<Byte*> rows = VQRowTable(source);
  TVQViewAccessScope readOnly(source, vqRead);
  Int64 pos = 0;
  for (Int64 i = 0; i < samples;) {
    // % h keeps row in range when step exceeds the pixel count and one subtraction leaves pos at
    // or past it.
    const Int64 row = (pos / w) % h, col = pos % w;
    const Byte* p =
        (rows.empty() ? source.GetScanline(static_cast<int>(row)) : rows[static_cast<std::size_t>(row)]) + col * 3;
    // Samples enter at x16, the scale of the channel arrays.
    const int b = p[0] << 4, g = p[1] << 4, r = p[2] << 4;
    const int j = Contest(b, g, r);
    AlterSingle(alpha, j, b, g, r);
    if (rad) AlterNeighbours(rad, j, b, g, r);
    pos += step;
    if (pos >= pixels) pos -= pixels;
    ++i;
    if (i % delta == 0) {
      alpha -= alpha / alphaDec;
      radius -= radius / kNeuQuantRadiusDecrease;
      rad = radius >> 6;
      if (rad <= 1) rad = 0;
      powers();
    }
  }
}

void NeuQuantNetwork::BuildIndex() {
  // Selection sort of the n records by green (p[1]), swapping whole four-value records.
  int previous = 0, start = 0;
  const int maxPos = n_ - 1;
  for (int i = 0; i < n_; ++i) {
    std::int32_t* p = &network_[static_cast<std::size_t>(i) * 4];
    int smallPos = i, smallVal = p[1];
    for (int j = i + 1; j < n_; ++j)
      if (network_[static_cast<std::size_t>(j) * 4 + 1] < smallVal) {
        smallPos = j;
        smallVal = network_[static_cast<std::size_t>(j) * 4 + 1];
      }
    if (smallPos != i) std::swap_ranges(p, p + 4, &network_[static_cast<std::size_t>(smallPos) * 4]);
    // The clamp keeps the value a valid greenIndex_ position.
    smallVal = std::clamp(smallVal, 0, 255);
    // A new green value sets the previous one's entry to the middle of its run and every skipped
    // value to the new run's first neuron. Example: greens 0, 0, 10, 10 give [0] = 1, 1..9 = 2,
    // [10] = 2, 11..255 = 3.
    if (smallVal != previous) {
      greenIndex_[previous] = (start + i) >> 1;
      for (int j = previous + 1; j < smallVal; ++j) greenIndex_[j] = i;
      previous = smallVal;
      start = i;
    }
  }
  // Closing the last run and the values above it leaves all 256 entries set.
  greenIndex_[previous] = (start + maxPos) >> 1;
  for (int j = previous + 1; j < 256; ++j) greenIndex_[j] = maxPos;
}

void NeuQuantNetwork::ColorMap(TRGBPixel* palette) const {
  // Copies n_ entries in the neurons' original order, the order Search's p[3] indexes.
  std::memcpy(static_cast<void*>(palette), map_.data(), map_.size() * sizeof(TRGBPixel));
}

int NeuQuantNetwork::Search(int b, int g, int r) const {
  // 1000 exceeds the largest sum of differences, 765, so the first record examined becomes best;
  // n_ is at least 1, so the result is never -1.
  int bestd = 1000, best = -1;
  // The scan widens both ways from the pixel's green. Records are sorted by green, so a side stops
  // once its green difference alone reaches the best sum.
  int i = greenIndex_[g & 0xFF], j = i - 1;
  while (i < n_ || j >= 0) {
    if (i < n_) {
      const std::int32_t* p = &network_[static_cast<std::size_t>(i) * 4];
      int dist = p[1] - g;
      if (dist >= bestd) {
        i = n_;
      } else {
        ++i;
        // Blue and red are added one at a time so a record drops out as soon as the partial sum is
        // no better.
        dist = std::abs(dist) + std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
    if (j >= 0) {
      const std::int32_t* p = &network_[static_cast<std::size_t>(j) * 4];
      int dist = g - p[1];
      if (dist >= bestd) {
        j = -1;
      } else {
        --j;
        dist = std::abs(dist) + std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
  }
  return best;
}

// ---- TVQQuantizer ----------------------------------------------------------------------

TVQQuantizer::TVQQuantizer(TVQBitmap* source, TRGBPixel* palette, int colorCount, int quality)
    : count_(std::clamp(colorCount, 1, 256)) {
  // A null source leaves no tables and writes no palette; ColorIndex then answers 0.
  if (source) Choose(*source, palette, quality);
}

TVQQuantizer::TVQQuantizer(TVQBitmap* source, TRGBPixel* palette, int colorCount, TExactFirst exact)
    : count_(std::clamp(colorCount, 1, 256)) {
  if (!source || source->IsEmpty()) return;
  // Past colorCount, Choose runs with tryExact false, so the failed exact walk is not repeated.
  if (BuildExactTable(*source, exact))
    WriteExactPalette(palette);
  else
    // Every pixel counted has more colours still.
    Choose(*source, palette, -1, false);
}

void TVQQuantizer::Choose(TVQBitmap& source, TRGBPixel* palette, int quality, bool tryExact) {
  const TVQPixelFormat format = source.GetPixelFormat();
  // Formats other than 8-bit paletted and 24-bit count as grey. paletted_ is checked first, so a
  // grey paletted image keeps its own palette.
  grey_ = (format != vqPalette8 && format != vqRGB24) || source.IsGrayImage();
  paletted_ = format == vqPalette8;
  if (grey_ || format != vqRGB24) {
    if (paletted_) {
      // At most count_ source entries are copied; palette entries past them are left as they were.
      sourcePalette_.assign(source.Palette(), source.Palette() + std::min(source.PaletteCount(), 256));
      const int n = std::min(count_, static_cast<int>(sourcePalette_.size()));
      if (palette)
        std::memcpy(static_cast<void*>(palette), sourcePalette_.data(),
                    sizeof(TRGBPixel) * static_cast<std::size_t>(n));
    } else if (palette) {
      for (int d = 0; d < count_; ++d) {
        // Entry d is 256 / count x d truncated: count 4 gives 0, 64, 128, 192, matching
        // ColorIndex's red x count / 256.
        const Byte v = static_cast<Byte>(static_cast<int>(256.0 / count_ * d));
        palette[d] = TRGBPixel{v, v, v};
      }
    }
    return;
  }
  // Only the quality constructor arrives here with tryExact true: every pixel counts and no
  // indices are kept.
  if (tryExact && BuildExactTable(source, TExactFirst{})) {
    WriteExactPalette(palette);
    return;
  }
  if (count_ < 128) {
    method_ = qmVariance;
    variance_ = std::make_unique<VarianceQuantizer>(source, count_);
    if (palette) variance_->WritePalette(palette);
  } else {
    method_ = qmNeuQuant;
    const Int64 pixels = static_cast<Int64>(source.GetWidth()) * source.GetHeight();
    const int factor =
        quality < 0 ? NeuQuantSampleFactor(pixels) : static_cast<int>((100 - std::min(quality, 100)) / 100.0 * 29) + 1;
    neuQuant_ = std::make_unique<NeuQuantNetwork>(source, count_, factor);
    if (palette) neuQuant_->ColorMap(palette);
  }
}

TVQQuantizer::~TVQQuantizer() = default;

bool TVQQuantizer::BuildExactTable(TVQBitmap& source, const TExactFirst& exact) {
  // Bands of rows find their colours on all cores, each in its own order;
  // their lists joined in band order give the colours in order of first
  // appearance, whatever the bands, and each band's indices are then moved
  // to the joined positions.
  const int w = source.GetWidth(), h = source.GetHeight();
  const TVQPixelFormat format = source.GetPixelFormat();
  // A mask or alpha bitmap smaller than the source is ignored, and a usable mask takes precedence
  // over alpha; without either, every pixel counts.
  const TVQMask* mask = exact.Opaque && exact.Opaque->Width() >= w && exact.Opaque->Height() >= h ? exact.Opaque
                                                                                                    : nullptr;
  TVQBitmap* alpha = !mask && exact.Alpha && exact.Alpha->GetPixelFormat() == vqGray8 &&
                             exact.Alpha->GetWidth() >= w && exact.Alpha->GetHeight() >= h
                         ? exact.Alpha
                         : nullptr;
  const TQuantOpacity opacity = mask ? (mask->BitCount() == 8 ? TQuantOpacity::Bytes : TQuantOpacity::Bits)
                                : alpha ? TQuantOpacity::Bytes
                                        : TQuantOpacity::All;
  // A mask's bytes count at full value; an alpha channel's from the
  // writer's shown value on.
  const Byte shown = mask ? Byte(255) : exact.AlphaShown;
  Byte* const indices = exact.Indices;
  const std::vector<Byte*> rows = VQRowTable(source);
  const std::vector<Byte*> alphaRows = alpha ? VQRowTable(*alpha) : std::vector<Byte*>{};
  // Parallel bands need fixed row addresses; if the source or the alpha channel lacks a row table,
  // the walk runs on one thread.
  const bool stable = !rows.empty() && (!alpha || !alphaRows.empty());
  auto rowAt = [&](int y) -> const Byte* {
    return stable ? rows[static_cast<std::size_t>(y)] : source.GetScanline(y);
  };
  auto opaqueAt = [&](int y) -> const Byte* {
    if (mask) return mask->GetScanline(y);
    if (alpha) return stable ? alphaRows[static_cast<std::size_t>(y)] : alpha->GetScanline(y);
    return nullptr;
  };

  // Shared by all bands: once one passes the count, the others stop at their next row, since the
  // result is discarded.
  std::atomic<bool> over{false};
  std::vector<std::unique_ptr<TQuantExactBand>> bands;
  std::mutex bandsLock;
  auto walk = [&](int first, int last) {
    auto band = std::make_unique<TQuantExactBand>(first, last, count_);
    // Other formats' rows as colours, which are laid out as 24-bit pixels.
    std::vector<TRGBPixel> colours(format == vqRGB24 ? 0 : static_cast<std::size_t>(w));
    for (int y = first; y < last && !over.load(std::memory_order_relaxed); ++y) {
      const Byte* p = rowAt(y);
      if (format != vqRGB24) {
        VQColorRow(format, p, w, source.Palette(), colours.data());
        p = reinterpret_cast<const Byte*>(colours.data());
      }
      const Byte* m = opaqueAt(y);
      // Indices go at y x w + x, so bands write disjoint bytes; they hold band positions until the
      // remap below.
      Byte* out = indices ? indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) : nullptr;
      bool fits = true;
      // Choosing the instantiation here keeps the opacity test and the index store's branch out of
      // the pixel loop.
      switch (opacity) {
        case TQuantOpacity::All:
          fits = out ? band->Row<TQuantOpacity::All, true>(p, m, shown, w, out)
                     : band->Row<TQuantOpacity::All, false>(p, m, shown, w, out);
          break;
        case TQuantOpacity::Bytes:
          fits = out ? band->Row<TQuantOpacity::Bytes, true>(p, m, shown, w, out)
                     : band->Row<TQuantOpacity::Bytes, false>(p, m, shown, w, out);
          break;
        case TQuantOpacity::Bits:
          fits = out ? band->Row<TQuantOpacity::Bits, true>(p, m, shown, w, out)
                     : band->Row<TQuantOpacity::Bits, false>(p, m, shown, w, out);
          break;
      }
      if (!fits) over = true;
    }
    // Bands finish in any order; the lock guards only the push.
    std::lock_guard<std::mutex> hold(bandsLock);
    bands.push_back(std::move(band));
  };
  if (stable) {
    // With w = 1000 the row count passed is 4, about 4096 pixels, so clearing a band's 1024-slot
    // table is paid over enough pixels.
    ParallelRows(h, walk, std::max(1, kQuantExactBandPixels / std::max(w, 1)));
  } else {
    // A file-backed row is valid only until the next row is asked for.
    TVQViewAccessScope readOnly(source, vqRead);
    std::unique_ptr<TVQViewAccessScope> alphaRead;
    if (alpha) alphaRead = std::make_unique<TVQViewAccessScope>(*alpha, vqRead);
    walk(0, h);
  }
  if (over) return false;

  // Picture order makes the joined list follow first appearance over the whole picture, whatever
  // order the threads finished in.
  std::sort(bands.begin(), bands.end(), [](const auto& a, const auto& b) { return a->First < b->First; });
  exact_.clear();
  exactSlots_.assign(kQuantExactSlots, -1);
  bool moved = false;
  for (auto& band : bands) {
    // Map starts as the identity so positions a band never used stay unchanged.
    for (int i = 0; i < 256; ++i) band->Map[i] = static_cast<Byte>(i);
    for (std::size_t i = 0; i < band->Colours.size(); ++i) {
      const std::uint32_t c = band->Colours[i];
      std::size_t s = QuantSlot(c);
      while (exactSlots_[s] >= 0 && exact_[static_cast<std::size_t>(exactSlots_[s])] != c)
        s = (s + 1) & (kQuantExactSlots - 1);
      if (exactSlots_[s] < 0) {
        // The join can overflow even when no band did, for example two bands with 200 different
        // colours each against a count of 256.
        if (static_cast<int>(exact_.size()) == count_) {
          exact_.clear();
          exactSlots_.clear();
          return false;
        }
        exactSlots_[s] = static_cast<std::int32_t>(exact_.size());
        exact_.push_back(c);
      }
      band->Map[i] = static_cast<Byte>(exactSlots_[s]);
      band->Moved = band->Moved || band->Map[i] != i;
    }
    moved = moved || band->Moved;
  }
  // Skipped when every band's positions already equal the joined ones, as with a single band.
  if (indices && moved) {
    ParallelRows(static_cast<int>(bands.size()), [&](int first, int last) {
      for (int k = first; k < last; ++k) {
        const TQuantExactBand& band = *bands[static_cast<std::size_t>(k)];
        if (!band.Moved) continue;
        Byte map[256];  // a copy the stores below cannot alias
        std::memcpy(map, band.Map, sizeof map);
        Byte* out = indices + static_cast<std::size_t>(band.First) * static_cast<std::size_t>(w);
        const std::size_t n = static_cast<std::size_t>(band.Last - band.First) * static_cast<std::size_t>(w);
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
          // Eight independent lookups a step.
          const Byte a = map[out[i]], b = map[out[i + 1]], c = map[out[i + 2]], d = map[out[i + 3]];
          const Byte e = map[out[i + 4]], f = map[out[i + 5]], g = map[out[i + 6]], k = map[out[i + 7]];
          out[i] = a, out[i + 1] = b, out[i + 2] = c, out[i + 3] = d;
          out[i + 4] = e, out[i + 5] = f, out[i + 6] = g, out[i + 7] = k;
        }
        for (; i < n; ++i) out[i] = map[out[i]];
      }
    });
  }
  // A picture without a pixel that counts still needs an entry.
  if (exact_.empty()) exact_.push_back(0);
  exactColours_.clear();
  // Each packed colour is split back into its three bytes, bits 0-7 first.
  for (std::uint32_t c : exact_)
    exactColours_.push_back(TRGBPixel{static_cast<Byte>(c), static_cast<Byte>(c >> 8), static_cast<Byte>(c >> 16)});
  return true;
}

void TVQQuantizer::WriteExactPalette(TRGBPixel* palette) const {
  // Writes ExactCount entries and leaves the rest of palette as it was.
  if (palette) std::copy(exactColours_.begin(), exactColours_.end(), palette);
}

int TVQQuantizer::ExactIndex(std::uint32_t packed) const {
  std::size_t s = QuantSlot(packed);
  // The probe ends at the table's empty slots; -1 means the colour is missing.
  while (exactSlots_[s] >= 0) {
    if (exact_[static_cast<std::size_t>(exactSlots_[s])] == packed) return exactSlots_[s];
    s = (s + 1) & (kQuantExactSlots - 1);
  }
  return -1;
}

int TVQQuantizer::ColorIndex(std::uint32_t packed) const {
  // Bits above 23 are ignored.
  packed &= 0xFFFFFF;
  if (!exact_.empty()) {
    const int i = ExactIndex(packed);
    if (i >= 0) return i;
    return NearestPaletteIndex(exactColours_.data(), static_cast<int>(exactColours_.size()), packed);
  }
  // A paletted source is answered from its own palette, which Create copied
  // into the caller's: a grey ramp position would not match it.
  if (paletted_) {
    const int n = std::min(count_, static_cast<int>(sourcePalette_.size()));
    const TRGBPixel c{static_cast<Byte>(packed), static_cast<Byte>(packed >> 8), static_cast<Byte>(packed >> 16)};
    for (int i = 0; i < n; ++i)
      if (sourcePalette_[static_cast<std::size_t>(i)] == c) return i;
    return NearestPaletteIndex(sourcePalette_.data(), n, packed);
  }
  // The ramp is indexed by the red byte alone: red 200 with count 4 gives 800 / 256 = 3.
  if (grey_) return static_cast<int>(((packed >> 16) & 0xFF) * static_cast<std::uint32_t>(count_) / 256);
  if (neuQuant_) return neuQuant_->Search(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
  if (variance_) return variance_->Lookup(packed);
  return 0;
}

void TVQQuantizer::ColorIndexRow(const Byte* rgb, int count, Byte* out, TRowCache* cache) const {
  if (neuQuant_ && exact_.empty() && !paletted_ && !grey_) {
    // The search is a pure function of the colour, so its answers can be
    // kept: photos repeat colours within and across rows.
    TRowCache local;
    if (!cache) cache = &local;
    if (cache->Keys.empty()) {
      // A fresh slot's key equals no 24-bit colour, so it always misses; a colliding colour simply
      // replaces the slot's answer.
      cache->Keys.assign(kQuantRowCache, 0xFFFFFFFFu);
      cache->Values.assign(kQuantRowCache, 0);
    }
    std::uint32_t* keys = cache->Keys.data();
    Byte* values = cache->Values.data();
    for (int x = 0; x < count; ++x, rgb += 3) {
      const std::uint32_t c = QuantPacked(rgb);
      const std::size_t s = (c * 2654435761u) >> (32 - kQuantRowCacheBits);
      if (keys[s] != c) {
        keys[s] = c;
        values[s] = static_cast<Byte>(neuQuant_->Search(rgb[0], rgb[1], rgb[2]));
      }
      out[x] = values[s];
    }
    return;
  }
  if (variance_ && exact_.empty() && !paletted_ && !grey_) {
    for (int x = 0; x < count; ++x, rgb += 3) out[x] = static_cast<Byte>(variance_->Lookup(QuantPacked(rgb)));
    return;
  }
  if (!exact_.empty()) {
    // Runs of one colour are looked up once.
    std::uint32_t last = kQuantNoColour;
    Byte index = 0;
    for (int x = 0; x < count; ++x, rgb += 3) {
      const std::uint32_t c = QuantPacked(rgb);
      if (c != last) {
        last = c;
        index = static_cast<Byte>(ColorIndex(c));
      }
      out[x] = index;
    }
    return;
  }
  // Paletted and grey sources call ColorIndex for every pixel.
  for (int x = 0; x < count; ++x, rgb += 3) out[x] = static_cast<Byte>(ColorIndex(QuantPacked(rgb)));
}

// ---- whole bitmaps and palette searches --------------------------------------------------

void QuantizeBitmap(TVQBitmap* bitmap, int count, TRGBPixel* palette, TVQProgressRec* progress) {
  // Only a non-empty 24-bit bitmap is changed.
  if (!bitmap || bitmap->GetPixelFormat() != vqRGB24 || bitmap->IsEmpty()) return;
  count = std::clamp(count, 1, 256);
  // Entries a quantiser leaves unset are black, never stale memory.
  std::vector<TRGBPixel> own;
  if (!palette) {
    own.assign(static_cast<std::size_t>(count), TRGBPixel{});
    palette = own.data();
  }
  // With quality -1 the sampling factor comes from the size; the quantiser is built once and then
  // only read by the bands.
  const TVQQuantizer quantizer(bitmap, palette, count, -1);
  const int w = bitmap->GetWidth();
  const TRGBPixel* entries = palette;
  // In place: each band reads and rewrites its own rows only.
  VQWalkRows(
      *bitmap, nullptr,
      [&](int first, int last, Byte* const* rows, Byte* const*) {
        std::vector<Byte> index(static_cast<std::size_t>(w));
        // One cache per band call, kept across that band's rows.
        TVQQuantizer::TRowCache cache;
        for (int y = first; y < last; ++y) {
          Byte* row = rows[y];
          quantizer.ColorIndexRow(row, w, index.data(), &cache);
          // Each pixel is overwritten with its palette entry's three bytes.
          for (int x = 0; x < w; ++x) std::memcpy(row + 3 * x, &entries[index[static_cast<std::size_t>(x)]], 3);
        }
      },
      progress, TVQRowPercent::Scaled, true, true);
}

int NearestPaletteIndex(const TRGBPixel* palette, int count, std::uint32_t packed) {
  const int r = (packed >> 16) & 0xFF, g = (packed >> 8) & 0xFF, b = packed & 0xFF;
  // 1000 exceeds any sum of differences, 765 at most, so the first entry always sets best; with
  // count 0 the answer is 0.
  int best = 1000, result = 0;
  for (int i = 0; i < count; ++i) {
    const int d = std::abs(r - palette[i].r) + std::abs(g - palette[i].g) + std::abs(b - palette[i].b);
    if (d < best) {
      best = d;
      result = i;
    }
  }
  return result;
}
