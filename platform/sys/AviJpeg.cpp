// Motion JPEG frames through libjpeg. libjpeg reports errors by longjmp back
// into the phase that called it; the phases hold only plain data, so the
// jump skips no destructor.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/sys/AviFrames.h"

namespace {

struct TAviJpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

extern "C" void AviJpegErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<TAviJpegError*>(cinfo->err)->jump, 1);
}
extern "C" void AviJpegSilent(j_common_ptr) {}
extern "C" void AviJpegNoMessage(j_common_ptr, int) {}

// Progressive frames are rare in video; thousands of tiny scans each cost a
// pass over the picture, so a frame with more than this is refused.
constexpr int kAviJpegMaxScans = 100;

extern "C" void AviJpegProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<jpeg_decompress_struct*>(cinfo);
  if (d->input_scan_number > kAviJpegMaxScans) AviJpegErrorExit(cinfo);
}

// The standard Huffman tables (those of the JPEG standard's annex K), as
// libjpeg's encoder sets them up by default. Motion JPEG frames leave them
// out and rely on every decoder knowing them.
struct TAviStdTables {
  JHUFF_TBL dc[2];
  JHUFF_TBL ac[2];
  bool ok = false;
};

bool AviPhaseStdTables(jpeg_compress_struct& c, TAviJpegError& err, TAviStdTables& out) {
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&c);
  c.in_color_space = JCS_YCbCr;
  c.input_components = 3;
  jpeg_set_defaults(&c);
  for (int i = 0; i < 2; ++i) {
    if (!c.dc_huff_tbl_ptrs[i] || !c.ac_huff_tbl_ptrs[i]) return false;
    out.dc[i] = *c.dc_huff_tbl_ptrs[i];
    out.ac[i] = *c.ac_huff_tbl_ptrs[i];
  }
  return true;
}

const TAviStdTables& AviStandardTables() {
  static const TAviStdTables tables = [] {
    TAviStdTables t;
    jpeg_compress_struct c;
    TAviJpegError err;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = AviJpegErrorExit;
    err.pub.output_message = AviJpegSilent;
    err.pub.emit_message = AviJpegNoMessage;
    t.ok = AviPhaseStdTables(c, err, t);
    jpeg_destroy_compress(&c);
    return t;
  }();
  return tables;
}

struct TAviJpegJob {
  jpeg_decompress_struct cinfo;
  TAviJpegError err;
  jpeg_progress_mgr progress;
  const TAviStdTables* tables = nullptr;
  const Byte* data = nullptr;
  std::size_t size = 0;
  Byte* top = nullptr;
  std::ptrdiff_t pitch = 0;
  int width = 0, height = 0;
  bool created = false;
};

bool AviPhaseHeader(TAviJpegJob& j) {
  if (setjmp(j.err.jump)) return false;
  jpeg_create_decompress(&j.cinfo);
  j.created = true;
  j.progress.progress_monitor = AviJpegProgress;
  j.cinfo.progress = &j.progress;
  // Nothing but the rows of one picture of at most width x height pixels.
  j.cinfo.mem->max_memory_to_use = long(std::size_t(j.width) * std::size_t(j.height) * 8 + (8 << 20));
  jpeg_mem_src(&j.cinfo, j.data, static_cast<unsigned long>(j.size));
  jpeg_read_header(&j.cinfo, TRUE);
  for (int i = 0; i < 2; ++i) {
    if (!j.cinfo.dc_huff_tbl_ptrs[i] && j.tables->ok) {
      j.cinfo.dc_huff_tbl_ptrs[i] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&j.cinfo));
      *j.cinfo.dc_huff_tbl_ptrs[i] = j.tables->dc[i];
    }
    if (!j.cinfo.ac_huff_tbl_ptrs[i] && j.tables->ok) {
      j.cinfo.ac_huff_tbl_ptrs[i] = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&j.cinfo));
      *j.cinfo.ac_huff_tbl_ptrs[i] = j.tables->ac[i];
    }
  }
  return true;
}

bool AviPhaseDecode(TAviJpegJob& j) {
  if (setjmp(j.err.jump)) return false;
  if (j.cinfo.image_width > JDIMENSION(j.width) || j.cinfo.image_height > JDIMENSION(j.height)) return false;
  if (j.cinfo.jpeg_color_space != JCS_GRAYSCALE && j.cinfo.jpeg_color_space != JCS_YCbCr &&
      j.cinfo.jpeg_color_space != JCS_RGB)
    return false;
  j.cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&j.cinfo);
  while (j.cinfo.output_scanline < j.cinfo.output_height) {
    JSAMPROW row = j.top + std::ptrdiff_t(j.cinfo.output_scanline) * j.pitch;
    jpeg_read_scanlines(&j.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&j.cinfo);
  return true;
}

}  // namespace

bool AviDecodeJpeg(const Byte* data, std::size_t size, Byte* top, std::ptrdiff_t pitch, int width, int height) {
  if (!data || size < 4) return false;
  TAviJpegJob job;
  job.tables = &AviStandardTables();
  job.data = data;
  job.size = size;
  job.top = top;
  job.pitch = pitch;
  job.width = width;
  job.height = height;
  job.cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = AviJpegErrorExit;
  job.err.pub.output_message = AviJpegSilent;
  job.err.pub.emit_message = AviJpegNoMessage;
  const bool ok = AviPhaseHeader(job) && AviPhaseDecode(job);
  if (job.created) jpeg_destroy_decompress(&job.cinfo);
  return ok;
}

// libjpeg's boolean macros would turn the drawing layer's TRUE and FALSE
// constants into numbers in any file batched after this one.
#undef TRUE
#undef FALSE
