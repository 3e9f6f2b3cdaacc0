// Picture files from anywhere: what is not a regular file or not the class's
// format is refused before it is read, pictures past the budget before
// they are allocated, and saves never damage the file they replace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/jpeg/JPEGImage.h"
#include "platform/graphics/jpeg/JpegCodec.h"
#include "platform/graphics/metafile/Metafile.h"
#include "platform/graphics/Picture.h"
#include "platform/graphics/PictureTooLarge.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/rtl/files/Streams.h"
#include "tests/platform/graphics/BmpBuilder.h"
#include "tests/support/FifoWatch.h"
#include "tests/platform/graphics/jpeg/JpegTestSupport.h"

// After the project headers: libjpeg defines TRUE and FALSE as macros.
#include "tests/platform/graphics/jpeg/JpegRefEncode.h"

namespace {

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lumiqa_picfiles_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    SafeSaveFaults() = TSafeSaveFaults{};
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(bytes.size()));
    return Path(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string dir_;
};

struct Kind {
  const char* name;
  std::function<std::unique_ptr<TGraphic>()> make;
};
const Kind kKinds[] = {
    {"TBitmap", [] { return std::unique_ptr<TGraphic>(new TBitmap); }},
    {"TJPEGImage", [] { return std::unique_ptr<TGraphic>(new TJPEGImage); }},
    {"TIcon", [] { return std::unique_ptr<TGraphic>(new TIcon); }},
};

TEST_F(PictureFiles, RefusesWhatIsNotARegularFileBeforeOpeningIt) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  for (const Kind& k : kKinds) {
    for (const char* name : {"fifo", "folder", "missing"}) {
      SCOPED_TRACE(std::string(k.name) + " " + name);
      // A FIFO without a writer would block an open for reading for ever.
      EXPECT_THROW(k.make()->LoadFromFile(Path(name)), EFOpenError);
    }
  }
}

// Every kind, and the picture by extension, refuses a FIFO without a writer,
// a folder and the devices without waiting and before reading a byte.
TEST_F(PictureFiles, EveryKindRefusesFifosFoldersAndDevicesAtOnce) {
  const struct {
    const char* ext;
    std::function<void(const std::string&)> load;
  } loads[] = {
      {".bmp", [](const std::string& p) { TBitmap().LoadFromFile(p); }},
      {".jpg", [](const std::string& p) { TJPEGImage().LoadFromFile(p); }},
      {".ico", [](const std::string& p) { TIcon().LoadFromFile(p); }},
      {".wmf", [](const std::string& p) { TMetafile().LoadFromFile(p); }},
      {".emf", [](const std::string& p) { TPicture().LoadFromFile(p); }},
      {".bmp", [](const std::string& p) { TBitmap().LoadFromFile(p, TBmpReadLimits{1 << 20, 1 << 18}); }},
  };
  for (const auto& l : loads) {
    const std::string fifo = Path(std::string("fifo") + l.ext), folder = Path(std::string("folder") + l.ext);
    const std::string zero = Path(std::string("zero") + l.ext), null = Path(std::string("null") + l.ext);
    if (::access(fifo.c_str(), F_OK) != 0) {
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
      ASSERT_EQ(::symlink("/dev/null", null.c_str()), 0);
    }
    for (const std::string& path : {fifo, folder, zero, null}) {
      SCOPED_TRACE(path);
      testsupport::TFifoWatch watch({path}, "a picture's LoadFromFile on " + path);
      EXPECT_THROW(l.load(path), EFOpenError);
      watch.Stop();
      EXPECT_FALSE(watch.Unblocked());
    }
  }
}

TEST_F(PictureFiles, RefusesAnotherFormatFromTheFirstBytes) {
  // Far larger than anything a reader would hold in memory: only the first
  // bytes may be read.
  const std::string path = Write("huge.gif", {'G', 'I', 'F', '8', '9', 'a'});
  ASSERT_EQ(::truncate(path.c_str(), off_t(3) << 30), 0);
  const std::string empty = Write("empty", {});
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    EXPECT_THROW(k.make()->LoadFromFile(path), EInvalidGraphic);
    EXPECT_THROW(k.make()->LoadFromFile(empty), EInvalidGraphic);
  }
}

