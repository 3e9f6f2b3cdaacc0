#include "platform/graphics/jpeg/JpegScanWork.h"

#include <algorithm>
#include <cstdio>  // jpeglib.h uses FILE
#include <cstring>

#include <jpeglib.h>

#include "platform/rtl/files/Streams.h"

namespace {

constexpr std::size_t kJpegWalkBuffer = 65536;
constexpr int kJpegSos = 0xDA, kJpegEoi = 0xD9, kJpegSoi = 0xD8, kJpegTem = 0x01;
constexpr int kJpegMostScanComponents = 4;

bool JpegIsRestart(int code) { return code >= 0xD0 && code <= 0xD7; }

// Bytes in memory, or a stream a buffer at a time; a stream that raises
// counts as ended.
class TJpegWalkInput {
 public:
  TJpegWalkInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit TJpegWalkInput(TStream* stream) : stream_(stream), buffer_(kJpegWalkBuffer) {}

  // The next byte, or -1 at the end.
  int Next() {
    if (at_ == size_ && !Fill()) return -1;
    return data_[at_++];
  }

  bool Skip(std::size_t count) {
    while (count > 0) {
      if (at_ == size_ && !Fill()) return false;
      const std::size_t take = std::min(count, size_ - at_);
      at_ += take;
      count -= take;
    }
    return true;
  }

  // The code of the next marker: past the next FF and its fill FFs, a
  // stuffed zero (a data byte FF) being none; -1 at the end. Coded data and
  // stray bytes between segments are passed over, as the codec does.
  int NextMarker() {
    for (;;) {
      if (!ToNextFF()) return -1;
      ++at_;
      int code = Next();
      while (code == 0xFF) code = Next();
      if (code < 0) return -1;
      if (code != 0) return code;
    }
  }

 private:
  bool ToNextFF() {
    for (;;) {
      if (at_ == size_ && !Fill()) return false;
      const void* ff = std::memchr(data_ + at_, 0xFF, size_ - at_);
      if (ff) {
        at_ = std::size_t(static_cast<const std::uint8_t*>(ff) - data_);
        return true;
      }
      at_ = size_;
    }
  }

  bool Fill() {
    if (!stream_) return false;
    std::int64_t got = 0;
    try {
      got = stream_->Read(buffer_.data(), std::int64_t(buffer_.size()));
    } catch (...) {
      got = 0;
    }
    if (got <= 0) return false;
    data_ = buffer_.data();
    size_ = std::min(std::size_t(got), buffer_.size());
    at_ = 0;
    return true;
  }

  TStream* stream_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* data_ = nullptr;
  std::size_t at_ = 0, size_ = 0;
};

const TJpegScanFrame::TComponent* JpegFindComponent(const TJpegScanFrame& frame, int id) {
  for (const TJpegScanFrame::TComponent& c : frame.components)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

TJpegScanFrame JpegScanFrameOf(const jpeg_decompress_struct& ci) {
  TJpegScanFrame frame;
  for (int i = 0; i < ci.num_components; ++i) {
    const jpeg_component_info& c = ci.comp_info[i];
    frame.components.push_back({c.component_id, std::uint64_t(c.width_in_blocks) * c.height_in_blocks,
                                c.h_samp_factor * c.v_samp_factor});
  }
  const std::uint64_t mcuWidth = std::uint64_t(std::max(ci.max_h_samp_factor, 1)) * DCTSIZE;
  const std::uint64_t mcuHeight = std::uint64_t(std::max(ci.max_v_samp_factor, 1)) * DCTSIZE;
  frame.mcus = (ci.image_width + mcuWidth - 1) / mcuWidth * ((ci.image_height + mcuHeight - 1) / mcuHeight);
  return frame;
}

std::uint64_t JpegScanVisits(const TJpegScanFrame& frame, const int* ids, int count) {
  if (count == 1) {
    const TJpegScanFrame::TComponent* c = JpegFindComponent(frame, ids[0]);
    return c ? c->blocks : 0;
  }
  // Several components go by MCUs, each holding every component's blocks.
  std::uint64_t perMcu = 0;
  for (int i = 0; i < count; ++i)
    if (const TJpegScanFrame::TComponent* c = JpegFindComponent(frame, ids[i])) perMcu += std::uint64_t(c->blocksInMcu);
  return perMcu * frame.mcus;
}

namespace {

TJpegScanWork JpegWalkScans(TJpegWalkInput& in, const TJpegScanFrame& frame, int mostScans,
                            std::uint64_t mostVisits, TJpegScanWork work) {
  for (int code = in.NextMarker(); code >= 0 && code != kJpegEoi;) {
    // Markers without a segment; restart markers within coded data too.
    if (code == kJpegSoi || code == kJpegTem || JpegIsRestart(code)) {
      code = in.NextMarker();
      continue;
    }
    const int high = in.Next(), low = in.Next();
    if (low < 0) break;
    const int length = high << 8 | low;
    if (length < 2) break;  // the codec refuses the stream here
    if (code != kJpegSos) {
      if (!in.Skip(std::size_t(length - 2))) break;
      code = in.NextMarker();
      continue;
    }
    const int count = in.Next();
    int ids[kJpegMostScanComponents] = {};
    int named = 0;
    for (int i = 0; i < count; ++i) {
      const int id = in.Next();
      in.Next();  // its tables
      if (named < kJpegMostScanComponents) ids[named++] = id;
    }
    if (count < 0 || !in.Skip(std::size_t(std::max(length - 3 - 2 * count, 0)))) break;
    ++work.scans;
    work.visits += JpegScanVisits(frame, ids, named);
    if (work.scans > mostScans || work.visits > mostVisits) break;
    code = in.NextMarker();
  }
  return work;
}

}  // namespace

TJpegScanWork JpegClaimedScanWork(TStream* stream, const TJpegScanFrame& frame, int mostScans,
                                  std::uint64_t mostVisits) {
  const std::int64_t back = stream->Position();
  TJpegWalkInput in(stream);
  const TJpegScanWork work = JpegWalkScans(in, frame, mostScans, mostVisits, {});
  stream->Seek(back, soBeginning);
  return work;
}

TJpegScanWork JpegClaimedScanWork(const std::uint8_t* data, std::size_t size, const TJpegScanFrame& frame,
                                  int mostScans, std::uint64_t mostVisits, TJpegScanWork counted) {
  TJpegWalkInput in(data, size);
  return JpegWalkScans(in, frame, mostScans, mostVisits, counted);
}

// libjpeg's boolean macros would turn the drawing layer's TRUE and FALSE
// constants into numbers in any file batched after this one.
#undef TRUE
#undef FALSE
