// Every pixel routine that splits its rows among threads gives the same bytes
// whatever the number of threads: each is run with 1, 2, 3 and 8 on pictures
// of odd sizes and compared with the single-threaded result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/main/uMain_View.h"
#include "app/pixels/BitmapRows.h"
#include "app/pixels/Level.h"
#include "app/pixels/PhotoAdjust.h"
#include "app/pixels/RemoveHighLight.h"
#include "app/pixels/RotateImage.h"
#include "app/pixels/uSmooth.h"
#include "app/pixels/uStain.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "tests/support/ThreadCount.h"

namespace {


// A face on a graded backdrop: a skin-coloured ellipse with a bright shine,
// a dark eye and grain, so smoothing, highlight removal and the curves all
// have something to change.
RowImageBuffer Face(int w, int h, unsigned seed) {
  RowImageBuffer image(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    Byte* p = image.Row(y);
    for (int x = 0; x < w; ++x, p += 3) {
      // `u` and `v` place the pixel against an ellipse centred on the picture with half-axes 0.35
      // w and 0.4 h, so `u² + v² < 1` is the face. `s` and `t` do the same for a circle-like
      // ellipse at (0.55 w, 0.45 h) with half-axes 0.12 w and 0.12 h, which is the shine. For w =
      // 127, the face covers x within 44.45 of 63.5.
      const double u = (x - w / 2.0) / (w * 0.35), v = (y - h / 2.0) / (h * 0.4);
      const double s = (x - w * 0.55) / (w * 0.12), t = (y - h * 0.45) / (h * 0.12);
      // Grain lies in -8..8 and is drawn once per pixel in row order from a generator seeded by
      // the caller, so the same size and seed always rebuild the same bytes.
      const int grain = int(rng() % 17) - 8;
      // The backdrop's blue runs from 40 to 189 across the width (x stays below w), and its green
      // runs from 30 to 129 down the height.
      int b = 40 + 150 * x / w, g = 30 + 100 * y / h, r = 60;
      // The tests run in order and each overwrites the last, so the shine lies on top of the face
      // and the eye on top of both.
      if (u * u + v * v < 1) b = 120, g = 140, r = 200;
      if (s * s + t * t < 1) b = 225, g = 235, r = 250;
      // The eye is three columns by five rows around (w/3, h/3). On the 3 by 5 picture it is
      // clipped to columns 0..2 and rows 0..3.
      if (std::abs(x - w / 3) < 2 && std::abs(y - h / 3) < 3) b = g = r = 25;
      // Pixels are stored blue, green, red. ClampByte keeps a bright channel plus grain, such as
      // 250 + 8, from wrapping.
      p[0] = ClampByte(b + grain), p[1] = ClampByte(g + grain), p[2] = ClampByte(r + grain);
    }
  }
  return image;
}

std::vector<Byte> Bytes(const RowImage& image) {
  std::vector<Byte> out;
  // A four-byte header holds the low 16 bits of the width and of the height, each low byte first.
  // Results with the same pixel bytes but different shapes therefore still differ.
  out.push_back(Byte(image.Width)), out.push_back(Byte(image.Width >> 8));
  out.push_back(Byte(image.Height)), out.push_back(Byte(image.Height >> 8));
  for (int y = 0; y < image.Height; ++y)
    out.insert(out.end(), image.Row(y), image.Row(y) + std::ptrdiff_t(image.Width) * 3);
  return out;
}

// Bitmaps are read through BitmapRows, so both kinds of result go through the one serialiser.
std::vector<Byte> Bytes(TBitmap* bitmap) { return Bytes(BitmapRows(bitmap)); }
std::vector<Byte> Bytes(const std::unique_ptr<TBitmap>& bitmap) { return Bytes(bitmap.get()); }

std::unique_ptr<TBitmap> AsBitmap(const RowImage& image) { return BitmapFromRows(image); }

using BytesOfRoutine = std::function<std::vector<Byte>(const RowImage& source)>;

struct NamedRoutine {
  std::string name;
  BytesOfRoutine run;
};

// Each entry turns the shared source into bytes. Routines that change an image in place work on a
// copy or on fresh bitmaps, so the source stays the same for every thread count. `quiet` is a
// progress callback that ignores its arguments.
std::vector<NamedRoutine> ThreadedRoutines() {
  const RowProgress quiet = [](int, int) {};
  return {
      {"enlarge", [](const RowImage& s) { return Bytes(EnlargeBicubic(s, 2 * s.Width + 1, 2 * s.Height + 3)); }},
      {"reduce", [](const RowImage& s) { return Bytes(ReduceAverage(s, s.Width / 3, s.Height / 2 + 1)); }},
      {"resize one side up", [](const RowImage& s) { return Bytes(ResizePicture(s, s.Width * 2 - 1, s.Height / 2)); }},
      {"resize bitmap", [](const RowImage& s) { return Bytes(ResizePicture(AsBitmap(s).get(), s.Width / 2, 3 * s.Height)); }},
      {"rotate 3.5", [](const RowImage& s) { return Bytes(RotateAnyAngle(s, 3.5)); }},
      {"rotate -117.25 bitmap", [](const RowImage& s) { return Bytes(RotateAnyAngle(AsBitmap(s).get(), -117.25)); }},
      {"rotate 90", [](const RowImage& s) { return Bytes(Rotate90(s)); }},
      {"rotate 180", [](const RowImage& s) { return Bytes(Rotate180(s)); }},
      {"rotate 270 bitmap", [](const RowImage& s) { return Bytes(Rotate270(AsBitmap(s).get())); }},
      {"levels", [](const RowImage& s) {
         // AutoLevels changes its argument, so it gets a copy rather than the source, which is
         // reused for every run.
         RowImageBuffer copy = RowImageBuffer::CopyOf(s);
         AutoLevels(copy);
         return Bytes(copy);
       }},
      {"curves", [](const RowImage& s) {
         RowImageBuffer copy = RowImageBuffer::CopyOf(s);
         ChannelCurveAdjust(copy, {200, 140, 120}, {180, 150, 140});
         return Bytes(copy);
       }},
      {"smooth radius 7", [](const RowImage& s) { return Bytes(SmoothPicture(s, 7)); }},
      {"smooth radius 12 with progress", [quiet](const RowImage& s) { return Bytes(SmoothPicture(s, 12, quiet)); }},
      {"smooth bitmap", [quiet](const RowImage& s) { return Bytes(SmoothPicture(AsBitmap(s).get(), 5, quiet)); }},
      {"smooth into a bitmap", [quiet](const RowImage& s) {
         // The source and the target both start as bitmaps of the same picture.
         std::unique_ptr<TBitmap> source = AsBitmap(s), into = AsBitmap(s);
         SmoothPictureInto(source.get(), 11, quiet, into.get());
         return Bytes(into.get());
       }},
      {"smooth and blend in one pass", [quiet](const RowImage& s) {
         std::unique_ptr<TBitmap> source = AsBitmap(s), smoothed = AsBitmap(s), blended = AsBitmap(s);
         SmoothAndBlendInto(source.get(), 9, 10, 70, 40, quiet, smoothed.get(), blended.get());
         // Both outputs are joined, each with its own size header, so a difference in either one
         // fails the comparison.
         std::vector<Byte> a = Bytes(smoothed), b = Bytes(blended);
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }},
      {"blend", [quiet](const RowImage& s) {
         // The smoothed input is made under the same thread count as the blend, so both steps are
         // exercised.
         RowImageBuffer smoothed = SmoothPicture(s, 9);
         std::vector<Byte> a = Bytes(BlendByDifference(s, smoothed, 10, quiet, 70, 40));
         std::unique_ptr<TBitmap> source = AsBitmap(s), t = AsBitmap(smoothed);
         // The second call goes through the bitmap overload with other settings and an empty
         // progress callback.
         std::vector<Byte> b = Bytes(BlendByDifference(source.get(), t.get(), 0, {}, 100, 55));
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }},
      {"blend from rows read in bands", [quiet](const RowImage& s) {
         std::unique_ptr<TBitmap> smoothed = AsBitmap(SmoothPicture(s, 8)), into = AsBitmap(s);
         BlendByDifferenceFromRows(
             [&s](int first, const RowImage& rows) {
               // The routine asks for a band starting at row `first` and sized by `rows.Height`.
               // The callback copies exactly those source rows, so bands of any size the routine
               // picks read the right pixels.
               for (int y = 0; y < rows.Height; ++y)
                 std::memcpy(rows.Row(y), s.Row(first + y), std::size_t(s.Width) * 3);
             },
             smoothed.get(), 5, quiet, 90, 30, into.get());
         return Bytes(into.get());
       }},
      {"smooth and blend from rows read in bands", [quiet](const RowImage& s) {
         std::unique_ptr<TBitmap> smoothed = AsBitmap(s), into = AsBitmap(s);
         SmoothAndBlendFromRows(
             [&s](int first, const RowImage& rows) {
               for (int y = 0; y < rows.Height; ++y)
                 std::memcpy(rows.Row(y), s.Row(first + y), std::size_t(s.Width) * 3);
             },
             10, 5, 90, 30, quiet, smoothed.get(), into.get());
         std::vector<Byte> a = Bytes(smoothed), b = Bytes(into);
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }},
      {"highlight removal", [](const RowImage& s) {
         // The removal is checked two ways: through the mask returned for the rows, and through
         // the bitmap overload.
         std::vector<Byte> a = Bytes(ApplyHighlightRemoval(PrepareHighlightMask(s), 60));
         std::unique_ptr<TBitmap> patch = AsBitmap(s);
         // The mask returned here is not used. The next call on the same bitmap is what gets
         // compared.
         PrepareHighlightMask(patch.get());
         std::vector<Byte> b = Bytes(ApplyHighlightRemoval(patch.get(), 35));
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }},
      {"highlight mask", [](const RowImage& s) {
         // Only the two planes' bytes are kept, with no size header. Their lengths still follow
         // the picture's area.
         const HighlightMask m = PrepareHighlightMask(s);
         std::vector<Byte> a(m.SkinRegion.begin(), m.SkinRegion.end());
         a.insert(a.end(), m.Highlight.begin(), m.Highlight.end());
         return a;
       }},
      {"erase", [](const RowImage& s) {
         RowImageBuffer copy = RowImageBuffer::CopyOf(s);
         EraseDiscPixels(copy, EraseDisc{s.Width / 2, s.Height / 3, 9});
         // Both erasures land on the same copy, one after the other.
         EraseDiscPixels(copy, EraseDisc{2, s.Height - 3, 6});  // the ring partly off the picture
         return Bytes(copy);
       }},
      {"display copy", [](const RowImage& s) {
         std::unique_ptr<TBitmap> source = AsBitmap(s);
         // For 41 by 67 this asks for 11 by 15, and for 3 by 5 for 1 by 0, a result with no rows.
         // The second, enlarged copy keeps the joined result above a bare header.
         std::vector<Byte> a = Bytes(StretchCopy(source.get(), s.Width / 4 + 1, s.Height / 4 - 1));
         std::vector<Byte> b = Bytes(StretchCopy(source.get(), s.Width * 2 + 1, s.Height + 7));
         a.insert(a.end(), b.begin(), b.end());
         return a;
       }},
  };
}

TEST(ParallelPixels, SameBytesForOneTwoThreeAndEightThreads) {
  // The sizes are odd and one is tiny, so rows never split evenly among the threads, and the 3 by
  // 5 picture has fewer rows than eight threads.
  struct Picture {
    int w, h;
  } pictures[] = {{127, 93}, {41, 67}, {3, 5}};
  for (const Picture& picture : pictures) {
    // The seed comes from the size, so 127 by 93 gives 127093: each picture differs, yet every run
    // sees the same one.
    const RowImageBuffer source = Face(picture.w, picture.h, unsigned(picture.w * 1000 + picture.h));
    for (const NamedRoutine& routine : ThreadedRoutines()) {
      SCOPED_TRACE(testing::Message() << routine.name << " on " << picture.w << "x" << picture.h);
      std::vector<Byte> single;
      {
        // The braces end the one-thread scope before the loop below sets any other count.
        TThreadCountScope count(1);
        single = routine.run(source);
      }
      // More than four bytes means more than one size header, so two empty results cannot pass the
      // comparison without content.
      ASSERT_GT(single.size(), 4u);
      for (int threads : {2, 3, 8}) {
        TThreadCountScope count(threads);
        // ASSERT stops at the first mismatch, and SCOPED_TRACE names the routine and the picture
        // size.
        ASSERT_EQ(routine.run(source), single) << threads << " threads";
      }
    }
  }
}

// The highlight step's kept mask holds only what the removal reads, the
// pixels shared with the patch rather than copied, and removes exactly as
// the full mask of the same rows does at one thread, whatever the number
// of threads now.
TEST(ParallelPixels, KeptHighlightMaskRemovesAsTheFullMaskForAnyThreadCount) {
  // The amounts are both ends of the range and one value between them.
  constexpr int kAmounts[] = {0, 45, 100};
  struct Picture {
    int w, h;
  } pictures[] = {{127, 93}, {41, 67}, {3, 5}};
  for (const Picture& picture : pictures) {
    SCOPED_TRACE(testing::Message() << picture.w << "x" << picture.h);
    const RowImageBuffer source = Face(picture.w, picture.h, unsigned(picture.w * 31 + picture.h));
    // One bitmap serves every thread count. Its sharing is checked during the loop and again after
    // the release.
    std::unique_ptr<TBitmap> patch = AsBitmap(source);
    std::vector<std::uint8_t> fullHighlight;
    std::vector<std::vector<Byte>> want;
    {
      // The expected bytes come from the full mask at one thread, one entry per amount, in the
      // order of kAmounts.
      TThreadCountScope count(1);
      const HighlightMask full = PrepareHighlightMask(source);
      fullHighlight = full.Highlight;
      for (int amount : kAmounts) want.push_back(Bytes(ApplyHighlightRemoval(full, amount)));
    }
    // For the 3-wide picture the check is not made. For the others, amount 100 must change some
    // pixel, or the comparisons below would prove nothing.
    if (picture.w > 3) {
      ASSERT_NE(want.back(), Bytes(source)) << "the fixture must reach the re-colouring";
    }
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      TThreadCountScope count(threads);
      const HighlightMask& kept = PrepareHighlightMask(patch.get());
      EXPECT_EQ(kept.Width, picture.w);
      EXPECT_EQ(kept.Height, picture.h);
      EXPECT_EQ(kept.Highlight, fullHighlight);
      // A capacity of zero shows these planes' storage was freed, not just emptied. Only Highlight
      // and the shared pixels remain.
      for (const auto* plane : {&kept.Pixels, &kept.Luma, &kept.Skin, &kept.SkinRegion})
        EXPECT_EQ(plane->capacity(), 0u);
      ASSERT_NE(kept.SharedPixels, nullptr);
      EXPECT_TRUE(patch->SharesPixels());
      EXPECT_EQ(Bytes(kept.PixelRows()), Bytes(source));
      for (std::size_t a = 0; a < std::size(kAmounts); ++a) {
        SCOPED_TRACE(testing::Message() << "amount " << kAmounts[a]);
        EXPECT_EQ(Bytes(ApplyHighlightRemoval(kept, kAmounts[a])), want[a]);
        // `into` is made with the Unset tag, and then all of its bytes are compared with `want`.
        RowImageBuffer into(picture.w, picture.h, RowImageBuffer::Unset{});
        ApplyHighlightRemovalInto(kept, kAmounts[a], into);
        EXPECT_EQ(Bytes(into), want[a]);
        EXPECT_EQ(Bytes(ApplyHighlightRemoval(patch.get(), kAmounts[a])), want[a]);
      }
      // The removals only read the patch, so its pixels are still shared.
      EXPECT_TRUE(patch->SharesPixels());
    }
    // The release is what ends the sharing, and the check after it confirms the bitmap no longer
    // shares its pixels.
    ReleaseHighlightMask();
    EXPECT_FALSE(patch->SharesPixels());
  }
}

// The display copy of a big picture is cut into bands only past a quarter of
// a million taps a band; this one is.
TEST(ParallelPixels, DisplayCopyOfABigPictureIsTheSameForAnyThreadCount) {
  // The picture is shrunk by about four each way, 1203 to 301 and 1001 to 249. Seed 5 is fixed, so
  // every run uses the same bytes.
  const RowImageBuffer source = Face(1203, 1001, 5);
  std::unique_ptr<TBitmap> bitmap = AsBitmap(source);
  std::vector<Byte> single;
  {
    TThreadCountScope count(1);
    single = Bytes(StretchCopy(bitmap.get(), 301, 249));
  }
  // Each thread count must give exactly the one-thread bytes, header included.
  for (int threads : {2, 3, 8}) {
    TThreadCountScope count(threads);
    EXPECT_EQ(Bytes(StretchCopy(bitmap.get(), 301, 249)), single) << threads << " threads";
  }
}

}  // namespace
