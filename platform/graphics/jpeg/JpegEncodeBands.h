// Baseline JPEG encodes on all cores. A baseline file always has a restart
// marker after every MCU row, so its rows fall into runs that no bit, DC
// prediction or Huffman state crosses: each band of rows is compressed by a
// libjpeg compressor of its own, and the bands' entropy-coded data are
// joined at the markers. The file is the same bytes for any number of
// threads: those of one compressor over the whole picture with a restart
// marker every MCU row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/graphics/jpeg/JpegCodec.h"

struct jpeg_compress_struct;

// Gives the compressor a picture's settings: size, colour space, quality,
// and either the progressive scans or a restart every MCU row. Every
// compressor of one file is set up through here, so the bands agree.
void SetJpegEncodeSettings(jpeg_compress_struct& cinfo, const TJpegEncodeOptions& options, int width, int height,
                           bool grey);

// Where a banded encode's bytes go, in file order, as soon as each band and
// the ones before it are done. Called by one thread at a time, but not
// always the same one; what it raises ends the encode and reaches the
// caller.
using TJpegSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// The baseline encode of rows where they lie (row y at top + y * pitch; 24-bit
// B,G,R, or 8-bit grey levels when grey), options.Progressive ignored. The
// sizes are checked by the caller. Raises EInvalidGraphic for a libjpeg
// error in any band; the sink has then had only a start of the file.
void EncodeJpegBands(const std::uint8_t* top, std::ptrdiff_t pitch, int width, int height, bool grey,
                     const TJpegEncodeOptions& options, const TJpegSink& sink);
// The same, the whole file in one vector.
std::vector<std::uint8_t> EncodeJpegBands(const std::uint8_t* top, std::ptrdiff_t pitch, int width, int height,
                                          bool grey, const TJpegEncodeOptions& options);

// Failures injected into banded encodes, for tests: the band that holds
// pixel row FailRow fails as libjpeg does when memory runs out. Reset to
// the default (-1: none) when done.
struct TJpegBandFaults {
  int FailRow = -1;
};
TJpegBandFaults& JpegBandFaults();
