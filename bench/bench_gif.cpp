// GIF reading and writing: the LZW coders on a 640 x 480 frame of photo-like
// indices, the composed last frame of a 100-frame animation, and saving
// pictures whose colours fit the table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/tools/VQPpmFile.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/coders/giflzw.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/giffilter.h"
#include "platform/rtl/files/Streams.h"

namespace {

// The frame size and the animation's frame count used by every benchmark here.
constexpr int kW = 640, kH = 480, kFrames = 100;

// Smooth bands with some noise, as a quantised photo gives.
std::vector<std::uint8_t> BenchGifIndices(int frame) {
  std::vector<std::uint8_t> p(std::size_t(kW) * kH);
  std::uint32_t noise = 7u + unsigned(frame);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // A fixed linear congruential sequence seeded by the frame, so each frame's noise is the
      // same on every run; its top two bits add 0 to 3.
      noise = noise * 1103515245u + 12345u;
      // The band value passes 255 and wraps in the byte cast: at x = 639, y = 479 of frame 0 it is
      // 319, stored as 63 to 66.
      p[std::size_t(y) * kW + x] = std::uint8_t((x + 2 * y + 3 * frame) / 5 + (noise >> 30));
    }
  return p;
}

std::vector<std::uint8_t> BenchGifCoded(const std::vector<std::uint8_t>& indices) {
  TMemoryStream s;
  // Height comes before width in the coder's arguments.
  GifLzwEncode(&s, kH, kW, 8, indices.data(), false);
  const auto* b = static_cast<const std::uint8_t*>(s.Memory());
  // The stream's bytes are copied out before the stream goes.
  return std::vector<std::uint8_t>(b, b + s.Size());
}

void BM_GifLzwDecode(benchmark::State& state) {
  const std::vector<std::uint8_t> coded = BenchGifCoded(BenchGifIndices(0));
  std::vector<std::uint8_t> out(std::size_t(kW) * kH);
  TMemoryStream s;
  s.WriteBuffer(coded.data(), std::int64_t(coded.size()));
  for (auto _ : state) {
    // The coded bytes were written once; each iteration only rewinds, so the timing holds decoding
    // alone.
    s.SetPosition(0);
    GifLzwDecode(&s, kH, kW, out.data(), false);
    benchmark::DoNotOptimize(out.data());
  }
  // One byte per decoded pixel, 307,200 per iteration.
  state.SetBytesProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_GifLzwDecode)->Unit(benchmark::kMillisecond);

void BM_GifLzwEncode(benchmark::State& state) {
  const std::vector<std::uint8_t> indices = BenchGifIndices(0);
  for (auto _ : state) {
    // A fresh stream each time, so the encoder never writes after earlier output.
    TMemoryStream s;
    GifLzwEncode(&s, kH, kW, 8, indices.data(), false);
    benchmark::DoNotOptimize(s.Size());
  }
  state.SetBytesProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_GifLzwEncode)->Unit(benchmark::kMillisecond);

// A whole animation: header, a 256-grey global table, full frames.
const std::vector<std::uint8_t>& BenchGifAnimation() {
  // Built on the first call and shared by every later run.
  static const std::vector<std::uint8_t> file = [] {
    // Logical screen size little-endian (640 as 0x80 0x02, 480 as 0xE0 0x01); 0xF7 sets the global
    // table flag with size field 7, giving 2^(7+1) = 256 entries; background index and aspect are
    // 0.
    std::vector<std::uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', kW & 255, kW >> 8, kH & 255, kH >> 8, 0xF7, 0, 0};
    // Entry i is (i, i, 255 - i).
    for (int i = 0; i < 256; ++i) f.insert(f.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(255 - i)});
    for (int k = 0; k < kFrames; ++k) {
      // Each frame's image descriptor covers the whole screen from (0, 0) with packed byte 0: no
      // local table, not interlaced.
      f.insert(f.end(), {0x2C, 0, 0, 0, 0, kW & 255, kW >> 8, kH & 255, kH >> 8, 0});
      const std::vector<std::uint8_t> coded = BenchGifCoded(BenchGifIndices(k));
      f.insert(f.end(), coded.begin(), coded.end());
    }
    // The GIF trailer.
    f.push_back(0x3B);
    return f;
  }();
  return file;
}

