// Small files that claim large pictures or hold many frames, each loaded
// once in a child process: the time, the child's CPU time and its peak resident memory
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
#include <cstdlib>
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
#include "imaging/io/component/vqmio.h"
#include "imaging/view/vqmview.h"
#include "app/main/uMain.h"
#include "platform/rtl/files/IniFiles.h"
#include "tests/support/HostileChunks.h"
#include "tests/platform/graphics/metafile/MetafileHostile.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/HostileFrames.h"

// After the project headers, which libjpeg's TRUE and FALSE macros would
// rewrite; jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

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

// One colour, w x h, as libjpeg writes it at 4:2:0 in 380 scans: each AC
// coefficient of each component alone and then refined by a bit, the
// scans of a smooth picture a few bytes each. libjpeg is used directly: the
// project's encoder has no scan scripts.
hostile::Bytes BenchFlatJpeg380(int w, int h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  std::vector<jpeg_scan_info> script = {{3, {0, 1, 2, 0}, 0, 0, 0, 1}, {3, {0, 1, 2, 0}, 0, 0, 1, 0}};
  for (int k = 0; k < 3; ++k)
    for (int i = 1; i < 64; ++i) {
      script.push_back({1, {k, 0, 0, 0}, i, i, 0, 1});
      script.push_back({1, {k, 0, 0, 0}, i, i, 1, 0});
    }
  c.scan_info = script.data();
  c.num_scans = int(script.size());
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(std::size_t(w) * 3);
  for (std::size_t i = 0; i < row.size(); i += 3) row[i] = 90, row[i + 1] = 140, row[i + 2] = 200;
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  hostile::Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// The 380 scans of a 64 x 64 picture over a frame that claims w x h, with
// pad bytes of comment before its end: enough for a byte every 8 blocks,
// the least a picture past a megapixel must bring.
hostile::Bytes BenchScansOverFrame(int w, int h, std::size_t pad) {
  hostile::Bytes b = BenchFlatJpeg380(64, 64);
  for (std::size_t i = 2; i + 8 < b.size(); i += 2 + std::size_t(b[i + 2] << 8 | b[i + 3]))
    if (b[i + 1] == 0xC0 || b[i + 1] == 0xC2) {
      b[i + 5] = std::uint8_t(h >> 8), b[i + 6] = std::uint8_t(h);
      b[i + 7] = std::uint8_t(w >> 8), b[i + 8] = std::uint8_t(w);
      break;
    }
  hostile::Bytes comment;
  for (std::size_t left = pad; left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, 60000);
    comment.insert(comment.end(), {0xFF, 0xFE, std::uint8_t((n + 2) >> 8), std::uint8_t(n + 2)});
    comment.insert(comment.end(), n, 0x20);
    left -= n;
  }
  b.insert(b.end() - 2, comment.begin(), comment.end());
  return b;
}

// A grey TIFF of w x h in one-row strips that all point at one stored row
// (a legitimate file of strips sharing their bytes), or, coded, in PackBits
// strips without RowsPerStrip all over one block of no-op codes (each strip
// would decode the whole block again).
hostile::Bytes BenchSharedStrips(std::uint32_t w, std::uint32_t h, bool coded) {
  const std::uint32_t stored = coded ? 65536 : w;
  const std::uint32_t entries = coded ? 7 : 8;
  const std::uint32_t offsets = 8 + 2 + entries * 12 + 4, counts = offsets + 4 * h, data = counts + 4 * h;
  hostile::Bytes b{'I', 'I', 42, 0};
  hostile::Put32(b, 8);
  hostile::Put16(b, entries);
  auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    hostile::Put16(b, tag);
    hostile::Put16(b, type);
    hostile::Put32(b, count);
    hostile::Put32(b, value);
  };
  entry(256, 4, 1, w);
  entry(257, 4, 1, h);
  entry(258, 3, 1, 8);
  entry(259, 3, 1, coded ? 32773 : 1);
  entry(262, 3, 1, 1);
  entry(273, 4, h, offsets);
  if (!coded) entry(278, 4, 1, 1);
  entry(279, 4, h, counts);
  hostile::Put32(b, 0);
  for (std::uint32_t i = 0; i < h; ++i) hostile::Put32(b, data);
  for (std::uint32_t i = 0; i < h; ++i) hostile::Put32(b, stored);
  for (std::uint32_t x = 0; x < stored; ++x) b.push_back(coded ? 0x80 : std::uint8_t(x * 7));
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

// frame: the GIF frame to show (-1: every frame composed up to the last).
void BenchLoad(benchmark::State& state, const std::string& name, const hostile::Bytes& bytes, int frame = 0) {
  const std::string path = BenchWriteFile(name, bytes);
  BenchInChild(state, bytes.size(), [&] {
    StartImagingLibrary();
    TPictoraIO io(nullptr);
    io.Parameters()->GifImageIndex = frame;
    io.LoadFromFile(path);
    benchmark::DoNotOptimize(io.Aborting);
  });
  std::remove(path.c_str());
}

