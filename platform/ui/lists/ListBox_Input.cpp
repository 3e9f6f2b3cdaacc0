// The list box driven by the user: mouse and keyboard selection.
#include "platform/ui/lists/ListBox.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Text.h"
#include "platform/rtl/text/CodePage.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/controls/ClassicDraw.h"
#include "platform/ui/lists/ItemSearch.h"
#include "platform/ui/lists/ListBox_Internal.h"

using namespace listbox;

// ---- Selection by the user -----------------------------------------------------------------

void TCustomListBox::NotifyParent(Word Code) {
  // Without a window there is no parent to tell. The WPARAM packs the window's control id in the
  // low word and the code in the high word, and LPARAM carries the list's own handle.
  if (!HandleAllocated()) return;
  HWND parent = GetParent(Handle());
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(int(GetWindowLongPtr(Handle(), GWL_ID)), Code),
              reinterpret_cast<LPARAM>(Handle()));
}

void TCustomListBox::UserSelChange() {
  // The parent's handler may destroy the list, so Click runs only while the alive token still
  // holds.
  auto alive = AliveToken();
  NotifyParent(LBN_SELCHANGE);
  if (*alive) Click();
}

// The caller sends LBN_SELCHANGE only when this returns true. Moving the caret without touching
// any selection bit returns false, but both the old and the new caret items are still repainted.
bool TCustomListBox::MoveCaretTo(int Index, TShiftState Shift, bool FromMouse) {
  if (Index < 0 || Index >= Count()) return false;
  bool changed = false;
  const int oldCaret = caret_;
  if (!multiSelect_) {
    // In single selection, a press on the caret item that is already selected changes nothing, so
    // no notification follows.
    changed = caret_ != Index || !data_[std::size_t(Index)].Selected;
    if (changed) CollapseSelectionTo(Index);
  } else if (extendedSelect_) {
    if (Shift & ssShift) {
      // With no anchor yet, Shift starts the range at Index itself, so the first Shift press
      // selects only that item.
      if (anchor_ < 0) anchor_ = Index;
      // The range from the anchor replaces the selection unless Ctrl adds to it.
      if (!(Shift & ssCtrl)) {
        for (int i = 0; i < Count(); ++i) {
          // Example: anchor 2 and Index 5 select items 2 to 5 and clear every other item. The
          // anchor stays at 2, so a later Shift press extends from it again.
          bool sel = (i >= std::min(anchor_, Index) && i <= std::max(anchor_, Index));
          if (data_[std::size_t(i)].Selected != sel) {
            data_[std::size_t(i)].Selected = sel;
            InvalidateItem(i);
            changed = true;
          }
        }
      } else {
        // With Ctrl as well, the range is added to the existing selection instead of replacing it.
        changed = SelectRange(anchor_, Index, true);
      }
      caret_ = Index;
    } else if (Shift & ssCtrl) {
      caret_ = Index;
      // A Ctrl key only moves the caret and leaves the selection and anchor alone. A Ctrl click
      // toggles the item and makes it the new anchor.
      if (FromMouse) {
        data_[std::size_t(Index)].Selected = !data_[std::size_t(Index)].Selected;
        anchor_ = Index;
        changed = true;
      }
    } else {
      // A plain press or key selects Index alone, repainting only the items whose bit flips.
      for (int i = 0; i < Count(); ++i) {
        bool sel = i == Index;
        if (data_[std::size_t(i)].Selected != sel) {
          data_[std::size_t(i)].Selected = sel;
          InvalidateItem(i);
          changed = true;
        }
      }
      caret_ = anchor_ = Index;
    }
  } else {
    // Multiple selection: a click toggles; keys only move the caret.
    caret_ = Index;
    if (FromMouse) {
      data_[std::size_t(Index)].Selected = !data_[std::size_t(Index)].Selected;
      anchor_ = Index;
      changed = true;
    }
  }
  // Both the old and the new caret are repainted so the focus mark moves.
  InvalidateItem(oldCaret);
  InvalidateItem(Index);
  return changed;
}

