// Decoding a sequential JPEG on several threads. Restart intervals are
// entropy-coded on their own, so runs of whole MCU rows that start at an
// interval can each be decoded by a libjpeg decompressor of their own, over
// a small stream made of the file's headers (the height patched to the
// band's) and the band's intervals, their markers renumbered. Anything
// unusual, in the file or in any band, sends the caller back to the one
// sequential decode, so the result is always the one that decode gives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "platform/graphics/jpeg/JpegCodec.h"

// A started, unscaled decompressor whose file may be decoded in bands: one
// Huffman scan holding every component, a restart interval, no warning so
// far, and more than one thread to share the work.
bool JpegBandsMayApply(const jpeg_decompress_struct& ci);

// The compressed file around the point where the decompressor stopped after
// its headers.
struct TJpegBandSource {
  const std::uint8_t* Header = nullptr;  // from the start of the file to the end of the scan header
  std::size_t HeaderSize = 0;
  const std::uint8_t* Data = nullptr;  // the entropy-coded data and whatever follows it
  std::size_t DataSize = 0;
};

// Writes the picture `ci` has started into out, each row as the sequential
// decode writes it (CMYK converted to B,G,R, or to grey when greyOut). False
// (some rows perhaps written) when the data is not as it should be or any
// band met an error or a warning: the caller then decodes the whole file.
bool DecodeJpegBands(const jpeg_decompress_struct& ci, const TJpegBandSource& source, const TJpegRows& out,
                     bool greyOut, std::uint64_t maxMemory);

// Pictures decoded in bands since the program started (tests tell the two
// ways apart with it).
std::uint64_t JpegBandDecodes();

// Four-channel rows as libjpeg gives them to B,G,R, or to grey levels when
// grey (bgr is then a row of scratch). The ink is read inverted (255 =
// none), Adobe marker or not: practically every writer stores it so, and
// other decoders read it so.
void ConvertJpegCmykRow(const std::uint8_t* cmyk, std::uint8_t* out, std::uint8_t* bgr, int width, bool grey);