TEST_F(PictureFiles, LoadsEachFormatStraightFromTheFile) {
  TBitmap bmp(5, 3, pf24bit);
  std::uint8_t* row = static_cast<std::uint8_t*>(bmp.ScanLine(1));
  row[3] = 0x11, row[4] = 0x22, row[5] = 0x33;
  bmp.SaveToFile(Path("a.bmp"));
  TBitmap back;
  back.LoadFromFile(Path("a.bmp"));
  ASSERT_EQ(back.Width(), 5);
  const std::uint8_t* r = static_cast<const std::uint8_t*>(back.ScanLine(1));
  EXPECT_EQ(r[3], 0x11);
  EXPECT_EQ(r[5], 0x33);

  TJPEGImage jpg;
  jpg.Assign(&bmp);
  jpg.SaveToFile(Path("a.jpg"));
  TJPEGImage jback;
  jback.LoadFromFile(Path("a.jpg"));
  EXPECT_EQ(jback.Width(), 5);
  EXPECT_EQ(std::string(jback.Data().begin(), jback.Data().end()), Read(Path("a.jpg")));
}

TEST_F(PictureFiles, AFailedSaveLeavesTheOldFileByteForByte) {
  TBitmap bmp(64, 48, pf24bit);
  for (int y = 0; y < 48; ++y) {
    auto* p = static_cast<std::uint8_t*>(bmp.ScanLine(y));
    for (int x = 0; x < 64 * 3; ++x) p[x] = std::uint8_t(x * 7 + y * 13);
  }
  const std::vector<std::uint8_t> old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
  struct Fault {
    const char* name;
    std::function<void(TSafeSaveFaults&)> set;
  };
  const Fault faults[] = {
      {"full disk", [](TSafeSaveFaults& f) { f.DiskSpace = 100; }},
      {"sync", [](TSafeSaveFaults& f) { f.Sync = EIO; }},
      {"rename", [](TSafeSaveFaults& f) { f.Rename = EXDEV; }},
  };
  for (const Kind& k : {kKinds[0], kKinds[1]}) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(k.name) + ", " + f.name);
      const std::string path = Write("target", old);
      std::unique_ptr<TGraphic> g = k.make();
      g->Assign(&bmp);
      f.set(SafeSaveFaults());
      EXPECT_THROW(g->SaveToFile(path), EFCreateError);
      SafeSaveFaults() = TSafeSaveFaults{};
      EXPECT_EQ(Read(path), std::string(old.begin(), old.end()));
      // Nothing else is left in the folder.
      EXPECT_EQ(std::system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 1").c_str()), 0);
      g->SaveToFile(path);
      EXPECT_NE(Read(path), std::string(old.begin(), old.end()));
    }
  }
}

