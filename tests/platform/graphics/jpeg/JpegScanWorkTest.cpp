// The walk over a JPEG stream's markers that tells the work its scans claim
// before any of them decodes: hand-made streams of scan headers, coded data
// and other segments, from a stream and from memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/graphics/jpeg/JpegScanWork.h"
#include "platform/rtl/files/Streams.h"

namespace {

using JpegWalkBytes = std::vector<std::uint8_t>;

// A 4:2:0 frame of 9 x 9 luma blocks: 25 MCUs of four luma blocks (some
// past the picture) and one of each chroma component.
TJpegScanFrame JpegWalkFrame() {
  TJpegScanFrame f;
  f.components = {{1, 81, 4}, {2, 25, 1}, {3, 25, 1}};
  f.mcus = 25;
  return f;
}

// A scan header naming the components.
JpegWalkBytes JpegWalkSos(std::initializer_list<int> ids) {
  const int n = int(ids.size());
  JpegWalkBytes b = {0xFF, 0xDA, 0, std::uint8_t(6 + 2 * n), std::uint8_t(n)};
  for (int id : ids) b.insert(b.end(), {std::uint8_t(id), 0});
  b.insert(b.end(), {0, 63, 0});
  return b;
}

JpegWalkBytes JpegWalkJoin(std::initializer_list<JpegWalkBytes> parts) {
  JpegWalkBytes out;
  for (const JpegWalkBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(JpegScanWalk, CountsEveryScanHeaderUpToTheEndOfImage) {
  const JpegWalkBytes soi = {0xFF, 0xD8}, eoi = {0xFF, 0xD9};
  struct TWalkCase {
    const char* what;
    JpegWalkBytes stream;
    int mostScans;
    int scans;
    std::uint64_t visits;
  } cases[] = {
      // Each scan visits its blocks whatever its data: none at all here.
      {"scans cut short by the next marker",
       JpegWalkJoin({soi, JpegWalkSos({1}), JpegWalkSos({2}), JpegWalkSos({1, 2, 3}), eoi}), 1000, 3,
       81 + 25 + 25 * 6},
      // A stuffed zero and a restart marker are data; read as a segment,
      // the zero's next bytes would skip the second scan.
      {"stuffed bytes and restart markers inside coded data",
       JpegWalkJoin({soi, JpegWalkSos({1}), {0x12, 0xFF, 0x00, 0x00, 0x20, 0xFF, 0xD3, 0x56}, JpegWalkSos({3}),
                     {0x01}, eoi}),
       1000, 2, 81 + 25},
      {"fill bytes before markers and stray bytes between segments",
       JpegWalkJoin({soi, {0x07, 0x07, 0xFF, 0xFF}, JpegWalkSos({2, 3}), {0x44, 0xFF, 0xFF, 0xFF}, JpegWalkSos({1}), eoi}),
       1000, 2, 25 * 2 + 81},
      // A segment's body is skipped whole, a scan header inside it too.
      {"segments holding what looks like a scan",
       JpegWalkJoin({soi, {0xFF, 0xFE, 0x00, 0x0C}, JpegWalkSos({1}), JpegWalkSos({2}), eoi}), 1000, 1, 25},
      {"nothing after the end of image", JpegWalkJoin({soi, JpegWalkSos({1}), eoi, JpegWalkSos({1})}), 1000, 1, 81},
      {"an unknown component visits nothing", JpegWalkJoin({soi, JpegWalkSos({9}), JpegWalkSos({1, 9}), eoi}), 1000,
       2, 4 * 25},
      // The walk stops once past the most scans, the rest unread.
      {"no further than past the most scans",
       JpegWalkJoin({soi, JpegWalkSos({1}), JpegWalkSos({1}), JpegWalkSos({1}), JpegWalkSos({1}), eoi}), 2, 3, 3 * 81},
  };
  for (const TWalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The stream stands past a leading byte, where the codec left it.
    TMemoryStream s;
    s.Write("", 1);
    s.Write(c.stream.data(), std::int64_t(c.stream.size()));
    s.Seek(1, soBeginning);
    const TJpegScanWork work = JpegClaimedScanWork(&s, JpegWalkFrame(), c.mostScans, UINT64_MAX);
    EXPECT_EQ(work.scans, c.scans);
    EXPECT_EQ(work.visits, c.visits);
    EXPECT_EQ(s.Position(), 1);
    const TJpegScanWork inMemory =
        JpegClaimedScanWork(c.stream.data(), c.stream.size(), JpegWalkFrame(), c.mostScans, UINT64_MAX);
    EXPECT_EQ(inMemory.scans, c.scans);
    EXPECT_EQ(inMemory.visits, c.visits);
  }
}

// The codec has read the first scan's header when the walk starts: the
// bytes begin in that scan's data, and its work is counted already.
TEST(JpegScanWalk, CountsOnFromInsideTheFirstScansData) {
  const JpegWalkBytes rest =
      JpegWalkJoin({{0x12, 0xFF, 0x00, 0xDA, 0x01, 0xFF, 0xD0, 0x33}, JpegWalkSos({2}), {0x05}, JpegWalkSos({1, 2, 3}),
                    {0xFF, 0xD9}});
  const TJpegScanWork first{1, 81};
  struct TBoundCase {
    int mostScans;
    std::uint64_t mostVisits;
    int scans;
    std::uint64_t visits;
  } cases[] = {
      {1000, UINT64_MAX, 3, 81 + 25 + 25 * 6},
      // Bounds hold for the scans counted before the walk too.
      {1, UINT64_MAX, 2, 81 + 25},
      {1000, 81 + 24, 2, 81 + 25},
  };
  for (const TBoundCase& c : cases) {
    SCOPED_TRACE(c.mostScans);
    const TJpegScanWork work =
        JpegClaimedScanWork(rest.data(), rest.size(), JpegWalkFrame(), c.mostScans, c.mostVisits, first);
    EXPECT_EQ(work.scans, c.scans);
    EXPECT_EQ(work.visits, c.visits);
  }
}

}  // namespace
