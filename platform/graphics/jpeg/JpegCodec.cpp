#include "platform/graphics/jpeg/JpegCodec.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/graphics/PictureTooLarge.h"
#include "platform/graphics/jpeg/JpegDecodeBands.h"
#include "platform/graphics/jpeg/JpegEncodeBands.h"
#include "platform/graphics/jpeg/JpegErrors.h"
#include "platform/graphics/jpeg/JpegScanWork.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/compute/PictureMemory.h"

namespace {

// A source that asks a TJpegReader for one buffer of bytes at a time.
struct TReaderSource {
  jpeg_source_mgr pub;
  const TJpegReader* read = nullptr;
  std::uint8_t* buffer = nullptr;
  std::size_t capacity = 0;
  bool started = false;          // some bytes came before the end
  bool ended = false;            // the reader gave 0 (or raised): it is not asked again
  std::exception_ptr failure;    // what the reader raised, raised again in C++
  // While the headers are read, every block given to libjpeg is kept here
  // too, up to recordLimit bytes: a decode in bands needs them.
  std::vector<std::uint8_t>* record = nullptr;
  std::size_t recordLimit = 0;
};

constexpr std::size_t kSourceBuffer = 64 * 1024;
const std::uint8_t kFakeEoi[2] = {0xFF, JPEG_EOI};

// No exception may cross libjpeg's frames: the reader's is kept for later.
std::size_t CallReader(TReaderSource& s, std::uint8_t* buffer, std::size_t capacity) noexcept {
  try {
    const std::size_t n = (*s.read)(buffer, capacity);
    return n > capacity ? capacity : n;
  } catch (...) {
    s.failure = std::current_exception();
    return 0;
  }
}

// A record that would pass its limit, or cannot grow, is dropped whole.
void Record(TReaderSource& s, std::size_t n) noexcept {
  try {
    if (s.record->size() + n <= s.recordLimit) {
      s.record->insert(s.record->end(), s.buffer, s.buffer + n);
      return;
    }
  } catch (...) {
  }
  s.record->clear();
  s.record = nullptr;
}

extern "C" void ReaderInit(j_decompress_ptr) {}
extern "C" void ReaderTerm(j_decompress_ptr) {}

extern "C" boolean ReaderFill(j_decompress_ptr cinfo) {
  auto* s = reinterpret_cast<TReaderSource*>(cinfo->src);
  const std::size_t n = s->ended ? 0 : CallReader(*s, s->buffer, s->capacity);
  if (n == 0) s->ended = true;
  if (s->failure) ERREXIT(cinfo, JERR_FILE_READ);
  if (n == 0) {
    if (!s->started) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // The data ended early: an end marker lets libjpeg finish with what it
    // has, as it does for data in memory.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s->pub.next_input_byte = kFakeEoi;
    s->pub.bytes_in_buffer = sizeof kFakeEoi;
    return TRUE;
  }
  s->started = true;
  if (s->record) Record(*s, n);
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = n;
  return TRUE;
}

extern "C" void ReaderSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* s = reinterpret_cast<TReaderSource*>(cinfo->src);
  std::size_t left = std::size_t(count);
  while (left > s->pub.bytes_in_buffer) {
    left -= s->pub.bytes_in_buffer;
    s->pub.bytes_in_buffer = 0;
    ReaderFill(cinfo);  // at the end this gives the fake end marker
  }
  s->pub.next_input_byte += left;
  s->pub.bytes_in_buffer -= left;
}

void InitReaderSource(TReaderSource& s, const TJpegReader& read, std::uint8_t* buffer) {
  s.pub.init_source = ReaderInit;
  s.pub.fill_input_buffer = ReaderFill;
  s.pub.skip_input_data = ReaderSkip;
  s.pub.resync_to_restart = jpeg_resync_to_restart;
  s.pub.term_source = ReaderTerm;
  s.pub.next_input_byte = nullptr;
  s.pub.bytes_in_buffer = 0;
  s.read = &read;
  s.buffer = buffer;
  s.capacity = kSourceBuffer;
}

// The rest of a reader's file, read ahead for the walk over its scans or
// for a decode in bands.
struct TReadAheadFree {
  std::size_t capacity = 0;
  void operator()(std::uint8_t* block) const { FreeMappedBlock(block, capacity); }
};
struct TReadAhead {
  std::unique_ptr<std::uint8_t, TReadAheadFree> bytes;
  std::size_t size = 0;
  bool tried = false;
  bool whole = false;  // the file's end is in it
};

