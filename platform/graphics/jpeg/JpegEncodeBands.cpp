#include "platform/graphics/jpeg/JpegEncodeBands.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/core/Exceptions.h"

// After the project headers: jpeglib defines TRUE and FALSE as macros.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/graphics/jpeg/JpegErrors.h"

void SetJpegEncodeSettings(jpeg_compress_struct& cinfo, const TJpegEncodeOptions& o, int width, int height,
                           bool grey) {
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  if (o.Grayscale && !grey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(&cinfo, o.Quality < 1 ? 1 : o.Quality > 100 ? 100 : o.Quality, TRUE);
  if (o.Progressive)
    jpeg_simple_progression(&cinfo);
  else
    cinfo.restart_in_rows = 1;
}

void WriteJpegRowsAndFinish(jpeg_compress_struct& cinfo, const std::uint8_t* top, std::ptrdiff_t pitch) {
  constexpr JDIMENSION kBatch = 16;
  JSAMPROW batch[kBatch];
  while (cinfo.next_scanline < cinfo.image_height) {
    const JDIMENSION y = cinfo.next_scanline;
    const JDIMENSION n = cinfo.image_height - y < kBatch ? cinfo.image_height - y : kBatch;
    // libjpeg only reads the rows, whatever its prototype says.
    for (JDIMENSION i = 0; i < n; ++i) batch[i] = const_cast<std::uint8_t*>(top + std::ptrdiff_t(y + i) * pitch);
    jpeg_write_scanlines(&cinfo, batch, n);
  }
  jpeg_finish_compress(&cinfo);
}

TJpegBandFaults& JpegBandFaults() {
  static TJpegBandFaults faults;
  return faults;
}

namespace {

// Restart markers count RST0..RST7 and start again: a band that starts at a
// multiple of eight MCU rows numbers its markers as the whole file does.
constexpr int kBandMcuRows = 8;

// libjpeg's defaults: 2 x 2 luma sampling for colour, 1 x 1 for one component.
int BandMcuHeight(bool grey, const TJpegEncodeOptions& o) { return grey || o.Grayscale ? DCTSIZE : 2 * DCTSIZE; }

// One band's compressed bytes, in a block of its own grown by realloc (for
// a large block the system moves the pages, not the bytes). Blocks of bands
// passed on are lent to the bands still to come: their pages are backed
// already, and blocks freed by one thread while others allocate would stay
// with the process without being used again, a third of a photo's
// compressed size on top of its peak.
struct TBandBytes {
  std::uint8_t* data = nullptr;
  std::size_t size = 0, capacity = 0;
};

// Where a band's parts lie: its frame header (SOF), the first byte of its
// entropy-coded data (after SOS) and the end of that data (its EOI).
struct TBandLayout {
  std::size_t sof = 0, entropy = 0, end = 0;
};

// Reads the markers libjpeg wrote before the data, every length checked:
// false unless all of them, up to the start of scan, lie in the n bytes.
bool ParseBandHeaders(const std::uint8_t* p, std::size_t n, TBandLayout& layout) {
  if (n < 2 || p[0] != 0xFF || p[1] != 0xD8 /* SOI */) return false;
  bool sof = false;
  std::size_t at = 2;
  for (;;) {
    if (n - at < 4 || p[at] != 0xFF) return false;
    const int marker = p[at + 1];
    const std::size_t length = std::size_t(p[at + 2]) << 8 | p[at + 3];
    if (length < 2 || length > n - at - 2) return false;
    if (marker == 0xC0 || marker == 0xC1) {  // baseline or extended sequential frame
      if (length < 8) return false;          // precision, height, width, components
      layout.sof = at;
      sof = true;
    } else if (marker == 0xDA) {  // start of scan: the data follows
      if (!sof) return false;
      layout.entropy = at + 2 + length;
      return true;
    }
    at += 2 + length;
  }
}

// A whole band: the headers, then the data up to the end marker.
bool ParseBand(const std::uint8_t* p, std::size_t n, TBandLayout& layout) {
  if (!ParseBandHeaders(p, n, layout) || n - layout.entropy < 2) return false;
  if (p[n - 2] != 0xFF || p[n - 1] != JPEG_EOI) return false;
  layout.end = n - 2;
  return true;
}

// The first band's bytes go to the sink as libjpeg writes them, through
// one block: nothing comes before them in the file, and a one-band encode
// (one thread, a small picture) keeps no copy of the file of its own.
constexpr std::size_t kBandDirectBlock = 256 * 1024;

struct TBandDest {
  jpeg_destination_mgr pub;
  TBandBytes* bytes;
  std::size_t guess;
  bool fail;  // injected by a test
  // The first band's passage:
  bool direct;
  bool last;    // the band ends the picture: its end marker is the file's
  bool headed;  // the headers have gone, with the picture's height
  int height;
  const TJpegSink* sink;
  std::exception_ptr* failure;  // what the sink raised, raised again in C++
};

// No exception may cross libjpeg's frames: the sink's is kept for later.
bool CallBandSink(TBandDest& d, const std::uint8_t* p, std::size_t n) noexcept {
  try {
    (*d.sink)(p, n);
    return true;
  } catch (...) {
    *d.failure = std::current_exception();
    return false;
  }
}

// Passes the n bytes the block holds but the last two, which may begin the
// band's end marker; on the band's last pass, all of them up to that
// marker, or with it when the band ends the picture.
void PassBandBlock(j_compress_ptr cinfo, std::size_t n, bool final) {
  auto* d = reinterpret_cast<TBandDest*>(cinfo->dest);
  std::uint8_t* p = d->bytes->data;
  if (!d->headed) {
    TBandLayout layout;
    if (!ParseBandHeaders(p, n, layout)) ERREXIT(cinfo, JERR_BAD_LENGTH);
    p[layout.sof + 5] = std::uint8_t(d->height >> 8);
    p[layout.sof + 6] = std::uint8_t(d->height);
    d->headed = true;
  }
  if (n < 2) ERREXIT(cinfo, JERR_BAD_LENGTH);
  if (final && (p[n - 2] != 0xFF || p[n - 1] != JPEG_EOI)) ERREXIT(cinfo, JERR_BAD_LENGTH);
  const std::size_t pass = final && d->last ? n : n - 2;
  if (!CallBandSink(*d, p, pass)) ERREXIT(cinfo, JERR_FILE_WRITE);
  if (final) return;
  p[0] = p[n - 2];
  p[1] = p[n - 1];
  d->pub.next_output_byte = p + 2;
  d->pub.free_in_buffer = d->bytes->capacity - 2;
}

extern "C" void JpegBandInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TBandDest*>(cinfo->dest);
  TBandBytes& b = *d->bytes;
  if (d->fail) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  b.size = 0;
  if (!b.data) {  // else a block lent by a band passed on
    const std::size_t capacity = d->direct ? kBandDirectBlock : d->guess;
    b.data = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (!b.data) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    b.capacity = capacity;
  }
  d->pub.next_output_byte = b.data;
  d->pub.free_in_buffer = b.capacity;
}

// libjpeg asks for room only once the whole block is full.
extern "C" boolean JpegBandGrow(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TBandDest*>(cinfo->dest);
  TBandBytes& b = *d->bytes;
  if (d->direct) {
    PassBandBlock(cinfo, b.capacity, false);
    return TRUE;
  }
  const std::size_t capacity = b.capacity * 2;
  auto* grown = static_cast<std::uint8_t*>(std::realloc(b.data, capacity));
  if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  b.size = b.capacity;
  b.data = grown;
  b.capacity = capacity;
  d->pub.next_output_byte = b.data + b.size;
  d->pub.free_in_buffer = b.capacity - b.size;
  return TRUE;
}

extern "C" void JpegBandTerm(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TBandDest*>(cinfo->dest);
  const std::size_t n = d->bytes->capacity - d->pub.free_in_buffer;
  if (d->direct)
    PassBandBlock(cinfo, n, true);
  else
    d->bytes->size = n;
}

struct TBandEncoder {
  jpeg_compress_struct cinfo;
  TJpegError err;
  bool created = false;
  TBandDest dest;
};

// Compresses `rows` rows from top as a picture of their own, with the whole
// picture's settings. Plain data only: libjpeg's errors longjmp here.
bool PhaseEncodeBand(TBandEncoder& e, const TJpegEncodeOptions& o, int width, int rows, bool grey, int mcuHeight,
                     const std::uint8_t* top, std::ptrdiff_t pitch) {
  if (setjmp(e.err.jump)) return false;
  jpeg_create_compress(&e.cinfo);
  e.created = true;
  e.dest.pub.init_destination = JpegBandInit;
  e.dest.pub.empty_output_buffer = JpegBandGrow;
  e.dest.pub.term_destination = JpegBandTerm;
  e.cinfo.dest = &e.dest.pub;
  SetJpegEncodeSettings(e.cinfo, o, width, rows, grey);
  jpeg_start_compress(&e.cinfo, TRUE);
  // The bands are cut where this compressor's MCU rows and restarts fall.
  if (e.cinfo.max_v_samp_factor * DCTSIZE != mcuHeight || e.cinfo.restart_interval != e.cinfo.MCUs_per_row) {
    std::snprintf(e.err.message, sizeof e.err.message, "unexpected MCU layout");
    return false;
  }
  WriteJpegRowsAndFinish(e.cinfo, top, pitch);
  return true;
}

struct TBandEncoderGuard {
  TBandEncoder& e;
  ~TBandEncoderGuard() {
    if (e.created) jpeg_destroy_compress(&e.cinfo);
  }
};

struct TBandSlot {
  TBandBytes bytes;
  int end = 0;  // the unit after the band
  bool done = false;
  TBandSlot() = default;
  TBandSlot(const TBandSlot&) = delete;
  TBandSlot& operator=(const TBandSlot&) = delete;
  ~TBandSlot() { std::free(bytes.data); }
};

// Puts the bands together in file order while the others are still being
// compressed: whichever thread finishes the band next in line passes it
// and the finished ones after it to the sink, one thread at a time.
class TBandJoin {
 public:
  TBandJoin(int units, const TJpegSink& sink) : slots_(new TBandSlot[std::size_t(units)]), units_(units), sink_(sink) {
    spare_.reserve(std::size_t(units));  // taking a block back never allocates
  }
  ~TBandJoin() {
    for (TBandBytes& b : spare_) std::free(b.data);
  }

  // The band's block, lent one when a band passed on left one.
  TBandBytes& Bytes(int begin, bool lend) {
    std::lock_guard<std::mutex> hold(lock_);
    if (lend && !spare_.empty()) {
      slots_[begin].bytes = spare_.back();
      spare_.pop_back();
    }
    return slots_[begin].bytes;
  }

  void Done(int begin, int end) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      slots_[begin].end = end;
      slots_[begin].done = true;
      if (passing_ || failed_) return;
      passing_ = true;
    }
    for (;;) {
      int at;
      {
        std::lock_guard<std::mutex> hold(lock_);
        if (failed_ || next_ >= units_ || !slots_[next_].done) {
          passing_ = false;
          return;
        }
        at = next_;
      }
      try {
        Pass(at);
      } catch (...) {
        std::lock_guard<std::mutex> hold(lock_);
        failed_ = true;
        passing_ = false;
        throw;
      }
      std::lock_guard<std::mutex> hold(lock_);
      next_ = slots_[at].end;
    }
  }

  bool Complete() const { return next_ == units_; }

 private:
  void Pass(int at) {
    TBandSlot& slot = slots_[at];
    // The first band has passed its bytes itself.
    if (at != 0) {
      TBandLayout layout;
      if (!ParseBand(slot.bytes.data, slot.bytes.size, layout)) throw EInvalidGraphic("JPEG error: bad band data");
      // The restart marker the band's first MCU row has in one stream; the
      // band's own headers are dropped.
      static const std::uint8_t kRestart[2] = {0xFF, JPEG_RST0 + kBandMcuRows - 1};
      sink_(kRestart, sizeof kRestart);
      sink_(slot.bytes.data + layout.entropy, layout.end - layout.entropy);
      if (slot.end == units_) {
        static const std::uint8_t kEnd[2] = {0xFF, JPEG_EOI};
        sink_(kEnd, sizeof kEnd);
      }
    }
    // Passed on: its block can serve a band to come.
    std::lock_guard<std::mutex> hold(lock_);
    spare_.push_back(slot.bytes);
    slot.bytes = TBandBytes{};
  }

  std::unique_ptr<TBandSlot[]> slots_;
  const int units_;
  const TJpegSink& sink_;
  std::mutex lock_;
  std::vector<TBandBytes> spare_;
  int next_ = 0;  // first unit not passed on
  bool passing_ = false, failed_ = false;
};

