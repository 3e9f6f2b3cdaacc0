// Inside the AVI reader: a video stream's format and the decoder that turns
// its chunks into the packed DIB the frame reader hands out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/core/Types.h"

// How a stream's chunks become pictures.
enum class TAviCodec { Raw, Rle8, Rle4, Mjpeg };

class TAviFrameDecoder {
 public:
  // Reads the stream format (strf: an info header and its colour table or
  // masks). False when it is not one this decoder reads or the picture
  // would have more than maxPixels pixels.
  bool Open(const Byte* strf, std::size_t size, std::uint64_t maxPixels);

  TAviCodec Codec() const { return codec_; }
  // Run-length frames change the frame before them.
  bool Delta() const { return codec_ == TAviCodec::Rle8 || codec_ == TAviCodec::Rle4; }
  // The most bytes of a chunk worth reading: an uncompressed frame's rows,
  // or a bound that any sound compressed frame stays under.
  std::size_t MaxChunkBytes() const { return maxChunk_; }
  int OutBitCount() const { return outBits_; }

  // Decodes one chunk into the picture. Key run-length frames start from a
  // cleared picture, other run-length frames draw over the current one.
  // False when the data cannot be decoded; the picture is then undefined.
  bool Decode(const Byte* data, std::size_t size, bool key);
  // Every pixel to index 0 (black for the formats without a table).
  void Clear();

  // The packed DIB: header, colour table, rows.
  const Byte* Dib() const { return dib_.data(); }
  std::size_t DibSize() const { return dib_.size(); }

 private:
  bool DecodeRaw(const Byte* data, std::size_t size);
  void DecodeRle(const Byte* data, std::size_t size);
  Byte* Row(int y) { return dib_.data() + rowsAt_ + std::size_t(y) * outStride_; }  // y = 0: bottom row

  TAviCodec codec_ = TAviCodec::Raw;
  int width_ = 0, height_ = 0;
  bool topDown_ = false;
  int inBits_ = 0, outBits_ = 0;
  std::size_t inStride_ = 0, outStride_ = 0;
  // Bit-field conversion to 24 bits: per channel (blue, green, red) mask
  // shift and the largest value, or copied as they are (5-5-5, 8-8-8).
  bool convertMasks_ = false;
  DWORD masks_[3] = {0, 0, 0};
  int shifts_[3] = {0, 0, 0};
  std::uint32_t maxima_[3] = {0, 0, 0};
  std::size_t rowsAt_ = 0;
  std::size_t maxChunk_ = 0;
  std::vector<Byte> dib_;
};

// Motion JPEG: decodes one frame into rows of 24-bit B,G,R, row y (0 =
// top) at top + y * pitch, width x height of them. A picture smaller than
// that fills its top-left part; a larger one, or data libjpeg refuses,
// gives false. Frames without Huffman tables use the standard ones.
bool AviDecodeJpeg(const Byte* data, std::size_t size, Byte* top, std::ptrdiff_t pitch, int width, int height);
