#include "platform/sys/AviFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/sys/AviFrames.h"

namespace {

constexpr FOURCC kAviRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kAviList = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC kAviForm = mmioFOURCC('A', 'V', 'I', ' ');
constexpr FOURCC kAviHdrl = mmioFOURCC('h', 'd', 'r', 'l');
constexpr FOURCC kAviStrl = mmioFOURCC('s', 't', 'r', 'l');
constexpr FOURCC kAviStrh = mmioFOURCC('s', 't', 'r', 'h');
constexpr FOURCC kAviStrf = mmioFOURCC('s', 't', 'r', 'f');
constexpr FOURCC kAviStrn = mmioFOURCC('s', 't', 'r', 'n');
constexpr FOURCC kAviMovi = mmioFOURCC('m', 'o', 'v', 'i');
constexpr FOURCC kAviRec = mmioFOURCC('r', 'e', 'c', ' ');
constexpr FOURCC kAviIdx1 = mmioFOURCC('i', 'd', 'x', '1');

// The header list is read whole; real ones are a few kilobytes.
constexpr std::uint64_t kAviMaxHeaderList = 16u << 20;
// Two digits name a stream in chunk ids.
constexpr int kAviMaxStreams = 100;
// An index past this (four million frames) is read only this far, and a
// walk of movi stops after as many frames.
constexpr std::uint64_t kAviMaxIndex = 64u << 20;
// Chunks without data only repeat the frame before them: a walk that finds
// more of them than chunks with data, by this many, ends there, so a movi
// list of nothing but empty chunks is not walked header by header.
constexpr std::uint64_t kAviMostSpareEmpty = 4096;
// A walk reads the file a block at a time, not a chunk header at a time.
constexpr std::size_t kAviWalkBlock = 64 * 1024;
constexpr std::uint64_t kAviDefaultMaxPixels = std::uint64_t(1) << 26;
std::atomic<std::uint64_t> aviMaxPixels{kAviDefaultMaxPixels};
std::atomic<int> aviInitCount{0};

DWORD AviU32(const Byte* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }
Word AviU16(const Byte* p) { return Word(p[0] | (p[1] << 8)); }

// Where a frame's data lies in the file.
struct TAviChunk {
  std::uint64_t Offset = 0;  // of the chunk's header (id, size)
  std::uint32_t Size = 0;    // of its data
  bool Key = false;
  bool Bad = false;  // the index points outside movi: the frame cannot be read
};

struct TAviStreamData {
  DWORD Handler = 0;
  Byte Header[64] = {};  // strh, zero-extended
  std::vector<Byte> Format;
  std::string Name;
  std::vector<TAviChunk> Chunks;
};

// "00db", "00dc": the two digits of a stream, then "db" or "dc".
int AviChunkStream(FOURCC id) {
  const int a = int(id & 0xFF) - '0', b = int((id >> 8) & 0xFF) - '0';
  if (a < 0 || a > 9 || b < 0 || b > 9) return -1;
  const FOURCC kind = id >> 16;
  if (kind != (mmioFOURCC('d', 'b', 0, 0) & 0xFFFF) && kind != (mmioFOURCC('d', 'c', 0, 0) & 0xFFFF)) return -1;
  return a * 10 + b;
}

}  // namespace

struct TAviFile {
  std::atomic<ULONG> Refs{1};
  int Fd = -1;
  std::uint64_t FileSize = 0;
  std::vector<TAviStreamData> Streams;

