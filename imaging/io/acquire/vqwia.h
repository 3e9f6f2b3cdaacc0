// Image acquisition from scanners. The device manager is the platform's
// scanner service (SANE), looked for only when the holder is first used,
// not when it is made; where it is missing the manager is nil, the device
// list stays empty and nothing is acquired.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/containers/List.h"
#include "platform/rtl/core/Component.h"
#include "platform/rtl/core/Types.h"
#include "platform/sys/Scanner.h"

class TIOParamsVals;
class TVQBitmap;
class TVQTWainParams;

// The acquisition's progress hook: the percentage done; False stops it.
using TVQWiaProgress = std::function<bool(TObject* Sender, int Percent)>;
// An acquired page with the resolution it was scanned at (dots per inch, 0
// unknown); False stops after it. The bitmap is freed after the call.
using TVQWiaPageEvent = std::function<bool(TVQBitmap* Page, int Dpi)>;

// OLE is never started by this library, so nothing ends it either.
extern bool VQOleInitialized;

// One scanner of the device list.
class TVQWiaDevice : public TObject {
 public:
  std::string ClassName() const override { return "TVQWiaDevice"; }
  std::string Name;  // what selects it
  std::string Vendor, Model, Type;
};

class TVQWia : public TObject {
 public:
  // An empty device list; the scanner service is not touched yet.
  explicit TVQWia(TComponent* Owner);
  ~TVQWia() override;
  std::string ClassName() const override { return "TVQWia"; }

  // Non-nil while the scanner service is there (looked for at each call).
  void* DeviceManager();
  // The device objects (TVQWiaDevice, owned).
  TList* Devices() { return &devices_; }
  TVQWiaDevice* Device(int Index) const;
  // Reads the scanners anew (Acquire and the components' source calls do);
  // their number.
  int FillDevices();
  // The device of that name in the list; -1 when none.
  int FindDevice(const std::string& Name) const;
  TComponent* Owner() const { return owner_; }
  // The owner's progress hook and the sender it is called with.
  TVQWiaProgress OnProgress;
  TObject* ProgressSender = nullptr;
  // Answers the hook; True (go on) when none is set.
  bool Progress(int Percent) { return OnProgress ? OnProgress(ProgressSender, Percent) : true; }

  // Scans with the parameters (device, resolution, colours, area, feeder)
  // and hands each page to OnPage as a 1-bit, 8-bit grey or 24-bit bitmap.
  // Pages past the library's budget of pixels or frames are not taken. The
  // number of pages handed on; LastResult says how it ended.
  int Acquire(const TVQTWainParams& Params, const TVQWiaPageEvent& OnPage);
  TScanResult LastResult = TScanResult::Done;
  // Stops the acquisition running now, from any thread: a page being read
  // is dropped (LastResult Cancelled), within a second whatever the device
  // does; once a page has been handed on, the pages after it are not
  // scanned. Acquire clears the request when it starts.
  void RequestStop() { stopRequested_.store(true); }

  Byte Flag = 1;

 private:
  void ClearDevices();
  TList devices_;
  TObject* current_ = nullptr;  // the device item being acquired, owned
  TComponent* owner_;
  std::atomic<bool> stopRequested_{false};
};

// A scanned page as a bitmap: 1-bit (white set), 8-bit grey or 24-bit.
void VQWiaPageToBitmap(const TScanPage& Page, TVQBitmap& Bitmap);
// An acquired page's size, depth and resolution (when known) into a block.
void VQAcquireDescribePage(TIOParamsVals& Params, TVQBitmap& Page, int Dpi);
