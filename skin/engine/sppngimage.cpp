// PNG chunk framing, the chunk types' own checks and the registry.
#include "skin/engine/sppngimage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/rtl/files/Streams.h"
#include "skin/engine/spzlibcompress.h"

// An out-of-range index gives null.
void* TspPngPointerList::Item(int index) const {
  return index >= 0 && index < Count() ? items_[std::size_t(index)] : nullptr;
}

// An out-of-range index is ignored.
void TspPngPointerList::SetItem(int index, void* item) {
  if (index >= 0 && index < Count()) items_[std::size_t(index)] = item;
}

// Searches from the end, so only the last occurrence of a repeated pointer is removed; an absent
// pointer changes nothing.
void TspPngPointerList::Remove(void* item) {
  for (std::size_t i = items_.size(); i-- > 0;)
    if (items_[i] == item) {
      items_.erase(items_.begin() + std::ptrdiff_t(i));
      return;
    }
}

// Negative sizes become 0; added slots hold null.
void TspPngPointerList::SetSize(int size) { items_.resize(std::size_t(std::max(size, 0)), nullptr); }

// ---- CRC and byte order ------------------------------------------------------

std::uint32_t PngCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  // Table for the reflected CRC-32 with polynomial 0xEDB88320, built once on the first call.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Inverting on entry and on exit lets results be chained: PngCrc(PngCrc(0, a), b) equals the CRC
  // of a followed by b. LoadFromStream uses this to cover the type and then the data. A start
  // value of 0 begins a new CRC.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

namespace {

// PNG stores its integers big-endian.
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// A short read counts as a failure; every chunk read goes through this.
bool ReadExactly(TStream& s, void* buffer, std::int64_t count) { return s.Read(buffer, count) == count; }

}  // namespace

// ---- Base chunk -------------------------------------------------------------------

std::string TspPngLayer::TypeName() const {
  // A chunk class is named as the prefix plus its four-letter type, so TspPngLayerIHDR gives IHDR.
  // The plain base class gives UnknownType, the type it was created for. A name of any other form
  // gives an empty string, which LoadFromStream and SaveToStream reject.
  static const std::string kPrefix = "TspPngLayer";
  const std::string name = ClassName();
  if (name == kPrefix) return UnknownType;
  if (name.size() != kPrefix.size() + 4 || name.compare(0, kPrefix.size(), kPrefix) != 0) return "";
  return name.substr(kPrefix.size());
}

// Data is cleared first, so every failing path leaves the chunk without bytes; the stream is left
// after whatever was read.
bool TspPngLayer::LoadFromStream(TStream& stream, std::uint32_t length) {
  Data.clear();
  const std::string type = TypeName();
  if (type.size() != 4 || length > kMaxPngChunkBytes) return false;
  // Never allocate more than the stream can still give.
  const std::int64_t left = stream.Size() - stream.Position();
  // The 4 is the CRC that follows the data. Example: with 100 bytes left in the stream, a declared
  // length of 97 fails without allocating or reading.
  if (std::int64_t(length) + 4 > left) return false;
  std::vector<std::uint8_t> data(length);
  std::uint8_t crcBytes[4];
  if (!ReadExactly(stream, data.data(), length) || !ReadExactly(stream, crcBytes, 4)) return false;
  // The CRC covers the type and the data, not the length field.
  std::uint32_t crc = PngCrc(0, reinterpret_cast<const std::uint8_t*>(type.data()), 4);
  crc = PngCrc(crc, data.data(), data.size());
  if (crc != Be32(crcBytes)) return false;
  Data = std::move(data);
  // Parse turns the bytes into the chunk's fields; a rejected chunk is reported as a failure and
  // loses its bytes.
  if (!Parse()) {
    Data.clear();
    return false;
  }
  return true;
}

bool TspPngLayer::SaveToStream(TStream& stream) {
  const std::string type = TypeName();
  if (type.size() != 4) return false;
  // Build runs first, so the bytes written reflect the current fields.
  Build();
  if (Data.size() > kMaxPngChunkBytes) return false;
  std::vector<std::uint8_t> out;
  out.reserve(Data.size() + 12);
  // The layout is length, type, data, then a CRC over type and data: twelve bytes besides the
  // data.
  PutBe32(out, std::uint32_t(Data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), Data.begin(), Data.end());
  PutBe32(out, PngCrc(0, out.data() + 4, Data.size() + 4));
  return stream.Write(out.data(), std::int64_t(out.size())) == std::int64_t(out.size());
}

// Only chunks of the same class are copied; assigning a chunk to itself succeeds without doing
// anything.
bool TspPngLayer::Assign(const TspPngLayer& source) {
  if (&source == this) return true;
  if (source.ClassName() != ClassName()) return false;
  // The source's fields may be newer than its bytes.
  const_cast<TspPngLayer&>(source).Build();
  Data = source.Data;
  UnknownType = source.UnknownType;
  // Re-parsing fills this chunk's fields from the copied bytes and gives the result.
  return Parse();
}

