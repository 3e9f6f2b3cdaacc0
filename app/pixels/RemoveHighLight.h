// Highlight removal on a patch of skin: finds the bright pixels inside the
// skin area and re-colours them from the skin around them.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/pixels/BitmapRows.h"
#include "app/pixels/RowImage.h"

// What PrepareHighlightMask finds in a patch of Width by Height pixels, row by row.
struct HighlightMask {
  int Width = 0, Height = 0;
  std::vector<Byte> Pixels;             // blue, green, red copy of the patch; empty when SharedPixels holds them
  std::vector<Byte> Luma;               // Round(0.299 R + 0.587 G + 0.114 B)
  std::vector<std::uint8_t> Skin;       // skin-coloured and bright enough
  std::vector<std::uint8_t> SkinRegion; // not reachable from the border through non-skin
  std::vector<std::uint8_t> Highlight;  // the pixels to re-colour
  // The patch's own 24-bit pixels, shared copy on write (TBitmap::ShareFrom)
  // in place of Pixels: the kept mask's, so the step does not hold its patch
  // twice. Drawing on the patch later makes its pixels its own again and
  // leaves these as they were.
  std::shared_ptr<TBitmap> SharedPixels;

  // The patch's pixels, from Pixels or SharedPixels, for reading only.
  RowImage PixelRows() const;
};

// Every plane, with Pixels a copy of the patch's rows.
HighlightMask PrepareHighlightMask(const RowImage& patch);

// A copy of the patch with every highlight pixel given the hue of its
// surroundings, a blend of saturations by `amount` (0..100) and one step less value.
RowImageBuffer ApplyHighlightRemoval(const HighlightMask& mask, int amount);
// The same pixels written over `into`, rows of the mask's size (a view of
// the patch's place in the picture): the step writes its result in place,
// without a patch-sized buffer and a copy. The rows must not overlap the
// mask's own memory; the size is checked before anything is written.
void ApplyHighlightRemovalInto(const HighlightMask& mask, int amount, const RowImage& into);

// Weighted mean colour of the nearest non-highlight pixels along 16 rays;
// none when every ray leaves the patch first.
std::optional<BGR> SampleSurroundings(const HighlightMask& mask, int row, int column);

// The highlight step on framework bitmaps. The step keeps one mask, that of
// the patch it last prepared, and its later calls name only the patch or a
// pixel of it; these entry points keep that mask here for them.
//
// Builds the kept mask from the patch (converted to 24 bits in place) and
// returns it. The kept mask holds what the removal reads and no more: its
// Highlight plane, and the patch's pixels shared with the patch
// (SharedPixels; Pixels stays empty); Luma, Skin and SkinRegion are given
// back as soon as the preparation is done with them, so they are empty.
// The mask before is given back first, so two are never held at once.
const HighlightMask& PrepareHighlightMask(TBitmap* patch);
// The mask the last PrepareHighlightMask(TBitmap*) built; empty before the first.
const HighlightMask& CurrentHighlightMask();
// Gives the kept mask's memory back (a byte per patch pixel and its share
// of the patch's pixels, a face's patch a third of a photo): the highlight
// step calls it when it ends, with the scratch kept for the next
// preparation. CurrentHighlightMask is empty afterwards.
void ReleaseHighlightMask();
// Gives back the kept mask's share of its patch's pixels, its memory kept
// for the next PrepareHighlightMask(TBitmap*): the step calls it before it
// takes a new patch, so the last patch's block is free for the new one.
// CurrentHighlightMask is empty afterwards.
void SetAsideHighlightMask();
// The bytes the step keeps for its next preparation besides the mask (the
// runs of rows and the rings' counts, sized by the largest patch so far);
// none once ReleaseHighlightMask has run.
std::size_t KeptHighlightScratchBytes();
// A new 24-bit copy of the patch, owned by the caller, with the kept mask's
// highlight pixels re-coloured. The patch must have the mask's size.
std::unique_ptr<TBitmap> ApplyHighlightRemoval(TBitmap* patch, int amount);
// SampleSurroundings over the kept mask.
std::optional<BGR> SampleSurroundings(int row, int column);

// The patch under a rectangle drawn on the display (edges inclusive), in
// picture pixels: each edge divided by the zoom and rounded, then kept on the picture.
TRect HighlightRectToImage(int left, int top, int right, int bottom, double zoom, int imageWidth,
                           int imageHeight);