// The same file through the multi-image component into a multi-image view,
// which keeps its entries in its temporary store (run with
// LUMIQA_BACKEND=headless).
void BenchMioLoad(benchmark::State& state, const std::string& name, const hostile::Bytes& bytes) {
  const std::string path = BenchWriteFile(name, bytes);
  BenchInChild(state, bytes.size(), [&] {
    StartImagingLibrary();
    TPictoraMView view(nullptr);
    view.GetMIO()->LoadFromFile(path);
    benchmark::DoNotOptimize(view.GetImageCount());
  });
  std::remove(path.c_str());
}

// The same file through the wizard's own loader, within its pixel bound.
void BenchWizardLoad(benchmark::State& state, const std::string& name, const hostile::Bytes& bytes) {
  const std::string path = BenchWriteFile(name, bytes);
  BenchInChild(state, bytes.size(), [&] { benchmark::DoNotOptimize(LoadPicture(path, WizardMaxPixels).get()); });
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

// A screen of 0 x 0 and frames of 4104 x 1 and 1 x 23306: together a
// canvas of 95 megapixels that a few bytes of codes cannot fill.
hostile::Bytes BenchGifScreen0x0() {
  return hostile::GifFrames("GIF89a", 0, 0, {{0, 0, 4104, 1}, {4000, 9000, 104, 1}, {0, 0, 1, 23306}});
}

void BM_GifScreen0x0FramesApart(benchmark::State& state) {
  BenchLoad(state, "screen0x0.gif", BenchGifScreen0x0(), -1);
}
BENCHMARK(BM_GifScreen0x0FramesApart)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MioGifScreen0x0FramesApart(benchmark::State& state) {
  BenchMioLoad(state, "mscreen0x0.gif", BenchGifScreen0x0());
}
BENCHMARK(BM_MioGifScreen0x0FramesApart)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Gif65535Frames1x1(benchmark::State& state) {
  BenchLoad(state, "frames1x1.gif", hostile::Gif(1, 1, 1, 1, 65535), -1);
}
BENCHMARK(BM_Gif65535Frames1x1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MioGif65535Frames1x1(benchmark::State& state) {
  BenchMioLoad(state, "mframes1x1.gif", hostile::Gif(1, 1, 1, 1, 65535));
}
BENCHMARK(BM_MioGif65535Frames1x1)->Unit(benchmark::kMillisecond)->Iterations(1);

// 50000 comments, which every frame's block lists, before 10000 frames.
// Frames of 1000 x 1000 from a few codes each: every one a megapixel past
// its data.
void BM_Gif10000Frames1000x1000FewCodes(benchmark::State& state) {
  BenchLoad(state, "frames1000.gif", hostile::Gif(1000, 1000, 1000, 1000, 10000), -1);
}
BENCHMARK(BM_Gif10000Frames1000x1000FewCodes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MioGif10000Frames1000x1000FewCodes(benchmark::State& state) {
  BenchMioLoad(state, "mframes1000.gif", hostile::Gif(1000, 1000, 1000, 1000, 10000));
}
BENCHMARK(BM_MioGif10000Frames1000x1000FewCodes)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1 x 1 frames along the diagonal of a screen of 65535 x 65535, which is
// composed as far as the frames reach: each grows the canvas by a row and
// a column.
hostile::Bytes BenchGifDiagonal() {
  std::vector<hostile::GifRect> frames;
  for (int i = 0; i < 4096; ++i) frames.push_back({i, i, 1, 1});
  return hostile::GifFrames("GIF89a", 65535, 65535, frames);
}

void BM_GifCanvasGrownByEveryFrame(benchmark::State& state) {
  BenchLoad(state, "diagonal.gif", BenchGifDiagonal(), -1);
}
BENCHMARK(BM_GifCanvasGrownByEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MioGifCanvasGrownByEveryFrame(benchmark::State& state) {
  BenchMioLoad(state, "mdiagonal.gif", BenchGifDiagonal());
}
BENCHMARK(BM_MioGifCanvasGrownByEveryFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GifComments50000Frames10000(benchmark::State& state) {
  BenchLoad(state, "comments.gif", hostile::GifCommentsAndFrames(50000, 10000), -1);
}
BENCHMARK(BM_GifComments50000Frames10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MioGifComments50000Frames10000(benchmark::State& state) {
  BenchMioLoad(state, "mcomments.gif", hostile::GifCommentsAndFrames(50000, 10000));
}
BENCHMARK(BM_MioGifComments50000Frames10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MioIco65535DibEntries(benchmark::State& state) {
  BenchMioLoad(state, "dib65535.ico", hostile::IcoRepeated(hostile::IcoDib32(256), 256, 65535));
}
BENCHMARK(BM_MioIco65535DibEntries)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MioIco65535PngEntries(benchmark::State& state) {
  BenchMioLoad(state, "png65535.ico", hostile::IcoRepeated(hostile::IcoPng(255), 255, 65535));
}
BENCHMARK(BM_MioIco65535PngEntries)->Unit(benchmark::kMillisecond)->Iterations(1);

// The wizard's own loader, on the icon file of 65535 entries.
void BM_WizardIco65535DibEntries(benchmark::State& state) {
  const hostile::Bytes bytes = hostile::IcoRepeated(hostile::IcoDib32(256), 256, 65535);
  const std::string path = BenchWriteFile("wdib65535.ico", bytes);
  BenchInChild(state, bytes.size(), [&] { benchmark::DoNotOptimize(LoadPicture(path).get()); });
  std::remove(path.c_str());
}
BENCHMARK(BM_WizardIco65535DibEntries)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1023 pages naming one run-length page of 10000 x 10000: one bit (under
// 400 KB), or 24 bits (9.5 MB).
void BM_MioDcx1023Pages10000(benchmark::State& state) {
  BenchMioLoad(state, "pages.dcx", hostile::DcxRepeated(hostile::PcxWhite(10000, 10000), 1023));
}
BENCHMARK(BM_MioDcx1023Pages10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MioDcx1023RgbPages10000(benchmark::State& state) {
  BenchMioLoad(state, "rgbpages.dcx", hostile::DcxRepeated(hostile::PcxWhite(10000, 10000, true), 1023));
}
BENCHMARK(BM_MioDcx1023RgbPages10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProgressiveJpeg10000(benchmark::State& state) {
  BenchLoad(state, "prog10000.jpg", hostile::ProgressiveJpeg(10000, 10000));
}
BENCHMARK(BM_ProgressiveJpeg10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProgressiveJpeg13000(benchmark::State& state) {
  BenchLoad(state, "prog13000.jpg", hostile::ProgressiveJpeg(13000, 13000));
}
BENCHMARK(BM_ProgressiveJpeg13000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Hundreds of scans over a 100-megapixel frame: from a few kilobytes, and
// with bytes enough for its blocks, refused by the work its scan headers
// claim before any scan decodes.
void BM_ProgressiveJpeg10000Scans380(benchmark::State& state) {
  BenchLoad(state, "scans10000.jpg", BenchScansOverFrame(10000, 10000, 0));
}
BENCHMARK(BM_ProgressiveJpeg10000Scans380)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProgressiveJpeg10000Scans380WithData(benchmark::State& state) {
  BenchLoad(state, "scans10000data.jpg", BenchScansOverFrame(10000, 10000, 300000));
}
BENCHMARK(BM_ProgressiveJpeg10000Scans380WithData)->Unit(benchmark::kMillisecond)->Iterations(1);

// A legitimate smooth picture in 380 scans of a few bytes (159 KB): its
// cost is the picture's and its scans'.
void BM_ProgressiveJpegFlat6000Scans380(benchmark::State& state) {
  BenchLoad(state, "flat6000.jpg", BenchFlatJpeg380(6000, 4000));
}
BENCHMARK(BM_ProgressiveJpegFlat6000Scans380)->Unit(benchmark::kMillisecond)->Iterations(1);

// 2000 x 2000 grey whose strips all point at one stored row (18 KB): it
// loads. The same strips coded, without RowsPerStrip and over 64 KB of
// codes that give nothing, are refused.
void BM_TiffStripsOverOneRow2000(benchmark::State& state) {
  BenchLoad(state, "shared2000.tif", BenchSharedStrips(2000, 2000, false));
}
BENCHMARK(BM_TiffStripsOverOneRow2000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TiffCodedStripsOverOneBlock2000(benchmark::State& state) {
  BenchLoad(state, "coded2000.tif", BenchSharedStrips(2000, 2000, true));
}
BENCHMARK(BM_TiffCodedStripsOverOneBlock2000)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// Files whose cost could follow a count instead of their data.
void BM_PngEmptyIdat1M(benchmark::State& state) { BenchLoad(state, "idat.png", hostile::PngEmptyIdat(1'000'000)); }
BENCHMARK(BM_PngEmptyIdat1M)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AviEmptyChunks500k(benchmark::State& state) {
  BenchLoad(state, "empty.avi", hostile::AviEmptyChunks(500'000));
}
BENCHMARK(BM_AviEmptyChunks500k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Rle8EndOfLines10000(benchmark::State& state) {
  BenchLoad(state, "eol.bmp", hostile::Rle8Lines(10000, 10000, 10000));
}
BENCHMARK(BM_Rle8EndOfLines10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Rle8EndOfLines10000Wizard(benchmark::State& state) {
  BenchWizardLoad(state, "eolw.bmp", hostile::Rle8Lines(10000, 10000, 10000));
}
BENCHMARK(BM_Rle8EndOfLines10000Wizard)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_J2kComponents16384(benchmark::State& state) {
  BenchLoad(state, "comps.j2k", hostile::J2kEmpty(1, 1, 16384, 16384));
}
BENCHMARK(BM_J2kComponents16384)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_J2kEmpty9000(benchmark::State& state) { BenchLoad(state, "empty9000.j2k", hostile::J2kEmpty(9000, 9000, 3, 3)); }
BENCHMARK(BM_J2kEmpty9000)->Unit(benchmark::kMillisecond)->Iterations(1);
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
