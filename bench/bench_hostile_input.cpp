// Small files that claim large pictures, each loaded once in a child
// process: the time, the child's CPU time and its peak resident memory
// (cpu_s, peak_MiB), so one file's cost is not hidden by another's. The
// "nothing" case is the child's own start: subtract its peak.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/pixels/RotateImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "platform/rtl/files/IniFiles.h"
#include "tests/platform/graphics/metafile/MetafileHostile.h"
#include "tests/support/HostileFiles.h"

namespace {

// A PNG whose rows really are w x h grey zeros: a legitimate picture that
// deflate packs a thousandfold.
hostile::Bytes BenchZeroPng(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> raw(std::size_t(h) * (w + 1), 0);
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<std::uint8_t> z(size);
  compress2(z.data(), &size, raw.data(), uLong(raw.size()), 9);
  z.resize(size);
  hostile::Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  hostile::Bytes ihdr;
  hostile::PutBE32(ihdr, w);
  hostile::PutBE32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  hostile::PngChunk(b, "IHDR", ihdr);
  hostile::PngChunk(b, "IDAT", z);
  hostile::PngChunk(b, "IEND", {});
  return b;
}

std::string BenchWriteFile(const std::string& name, const hostile::Bytes& bytes) {
  const std::string path = "/tmp/lumiqa_hostile_" + std::to_string(getpid()) + "_" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// Runs work in a child; the child's rusage as counters.
void BenchInChild(benchmark::State& state, std::size_t bytes, const std::function<void()>& work) {
  rusage usage{};
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      work();
      _exit(0);
    }
    int status = 0;
    wait4(pid, &status, 0, &usage);
  }
  state.counters["file_bytes"] = double(bytes);
  state.counters["cpu_s"] = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BenchLoad(benchmark::State& state, const std::string& name, const hostile::Bytes& bytes) {
  const std::string path = BenchWriteFile(name, bytes);
  BenchInChild(state, bytes.size(), [&] {
    StartImagingLibrary();
    TPictoraIO io(nullptr);
    io.LoadFromFile(path);
    benchmark::DoNotOptimize(io.Aborting);
  });
  std::remove(path.c_str());
}

void BM_Nothing(benchmark::State& state) { BenchInChild(state, 0, [] {}); }
BENCHMARK(BM_Nothing)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GifFrame16384(benchmark::State& state) {
  BenchLoad(state, "frame16384.gif", hostile::Gif(16384, 16384, 16384, 16384));
}
BENCHMARK(BM_GifFrame16384)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GifFrame10000FewCodes(benchmark::State& state) {
  BenchLoad(state, "frame10000.gif", hostile::Gif(10000, 10000, 10000, 10000));
}
BENCHMARK(BM_GifFrame10000FewCodes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GifScreen65304x0(benchmark::State& state) {
  BenchLoad(state, "screen65304.gif", hostile::Gif(65304, 0, 1, 4096, 2));
}
BENCHMARK(BM_GifScreen65304x0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GifFrame16000(benchmark::State& state) {
  BenchLoad(state, "frame16000.gif", hostile::Gif(16000, 16000, 16000, 16000));
}
BENCHMARK(BM_GifFrame16000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProgressiveJpeg10000(benchmark::State& state) {
  BenchLoad(state, "prog10000.jpg", hostile::ProgressiveJpeg(10000, 10000));
}
BENCHMARK(BM_ProgressiveJpeg10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProgressiveJpeg13000(benchmark::State& state) {
  BenchLoad(state, "prog13000.jpg", hostile::ProgressiveJpeg(13000, 13000));
}
BENCHMARK(BM_ProgressiveJpeg13000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Tiff10000From10Bytes(benchmark::State& state) {
  BenchLoad(state, "strip10000.tif", hostile::Tiff(10000, 10000));
}
BENCHMARK(BM_Tiff10000From10Bytes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Tiff16384From10Bytes(benchmark::State& state) {
  BenchLoad(state, "strip16384.tif", hostile::Tiff(16384, 16384));
}
BENCHMARK(BM_Tiff16384From10Bytes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PngStoredBlock10000(benchmark::State& state) {
  BenchLoad(state, "stored10000.png", hostile::Png(10000, 10000));
}
BENCHMARK(BM_PngStoredBlock10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IcoPngEntry10000(benchmark::State& state) {
  BenchLoad(state, "entry10000.ico", hostile::Ico(BenchZeroPng(10000, 10000)));
}
BENCHMARK(BM_IcoPngEntry10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PnmRaw10000(benchmark::State& state) { BenchLoad(state, "raw10000.ppm", hostile::Pnm('6', 10000, 10000)); }
BENCHMARK(BM_PnmRaw10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A legitimate picture at the budget's bound: its cost is the picture's.
void BM_PngZeros10000(benchmark::State& state) { BenchLoad(state, "zeros10000.png", BenchZeroPng(10000, 10000)); }
BENCHMARK(BM_PngZeros10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PngZeros16384(benchmark::State& state) { BenchLoad(state, "zeros16384.png", BenchZeroPng(16384, 16384)); }
BENCHMARK(BM_PngZeros16384)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WmfHugeBox(benchmark::State& state) { BenchLoad(state, "box.wmf", hostile::Wmf(32000, 32000)); }
BENCHMARK(BM_WmfHugeBox)->Unit(benchmark::kMillisecond)->Iterations(1);

// Metafiles whose records draw far more than their bytes: each is played
// until the pixel budget is spent. The box-only ones draw nothing at
// 10000 x 10000 (the picture's own size).
void BM_EmfHugeBox(benchmark::State& state) { BenchLoad(state, "box.emf", mfhostile::EmfRectangles(10000, 0)); }
BENCHMARK(BM_EmfHugeBox)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EmfFills100At10000(benchmark::State& state) {
  BenchLoad(state, "fills100.emf", mfhostile::EmfRectangles(10000, 100));
}
BENCHMARK(BM_EmfFills100At10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EmfFills40000At10000(benchmark::State& state) {
  BenchLoad(state, "fills40000.emf", mfhostile::EmfRectangles(10000, 40000));
}
BENCHMARK(BM_EmfFills40000At10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EmfFills1900000At1000(benchmark::State& state) {
  BenchLoad(state, "fills1900000.emf", mfhostile::EmfRectangles(1000, 1900000));
}
BENCHMARK(BM_EmfFills1900000At1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EmfStretchDibs2000At10000(benchmark::State& state) {
  BenchLoad(state, "dibs2000.emf", mfhostile::EmfStretchedDibs(10000, 2000));
}
BENCHMARK(BM_EmfStretchDibs2000At10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WmfFills100000At10000(benchmark::State& state) {
  BenchLoad(state, "fills100000.wmf", mfhostile::WmfRectangles(10000, 100000));
}
BENCHMARK(BM_WmfFills100000At10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs of large glyphs reaching off the right edge, each in a new size.
void BM_EmfTextOffTheEdge(benchmark::State& state) {
  BenchLoad(state, "text.emf", mfhostile::EmfLongText(1000, 2000, 26, 1000, 256, 992));
}
BENCHMARK(BM_EmfTextOffTheEdge)->Unit(benchmark::kMillisecond)->Iterations(1);

// Lines from the top edge to the bottom and back, 50 points a record.
void BM_EmfZigzagThin(benchmark::State& state) {
  BenchLoad(state, "zigzag1.emf", mfhostile::EmfZigzag(10000, 200000, 1, 50));
}
BENCHMARK(BM_EmfZigzagThin)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EmfZigzagWide(benchmark::State& state) {
  BenchLoad(state, "zigzag3.emf", mfhostile::EmfZigzag(10000, 200000, 3, 50));
}
BENCHMARK(BM_EmfZigzagWide)->Unit(benchmark::kMillisecond)->Iterations(1);

// The work the legitimate fixtures count at their own size, against which
// the budget's bound is set.
void BM_MetafileFixtureWork(benchmark::State& state) {
  const char* names[] = {"shapes.emf", "shapes.wmf", "text.emf", "text.wmf", "dib.emf", "dib.wmf"};
  std::uint64_t most = 0;
  for (auto _ : state)
    for (const char* name : names) {
      TMetafile mf;
      mf.LoadFromFile(std::string(LUMIQA_SOURCE_DIR) + "/tests/data/metafile/" + name);
      mf.MaxDrawPixels = ~std::uint64_t(0);
      TBitmap target;
      target.SetPixelFormat(pf24bit);
      target.SetSize(mf.Width(), mf.Height());
      target.Canvas()->StretchDraw(TRect{0, 0, mf.Width(), mf.Height()}, &mf);
      most = std::max(most, mf.DrawnPixels());
    }
  state.counters["most_counted_px"] = double(most);
}
BENCHMARK(BM_MetafileFixtureWork)->Unit(benchmark::kMillisecond)->Iterations(1);

// The wizard's own loader draws metafiles too, onto a white picture.
void BenchWizardLoad(benchmark::State& state, const std::string& name, const hostile::Bytes& bytes) {
  const std::string path = BenchWriteFile(name, bytes);
  BenchInChild(state, bytes.size(), [&] { benchmark::DoNotOptimize(LoadPicture(path).get()); });
  std::remove(path.c_str());
}

void BM_WizardEmfFills40000At10000(benchmark::State& state) {
  BenchWizardLoad(state, "wfills40000.emf", mfhostile::EmfRectangles(10000, 40000));
}
BENCHMARK(BM_WizardEmfFills40000At10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WizardWmfHugeBox(benchmark::State& state) { BenchWizardLoad(state, "wbox.wmf", hostile::Wmf(10000, 10000)); }
BENCHMARK(BM_WizardWmfHugeBox)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_IniBlankLines(benchmark::State& state) {
  const std::string text = hostile::BlankLinesIni();
  const std::string path = BenchWriteFile("blank.ini", hostile::Bytes(text.begin(), text.end()));
  BenchInChild(state, text.size(), [&] {
    TMemIniFile ini(path);
    benchmark::DoNotOptimize(ini.ReadString("s", "k", ""));
  });
  std::remove(path.c_str());
}
BENCHMARK(BM_IniBlankLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// A write rewrites the file keeping every other line's bytes.
void BM_IniBlankLinesWrite(benchmark::State& state) {
  const std::string text = hostile::BlankLinesIni();
  const std::string path = BenchWriteFile("blankw.ini", hostile::Bytes(text.begin(), text.end()));
  BenchInChild(state, text.size(), [&] { TIniFile(path).WriteString("s", "k", "w"); });
  std::remove(path.c_str());
}
BENCHMARK(BM_IniBlankLinesWrite)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
