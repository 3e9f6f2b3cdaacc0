// Builds small AVI files in memory for the video-file tests: one or more
// streams, their chunks in movi (optionally grouped in LIST rec), and an
// idx1 whose offsets count from movi or from the file's start, or none.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace avibuild {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline void PutId(Bytes& b, const char* id) { b.insert(b.end(), id, id + 4); }
inline void Chunk(Bytes& out, const char* id, const Bytes& data) {
  PutId(out, id);
  Put32(out, std::uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
}
inline Bytes List(const char* type, const Bytes& body) {
  Bytes data;
  PutId(data, type);
  data.insert(data.end(), body.begin(), body.end());
  Bytes out;
  Chunk(out, "LIST", data);
  return out;
}

// A 40-byte info header, then the colour table (B, G, R, 0 per entry) or
// the masks (red, green, blue) as given.
inline Bytes InfoHeader(int width, int height, int bits, std::uint32_t compression,
                        const std::vector<std::uint32_t>& tail = {}, std::uint32_t colorsUsed = 0) {
  Bytes b;
  Put32(b, 40);
  Put32(b, std::uint32_t(width));
  Put32(b, std::uint32_t(height));
  Put16(b, 1);
  Put16(b, std::uint32_t(bits));
  Put32(b, compression);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, colorsUsed);
  Put32(b, 0);
  for (std::uint32_t v : tail) Put32(b, v);
  return b;
}

struct Stream {
  const char* Type = "vids";
  const char* Handler = "\0\0\0\0";
  Bytes Format;  // strf
  std::uint32_t Scale = 1, Rate = 25;
  std::int64_t Length = -1;  // strh dwLength; -1: the number of frames
  std::string Name;          // strn, when not empty
  std::vector<Bytes> Frames;
  std::vector<bool> Keys;    // empty: every frame a key frame
};

enum class Index { FromMovi, FromFile, None };

struct Options {
  Index IndexKind = Index::FromMovi;
  bool Rec = false;   // each chunk in a LIST rec of its own
  bool Junk = false;  // an odd-sized JUNK chunk before movi
};

inline Bytes Build(const std::vector<Stream>& streams, const Options& options = {}) {
  Bytes strls;
  for (const Stream& s : streams) {
    Bytes strh;
    PutId(strh, s.Type);
    strh.insert(strh.end(), s.Handler, s.Handler + 4);
    Put32(strh, 0);  // flags
    Put32(strh, 0);  // priority, language
    Put32(strh, 0);  // initial frames
    Put32(strh, s.Scale);
    Put32(strh, s.Rate);
    Put32(strh, 0);  // start
    Put32(strh, std::uint32_t(s.Length < 0 ? s.Frames.size() : std::uint64_t(s.Length)));
    Put32(strh, 4096);        // suggested buffer size
    Put32(strh, 0xFFFFFFFF);  // quality
    Put32(strh, 0);           // sample size
    const int w = s.Format.size() >= 12 ? int(s.Format[4] | (s.Format[5] << 8)) : 0;
    const int h = s.Format.size() >= 12 ? int(s.Format[8] | (s.Format[9] << 8)) : 0;
    Put16(strh, 0);
    Put16(strh, 0);
    Put16(strh, std::uint32_t(w));
    Put16(strh, std::uint32_t(h));
    Bytes body;
    Chunk(body, "strh", strh);
    Chunk(body, "strf", s.Format);
    if (!s.Name.empty()) Chunk(body, "strn", Bytes(s.Name.begin(), s.Name.end() + 1));
    const Bytes strl = List("strl", body);
    strls.insert(strls.end(), strl.begin(), strl.end());
  }
  Bytes avih(56, 0);
  Bytes hdrlBody;
  Chunk(hdrlBody, "avih", avih);
  hdrlBody.insert(hdrlBody.end(), strls.begin(), strls.end());
  Bytes head;
  PutId(head, "AVI ");
  const Bytes hdrl = List("hdrl", hdrlBody);
  head.insert(head.end(), hdrl.begin(), hdrl.end());
  if (options.Junk) Chunk(head, "JUNK", Bytes(13, 0x55));
  const std::uint32_t moviAt = std::uint32_t(8 + head.size() + 8);  // the movi type field in the file

  // Frames interleaved: frame i of every stream, stream by stream.
  struct Entry {
    std::string Id;
    std::uint32_t Flags, Offset, Size;
  };
  std::vector<Entry> entries;
  Bytes movi;
  std::size_t most = 0;
  for (const Stream& s : streams) most = std::max(most, s.Frames.size());
  for (std::size_t i = 0; i < most; ++i) {
    for (std::size_t n = 0; n < streams.size(); ++n) {
      const Stream& s = streams[n];
      if (i >= s.Frames.size()) continue;
      char id[5];
      std::snprintf(id, sizeof id, "%02d%s", int(n), std::string(s.Type) == "vids" ? "dc" : "wb");
      Bytes c;
      Chunk(c, id, s.Frames[i]);
      if (options.Rec) c = List("rec ", c);
      const std::uint32_t at = std::uint32_t(4 + movi.size() + (options.Rec ? 12 : 0));
      const bool key = s.Keys.empty() || s.Keys[i];
      entries.push_back({id, key ? 0x10u : 0u, at, std::uint32_t(s.Frames[i].size())});
      movi.insert(movi.end(), c.begin(), c.end());
    }
  }
  Bytes riff = head;
  const Bytes moviList = List("movi", movi);
  riff.insert(riff.end(), moviList.begin(), moviList.end());
  if (options.IndexKind != Index::None) {
    Bytes idx;
    for (const Entry& e : entries) {
      PutId(idx, e.Id.c_str());
      Put32(idx, e.Flags);
      Put32(idx, e.Offset + (options.IndexKind == Index::FromFile ? moviAt : 0));
      Put32(idx, e.Size);
    }
    Chunk(riff, "idx1", idx);
  }
  Bytes file;
  PutId(file, "RIFF");
  Put32(file, std::uint32_t(riff.size()));
  file.insert(file.end(), riff.begin(), riff.end());
  return file;
}

// A temporary file holding the bytes, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes) {
    char name[] = "/tmp/lumiqa-avi-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0) {
      path_ = name;
      const ssize_t written = ::write(fd, bytes.data(), bytes.size());
      (void)written;
      ::close(fd);
    }
  }
  ~TempFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace avibuild