// Decoder state between the plain-data phases below.
struct TDecoder {
  jpeg_decompress_struct cinfo;
  TJpegError err;
  bool created = false;
  jpeg_progress_mgr progress;
  int maxScans = 0;
  std::uint64_t maxVisits = 0;
  // The scans libjpeg has started, weighed as they come (JpegProgress).
  int scanSeen = 0;
  std::uint64_t visits = 0;
  TReaderSource* source = nullptr;  // else the data below, in memory
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Reader only: the recorded headers (0: none), and the rest of the file
  // read ahead.
  std::size_t headerSize = 0;
  std::vector<std::uint8_t>* header = nullptr;
  TReadAhead* rest = nullptr;
  std::uint64_t readerBytes = 0;  // what the reader holds, 0: not known
};

void TooManyScans(TDecoder& d) {
  std::snprintf(d.err.message, sizeof d.err.message, "more than %d scans", d.maxScans);
}

void TooManyVisits(TDecoder& d) {
  std::snprintf(d.err.message, sizeof d.err.message, "scans of more than %llu block visits",
                static_cast<unsigned long long>(d.maxVisits));
}

// libjpeg calls this while it reads. The scans were weighed from their
// headers before the decode; each is weighed again as it starts, for what
// that walk did not see (a reader's file longer than its read-ahead). Past
// a bound the decode ends as an error, through the same jump as libjpeg's
// own.
extern "C" void JpegProgress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<jpeg_decompress_struct*>(cinfo);
  auto* dec = static_cast<TDecoder*>(cinfo->client_data);
  if (d->input_scan_number != dec->scanSeen) {
    dec->scanSeen = d->input_scan_number;
    dec->visits += std::uint64_t(d->MCUs_per_row) * d->MCU_rows_in_scan * std::uint64_t(d->blocks_in_MCU);
  }
  if (dec->maxScans > 0 && d->input_scan_number > dec->maxScans) {
    TooManyScans(*dec);
    std::longjmp(dec->err.jump, 1);
  }
  if (dec->visits > dec->maxVisits) {
    TooManyVisits(*dec);
    std::longjmp(dec->err.jump, 1);
  }
}

// Each phase is a plain function: no object with a destructor lives in a
// frame that a longjmp can skip.
bool PhaseHeader(TDecoder& d) {
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  if (d.source)
    d.cinfo.src = &d.source->pub;
  else
    jpeg_mem_src(&d.cinfo, d.data, static_cast<unsigned long>(d.size));
  jpeg_read_header(&d.cinfo, TRUE);
  return true;
}

bool PhaseStart(TDecoder& d) {
  if (setjmp(d.err.jump)) return false;
  jpeg_start_decompress(&d.cinfo);
  return true;
}

// Reads every row straight into its destination: row y at top + y * pitch.
// libjpeg hands over up to rec_outbuf_height rows a call.
bool PhaseRows(TDecoder& d, std::uint8_t* top, std::ptrdiff_t pitch) {
  if (setjmp(d.err.jump)) return false;
  constexpr JDIMENSION kBatch = 16;
  JSAMPROW rows[kBatch];
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    const JDIMENSION y = d.cinfo.output_scanline;
    const JDIMENSION n = d.cinfo.output_height - y < kBatch ? d.cinfo.output_height - y : kBatch;
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = top + std::ptrdiff_t(y + i) * pitch;
    jpeg_read_scanlines(&d.cinfo, rows, n);
  }
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

// CMYK rows go through one row of scratch each, converted into place.
bool PhaseCmykRows(TDecoder& d, std::uint8_t* scratch, std::uint8_t* bgr, std::uint8_t* top, std::ptrdiff_t pitch,
                   bool grey) {
  if (setjmp(d.err.jump)) return false;
  const int w = int(d.cinfo.output_width);
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    std::uint8_t* out = top + std::ptrdiff_t(d.cinfo.output_scanline) * pitch;
    JSAMPROW row = scratch;
    jpeg_read_scanlines(&d.cinfo, &row, 1);
    ConvertJpegCmykRow(scratch, out, bgr, w, grey);
  }
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

// Owns the libjpeg object in the C++ frame, so a throw frees it.
struct TDecoderGuard {
  TDecoder& d;
  ~TDecoderGuard() {
    if (d.created) jpeg_destroy_decompress(&d.cinfo);
  }
};