// ---- Chunk types ---------------------------------------------------------------------

bool TspPngLayerIHDR::Parse() {
  // IHDR must be exactly 13 bytes: big-endian width and height, then five one-byte fields.
  if (Data.size() != 13) return false;
  Width = Be32(&Data[0]);
  Height = Be32(&Data[4]);
  BitDepth = Data[8];
  ColorType = Data[9];
  CompressionMethod = Data[10];
  FilterMethod = Data[11];
  InterlaceMethod = Data[12];
  // Width and height are unsigned, so only the upper bound of 65535 is checked. Compression must
  // be 0 and interlace 0 or 1; BitDepth, ColorType and FilterMethod are not checked here.
  return Width <= 65535 && Height <= 65535 && CompressionMethod == 0 && InterlaceMethod <= 1;
}

void TspPngLayerIHDR::Build() {
  Data.clear();
  PutBe32(Data, Width);
  PutBe32(Data, Height);
  Data.insert(Data.end(), {BitDepth, ColorType, CompressionMethod, FilterMethod, InterlaceMethod});
}

bool TspPngLayergAMA::Parse() {
  if (Data.size() != 4) return false;
  Gamma = Be32(Data.data());
  if (Gamma != 0) {
    // Gamma is the stored value, the file gamma times 100000, and g is that gamma times 2.2.
    // Example: Gamma 100000 gives g = 2.2 and GammaTable[128] = round(255 * (128/255)^(1/2.2)),
    // about 186. A Gamma of 0 leaves both tables as they were.
    const double g = double(Gamma) / 100000.0 * 2.2;
    for (int i = 0; i < 256; ++i) {
      GammaTable[i] = std::uint8_t(std::clamp(std::nearbyint(255.0 * std::pow(i / 255.0, 1.0 / g)), 0.0, 255.0));
      InverseTable[i] = std::uint8_t(std::clamp(std::nearbyint(255.0 * std::pow(i / 255.0, g)), 0.0, 255.0));
    }
  }
  return true;
}

void TspPngLayergAMA::Build() {
  Data.clear();
  PutBe32(Data, Gamma);
}

// Index of the only entry below 255, or -1 when there is none or more than one: {255, 0, 255}
// gives 1 and {0, 0} gives -1.
int TspPngLayertRNS::SingleTransparentEntry() const {
  int found = -1;
  for (std::size_t i = 0; i < Data.size(); ++i)
    if (Data[i] != 255) {
      if (found >= 0) return -1;
      found = int(i);
    }
  return found;
}

// pHYs is exactly 9 bytes: two big-endian pixels-per-unit values and a unit byte.
bool TspPngLayerpHYs::Parse() {
  if (Data.size() != 9) return false;
  PPUnitX = Be32(&Data[0]);
  PPUnitY = Be32(&Data[4]);
  Unit = Data[8];
  return true;
}

void TspPngLayerpHYs::Build() {
  Data.clear();
  PutBe32(Data, PPUnitX);
  PutBe32(Data, PPUnitY);
  Data.push_back(Unit);
}

bool TspPngLayertIME::Parse() {
  if (Data.size() != 7) return false;
  // The year is two bytes, big-endian; the five remaining fields are single bytes, and no ranges
  // are checked.
  Year = std::uint16_t(Data[0] << 8 | Data[1]);
  Month = Data[2], Day = Data[3], Hour = Data[4], Minute = Data[5], Second = Data[6];
  return true;
}

void TspPngLayertIME::Build() {
  Data = {std::uint8_t(Year >> 8), std::uint8_t(Year), Month, Day, Hour, Minute, Second};
}

bool TspPngLayertEXt::Parse() {
  // The first zero byte ends the keyword, and everything after it, further zeros included, is the
  // text. A chunk with no zero byte is rejected.
  const auto zero = std::find(Data.begin(), Data.end(), std::uint8_t(0));
  if (zero == Data.end()) return false;
  Keyword.assign(Data.begin(), zero);
  Text.assign(zero + 1, Data.end());
  return true;
}

void TspPngLayertEXt::Build() {
  Data.assign(Keyword.begin(), Keyword.end());
  Data.push_back(0);
  Data.insert(Data.end(), Text.begin(), Text.end());
}

bool TspPngLayerzTXt::Parse() {
  const auto zero = std::find(Data.begin(), Data.end(), std::uint8_t(0));
  // After the keyword come a zero and then a compression-method byte that must be 0; the
  // compressed text starts after those two bytes.
  if (zero == Data.end() || zero + 1 == Data.end() || zero[1] != 0) return false;  // method 0: zlib
  Keyword.assign(Data.begin(), zero);
  TMemoryStream packed;
  const std::size_t start = std::size_t(zero - Data.begin()) + 2;
  packed.WriteBuffer(Data.data() + start, std::int64_t(Data.size() - start));
  packed.Seek(0, soBeginning);
  Text.clear();
  // Inflates in 4096-byte pieces and stops as soon as the text would exceed kMaxPngTextBytes, so a
  // small chunk cannot expand without limit. A zlib error rejects the chunk.
  try {
    TDecompressionStream inflate(packed);
    char buffer[4096];
    for (;;) {
      const std::int64_t n = inflate.Read(buffer, sizeof buffer);
      if (n <= 0) break;
      if (Text.size() + std::size_t(n) > kMaxPngTextBytes) return false;
      Text.append(buffer, std::size_t(n));
    }
  } catch (const EZlibError&) {
    return false;
  }
  return true;
}

