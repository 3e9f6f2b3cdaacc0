// The work a JPEG stream's scans claim, found by walking its markers before
// the codec decodes any of them: each scan visits every block of the
// components it names, however few bytes of data it brings (runs of empty
// blocks, or data cut short by the next marker), so a file's work is told
// from its scan headers alone. The framework's codec and the imaging
// library's JPEG reader both weigh their files with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class TStream;
struct jpeg_decompress_struct;

// The frame as the codec set it up.
struct TJpegScanFrame {
  struct TComponent {
    int id = 0;
    std::uint64_t blocks = 0;  // the blocks a scan of this component alone visits
    int blocksInMcu = 0;       // horizontal x vertical sampling
  };
  std::vector<TComponent> components;
  std::uint64_t mcus = 0;  // the MCUs a scan of several components visits
};

struct TJpegScanWork {
  int scans = 0;
  std::uint64_t visits = 0;
};

// The frame of a codec that has read the headers.
TJpegScanFrame JpegScanFrameOf(const jpeg_decompress_struct& ci);

// The block visits of one scan's components (ids as its header names them).
std::uint64_t JpegScanVisits(const TJpegScanFrame& frame, const int* ids, int count);

// The scans of the stream from its position (the start of the JPEG) up to
// its end of image or the stream's end, and the block visits they add up
// to; the walk stops early once more than mostScans scans or mostVisits
// visits are counted. The stream's position is put back.
TJpegScanWork JpegClaimedScanWork(TStream* stream, const TJpegScanFrame& frame, int mostScans,
                                  std::uint64_t mostVisits);
// The same over bytes in memory, which may start inside a scan's data (as
// the codec stands once it has read the first scan's header), counted on
// from the work of the scans before them.
TJpegScanWork JpegClaimedScanWork(const std::uint8_t* data, std::size_t size, const TJpegScanFrame& frame,
                                  int mostScans, std::uint64_t mostVisits, TJpegScanWork counted = {});