// A reader's own failure wins over the error libjpeg made of it.
[[noreturn]] void Fail(const TDecoder& d) {
  if (d.source && d.source->failure) std::rethrow_exception(d.source->failure);
  FailJpeg(d.err);
}

}  // namespace

bool IsGreyRamp(const TDibImage& image) {
  if (image.BitCount != 8 || image.Palette.size() != 256) return false;
  for (int i = 0; i < 256; ++i) {
    const TDibColor& c = image.Palette[i];
    if (c.Red != i || c.Green != i || c.Blue != i) return false;
  }
  return true;
}

namespace {

// Where the headers end in the reader's record; recording stops here, as
// the data after the headers may be as long as the file.
void EndRecord(TDecoder& d) {
  TReaderSource& s = *d.source;
  if (s.record && !s.ended && s.record->size() >= s.pub.bytes_in_buffer)
    d.headerSize = s.record->size() - s.pub.bytes_in_buffer;
  s.record = nullptr;
}

// The reader's data after the headers, read ahead (once) into one block of
// at most the budget, 256 MiB and what the reader says it holds (the
// headers are behind, so that leaves room to see its end), and handed to
// libjpeg from there: a file the block cannot hold goes on from the reader.
// True when the whole file is in memory. The block is reserved up front,
// never cleared, and mapped on its own on huge pages (AllocateMappedBlock):
// no copy as it fills, a few page faults instead of thousands, and nothing
// left behind in the heap when it goes.
bool ReadRest(TDecoder& d, std::uint64_t maxBytes) {
  TReaderSource& s = *d.source;
  TReadAhead& rest = *d.rest;
  if (rest.tried) return rest.whole;
  rest.tried = true;
  if (s.ended) return false;
  constexpr std::size_t kBlock = std::size_t(1) << 20, kMost = std::size_t(256) << 20;
  std::uint64_t most = std::min<std::uint64_t>(maxBytes, kMost);
  if (d.readerBytes) most = std::min(most, d.readerBytes);
  const std::size_t capacity = std::max(std::size_t(most), s.pub.bytes_in_buffer);
  rest.bytes = std::unique_ptr<std::uint8_t, TReadAheadFree>(AllocateMappedBlock(capacity), {capacity});
  if (!rest.bytes) return false;  // the source still holds its block and streams on
  if (s.pub.bytes_in_buffer) std::memcpy(rest.bytes.get(), s.pub.next_input_byte, s.pub.bytes_in_buffer);
  rest.size = s.pub.bytes_in_buffer;
  while (!s.ended && rest.size < capacity) {
    const std::size_t n = CallReader(s, rest.bytes.get() + rest.size, std::min(kBlock, capacity - rest.size));
    rest.size += n;
    if (n == 0) s.ended = true;
  }
  s.pub.next_input_byte = rest.bytes.get();
  s.pub.bytes_in_buffer = rest.size;
  rest.whole = s.ended && !s.failure;
  return rest.whole;
}

// The bytes a decode in bands starts from; false when there are none.
bool BandSource(TDecoder& d, std::uint64_t maxBytes, TJpegBandSource& band) {
  if (d.source) {
    if (!d.header || !d.headerSize || !d.rest || !ReadRest(d, maxBytes)) return false;
    band.Header = d.header->data();
    band.HeaderSize = d.headerSize;
    band.Data = d.rest->bytes.get();
    band.DataSize = d.rest->size;
    return true;
  }
  const std::uint8_t* at = d.cinfo.src->next_input_byte;
  if (at < d.data || at > d.data + d.size || std::size_t(d.data + d.size - at) != d.cinfo.src->bytes_in_buffer)
    return false;
  band.Header = d.data;
  band.HeaderSize = std::size_t(at - d.data);
  band.Data = at;
  band.DataSize = d.cinfo.src->bytes_in_buffer;
  return true;
}

TJpegInfo ReadInfo(TDecoder& d) {
  InitJpegError(d.err);
  d.cinfo.err = &d.err.pub;
  TDecoderGuard guard{d};
  if (!PhaseHeader(d)) Fail(d);
  TJpegInfo info;
  info.Width = int(d.cinfo.image_width);
  info.Height = int(d.cinfo.image_height);
  info.Components = d.cinfo.num_components;
  info.Progressive = d.cinfo.progressive_mode != 0;
  return info;
}

// The scans' work as their headers claim it, before any scan decodes: the
// scan libjpeg has read the header of, and the scans in the data after it
// (a reader's file read ahead for the walk, at most readAhead bytes). False
// past a bound, the reason in the error's message.
bool ClaimedScansWithinBounds(TDecoder& d, std::uint64_t readAhead) {
  const jpeg_decompress_struct& ci = d.cinfo;
  const TJpegScanFrame frame = JpegScanFrameOf(ci);
  int ids[MAX_COMPS_IN_SCAN] = {};
  const int named = std::min(ci.comps_in_scan, int(MAX_COMPS_IN_SCAN));
  for (int i = 0; i < named; ++i) ids[i] = ci.cur_comp_info[i]->component_id;
  TJpegScanWork work{1, JpegScanVisits(frame, ids, named)};
  // A sequential scan of every component is the only one libjpeg takes.
  if (ci.progressive_mode || ci.comps_in_scan < ci.num_components) {
    if (d.source && d.rest) ReadRest(d, readAhead);
    work = JpegClaimedScanWork(ci.src->next_input_byte, ci.src->bytes_in_buffer, frame,
                               d.maxScans > 0 ? d.maxScans : INT_MAX, d.maxVisits, work);
  }
  if (d.maxScans > 0 && work.scans > d.maxScans) {
    TooManyScans(d);
    return false;
  }
  if (work.visits > d.maxVisits) {
    TooManyVisits(d);
    return false;
  }
  return true;
}

TJpegDecodeResult Decode(TDecoder& d, const TJpegDecodeOptions& options, const TJpegAllocate& allocate) {
  InitJpegError(d.err);
  d.cinfo.err = &d.err.pub;
  TDecoderGuard guard{d};
  if (!PhaseHeader(d)) Fail(d);
  if (d.source) EndRecord(d);
  jpeg_decompress_struct& ci = d.cinfo;
  if (options.MaxPixels) {
    const int s = options.ScaleDenom;
    const std::uint64_t denom = s == 2 || s == 4 || s == 8 ? std::uint64_t(s) : 1;
    const std::uint64_t w = (ci.image_width + denom - 1) / denom, h = (ci.image_height + denom - 1) / denom;
    if (w * h > options.MaxPixels) throw EPictureTooLarge("JPEG image is larger than the picture budget");
  }
  // libjpeg keeps whole-image buffers for progressive files: refuse sizes
  // whose work area alone would pass the limit, before it allocates; the
  // decoded picture is checked the same way.
  std::uint64_t work = std::uint64_t(ci.image_width) * ci.image_height * std::uint64_t(ci.num_components);
  if (ci.progressive_mode) work *= 2;  // 16-bit coefficients
  if (work > options.MaxBytes) throw EPictureTooLarge("JPEG image is larger than the picture budget");
  ci.mem->max_memory_to_use = long(options.MaxBytes);
  d.maxScans = options.MaxScans;
  d.maxVisits = options.MaxBlockVisits;
  // Scans take fewer bytes than the coefficients they fill; a megabyte more
  // holds the segments between them. A file longer than that is weighed
  // past the read-ahead as its scans start.
  if (!ClaimedScansWithinBounds(d, std::min(options.MaxBytes, work + (std::uint64_t(1) << 20)))) Fail(d);
  d.progress.progress_monitor = JpegProgress;
  ci.client_data = &d;
  ci.progress = &d.progress;

  const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
  const bool greySource = ci.jpeg_color_space == JCS_GRAYSCALE;
  // Grey to colour is libjpeg's own row conversion, on the rows it writes
  // anyway: no 8-bit picture to convert afterwards.
  const bool greyOut = (greySource && !options.Colour) || options.Grayscale;
  if (cmyk)
    ci.out_color_space = JCS_CMYK;  // libjpeg turns YCCK into CMYK
  else if (greyOut)
    ci.out_color_space = JCS_GRAYSCALE;
  else
    ci.out_color_space = JCS_EXT_BGR;
  int denom = options.ScaleDenom;
  if (denom != 1 && denom != 2 && denom != 4 && denom != 8) denom = 1;
  const std::uint64_t outBytes = ((ci.image_width + denom - 1) / denom + 4ull) * (greyOut ? 1 : 3) *
                                 ((ci.image_height + denom - 1) / denom);
  if (outBytes > options.MaxBytes) throw EPictureTooLarge("JPEG image is larger than the picture budget");
  ci.scale_num = 1;
  ci.scale_denom = unsigned(denom);
  if (options.Fast) {
    ci.dct_method = JDCT_IFAST;
    ci.do_fancy_upsampling = FALSE;
  } else {
    ci.dct_method = JDCT_ISLOW;
  }
  // A progressive file's scans are all taken in by the start.
  if (!PhaseStart(d)) Fail(d);

  // Files with restart markers decode in bands on several threads; the
  // sequential decode below is the reference, and takes over whenever the
  // bands cannot give exactly its result.
  TJpegBandSource bandSource;
  const bool bands = JpegBandsMayApply(ci) && BandSource(d, options.MaxBytes, bandSource);

  const int w = int(ci.output_width), h = int(ci.output_height);
  const TJpegRows out = allocate(w, h, greyOut ? 8 : 24);
  if (bands && DecodeJpegBands(ci, bandSource, out, greyOut, options.MaxBytes)) return TJpegDecodeResult{};
  if (cmyk) {
    std::vector<std::uint8_t> scratch(std::size_t(w) * 4), bgr(greyOut ? std::size_t(w) * 3 : 0);
    if (!PhaseCmykRows(d, scratch.data(), bgr.data(), out.Top, out.Pitch, greyOut)) Fail(d);
  } else {
    if (!PhaseRows(d, out.Top, out.Pitch)) Fail(d);
  }
  TJpegDecodeResult result;
  result.DataEnded = d.err.dataEnded;
  return result;
}

}  // namespace

