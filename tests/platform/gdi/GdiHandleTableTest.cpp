// GDI handles are table entries with a generation: a handle kept after its
// object or DC went fails every call, even once the next object of its kind
// sits in the same slot, and a handle of one kind is never taken for another.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Icons.h"
#include "platform/gdi/Text.h"
#include "platform/rtl/core/HandleTable.h"
#include "platform/rtl/core/LastError.h"
#include "tests/platform/gdi/GdiTestSupport.h"

namespace {

// Keeps only the low 16 bits of a handle as its table slot, so two handles that match here but
// differ as whole values name the same slot reused.
std::uintptr_t GdiHtSlot(const void* h) { return reinterpret_cast<std::uintptr_t>(h) & 0xFFFF; }

// One kind of GDI object under test: the name shown by SCOPED_TRACE, the type GetObjectType must
// report for it, a factory that makes a fresh object on each call, and whether the test may pass
// it to SelectObject.
struct TGdiHtKind {
  const char* name;
  DWORD type;
  std::function<HGDIOBJ()> make;
  bool selectable;  // SelectObject takes it into a DC
};

// Builds a logical palette of a single colour; palNumEntries is 1, so only palPalEntry[0] is
// filled.
HGDIOBJ GdiHtPalette() {
  LOGPALETTE lp;
  lp.palVersion = 0x300;
  lp.palNumEntries = 1;
  lp.palPalEntry[0] = PALETTEENTRY{10, 20, 30, 0};
  return CreatePalette(&lp);
}

// Seven kinds, each factory making a new object per call so that repeated calls walk through the
// table; the palette is marked not selectable, so it is never handed to SelectObject.
std::vector<TGdiHtKind> GdiHtKinds() {
  return {
      {"pen", OBJ_PEN, [] { return HGDIOBJ(CreatePen(PS_SOLID, 1, RGB(1, 2, 3))); }, true},
      {"extended pen", OBJ_EXTPEN,
       [] {
         LOGBRUSH lb;
         lb.lbColor = RGB(4, 5, 6);
         return HGDIOBJ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &lb, 0, nullptr));
       },
       true},
      {"brush", OBJ_BRUSH, [] { return HGDIOBJ(CreateSolidBrush(RGB(7, 8, 9))); }, true},
      {"font", OBJ_FONT,
       [] {
         return HGDIOBJ(CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma"));
       },
       true},
      {"bitmap", OBJ_BITMAP, [] { return HGDIOBJ(CreateBitmap(4, 3, 1, 32, nullptr)); }, true},
      {"region", OBJ_REGION, [] { return HGDIOBJ(CreateRectRgn(1, 2, 30, 40)); }, true},
      {"palette", OBJ_PAL, GdiHtPalette, false},
  };
}

// Makes objects until one takes `slot` again; the others are kept in `made`
// so every later one is new. nullptr when the table never gave it back.
template <class H> H GdiHtUntilSlot(std::uintptr_t slot, const std::function<H()>& make, std::vector<H>& made) {
  // Bounded by kMaxSlots so the search ends even if the slot never comes back. Each miss stays
  // alive in `made`, so the table cannot hand that slot out again and every call moves on; the
  // caller must free `made` and the returned handle.
  for (unsigned i = 0; i < THandleTable::kMaxSlots; ++i) {
    H h = make();
    // A failed creation, such as a full table, ends the search with nullptr rather than looping
    // on.
    if (!h) return nullptr;
    if (GdiHtSlot(h) == slot) return h;
    made.push_back(h);
  }
  return nullptr;
}

