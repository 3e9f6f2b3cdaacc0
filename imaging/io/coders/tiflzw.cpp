#include "imaging/io/coders/tiflzw.h"

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/io/coders/giflzw.h"

namespace {

constexpr int kTifClear = 256;
constexpr int kTifEnd = 257;
constexpr int kTifFirstFree = 258;
constexpr int kTifCodes = 4096;
// No string is longer than the table has entries.
constexpr int kTifMaxString = kTifCodes;
constexpr std::size_t kTifOutputFlush = 65536;

struct TTifDecoder {
  const std::uint8_t* Data = nullptr;
  std::int64_t DataBits = 0;
  std::int64_t DataSize = 0;
  std::int64_t Bit = 0;
  int RowSize = 0;
  std::vector<std::uint8_t> Out;
  std::int64_t Used = 0;
  bool Delivered = false;
  bool Ended = false;
  int Next = kTifFirstFree;
  int Width = 9;
  int Prev = -1;
  std::uint16_t Prefix[kTifCodes];
  std::uint16_t Length[kTifCodes];
  std::uint8_t Suffix[kTifCodes];
  std::uint8_t First[kTifCodes];

  // Decodes until Out holds `size` bytes or the data ends; false on a bad
  // code. The state lives in locals while it runs: stores through the byte
  // output would otherwise make the compiler reload every field per code.
  bool Run(std::int64_t size) {
    std::uint8_t* const out = Out.data();
    const std::uint8_t* const data = Data;
    const std::int64_t dataBits = DataBits, dataSize = DataSize;
    std::int64_t used = Used, bit = Bit;
    int width = Width, next = Next, prev = Prev;
    bool ok = true;
    while (used < size) {
      if (bit + width > dataBits) {
        Ended = true;
        break;
      }
      const std::int64_t at = bit >> 3;
      std::uint32_t v = 0;
      if (at + 3 <= dataSize)
        v = std::uint32_t(data[at]) << 16 | std::uint32_t(data[at + 1]) << 8 | data[at + 2];
      else
        for (int i = 0; i < 3; ++i) v = v << 8 | (at + i < dataSize ? data[at + i] : 0u);
      const int code = int((v << (bit & 7) & 0xFFFFFF) >> (24 - width));
      bit += width;
      if (code == kTifClear) {
        // The next code starts from the initial table and adds nothing.
        next = kTifFirstFree;
        width = 9;
        prev = -1;
        continue;
      }
      if (code == kTifEnd) {
        Ended = true;
        break;
      }
      int added = -1;
      if (code < next) {
        // A strip that does not begin with a clear code starts from the
        // initial table, as the first code after a clear would.
        if (prev >= 0) added = prev;
      } else if (code == next && prev >= 0) {
        added = prev;
      } else {
        ok = false;
        break;
      }
      if (added >= 0) {
        // The last entry is never used: the table counts as full there.
        if (next >= kTifCodes - 1) {
          ok = false;
          break;
        }
        // The new string is the previous one and the first byte of this
        // code's string, which for code == next is the previous one's.
        const std::uint8_t first = code < next ? First[code] : First[added];
        Prefix[next] = std::uint16_t(added);
        Suffix[next] = first;
        First[next] = First[added];
        Length[next] = std::uint16_t(Length[added] + 1);
        ++next;
        if (next == 511)
          width = 10;
        else if (next == 1023)
          width = 11;
        else if (next == 2047)
          width = 12;
      }
      if (code < 256) {
        out[used++] = std::uint8_t(code);
      } else {
        const int n = Length[code];
        std::uint8_t* const from = out + used;
        std::uint8_t* p = from + n;
        for (int c = code; p > from; c = Prefix[c]) *--p = Suffix[c];
        used += n;
      }
      prev = code;
    }
    Used = used;
    Bit = bit;
    Width = width;
    Next = next;
    Prev = prev;
    return ok;
  }
};

// The code writer's state, copied into locals while a row is coded so that
// stores of output bytes do not make the compiler reload it per code.
struct TTifBits {
  std::uint32_t Accum = 0;
  int Bits = 0;
  int Width = 9;
  int MaxCode = 511;
  bool ClearFlag = false;
};

// Appends `code` at the current width, then widens after the code that
// fills the width, or narrows after a clear code.
inline void TifPutCode(TTifBits& s, std::uint8_t*& out, int code, int next) {
  s.Accum |= std::uint32_t(code) << (32 - s.Bits - s.Width);
  s.Bits += s.Width;
  while (s.Bits >= 8) {
    *out++ = std::uint8_t(s.Accum >> 24);
    s.Accum <<= 8;
    s.Bits -= 8;
  }
  if (s.ClearFlag) {
    s.Width = 9;
    s.MaxCode = 511;
    s.ClearFlag = false;
  } else if (next >= s.MaxCode && s.Width < 12) {
    ++s.Width;
    s.MaxCode = s.Width == 12 ? kTifCodes - 1 : (1 << s.Width) - 1;
  }
}

struct TTifEncoder {
  TLzwHashTable Hash;
  TStream* Stream = nullptr;
  TTifBits Coder;
  int Next = kTifFirstFree;
  int Prefix = -1;
  // Output bytes not yet written; a row's codes may pass the flush size by
  // at most two bytes a code before the check after each one.
  std::uint8_t Out[kTifOutputFlush + 16];
  std::size_t Used = 0;

