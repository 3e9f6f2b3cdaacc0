// What the TIFF reader's directory half hands its pixel half: the chosen
// image's tags, checked against the stream.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/base/vqzutils_progress.h"
#include "imaging/io/component/pictoraio_hooks.h"
#include "platform/rtl/files/Streams.h"
#include "platform/rtl/core/Types.h"

class TVQBitmap;
class TVQMask;
class TIOParamsVals;
struct TVQLoadWork;

struct TTIFFVars {
  TStream* Stream = nullptr;
  std::int64_t Base = 0;  // offsets count from here
  // The stream's size; -1 for a stream read as it comes until the pixels
  // need it (TiffHolds asks such a stream only as far as it has to).
  std::int64_t End = 0;
  bool BigEndian = false;
  int Width = 0;
  int Length = 0;
  int SamplesPerPixel = 1;
  int BitsPerSample = 1;
  std::int64_t RowsPerStrip = 0;
  // RowsPerStrip missing over several strips: each strip holds the rows
  // its data gives, continuing from the strip before.
  bool RowsFromData = false;
  int TileWidth = -1;
  int TileLength = -1;
  int Photometric = 2;
  int PlanarConfig = 1;
  int Orientation = 1;
  int Compression = 1;
  int Predictor = 1;
  int T4Options = 0;
  int FillOrder = 1;
  int ExtraSamples = 0;
  std::vector<std::uint32_t> StripOffsets, StripByteCounts;
  std::vector<std::uint32_t> TileOffsets, TileByteCounts;
  TRGBPixel ColorMap[256] = {};
  int ColorMapCount = 0;
  std::vector<Byte> JpegTables;
  std::string Software;
  int JpegProc = 0;
  std::uint32_t JpegIfOffset = 0, JpegIfLength = 0;
  TVQTiffLzwDecompressFunc LzwDecompress = nullptr;
  TIOParamsVals* Params = nullptr;
  TVQMask* Mask = nullptr;  // nil when no mask is filled
  // What the load has left, charged by the image and every JPEG strip and tile.
  TVQLoadWork* Work = nullptr;
};

// Reads the strips or tiles into the bitmap (final size and pixel format)
// and the mask; bad data sets the abort flag.
void TiffDecodeImage(TTIFFVars& v, TVQBitmap* Bitmap, TVQProgressRec& Progress);

// Gives every strip or tile without a byte count the bytes up to the next
// one's start (or the stream's end), so none is read past its own data.
void TiffFillMissingCounts(TTIFFVars& v);
// False when the strips or tiles, as far as the stream holds them, cannot
// decode to the picture the tags claim (for a picture too large to fill
// from next to nothing), or when the bytes they would decode pass many
// times the picture's own.
bool TiffDataCanFill(const TTIFFVars& v);
// False when the image's JPEG strips or tiles, weighed by their scan
// headers before any decodes, claim more block visits together than the
// load's work has left, or one of them more work than a decode takes:
// such an image is refused without decoding a strip. Pieces of the same
// bytes are walked once and counted at every use.
bool TiffJpegWithinWork(TTIFFVars& v);
// Adds what one JPEG strip, tile or old-style stream warned (decoded with
// its own block, piece) to the image's block, so a damaged piece counts as
// a damaged JPEG file does.
void TiffAddJpegWarnings(TIOParamsVals& image, const TIOParamsVals& piece);
// The most bytes a strip or tile of rows rows of rowBytes bytes is read
// to: those rows when uncompressed, a generous multiple when coded.
std::int64_t TiffMostPieceBytes(const TTIFFVars& v, std::int64_t rows, std::int64_t rowBytes);

// Whether the stream holds its first end bytes.
bool TiffHolds(TTIFFVars& v, std::int64_t end);
// The bytes at Base + offset, as many as lie inside the stream; false when
// the offset itself is past the end.
bool TiffReadAt(TTIFFVars& v, std::uint32_t offset, std::int64_t count, std::vector<Byte>& out);
