#include "platform/graphics/jpeg/JpegDecodeBands.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstring>
#include <numeric>
#include <vector>

#include <jerror.h>

#include "platform/graphics/jpeg/JpegErrors.h"
#include "platform/rtl/compute/ParallelRows.h"

namespace {

std::atomic<std::uint64_t> bandDecodes{0};

// Two bands a thread even out uneven intervals; more would cost context rows.
constexpr int kBandsPerThread = 2;
// Fewer iMCU rows than this in a band and its context rows cost more than
// the band saves.
constexpr int kMinBandRows = 4;
constexpr std::uint8_t kRst0 = 0xD0, kEoi = 0xD9;

// Where the entropy-coded data ends each interval: the code byte of the
// restart marker after it, or of the end marker after the last. The markers
// must come in libjpeg's order (RST0..7 over and over) and the data must end
// at the end marker: anything else is left to the sequential decode, which
// says what it makes of it. Fill bytes (FF FF) and stuffed bytes (FF 00)
// are read as libjpeg reads them.
bool BandScanIntervals(const std::uint8_t* p, std::size_t n, std::size_t intervals, std::vector<std::size_t>& ends) {
  ends.clear();
  ends.reserve(intervals);
  std::size_t i = 0;
  for (;;) {
    const void* ff = i < n ? std::memchr(p + i, 0xFF, n - i) : nullptr;
    if (!ff) return false;
    i = std::size_t(static_cast<const std::uint8_t*>(ff) - p) + 1;
    while (i < n && p[i] == 0xFF) ++i;
    if (i >= n) return false;
    const std::uint8_t code = p[i];
    if (code == 0) {
      ++i;
      continue;
    }
    if (code == kEoi) {
      ends.push_back(i);
      return ends.size() == intervals;
    }
    if (code < kRst0 || code > kRst0 + 7) return false;
    if (ends.size() + 1 >= intervals || code != kRst0 + (ends.size() & 7)) return false;
    ends.push_back(i);
    ++i;
  }
}

// The headers (SOI up to the end of the scan header) walked marker by
// marker and copied without the segments libjpeg only skips (APP1 to APP13,
// APP15, comments: Exif, thumbnails, ICC profiles), which each band would
// copy and skip again. Gives the offset of the frame height in the copy, 0
// when the headers are not laid out plainly.
std::size_t BandSlimHeaders(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& slim) {
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return 0;
  slim.assign(p, p + 2);
  std::size_t i = 2, height = 0;
  for (;;) {
    if (i >= n || p[i] != 0xFF) return 0;
    while (i < n && p[i] == 0xFF) ++i;
    if (i + 2 >= n) return 0;
    const std::uint8_t code = p[i];
    const std::size_t length = std::size_t(p[i + 1]) << 8 | p[i + 2];
    // Standalone markers have no place among the headers.
    if (code == 0 || code == 0x01 || (code >= kRst0 && code <= 0xD9) || length < 2) return 0;
    const std::size_t start = i + 1;  // the length field
    if (start + length > n) return 0;
    const bool skipped = (code >= 0xE1 && code <= 0xED) || code == 0xEF || code == 0xFE;
    if (!skipped) {
      if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
        if (height || length < 8) return 0;
        height = slim.size() + 5;  // after FF, the code, the length and the precision
      }
      slim.push_back(0xFF);
      slim.insert(slim.end(), p + i, p + start + length);
    }
    i = start + length;
    if (code == 0xDA) return i == n ? height : 0;
  }
}

// The picture cut into runs of iMCU rows.
struct TBandPlan {
  int rowHeight = 0;           // pixel rows an iMCU row gives
  int rows = 0;                // iMCU rows in the picture
  std::uint64_t rowMcus = 0;   // MCUs in an iMCU row
  std::uint64_t totalMcus = 0;
  std::uint64_t interval = 0;  // MCUs per restart interval
  std::size_t intervals = 0;
  int step = 0;                // bands may start at multiples of this many rows
  bool context = false;        // rows are upsampled from chroma rows across row boundaries
  std::vector<int> starts;     // first row of each band, then rows
};