  void Flush() {
    if (Used) Stream->Write(Out, std::int64_t(Used));
    Used = 0;
  }
  void Output(int code) {
    std::uint8_t* out = Out + Used;
    TifPutCode(Coder, out, code, Next);
    if (code == kTifEnd && Coder.Bits > 0) {
      *out++ = std::uint8_t(Coder.Accum >> 24);
      Coder.Accum = 0;
      Coder.Bits = 0;
    }
    Used = std::size_t(out - Out);
    if (Used >= kTifOutputFlush) Flush();
  }
  void Take(const std::uint8_t* row, int n) {
    int x = 0;
    if (Prefix < 0) {
      if (n <= 0) return;
      Prefix = row[x++];
    }
    TTifBits s = Coder;
    int prefix = Prefix, next = Next;
    std::uint8_t* out = Out + Used;
    std::uint8_t* const flushAt = Out + kTifOutputFlush;
    for (; x < n; ++x) {
      const int c = row[x];
      int slot = 0;
      const int code = Hash.Find(prefix, c, slot);
      if (code >= 0) {
        prefix = code;
        continue;
      }
      TifPutCode(s, out, prefix, next);
      if (next > kTifCodes - 3) {
        Hash.Clear();
        next = kTifFirstFree;
        s.ClearFlag = true;
        TifPutCode(s, out, kTifClear, next);
      } else {
        Hash.Store(slot, prefix, c, next++);
      }
      prefix = c;
      if (out >= flushAt) {
        Used = std::size_t(out - Out);
        Flush();
        out = Out;
      }
    }
    Coder = s;
    Prefix = prefix;
    Next = next;
    Used = std::size_t(out - Out);
  }
};

}  // namespace

void* TiffLzwDecode(const void* Data, std::int64_t DataSize, int Size, void** State) {
  if (!State) return nullptr;
  auto* d = static_cast<TTifDecoder*>(*State);
  if (!Data) {
    delete d;
    *State = nullptr;
    return nullptr;
  }
  if (!d) {
    if (Size <= 0 || DataSize < 0) return nullptr;
    d = new TTifDecoder;
    *State = d;
    d->Data = static_cast<const std::uint8_t*>(Data);
    d->DataSize = DataSize;
    d->DataBits = DataSize * 8;
    d->RowSize = Size;
    d->Out.resize(std::size_t(Size) + kTifMaxString);
    for (int i = 0; i < 256; ++i) {
      d->Prefix[i] = 0;
      d->Length[i] = 1;
      d->Suffix[i] = std::uint8_t(i);
      d->First[i] = std::uint8_t(i);
    }
  }
  const std::int64_t size = d->RowSize;
  if (d->Delivered) {
    const std::int64_t surplus = d->Used - size;
    std::memmove(d->Out.data(), d->Out.data() + size, std::size_t(surplus));
    d->Used = surplus;
  }
  d->Delivered = true;
  if (!d->Ended && !d->Run(size)) return nullptr;
  if (d->Used < size) {
    std::memset(d->Out.data() + d->Used, 0, std::size_t(size - d->Used));
    d->Used = size;
  }
  return d->Out.data();
}

void TiffLzwEncode(const void* Row, int Size, TStream* Stream, void** State) {
  if (!State) return;
  auto* e = static_cast<TTifEncoder*>(*State);
  if (!e) {
    e = new TTifEncoder;
    *State = e;
    e->Stream = Stream;
    e->Hash.Clear();
    e->Output(kTifClear);
  }
  if (Row) {
    if (Size > 0) e->Take(static_cast<const std::uint8_t*>(Row), Size);
    return;
  }
  if (e->Prefix >= 0) e->Output(e->Prefix);
  e->Output(kTifEnd);
  e->Flush();
  delete e;
  *State = nullptr;
}
