// Scanner parameters and the TWAIN clean-up. The parameters say what an
// acquisition asks of the scanner (the acquisition object scans with them);
// no TWAIN source is ever opened, and freeing the parameters closes what a
// session would have left open.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/core/base/vqzutils_containers.h"
#include "platform/rtl/core/Component.h"
#include "platform/rtl/containers/List.h"
#include "platform/user/UserTypes.h"

// What a TWAIN session leaves open between acquisitions.
struct TVQTwainConnection {
  std::int32_t State = 0;       // 1: nothing loaded
  HWND ProxyWindow = nullptr;   // the hidden window the source manager talks to
  void* SourceManager = nullptr;  // the loaded source-manager library
};

// The colours an acquisition asks for.
enum TVQAcquirePixelType : Byte { vqapColor, vqapGrey, vqapBlackWhite };

class TVQTWainParams : public TObject {
 public:
  explicit TVQTWainParams(TComponent* Owner);
  ~TVQTWainParams() override;
  std::string ClassName() const override { return "TVQTWainParams"; }
  void Reset();

  TComponent* Owner() const { return owner_; }
  TList* Capabilities() { return &capabilities_; }  // of malloc'ed blocks, owned
  TVQDoubleList& DoubleList(int index) { return doubles_[index]; }  // 0 to 5
  TVQIntegerList& IntegerList(int index) { return integers_[index]; }  // 0 to 2

  std::int32_t Setting1 = 1;
  std::int32_t Setting2 = 0;
  Byte Flags1[2] = {};
  double Gamma = 2.2;
  std::int32_t Settings3[4] = {};
  bool MultiPage = false;
  Byte Flag2 = 1;
  Byte Settings4[16] = {};
  Byte Flags3[4] = {1, 0, 0, 0};
  std::int32_t Threshold = 128;
  std::int32_t Settings5[2] = {};
  bool MultiPage2 = false;
  std::string Texts[4];
  std::int32_t Setting6 = 0;
  TVQTwainConnection Connection;
  std::int32_t Setting7 = 0;
  std::string Text2;

  // ---- what an acquisition asks of the scanner ------------------------------
  std::string AcquireSource;  // the device's name; empty: the first device
  int Resolution = 0;         // dots per inch; 0: the device's own
  TVQAcquirePixelType PixelType = vqapColor;  // black and white cuts grey at Threshold where the device cannot
  // The area in inches from the top-left corner of the glass; the device's
  // whole area unless Right > Left and Bottom > Top.
  double AcquireFrameLeft = 0, AcquireFrameTop = 0, AcquireFrameRight = 0, AcquireFrameBottom = 0;
  // Pages from the document feeder until it is empty (at most
  // AcquirePageCount when above 0), both sides with DuplexEnabled, where
  // the device has them; otherwise one page.
  bool FeederEnabled = false;
  bool DuplexEnabled = false;
  int AcquirePageCount = 0;

 private:
  void FreeCapabilities();
  TComponent* owner_;
  TList capabilities_;
  TVQDoubleList doubles_[6];
  TVQIntegerList integers_[3];
};

// The TWAIN log's file; empty writes nothing. The I/O component clears it
// when its module starts and ends.
extern std::string TwainLogFileName;
void TwainLog(const std::string& Message);
// Closes the proxy window and unloads the source manager the connection
// holds; Parent is the window of the owner's form chain.
void TwainCleanup(TVQTwainConnection& Connection, HWND Parent);
