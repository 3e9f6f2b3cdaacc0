/*
 * Implements a scrollable Win32 cell grid and, below it, a string grid that keeps text and an
 * object pointer for each cell. Column widths and row heights are stored sparsely over defaults,
 * and fixed header rows and columns stay put while the rest scroll from topLeft_. Setters change
 * state and then run through ChangeSize, UpdateScrollBars and MoveTopLeft, which clamp the
 * top-left and the current cell, set the bars, move the editor and repaint. Paint, MouseCoord and
 * the navigation code all read the same state: topLeft_, cur_, anchor_ and selection_, with cur_
 * and anchor_ kept in the scrollable area. After each call that can run handlers, an alive token
 * is checked so nothing touches the grid once it reads false.
 */
#include "platform/ui/lists/Grids.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/text/CodePage.h"
#include "platform/ui/controls/ClassicDraw.h"
#include "platform/user/User.h"

// Starts as a 320 by 120 focusable control in the window colour that captures the mouse and takes
// double clicks; it is marked opaque because Paint fills every pixel itself.
TCustomGrid::TCustomGrid(TComponent* AOwner) : TCustomControl(AOwner) {
  ControlStyle = csCaptureMouse | csOpaque | csDoubleClicks | csClickEvents;
  SetColor(clWindow);
  SetTabStop(true);
  SetBounds(0, 0, 320, 120);
}

TCustomGrid::~TCustomGrid() {
  // The editor goes with the grid's children; from here on it must not
  // call back, and nothing may make a new one.
  Destroying();
  // Only the links are cleared, in both directions, so the editor has no path back to this grid.
  if (inplace_) inplace_->grid_ = nullptr;
  inplace_ = nullptr;
}

void TCustomGrid::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style |= WS_CLIPCHILDREN;  // the editor keeps its pixels
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomGrid::CreateWnd() {
  TCustomControl::CreateWnd();
  // Scroll ranges need the window handle, so they are set once it exists; before that,
  // UpdateScrollBars only clamps the top-left.
  UpdateScrollBars();
}

// ---- Sizes ------------------------------------------------------------------------------

int TCustomGrid::ColWidths(int i) const {
  // Widths are sparse: an index past the vector falls back to the default, and an index outside
  // the grid gives 0 rather than throwing. Example: with 5 columns and an empty vector,
  // ColWidths(3) is the default and ColWidths(5) is 0.
  if (i < 0 || i >= colCount_) return 0;
  return i < int(colWidths_.size()) ? colWidths_[i] : defaultColWidth_;
}

int TCustomGrid::RowHeights(int i) const {
  if (i < 0 || i >= rowCount_) return 0;
  return i < int(rowHeights_.size()) ? rowHeights_[i] : defaultRowHeight_;
}

// Negative widths become 0. The first explicit width grows the vector to the full column count,
// filled with the current default. An unchanged width returns before any repaint.
void TCustomGrid::SetColWidths(int i, int v) {
  if (i < 0 || i >= colCount_) throw EInvalidGridOperation("Grid index out of range");
  v = std::max(v, 0);
  if (int(colWidths_.size()) <= i) colWidths_.resize(colCount_, defaultColWidth_);
  if (colWidths_[i] == v) return;
  colWidths_[i] = v;
  // UpdateScrollBars can scroll and move the editor, and either may run handlers, so the token is
  // checked before the grid is touched again.
  auto alive = AliveToken();
  UpdateScrollBars();
  if (!*alive) return;
  Invalidate();
  ColWidthsChanged();
}

void TCustomGrid::SetRowHeights(int i, int v) {
  if (i < 0 || i >= rowCount_) throw EInvalidGridOperation("Grid index out of range");
  v = std::max(v, 0);
  if (int(rowHeights_.size()) <= i) rowHeights_.resize(rowCount_, defaultRowHeight_);
  if (rowHeights_[i] == v) return;
  rowHeights_[i] = v;
  auto alive = AliveToken();
  UpdateScrollBars();
  if (!*alive) return;
  Invalidate();
  RowHeightsChanged();
}

// Changing the default drops every per-column width, so all columns take the new value and earlier
// SetColWidths calls are lost.
void TCustomGrid::SetDefaultColWidth(int v) {
  defaultColWidth_ = std::max(v, 0);
  colWidths_.clear();
  auto alive = AliveToken();
  UpdateScrollBars();
  if (!*alive) return;
  Invalidate();
  ColWidthsChanged();
}

// As with columns, every explicit row height is discarded here.
void TCustomGrid::SetDefaultRowHeight(int v) {
  defaultRowHeight_ = std::max(v, 0);
  rowHeights_.clear();
  auto alive = AliveToken();
  UpdateScrollBars();
  if (!*alive) return;
  Invalidate();
  RowHeightsChanged();
}

void TCustomGrid::SetGridLineWidth(int v) {
  v = std::max(v, 0);
  if (v == gridLineWidth_) return;
  gridLineWidth_ = v;
  UpdateScrollBars();
  Invalidate();
}

