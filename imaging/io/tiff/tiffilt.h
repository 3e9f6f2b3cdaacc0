// TIFF filter of the imaging library: the reader (one image of the chain,
// both byte orders, strips and tiles), the writer (a new little-endian file
// or an image linked into an existing one), the image count, and the EXIF
// block of JPEG files, which is a TIFF structure.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/base/vqzutils_progress.h"
#include "platform/rtl/files/Streams.h"
#include "platform/rtl/core/Types.h"

class TVQBitmap;
class TVQMask;
class TIOParamsVals;
struct TVQLoadWork;

// Where the directories of one TIFF stream are: walked once, it lets a
// caller that reads page after page of the same stream go straight to each
// page instead of walking the chain again for every one.
struct TTiffStreamIndex {
  std::int64_t Start = -1;  // the stream position it describes; -1: none yet
  std::int64_t Base = 0;    // where its offsets count from
  std::vector<std::uint32_t> Directories;  // in chain order
  // The chain went on past the frame budget's count of pages.
  bool Truncated = false;
};

// Reads the image whose index is Params->TiffImageIndex. BaseAtPosition:
// offsets count from the stream's position, else from its start.
// AllowMissingSize lets an image without width or length through (the
// EXIF thumbnail). NoAlphaMask: no mask is made or filled; otherwise Mask
// is reused, or created when the image has alpha. ImageCount receives the
// number of images in the chain. Params may be nil only for counting (no
// bitmap). Bad input sets *Progress.Aborting. The chain is walked no further
// than the frame budget's count of pages. Index, when given, is used when it
// describes this stream position and base and filled otherwise. Work, when
// given, is what the load has left, which the image's pixels and its JPEG
// strips and tiles are charged to before they decode (a load of several
// images passes the same); without it they share a budget of their own.
void LoadTiffImage(TVQBitmap* Bitmap, TStream& Stream, int& ImageCount, bool AllowMissingSize, bool NoAlphaMask,
                   bool BaseAtPosition, std::unique_ptr<TVQMask>& Mask, bool ParamsOnly, TVQProgressRec& Progress,
                   TIOParamsVals* Params, TTiffStreamIndex* Index = nullptr, TVQLoadWork* Work = nullptr);
// The number of images in the chain from the stream's position (at most the
// frame budget's count).
int CountTiffImages(TStream& Stream);

// Writes Bitmap as one image of a little-endian TIFF with the block's
// compression, photometric and metadata, or, with Bitmap nil, only the
// metadata tags (the EXIF block). Append: the stream holds a TIFF and the
// image is linked in at Params.TiffImageIndex (at the end when the index is
// not below the count). Returns the number of images in the stream, 0 when
// appending to something that is not a little-endian TIFF. A short write
// sets *Progress.Aborting.
int SaveTiffImage(TStream& Stream, bool Append, TVQBitmap* Bitmap, TVQProgressRec& Progress, TIOParamsVals& Params);

// True when the first two bytes give a byte order, "II" or "MM".
bool IsTiffHeader(const std::uint8_t* Head);

// Fills the I/O component's TIFF slot (done once at start-up).
void InstallTiffFilter();

// The EXIF block of a JPEG APP1 segment: "Exif", two zero bytes and a TIFF
// structure with the block's EXIF fields. Buffer is a new block (free with
// delete[]).
void BuildExifBlock(TIOParamsVals* Params, Byte*& Buffer, int& Length);
// 1 when Data is an EXIF block and was read into Params (its fields, its
// thumbnail into ExifThumbnail, ExifPresent set); 0 otherwise, nothing
// changed.
int ReadExifBlock(const Byte* Data, int Length, TIOParamsVals* Params);
// The EXIF fields of Source into Dest; Dest's ExifImageDescription takes
// Source's TiffImageDescription, and the orientation and resolutions go
// through their setters.
void CopyExifFields(const TIOParamsVals* Source, TIOParamsVals* Dest);
