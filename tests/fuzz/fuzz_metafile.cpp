// Feeds arbitrary bytes to the WMF and EMF reader and plays whatever loads
// onto a small bitmap. Saving must give back the bytes loaded.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"
#include "tests/fuzz/FuzzTarget.h"

LUMIQA_FUZZ_TARGET(metafile) {
  TMetafile mf;
  try {
    mf.LoadFromBytes(data, size);
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  if (mf.Empty() || mf.Width() < 0 || mf.Height() < 0) std::abort();
  TMemoryStream saved;
  mf.SaveToStream(saved);
  if (std::size_t(saved.Size()) != size || std::memcmp(saved.Memory(), data, size) != 0) std::abort();
  // Whatever the picture's own size, it is played into a small target.
  TBitmap target;
  target.SetPixelFormat(pf24bit);
  target.SetSize(48, 40);
  target.Canvas()->StretchDraw(TRect{-8, 4, 56, 36}, &mf);
  return 0;
}
