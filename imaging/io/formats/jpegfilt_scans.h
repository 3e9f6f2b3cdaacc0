// The work a JPEG stream's scans claim, found by walking its markers before
// the codec decodes any of them: each scan visits every block of the
// components it names, however few bytes of data it brings (runs of empty
// blocks, or data cut short by the next marker), so a file's work is told
// from its scan headers alone. Only the JPEG filter's reader uses it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/rtl/files/Streams.h"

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

// The block visits of one scan's components (ids as its header names them).
std::uint64_t JpegScanVisits(const TJpegScanFrame& frame, const int* ids, int count);

// The scans of the stream from its position (the start of the JPEG) up to
// its end of image or the stream's end, and the block visits they add up
// to; the walk stops early once more than mostScans scans or mostVisits
// visits are counted. The stream's position is put back.
TJpegScanWork JpegClaimedScanWork(TStream* stream, const TJpegScanFrame& frame, int mostScans,
                                  std::uint64_t mostVisits);