bool BandMakePlan(const jpeg_decompress_struct& ci, int threads, TBandPlan& plan) {
  plan.rowHeight = ci.max_v_samp_factor * DCTSIZE;
  plan.rows = int(ci.total_iMCU_rows);
  const std::uint64_t mcuRowsPerRow = ci.comps_in_scan == 1 ? std::uint64_t(ci.cur_comp_info[0]->v_samp_factor) : 1;
  plan.rowMcus = std::uint64_t(ci.MCUs_per_row) * mcuRowsPerRow;
  plan.totalMcus = std::uint64_t(ci.MCUs_per_row) * ci.MCU_rows_in_scan;
  plan.interval = ci.restart_interval;
  if (plan.rowHeight <= 0 || plan.rows < 2 || !plan.rowMcus || !plan.interval) return false;
  if (plan.totalMcus <= std::uint64_t(plan.rows - 1) * plan.rowMcus) return false;
  plan.intervals = std::size_t((plan.totalMcus + plan.interval - 1) / plan.interval);
  // Row r starts an interval when r * rowMcus is a multiple of the interval.
  const std::uint64_t step = plan.interval / std::gcd(plan.interval, plan.rowMcus);
  if (step >= std::uint64_t(plan.rows)) return false;
  plan.step = int(step);
  // Fancy upsampling of vertically subsampled chroma reads the chroma rows
  // on both sides of a row boundary.
  plan.context = false;
  if (ci.do_fancy_upsampling)
    for (int c = 0; c < ci.num_components; ++c)
      if (ci.comp_info[c].component_needed && ci.comp_info[c].v_samp_factor != ci.max_v_samp_factor)
        plan.context = true;
  const int bands = std::min(threads * kBandsPerThread, plan.rows / kMinBandRows);
  plan.starts.clear();
  for (int k = 0; k < bands; ++k) {
    const int target = int(std::int64_t(plan.rows) * k / bands);
    const int start = (target + plan.step - 1) / plan.step * plan.step;
    if (start >= plan.rows || (!plan.starts.empty() && start <= plan.starts.back())) continue;
    plan.starts.push_back(start);
  }
  if (plan.starts.size() < 2) return false;
  plan.starts.push_back(plan.rows);
  return true;
}

// A band's stream, handed to libjpeg in pieces where they lie: its headers,
// its intervals straight from the file, and the end marker's code (the
// intervals end on the FF of the marker after them). The restart markers
// keep the file's numbers: the band's first interval is the file's
// interval `first`, so the marker libjpeg expects as RSTn is the file's
// RST(n + first).
struct TBandSource {
  jpeg_source_mgr pub;
  const std::uint8_t* pieces[3] = {};
  std::size_t sizes[3] = {};
  int next = 0;
  unsigned first = 0;
};

const std::uint8_t kBandEnd[2] = {0xFF, kEoi};

extern "C" void BandSourceInit(j_decompress_ptr) {}
extern "C" void BandSourceTerm(j_decompress_ptr) {}

// Past the last piece libjpeg gets an end marker and a warning, as from
// memory; a warning fails the band.
extern "C" boolean BandSourceFill(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<TBandSource*>(cinfo->src);
  while (s->next < 3 && !s->sizes[s->next]) ++s->next;
  if (s->next < 3) {
    s->pub.next_input_byte = s->pieces[s->next];
    s->pub.bytes_in_buffer = s->sizes[s->next];
    ++s->next;
    return TRUE;
  }
  WARNMS(cinfo, JWRN_JPEG_EOF);
  s->pub.next_input_byte = kBandEnd;
  s->pub.bytes_in_buffer = sizeof kBandEnd;
  return TRUE;
}

extern "C" void BandSourceSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  std::size_t left = std::size_t(count);
  while (left > src->bytes_in_buffer) {
    left -= src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    BandSourceFill(cinfo);
  }
  src->next_input_byte += left;
  src->bytes_in_buffer -= left;
}

// The file's marker in its turn is the one libjpeg wants; anything else is
// libjpeg's own resynchronisation, with its warning.
extern "C" boolean BandSourceResync(j_decompress_ptr cinfo, int desired) {
  auto* s = reinterpret_cast<TBandSource*>(cinfo->src);
  if (cinfo->unread_marker == int(kRst0 + ((unsigned(desired) + s->first) & 7))) {
    cinfo->unread_marker = 0;
    return TRUE;
  }
  return jpeg_resync_to_restart(cinfo, desired);
}

