// Helpers the JPEG tests share.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/rtl/files/Streams.h"

// A reader over bytes in memory that hands out at most `chunk` bytes a
// call, as a file read in pieces does. The bytes must outlive it.
inline TJpegReader ChunkedJpegReader(const std::uint8_t* data, std::size_t size, std::size_t chunk) {
  auto at = std::make_shared<std::size_t>(0);
  return [data, size, chunk, at](std::uint8_t* b, std::size_t n) {
    n = std::min({n, chunk, size - *at});
    if (n) std::memcpy(b, data + *at, n);
    *at += n;
    return n;
  };
}

// The bytes SaveToStream writes.
inline std::vector<std::uint8_t> Saved(TJPEGImage& j) {
  TMemoryStream s;
  j.SaveToStream(s);
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return std::vector<std::uint8_t>(p, p + s.Size());
}