// A quarter of the raw size holds most photos even at quality 90; at the
// highest qualities half of it. Untouched reserved pages cost nothing.
std::size_t OutputGuess(std::size_t width, std::size_t rows, bool grey, int quality) {
  const std::size_t raw = width * rows * (grey ? 1 : 3);
  return quality >= 95 ? raw / 2 : raw / 4;
}

}  // namespace

void EncodeJpegBands(const std::uint8_t* top, std::ptrdiff_t pitch, int width, int height, bool grey,
                     const TJpegEncodeOptions& options, const TJpegSink& sink) {
  if (width <= 0 || height <= 0) throw EInvalidGraphicOperation("Cannot save an empty JPEG image");
  if (width > 65500 || height > 65500) throw EInvalidGraphicOperation("Image too large for JPEG");
  TJpegEncodeOptions o = options;
  o.Progressive = false;
  const int mcuHeight = BandMcuHeight(grey, o);
  const int unitRows = kBandMcuRows * mcuHeight;
  const int units = (height + unitRows - 1) / unitRows;
  const int failRow = JpegBandFaults().FailRow;
  TBandJoin join(units, sink);
  // Each band is compressed by a compressor of its own: the split follows
  // the thread count, the bytes do not.
  ParallelRows(units, [&](int begin, int end) {
    const int y0 = begin * unitRows, y1 = std::min(height, end * unitRows);
    TBandEncoder e;
    InitJpegError(e.err);
    e.cinfo.err = &e.err.pub;
    e.dest.bytes = &join.Bytes(begin, begin != 0);
    e.dest.guess = std::clamp<std::size_t>(OutputGuess(std::size_t(width), std::size_t(y1 - y0), grey, o.Quality),
                                           4096, std::size_t(64) << 20);
    e.dest.fail = failRow >= y0 && failRow < y1;
    e.dest.direct = begin == 0;
    e.dest.last = end == units;
    e.dest.headed = false;
    e.dest.height = height;
    e.dest.sink = &sink;
    std::exception_ptr failure;
    e.dest.failure = &failure;
    {
      TBandEncoderGuard guard{e};
      if (!PhaseEncodeBand(e, o, width, y1 - y0, grey, mcuHeight, top + std::ptrdiff_t(y0) * pitch, pitch)) {
        if (failure) std::rethrow_exception(failure);
        FailJpeg(e.err);
      }
    }
    join.Done(begin, end);
  });
  if (!join.Complete()) throw EInvalidGraphic("JPEG error: bands missing");
}

std::vector<std::uint8_t> EncodeJpegBands(const std::uint8_t* top, std::ptrdiff_t pitch, int width, int height,
                                          bool grey, const TJpegEncodeOptions& options) {
  std::vector<std::uint8_t> out;
  // Only address space is reserved: appending touches what is written.
  out.reserve(std::clamp<std::size_t>(OutputGuess(std::size_t(width), std::size_t(height), grey, options.Quality),
                                      65536, std::size_t(512) << 20));
  AdviseHugePages(out.data(), out.capacity());
  EncodeJpegBands(top, pitch, width, height, grey, options,
                  [&out](const std::uint8_t* data, std::size_t size) { out.insert(out.end(), data, data + size); });
  return out;
}
