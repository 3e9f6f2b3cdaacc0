// Feeds arbitrary bytes to the CCITT row decoders. Whatever they make of
// the bytes, the rows they give must encode and decode back unchanged in
// every scheme.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/io/coders/tifccitt.h"
#include "platform/rtl/files/Streams.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

// Copies the whole of a memory stream into a vector so the decoders can read it as a plain buffer.
// An empty stream gives an empty vector without a copy.
std::vector<Byte> FuzzCcittBytes(TMemoryStream& s) {
  std::vector<Byte> v(std::size_t(s.Size()));
  if (!v.empty()) std::memcpy(v.data(), s.Memory(), v.size());
  return v;
}

}  // namespace

LUMIQA_FUZZ_TARGET(tifccitt) {
  // The first three bytes form the header, so shorter inputs have nothing to decode.
  if (size < 3) return 0;
  // Header: width (1 to 4096), then the scheme, fill bits and bit order.
  const int width = 1 + ((data[0] | data[1] << 8) & 0xFFF);
  // Schemes 2 and 3 both fall to the 2D decoder below. For example, data[2] = 0x0E gives scheme 2
  // with fill bits on and fill order 2.
  const int scheme = data[2] & 3;
  const bool fillBits = data[2] & 4;
  const int fillOrder = data[2] & 8 ? 2 : 1;
  const Byte* in = data + 3;
  const auto n = std::int64_t(size - 3);
  const int bytes = (width + 7) / 8;
  // Gives 1 to 16 rows from the input size. For example, size 19 gives 4 rows.
  const int rows = 1 + int(size % 16);
  std::vector<std::vector<Byte>> decoded;
  // The 2D reference row starts all set, which in the decoders' sense (set is white) is a white
  // line.
  std::vector<Byte> ref(static_cast<std::size_t>(bytes), 0xFF), row(static_cast<std::size_t>(bytes), 0);
  // bit is the bit offset carried from row to row by the 1D and 2D decoders. at sums the byte
  // counts that the Huffman decoder returns.
  std::int64_t bit = 0, at = 0;
  for (int y = 0; y < rows; ++y) {
    switch (scheme) {
      // Clamping at n keeps the pointer inside the input and the remaining length at zero or more,
      // even once earlier rows have used up every byte.
      case 0: at += DecodeCcittHuffman(row.data(), in + std::min(at, n), n - std::min(at, n), fillOrder, width); break;
      case 1: bit = DecodeCcitt1D(row.data(), in, n, fillOrder, bit, width); break;
      default: bit = DecodeCcitt2D(row.data(), in, n, fillBits, fillOrder, bit, ref.data(), width); break;
    }
    // Pushes a copy, so later decodes into row do not change rows already kept.
    decoded.push_back(row);
  }
  // The decoded rows (set is white) become encoder rows (set is black).
  for (auto& r : decoded)
    for (Byte& b : r) b = Byte(~b);
  for (int s = 0; s < 4; ++s) {
    TMemoryStream out;
    bool abort = false;
    // pendingBits and pending carry a part-filled byte from one row's output to the next.
    int pendingBits = 0;
    Byte pending = 0;
    Byte* eref = nullptr;
    for (const auto& r : decoded) {
      if (s == 0) EncodeCcittHuffman(r.data(), width, &out, abort);
      if (s == 1) EncodeCcittRow1D(r.data(), width, &out, abort, pendingBits, pending);
      if (s == 2) EncodeCcitt1D(r.data(), width, &out, abort, eref, pendingBits, pending);
      if (s == 3) EncodeCcitt2D(r.data(), width, &out, abort, eref, pendingBits, pending);
    }
    // A null row ends the coded stream. After it, abort must be false and eref must be back at
    // null.
    if (s == 1) EncodeCcittRow1D(nullptr, width, &out, abort, pendingBits, pending);
    if (s == 2) EncodeCcitt1D(nullptr, width, &out, abort, eref, pendingBits, pending);
    if (s == 3) EncodeCcitt2D(nullptr, width, &out, abort, eref, pendingBits, pending);
    if (abort || eref) std::abort();
    const std::vector<Byte> coded = FuzzCcittBytes(out);
    const auto cn = std::int64_t(coded.size());
    // Decoding starts from fresh state: fill order 1, no fill bits, and a white reference row.
    std::vector<Byte> dref(static_cast<std::size_t>(bytes), 0xFF), back(static_cast<std::size_t>(bytes), 0);
    std::int64_t b = 0, a = 0;
    for (const auto& r : decoded) {
      if (s == 0) a += DecodeCcittHuffman(back.data(), coded.data() + std::min(a, cn), cn - std::min(a, cn), 1, width);
      if (s == 1) b = DecodeCcitt1D(back.data(), coded.data(), cn, 1, b, width);
      if (s >= 2) b = DecodeCcitt2D(back.data(), coded.data(), cn, false, 1, b, dref.data(), width);
      // The rows were inverted before encoding, so each decoded bit must differ from the matching
      // encoder bit.
      for (int x = 0; x < width; ++x)
        if (((back[std::size_t(x / 8)] ^ r[std::size_t(x / 8)]) & (0x80 >> (x % 8))) == 0) std::abort();
    }
  }
  return 0;
}