// What one band decodes: plain data for the phase below.
struct TBandWork {
  TBandSource* source = nullptr;
  J_COLOR_SPACE jpegSpace = JCS_UNKNOWN, outSpace = JCS_UNKNOWN;
  J_DCT_METHOD dct = JDCT_ISLOW;
  boolean fancy = TRUE;
  long maxMemory = 0;
  JDIMENSION width = 0, height = 0;
  int components = 0;
  JDIMENSION skip = 0, own = 0;  // context rows above, then the rows kept
  std::uint8_t* top = nullptr;   // where the first kept row goes
  std::ptrdiff_t pitch = 0;
  std::uint8_t* scratch = nullptr;  // one decoded row
  std::uint8_t* bgr = nullptr;      // one B,G,R row, for CMYK to grey
  bool cmyk = false, grey = false;
};

struct TBandDecoder {
  jpeg_decompress_struct cinfo;
  TJpegError err;
  bool created = false;
  ~TBandDecoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Plain data only: libjpeg's errors jump back here.
bool BandPhaseDecode(TBandDecoder& b, const TBandWork& w) {
  if (setjmp(b.err.jump)) return false;
  jpeg_decompress_struct& ci = b.cinfo;
  jpeg_create_decompress(&ci);
  b.created = true;
  w.source->pub.init_source = BandSourceInit;
  w.source->pub.fill_input_buffer = BandSourceFill;
  w.source->pub.skip_input_data = BandSourceSkip;
  w.source->pub.resync_to_restart = BandSourceResync;
  w.source->pub.term_source = BandSourceTerm;
  w.source->pub.next_input_byte = nullptr;
  w.source->pub.bytes_in_buffer = 0;
  ci.src = &w.source->pub;
  if (jpeg_read_header(&ci, TRUE) != JPEG_HEADER_OK) return false;
  if (ci.jpeg_color_space != w.jpegSpace || ci.image_width != w.width || ci.image_height != w.height ||
      ci.progressive_mode || ci.err->num_warnings)
    return false;
  ci.mem->max_memory_to_use = w.maxMemory;
  ci.out_color_space = w.outSpace;
  ci.scale_num = 1;
  ci.scale_denom = 1;
  ci.dct_method = w.dct;
  ci.do_fancy_upsampling = w.fancy;
  ci.do_block_smoothing = FALSE;
  ci.buffered_image = FALSE;
  jpeg_start_decompress(&ci);
  if (ci.output_width != w.width || ci.output_height != w.height || ci.output_components != w.components)
    return false;
  JSAMPROW row = w.scratch;
  while (ci.output_scanline < w.skip)
    if (jpeg_read_scanlines(&ci, &row, 1) != 1) return false;
  const int width = int(w.width);
  for (JDIMENSION done = 0; done < w.own;) {
    if (w.cmyk) {
      if (jpeg_read_scanlines(&ci, &row, 1) != 1) return false;
      ConvertJpegCmykRow(w.scratch, w.top + std::ptrdiff_t(done) * w.pitch, w.bgr, width, w.grey);
      ++done;
      continue;
    }
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW rows[kBatch];
    const JDIMENSION n = std::min(kBatch, w.own - done);
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = w.top + std::ptrdiff_t(done + i) * w.pitch;
    const JDIMENSION got = jpeg_read_scanlines(&ci, rows, n);
    if (!got) return false;
    done += got;
  }
  // A warning means libjpeg made something up: only the sequential decode
  // knows what.
  return ci.err->num_warnings == 0;
}

}  // namespace

bool JpegBandsMayApply(const jpeg_decompress_struct& ci) {
  return ci.restart_interval > 0 && !ci.progressive_mode && !ci.arith_code && !ci.buffered_image &&
         ci.data_precision == 8 && ci.comps_in_scan == ci.num_components && ci.num_components >= 1 &&
         ci.output_width == ci.image_width && ci.output_height == ci.image_height && !ci.quantize_colors &&
         ci.total_iMCU_rows >= 2 && ci.err->num_warnings == 0 && ParallelThreadCount() > 1;
}