// A run-length file of a few bytes may claim any size: the budget and the
// GDI's widest bitmap are checked from its header, before allocating.
TEST_F(PictureFiles, BitmapHeadersPastTheBudgetOrTooWideAreInvalid) {
  struct Case {
    const char* name;
    int width, height;
  };
  const Case cases[] = {
      {"24000 x 24000 bytes, past 512 MiB", 24000, 24000},
      {"wider than the GDI allows", (1 << 20) + 1, 1},
      {"taller than the GDI allows", 1, (1 << 20) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout s;
    s.bits = 8;
    s.compression = BMP_RLE8;
    s.width = c.width;
    s.height = c.height;
    for (int i = 0; i < 256; ++i) s.palette.push_back({std::uint8_t(i), 0, 0, 0});
    s.pixels = {2, 7, 0, 1};
    const std::string path = Write("big.bmp", MakeBmp(s));
    TBitmap b;
    try {
      b.LoadFromFile(path);
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidGraphic&) {
    }
    EXPECT_TRUE(b.Empty());
    TMemoryStream m;
    m.LoadFromFile(path);
    EXPECT_THROW(b.LoadFromStream(m), EInvalidGraphic);
  }
  // The widest bitmap the GDI makes still loads.
  BmpLayout s;
  s.bits = 8;
  s.compression = BMP_RLE8;
  s.width = 1 << 20;
  s.height = 2;
  s.palette.resize(256);
  // Its data writes the bottom row, as a picture's must write a good part
  // of it.
  s.pixels.clear();
  for (int x = 0; x < s.width; x += 255) s.pixels.insert(s.pixels.end(), {255, 7});
  s.pixels.insert(s.pixels.end(), {0, 1});
  const std::string path = Write("wide.bmp", MakeBmp(s));
  TBitmap b;
  b.LoadFromFile(path);
  EXPECT_EQ(b.Width(), 1 << 20);
}

// ---- icons ----------------------------------------------------------------

// An icon file whose `count` entries all name one 8-bit run-length image of
// w x h (with its mask): three pixels of index 9, or every pixel when whole.
std::vector<std::uint8_t> SharedImageIcon(int count, int w, int h, bool whole = false) {
  std::vector<std::uint8_t> dib;
  Put(dib, 40, 4);
  Put(dib, std::uint32_t(w), 4);
  Put(dib, std::uint32_t(h * 2), 4);
  Put(dib, 1, 2);
  Put(dib, 8, 2);
  Put(dib, BMP_RLE8, 4);
  for (int i = 0; i < 5; ++i) Put(dib, 0, 4);
  for (int i = 0; i < 256; ++i) Put(dib, std::uint32_t(i) * 0x010101u, 4);
  for (int y = 0; y < (whole ? h : 1); ++y) {
    for (int x = 0; x < (whole ? w : 3); x += 255) dib.insert(dib.end(), {std::uint8_t(whole ? 255 : 3), 9});
    dib.insert(dib.end(), {0, 0});
  }
  dib.insert(dib.end(), {0, 1});
  dib.resize(dib.size() + std::size_t((w + 31) / 32 * 4) * std::size_t(h), 0);  // the mask
  std::vector<std::uint8_t> f;
  Put(f, 0, 2);
  Put(f, 1, 2);
  Put(f, std::uint32_t(count), 2);
  for (int i = 0; i < count; ++i) {
    Put(f, 0, 4);
    Put(f, 1, 2);
    Put(f, 8, 2);
    Put(f, dib.size(), 4);
    Put(f, 6 + 16 * std::uint32_t(count), 4);
  }
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

TEST(IconBudget, EntriesNamingOneImageShareItsDecode) {
  std::vector<std::uint8_t> file = SharedImageIcon(3, 40, 30);
  TIcon icon;
  icon.LoadFromBytes(file.data(), file.size());
  ASSERT_EQ(icon.ImageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const TIcon::Entry& e = icon.ImageEntry(i);
    EXPECT_EQ(e.Color.Width, 40);
    EXPECT_EQ(e.Color.Row(29)[2], 9);
    EXPECT_EQ(e.Color.Row(29)[3], 0);
    EXPECT_EQ(e.Color.Bits, icon.ImageEntry(0).Color.Bits);
    EXPECT_EQ(e.Mask.Width, 40);
  }
}

TEST(IconBudget, EveryDecodedImageCountsAgainstTheBudget) {
  // 8 MiB and its mask per entry: 256 of them are 2.25 GiB.
  std::vector<std::uint8_t> file = SharedImageIcon(256, 2048, 4096, true);
  TIcon icon;
  EXPECT_THROW(icon.LoadFromBytes(file.data(), file.size()), EInvalidGraphic);
  EXPECT_TRUE(icon.Empty());
  // Twelve of them fit.
  file = SharedImageIcon(12, 2048, 4096, true);
  icon.LoadFromBytes(file.data(), file.size());
  EXPECT_EQ(icon.ImageCount(), 12);
}

// ---- JPEG -----------------------------------------------------------------

std::vector<std::uint8_t> SmallJpeg(bool progressive) {
  TDibImage img;
  img.Allocate(24, 16, 24);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 72; ++x) img.Row(y)[x] = std::uint8_t(x * 3 + y * 9);
  TJpegEncodeOptions o;
  o.Progressive = progressive;
  return EncodeJpeg(img, o);
}

TEST(JpegBudget, RefusesDimensionsPastTheBudgetBeforeDecoding) {
  std::vector<std::uint8_t> data = SmallJpeg(false);
  for (std::size_t i = 0; i + 8 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xC0) {  // 20480 x 20480: 1.2 GB of pixels
      data[i + 5] = 0x50, data[i + 6] = 0x00;
      data[i + 7] = 0x50, data[i + 8] = 0x00;
      break;
    }
  ASSERT_EQ(ReadJpegInfo(data.data(), data.size()).Width, 20480);
  EXPECT_THROW(DecodeJpeg(data.data(), data.size()), EInvalidGraphic);
}

// A progressive grey file of noise (its scans far longer than the reader's
// block) whose frame header claims 13000 x 13000: the pixel rule refuses it
// from the header, having read no scan.
TEST(JpegBudget, ThePixelRuleRefusesAProgressiveFileFromItsFrameHeader) {
  std::vector<std::uint8_t> rows(std::size_t(640) * 640);
  std::uint32_t noise = 12345;
  for (std::uint8_t& v : rows) v = std::uint8_t((noise = noise * 1103515245u + 12345u) >> 24);
  TJpegEncodeOptions enc;
  enc.Progressive = true;
  enc.Grayscale = true;
  std::vector<std::uint8_t> data = EncodeJpegRows(rows.data(), 640, 640, 640, true, enc);
  ASSERT_GT(data.size(), std::size_t(4) << 16);
  for (std::size_t i = 0; i + 8 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xC2) {
      data[i + 5] = std::uint8_t(13000 >> 8), data[i + 6] = std::uint8_t(13000 & 0xFF);
      data[i + 7] = std::uint8_t(13000 >> 8), data[i + 8] = std::uint8_t(13000 & 0xFF);
      break;
    }
  std::size_t read = 0;
  const TJpegReader reader = [&](std::uint8_t* buffer, std::size_t count) {
    const std::size_t n = std::min(count, data.size() - read);
    std::memcpy(buffer, data.data() + read, n);
    read += n;
    return n;
  };
  TJpegDecodeOptions o;
  o.MaxPixels = 100'000'000;
  o.MaxBytes = o.MaxPixels * 8;  // its coefficients alone would fit
  bool allocated = false;
  EXPECT_THROW(DecodeJpegInto(reader, o, [&](int, int, int) -> TJpegRows {
                 allocated = true;
                 throw EPictureTooLarge("refused by the caller");
               }),
               EPictureTooLarge);
  EXPECT_FALSE(allocated);
  EXPECT_LT(read, data.size() / 2);
}

// The first scan of a progressive file repeated: each copy is one more scan
// (libjpeg only warns about the bogus progression).
std::vector<std::uint8_t> WithRepeatedFirstScan(const std::vector<std::uint8_t>& data, int copies) {
  std::size_t start = 0, end = 0;
  for (std::size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xDA) {
      start = i;
      break;
    }
  for (std::size_t i = start + 2; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] != 0 && (data[i + 1] < 0xD0 || data[i + 1] > 0xD7)) {
      end = i;
      break;
    }
  EXPECT_GT(end, start);
  std::vector<std::uint8_t> out(data.begin(), data.begin() + std::ptrdiff_t(end));
  for (int i = 0; i < copies; ++i) out.insert(out.end(), data.begin() + std::ptrdiff_t(start), data.begin() + std::ptrdiff_t(end));
  out.insert(out.end(), data.begin() + std::ptrdiff_t(end), data.end());
  return out;
}

