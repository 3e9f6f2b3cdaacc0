// The imaging library's resource budget: what one load may cost, whatever a
// file claims. Readers check a header against it before they allocate, so a
// small file cannot make the library reserve gigabytes or run for minutes.
// The values are process-wide and may be changed by the program at any time;
// a load reads them when it starts.
#pragma once
#include <cstdint>
#include <functional>

struct TVQResourceBudget {
  // Pixels of one picture (width x height), the wizard's own rule.
  std::uint64_t MaxPixels = 100'000'000;
  // Frames or pages one load or one multi-image read walks.
  std::int32_t MaxFrames = 10'000;
  // Bytes of temporary storage (file-backed bitmaps, the multi-image store)
  // the library holds at one time.
  std::uint64_t MaxTempBytes = std::uint64_t(8) << 30;
  // Records one metafile play may run; a bound of work, not of file size.
  std::uint64_t MaxMetafileRecords = 2'000'000;
  // Pixels one metafile play may touch: each record's clipped area, summed
  // (0: no bound). A load plays twice, the picture and its alpha, so this
  // holds it to about half a second of fills, a hundredfold what real
  // pictures at their own size draw.
  std::uint64_t MaxMetafilePixels = 300'000'000;
  // Block visits of one load's JPEG decodes (a TIFF's strips and tiles and
  // a multi-image load's pages together, through TVQLoadWork): every scan
  // walks its components' blocks, so a progressive file's work grows with
  // its scans, not with its bytes.
  // A 24-megapixel photo in 380 scans makes 72 million at 4:2:0 and 144
  // million at 4:4:4; 100 megapixels in 200 scans make over 300 million.
  std::uint64_t MaxJpegBlockVisits = 200'000'000;
  // Pixels one load keeps across all its frames, pages or entries, each
  // counted as VQLoadFramePixels does: as many as the largest picture, so
  // a file of many frames keeps at most what one picture may. A load that
  // shows one frame keeps one picture, however many frames it walks.
  std::uint64_t MaxLoadPixels = 100'000'000;
  // Work one GIF load may do beyond what its frames' data pays for, in
  // pixels written (GifFrameWork, and the canvas each time a frame grows
  // it): a real animation's frames are paid by their codes but for a fixed
  // amount each, so one of MaxFrames frames loads, while frames of a few
  // codes claiming large areas or placed to grow the canvas again and again
  // stop here, after well under a second of work.
  std::uint64_t MaxGifWork = 400'000'000;
  // Pixels one load may decode across all its frames, pages or entries
  // (through TVQLoadWork), whatever it keeps of them: a store of
  // thumbnails keeps a page small but decodes it whole, and pages may
  // share their data, so a small file of many large pages would otherwise
  // decode for minutes. Six of the largest pictures, about a second of
  // decoding; 300 pages of 1400 x 1400 load whole.
  std::uint64_t MaxDecodePixels = 600'000'000;
  // Bytes one load takes into memory from a stream that cannot go back (a
  // pipe, a socket, a decompressing stream), pulled from as the readers
  // read it: more than any format holds a picture of MaxPixels in (16-bit
  // RGBA, uncompressed, is 800 MB).
  std::int64_t MaxStreamBytes = std::int64_t(1) << 30;

  friend bool operator==(const TVQResourceBudget&, const TVQResourceBudget&) = default;
};

// The budget in force.
TVQResourceBudget VQResourceBudget();
void SetVQResourceBudget(const TVQResourceBudget& budget);

// What one load may still spend, for a file whose picture comes in parts
// decoded one by one (the JPEG strips and tiles of a TIFF, the pages of a
// multi-image load): each part charges it before it decodes and is refused
// once it is spent, so all the parts together cost what one picture may.
struct TVQLoadWork {
  TVQLoadWork();
  // Block visits left to the load's JPEG decodes (MaxJpegBlockVisits at
  // the start).
  std::uint64_t JpegBlockVisits;
  // Pixels left to the load's decodes (MaxDecodePixels at the start), and
  // those charged so far.
  std::uint64_t DecodePixels;
  std::uint64_t DecodedPixels = 0;
  // Charges a picture, page or frame of width x height before it is
  // decoded: false, with nothing charged, when it would pass what is left.
  bool ChargeDecode(std::int64_t width, std::int64_t height);
};
// The same for a reader given no load's work (Work nil): a load of its own,
// which starts with the whole bound.
bool VQChargeDecode(TVQLoadWork* Work, std::int64_t width, std::int64_t height);

// True when a picture of width x height (both positive) fits MaxPixels.
bool VQBudgetAllowsPixels(std::int64_t width, std::int64_t height);
// True when count frames or pages fit MaxFrames.
bool VQBudgetAllowsFrames(std::int64_t count);
// What a frame, page or entry of width x height counts in a load's
// MaxLoadPixels: its pixels (an eighth of them for a two-colour frame), but
// never less than a fixed minimum, since reading and storing one costs that
// much whatever its size.
std::uint64_t VQLoadFramePixels(std::int64_t width, std::int64_t height, bool bilevel = false);
// What a load counts in MaxLoadPixels for a frame of width x height
// (bilevel: a two-colour one): VQLoadFramePixels, or what a multi-image
// view keeps of it when it stores the frame reduced.
using TVQFrameCharge = std::function<std::uint64_t(std::int64_t width, std::int64_t height, bool bilevel)>;

// Temporary storage: a reservation succeeds only while the total stays
// within MaxTempBytes; every successful reservation is released once.
bool VQReserveTempBytes(std::uint64_t bytes);
void VQReleaseTempBytes(std::uint64_t bytes);
std::uint64_t VQTempBytesInUse();

// Sets a budget for a scope and puts the previous one back (tests, and
// callers that need a tighter bound for one load).
class TVQBudgetScope {
 public:
  explicit TVQBudgetScope(const TVQResourceBudget& budget) : saved_(VQResourceBudget()) {
    SetVQResourceBudget(budget);
  }
  ~TVQBudgetScope() { SetVQResourceBudget(saved_); }
  TVQBudgetScope(const TVQBudgetScope&) = delete;
  TVQBudgetScope& operator=(const TVQBudgetScope&) = delete;

 private:
  TVQResourceBudget saved_;
};
