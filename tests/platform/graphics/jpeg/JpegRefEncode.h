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
  // Progressive in 2 + 126 scans a component: the DC of all, then each AC
  // coefficient of each component alone and refined by a bit afterwards,
  // as encoders tuned for streaming write.
  bool EveryCoefficientAlone = false;
};

// The scans of EveryCoefficientAlone for comps components.
inline std::vector<jpeg_scan_info> JpegRefEveryCoefficientAlone(int comps) {
  std::vector<jpeg_scan_info> script;
  jpeg_scan_info dc{comps, {0, 1, 2, 3}, 0, 0, 0, 1};
  script.push_back(dc);
  dc.Ah = 1, dc.Al = 0;
  script.push_back(dc);
  for (int c = 0; c < comps; ++c)
    for (int k = 1; k < DCTSIZE2; ++k) {
      script.push_back({1, {c, 0, 0, 0}, k, k, 0, 1});
      script.push_back({1, {c, 0, 0, 0}, k, k, 1, 0});
    }
  return script;
}

// Plain data only between setjmp and the libjpeg calls.
inline bool JpegRefEncodeInto(const std::vector<std::uint8_t>& rows, int w, int h, int comps,
                              const TJpegRefSettings& s, const std::vector<jpeg_scan_info>& script,
                              unsigned char** buf, unsigned long* size, jpeg_compress_struct* ci,
                              TJpegRefError* err) {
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
  if (!script.empty()) {
    ci->scan_info = script.data();
    ci->num_scans = int(script.size());
  } else if (s.Progressive)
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
  const std::vector<jpeg_scan_info> script =
      s.EveryCoefficientAlone ? JpegRefEveryCoefficientAlone(s.Grayscale ? 1 : comps) : std::vector<jpeg_scan_info>{};
  const bool ok = JpegRefEncodeInto(rows, w, h, comps, s, script, &buf, &size, &ci, &err);
  jpeg_destroy_compress(&ci);
  EXPECT_TRUE(ok);
  std::vector<std::uint8_t> out(buf, buf + size);
  std::free(buf);
  return out;
}
