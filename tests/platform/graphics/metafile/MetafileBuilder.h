// Builds small WMF and EMF files record by record for the metafile tests
// and the fuzz seeds.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// An EMF whose frame maps one logical unit onto one pixel at 96 pixels per
// inch (sides multiples of 24 keep the frame exact).
class TEmfBuilder {
 public:
  TEmfBuilder(int width, int height, int handles = 16) : width_(width), height_(height), handles_(handles) {}

  // A record of 32-bit words.
  TEmfBuilder& Add(std::uint32_t type, std::initializer_list<std::int32_t> words) {
    std::vector<std::uint8_t> body;
    for (std::int32_t w : words) Put32(body, std::uint32_t(w));
    return Raw(type, body);
  }
  // A record with its body as bytes (padded to four).
  TEmfBuilder& Raw(std::uint32_t type, std::vector<std::uint8_t> body) {
    while (body.size() % 4) body.push_back(0);
    Put32(records_, type);
    Put32(records_, std::uint32_t(body.size() + 8));
    records_.insert(records_.end(), body.begin(), body.end());
    ++count_;
    return *this;
  }
  // A record whose size field says `size` whatever it holds.
  TEmfBuilder& Lying(std::uint32_t type, std::uint32_t size, std::initializer_list<std::int32_t> words) {
    Put32(records_, type);
    Put32(records_, size);
    for (std::int32_t w : words) Put32(records_, std::uint32_t(w));
    ++count_;
    return *this;
  }
  std::vector<std::uint8_t> Bytes(bool eof = true) const {
    std::vector<std::uint8_t> h;
    Put32(h, 1);
    Put32(h, 88);
    for (std::int32_t v : {0, 0, width_ - 1, height_ - 1}) Put32(h, std::uint32_t(v));  // bounds
    for (std::int32_t v : {0, 0, width_ * 2540 / 96, height_ * 2540 / 96}) Put32(h, std::uint32_t(v));  // frame
    Put32(h, 0x464D4520);
    Put32(h, 0x10000);
    const std::size_t total = 88 + records_.size() + (eof ? 20 : 0);
    Put32(h, std::uint32_t(total));
    Put32(h, count_ + 1 + (eof ? 1 : 0));
    h.push_back(std::uint8_t(handles_));
    h.push_back(std::uint8_t(handles_ >> 8));
    h.push_back(0);
    h.push_back(0);
    Put32(h, 0);
    Put32(h, 0);
    Put32(h, 0);
    // 480 pixels in 127 mm: 96 pixels per inch.
    for (std::int32_t v : {480, 480, 127, 127}) Put32(h, std::uint32_t(v));
    h.insert(h.end(), records_.begin(), records_.end());
    if (eof)
      for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) Put32(h, v);
    return h;
  }
  static void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  }
  static void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
  }

 private:
  std::int32_t width_, height_;
  int handles_;
  std::vector<std::uint8_t> records_;
  std::uint32_t count_ = 0;
};

// A placeable WMF of width x height logical units at 96 units per inch, so
// one unit is one pixel; or a plain one without the placeable header.
class TWmfBuilder {
 public:
  TWmfBuilder(int width, int height, int objects = 16, bool placeable = true, int inch = 96)
      : width_(width), height_(height), objects_(objects), placeable_(placeable), inch_(inch) {}

  TWmfBuilder& Add(std::uint16_t function, std::initializer_list<std::int16_t> words) {
    std::vector<std::uint8_t> body;
    for (std::int16_t w : words) TEmfBuilder::Put16(body, std::uint16_t(w));
    return Raw(function, body);
  }
  TWmfBuilder& Raw(std::uint16_t function, std::vector<std::uint8_t> body) {
    if (body.size() % 2) body.push_back(0);
    TEmfBuilder::Put32(records_, std::uint32_t(3 + body.size() / 2));
    TEmfBuilder::Put16(records_, function);
    records_.insert(records_.end(), body.begin(), body.end());
    return *this;
  }
  TWmfBuilder& Lying(std::uint16_t function, std::uint32_t words) {
    TEmfBuilder::Put32(records_, words);
    TEmfBuilder::Put16(records_, function);
    return *this;
  }
  std::vector<std::uint8_t> Bytes(bool eof = true) const {
    std::vector<std::uint8_t> b;
    if (placeable_) {
      TEmfBuilder::Put32(b, 0x9AC6CDD7);
      TEmfBuilder::Put16(b, 0);
      for (int v : {0, 0, width_, height_}) TEmfBuilder::Put16(b, std::uint16_t(v));
      TEmfBuilder::Put16(b, std::uint16_t(inch_));
      TEmfBuilder::Put32(b, 0);
      TEmfBuilder::Put16(b, 0);
    }
    TEmfBuilder::Put16(b, 1);
    TEmfBuilder::Put16(b, 9);
    TEmfBuilder::Put16(b, 0x300);
    TEmfBuilder::Put32(b, std::uint32_t((18 + records_.size() + 6) / 2));
    TEmfBuilder::Put16(b, std::uint16_t(objects_));
    TEmfBuilder::Put32(b, 0);
    TEmfBuilder::Put16(b, 0);
    b.insert(b.end(), records_.begin(), records_.end());
    if (eof) {
      TEmfBuilder::Put32(b, 3);
      TEmfBuilder::Put16(b, 0);
    }
    return b;
  }

 private:
  int width_, height_, objects_;
  bool placeable_;
  int inch_;
  std::vector<std::uint8_t> records_;
};
