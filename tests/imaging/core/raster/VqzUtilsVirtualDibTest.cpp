/*
 * Tests a list that keeps pictures as blocks, each a 48-byte header followed by bottom-up rows, in
 * one temporary file that grows in steps and is read through mapped views. The helpers build
 * patterned bitmaps and flatten their pixel and alpha rows so that stored and read-back pictures
 * can be compared byte for byte. The tests add, take, update, acquire, release and delete images,
 * and check block offsets and sizes, first-fit reuse of freed blocks, file growth, the limit on
 * mapped views, and the errors raised for bad headers, files that cannot be made and files that
 * cannot grow. Two tests change process-wide state (TempFolder, the file size limit and the
 * SIGXFSZ handler) and restore it before they end.
 */
#include <gtest/gtest.h>

#include "imaging/core/raster/vqzutils_virtualdib.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "platform/rtl/core/Exceptions.h"
#include "tests/imaging/core/BitmapTestSupport.h"

namespace {

using bitmaptest::NewBitmap;

// Two calls with the same size, format and seed give equal pictures, so the tests build a second
// one as the reference for anything handed to the list.
std::unique_ptr<TVQBitmap> Picture(int w, int h, TVQPixelFormat f, int seed) {
  auto b = NewBitmap(vqMemoryBuffer, w, h, f);
  bitmaptest::WritePattern(*b, seed);
  return b;
}

// The pixel bytes of every row, padding left out.
std::vector<Byte> Pixels(TVQBitmap& b) {
  std::vector<Byte> v;
  // PixelBytes gives the bytes a row's pixels use, so two bitmaps with different strides still
  // compare equal when their pixels match.
  const int n = bitmaptest::PixelBytes(b);
  for (int y = 0; y < b.GetHeight(); ++y) v.insert(v.end(), b.GetScanline(y), b.GetScanline(y) + n);
  return v;
}

// Reads width bytes from each alpha row, one per pixel; the tests call it only on bitmaps that are
// expected to have alpha.
std::vector<Byte> Alpha(TVQBitmap& b) {
  std::vector<Byte> v;
  TVQBitmap* a = b.GetAlphaChannel();
  for (int y = 0; y < b.GetHeight(); ++y) v.insert(v.end(), a->GetScanline(y), a->GetScanline(y) + b.GetWidth());
  return v;
}

TEST(VirtualDIBList, NewListHasAnEmptyFileOfOneStep) {
  TVQVirtualDIBList list;
  EXPECT_EQ(list.Count(), 0);
  // Even an empty list already holds a file of one 65,536-byte grow step.
  EXPECT_EQ(list.FileBuffer().FileSize(), 65536);
  EXPECT_EQ(list.EndOffset(), 0);
}

// 48 + 240 x 60 = 14,448 bytes for 80 x 60 at 24 bits; 1 bit rounds the
// 10-byte rows of 80 pixels up to 12: 48 + 12 x 60 = 768.
TEST(VirtualDIBList, BlocksFollowEachOther) {
  TVQVirtualDIBList list;
  struct Case {
    int w, h, bits;
    bool alpha;
    Int64 offset, size;
  };
  // Each offset is the previous offset plus its size: 14,448 + 14,448 = 28,896, and 28,896 + 768 =
  // 29,664. In the alpha case the 9-byte rows round up to 12, followed by one byte and two alpha
  // rows of 3 rounded up to 4, for 81 bytes.
  const std::vector<Case> cases = {
      {80, 60, 24, false, 0, 14448},
      {80, 60, 24, false, 14448, 14448},
      {80, 60, 1, false, 28896, 768},
      {3, 2, 24, true, 29664, 48 + 12 * 2 + 1 + 4 * 2},
  };
  for (const auto& c : cases) {
    TVQDIBHandle h = list.AddImage(c.w, c.h, c.bits, c.alpha);
    EXPECT_EQ(h->Offset, c.offset);
    EXPECT_EQ(h->BlockSize, c.size);
    EXPECT_EQ(list.GetImageWidth(h), c.w);
    EXPECT_EQ(list.GetImageHeight(h), c.h);
    EXPECT_EQ(list.GetImageBitCount(h), c.bits);
    EXPECT_EQ(h->FullWidth, c.w);
  }
  // The header as written: size 40, width, height, planes 1, bit count.
  list.UnmapAll();
  TVQDIBHandle first = list.Image(0);
  // Image bits start VQStoredDIBHeader bytes into the block, so stepping back that far reaches the
  // header.
  const Byte* block = list.GetImageBits(first) - VQStoredDIBHeader;
  const Byte expected[48] = {40, 0, 0, 0, 80, 0, 0, 0, 60, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_EQ(std::memcmp(block, expected, 48), 0);
}

TEST(VirtualDIBList, RoundTripsEveryStoredFormat) {
  TVQVirtualDIBList list;
  struct Case {
    TVQPixelFormat format;
    bool alpha;
  };
  // UnmapAll after each add makes CopyToBitmap read from the file, not from a view left over from
  // the write.
  for (const Case& c : std::vector<Case>{{vqRGB24, false}, {vqBits1, false}, {vqRGB24, true}, {vqBits1, true}}) {
    SCOPED_TRACE(static_cast<int>(c.format) * 2 + c.alpha);
    auto b = Picture(13, 7, c.format, 5);
    if (c.alpha) b->GetAlphaChannel()->FillRect(2, 1, 4, 3, 77);
    TVQDIBHandle h = list.AddBitmap(b.get());
    list.UnmapAll();
    TVQBitmap back;
    ASSERT_TRUE(list.CopyToBitmap(h, &back));
    EXPECT_EQ(back.GetPixelFormat(), c.format);
    EXPECT_EQ(Pixels(back), Pixels(*b));
    EXPECT_EQ(back.HasAlphaChannel(), c.alpha);
    if (c.alpha) {
      EXPECT_EQ(Alpha(back), Alpha(*b));
      // (3, 2) lies inside the rectangle filled with 77.
      EXPECT_EQ(back.GetAlpha(3, 2), 77);
      // Only part of the alpha channel was set, so the channel read back must not be marked full.
      EXPECT_FALSE(back.GetAlphaChannel()->Full);
    }
  }
}

// AddBitmap copies and TakeBitmap moves: both store the same picture, the
// first leaves the caller's bitmap as it was, the second leaves it empty.
// Neither keeps the new block in memory. A file-backed source goes through
// the row buffer, a memory one in one write; grey is converted.
TEST(VirtualDIBList, TakeStoresWhatAddStoresAndEmptiesTheBitmap) {
  struct Case {
    TVQPixelFormat format;
    TVQLocation location;
    int alpha;  // 0 none, 1 partial, 2 full
  };
  const std::vector<Case> cases = {
      {vqRGB24, vqMemoryBuffer, 0}, {vqBits1, vqMemoryBuffer, 1}, {vqRGB24, vqMemoryBuffer, 1},
      {vqRGB24, vqMemoryBuffer, 2}, {vqGray8, vqMemoryBuffer, 1}, {vqRGB24, vqTempFile, 1},
      {vqGray8, vqTempFile, 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n++);
    TVQVirtualDIBList list;
    auto make = [&] {
      auto b = NewBitmap(c.location, 29, 300, c.format);
      bitmaptest::WritePattern(*b, 3);
      if (c.alpha == 1) {
        b->GetAlphaChannel()->FillRect(3, 7, 20, 250, 61);
        // Marks the channel as not full, so the alpha is stored rather than dropped.
        b->GetAlphaChannel()->Full = false;
      } else if (c.alpha == 2) {
        b->GetAlphaChannel();
        b->SyncAlphaFull();
      }
      return b;
    };
    auto copied = make();
    auto taken = make();
    // A third copy is needed because the taken bitmap is emptied; for grey it becomes 24-bit, the
    // format the list stores.
    auto reference = make();
    if (c.format == vqGray8) reference->ConvertPixelFormat(vqRGB24);
    const std::vector<Byte> before = Pixels(*copied);
    TVQDIBHandle a = list.AddBitmap(copied.get());
    TVQDIBHandle t = list.TakeBitmap(taken.get());
    // Neither add leaves its block mapped after writing.
    EXPECT_EQ(a->View, nullptr);
    EXPECT_EQ(t->View, nullptr);
    EXPECT_EQ(copied->GetPixelFormat(), c.format);
    EXPECT_EQ(Pixels(*copied), before);
    EXPECT_EQ(copied->HasAlphaChannel(), c.alpha != 0);
    EXPECT_TRUE(taken->IsEmpty());
    EXPECT_FALSE(taken->HasAlphaChannel());
    for (TVQDIBHandle h : {a, t}) {
      TVQBitmap back;
      ASSERT_TRUE(list.CopyToBitmap(h, &back));
      EXPECT_EQ(Pixels(back), Pixels(*reference));
      // A full alpha channel comes back as no channel, so only the partial case keeps alpha.
      EXPECT_EQ(back.HasAlphaChannel(), c.alpha == 1);
      if (c.alpha == 1) EXPECT_EQ(Alpha(back), Alpha(*reference));
      EXPECT_EQ(h->FullWidth, 29);
    }
  }
}

// The file grows for a taken picture and the budget's temporary bytes
// follow it; a block freed and reused holds the new picture, not the old.
TEST(VirtualDIBList, TakenPicturesKeepTheFileAccounting) {
  TVQVirtualDIBList list;
  auto big = Picture(300, 200, vqRGB24, 6);
  auto reference = Picture(300, 200, vqRGB24, 6);
  TVQDIBHandle h = list.TakeBitmap(big.get());
  // 300 pixels × 3 bytes = 900, already a multiple of 4, so the rows need no padding.
  EXPECT_EQ(h->BlockSize, 48 + 900 * 200);
  // The file grows in whole steps, so it can be larger than the block.
  EXPECT_GE(list.FileSize(), 48 + 900 * 200);
  EXPECT_EQ(list.FileBuffer().FileSize(), list.FileSize());
  EXPECT_EQ(list.FileBuffer().ReservedBytes(), list.FileSize());
  auto other = Picture(300, 200, vqRGB24, 9);
  auto otherReference = Picture(300, 200, vqRGB24, 9);
  TVQDIBHandle second = list.TakeBitmap(other.get());
  const Int64 size = list.FileSize();
  list.DeleteImage(h);
  auto again = Picture(300, 200, vqRGB24, 11);
  auto againReference = Picture(300, 200, vqRGB24, 11);
  TVQDIBHandle reused = list.TakeBitmap(again.get());
  // The deleted first block has exactly the size of the new picture, so first fit puts the new
  // picture at offset 0 and the file does not grow.
  EXPECT_EQ(reused->Offset, 0);
  EXPECT_EQ(list.FileSize(), size);
  EXPECT_EQ(list.FileBuffer().ReservedBytes(), size);
  TVQBitmap back;
  ASSERT_TRUE(list.CopyToBitmap(reused, &back));
  EXPECT_EQ(Pixels(back), Pixels(*againReference));
  ASSERT_TRUE(list.CopyToBitmap(second, &back));
  EXPECT_EQ(Pixels(back), Pixels(*otherReference));
  list.Clear();
  // Clear gives back every reserved byte.
  EXPECT_EQ(list.FileBuffer().ReservedBytes(), 0);
}

TEST(VirtualDIBList, StoresRowsBottomUpAndGreyAsColour) {
  TVQVirtualDIBList list;
  auto grey = NewBitmap(vqMemoryBuffer, 2, 2, vqGray8);
  grey->GetScanline(0)[0] = 10;  // top row
  grey->GetScanline(1)[1] = 200;
  TVQDIBHandle h = list.AddBitmap(grey.get());
  // Grey is stored as 24-bit colour, so the 6-byte rows of this 2 × 2 image pad to 8.
  EXPECT_EQ(list.GetImageBitCount(h), 24);
  const Byte* bits = list.GetImageBits(h);
  // Stored row 0 is the bottom image row: pixel (1, 1) is its second.
  EXPECT_EQ(bits[3], 200);
  EXPECT_EQ(bits[8], 10);  // stored row 1 (8 bytes a row) starts with (0, 0)
}

TEST(VirtualDIBList, FullAlphaReadsBackWithoutAlpha) {
  TVQVirtualDIBList list;
  auto b = Picture(4, 3, vqRGB24, 1);
  b->GetAlphaChannel();
  b->SyncAlphaFull();
  TVQDIBHandle h = list.AddBitmap(b.get());
  // A full alpha channel is not kept, so there are no alpha bits to return.
  EXPECT_EQ(list.GetAlphaBits(h), nullptr);
  TVQBitmap back;
  // Gives the destination an alpha channel first, to show that CopyToBitmap removes it.
  back.GetAlphaChannel();
  ASSERT_TRUE(list.CopyToBitmap(h, &back));
  EXPECT_FALSE(back.HasAlphaChannel());
}

TEST(VirtualDIBList, EvictsTheLeastRecentlyUsed) {
  TVQVirtualDIBList list;
  std::vector<TVQDIBHandle> handles;
  for (int i = 0; i < 11; ++i) handles.push_back(list.AddImage(8, 8, 24, false));
  list.UnmapAll();
  for (int i = 0; i < 10; ++i) list.GetImageWidth(handles[static_cast<std::size_t>(i)]);
  // After touching ten of the eleven blocks, ten are mapped.
  EXPECT_EQ(list.MappedCount(), 10);
  list.GetImageWidth(handles[0]);  // touched again: 1 is now the oldest
  // Mapping block 10 pushes the count past ten, so the least recently touched block, 1, is
  // unmapped.
  list.GetImageWidth(handles[10]);
  EXPECT_EQ(list.MappedCount(), 10);
  EXPECT_EQ(handles[1]->View, nullptr);
  EXPECT_NE(handles[0]->View, nullptr);
  EXPECT_NE(handles[10]->View, nullptr);
  // The file buffer's open views agree with the list's mapped count.
  EXPECT_EQ(list.FileBuffer().ViewCount(), 10);
}

TEST(VirtualDIBList, AcquireSharesOneBitmapUntilTheLastRelease) {
  TVQVirtualDIBList list;
  auto b = Picture(5, 4, vqRGB24, 2);
  TVQDIBHandle h = list.AddBitmap(b.get());
  TVQBitmap* first = list.AcquireBitmap(h);
  TVQBitmap* second = list.AcquireBitmap(h);
  ASSERT_NE(first, nullptr);
  // Both acquires get the same bitmap, and the handle counts them: it stays acquired until the
  // second release.
  EXPECT_EQ(first, second);
  EXPECT_TRUE(h->Acquired);
  EXPECT_EQ(Pixels(*first), Pixels(*b));
  list.ReleaseBitmap(first, false);
  EXPECT_TRUE(h->Acquired);
  list.ReleaseBitmap(first, false);
  EXPECT_FALSE(h->Acquired);
  TVQBitmap stranger;
  list.ReleaseBitmap(&stranger, true);  // not acquired here: nothing
  // A null pointer is ignored just as a bitmap that was never acquired is.
  list.ReleaseBitmap(nullptr, true);
}

TEST(VirtualDIBList, WriteBackOfAnEnlargedBitmapStoresTheNewSize) {
  TVQVirtualDIBList list;
  auto small = Picture(5, 4, vqRGB24, 2);
  TVQDIBHandle h = list.AddBitmap(small.get());
  // A second block right after h means h cannot grow in place: the 5 × 4 block holds 48 + 16 × 4 =
  // 112 bytes, while 9 × 6 needs 48 + 28 × 6 = 216.
  TVQDIBHandle next = list.AddBitmap(small.get());
  const Int64 oldOffset = h->Offset;
  TVQBitmap* b = list.AcquireBitmap(h);
  auto big = Picture(9, 6, vqRGB24, 3);
  b->Assign(big.get());
  EXPECT_EQ(list.GetImageWidth(h), 9);  // answered by the acquired bitmap
  // Writing back a bitmap that no longer fits moves the image to a new block and frees the old
  // one.
  list.ReleaseBitmap(b, true);
  EXPECT_EQ(list.GetImageWidth(h), 9);
  EXPECT_EQ(list.GetImageHeight(h), 6);
  EXPECT_NE(h->Offset, oldOffset);
  // The old block is free for the next image that fits.
  ASSERT_EQ(list.FreeBlocks().size(), 1u);
  EXPECT_EQ(list.FreeBlocks()[0].Offset, oldOffset);
  // The next 5 × 4 picture fits the freed 112-byte block exactly.
  TVQDIBHandle reused = list.AddBitmap(small.get());
  EXPECT_EQ(reused->Offset, oldOffset);
  TVQBitmap back;
  ASSERT_TRUE(list.CopyToBitmap(h, &back));
  EXPECT_EQ(Pixels(back), Pixels(*big));
  ASSERT_TRUE(list.CopyToBitmap(next, &back));
  EXPECT_EQ(Pixels(back), Pixels(*small));
}

TEST(VirtualDIBList, UpdateInPlaceKeepsTheBlock) {
  TVQVirtualDIBList list;
  auto a = Picture(6, 3, vqBits1, 1);
  TVQDIBHandle h = list.AddBitmap(a.get());
  auto b = Picture(6, 3, vqBits1, 9);
  // Same size and format: a 6-pixel 1-bit row rounds from 1 byte to 4, the block keeps its size,
  // and the image is rewritten at offset 0 without freeing anything.
  list.UpdateImage(h, b.get());
  EXPECT_EQ(h->Offset, 0);
  EXPECT_TRUE(list.FreeBlocks().empty());
  list.UnmapAll();
  TVQBitmap back;
  ASSERT_TRUE(list.CopyToBitmap(h, &back));
  EXPECT_EQ(Pixels(back), Pixels(*b));
}

// Freed blocks are reused first-fit and the rest of a larger one stays free.
TEST(VirtualDIBList, DeletedBlocksAreReusedAndTheLastDeleteShrinksTheFile) {
  TVQVirtualDIBList list;
  TVQDIBHandle big = list.AddImage(80, 60, 24, false);  // 14,448 at 0
  TVQDIBHandle keep = list.AddImage(80, 60, 24, false);
  list.DeleteImage(big);
  EXPECT_EQ(list.Count(), 1);
  TVQDIBHandle small = list.AddImage(80, 60, 1, false);  // 768
  EXPECT_EQ(small->Offset, 0);
  ASSERT_EQ(list.FreeBlocks().size(), 1u);
  EXPECT_EQ(list.FreeBlocks()[0].Offset, 768);
  // The 768-byte block takes the front of the 14,448-byte hole, and the remaining 13,680 bytes
  // stay free at offset 768.
  EXPECT_EQ(list.FreeBlocks()[0].Size, 14448 - 768);
  list.DeleteImage(keep);
  list.DeleteImage(small);
  EXPECT_EQ(list.Count(), 0);
  // Once the last block is deleted, the file shrinks back to one step and the free list is
  // emptied.
  EXPECT_EQ(list.FileBuffer().FileSize(), 65536);
  EXPECT_EQ(list.EndOffset(), 0);
  EXPECT_TRUE(list.FreeBlocks().empty());
}

// A block larger than the step makes the step the last block plus this
// one: 48 + 600 x 3 x 40 = 72,048 > 65,536, so the step becomes 72,048 and
// the file 65,536 + 72,048.
TEST(VirtualDIBList, FileGrowsByAdaptedSteps) {
  TVQVirtualDIBList list;
  auto b = Picture(600, 40, vqRGB24, 4);
  TVQDIBHandle h = list.AddBitmap(b.get());
  EXPECT_EQ(list.GrowStep(), 72048);
  EXPECT_EQ(list.FileSize(), 65536 + 72048);
  EXPECT_EQ(list.FileBuffer().FileSize(), 65536 + 72048);
  TVQBitmap back;
  ASSERT_TRUE(list.CopyToBitmap(h, &back));
  EXPECT_EQ(Pixels(back), Pixels(*b));
  list.ReserveSpace(10, 10, 24, 3);  // 3 x (32 x 10 + 48)
  // Reserving adds exactly three 368-byte blocks, 1,104 bytes, to the file.
  EXPECT_EQ(list.FileBuffer().FileSize(), 65536 + 72048 + 3 * 368);
}

TEST(VirtualDIBList, ThousandsOfImagesStayBoundedInMemory) {
  TVQVirtualDIBList list;
  // With at most four views mapped, memory stays bounded however many images are stored.
  list.MaxMapped = 4;
  for (int i = 0; i < 3000; ++i) {
    auto b = NewBitmap(vqMemoryBuffer, 4, 2, vqRGB24);
    // The low byte of i goes in row 0 and the high byte in row 1, so each image can be told apart
    // when read back.
    b->GetScanline(0)[0] = static_cast<Byte>(i);
    b->GetScanline(1)[1] = static_cast<Byte>(i >> 8);
    list.AddBitmap(b.get());
    ASSERT_LE(list.FileBuffer().ViewCount(), 4);
  }
  for (int i : {0, 1234, 2999}) {
    TVQBitmap back;
    ASSERT_TRUE(list.CopyToBitmap(list.Image(i), &back));
    EXPECT_EQ(back.GetScanline(0)[0], static_cast<Byte>(i));
    EXPECT_EQ(back.GetScanline(1)[1], static_cast<Byte>(i >> 8));
  }
  // A 4 × 2 24-bit block is 48 + 12 × 2 = 72 bytes, and the blocks lie back to back: 3,000 × 72 =
  // 216,000.
  EXPECT_EQ(list.EndOffset(), 3000 * (48 + 2 * 12));
}

TEST(VirtualDIBList, RefusesFormatsAndSizesItCannotStore) {
  TVQVirtualDIBList list;
  // Adding an 8-bit image, a zero width or a size too large to store throws, and none of these
  // adds an image.
  EXPECT_THROW(list.AddImage(4, 4, 8, false), EVQBitmapError);
  EXPECT_THROW(list.AddImage(0, 4, 24, false), EVQBitmapError);
  EXPECT_THROW(list.AddImage(100000, 100000, 24, false), EVQBitmapError);
  EXPECT_EQ(list.Count(), 0);
  list.ReserveSpace(100000, 100000, 24, 2);  // beyond the largest block: nothing
  // A zero bit count reserves nothing.
  list.ReserveSpace(10, 10, 0, 2);
  EXPECT_EQ(list.FileSize(), 65536);
  EXPECT_EQ(list.FileBuffer().FileSize(), 65536);
}

TEST(VirtualDIBList, CorruptStoredHeaderRaisesInsteadOfReadingPastTheBlock) {
  TVQVirtualDIBList list;
  auto b = Picture(4, 4, vqRGB24, 1);
  TVQDIBHandle h = list.AddBitmap(b.get());
  list.UnmapAll();
  // Maps the header directly, read-write, at the block's offset; byte 4 is the low byte of the
  // width, as in the header layout checked above.
  Byte* header = list.FileBuffer().MapView(vqReadWrite, VQStoredDIBHeader, h->Offset);
  header[4] = 200;  // width 200 cannot fit the block
  list.FileBuffer().ReleaseView(header);
  TVQBitmap back;
  EXPECT_THROW(list.CopyToBitmap(h, &back), EReadError);
  // Even a width query parses the header and so raises the same error.
  EXPECT_THROW(list.GetImageWidth(h), EReadError);
}

struct ParseCase {
  const char* name;
  int offset;
  Byte value;
};

TEST(ParseStoredDIB, RejectsEveryBadField) {
  // A valid 2 x 2 24-bit block with alpha: 48 + 8 x 2 + 1 + 4 x 2 = 73 bytes.
  std::vector<Byte> block(73, 0);
  block[0] = 40;
  block[4] = 2;
  block[8] = 2;
  block[12] = 1;
  block[14] = 24;
  TVQStoredDIB s;
  // 2-pixel rows of 6 bytes round up to 8 and 2-byte alpha rows to 4; the zeroed block does not
  // mark its alpha as full.
  ASSERT_TRUE(ParseStoredDIB(block.data(), 73, true, s));
  EXPECT_EQ(s.RowLength, 8);
  EXPECT_EQ(s.AlphaRowLength, 4);
  EXPECT_FALSE(s.AlphaFull);
  // One byte short of the 73 needed is refused, while without alpha 48 + 16 = 64 bytes are enough.
  EXPECT_FALSE(ParseStoredDIB(block.data(), 72, true, s));
  EXPECT_TRUE(ParseStoredDIB(block.data(), 64, false, s));
  // Each case changes one byte: an info size of 41, a width or height of 3 that needs more than 73
  // bytes, the sign bit of the width, a zero height, and an 8-bit count.
  for (const ParseCase& c : std::vector<ParseCase>{{"info size", 0, 41},
                                                   {"width", 4, 3},
                                                   {"negative width", 7, 0x80},
                                                   {"height", 8, 3},
                                                   {"zero height", 8, 0},
                                                   {"bit count", 14, 8}}) {
    std::vector<Byte> bad = block;
    bad[static_cast<std::size_t>(c.offset)] = c.value;
    EXPECT_FALSE(ParseStoredDIB(bad.data(), 73, true, s)) << c.name;
  }
  // Sides whose product overflows 64 bits are refused, not wrapped.
  std::vector<Byte> huge = block;
  // Width and height both become 0x7FFFFFFF.
  huge[4] = huge[5] = huge[6] = huge[8] = huge[9] = huge[10] = 0xFF;
  huge[7] = huge[11] = 0x7F;
  EXPECT_FALSE(ParseStoredDIB(huge.data(), 73, true, s));
  // The size function reports overflow as -1.
  EXPECT_EQ(VQStoredDIBSize(0x7FFFFFFF, 0x7FFFFFFF, 24, true), -1);
}

TEST(VirtualDIBList, AFileThatCannotBeMadeIsReported) {
  const std::string saved = TempFolder;
  // A path under /dev/null cannot be a folder, so no temporary file can be created there.
  TempFolder = "/dev/null/nowhere";
  {
    TVQVirtualDIBList list;
    // The file buffer is not allocated when the list is built, so the failure shows up at the
    // first add.
    EXPECT_FALSE(list.FileBuffer().IsAllocated());
    auto b = Picture(4, 4, vqRGB24, 1);
    EXPECT_THROW(list.AddBitmap(b.get()), EWriteError);
    EXPECT_EQ(list.Count(), 0);
  }
  // Restores the shared folder so that later tests are not affected.
  TempFolder = saved;
}

// The file may not grow past 100,000 bytes: the growth for a 72,048-byte
// block fails and is reported, the list keeps what it had.
TEST(VirtualDIBList, AFileThatCannotGrowIsReported) {
  TVQVirtualDIBList list;
  auto small = Picture(4, 4, vqRGB24, 1);
  TVQDIBHandle kept = list.AddBitmap(small.get());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
  // process.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // 100,000 bytes is below the 65,536 + 72,048 = 137,584 that the large picture needs.
  limit.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  auto big = Picture(600, 40, vqRGB24, 4);
  EXPECT_THROW(list.AddBitmap(big.get()), EStreamError);
  // A take that fails leaves the picture with its caller.
  const std::vector<Byte> bigPixels = Pixels(*big);
  EXPECT_THROW(list.TakeBitmap(big.get()), EStreamError);
  EXPECT_EQ(Pixels(*big), bigPixels);
  // Restores the limit and the handler before the list is checked further.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(list.Count(), 1);
  // A failed growth leaves the file at its single step, and the earlier image can still be read.
  EXPECT_EQ(list.FileSize(), 65536);
  TVQBitmap back;
  ASSERT_TRUE(list.CopyToBitmap(kept, &back));
  EXPECT_EQ(Pixels(back), Pixels(*small));
}

}  // namespace
