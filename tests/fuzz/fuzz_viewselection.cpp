// Feeds arbitrary bytes to the image view's selection loader: a stream is
// either refused with the selection left as it was, or taken whole; what was
// taken saves again into a stream that loads to the same mask.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/core/raster/vqzutils_mask.h"
#include "imaging/view/pictoraview.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/rtl/files/Streams.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

struct TFuzzViewSelection {
  THeadlessSession session;
  TPictoraView* view = nullptr;
  TFuzzViewSelection() {
    StartImagingLibrary();
    view = new TPictoraView(nullptr);
    view->GetImage()->Allocate(48, 32, vqRGB24);
    view->Update();
  }
};

TFuzzViewSelection* FuzzViewSelection() {
  static TFuzzViewSelection* f = new TFuzzViewSelection();
  return f;
}

std::vector<Byte> FuzzViewSelectionMask(TVQMask* m) {
  std::vector<Byte> out;
  for (int y = 0; y < m->Height(); ++y)
    for (int x = 0; x < m->Width(); ++x) out.push_back(Byte(m->GetPixel(x, y)));
  return out;
}

}  // namespace

LUMIQA_FUZZ_INIT(viewselection) {
  FuzzViewSelection();
}

LUMIQA_FUZZ_TARGET(viewselection) {
  TPictoraView* view = FuzzViewSelection()->view;
  view->SelectionBase = vqsbBitmap;
  view->SelectRect(3, 4, 20, 9, 0);
  const std::vector<Byte> before = FuzzViewSelectionMask(view->SelectionMask());
  TMemoryStream in;
  if (size) in.WriteBuffer(data, std::int64_t(size));
  in.SetPosition(0);
  if (!view->LoadSelectionFromStream(&in)) {
    // Refused: nothing changed.
    if (FuzzViewSelectionMask(view->SelectionMask()) != before) std::abort();
    return 0;
  }
  if (view->SelectionMask()->Width() != 48 || view->SelectionMask()->Height() != 32) std::abort();
  const std::vector<Byte> taken = FuzzViewSelectionMask(view->SelectionMask());
  TMemoryStream again;
  view->SaveSelectionToStream(&again);
  again.SetPosition(0);
  if (!view->LoadSelectionFromStream(&again)) std::abort();
  if (FuzzViewSelectionMask(view->SelectionMask()) != taken) std::abort();
  return 0;
}
