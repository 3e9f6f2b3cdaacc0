// Loads metafiles of cheap records the ways the program does, for
// whole-process figures (/usr/bin/time -v):
//   metafile_load make FOLDER      writes the files below (1.8 GB)
//   metafile_load WAY FILE         loads FILE one way:
//     loadmetafile  TPictoraIO::LoadMetafile at its own size, no alpha
//     io            TPictoraIO::LoadFromFile (with the alpha key)
//     mio           TPictoraMIO::LoadFromFile into a multi-image view
//                   (run with LUMIQA_BACKEND=headless)
//     wizard        the wizard's LoadPicture
//   metafile_load calibrate [NAME] what a record of each kind and a pixel
//                                  of a fill cost the player, in ns (the
//                                  cases whose name starts with NAME)
// Prints the picture's size, whether the load was cut, and its wall time.
// LUMIQA_METAFILE_PIXELS sets the budget's pixels for io, mio and
// loadmetafile (0: no bound), to time a load the bound would cut.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/uMain.h"
#include "app/pixels/RotateImage.h"
#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/view/vqmview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "tests/platform/graphics/metafile/MetafileHostile.h"

namespace {

using mfhostile::TCheapRecords;

bool MflWrite(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
  return bool(f);
}

double MflSeconds(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Plays the bytes once onto a side x side bitmap under a bound never reached.
double MflPlay(const std::vector<std::uint8_t>& bytes, int side) {
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  mf.MaxDrawPixels = ~std::uint64_t(0);  // counted, as loads count, but never cut
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(side, side);
  return MflSeconds([&] { b.Canvas()->StretchDraw(TRect{0, 0, side, side}, &mf); });
}

// `only`: the cases whose name starts so (empty: all).
void MflCalibrate(const std::string& only) {
  const int side = 1000, n = 1'000'000;
  using Make = std::function<std::vector<std::uint8_t>()>;
  auto perRecord = [&](const char* name, const Make& make) {
    if (std::string(name).rfind(only, 0) != 0) return;
    std::printf("%-34s %8.1f ns a record\n", name, MflPlay(make(), side) * 1e9 / n);
  };
  perRecord("SetBkColor", [&] {
    TEmfBuilder b(side, side);
    for (int i = 0; i < n; ++i) b.Add(25, {0x123456});
    return b.Bytes();
  });
  perRecord("ExcludeClipRect, empty",
            [&] { return mfhostile::EmfCheapRecords(side, side, n, TCheapRecords::EmptyExclusions); });
  perRecord("IntersectClipRect and SetPixelV",
            [&] { return mfhostile::EmfCheapRecords(side, side, n, TCheapRecords::ClipsAndPixels); });
  perRecord("OffsetClipRgn +1 / -1",
            [&] { return mfhostile::EmfCheapRecords(side, side, n, TCheapRecords::OffsetsBackAndForth); });
  perRecord("Rectangle outside the target", [&] {
    TEmfBuilder b(side, side);
    mfhostile::EmfRedBrush(b);
    for (int i = 0; i < n; ++i) b.Add(43, {2 * side, 0, 3 * side, side});
    return b.Bytes();
  });
  perRecord("SaveDC and RestoreDC", [&] {
    TEmfBuilder b(side, side);
    for (int i = 0; i < n / 2; ++i) b.Add(33, {}).Add(34, {-1});
    return b.Bytes();
  });
  // Point lists: per point read and mapped, and per segment walked or made.
  auto perPoint = [&](const char* name, std::uint64_t points, const Make& make) {
    if (std::string(name).rfind(only, 0) != 0) return;
    std::printf("%-34s %8.2f ns a %s\n", name, MflPlay(make(), side) * 1e9 / double(points),
                std::string(name).find("segment") != std::string::npos ? "segment" : "point");
  };
  const int lists = 200, points = 16000;
  using mfhostile::TPointRecord;
  perPoint("Polyline16 points above", std::uint64_t(lists) * points,
           [&] { return mfhostile::EmfPointsAbove(side, lists, points, TPointRecord::Polyline); });
  perPoint("PolyBezier16 points above", std::uint64_t(lists) * points,
           [&] { return mfhostile::EmfPointsAbove(side, lists, points, TPointRecord::PolyBezier); });
  // The box of each list meets the target, every segment or curve lies
  // beside it; the legs of 10000 pixels flatten each curve into its most
  // points, 128.
  perPoint("Polyline16 segments beside", std::uint64_t(lists) * points,
           [&] { return mfhostile::EmfPointsBeside(side, lists, points, TPointRecord::Polyline); });
  perPoint("PolyBezier16 segments beside", std::uint64_t(lists) * (points / 3) * 128,
           [&] { return mfhostile::EmfPointsBeside(side, lists, points, TPointRecord::PolyBezier); });
  perRecord("Polyline16 of two points outside", [&] {
    TEmfBuilder b(side, side);
    for (int i = 0; i < n; ++i) b.Add(87, {0, 0, 0, 0, 2, (10 << 16) | (2 * side), (20 << 16) | (2 * side + 9)});
    return b.Bytes();
  });
  perRecord("MoveTo", [&] {
    TEmfBuilder b(side, side);
    for (int i = 0; i < n; ++i) b.Add(27, {i % side, 5});
    return b.Bytes();
  });
  if (std::string("Rectangle filling").rfind(only, 0) != 0) return;
  const int fills = 200;
  const double fill = MflPlay(mfhostile::EmfRectangles(side, fills), side);
  std::printf("%-34s %8.3f ns a pixel\n", "Rectangle filling the target", fill * 1e9 / (double(fills) * side * side));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string way = argc > 1 ? argv[1] : "";
  if (way == "calibrate" && argc <= 3) {
    MflCalibrate(argc == 3 ? argv[2] : "");
    return 0;
  }
  if (way == "make" && argc == 3) {
    const std::string dir = argv[2];
    bool ok = MflWrite(dir + "/exclude10000.emf",
                       mfhostile::EmfCheapRecords(10000, 10000, 1'900'000, TCheapRecords::EmptyExclusions));
    ok = ok && MflWrite(dir + "/exclude1000.emf",
                        mfhostile::EmfCheapRecords(1000, 1000, 1'900'000, TCheapRecords::EmptyExclusions));
    ok = ok && MflWrite(dir + "/intersect.emf",
                        mfhostile::EmfCheapRecords(10000, 10000, 1'900'000, TCheapRecords::ClipsAndPixels));
    ok = ok && MflWrite(dir + "/offset.emf",
                        mfhostile::EmfCheapRecords(10000, 10000, 1'900'000, TCheapRecords::OffsetsBackAndForth));
    // 1.9 million fills of a 1000 x 1000 picture: cut after a few hundred,
    // so what counts is reading the file.
    ok = ok && MflWrite(dir + "/fills1000.emf", mfhostile::EmfRectangles(1000, 1'900'000));
    // What a picture of that size costs with one record drawing it.
    ok = ok && MflWrite(dir + "/box10000.emf", mfhostile::EmfRectangles(10000, 1));
    ok = ok && MflWrite(dir + "/savedc.emf",
                        mfhostile::EmfCheapRecords(10000, 10000, 4000, TCheapRecords::SavesOnManyRects, 200'000));
    // Lists of 16,000 points above the picture: 10 and 100 curves, and
    // files of them just under the 256 MB a metafile may hold.
    using mfhostile::TPointRecord;
    ok = ok && MflWrite(dir + "/bezier10.emf", mfhostile::EmfPointsAbove(10000, 10, 16000, TPointRecord::PolyBezier));
    ok = ok && MflWrite(dir + "/bezier100.emf", mfhostile::EmfPointsAbove(10000, 100, 16000, TPointRecord::PolyBezier));
    const int most = int(TMetafile::MaxBytes / (16000 * 4 + 28)) - 1;
    ok = ok && MflWrite(dir + "/polyline256.emf", mfhostile::EmfPointsAbove(10000, most, 16000, TPointRecord::Polyline));
    ok = ok && MflWrite(dir + "/polygon256.emf", mfhostile::EmfPointsAbove(10000, most, 16000, TPointRecord::Polygon));
    ok = ok && MflWrite(dir + "/bezier256.emf", mfhostile::EmfPointsAbove(10000, most, 16000, TPointRecord::PolyBezier));
    ok = ok && MflWrite(dir + "/polyline256.wmf", mfhostile::WmfPointsAbove(10000, most, 16000, TPointRecord::Polyline));
    ok = ok && MflWrite(dir + "/polygon256.wmf", mfhostile::WmfPointsAbove(10000, most, 16000, TPointRecord::Polygon));
    // Ordinary drawings at 10000 x 10000: 200,000 short lines, 200,000
    // filled squares.
    ok = ok && MflWrite(dir + "/lines200k.emf", mfhostile::EmfShortLines(10000, 200'000, 12));
    ok = ok && MflWrite(dir + "/lines200k.wmf", mfhostile::WmfShortLines(10000, 200'000, 12));
    ok = ok && MflWrite(dir + "/linepairs200k.wmf", mfhostile::WmfShortLines(10000, 200'000, 12, true));
    ok = ok && MflWrite(dir + "/squares200k.emf", mfhostile::EmfShortLines(10000, 200'000, 8, true));
    return ok ? 0 : 1;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: metafile_load make FOLDER | calibrate | loadmetafile|io|mio|wizard FILE\n");
    return 2;
  }
  const std::string file = argv[2];
  if (const char* pixels = std::getenv("LUMIQA_METAFILE_PIXELS")) {
    TVQResourceBudget budget = VQResourceBudget();
    budget.MaxMetafilePixels = std::strtoull(pixels, nullptr, 10);
    SetVQResourceBudget(budget);
  }
  int w = 0, h = 0;
  bool cut = false;
  double seconds = 0;
  if (way == "loadmetafile" || way == "io") {
    StartImagingLibrary();
    TPictoraIO io(nullptr);
    seconds = MflSeconds([&] {
      if (way == "io")
        io.LoadFromFile(file);
      else
        io.LoadMetafile(file, -1, -1, false);
    });
    w = io.Image()->GetWidth();
    h = io.Image()->GetHeight();
    cut = io.Aborting;
  } else if (way == "mio") {
    StartImagingLibrary();
    TPictoraMView view(nullptr);
    seconds = MflSeconds([&] { view.GetMIO()->LoadFromFile(file); });
    cut = view.GetMIO()->Aborting;
    w = view.GetImageCount();
  } else if (way == "wizard") {
    TPictureLoadNotes notes;
    TPictureRefusal why = TPictureRefusal::None;
    std::unique_ptr<TBitmap> picture;
    seconds = MflSeconds([&] { picture = LoadPicture(file, WizardMaxPixels, &why, &notes); });
    if (picture) {
      w = picture->Width();
      h = picture->Height();
    }
    cut = notes.Incomplete;
    if (!picture) std::printf("refused (%d)\n", int(why));
  } else {
    std::fprintf(stderr, "metafile_load: no way %s\n", way.c_str());
    return 2;
  }
  std::printf("%s %s: %d x %d%s, %.2f s\n", way.c_str(), file.c_str(), w, h, cut ? ", cut" : "", seconds);
  return 0;
}