  ~TAviFile() {
    if (Fd >= 0) ::close(Fd);
  }

  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
    if (offset > FileSize || count > FileSize - offset) return false;
    auto* p = static_cast<Byte*>(buffer);
    while (count) {
      const ssize_t n = ::pread(Fd, p, count, off_t(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      offset += std::uint64_t(n);
      count -= std::size_t(n);
    }
    return true;
  }
  // The id and size of the chunk at offset, which must fit before end.
  bool ChunkAt(std::uint64_t offset, std::uint64_t end, FOURCC& id, std::uint32_t& size) const {
    Byte h[8];
    if (offset > end || end - offset < 8 || !ReadAt(offset, h, 8)) return false;
    id = AviU32(h);
    size = AviU32(h + 4);
    return true;
  }
  // Reads count bytes at offset (before end) through block, which keeps the
  // blockSize bytes from blockAt and is refilled from offset when they do
  // not hold the range.
  bool ReadThrough(std::uint64_t offset, std::uint64_t end, std::size_t count, Byte* out, std::vector<Byte>& block,
                   std::uint64_t& blockAt, std::size_t& blockSize) const {
    if (offset > end || end - offset < count) return false;
    if (offset < blockAt || offset - blockAt + count > blockSize) {
      const std::size_t want = std::size_t(std::min<std::uint64_t>(block.size(), end - offset));
      if (want < count || !ReadAt(offset, block.data(), want)) return false;
      blockAt = offset;
      blockSize = want;
    }
    std::memcpy(out, block.data() + (offset - blockAt), count);
    return true;
  }
  bool Parse();
  void ParseHeaderList(const std::vector<Byte>& list);
  bool ReadIndex(std::uint64_t at, std::uint64_t size, std::uint64_t moviData, std::uint64_t moviEnd);
  void ScanMovi(std::uint64_t from, std::uint64_t end);
};

struct TAviStream {
  std::atomic<ULONG> Refs{1};
  TAviFile* File = nullptr;
  const TAviStreamData* Data = nullptr;
  AVISTREAMINFOA Info;
};

struct TAviGetFrame {
  TAviStream* Stream = nullptr;
  TAviFrameDecoder Decoder;
  std::vector<Byte> Buffer;
  // For each frame, the last frame at or before it with data (-1: none),
  // and for each, the key frame its decoding starts from.
  std::vector<std::int64_t> LastWithData;
  std::vector<std::int64_t> StartKey;
  // The frame whose picture the decoder holds; -1 for none.
  std::int64_t Current = -1;
};

namespace {

// A bounds-checked walk over chunks in memory.
struct TAviListWalk {
  const Byte* Data;
  std::size_t Size;
  std::size_t Pos;
  FOURCC Id = 0;
  const Byte* Body = nullptr;
  std::size_t BodySize = 0;
  // The next chunk; a chunk running past the end is cut to it.
  bool Next() {
    if (Pos > Size || Size - Pos < 8) return false;
    Id = AviU32(Data + Pos);
    const std::uint64_t size = AviU32(Data + Pos + 4);
    Body = Data + Pos + 8;
    BodySize = std::size_t(std::min<std::uint64_t>(size, Size - Pos - 8));
    Pos += 8 + BodySize + (BodySize & 1);
    return true;
  }
};

}  // namespace

void TAviFile::ParseHeaderList(const std::vector<Byte>& list) {
  TAviListWalk walk{list.data(), list.size(), 4};
  while (walk.Next()) {
    if (walk.Id != kAviList || walk.BodySize < 4 || AviU32(walk.Body) != kAviStrl) continue;
    if (Streams.size() >= std::size_t(kAviMaxStreams)) break;
    TAviStreamData stream;
    TAviListWalk inner{walk.Body, walk.BodySize, 4};
    bool haveHeader = false;
    while (inner.Next()) {
      if (inner.Id == kAviStrh && !haveHeader) {
        // The frame rectangle ends the header; old writers leave it out.
        if (inner.BodySize < 48) continue;
        std::memcpy(stream.Header, inner.Body, std::min<std::size_t>(inner.BodySize, sizeof stream.Header));
        haveHeader = true;
      } else if (inner.Id == kAviStrf && stream.Format.empty()) {
        stream.Format.assign(inner.Body, inner.Body + inner.BodySize);
      } else if (inner.Id == kAviStrn && stream.Name.empty()) {
        const auto* end = static_cast<const Byte*>(std::memchr(inner.Body, 0, inner.BodySize));
        stream.Name.assign(reinterpret_cast<const char*>(inner.Body), end ? end - inner.Body : inner.BodySize);
      }
    }
    // A list without a header still takes its number in the chunk ids.
    Streams.push_back(std::move(stream));
  }
}

bool TAviFile::ReadIndex(std::uint64_t at, std::uint64_t size, std::uint64_t moviData, std::uint64_t moviEnd) {
  std::vector<Byte> index(std::size_t(std::min(size, kAviMaxIndex) / 16 * 16));
  if (index.empty() || !ReadAt(at, index.data(), index.size())) return false;
  // Offsets count from the movi list's type field, or, in some writers'
  // files, from the file's start: the first entry that names a frame shows
  // which, as its chunk's id must be there.
  std::uint64_t base = 0;
  bool found = false;
  for (std::size_t i = 0; i < index.size() && !found; i += 16) {
    const FOURCC id = AviU32(&index[i]);
    if (AviChunkStream(id) < 0) continue;
    const std::uint64_t offset = AviU32(&index[i + 8]);
    FOURCC there = 0;
    std::uint32_t ignored = 0;
    if (ChunkAt(moviData + offset, moviEnd, there, ignored) && there == id) {
      base = moviData;
    } else if (ChunkAt(offset, moviEnd, there, ignored) && there == id && offset >= moviData) {
      base = 0;
    } else {
      return false;
    }
    found = true;
  }
  if (!found) return false;
  for (std::size_t i = 0; i < index.size(); i += 16) {
    const FOURCC id = AviU32(&index[i]);
    const int stream = AviChunkStream(id);
    if (stream < 0 || std::size_t(stream) >= Streams.size()) continue;
    TAviChunk chunk;
    chunk.Offset = base + AviU32(&index[i + 8]);
    chunk.Size = AviU32(&index[i + 12]);
    chunk.Key = (AviU32(&index[i + 4]) & AVIIF_KEYFRAME) != 0;
    // An entry that points outside the movi list keeps its place, so later
    // frames keep their numbers, but gives no frame.
    chunk.Bad = chunk.Offset < moviData || chunk.Offset > moviEnd || moviEnd - chunk.Offset < 8 ||
                chunk.Size > moviEnd - chunk.Offset - 8;
    Streams[std::size_t(stream)].Chunks.push_back(chunk);
  }
  return true;
}

void TAviFile::ScanMovi(std::uint64_t from, std::uint64_t end) {
  std::vector<Byte> block(kAviWalkBlock);
  std::uint64_t blockAt = 0;
  std::size_t blockSize = 0;
  std::uint64_t pos = from;
  std::uint64_t found = 0, empty = 0, full = 0;
  Byte h[12];
  while (found < kAviMaxIndex / 16 && ReadThrough(pos, end, 8, h, block, blockAt, blockSize)) {
    const FOURCC id = AviU32(h);
    const std::uint32_t size = AviU32(h + 4);
    if (id == kAviList) {
      if (!ReadThrough(pos, end, 12, h, block, blockAt, blockSize)) break;
      // Frames grouped in rec lists are read as if they were not grouped.
      if (AviU32(h + 8) == kAviRec) {
        pos += 12;
        continue;
      }
    } else if (const int stream = AviChunkStream(id); stream >= 0 && std::size_t(stream) < Streams.size()) {
      TAviChunk chunk;
      chunk.Offset = pos;
      chunk.Size = std::uint32_t(std::min<std::uint64_t>(size, end - pos - 8));
      if (chunk.Size != 0)
        ++full;
      else if (++empty > full + kAviMostSpareEmpty)
        break;
      // Without an index nothing tells key frames: only the first is one.
      chunk.Key = Streams[std::size_t(stream)].Chunks.empty();
      Streams[std::size_t(stream)].Chunks.push_back(chunk);
      ++found;
    }
    pos += 8 + std::uint64_t(size) + (size & 1);
  }
}

bool TAviFile::Parse() {
  Byte head[12];
  if (!ReadAt(0, head, 12) || AviU32(head) != kAviRiff || AviU32(head + 8) != kAviForm) return false;
  // A RIFF size past the file's end is a recording cut short: read what is there.
  const std::uint64_t riffEnd = std::min<std::uint64_t>(8 + std::uint64_t(AviU32(head + 4)), FileSize);
  std::uint64_t pos = 12;
  std::uint64_t moviData = 0, moviEnd = 0, indexAt = 0, indexSize = 0;
  bool haveHeaders = false, haveMovi = false;
  FOURCC id = 0;
  std::uint32_t size = 0;
  while (ChunkAt(pos, riffEnd, id, size)) {
    const std::uint64_t body = pos + 8;
    const std::uint64_t bodyEnd = std::min<std::uint64_t>(body + size, riffEnd);
    if (id == kAviList && bodyEnd - body >= 4) {
      Byte type[4];
      if (!ReadAt(body, type, 4)) return false;
      if (AviU32(type) == kAviHdrl && !haveHeaders) {
        // The headers must be whole.
        if (body + size > riffEnd || size > kAviMaxHeaderList) return false;
        std::vector<Byte> list(size);
        if (!ReadAt(body, list.data(), list.size())) return false;
        ParseHeaderList(list);
        haveHeaders = true;
      } else if (AviU32(type) == kAviMovi && !haveMovi) {
        moviData = body;
        moviEnd = bodyEnd;
        haveMovi = true;
      }
    } else if (id == kAviIdx1 && indexSize == 0) {
      indexAt = body;
      indexSize = bodyEnd - body;
    }
    pos = body + std::uint64_t(size) + (size & 1);
  }
  if (!haveHeaders || !haveMovi || Streams.empty()) return false;
  if (!(indexSize && ReadIndex(indexAt, indexSize, moviData, moviEnd))) {
    for (TAviStreamData& s : Streams) s.Chunks.clear();
    ScanMovi(moviData + 4, moviEnd);
  }
  return true;
}

// ---- the calls ----------------------------------------------------------------------------

void AVIFileInit() { aviInitCount.fetch_add(1); }

void AVIFileExit() {
  int n = aviInitCount.load();
  while (n > 0 && !aviInitCount.compare_exchange_weak(n, n - 1)) {
  }
}

void AviSetMaxFramePixels(std::uint64_t pixels) { aviMaxPixels.store(pixels ? pixels : kAviDefaultMaxPixels); }

HRESULT AVIFileOpenA(PAVIFILE* ppfile, const char* szFile, UINT uMode, const void* lpHandler) {
  if (!ppfile) return AVIERR_BADPARAM;
  *ppfile = nullptr;
  if (!szFile) return AVIERR_BADPARAM;
  if (uMode != OF_READ || lpHandler) return AVIERR_READONLY;
  // Never blocks on a FIFO or device: only regular files are read.
  int fd = -1;
  try {
    fd = OpenRegularFile(szFile);
  } catch (const EFOpenError&) {
    return AVIERR_FILEOPEN;
  }
  auto file = std::make_unique<TAviFile>();
  file->Fd = fd;
  struct stat st;
  if (::fstat(fd, &st) != 0) return AVIERR_FILEOPEN;
  file->FileSize = std::uint64_t(st.st_size);
  try {
    if (!file->Parse()) return AVIERR_BADFORMAT;
  } catch (const std::bad_alloc&) {
    return AVIERR_MEMORY;
  }
  *ppfile = file.release();
  return AVIERR_OK;
}

HRESULT AVIFileGetStream(PAVIFILE pfile, PAVISTREAM* ppavi, DWORD fccType, LONG_PTR lParam) {
  if (!ppavi) return AVIERR_BADPARAM;
  *ppavi = nullptr;
  if (!pfile || lParam < 0) return AVIERR_BADPARAM;
  LONG_PTR seen = 0;
  for (const TAviStreamData& data : pfile->Streams) {
    const DWORD type = AviU32(data.Header);
    if (type == 0 || (fccType != 0 && type != fccType)) continue;
    if (seen++ != lParam) continue;
    auto* s = new TAviStream;
    s->File = pfile;
    pfile->Refs.fetch_add(1);
    s->Data = &data;
    AVISTREAMINFOA& info = s->Info;
    const Byte* h = data.Header;
    info.fccType = AviU32(h);
    info.fccHandler = AviU32(h + 4);
    info.dwFlags = AviU32(h + 8);
    info.wPriority = AviU16(h + 12);
    info.wLanguage = AviU16(h + 14);
    info.dwInitialFrames = AviU32(h + 16);
    info.dwScale = AviU32(h + 20);
    info.dwRate = AviU32(h + 24);
    info.dwStart = AviU32(h + 28);
    info.dwLength = AviU32(h + 32);
    info.dwSuggestedBufferSize = AviU32(h + 36);
    info.dwQuality = AviU32(h + 40);
    info.dwSampleSize = AviU32(h + 44);
    info.rcFrame = RECT{std::int16_t(AviU16(h + 48)), std::int16_t(AviU16(h + 50)), std::int16_t(AviU16(h + 52)),
                        std::int16_t(AviU16(h + 54))};
    // The frames there are, never more than the header claims.
    const std::uint64_t located = data.Chunks.size();
    if (info.fccType == streamtypeVIDEO && (info.dwLength == 0 || info.dwLength > located))
      info.dwLength = DWORD(std::min<std::uint64_t>(located, 0x7FFFFFFF));
    std::strncpy(info.szName, data.Name.c_str(), sizeof info.szName - 1);
    *ppavi = s;
    return AVIERR_OK;
  }
  return AVIERR_NODATA;
}

HRESULT AVIStreamInfoA(PAVISTREAM pavi, AVISTREAMINFOA* psi, LONG lSize) {
  if (!pavi || !psi || lSize < 0) return AVIERR_BADPARAM;
  std::memcpy(psi, &pavi->Info, std::min<std::size_t>(std::size_t(lSize), sizeof(AVISTREAMINFOA)));
  return lSize < LONG(sizeof(AVISTREAMINFOA)) ? AVIERR_BUFFERTOOSMALL : AVIERR_OK;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM pavi, const void* lpbiWanted) {
  if (!pavi || pavi->Info.fccType != streamtypeVIDEO) return nullptr;
  const std::vector<Byte>& format = pavi->Data->Format;
  try {
    auto g = std::make_unique<TAviGetFrame>();
    if (!g->Decoder.Open(format.data(), format.size(), aviMaxPixels.load())) return nullptr;
    // The best display format is the one given.
    if (lpbiWanted && reinterpret_cast<std::uintptr_t>(lpbiWanted) != 1) {
      const auto* w = static_cast<const Byte*>(lpbiWanted);
      if (AviU16(w + 14) != g->Decoder.OutBitCount() || AviU32(w + 16) != 0) return nullptr;
    }
    const std::vector<TAviChunk>& chunks = pavi->Data->Chunks;
    const std::size_t n = std::min<std::size_t>(chunks.size(), pavi->Info.dwLength);
    g->LastWithData.resize(n);
    g->StartKey.resize(n);
    std::int64_t last = -1, key = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (chunks[i].Size || chunks[i].Bad) last = std::int64_t(i);
      if (chunks[i].Key && chunks[i].Size && !chunks[i].Bad) key = std::int64_t(i);
      g->LastWithData[i] = last;
      g->StartKey[i] = key;
    }
    g->Stream = pavi;
    pavi->Refs.fetch_add(1);
    return g.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// Reads frame i's chunk into the getter's buffer and decodes it.
bool AviDecodeChunk(TAviGetFrame& g, std::int64_t i, bool key) {
  const TAviChunk& chunk = g.Stream->Data->Chunks[std::size_t(i)];
  if (chunk.Bad) return false;
  const TAviFile& file = *g.Stream->File;
  FOURCC id = 0;
  std::uint32_t size = 0;
  if (!file.ChunkAt(chunk.Offset, file.FileSize, id, size) || AviChunkStream(id) < 0) return false;
  const std::size_t want = std::min<std::size_t>({chunk.Size, size, g.Decoder.MaxChunkBytes()});
  g.Buffer.resize(want);
  if (!file.ReadAt(chunk.Offset + 8, g.Buffer.data(), want)) return false;
  return g.Decoder.Decode(g.Buffer.data(), want, key);
}

}  // namespace

void* AVIStreamGetFrame(PGETFRAME pg, LONG lPos) {
  if (!pg || lPos < 0 || std::size_t(lPos) >= pg->LastWithData.size()) return nullptr;
  // An empty chunk shows the frame before it again.
  const std::int64_t target = pg->LastWithData[std::size_t(lPos)];
  if (target < 0) return nullptr;
  if (target == pg->Current) return const_cast<Byte*>(pg->Decoder.Dib());
  try {
    if (!pg->Decoder.Delta()) {
      pg->Current = -1;
      if (!AviDecodeChunk(*pg, target, true)) return nullptr;
    } else {
      // From the frame held when it lies between the key frame and the
      // target, else from the key frame.
      const std::int64_t key = pg->StartKey[std::size_t(target)];
      std::int64_t from = key;
      if (pg->Current >= key && pg->Current < target) from = pg->Current + 1;
      pg->Current = -1;
      if (from == key) pg->Decoder.Clear();
      for (std::int64_t i = from; i <= target; ++i) {
        const TAviChunk& chunk = pg->Stream->Data->Chunks[std::size_t(i)];
        if (chunk.Size == 0 && !chunk.Bad) continue;
        if (!AviDecodeChunk(*pg, i, pg->Stream->Data->Chunks[std::size_t(i)].Key)) return nullptr;
      }
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  pg->Current = target;
  return const_cast<Byte*>(pg->Decoder.Dib());
}

HRESULT AVIStreamGetFrameClose(PGETFRAME pg) {
  if (!pg) return AVIERR_BADPARAM;
  AVIStreamRelease(pg->Stream);
  delete pg;
  return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM pavi) {
  if (!pavi) return 0;
  const ULONG left = pavi->Refs.fetch_sub(1) - 1;
  if (left == 0) {
    AVIFileRelease(pavi->File);
    delete pavi;
  }
  return left;
}

ULONG AVIFileRelease(PAVIFILE pfile) {
  if (!pfile) return 0;
  const ULONG left = pfile->Refs.fetch_sub(1) - 1;
  if (left == 0) delete pfile;
  return left;
}

HRESULT AVISaveOptionsFree(int nStreams, LPAVICOMPRESSOPTIONS* plpOptions) {
  if (nStreams < 0 || (nStreams > 0 && !plpOptions)) return AVIERR_BADPARAM;
  for (int i = 0; i < nStreams; ++i) plpOptions[i] = nullptr;
  return AVIERR_OK;
}