TJpegInfo ReadJpegInfo(const std::uint8_t* data, std::size_t size) {
  TDecoder d;
  d.data = data;
  d.size = size;
  return ReadInfo(d);
}

TJpegInfo ReadJpegInfo(const TJpegReader& read) {
  std::vector<std::uint8_t> buffer(kSourceBuffer);
  TReaderSource source;
  InitReaderSource(source, read, buffer.data());
  TDecoder d;
  d.source = &source;
  return ReadInfo(d);
}

TJpegDecodeResult DecodeJpegInto(const std::uint8_t* data, std::size_t size, const TJpegDecodeOptions& options,
                                 const TJpegAllocate& allocate) {
  if (!size) throw EInvalidGraphic("JPEG error: empty data");
  TDecoder d;
  d.data = data;
  d.size = size;
  return Decode(d, options, allocate);
}

TJpegDecodeResult DecodeJpegInto(const TJpegReader& read, const TJpegDecodeOptions& options,
                                 const TJpegAllocate& allocate) {
  std::vector<std::uint8_t> buffer(kSourceBuffer), header;
  TReadAhead rest;
  TReaderSource source;
  InitReaderSource(source, read, buffer.data());
  TDecoder d;
  d.source = &source;
  d.rest = &rest;
  d.readerBytes = options.ReaderBytes;
  if (ParallelThreadCount() > 1) {
    // The headers are kept as they pass, for bands to start from.
    source.record = &header;
    source.recordLimit = std::size_t(std::min<std::uint64_t>(options.MaxBytes, SIZE_MAX));
    d.header = &header;
  }
  return Decode(d, options, allocate);
}

