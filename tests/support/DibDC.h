// A 32-bit top-down DIB section selected into a new memory DC, for tests
// that draw into or read from plain pixels.
#pragma once
#include "platform/gdi/Gdi.h"

namespace testsupport {

// w x h; *bm gets the bitmap and, when asked, *bits its BGRA rows.
inline HDC NewDibDC(int w, int h, HBITMAP* bm, void** bits = nullptr) {
  BITMAPINFO bmi;
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void* pixels = nullptr;
  *bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bits) *bits = pixels;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, *bm);
  return dc;
}

inline void FreeDibDC(HDC dc, HBITMAP bm) {
  DeleteDC(dc);
  DeleteObject(bm);
}

}  // namespace testsupport
