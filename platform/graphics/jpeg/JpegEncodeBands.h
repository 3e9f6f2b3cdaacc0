// Baseline JPEG encodes on all cores. A baseline file always has a restart
// marker after every MCU row, so its rows fall into runs that no bit, DC
// prediction or Huffman state crosses: each band of rows is compressed by a
// libjpeg compressor of its own, and the bands' entropy-coded data are
// joined at the markers. The file is the same bytes for any number of
// threads: those of one compressor over the whole picture with a restart
// marker every MCU row.
//
// Bands start at multiples of eight MCU rows, where the restart numbers
// (RST0..RST7) start again, so each band numbers its own markers as the
// file does; RST7 goes between two bands. The first band's bytes go out as
// libjpeg writes them, its frame header given the picture's height; every
// other band is compressed into a block of its own and passed on without
// its headers as soon as it and the bands before it are done, while the
// rest are still being compressed.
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

// Hands the compressor, started, every row where it lies (row y at top +
// y * pitch) and finishes it. Call it inside a plain-data phase: libjpeg
// may longjmp out of it.
void WriteJpegRowsAndFinish(jpeg_compress_struct& cinfo, const std::uint8_t* top, std::ptrdiff_t pitch);

// Where a banded encode's bytes go, in file order, as soon as each band and
// the ones before it are done. Called by one thread at a time, but not
// always the same one; what it raises ends the encode and reaches the
// caller.
using TJpegSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// The baseline encode of rows where they lie (row y at top + y * pitch; 24-bit
// B,G,R, or 8-bit grey levels when grey), options.Progressive ignored.
// Raises EInvalidGraphicOperation for an empty picture or a side above
// 65500, EInvalidGraphic for a libjpeg error in any band; the sink has then
// had at most a start of the file.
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