TDibImage DecodeJpeg(const std::uint8_t* data, std::size_t size, const TJpegDecodeOptions& options) {
  TDibImage img;
  DecodeJpegInto(data, size, options, [&img](int width, int height, int bitCount) {
    if (bitCount == 8) img.Palette = GreyPalette(8);
    img.Allocate(width, height, bitCount);
    return TJpegRows{img.Row(0), -std::ptrdiff_t(img.Stride())};
  });
  return img;
}

namespace {

// libjpeg writes into one block of its own; each full block is appended to
// the caller's vector, which is reserved to a guess up front. Reserving
// touches no page and growing copies only what was written, where sizing
// the vector would clear every byte of the guess first.
constexpr std::size_t kDestBlock = 256 * 1024;

struct TVectorDest {
  jpeg_destination_mgr pub;
  std::vector<std::uint8_t>* out;
  std::size_t guess;
  std::unique_ptr<std::uint8_t[]> block;
};

// No exception may cross libjpeg's C frames: a failed allocation becomes
// libjpeg's own error, raised once the vector's frame is gone.
bool Append(std::vector<std::uint8_t>& v, const std::uint8_t* p, std::size_t n) noexcept {
  try {
    v.insert(v.end(), p, p + n);
    return true;
  } catch (...) {
    return false;
  }
}

bool Prepare(TVectorDest& d) noexcept {
  try {
    d.out->reserve(d.guess);
    AdviseHugePages(d.out->data(), d.out->capacity());
    d.block.reset(new std::uint8_t[kDestBlock]);
    return true;
  } catch (...) {
    return false;
  }
}

extern "C" void VectorInit(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TVectorDest*>(cinfo->dest);
  if (!Prepare(*d)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  d->pub.next_output_byte = d->block.get();
  d->pub.free_in_buffer = kDestBlock;
}

extern "C" boolean VectorFlush(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TVectorDest*>(cinfo->dest);
  if (!Append(*d->out, d->block.get(), kDestBlock)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  d->pub.next_output_byte = d->block.get();
  d->pub.free_in_buffer = kDestBlock;
  return TRUE;
}

extern "C" void VectorTerm(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<TVectorDest*>(cinfo->dest);
  if (!Append(*d->out, d->block.get(), kDestBlock - d->pub.free_in_buffer)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

struct TEncoder {
  jpeg_compress_struct cinfo;
  TJpegError err;
  bool created = false;
  TVectorDest dest;
};

// Feeds libjpeg the rows where they are: row y at top + y * pitch.
bool EncodeAll(TEncoder& e, const TJpegEncodeOptions& o, int width, int height, bool grey, const std::uint8_t* top,
               std::ptrdiff_t pitch) {
  if (setjmp(e.err.jump)) return false;
  jpeg_create_compress(&e.cinfo);
  e.created = true;
  e.dest.pub.init_destination = VectorInit;
  e.dest.pub.empty_output_buffer = VectorFlush;
  e.dest.pub.term_destination = VectorTerm;
  e.cinfo.dest = &e.dest.pub;
  SetJpegEncodeSettings(e.cinfo, o, width, height, grey);
  jpeg_start_compress(&e.cinfo, TRUE);
  WriteJpegRowsAndFinish(e.cinfo, top, pitch);
  return true;
}

struct TEncoderGuard {
  TEncoder& e;
  ~TEncoderGuard() {
    if (e.created) jpeg_destroy_compress(&e.cinfo);
  }
};

}  // namespace

std::vector<std::uint8_t> EncodeJpegRows(const std::uint8_t* top, std::ptrdiff_t pitch, int width, int height,
                                         bool grey, const TJpegEncodeOptions& options) {
  if (width <= 0 || height <= 0) throw EInvalidGraphicOperation("Cannot save an empty JPEG image");
  if (width > 65500 || height > 65500) throw EInvalidGraphicOperation("Image too large for JPEG");
  // Baseline files are compressed in bands on all cores; progressive ones
  // by one compressor, since every scan covers the whole picture.
  if (!options.Progressive) return EncodeJpegBands(top, pitch, width, height, grey, options);
  std::vector<std::uint8_t> out;
  TEncoder e;
  InitJpegError(e.err);
  e.cinfo.err = &e.err.pub;
  e.dest.out = &out;
  // A quarter of the raw size holds most photos even at quality 100; only
  // address space is reserved, so the guess may be generous.
  e.dest.guess = std::clamp<std::size_t>(std::size_t(width) * std::size_t(height) * (grey ? 1 : 3) / 4, 65536,
                                         std::size_t(256) << 20);
  TEncoderGuard guard{e};
  if (!EncodeAll(e, options, width, height, grey, top, pitch)) FailJpeg(e.err);
  return out;
}

std::vector<std::uint8_t> EncodeJpeg(const TDibImage& image, const TJpegEncodeOptions& options) {
  if (image.Width <= 0 || image.Height <= 0) throw EInvalidGraphicOperation("Cannot save an empty JPEG image");
  if (image.Width > 65500 || image.Height > 65500) throw EInvalidGraphicOperation("Image too large for JPEG");
  const bool grey = IsGreyRamp(image);
  TDibImage converted;
  const TDibImage* src = &image;
  if (!grey && image.BitCount != 24) {
    converted = ConvertDib(image, 24);
    src = &converted;
  }
  return EncodeJpegRows(src->Row(0), -std::ptrdiff_t(src->Stride()), src->Width, src->Height, grey, options);
}