// The selection is rebuilt because RangeOf depends on goRowSelect and range selection; turning
// goRowSelect on widens it to full rows at once.
void TCustomGrid::SetOptions(TGridOptions v) {
  if (v == options_) return;
  const TGridOptions old = options_;
  options_ = v;
  selection_ = RangeOf(anchor_, cur_);
  Invalidate();
  // Without goEditing, the editor is hidden only when editing has just been turned off, not on
  // every other option change.
  if (!(v & goEditing)) {
    if (old & goEditing) HideEditor();
    return;
  }
  auto alive = AliveToken();
  if ((v & goAlwaysShowEditor) && FocusInGrid()) {
    ShowEditor();
    if (!*alive) return;
  }
  UpdateEdit();  // goRowSelect, for one, turns the editor off
}

void TCustomGrid::SetFixedColor(TColor v) {
  if (v == fixedColor_) return;
  fixedColor_ = v;
  Invalidate();
}

void TCustomGrid::SetDefaultDrawing(bool v) {
  if (v == defaultDrawing_) return;
  defaultDrawing_ = v;
  Invalidate();
}

void TCustomGrid::SetScrollBars(bool horizontal, bool vertical) {
  scrollH_ = horizontal;
  scrollV_ = vertical;
  UpdateScrollBars();
}

// ---- Counts -----------------------------------------------------------------------------

void TCustomGrid::SetColCount(int v) {
  // At least one column remains, and fixed columns are cut back to leave one scrollable column.
  // Example: SetColCount(2) with 3 fixed columns sets fixedCols_ to 1.
  if (v < 1) v = 1;
  if (v <= fixedCols_) fixedCols_ = v - 1;
  ChangeSize(v, rowCount_);
}

void TCustomGrid::SetRowCount(int v) {
  if (v < 1) v = 1;
  if (v <= fixedRows_) fixedRows_ = v - 1;
  ChangeSize(colCount_, v);
}

void TCustomGrid::SetFixedCols(int v) {
  // Unlike the count setters, this throws instead of clamping, because at least one non-fixed
  // column must remain.
  if (v < 0 || v >= colCount_) throw EInvalidGridOperation("Fixed column count must be less than column count");
  fixedCols_ = v;
  ChangeSize(colCount_, rowCount_);
}

void TCustomGrid::SetFixedRows(int v) {
  if (v < 0 || v >= rowCount_) throw EInvalidGridOperation("Fixed row count must be less than row count");
  fixedRows_ = v;
  ChangeSize(colCount_, rowCount_);
}

// Every count change ends here. Stored sizes past the new counts are dropped, and cur_, anchor_
// and topLeft_ are clamped into the scrollable area. The max() keeps the clamp's upper bound from
// falling below its lower bound, which std::clamp requires.
void TCustomGrid::ChangeSize(int cols, int rows) {
  const int oldCols = colCount_, oldRows = rowCount_;
  colCount_ = cols;
  rowCount_ = rows;
  if (int(colWidths_.size()) > cols) colWidths_.resize(cols);
  if (int(rowHeights_.size()) > rows) rowHeights_.resize(rows);
  auto clampCoord = [&](TGridCoord& p) {
    p.X = std::clamp(p.X, fixedCols_, std::max(fixedCols_, cols - 1));
    p.Y = std::clamp(p.Y, fixedRows_, std::max(fixedRows_, rows - 1));
  };
  clampCoord(cur_);
  clampCoord(anchor_);
  clampCoord(topLeft_);
  selection_ = RangeOf(anchor_, cur_);
  DropLostEditCell();
  auto alive = AliveToken();
  {
    // SizeChanged lets a subclass trim its data, as TStringGrid does, before the scroll bars are
    // recomputed; the lock keeps the editor still until UpdateEdit places it once below.
    TEditorLock lock(this);
    SizeChanged(oldCols, oldRows);
    if (!*alive) return;
    UpdateScrollBars();
    if (!*alive) return;
  }
  Invalidate();
  UpdateEdit();
}