void BM_GifComposeLastFrame(benchmark::State& state) {
  StartImagingLibrary();
  const std::vector<std::uint8_t>& file = BenchGifAnimation();
  for (auto _ : state) {
    // A new reader each iteration, so no composed state carries from one load to the next.
    TPictoraIO io(nullptr);
    io.Parameters()->GifImageIndex = -1;
    io.LoadFromBuffer(file.data(), std::int64_t(file.size()), ioGIF);
    benchmark::DoNotOptimize(io.Image()->GetWidth());
  }
  // Items are frames, 100 per load.
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_GifComposeLastFrame)->Unit(benchmark::kMillisecond);

// What a default load of a GIF or a palette PNG gives, saved as GIF again:
// a photo mapped to 256 colours (8 x 8 x 4 levels) held as 24 bits, a grey
// photo held as 24 bits, and 256 colours scattered pixel by pixel.
enum TBenchGifKind { kBenchGifPalette, kBenchGifGrey, kBenchGifScattered };

std::unique_ptr<TVQBitmap> BenchGifFewColours(int kind, int w, int h) {
  auto image = NewMemoryBitmap();
  image->Allocate(w, h, vqRGB24);
  std::uint32_t seed = 2463534242u;
  auto next = [&] {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    return seed;
  };
  std::uint8_t scattered[256][3];
  for (auto& c : scattered)
    for (std::uint8_t& v : c) v = std::uint8_t(next() >> 24);
  PaintColourPhoto(w, h, [&](int y) { return image->GetScanline(y); });
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = image->GetScanline(y);
    for (int x = 0; x < w; ++x, p += 3) {
      if (kind == kBenchGifPalette) {
        // p[0] keeps 2 bits (0, 85, 170, 255) and p[1], p[2] keep 3 bits each (0 to 7 times 255 /
        // 7), 4 x 8 x 8 = 256 colours; p[1] = 200 gives 6, then 218.
        p[0] = std::uint8_t((p[0] >> 6) * 255 / 3), p[1] = std::uint8_t((p[1] >> 5) * 255 / 7);
        p[2] = std::uint8_t((p[2] >> 5) * 255 / 7);
      } else if (kind == kBenchGifGrey) {
        // Weights summing to 100 keep the result within a byte; (p[0], p[1], p[2]) = (0, 0, 100)
        // gives 30.
        p[0] = p[1] = p[2] = std::uint8_t((p[2] * 30 + p[1] * 59 + p[0] * 11) / 100);
      } else {
        // next() >> 24 is 0 to 255, so it always picks a row of the table.
        const std::uint8_t* c = scattered[next() >> 24];
        p[0] = c[0], p[1] = c[1], p[2] = c[2];
      }
    }
  }
  return image;
}

void BM_GifSaveFewColours(benchmark::State& state) {
  StartImagingLibrary();
  // Arguments are kind, width and height in that order, as ArgNames lists them.
  const int w = int(state.range(1)), h = int(state.range(2));
  const std::unique_ptr<TVQBitmap> image = BenchGifFewColours(int(state.range(0)), w, h);
  for (auto _ : state) {
    TMemoryStream s;
    TIOParamsVals params(nullptr);
    params.BitsPerSample = 8;
    bool aborted = false;
    TVQProgressRec progress;
    // The save reports an abort through this flag; an aborted run is marked as an error rather
    // than timed as a success.
    progress.Aborting = &aborted;
    SaveGifImage(s, image.get(), params, progress);
    if (aborted) state.SkipWithError("the save aborted");
    benchmark::DoNotOptimize(s.Size());
  }
  // Items are pixels, so the rates of the two sizes compare directly.
  state.SetItemsProcessed(state.iterations() * w * h);
}
// Kinds 0 to 2 as above; the process's CPU time counts every core's work.
BENCHMARK(BM_GifSaveFewColours)
    ->ArgNames({"kind", "w", "h"})
    ->ArgsProduct({{kBenchGifPalette, kBenchGifGrey, kBenchGifScattered}, {2000}, {1500}})
    ->ArgsProduct({{kBenchGifPalette, kBenchGifGrey, kBenchGifScattered}, {6000}, {4000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