// Where the n-th segment of the marker code starts (0: none). Coded data
// holds no FF but before 00 or a restart marker.
std::size_t MarkerAt(const std::vector<std::uint8_t>& data, std::uint8_t code, int n = 1) {
  int seen = 0;
  for (std::size_t i = 0; i + 1 < data.size(); ++i)
    if (data[i] == 0xFF && data[i + 1] == code && ++seen == n) return i;
  return 0;
}

// The same scans under a frame header that claims w x h.
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> data, int w, int h) {
  const std::size_t sof = MarkerAt(data, 0xC2);
  EXPECT_GT(sof, 0u);
  data[sof + 5] = std::uint8_t(h >> 8), data[sof + 6] = std::uint8_t(h);
  data[sof + 7] = std::uint8_t(w >> 8), data[sof + 8] = std::uint8_t(w);
  return data;
}

// The n-th scan's spectral band turned inside out: libjpeg stops with an
// error once it reaches that scan.
std::vector<std::uint8_t> WithBrokenScan(std::vector<std::uint8_t> data, int n) {
  const std::size_t sos = MarkerAt(data, 0xDA, n);
  EXPECT_GT(sos, 0u);
  const std::size_t ss = sos + 5 + 2 * std::size_t(data[sos + 4]);
  data[ss] = 9, data[ss + 1] = 2;
  return data;
}