TEST(GdiHandleTable, AStaleObjectHandleFailsAndLeavesTheNextObjectInItsSlotAlone) {
  // Gives the test a DC for the SelectObject calls, shared by every kind in the loop.
  TestCanvas canvas(8, 8);
  for (const TGdiHtKind& k : GdiHtKinds()) {
    SCOPED_TRACE(k.name);
    const HGDIOBJ first = k.make();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(GetObjectType(first), k.type);
    // Frees the slot so the search below can find it taken by a later object of the same kind.
    ASSERT_TRUE(DeleteObject(first));

    std::vector<HGDIOBJ> others;
    const HGDIOBJ next = GdiHtUntilSlot<HGDIOBJ>(GdiHtSlot(first), k.make, others);
    ASSERT_NE(next, nullptr) << "the freed slot was never used again";
    EXPECT_NE(next, first);

    // Room for any structure GetObject returns for these kinds, a DIBSECTION being the largest,
    // plus slack.
    Byte buf[sizeof(DIBSECTION) + 64];
    // Cleared first so the check below sees an error set by this DeleteObject and not one left by
    // an earlier call.
    SetLastError(0);
    EXPECT_FALSE(DeleteObject(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(GetObject(first, int(sizeof buf), buf), 0);
    // With a null buffer GetObject would report the size needed; a stale handle must give 0 this
    // way too.
    EXPECT_EQ(GetObject(first, 0, nullptr), 0);
    EXPECT_EQ(SelectObject(canvas.dc, first), nullptr);

    // The object now in the slot is untouched by all of that.
    EXPECT_EQ(GetObjectType(next), k.type);
    if (k.type == OBJ_REGION) {
      // Regions have no GetObject; their box shows what they hold.
      RECT box{};
      // The stale region has no box (0), while the new one still holds the rectangle its factory
      // made: left 1, bottom 40.
      EXPECT_EQ(GetRgnBox(static_cast<HRGN>(first), &box), 0);
      EXPECT_EQ(GetRgnBox(static_cast<HRGN>(next), &box), SIMPLEREGION);
      EXPECT_EQ(box.Left, 1);
      EXPECT_EQ(box.Bottom, 40);
    } else {
      EXPECT_GT(GetObject(next, int(sizeof buf), buf), 0);
    }
    if (k.selectable) {
      // Selecting must succeed; for a region the result is not a handle that can be selected back,
      // so the swap back is skipped for regions.
      HGDIOBJ old = SelectObject(canvas.dc, next);
      EXPECT_NE(old, nullptr);
      if (k.type != OBJ_REGION) {
        EXPECT_EQ(SelectObject(canvas.dc, old), next);
      }
    }
    // Removes any clip left by selecting a region, so the next kind's calls run on an unclipped
    // DC.
    SelectClipRgn(canvas.dc, nullptr);
    EXPECT_TRUE(DeleteObject(next));
    // Frees the search leftovers, so the next kind starts with the table as it was.
    for (HGDIOBJ h : others) EXPECT_TRUE(DeleteObject(h));
  }
}

TEST(GdiHandleTable, AStaleDcFailsEveryCallAndDrawsNothingOnTheDcInItsSlot) {
  const HDC first = CreateCompatibleDC(nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(GetObjectType(first), OBJ_MEMDC);
  ASSERT_TRUE(DeleteDC(first));

  std::vector<HDC> others;
  // Keeps making memory DCs until one lands in the slot the deleted DC held.
  const HDC next = GdiHtUntilSlot<HDC>(GdiHtSlot(first), [] { return CreateCompatibleDC(nullptr); }, others);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, first);
  HBITMAP bmp = CreateBitmap(8, 8, 1, 32, nullptr);
  ASSERT_NE(bmp, nullptr);
  // The new DC gets an 8 x 8 bitmap filled white and its brush recorded, so any drawing or state
  // change made through the stale handle would show on `next`.
  HGDIOBJ oldBmp = SelectObject(next, bmp);
  ASSERT_NE(oldBmp, nullptr);
  RECT all{0, 0, 8, 8};
  ASSERT_NE(FillRect(next, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 0);
  const HGDIOBJ brushBefore = GetCurrentObject(next, OBJ_BRUSH);

  // A black stock brush: any fill that leaked through the stale handle would turn pixels black.
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  SetLastError(0);
  EXPECT_FALSE(DeleteDC(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetObjectType(first), 0u);
  EXPECT_EQ(SelectObject(first, black), nullptr);
  EXPECT_EQ(FillRect(first, &all, black), 0);
  EXPECT_FALSE(Rectangle(first, 0, 0, 8, 8));
  EXPECT_FALSE(PatBlt(first, 0, 0, 8, 8, BLACKNESS));
  // The stale handle as destination, with a valid source, must still fail.
  EXPECT_FALSE(BitBlt(first, 0, 0, 8, 8, next, 0, 0, SRCCOPY));
  EXPECT_FALSE(TextOut(first, 0, 0, "x", 1));
  EXPECT_EQ(SetPixel(first, 1, 1, RGB(0, 0, 0)), CLR_INVALID);
  EXPECT_EQ(GetPixel(first, 1, 1), CLR_INVALID);
  EXPECT_EQ(SaveDC(first), 0);
  EXPECT_EQ(SetBkColor(first, RGB(1, 1, 1)), CLR_INVALID);

  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(GetPixel(next, x, y), RGB(255, 255, 255)) << x << "," << y;
  EXPECT_EQ(GetCurrentObject(next, OBJ_BRUSH), brushBefore);
  EXPECT_EQ(GetBkColor(next), RGB(255, 255, 255));

  // The bitmap is put back out of the DC before it is deleted.
  EXPECT_EQ(SelectObject(next, oldBmp), bmp);
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_TRUE(DeleteDC(next));
  for (HDC dc : others) EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiHandleTable, AHandleOfOneKindIsNeverTakenForAnother) {
  TestCanvas canvas(6, 6);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  HRGN rgn = CreateRectRgn(0, 0, 6, 6);
  HDC other = CreateCompatibleDC(nullptr);
  HBITMAP mask = CreateBitmap(2, 4, 1, 1, nullptr);
  ICONINFO info;
  info.fIcon = TRUE;
  info.hbmMask = mask;
  HGDIICON icon = CreateIconIndirect(&info);
  DeleteObject(mask);
  ASSERT_TRUE(pen && brush && rgn && other && icon);
  // Untyped copies of the handles, so each can be cast to a handle type of another kind for the
  // calls below.
  const void* penBits = pen;
  const void* brushBits = brush;
  const void* dcBits = other;

  RECT all{0, 0, 6, 6};
  // Each call gets a handle of the wrong kind and must fail instead of treating it as a brush,
  // region, bitmap or palette.
  EXPECT_EQ(FillRect(canvas.dc, &all, static_cast<HBRUSH>(const_cast<void*>(penBits))), 0);
  EXPECT_FALSE(FillRgn(canvas.dc, rgn, static_cast<HBRUSH>(const_cast<void*>(penBits))));
  EXPECT_EQ(SelectClipRgn(canvas.dc, static_cast<HRGN>(const_cast<void*>(brushBits))), ERROR);
  RECT box{};
  EXPECT_EQ(GetRgnBox(static_cast<HRGN>(const_cast<void*>(penBits)), &box), 0);
  EXPECT_EQ(CreatePatternBrush(static_cast<HBITMAP>(const_cast<void*>(brushBits))), nullptr);
  EXPECT_EQ(SelectPalette(canvas.dc, static_cast<HPALETTE>(const_cast<void*>(brushBits)), FALSE), nullptr);
  // None of those calls drew: every canvas pixel is still white.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(canvas.At(x, y), RGB(255, 255, 255)) << x << "," << y;

  // A DC is not an object, an object is not a DC, an icon is neither.
  EXPECT_EQ(SelectObject(canvas.dc, static_cast<HGDIOBJ>(const_cast<void*>(dcBits))), nullptr);
  // A wrong-kind delete must fail and leave the object alive, as the GetObjectType checks after it
  // show.
  EXPECT_FALSE(DeleteObject(static_cast<HGDIOBJ>(const_cast<void*>(dcBits))));
  EXPECT_EQ(GetObjectType(other), OBJ_MEMDC);
  EXPECT_FALSE(DeleteDC(static_cast<HDC>(const_cast<void*>(penBits))));
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
  // An icon handle is not a GDI object: it has no object type and DeleteObject refuses it.
  EXPECT_EQ(GetObjectType(icon), 0u);
  EXPECT_FALSE(DeleteObject(static_cast<HGDIOBJ>(static_cast<void*>(icon))));
  ICONINFO ii;
  // GetIconInfo hands back bitmaps that the caller then deletes here.
  ASSERT_TRUE(GetIconInfo(icon, &ii));
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);

  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteObject(rgn));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(pen));
}

TEST(GdiHandleTable, StockObjectsSurviveDeleteObject) {
  TestCanvas canvas(4, 4);
  // Runs over the stock object numbers from WHITE_BRUSH up to DC_PEN.
  for (int i = WHITE_BRUSH; i <= DC_PEN; ++i) {
    if (i == 9) continue;  // no stock object has this number
    SCOPED_TRACE(i);
    HGDIOBJ h = GetStockObject(i);
    ASSERT_NE(h, nullptr);
    const DWORD type = GetObjectType(h);
    ASSERT_NE(type, 0u);
    // Deleting a stock object reports success, even twice, yet it keeps its type and
    // GetStockObject still returns the same handle.
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(GetObjectType(h), type);
    EXPECT_EQ(GetStockObject(i), h);
    // Palettes are skipped for SelectObject; every other stock object must go into the DC and come
    // back out.
    if (type != OBJ_PAL) {
      HGDIOBJ old = SelectObject(canvas.dc, h);
      ASSERT_NE(old, nullptr);
      EXPECT_EQ(SelectObject(canvas.dc, old), h);
    }
  }
  // Still drawing with the stock black brush after all that.
  RECT r{0, 0, 2, 2};
  // Right and bottom edges are exclusive, so {0,0,2,2} paints (1,1) black and leaves (2,2) white.
  ASSERT_NE(FillRect(canvas.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
  EXPECT_EQ(canvas.At(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(2, 2), RGB(255, 255, 255));
}

// More objects of one kind than the table holds: the next one fails cleanly,
// other kinds still work, and freeing one makes room again.
TEST(GdiHandleTable, AFullTableRefusesTheNextObjectCleanly) {
  struct TFill {
    const char* name;
    DWORD type;
    std::function<void*()> make;
    std::function<BOOL(void*)> free;
  };
  // A brush and a memory DC, held as void* so one loop drives both DeleteObject and DeleteDC.
  const TFill fills[] = {
      {"brush", OBJ_BRUSH, [] { return static_cast<void*>(CreateSolidBrush(RGB(1, 1, 1))); },
       [](void* h) { return DeleteObject(static_cast<HGDIOBJ>(static_cast<HBRUSH>(h))); }},
      {"dc", OBJ_MEMDC, [] { return static_cast<void*>(CreateCompatibleDC(nullptr)); },
       [](void* h) { return DeleteDC(static_cast<HDC>(h)); }},
  };
  for (const TFill& f : fills) {
    SCOPED_TRACE(f.name);
    // Objects of this type already live before the test count against the same limit.
    const std::size_t live = GdiHandleCount(f.type);
    std::vector<void*> made;
    for (;;) {
      void* h = f.make();
      if (!h) break;
      made.push_back(h);
      // Stops the loop with a failure if creation never runs out.
      ASSERT_LE(made.size(), std::size_t(THandleTable::kMaxSlots));
    }
    // What the test made plus what was already live equals kMaxSlots for this one type.
    EXPECT_EQ(made.size() + live, std::size_t(THandleTable::kMaxSlots));
    EXPECT_EQ(f.make(), nullptr);
    // A full table for one type still lets a pen be made.
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    EXPECT_NE(pen, nullptr);
    DeleteObject(pen);
    // Freeing one object makes room for exactly one more.
    ASSERT_TRUE(f.free(made.back()));
    made.pop_back();
    void* again = f.make();
    EXPECT_NE(again, nullptr);
    if (again) made.push_back(again);
    for (void* h : made) ASSERT_TRUE(f.free(h));
    // After everything is freed, the count of this type is back where it started.
    EXPECT_EQ(GdiHandleCount(f.type), live);
  }
}

}  // namespace
