// Feeds arbitrary bytes to the multi-image I/O component's loads, the first
// byte choosing GIF, TIFF, icon, DCX or AVI and a store of whole pictures
// or of thumbnails: every load must end with one finish, a block for every
// entry and the entries it made kept, within the bound of decoded pixels,
// never by a crash or an exception through the caller.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_budget.h"
#include "imaging/core/base/vqzutils_containers.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/io/formats/bmpfilt_ico.h"
#include "imaging/io/formats/pcxfilter.h"
#include "platform/sys/AviFile.h"
#include "tests/imaging/io/component/MioTestView.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Big but valid sizes would only measure the allocator, as in the format
// targets: every frame's size and the GIF screen are read first.
bool FuzzMioSmall(int kind, const std::uint8_t* data, std::size_t size) {
  constexpr std::int64_t kMost = std::int64_t(1) << 22;
  static constexpr int kTypes[] = {ioGIF, ioTIFF, ioICO, ioDCX};
  TVQMemStream s(data, std::int64_t(size));
  int count = 1;
  if (kind == 2) count = ReadIcoCount(&s);
  if (kind == 3) count = CountDcxPages(&s);
  for (int k = 0; k < count && k < 4096; ++k) {
    TPictoraIO io(nullptr);
    TIOParamsVals& p = *io.Parameters();
    p.GifImageIndex = p.TiffImageIndex = p.IcoImageIndex = p.DcxImageIndex = k;
    s.SetPosition(0);
    io.ParamsFromStreamFormat(&s, kTypes[kind]);
    if (std::int64_t(p.Width) * p.Height > kMost || std::int64_t(p.GifWinWidth) * p.GifWinHeight > kMost) return false;
    if (io.Aborting) break;
    if (kind == 0) count = p.GifImageCount;
    if (kind == 1) count = p.TiffImageCount;
  }
  return true;
}

}  // namespace

LUMIQA_FUZZ_INIT(vqmio) {
  StartImagingLibrary();
  TVQResourceBudget budget = VQResourceBudget();
  budget.MaxLoadPixels = std::uint64_t(1) << 24;
  budget.MaxGifWork = std::uint64_t(1) << 24;
  // Four pages of the largest size a run takes: files of many such pages
  // reach the bound of decoded pixels.
  budget.MaxDecodePixels = std::uint64_t(1) << 24;
  SetVQResourceBudget(budget);
  AviSetMaxFramePixels(std::uint64_t(1) << 22);
}

LUMIQA_FUZZ_TARGET(vqmio) {
  if (size < 1) return 0;
  const int kind = data[0] % 5;
  // The next choice: a store of whole pictures or of thumbnails, which
  // counts every frame at its reduced size.
  const bool thumbnails = (data[0] / 5) & 1;
  if (kind < 4 && !FuzzMioSmall(kind, data + 1, size - 1)) return 0;
  TVQMemStream s(data + 1, std::int64_t(size - 1));
  TMioTestView view;
  if (thumbnails) view.thumbSide = 16;
  // One entry that was selected: frames go in before it.
  view.InsertImage(0);
  view.selected = 0;
  TVQBitmap mark;
  mark.Allocate(1, 1, vqRGB24);
  view.SetImageBitmap(0, &mark);
  TPictoraMIO mio(nullptr);
  mio.SetAttachedMView(&view);
  int finished = 0;
  mio.OnFinishWork = [&](TObject*) { ++finished; };
  switch (kind) {
    case 0: mio.LoadGif(&s); break;
    case 1: mio.LoadTiff(&s); break;
    case 2: mio.LoadIcon(&s); break;
    case 3: mio.LoadDcx(&s); break;
    default: {
      static const std::string path = "/tmp/fuzz_vqmio_" + std::to_string(getpid()) + ".avi";
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return 0;
      std::fwrite(data + 1, 1, size - 1, f);
      std::fclose(f);
      mio.LoadAvi(path);
      std::remove(path.c_str());
      break;
    }
  }
  if (finished != 1) std::abort();
  if (mio.ParamsCount() != view.GetImageCount()) std::abort();
  if (mio.DecodedPixels() > VQResourceBudget().MaxDecodePixels) std::abort();
  // The entry that was there stays, after every frame loaded.
  if (view.GetImageCount() < 1 || !view.entries.back().image) std::abort();
  for (int i = 0; i < mio.ParamsCount(); ++i) {
    if (mio.GetParams(i)->GifImageIndex != i) std::abort();
    if (i + 1 < view.GetImageCount() && !view.entries[std::size_t(i)].image) std::abort();
  }
  return 0;
}