// A press on no item does nothing. On a double press the selection notification for the press goes
// first, then LBN_DBLCLK; each handler may free the control, so the token is checked before each
// step.
void TCustomListBox::ListMouseDown(int Index, TPoint, TShiftState Shift, bool Double) {
  if (Index < 0) return;
  auto alive = AliveToken();
  const bool changed = MoveCaretTo(Index, Shift, true);
  MakeVisible(Index);
  if (changed) UserSelChange();
  if (!*alive || !Double) return;
  NotifyParent(LBN_DBLCLK);
  if (*alive) DblClick();
}

void TCustomListBox::DragCaretTo(TPoint p) {
  dragPoint_ = p;
  int target;
  // Only one-column lists scroll when the pointer is above or below the list. Example: top_ 10
  // with 8 items visible and the pointer below targets item 18.
  const bool above = columns_ == 0 && p.Y < 0, below = columns_ == 0 && p.Y >= ClientHeight();
  if (above) target = top_ - 1;
  else if (below) target = top_ + VisibleItemCount();
  else {
    // Inside the list the point is clamped to the client area. A point past the last item finds
    // nothing and targets the last item.
    TPoint q{std::clamp(p.X, 0, std::max(ClientWidth() - 1, 0)), std::clamp(p.Y, 0, std::max(ClientHeight() - 1, 0))};
    target = ItemAtPos(q, true);
    if (target < 0) target = Count() - 1;
  }
  if (above || below) {
    // The timer keeps the drag moving while the pointer is held outside. If SetTimer fails,
    // autoScrolling_ stays false and the next call tries again.
    if (!autoScrolling_ && HandleAllocated()) autoScrolling_ = SetTimer(Handle(), kAutoScrollTimer, kAutoScrollMs, nullptr) != 0;
  } else {
    StopAutoScroll();
  }
  target = std::clamp(target, 0, Count() - 1);
  // In a multi-select list a drag extends from the anchor as Shift would. In a single-select list
  // it just moves the selection.
  const TShiftState shift = multiSelect_ ? ssShift : 0;
  if (target == caret_) return;
  auto alive = AliveToken();
  const bool changed = MoveCaretTo(target, shift, false);
  MakeVisible(target);
  if (changed) UserSelChange();
  // At the first or last item there is nothing left to scroll to, so the timer stops.
  if (*alive && (target == 0 || target == Count() - 1) && (above || below)) StopAutoScroll();
}

void TCustomListBox::StopAutoScroll() {
  if (!autoScrolling_) return;
  autoScrolling_ = false;
  if (HandleAllocated()) KillTimer(Handle(), kAutoScrollTimer);
}

void TCustomListBox::ListKeyDown(Word Key, TShiftState Shift) {
  if (Count() == 0) return;
  // With no caret the keys count from item 0, and Up or Down land on item 0 itself. In a
  // one-column list a page keeps one item in view: 10 visible items, caret 3, Page Down targets
  // 12.
  const int cur = caret_ < 0 ? 0 : caret_;
  const int rows = columns_ > 0 ? RowsPerColumn() : 1;
  const int page = std::max(1, VisibleItemCount() - (columns_ > 0 ? 0 : 1));
  int target = -1;
  switch (Key) {
    case VK_UP: target = caret_ < 0 ? 0 : cur - 1; break;
    case VK_DOWN: target = caret_ < 0 ? 0 : cur + 1; break;
    case VK_LEFT: target = columns_ > 0 ? cur - rows : cur - 1; break;
    case VK_RIGHT: target = columns_ > 0 ? cur + rows : cur + 1; break;
    case VK_PRIOR: target = cur - page; break;
    case VK_NEXT: target = cur + page; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = Count() - 1; break;
    case VK_SPACE:
      // Space toggles the caret item in LBS_MULTIPLESEL, or with Ctrl in extended selection.
      if (multiSelect_ && caret_ >= 0 && (!extendedSelect_ || (Shift & ssCtrl))) {
        data_[std::size_t(caret_)].Selected = !data_[std::size_t(caret_)].Selected;
        anchor_ = caret_;
        InvalidateItem(caret_);
        UserSelChange();
      }
      return;
    default: return;
  }
  // Clamping makes Page and arrow moves past either end stop at the first or last item.
  target = std::clamp(target, 0, Count() - 1);
  const bool changed = MoveCaretTo(target, Shift, false);
  MakeVisible(target);
  if (changed) UserSelChange();
}