// Normalises two corners into a rectangle. Without range selection only b, the current cell, is
// kept, and goRowSelect then stretches the result across every scrollable column. Example:
// a=(3,5), b=(1,2) gives Left 1, Top 2, Right 3, Bottom 5 with range selection, or 1,2,1,2
// without.
TGridRect TCustomGrid::RangeOf(TGridCoord a, TGridCoord b) const {
  TGridRect r{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
  if (!RangeSelect()) r = TGridRect{b.X, b.Y, b.X, b.Y};
  if (options_ & goRowSelect) {
    r.Left = fixedCols_;
    r.Right = colCount_ - 1;
  }
  return r;
}

// ---- Geometry ---------------------------------------------------------------------------

int TCustomGrid::FixedWidth() const {
  // Uses extents, the step from one column's left edge to the next as Paint uses it, so this is
  // where scrollable cells begin.
  int w = 0;
  for (int c = 0; c < fixedCols_; ++c) w += ColExtent(c);
  return w;
}

int TCustomGrid::FixedHeight() const {
  int h = 0;
  for (int r = 0; r < fixedRows_; ++r) h += RowExtent(r);
  return h;
}

// Walks back from the last column, adding extents until they pass the room right of the fixed
// columns; the result is the smallest left column that still shows the last column whole. Example:
// room 100, extents of 40, 5 columns, none fixed: c=4 uses 40, c=3 80, c=2 120 and breaks, so 3.
// When all fit, the result is fixedCols_.
int TCustomGrid::MaxLeftCol() const {
  const int room = ClientWidth() - FixedWidth();
  int used = 0, c = colCount_ - 1;
  for (; c >= fixedCols_; --c) {
    used += ColExtent(c);
    if (used > room) break;
  }
  // c is the first column that did not fit; the one after it is the answer.
  return std::clamp(c + 1, fixedCols_, std::max(fixedCols_, colCount_ - 1));
}

// Same walk as MaxLeftCol, over rows and the client height.
int TCustomGrid::MaxTopRow() const {
  const int room = ClientHeight() - FixedHeight();
  int used = 0, r = rowCount_ - 1;
  for (; r >= fixedRows_; --r) {
    used += RowExtent(r);
    if (used > room) break;
  }
  return std::clamp(r + 1, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
}

// Fixed columns are placed from 0, scrollable ones from the fixed width, counting only columns
// from topLeft_.X. For a column left of topLeft_.X the loop does not run and the result is just
// FixedWidth, so callers check visibility first, as CellRect does.
int TCustomGrid::ColX(int c) const {
  int x = 0;
  if (c < fixedCols_) {
    for (int i = 0; i < c; ++i) x += ColExtent(i);
    return x;
  }
  x = FixedWidth();
  for (int i = topLeft_.X; i < c; ++i) x += ColExtent(i);
  return x;
}

int TCustomGrid::RowY(int r) const {
  int y = 0;
  if (r < fixedRows_) {
    for (int i = 0; i < r; ++i) y += RowExtent(i);
    return y;
  }
  y = FixedHeight();
  for (int i = topLeft_.Y; i < r; ++i) y += RowExtent(i);
  return y;
}

// Counts columns from the top-left whose cell, without its trailing line, fits wholly; a partly
// shown last column is not counted. Scroll and KeyDown use this as the page size.
int TCustomGrid::VisibleColCount() const {
  const int w = ClientWidth();
  int x = FixedWidth(), n = 0;
  for (int c = topLeft_.X; c < colCount_ && x + ColWidths(c) <= w; ++c, ++n) x += ColExtent(c);
  return n;
}

int TCustomGrid::VisibleRowCount() const {
  const int h = ClientHeight();
  int y = FixedHeight(), n = 0;
  for (int r = topLeft_.Y; r < rowCount_ && y + RowHeights(r) <= h; ++r, ++n) y += RowExtent(r);
  return n;
}

// Gives an empty rectangle for cells off the grid, scrolled out to the left or top, or starting
// past the client. A cell cut by the right or bottom edge still gets its full size, and the grid
// line is not included.
TRect TCustomGrid::CellRect(int ACol, int ARow) const {
  if (ACol < 0 || ARow < 0 || ACol >= colCount_ || ARow >= rowCount_) return TRect{};
  if ((ACol >= fixedCols_ && ACol < topLeft_.X) || (ARow >= fixedRows_ && ARow < topLeft_.Y)) return TRect{};
  const int x = ColX(ACol), y = RowY(ARow);
  if (x >= ClientWidth() || y >= ClientHeight()) return TRect{};
  return TRect{x, y, x + ColWidths(ACol), y + RowHeights(ARow)};
}

void TCustomGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
  TGridCoord c = MouseCoord(X, Y);
  ACol = c.X;
  ARow = c.Y;
}

// Hit-tests in the order Paint draws: fixed entries from the edge, then scrollable ones from the
// top-left. Example: one fixed column of extent 30 and top-left column 4 of extent 50: X=29 gives
// 0, X=30 gives 4, X=80 gives 5. A point past the last cell gives (-1,-1).
TGridCoord TCustomGrid::MouseCoord(int X, int Y) const {
  TGridCoord out{-1, -1};
  if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight()) return out;
  // A point on a cell's grid line belongs to that cell.
  auto find = [](int p, int count, int fixed, int first, auto extent) {
    int edge = 0;
    for (int i = 0; i < fixed; ++i) {
      edge += extent(i);
      if (p < edge) return i;
    }
    for (int i = first; i < count; ++i) {
      edge += extent(i);
      if (p < edge) return i;
    }
    return -1;
  };
  const int c = find(X, colCount_, fixedCols_, topLeft_.X, [this](int i) { return ColExtent(i); });
  const int r = find(Y, rowCount_, fixedRows_, topLeft_.Y, [this](int i) { return RowExtent(i); });
  if (c < 0 || r < 0) return out;
  return TGridCoord{c, r};
}

// ---- Scrolling --------------------------------------------------------------------------

