// TMetafile: Windows metafiles (.wmf, placeable or plain) and enhanced
// metafiles (.emf). Loading checks the header and walks every record once,
// so a record that runs past the data refuses the file (EInvalidGraphic);
// the bytes are kept as loaded and written back by SaveToStream. Draw plays
// the records onto the canvas (MetafilePlayer), mapping the picture's
// bounds onto the rectangle without anti-aliasing, so every pixel is
// either drawn or left alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/Graphic.h"

class TMetafile : public TGraphic {
 public:
  std::string ClassName() const override { return "TMetafile"; }
  bool Empty() const override { return data_.empty(); }
  // The playing size in pixels: the picture's own size (at 96 pixels per
  // inch) after a load, or what was set since.
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int w) override;
  void SetHeight(int h) override;
  // True for an EMF, false for a WMF (set by loading).
  bool Enhanced = true;
  // Records one Draw plays at most (0: all); the rest are left undrawn.
  std::uint64_t MaxRecords = 0;
  // Pixels one Draw may touch at most, each drawing record's clipped box
  // summed with what regions and clipping take, as pixels of a fill (0: no
  // bound); the record that would pass it and the rest are left undrawn.
  // The default holds a draw to about a third of a second of fills, far
  // beyond any real picture; the imaging library sets its own budget's.
  static constexpr std::uint64_t DefaultMaxDrawPixels = 300'000'000;
  std::uint64_t MaxDrawPixels = DefaultMaxDrawPixels;
  // What the last Draw counted, and whether MaxDrawPixels stopped it.
  std::uint64_t DrawnPixels() const { return drawnPixels_; }
  bool DrawCut() const { return drawCut_; }
  // The loaded records ran out before the end record: the file was cut
  // short at a record's edge, and only what it still holds draws.
  bool DataCut() const { return dataCut_; }

  // From another metafile: its bytes, kind and playing size.
  void Assign(const TPersistent* source) override;
  void LoadFromStream(TStream& stream) override;
  void LoadFromBytes(const std::uint8_t* data, std::size_t size);
  void SaveToStream(TStream& stream) override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool CanLoad(const std::uint8_t* head, std::size_t size) const override;
  std::unique_ptr<TGraphic> NewSameKind() const override { return std::make_unique<TMetafile>(); }

  // Files above this size are refused before they are read.
  static constexpr std::size_t MaxBytes = std::size_t(256) << 20;

 private:
  // Checks the bytes and keeps them, without a copy: a file of millions of
  // records is tens of megabytes.
  void Adopt(std::vector<std::uint8_t> bytes);

  std::vector<std::uint8_t> data_;
  int width_ = 0, height_ = 0;
  // WMF: where the METAHEADER starts, the object table's size and the
  // logical rectangle that fills the playing rectangle.
  std::size_t wmfStart_ = 0;
  int objects_ = 0;
  double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  // EMF: reference device pixels per millimetre; left_.. hold the frame
  // in reference pixels.
  double pxPerMmX_ = 0, pxPerMmY_ = 0;
  std::uint64_t drawnPixels_ = 0;
  bool drawCut_ = false;
  bool dataCut_ = false;
};
