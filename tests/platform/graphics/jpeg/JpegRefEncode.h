// libjpeg's own encode, the reference the encoder's bytes are compared with.
// Include after the project headers: jpeglib defines TRUE and FALSE as macros.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

struct TJpegRefError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
extern "C" {
inline void JpegRefErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<TJpegRefError*>(c->err)->jump, 1); }
}

struct TJpegRefSettings {
  int Quality = 75;
  bool Progressive = false;
  bool Grayscale = false;  // a colour source stored as one grey component
};

// Plain data only between setjmp and the libjpeg calls.
inline bool JpegRefEncodeInto(const std::vector<std::uint8_t>& rows, int w, int h, int comps,
                              const TJpegRefSettings& s, unsigned char** buf, unsigned long* size,
                              jpeg_compress_struct* ci, TJpegRefError* err) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(ci);
  jpeg_mem_dest(ci, buf, size);
  ci->image_width = JDIMENSION(w);
  ci->image_height = JDIMENSION(h);
  ci->input_components = comps;
  ci->in_color_space = comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(ci);
  if (s.Grayscale) jpeg_set_colorspace(ci, JCS_GRAYSCALE);
  jpeg_set_quality(ci, s.Quality, TRUE);
  if (s.Progressive)
    jpeg_simple_progression(ci);
  else
    ci->restart_in_rows = 1;
  jpeg_start_compress(ci, TRUE);
  while (ci->next_scanline < ci->image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(rows.data()) + std::size_t(ci->next_scanline) * w * comps;
    jpeg_write_scanlines(ci, &row, 1);
  }
  jpeg_finish_compress(ci);
  return true;
}

// One compressor over top-down packed rows (R,G,B, or grey when comps is 1):
// what cjpeg gives for the same rows and settings, baseline files with a
// restart marker every MCU row (cjpeg -restart 1).
inline std::vector<std::uint8_t> JpegRefEncode(const std::vector<std::uint8_t>& rows, int w, int h, int comps,
                                               const TJpegRefSettings& s) {
  jpeg_compress_struct ci;
  TJpegRefError err;
  ci.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegRefErrorExit;
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  const bool ok = JpegRefEncodeInto(rows, w, h, comps, s, &buf, &size, &ci, &err);
  jpeg_destroy_compress(&ci);
  EXPECT_TRUE(ok);
  std::vector<std::uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}