void TCustomGrid::UpdateScrollBars() {
  // SetScrollInfo can change the client size, which sends WM_SIZE, and Dispatch answers WM_SIZE
  // with UpdateScrollBars; the flag stops that from re-entering.
  if (updatingBars_) return;
  updatingBars_ = true;
  if (HandleAllocated()) {
    HWND h = Handle();
    // Showing one bar narrows the client and may call for the other: repeat
    // until the client size no longer changes.
    for (int pass = 0; pass < 3; ++pass) {
      const TRect before = ClientRect();
      // A bar with room to scroll spans first..count-1 with a page of count - maxPos, so the thumb
      // reaches its end exactly at maxPos. Example: 10 columns, 1 fixed, MaxLeftCol 6: range 1..9
      // and page 4, giving a top position of 9-4+1 = 6. A bar that is disallowed, or whose max
      // position is the first scrollable entry, is zeroed so the system hides it.
      auto set = [&](int bar, bool allowed, int first, int count, int maxPos) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = first;
        si.nMax = std::max(first, count - 1);
        si.nPage = allowed && maxPos > first ? UINT(count - maxPos) : UINT(si.nMax - first + 1);
        si.nPos = bar == SB_VERT ? topLeft_.Y : topLeft_.X;
        if (!allowed || maxPos <= first) {
          si.nMin = 0;
          si.nMax = 0;
          si.nPage = 0;
          si.nPos = 0;
        }
        SetScrollInfo(h, bar, &si, TRUE);
      };
      set(SB_HORZ, scrollH_, fixedCols_, colCount_, MaxLeftCol());
      set(SB_VERT, scrollV_, fixedRows_, rowCount_, MaxTopRow());
      if (ClientRect() == before) break;
    }
  }
  updatingBars_ = false;
  // A larger client (or fewer cells) may leave the top-left past its end.
  const TGridCoord clamped{std::min(topLeft_.X, MaxLeftCol()), std::min(topLeft_.Y, MaxTopRow())};
  if (!(clamped == topLeft_)) MoveTopLeft(clamped.X, clamped.Y);
  // Sizes and the client decide where the editor's cell is.
  PlaceEditor();
}

// Clamps into fixed..max, then syncs the thumbs, repaints and moves the editor. It fires
// OnTopLeftChanged last, so a handler sees the final state. An unchanged position returns before
// any of this.
void TCustomGrid::MoveTopLeft(int c, int r) {
  c = std::clamp(c, fixedCols_, MaxLeftCol());
  r = std::clamp(r, fixedRows_, MaxTopRow());
  if (c == topLeft_.X && r == topLeft_.Y) return;
  topLeft_ = TGridCoord{c, r};
  if (HandleAllocated()) {
    if (scrollH_) ::SetScrollPos(Handle(), SB_HORZ, c, TRUE);
    if (scrollV_) ::SetScrollPos(Handle(), SB_VERT, r, TRUE);
  }
  Invalidate();
  PlaceEditor();
  TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// Scrolls as little as it can to bring cur_ into view. It scrolls back if cur_ is before the
// top-left, otherwise it steps forward until the extents up to cur_, plus cur_'s own width, fit.
// Example: room 100, extents 40, widths 38, top-left 1, cur_ 4: from 1 it needs 158, from 2 118,
// from 3 78, which fits, so the top-left becomes 3.
void TCustomGrid::ClampInView() {
  TGridCoord tl = topLeft_;
  if (cur_.X < tl.X) tl.X = cur_.X;
  if (cur_.Y < tl.Y) tl.Y = cur_.Y;
  // Move the top-left on until the current cell fits (or is the first one).
  auto fits = [](int from, int to, int room, auto extent, auto size) {
    int used = 0;
    for (int i = from; i < to; ++i) used += extent(i);
    return used + size(to) <= room;
  };
  const int roomW = ClientWidth() - FixedWidth(), roomH = ClientHeight() - FixedHeight();
  while (tl.X < cur_.X && !fits(tl.X, cur_.X, roomW, [this](int i) { return ColExtent(i); },
                                [this](int i) { return ColWidths(i); }))
    ++tl.X;
  while (tl.Y < cur_.Y && !fits(tl.Y, cur_.Y, roomH, [this](int i) { return RowExtent(i); },
                                [this](int i) { return RowHeights(i); }))
    ++tl.Y;
  MoveTopLeft(tl.X, tl.Y);
}

// Line and page steps start from the current top-left; SB_TOP and SB_BOTTOM ask for 0 and the
// count, which MoveTopLeft clamps to the first scrollable entry and to MaxLeftCol or MaxTopRow.
void TCustomGrid::Scroll(bool horizontal, WPARAM wp) {
  const int code = LOWORD(wp);
  const int bar = horizontal ? SB_HORZ : SB_VERT;
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(Handle(), bar, &si)) return;
  // Thumb requests carry the position in the high word, as the bar's own
  // tracking sends them and as a mirroring bar may.
  int pos = horizontal ? topLeft_.X : topLeft_.Y;
  const int page = std::max(1, horizontal ? VisibleColCount() : VisibleRowCount());
  switch (code) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
      // Without goThumbTracking, dragging the thumb does not scroll; the grid moves only on
      // SB_THUMBPOSITION at release.
      if (!(options_ & goThumbTracking)) return;
      pos = HIWORD(wp);
      break;
    case SB_THUMBPOSITION: pos = HIWORD(wp); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = horizontal ? colCount_ : rowCount_; break;
    default: return;
  }
  if (horizontal) MoveTopLeft(pos, topLeft_.Y);
  else MoveTopLeft(topLeft_.X, pos);
}

// ---- Current cell and selection -------------------------------------------------------

bool TCustomGrid::SelectCell(int ACol, int ARow) {
  // The move is allowed unless OnSelectCell clears the flag; FocusCell asks only when the target
  // differs from cur_.
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can);
  return can;
}