// Comment segments of size bytes in all before the n-th scan.
std::vector<std::uint8_t> WithCommentBeforeScan(std::vector<std::uint8_t> data, int n, std::size_t size) {
  std::vector<std::uint8_t> comment;
  for (std::size_t left = size; left > 0;) {
    const std::size_t part = std::min<std::size_t>(left, 60000);
    comment.insert(comment.end(), {0xFF, 0xFE, std::uint8_t((part + 2) >> 8), std::uint8_t(part + 2)});
    comment.insert(comment.end(), part, 0x20);
    left -= part;
  }
  const std::size_t sos = MarkerAt(data, 0xDA, n);
  EXPECT_GT(sos, 0u);
  data.insert(data.begin() + std::ptrdiff_t(sos), comment.begin(), comment.end());
  return data;
}

// A decode from memory or through a reader in 4 KB pieces: the picture, or
// the message it was refused with.
struct TScanDecode {
  bool allocated = false;
  std::string refusal;
  TDibImage image;
};

TScanDecode DecodeScans(const std::vector<std::uint8_t>& data, const TJpegDecodeOptions& o, bool reader) {
  TScanDecode r;
  const auto allocate = [&r](int w, int h, int bits) {
    r.allocated = true;
    r.image.Allocate(w, h, bits);
    return TJpegRows{r.image.Row(0), -std::ptrdiff_t(r.image.Stride())};
  };
  try {
    if (reader)
      DecodeJpegInto(ChunkedJpegReader(data.data(), data.size(), 4096), o, allocate);
    else
      DecodeJpegInto(data.data(), data.size(), o, allocate);
  } catch (const EInvalidGraphic& e) {
    r.refusal = e.what();
  }
  return r;
}

