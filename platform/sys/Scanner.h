// Scanners through SANE. libsane is loaded on first use and never linked:
// a machine without it simply has no scanners (an empty device list, every
// scan answering NoLibrary) instead of a program that does not start. A
// scan runs in the calling thread, which also calls its hooks, and holds no
// lock while it reads: other calls, the device list among them, go on
// meanwhile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TScannerDevice {
  std::string Name;  // what ScanPages takes, e.g. "test:0"
  std::string Vendor, Model, Type;
};

enum class TScanColor { Color, Grey, Lineart };

// A page's pixels, rows top-down without padding: Lineart one bit a pixel,
// most significant bit first, set for black; Grey8 one byte; RGB24 red,
// green, blue.
enum class TScanPixels { Lineart, Grey8, RGB24 };

struct TScanSettings {
  int Resolution = 0;  // dots per inch; 0 keeps the device's
  TScanColor Color = TScanColor::Color;
  // The area in millimetres from the top-left corner of the glass; the
  // device's whole area (not the smaller one it may start on) unless
  // Right > Left and Bottom > Top.
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  // Pages from the document feeder until it is empty (or MaxPages), both
  // sides with Duplex; a device without a feeder scans one page.
  bool Feeder = false;
  bool Duplex = false;
  int MaxPages = 0;  // 0: as many as the feeder holds
  // Grey levels below it become black where the device has no lineart.
  int Threshold = 128;
  // Further options of the device by their SANE names, set in order before
  // the settings above (which win where they meet): the text of a string
  // option, a number (1 or 0 for a switch) otherwise. One the device lacks
  // or refuses is left out.
  std::vector<std::pair<std::string, std::string>> Options;
};

struct TScanPage {
  int Width = 0, Height = 0;
  TScanPixels Pixels = TScanPixels::RGB24;
  std::size_t RowBytes = 0;
  std::vector<std::uint8_t> Data;  // Height x RowBytes
  double Resolution = 0;           // dots per inch scanned at; 0 unknown
};

enum class TScanResult {
  Done,       // every page the settings asked for (at least one)
  NoLibrary,  // libsane is not there
  NoDevice,   // no such scanner
  Busy,       // the scanner is in use
  NoPaper,    // the feeder is empty before the first page
  Cancelled,  // the progress hook said stop
  Failed,     // the device reported an error
  BadData,    // the device's sizes or data cannot be taken (or pass the caller's budget)
};

struct TScanHooks {
  // The page's percentage so far, asked when it changes and at least every
  // quarter second while a page is read, data or not; False cancels the
  // scan, within a second even while the backend waits.
  std::function<bool(int percent)> Progress;
  // The caller's budget for one page; none allows any size the int range holds.
  std::function<bool(std::int64_t width, std::int64_t height)> AllowsSize;
  // Each finished page, which the hook may take (move from); False stops
  // after it.
  std::function<bool(TScanPage& page)> Page;
};

// What a device offers.
struct TScannerFeatures {
  bool Color = false, Grey = false, Lineart = false;
  bool Feeder = false, Duplex = false;
  double MinResolution = 0, MaxResolution = 0;  // dots per inch; 0 unknown
  double Width = 0, Height = 0;                 // millimetres; 0 unknown
};

// True when libsane could be loaded and started.
bool ScannerAvailable();
// The scanners attached to this machine (no network search).
std::vector<TScannerDevice> ScannerDevices();
// False when the device cannot be opened.
bool ScannerDescribe(const std::string& device, TScannerFeatures& features);
// Scans from the device (empty: the first one). pages, when given, receives
// the number of pages handed to the Page hook.
TScanResult ScanPages(const std::string& device, const TScanSettings& settings, const TScanHooks& hooks,
                      int* pages = nullptr);
// Ends every SANE session that no scan uses (nor a read a stop left inside
// its backend); the next call starts anew and reads SANE's configuration
// again. SANE unloads its backends then, losing what they cached, so a
// program calls it at its end if at all.
void ScannerShutdown();
// For tests: the library file to load (nullptr: "libsane.so.1"). A name
// that cannot be loaded makes the machine one without libsane; a session
// of another name stays as it is until its name is set again.
void ScannerSetLibraryName(const char* name);