// The cursor moves through here from the mouse, the wheel, the keys and SetSelection. A grid with
// no scrollable cell ignores it, and targets are clamped, so moves stop at the edges. A real move
// commits the editor's text and asks SelectCell first; a refused move changes nothing. With
// moveAnchor false and range selection on, the anchor stays and the selection grows from it.
void TCustomGrid::FocusCell(int c, int r, bool moveAnchor) {
  if (colCount_ <= fixedCols_ || rowCount_ <= fixedRows_) return;
  c = std::clamp(c, fixedCols_, colCount_ - 1);
  r = std::clamp(r, fixedRows_, rowCount_ - 1);
  auto alive = AliveToken();
  if (!(c == cur_.X && r == cur_.Y)) {
    CommitEdit();
    if (!*alive) return;
    if (!SelectCell(c, r) || !*alive) return;
  }
  cur_ = TGridCoord{c, r};
  if (moveAnchor || !RangeSelect()) anchor_ = cur_;
  selection_ = RangeOf(anchor_, cur_);
  Invalidate();
  {
    // The editor moves once, after the scrolling, straight to the new cell.
    TEditorLock lock(this);
    ClampInView();
    if (!*alive) return;
  }
  UpdateEdit();
}

// Clamps each side into the scrollable area, makes the top-left corner current, then puts the
// anchor at the bottom-right. Without range selection, RangeOf keeps only the current cell, so the
// rectangle collapses to Left, Top.
void TCustomGrid::SetSelection(const TGridRect& v) {
  TGridRect s{std::clamp(v.Left, fixedCols_, colCount_ - 1), std::clamp(v.Top, fixedRows_, rowCount_ - 1),
              std::clamp(v.Right, fixedCols_, colCount_ - 1), std::clamp(v.Bottom, fixedRows_, rowCount_ - 1)};
  FocusCell(s.Left, s.Top, true);
  // If FocusCell refused the move or ended elsewhere, the anchor and selection stay as they were.
  if (!(cur_ == TGridCoord{s.Left, s.Top})) return;  // refused
  anchor_ = TGridCoord{s.Right, s.Bottom};
  selection_ = RangeOf(anchor_, cur_);
  Invalidate();
}

// ---- Input ------------------------------------------------------------------------------

