// The themed grids: the framework draw grid and string grid with cells
// filled in the look's colours (focused over selected over plain) and the
// flat two-colour frame over the grid after every paint.
#pragma once
#include <string>

#include "platform/graphics/Canvas.h"
#include "platform/ui/lists/Grids.h"
#include "themed/lists/KZUBordered.h"

// Adds the look to any framework grid Base. TkzuFramed supplies the frame, and this class supplies
// the colours and the fill behind each cell. The base grid's DrawCell still draws each cell's
// contents after that fill.
template <class Base>
class TkzuGrid : public TkzuFramed<Base>, public TkzuLookTarget {
 public:
  // The owner form panel's look is applied at construction, so a grid placed on a themed form
  // starts in that look. A Custom owner leaves the field defaults below in place.
  explicit TkzuGrid(TComponent* AOwner) : TkzuFramed<Base>(AOwner) {
    this->AddOpaqueStyle();
    this->SetFrameWidth(1);
    SetUIStyle(GetOwnerFormPanelUIStyle(AOwner));
  }

  TkzuUIStyle UIStyle() const { return uiStyle_; }
  // Custom keeps whatever colours were set by hand. Any other look overwrites the border, fixed,
  // plain fill, fixed text and cell text colours, but never the focused or selected fill.
  void SetUIStyle(TkzuUIStyle v) {
    uiStyle_ = v;
    if (v != TkzuUIStyle::Custom) {
      this->SetBorderColor(GetThemeColor(v, 8));
      this->SetFixedColor(GetThemeColor(v, 12));
      this->SetColor(GetThemeColor(v, 9));
      fixedFontColor_ = GetThemeColor(v, 13);
      this->Font()->SetColor(GetThemeColor(v, 16));
    }
    this->Invalidate();
  }
  TColor FocusedColor() const { return focusedColor_; }
  void SetFocusedColor(TColor v) { Store(focusedColor_, v); }
  TColor SelectedColor() const { return selectedColor_; }
  void SetSelectedColor(TColor v) { Store(selectedColor_, v); }
  TColor FixedFontColor() const { return fixedFontColor_; }
  void SetFixedFontColor(TColor v) { Store(fixedFontColor_, v); }
  TColor FontColor() const { return this->Font()->Color(); }
  void SetFontColor(TColor v) { this->Font()->SetColor(v); }
  // Always false: the flat frame replaces any 3D edge.
  bool Ctl3D() const { return false; }
  void ApplyContainerUIStyle(TkzuUIStyle style) override { SetUIStyle(style); }

 protected:
  // Fill choice for a non-fixed cell: a cell that is both focused and selected takes
  // focusedColor_, a cell that is only selected takes selectedColor_, and any other cell takes
  // Color(). Fixed cells get no fill here, only the fixed text colour, so the base class paints
  // their background.
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override {
    TCanvas* c = this->Canvas();
    if (!(AState & gdFixed)) {
      const TColor fill = (AState & gdFocused) ? focusedColor_ : (AState & gdSelected) ? selectedColor_ : this->Color();
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(fill);
      c->FillRect(ARect);
      // The grid's text where it reads on the fill, else black or white.
      c->Font()->SetColor(ReadableTextColor(this->Font()->Color(), fill));
    } else {
      c->Font()->SetColor(fixedFontColor_);
    }
    // Runs last so the base draws the cell text over the fill just made, in the canvas font colour
    // set above.
    Base::DrawCell(ACol, ARow, ARect, AState);
  }

 private:
  // Every colour setter comes through here, so each change repaints at once.
  void Store(TColor& field, TColor v) {
    field = v;
    this->Invalidate();
  }
  TkzuUIStyle uiStyle_ = TkzuUIStyle::Custom;
  TColor focusedColor_ = TColor(0x008000);
  TColor selectedColor_ = TColor(0x00FFFF);
  TColor fixedFontColor_ = clBlack;
};

class TkzuCustomDrawGrid : public TkzuGrid<TDrawGrid> {
 public:
  explicit TkzuCustomDrawGrid(TComponent* AOwner) : TkzuGrid<TDrawGrid>(AOwner) {}
  std::string ClassName() const override { return "TkzuCustomDrawGrid"; }
};

class TkzuDrawGrid : public TkzuCustomDrawGrid {
 public:
  explicit TkzuDrawGrid(TComponent* AOwner) : TkzuCustomDrawGrid(AOwner) {}
  std::string ClassName() const override { return "TkzuDrawGrid"; }
};

class TkzuStringGrid : public TkzuGrid<TStringGrid> {
 public:
  explicit TkzuStringGrid(TComponent* AOwner) : TkzuGrid<TStringGrid>(AOwner) {}
  std::string ClassName() const override { return "TkzuStringGrid"; }
};