// Each scan visits every block of its components however few bytes it
// brings, so the work is bound by the block visits the scan headers claim,
// added up before any scan decodes; smooth pictures refine in hundreds of
// scans of a few bytes and load whole, as a plain sequential file of the
// same picture does.
TEST(JpegBudget, ScansAreBoundByTheBlockVisitsTheirHeadersClaim) {
  std::vector<std::uint8_t> rows(std::size_t(64) * 64 * 3);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::uint8_t((i * 7) ^ (i / 192 * 13));
  TJpegRefSettings every;
  every.EveryCoefficientAlone = true;
  const std::vector<std::uint8_t> many = JpegRefEncode(rows, 64, 64, 3, every);
  const std::vector<std::uint8_t> sequential = JpegRefEncode(rows, 64, 64, 3, {});
  ASSERT_GT(MarkerAt(many, 0xDA, 380), 0u);
  ASSERT_EQ(MarkerAt(many, 0xDA, 381), 0u);
  const TDibImage want = DecodeJpeg(sequential.data(), sequential.size());
  // 64 x 64 at 4:2:0: 16 MCUs of 6 blocks. Two DC scans of all components,
  // 126 of each one alone.
  const std::uint64_t manyVisits = 2 * 16 * 6 + 126 * (64 + 16 + 16);
  auto bound = [](std::uint64_t visits) {
    TJpegDecodeOptions o;
    o.MaxBlockVisits = visits;
    return o;
  };
  // A reader's file is read ahead for the walk as far as its coefficients'
  // bytes and a megabyte; the scans past that are weighed as they come.
  const std::vector<std::uint8_t> padded = WithCommentBeforeScan(many, 2, std::size_t(1536) << 10);
  // The wizard's options for 100 megapixels: the frame below fits them.
  TJpegDecodeOptions wizard;
  wizard.MaxPixels = 100'000'000;
  wizard.MaxBytes = wizard.MaxPixels * 8;
  // The 380 scans over a 100-megapixel frame: over 300 million visits from
  // a few kilobytes. Refused from the headers, before libjpeg reaches the
  // broken third scan.
  const std::vector<std::uint8_t> huge = WithFrameSize(many, 10000, 10000);
  struct TScansCase {
    const char* what;
    std::vector<std::uint8_t> file;
    TJpegDecodeOptions options;
    const char* refusal;  // nullptr: decodes to the sequential file's pixels
  } cases[] = {
      {"380 scans of real refinements", many, {}, nullptr},
      {"380 scans within a bound of their visits", many, bound(manyVisits), nullptr},
      {"380 scans one visit past the bound", many, bound(manyVisits - 1), "block visits"},
      {"a sequential picture within a bound of its blocks", sequential, bound(16 * 6), nullptr},
      {"a sequential picture one block past the bound", sequential, bound(16 * 6 - 1), "block visits"},
      {"scans past the read-ahead within the bound", padded, bound(manyVisits), nullptr},
      {"scans past the read-ahead one visit past the bound", padded, bound(manyVisits - 1), "block visits"},
      {"hundreds of scans over a 100-megapixel frame", huge, wizard, "block visits"},
      {"a broken scan before those past the bound", WithBrokenScan(huge, 3), wizard, "block visits"},
  };
  for (const TScansCase& c : cases)
    for (bool reader : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what << (reader ? ", through a reader" : ", from memory"));
      const TScanDecode r = DecodeScans(c.file, c.options, reader);
      if (!c.refusal) {
        EXPECT_EQ(r.refusal, "");
        EXPECT_TRUE(r.image.Bits == want.Bits);
      } else {
        EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << r.refusal;
        EXPECT_FALSE(r.allocated);
      }
    }
}

// One colour at 2000 x 1500 in 380 scans of a few bytes each (31 KB), nine
// million block visits: every scan is taken in, as a sequential file of the
// same picture gives it.
TEST(JpegBudget, ASmoothPictureInHundredsOfTinyScansDecodesWhole) {
  constexpr int kW = 2000, kH = 1500;
  std::vector<std::uint8_t> rows(std::size_t(kW) * kH * 3);
  for (std::size_t i = 0; i < std::size_t(kW) * 3; i += 3) rows[i] = 200, rows[i + 1] = 140, rows[i + 2] = 90;
  for (int y = 1; y < kH; ++y) std::memcpy(&rows[std::size_t(y) * kW * 3], rows.data(), std::size_t(kW) * 3);
  TJpegRefSettings every;
  every.EveryCoefficientAlone = true;
  const std::vector<std::uint8_t> smooth = JpegRefEncode(rows, kW, kH, 3, every);
  ASSERT_LT(smooth.size(), std::size_t(64) << 10);
  const std::vector<std::uint8_t> sequential = JpegRefEncode(rows, kW, kH, 3, {});
  const TDibImage want = DecodeJpeg(sequential.data(), sequential.size());
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "through a reader" : "from memory");
    const TScanDecode r = DecodeScans(smooth, {}, reader);
    EXPECT_EQ(r.refusal, "");
    EXPECT_EQ(r.image.Width, kW);
    EXPECT_TRUE(r.image.Bits == want.Bits);
  }
}

TEST(JpegBudget, CapsTheNumberOfProgressiveScans) {
  const std::vector<std::uint8_t> data = SmallJpeg(true);
  const std::vector<std::uint8_t> some = WithRepeatedFirstScan(data, 20);
  EXPECT_EQ(DecodeJpeg(some.data(), some.size()).Width, 24);
  const std::vector<std::uint8_t> many = WithRepeatedFirstScan(data, 1000);
  try {
    DecodeJpeg(many.data(), many.size());
    ADD_FAILURE() << "decoded";
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("1000 scans"), std::string::npos) << e.what();
  }
  TJpegDecodeOptions o;
  o.MaxScans = 25;  // 30 scans
  EXPECT_THROW(DecodeJpeg(some.data(), some.size(), o), EInvalidGraphic);
}

}  // namespace