bool TCustomGrid::FocusInGrid() const {
  // The editor's window counts as the grid having focus, so typing in the editor is not taken as
  // focus leaving.
  if (!HandleAllocated()) return false;
  HWND focus = GetFocus();
  return focus && (focus == const_cast<TCustomGrid*>(this)->Handle() ||
                   (inplace_ && inplace_->HandleAllocated() && focus == inplace_->Handle()));
}

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  auto alive = AliveToken();
  // The focus change can run handlers and, through WM_SETFOCUS, open the editor, so the token is
  // checked before going on.
  if (Button == TMouseButton::mbLeft && CanFocus() && !FocusInGrid()) {
    SetFocus();
    if (!*alive) return;
  }
  if (Button == TMouseButton::mbLeft) {
    // A boundary in the fixed cells sizes before anything selects.
    const TSizingHit hit = SizingHitAt(X, Y);
    if (hit.axis != TSizingAxis::None) {
      BeginSizing(hit, X, Y);
    } else {
      TGridCoord cell = MouseCoord(X, Y);
      // Clicks on fixed cells, or past the last cell, select nothing.
      if (cell.X >= fixedCols_ && cell.Y >= fixedRows_) {
        // Shift-click keeps the anchor and extends the range; a plain click moves both.
        const bool extend = (Shift & ssShift) && RangeSelect();
        FocusCell(cell.X, cell.Y, !extend);
        if (!*alive) return;
        // A double click on the cell just focused opens the editor; otherwise a drag selection
        // starts, which MouseMove extends until MouseUp clears it.
        if ((Shift & ssDouble) && (options_ & goEditing) && cell == cur_) {
          ShowEditor();
          if (!*alive) return;
        } else {
          selecting_ = true;
        }
      }
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y) {
  if (sizingAxis_ != TSizingAxis::None) {
    auto alive = AliveToken();
    MoveSizing(X, Y);
    if (!*alive) return;
  } else if (selecting_ && RangeSelect()) {
    // The point is clamped into the client, so dragging past an edge keeps selecting along it;
    // FocusCell then scrolls the new cell into view.
    TGridCoord cell = MouseCoord(std::clamp(X, 0, std::max(0, ClientWidth() - 1)),
                                 std::clamp(Y, 0, std::max(0, ClientHeight() - 1)));
    if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && !(cell == cur_)) {
      auto alive = AliveToken();
      FocusCell(cell.X, cell.Y, false);
      if (!*alive) return;
    }
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft) selecting_ = false;
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomGrid::KeyDown(Word& Key, TShiftState Shift) {
  auto alive = AliveToken();
  // The inherited handler runs first, so a handler that sets Key to 0 suppresses the grid's own
  // handling.
  TCustomControl::KeyDown(Key, Shift);
  if (!*alive || Key == 0) return;
  // While a column or row is being dragged, only Escape acts, and it cancels the drag.
  if (sizingAxis_ != TSizingAxis::None) {
    if (Key == VK_ESCAPE) EndSizing(true);
    return;
  }
  switch (Key) {
    case VK_F2:
      if (options_ & goEditing) ShowEditor();
      return;
    // Enter commits a running edit. With goAlwaysShowEditor the editor stays and its text is
    // reselected, otherwise it closes; with no edit running, Enter opens the editor when editing
    // is on.
    case VK_RETURN:
      if (EditorActive()) {
        CommitEdit();
        if (!*alive) return;
        if (options_ & goAlwaysShowEditor) {
          if (inplace_) inplace_->SelectAll();
        } else {
          HideEditor();
        }
      } else if (options_ & goEditing) {
        ShowEditor();
      }
      return;
    case VK_ESCAPE: RestoreEdit(); return;
    default: break;
  }
  const bool extend = (Shift & ssShift) && RangeSelect();
  TGridCoord to = cur_;
  const bool rowSelect = options_ & goRowSelect;
  switch (Key) {
    // With goRowSelect the whole row is selected, so Left and Right scroll the view instead of
    // moving the current column.
    case VK_LEFT: if (rowSelect) MoveTopLeft(topLeft_.X - 1, topLeft_.Y); else --to.X; break;
    case VK_RIGHT: if (rowSelect) MoveTopLeft(topLeft_.X + 1, topLeft_.Y); else ++to.X; break;
    case VK_UP: --to.Y; break;
    case VK_DOWN: ++to.Y; break;
    case VK_PRIOR: to.Y -= std::max(1, VisibleRowCount()); break;
    case VK_NEXT: to.Y += std::max(1, VisibleRowCount()); break;
    // Home goes to the first scrollable column of the same row, and Ctrl+Home also to the first
    // scrollable row; End mirrors this.
    case VK_HOME:
      if (Shift & ssCtrl) to.Y = fixedRows_;
      to.X = fixedCols_;
      break;
    case VK_END:
      if (Shift & ssCtrl) to.Y = rowCount_ - 1;
      to.X = colCount_ - 1;
      break;
    // Tab wraps at row ends. Example: 5 columns, 1 fixed, cur (4,2): Tab goes to (1,3). Past the
    // first or last row the key is dropped, and Tab always moves the anchor too.
    case VK_TAB:
      if (!(options_ & goTabs)) return;
      if (Shift & ssShift) {
        if (--to.X < fixedCols_) {
          to.X = colCount_ - 1;
          --to.Y;
        }
      } else if (++to.X >= colCount_) {
        to.X = fixedCols_;
        ++to.Y;
      }
      if (to.Y < fixedRows_ || to.Y >= rowCount_) return;
      FocusCell(to.X, to.Y, true);
      return;
    default: return;
  }
  // When Shift extends a range, the anchor stays; clamping in FocusCell stops moves at the grid's
  // edges.
  FocusCell(to.X, to.Y, !extend);
}

void TCustomGrid::KeyPress(std::string& Key) {
  auto alive = AliveToken();
  TCustomControl::KeyPress(Key);
  if (!*alive || Key.empty() || !(options_ & goEditing)) return;
  char32_t ch = 0;
  // Only the first code point of Key is decoded; a control character, DEL or bad UTF-8 leaves Key
  // as it was for the caller.
  if (!DecodeUtf8Char(Key, 0, ch) || ch < 32 || ch == 127) return;
  ShowEditor();
  if (!*alive || !EditorActive() || !inplace_->Visible()) return;
  // Typed as the editor's own: the selected text goes, limits apply.
  SendMessage(inplace_->Handle(), WM_CHAR, WPARAM(ch), 0);
  // Clearing Key marks the character as used, so the grid does not also handle it.
  if (*alive) Key.clear();
}

void TCustomGrid::DoExit() {
  auto alive = AliveToken();
  // Leaving the grid keeps a goAlwaysShowEditor editor on screen with its text committed;
  // otherwise the editor closes.
  if (options_ & goAlwaysShowEditor) CommitEdit();
  else HideEditor();
  if (*alive) TCustomControl::DoExit();
}

bool TCustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
  // If the inherited handler takes the wheel, the grid does nothing; otherwise it moves one row
  // down, collapses the selection and reports the wheel handled.
  if (TCustomControl::DoMouseWheelDown(Shift, MousePos)) return true;
  FocusCell(cur_.X, cur_.Y + 1, true);
  return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
  // Same as wheel-down, one row up.
  if (TCustomControl::DoMouseWheelUp(Shift, MousePos)) return true;
  FocusCell(cur_.X, cur_.Y - 1, true);
  return true;
}