void TspPngLayerzTXt::Build() {
  // The block destroys the compressor, after Finish, before packed's bytes are read below.
  TMemoryStream packed;
  {
    TCompressionStream deflate(TCompressionLevel::clMax, packed);
    // An empty text is stored as a single space, so it reads back as a single space.
    const std::string text = Text.empty() ? std::string(" ") : Text;
    deflate.WriteBuffer(text.data(), std::int64_t(text.size()));
    deflate.Finish();
  }
  Data.assign(Keyword.begin(), Keyword.end());
  Data.push_back(0);
  Data.push_back(0);
  const auto* p = static_cast<const std::uint8_t*>(packed.Memory());
  Data.insert(Data.end(), p, p + packed.Size());
}

// ---- Registry ------------------------------------------------------------------------

namespace {

// order keeps the registration order for RegisteredPngLayers; factories maps a type to its
// factory.
struct TRegistry {
  std::vector<std::string> order;
  std::map<std::string, TspPngLayerFactory> factories;
};

template <class T>
TspPngLayerFactory Factory() {
  return [](void* owner) -> std::unique_ptr<TspPngLayer> { return std::make_unique<T>(owner); };
}

TRegistry& Registry() {
  // Built once, on first use, holding the ten built-in chunk types.
  static TRegistry r = [] {
    TRegistry reg;
    auto add = [&reg](const char* type, TspPngLayerFactory f) {
      reg.order.push_back(type);
      reg.factories[type] = std::move(f);
    };
    add("IEND", Factory<TspPngLayerIEND>());
    add("IHDR", Factory<TspPngLayerIHDR>());
    add("IDAT", Factory<TspPngLayerIDAT>());
    add("PLTE", Factory<TspPngLayerPLTE>());
    add("gAMA", Factory<TspPngLayergAMA>());
    add("tRNS", Factory<TspPngLayertRNS>());
    add("pHYs", Factory<TspPngLayerpHYs>());
    add("tIME", Factory<TspPngLayertIME>());
    add("tEXt", Factory<TspPngLayertEXt>());
    add("zTXt", Factory<TspPngLayerzTXt>());
    return reg;
  }();
  return r;
}

// The standard eight-byte PNG file signature.
const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

// Replacing a registered type keeps its place in the order; a new type is appended.
void RegisterPngLayer(const std::string& type, TspPngLayerFactory factory) {
  TRegistry& r = Registry();
  if (!r.factories.count(type)) r.order.push_back(type);
  r.factories[type] = std::move(factory);
}

std::vector<std::string> RegisteredPngLayers() { return Registry().order; }

// A type with no factory gets a plain TspPngLayer that remembers the type, so TypeName reports it.
std::unique_ptr<TspPngLayer> CreatePngLayer(const std::string& type, void* owner) {
  const TRegistry& r = Registry();
  auto it = r.factories.find(type);
  if (it != r.factories.end()) return it->second(owner);
  auto plain = std::make_unique<TspPngLayer>(owner);
  plain->UnknownType = type;
  return plain;
}

// Chunks are appended to chunks, which is never cleared; on failure the chunks read so far stay in
// it. Success needs the signature, then chunks ending with IEND; a stream that ends first fails.
bool ReadPngChunks(TStream& stream, std::vector<std::unique_ptr<TspPngLayer>>& chunks, void* owner) {
  std::uint8_t signature[8];
  if (!ReadExactly(stream, signature, 8) || std::memcmp(signature, kSignature, 8) != 0) return false;
  for (;;) {
    std::uint8_t head[8];
    if (!ReadExactly(stream, head, 8)) return false;
    const std::uint32_t length = Be32(head);
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    for (char c : type)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    std::unique_ptr<TspPngLayer> chunk = CreatePngLayer(type, owner);
    if (!chunk->LoadFromStream(stream, length)) return false;
    chunks.push_back(std::move(chunk));
    if (type == "IEND") return true;
  }
}

// Writes the signature and then the chunks in order; the first failed write ends it with false.
// IEND is written only if the list holds it.
bool WritePngChunks(TStream& stream, const std::vector<std::unique_ptr<TspPngLayer>>& chunks) {
  if (stream.Write(kSignature, 8) != 8) return false;
  for (const auto& c : chunks)
    if (!c->SaveToStream(stream)) return false;
  return true;
}
