// The I/O components' scanning: the scanner list, the choice of scanner and
// the acquisition through the acquisition object.
#include "imaging/io/acquire/vqtwain.h"
#include "imaging/io/acquire/vqwia.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/component/vqmio.h"

// Refills the acquisition object's device list before reading it, so the names are those of the
// scanners found now.
std::vector<std::string> TPictoraIO::AcquireSources() {
  TVQWia* wia = GetWia();
  wia->FillDevices();
  std::vector<std::string> names;
  for (int i = 0; i < wia->Devices()->Count(); ++i) names.push_back(wia->Device(i)->Name);
  return names;
}

bool TPictoraIO::SelectAcquireSource(const std::string& Name) {
  TVQWia* wia = GetWia();
  // A name missing from the current list causes one refill and a second search; when the refill
  // finds no device or still lacks the name, the choice stays unchanged.
  if (wia->FindDevice(Name) < 0 && (wia->FillDevices() == 0 || wia->FindDevice(Name) < 0)) return false;
  twainParams_->AcquireSource = Name;
  return true;
}

bool TPictoraIO::Acquire() {
  Aborting = false;
  TVQWia* wia = GetWia();
  // Each page is described in the component's block before DoAcquireBitmap sees it; the callback
  // returns false once Aborting has been set.
  const int pages = wia->Acquire(*twainParams_, [this](TVQBitmap* Page, int Dpi) {
    VQAcquireDescribePage(*params_, *Page, Dpi);
    TIOParamsVals* block = nullptr;
    DoAcquireBitmap(Page, block);
    return !Aborting;
  });
  // A stop after a page was handed on only ends the feeder there.
  Aborting = pages == 0 || wia->LastResult != TScanResult::Done;
  return !Aborting;
}

bool TPictoraMIO::SelectAcquireSource(const std::string& Name) {
  TVQWia* wia = GetWia();
  if (wia->FindDevice(Name) < 0 && (wia->FillDevices() == 0 || wia->FindDevice(Name) < 0)) return false;
  TWainParams()->AcquireSource = Name;
  return true;
}

bool TPictoraMIO::Acquire() {
  TLoadRun run(*this);
  Aborting = false;
  TVQWia* wia = GetWia();
  const int pages = wia->Acquire(*TWainParams(), [this](TVQBitmap* Page, int Dpi) {
    TIOParamsVals* block = nullptr;
    DoAcquireBitmap(Page, block);
    // The page is described only after DoAcquireBitmap, in the block it handed back; when it hands
    // back none, nothing is described.
    if (block) VQAcquireDescribePage(*block, *Page, Dpi);
    return !Aborting;
  });
  // Three pages kept with a LastResult other than Done still give Aborting true and a false
  // result.
  Aborting = pages == 0 || wia->LastResult != TScanResult::Done;
  return !Aborting;
}