bool DecodeJpegBands(const jpeg_decompress_struct& ci, const TJpegBandSource& source, const TJpegRows& out,
                     bool greyOut, std::uint64_t maxMemory) {
  if (!JpegBandsMayApply(ci) || !source.Header || !source.Data) return false;
  TBandPlan plan;
  if (!BandMakePlan(ci, ParallelThreadCount(), plan)) return false;
  std::vector<std::uint8_t> header;
  const std::size_t heightAt = BandSlimHeaders(source.Header, source.HeaderSize, header);
  if (!heightAt) return false;
  std::vector<std::size_t> ends;
  if (!BandScanIntervals(source.Data, source.DataSize, plan.intervals, ends)) return false;

  const bool cmyk = ci.out_color_space == JCS_CMYK;
  const int bands = int(plan.starts.size()) - 1;
  const int height = int(ci.output_height);
  std::atomic<bool> failed{false};
  ParallelRows(bands, [&](int begin, int end) {
    for (int band = begin; band < end && !failed.load(); ++band) {
      try {
        const int first = plan.starts[std::size_t(band)], last = plan.starts[std::size_t(band) + 1];
        const int from = plan.context && first > 0 ? first - plan.step : first;
        const int to = plan.context && last < plan.rows ? last + 1 : last;
        const std::size_t i0 = std::size_t(std::uint64_t(from) * plan.rowMcus / plan.interval);
        const std::uint64_t endMcu = std::min(std::uint64_t(to) * plan.rowMcus, plan.totalMcus);
        const std::size_t i1 = std::size_t((endMcu + plan.interval - 1) / plan.interval);
        const std::size_t dataBegin = i0 ? ends[i0 - 1] + 1 : 0, dataEnd = ends[i1 - 1];
        // The band's stream: the headers with its height, its intervals, and
        // the code of an end marker.
        std::vector<std::uint8_t> bandHeader(header);
        const int y0 = from * plan.rowHeight, y1 = std::min(to * plan.rowHeight, height);
        bandHeader[heightAt] = std::uint8_t((y1 - y0) >> 8);
        bandHeader[heightAt + 1] = std::uint8_t(y1 - y0);
        TBandSource bandSource;
        bandSource.pieces[0] = bandHeader.data();
        bandSource.sizes[0] = bandHeader.size();
        bandSource.pieces[1] = source.Data + dataBegin;
        bandSource.sizes[1] = dataEnd - dataBegin;
        bandSource.pieces[2] = kBandEnd + 1;
        bandSource.sizes[2] = 1;
        bandSource.first = unsigned(i0 & 7);

        std::vector<std::uint8_t> scratch(std::size_t(ci.output_width) * std::size_t(ci.out_color_components));
        std::vector<std::uint8_t> bgr(cmyk && greyOut ? std::size_t(ci.output_width) * 3 : 0);
        TBandWork w;
        w.source = &bandSource;
        w.jpegSpace = ci.jpeg_color_space;
        w.outSpace = ci.out_color_space;
        w.dct = ci.dct_method;
        w.fancy = ci.do_fancy_upsampling;
        w.maxMemory = long(maxMemory);
        w.width = ci.output_width;
        w.height = JDIMENSION(y1 - y0);
        w.components = ci.output_components;
        const int own0 = first * plan.rowHeight, own1 = std::min(last * plan.rowHeight, height);
        w.skip = JDIMENSION(own0 - y0);
        w.own = JDIMENSION(own1 - own0);
        w.top = out.Top + std::ptrdiff_t(own0) * out.Pitch;
        w.pitch = out.Pitch;
        w.scratch = scratch.data();
        w.bgr = bgr.data();
        w.cmyk = cmyk;
        w.grey = greyOut;
        TBandDecoder decoder;
        InitJpegError(decoder.err);
        decoder.cinfo.err = &decoder.err.pub;
        if (!BandPhaseDecode(decoder, w)) failed = true;
      } catch (...) {
        failed = true;  // out of memory, most likely: the sequential decode says
      }
    }
  });
  if (failed.load()) return false;
  bandDecodes.fetch_add(1);
  return true;
}

std::uint64_t JpegBandDecodes() { return bandDecodes.load(); }

void ConvertJpegCmykRow(const std::uint8_t* cmyk, std::uint8_t* out, std::uint8_t* bgr, int width, bool grey) {
  // R = (255 - C)(255 - K) / 255 with inverted values becomes c * k / 255.
  std::uint8_t* to = grey ? bgr : out;
  const std::uint8_t* p = cmyk;
  for (int x = 0; x < width; ++x, p += 4, to += 3) {
    const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    to[0] = std::uint8_t((y * k + 127) / 255);
    to[1] = std::uint8_t((m * k + 127) / 255);
    to[2] = std::uint8_t((c * k + 127) / 255);
  }
  if (!grey) return;
  for (int x = 0; x < width; ++x)  // libjpeg's own weights, 16-bit fixed point
    out[x] = std::uint8_t((19595u * bgr[3 * x + 2] + 38470u * bgr[3 * x + 1] + 7471u * bgr[3 * x] + 32768u) >> 16);
}