void TCustomGrid::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // Tells the dialog manager to pass arrows, and also Tab and characters when goTabs or
      // goEditing need them, instead of using them to move through the dialog.
      Message.Result = DLGC_WANTARROWS | ((options_ & goTabs) ? DLGC_WANTTAB : 0) |
                       ((options_ & goEditing) ? DLGC_WANTCHARS : 0);
      return;
    case CM_WANTSPECIALKEY:
      // Esc ends a drag rather than closing the dialog.
      Message.Result = Message.WParam == VK_ESCAPE && sizingAxis_ != TSizingAxis::None;
      if (Message.Result) return;
      break;
    case WM_SETCURSOR:
      if (SetSizingCursor(Message)) return;
      break;
    case WM_LBUTTONUP:
      if (sizingAxis_ != TSizingAxis::None) {
        auto alive = AliveToken();
        MoveSizing(Message.XPos(), Message.YPos());
        if (!*alive) return;
        // Ended before the capture goes, which would otherwise cancel it.
        EndSizing(false);
        if (!*alive) return;
      }
      break;
    case WM_CAPTURECHANGED:
      if (sizingAxis_ != TSizingAxis::None) {
        auto alive = AliveToken();
        EndSizing(true);
        if (!*alive) return;
      }
      break;
    case WM_SETFOCUS: {
      // Repaints so the current cell gets its focused look.
      Invalidate();
      auto alive = AliveToken();
      TCustomControl::Dispatch(Message);
      if (!*alive || editorBusy_) return;
      if ((options_ & goEditing) && (options_ & goAlwaysShowEditor)) ShowEditor();
      else PlaceEditor();  // an editor in view takes the focus over
      return;
    }
    case WM_ERASEBKGND:
      Message.Result = 1;  // Paint covers every pixel
      return;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Messages from the window's own bars carry LParam 0; those from a separate scroll bar
      // control carry its handle and go to the inherited handling.
      if (Message.LParam == 0) {
        Scroll(Message.Msg == WM_HSCROLL, Message.WParam);
        return;
      }
      break;
    case WM_KILLFOCUS:
      Invalidate();  // the focused cell's look follows the focus
      break;
    case CM_CANCELMODE:
      // Any drag selection ends. A sizing drag is cancelled unless the cancel names the grid
      // itself.
      selecting_ = false;
      if (sizingAxis_ != TSizingAxis::None && reinterpret_cast<TControl*>(Message.LParam) != this) {
        auto alive = AliveToken();
        EndSizing(true);
        if (!*alive) return;
      }
      break;
    default: break;
  }
  TCustomControl::Dispatch(Message);
  // Sizes and scroll ranges are recomputed after the inherited WM_SIZE handling has updated the
  // client size; a font change only needs a repaint.
  if (Message.Msg == WM_SIZE) UpdateScrollBars();
  else if (Message.Msg == CM_FONTCHANGED) Invalidate();
}

// ---- Painting ---------------------------------------------------------------------------

void TCustomGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

// Draws lines gridLineWidth_ pixels wide along a cell's right and bottom edges, outside its
// rectangle. An edge without a line is filled with the background instead, and the bottom strip
// runs to Right + w to cover the corner. Example: a cell 0..64 wide with a line width of 1 fills x
// 64..65.
void TCustomGrid::DrawLines(HDC dc, const TRect& cell, bool fixed, bool vert, bool horz) {
  if (gridLineWidth_ <= 0) return;
  const TColor line = fixed ? clBtnShadow : clBtnFace;
  const TColor gap = fixed ? fixedColor_ : Color();
  const int w = gridLineWidth_;
  FillSolid(dc, TRect{cell.Right, cell.Top, cell.Right + w, cell.Bottom + w}, vert ? line : gap);
  FillSolid(dc, TRect{cell.Left, cell.Bottom, cell.Right + w, cell.Bottom + w}, horz ? line : gap);
}

// Paints row by row over the visible cells, skipping those outside the clip rectangle. For each
// cell it draws the default background, then DrawCell, the fixed bevel, the focus rectangle and
// the grid lines, in that order. Fixed cells are never marked selected or focused.
void TCustomGrid::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  HDC dc = canvas->Handle();
  const TRect client = ClientRect();
  const bool focused = Focused();
  const TRect clip = canvas->ClipRect();
  // Visible columns and rows: the fixed ones, then from the top-left on.
  auto collect = [](int count, int fixed, int first, int limit, auto extent) {
    std::vector<int> out;
    int edge = 0;
    for (int i = 0; i < count && edge < limit; ++i) {
      if (i == fixed && first > i) i = first;
      if (i >= count) break;
      out.push_back(i);
      edge += extent(i);
    }
    return out;
  };
  const std::vector<int> cols = collect(colCount_, fixedCols_, topLeft_.X, client.Width(),
                                        [this](int i) { return ColExtent(i); });
  const std::vector<int> rows = collect(rowCount_, fixedRows_, topLeft_.Y, client.Height(),
                                        [this](int i) { return RowExtent(i); });
  // DrawCell may run OnDrawCell, so painting stops at once if the token reads false.
  auto alive = AliveToken();
  int y = 0, right = 0, bottom = 0;
  for (int r : rows) {
    int x = 0;
    for (int c : cols) {
      const TRect cell{x, y, x + ColWidths(c), y + RowHeights(r)};
      x += ColExtent(c);
      right = x;
      // The grid line right of and below a cell counts as part of it for the clip test.
      if (cell.Right + gridLineWidth_ <= clip.Left || cell.Left >= clip.Right ||
          cell.Bottom + gridLineWidth_ <= clip.Top || cell.Top >= clip.Bottom)
        continue;
      const bool fixed = c < fixedCols_ || r < fixedRows_;
      TGridDrawState state = 0;
      if (fixed) state |= gdFixed;
      else {
        if (selection_.Contains(c, r)) state |= gdSelected;
        if (c == cur_.X && r == cur_.Y && focused) state |= gdFocused;
      }
      if (defaultDrawing_) {
        // The focused cell keeps the window colour unless asked otherwise.
        const bool highlighted = !fixed && (state & gdSelected) &&
                                 (!(state & gdFocused) || (options_ & (goDrawFocusSelected | goRowSelect)));
        canvas->Brush()->SetColor(fixed ? fixedColor_ : highlighted ? clHighlight : Color());
        canvas->Font()->SetColor(highlighted ? clHighlightText : Font()->Color());
        canvas->FillRect(cell);
      }
      DrawCell(c, r, cell, state);
      if (!*alive) return;
      if (defaultDrawing_ && fixed) {
        TRect edge = cell;
        DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
      }
      // With goRowSelect, the focus rectangle is drawn once around the whole row after the loop,
      // not per cell.
      if (defaultDrawing_ && (state & gdFocused) && !(options_ & goRowSelect)) DrawFocusRect(dc, &cell);
      const bool vert = fixed ? (options_ & goFixedVertLine) : (options_ & goVertLine);
      const bool horz = fixed ? (options_ & goFixedHorzLine) : (options_ & goHorzLine);
      DrawLines(dc, cell, fixed, vert, horz);
    }
    y += RowExtent(r);
    bottom = y;
  }
  if (focused && defaultDrawing_ && (options_ & goRowSelect)) {
    // The row rectangle starts at the first visible scrollable column and ends at the right edge
    // of the last painted cell, less its grid line. CellRect gives an empty rectangle when the
    // current row is scrolled out, and then nothing is drawn.
    TRect rowRect = CellRect(fixedCols_ < colCount_ ? std::max(fixedCols_, topLeft_.X) : 0, cur_.Y);
    if (!rowRect.IsEmpty()) {
      rowRect.Right = right - gridLineWidth_;
      DrawFocusRect(dc, &rowRect);
    }
  }
  // The area past the last cell.
  FillSolid(dc, TRect{right, 0, client.Right, client.Bottom}, Color());
  // This fill stops at right, since the strip past it was filled just above.
  FillSolid(dc, TRect{0, bottom, right, client.Bottom}, Color());
}

