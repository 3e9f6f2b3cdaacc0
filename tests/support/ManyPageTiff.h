// A little-endian TIFF of one-pixel grey pages, page i of value i % 256, each
// directory linked to the next: the smallest file whose cost grows with its
// pages alone, for the multi-page tests and benchmarks.
#pragma once
#include <cstdint>
#include <vector>

inline std::vector<std::uint8_t> ManyPageGreyTiff(int pages) {
  std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](unsigned v) {
    t.push_back(std::uint8_t(v));
    t.push_back(std::uint8_t(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  constexpr std::uint32_t kPage = 2 + 9 * 12 + 4 + 2;  // directory, link, pixel and a pad byte
  for (int i = 0; i < pages; ++i) {
    const auto at = std::uint32_t(t.size());
    const std::uint32_t pixel = at + kPage - 2;
    u16(9);
    const std::uint32_t tags[9][3] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                      {273, 4, pixel}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1}};
    for (const auto& e : tags) {
      u16(e[0]);
      u16(e[1]);
      u32(1);
      u32(e[2]);
    }
    u32(i + 1 < pages ? at + kPage : 0);
    t.push_back(std::uint8_t(i));
    t.push_back(0);
  }
  return t;
}
