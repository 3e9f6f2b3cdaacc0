// The JPEG 2000 filter on a photo-like picture (12 megapixels, 24 with
// LUMIQA_BENCH_MEGAPIXELS=24): the codec's decoding alone beside the whole
// load into a bitmap, so the difference is the filter's own share, and the
// lossless save.
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <climits>
#include <memory>
#include <vector>

#include "bench/BenchPhoto.h"
#include "bench/BenchThreads.h"
#include "bench/tools/VQColorPicture.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/formats/vqj2000.h"
#include "imaging/io/formats/vqj2000_stream.h"
#include "platform/rtl/files/Streams.h"

namespace {

// Bitmap used both for the painted photo and as the load target; the unlimited threshold and the
// memory-buffer location keep its pixels in a memory buffer whatever the photo's size.
std::unique_ptr<TVQBitmap> J2kBenchBitmap() {
  auto b = std::make_unique<TVQBitmap>();
  b->MemoryThreshold = LLONG_MAX;
  b->SetLocation(vqMemoryBuffer);
  return b;
}

// Built once on the first call and kept for the process; the benchmarks call it before their
// timing loops, so painting the photo is never timed.
TVQBitmap& J2kBenchPhoto() {
  static std::unique_ptr<TVQBitmap> photo = [] {
    auto b = J2kBenchBitmap();
    const int w = BenchPhotoWidth(), h = BenchPhotoHeight();
    b->Allocate(w, h, vqRGB24);
    PaintColourPhoto(w, h, [&](int y) { return b->GetScanline(y); });
    return b;
  }();
  return *photo;
}

// The photo as a code stream: lossless (rate 1) or at a tenth of its size.
TMemoryStream& J2kBenchStream(bool lossy) {
  // Two cached code streams indexed by the flag: [0] lossless, [1] rate 0.1; each is encoded on
  // first request and reused by every later benchmark.
  static std::unique_ptr<TMemoryStream> streams[2];
  std::unique_ptr<TMemoryStream>& s = streams[lossy];
  if (!s) {
    s = std::make_unique<TMemoryStream>();
    TIOParamsVals params(nullptr);
    params.J2kRate = lossy ? 0.1 : 1.0;
    bool abort = false;
    TVQProgressRec p;
    p.Aborting = &abort;
    // A raw code stream (JPC), matching the OPJ_CODEC_J2K decoder created in BM_J2kCodecDecode.
    SaveJ2kImage(*s, &J2kBenchPhoto(), params, kJ2kFormatJpc, p);
  }
  return *s;
}

void BM_J2kCodecDecode(benchmark::State& state, bool lossy) {
  TMemoryStream& s = J2kBenchStream(lossy);
  const TBenchThreads threads(state.range(0));
  for (auto _ : state) {
    // The stream is shared by all iterations and left at its end by the previous read, so it is
    // rewound first.
    s.SetPosition(0);
    bool abort = false;
    TJ2kIO io;
    io.Stream = &s;
    io.Aborting = &abort;
    TJ2kStreamPtr stream = J2kReadStream(io);
    // A fresh stream wrapper and decoder each iteration, so each round pays for the decoder setup
    // and the header read as well as the decode.
    TJ2kCodecPtr codec(opj_create_decompress(OPJ_CODEC_J2K));
    opj_dparameters_t setup;
    opj_set_default_decoder_parameters(&setup);
    opj_setup_decoder(codec.get(), &setup);
    J2kUseThreads(codec.get());  // before the header, as the codec wants
    opj_image_t* raw = nullptr;
    opj_read_header(stream.get(), codec.get(), &raw);
    TJ2kImagePtr image(raw);
    if (!opj_decode(codec.get(), stream.get(), image.get())) state.SkipWithError("decode failed");
    // Touches the first component's decoded samples so the decode is not optimized away.
    benchmark::DoNotOptimize(image->comps[0].data);
  }
  ReportPeakMemory(state);
}

void BM_J2kLoad(benchmark::State& state, bool lossy) {
  TMemoryStream& s = J2kBenchStream(lossy);
  const TBenchThreads threads(state.range(0));
  // The same target bitmap is loaded into on every iteration.
  auto img = J2kBenchBitmap();
  for (auto _ : state) {
    s.SetPosition(0);
    TIOParamsVals params(nullptr);
    bool abort = false;
    TVQProgressRec p;
    p.Aborting = &abort;
    LoadJ2kImage(s, img.get(), params, false, p);
    // The abort flag set by the load is treated as its failure signal.
    if (abort) state.SkipWithError("load failed");
  }
  ReportPeakMemory(state);
}

void BM_J2kSaveLossless(benchmark::State& state) {
  TVQBitmap& photo = J2kBenchPhoto();
  const TBenchThreads threads(state.range(0));
  for (auto _ : state) {
    // A new empty stream each iteration, so every save writes from the start and no earlier output
    // accumulates.
    TMemoryStream s;
    TIOParamsVals params(nullptr);
    bool abort = false;
    TVQProgressRec p;
    p.Aborting = &abort;
    SaveJ2kImage(s, &photo, params, kJ2kFormatJpc, p);
    if (abort) state.SkipWithError("save failed");
  }
  ReportPeakMemory(state);
}

// OneAndAllThreads supplies range(0), the thread count held by TBenchThreads in each benchmark.
BENCHMARK_CAPTURE(BM_J2kCodecDecode, lossless, false)->Apply(OneAndAllThreads)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_J2kLoad, lossless, false)->Apply(OneAndAllThreads)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_J2kCodecDecode, rate_0_1, true)->Apply(OneAndAllThreads)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_J2kLoad, rate_0_1, true)->Apply(OneAndAllThreads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_J2kSaveLossless)->Apply(OneAndAllThreads)->Unit(benchmark::kMillisecond);

}  // namespace