void TCustomListBox::ListChar(char32_t Ch) {
  // Control characters and DEL are ignored. The character is encoded as UTF-8 to match item text,
  // and the search begins after the caret.
  if (Ch < 0x20 || Ch == 0x7F || Count() == 0) return;
  std::string s;
  AppendUtf8(s, Ch);
  // The next item after the caret whose text starts with the character.
  const int i = FindItemByPrefix(Count(), caret_ < 0 ? 0 : caret_ + 1, s,
                                 [this](int k) -> const std::string& { return data_[std::size_t(k)].Text; });
  if (i < 0) return;
  const bool changed = MoveCaretTo(i, 0, false);
  MakeVisible(i);
  if (changed) UserSelChange();
}

bool TCustomListBox::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  auto alive = AliveToken();
  // If the base handler consumes the wheel or frees the control, nothing more happens. Partial
  // deltas accumulate: two deltas of 60 make one notch of 120 on the second.
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos) || !*alive) return true;
  wheelRemainder_ += WheelDelta;
  const int notches = wheelRemainder_ / WHEEL_DELTA;
  wheelRemainder_ -= notches * WHEEL_DELTA;
  if (notches != 0) {
    // A multi-column list moves a whole column per notch. A positive delta lowers TopIndex.
    const int step = columns_ > 0 ? RowsPerColumn() : kWheelLines;
    SetTopIndex(top_ - notches * step);
  }
  return true;
}

void TCustomListBox::HandleScroll(int Code, int Pos, bool Horizontal) {
  // Example: FixedHeight 16 gives a line of 8 pixels.
  if (Horizontal && ScrollsSideways()) {
    // A line is half an item high, about a character wide.
    const int line = std::max(1, FixedHeight() / 2);
    switch (Code) {
      case SB_LINELEFT: SetScrollX(scrollX_ - line); break;
      case SB_LINERIGHT: SetScrollX(scrollX_ + line); break;
      case SB_PAGELEFT: SetScrollX(scrollX_ - ClientWidth()); break;
      case SB_PAGERIGHT: SetScrollX(scrollX_ + ClientWidth()); break;
      case SB_LEFT: SetScrollX(0); break;
      case SB_RIGHT: SetScrollX(MaxScrollX()); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: {
        int pos = Pos;
        SCROLLINFO si;
        si.fMask = SIF_POS | SIF_TRACKPOS;
        // During a drag the bar's track position differs from its position and is used instead of
        // Pos.
        if (HandleAllocated() && GetScrollInfo(Handle(), SB_HORZ, &si) && si.nTrackPos != si.nPos) pos = si.nTrackPos;
        SetScrollX(pos);
        break;
      }
      default: break;
    }
    return;
  }
  // Only one bar scrolls the items: the vertical bar in a one-column list, the horizontal bar in a
  // multi-column list. The other bar is ignored.
  if (Horizontal != (columns_ > 0)) return;
  // With 3 columns of 5 rows, a line moves 5 items and a page moves 15.
  const int unit = columns_ > 0 ? RowsPerColumn() : 1;
  const int page = columns_ > 0 ? columns_ * unit : std::max(1, VisibleItemCount());
  switch (Code) {
    case SB_LINEUP: SetTopIndex(top_ - unit); break;
    case SB_LINEDOWN: SetTopIndex(top_ + unit); break;
    case SB_PAGEUP: SetTopIndex(top_ - page); break;
    case SB_PAGEDOWN: SetTopIndex(top_ + page); break;
    case SB_TOP: SetTopIndex(0); break;
    case SB_BOTTOM: SetTopIndex(MaxTop()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // A drag of the bar reports 32 bits through nTrackPos; a position
      // sent by hand comes in the high word.
      int pos = Pos;
      SCROLLINFO si;
      si.fMask = SIF_POS | SIF_TRACKPOS;
      if (HandleAllocated() && GetScrollInfo(Handle(), Horizontal ? SB_HORZ : SB_VERT, &si) && si.nTrackPos != si.nPos)
        pos = si.nTrackPos;
      // In a multi-column list the thumb position counts columns, so it is scaled to an item
      // index.
      SetTopIndex(pos * unit);
      break;
    }
    default: break;
  }
}