// ---- TStringGrid --------------------------------------------------------------------------

const TStringGrid::Cell* TStringGrid::Find(int c, int r) const {
  // Reads never allocate: cells are columns of rows that grow only on writes, so an unwritten cell
  // has no entry and reads give an empty string or null.
  if (c < 0 || c >= int(cols_.size()) || r < 0 || r >= int(cols_[c].size())) return nullptr;
  return &cols_[c][r];
}

// Throws for indices outside the grid's counts; otherwise grows the store just enough to reach the
// cell. Example: writing (3,10) into an empty store creates 4 columns, of which only column 3 gets
// 11 rows.
TStringGrid::Cell& TStringGrid::At(int c, int r) {
  if (c < 0 || r < 0 || c >= ColCount() || r >= RowCount()) throw EInvalidGridOperation("Grid index out of range");
  if (int(cols_.size()) <= c) cols_.resize(c + 1);
  if (int(cols_[c].size()) <= r) cols_[c].resize(r + 1);
  return cols_[c][r];
}

std::string TStringGrid::Cells(int ACol, int ARow) const {
  const Cell* cell = Find(ACol, ARow);
  return cell ? cell->text : std::string();
}

void TStringGrid::SetCells(int ACol, int ARow, const std::string& v) {
  Cell& cell = At(ACol, ARow);
  // Unchanged text returns with no repaint or notification, and only the cell's own on-screen
  // rectangle is invalidated.
  if (cell.text == v) return;
  cell.text = v;
  if (HandleAllocated()) {
    const TRect r = CellRect(ACol, ARow);
    if (!r.IsEmpty()) InvalidateRect(Handle(), &r, FALSE);
  }
  CellTextChanged(ACol, ARow);
}

TObject* TStringGrid::Objects(int ACol, int ARow) const {
  const Cell* cell = Find(ACol, ARow);
  return cell ? cell->object : nullptr;
}

// The pointer is stored as given, with no repaint or notification.
void TStringGrid::SetObjects(int ACol, int ARow, TObject* v) { At(ACol, ARow).object = v; }

// Runs from ChangeSize before the scroll bars update. Trimming entries past the new counts means
// that shrinking and then growing brings back empty cells, not old text.
void TStringGrid::SizeChanged(int, int) {
  if (int(cols_.size()) > ColCount()) cols_.resize(ColCount());
  for (auto& col : cols_)
    if (int(col.size()) > RowCount()) col.resize(RowCount());
}

// The editor starts from the cell text, which OnGetEditText may replace.
std::string TStringGrid::GetEditText(int ACol, int ARow) {
  std::string v = Cells(ACol, ARow);
  if (OnGetEditText) OnGetEditText(this, ACol, ARow, v);
  return v;
}

void TStringGrid::SetEditText(int ACol, int ARow, const std::string& Value) {
  // Edits for cells outside the grid are dropped; the text is stored before the inherited call, so
  // anything that call runs reads the new value.
  if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount()) return;
  SetCells(ACol, ARow, Value);
  TDrawGrid::SetEditText(ACol, ARow, Value);
}

void TStringGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  // Text is inset two pixels and clipped to the cell; it is drawn before the inherited DrawCell,
  // so OnDrawCell can paint over it.
  if (DefaultDrawing()) Canvas()->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, Cells(ACol, ARow));
  TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}
