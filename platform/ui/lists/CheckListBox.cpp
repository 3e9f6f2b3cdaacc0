// The check list box: a list box with a check box before each item.
#include "platform/ui/lists/ListBox.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Text.h"
#include "platform/rtl/text/CodePage.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/controls/ClassicDraw.h"
#include "platform/ui/lists/ListBox_Internal.h"

using namespace listbox;

// ---- TCheckListBox ---------------------------------------------------------------------------

namespace {
// Pixels left clear on each side of the check glyph inside the check column.
constexpr int kCheckMargin = 2;
}

TCheckListBox::TCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}

// The column that PaintItem fills and Dispatch tests clicks against; a glyph size of 13 would give
// 13 + 2 * 2 = 17.
int TCheckListBox::CheckWidth() const { return CheckGlyphSize + 2 * kCheckMargin; }

TCheckBoxState TCheckListBox::State(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return data_[std::size_t(Index)].State;
}

void TCheckListBox::SetState(int Index, TCheckBoxState v) {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  // An unchanged state costs no repaint.
  if (data_[std::size_t(Index)].State == v) return;
  data_[std::size_t(Index)].State = v;
  InvalidateItem(Index);
}

bool TCheckListBox::ItemEnabled(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return data_[std::size_t(Index)].Enabled;
}

void TCheckListBox::SetItemEnabled(int Index, bool v) {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  if (data_[std::size_t(Index)].Enabled == v) return;
  data_[std::size_t(Index)].Enabled = v;
  InvalidateItem(Index);
}

void TCheckListBox::SetFlat(bool v) {
  if (v == flat_) return;
  flat_ = v;
  Invalidate();
}

void TCheckListBox::ToggleCheck(int Index) {
  // Out-of-range or disabled items are ignored without an error, unlike State, which throws.
  if (Index < 0 || Index >= Count() || !data_[std::size_t(Index)].Enabled) return;
  TCheckBoxState s = data_[std::size_t(Index)].State;
  switch (s) {
    // Unchecked goes to grayed only when allowGrayed_, otherwise straight to checked; grayed goes
    // to checked, checked to unchecked.
    case cbUnchecked: s = allowGrayed_ ? cbGrayed : cbChecked; break;
    case cbGrayed: s = cbChecked; break;
    case cbChecked: s = cbUnchecked; break;
  }
  SetState(Index, s);
  // OnClickCheck fires only for toggles, after the state is stored; SetState alone never raises
  // it.
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::PaintItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  TCanvas* c = Canvas();
  TRect box{Rect.Left, Rect.Top, Rect.Left + CheckWidth(), Rect.Bottom};
  c->Brush()->SetColor(Color());
  c->FillRect(box);
  const TItem& item = data_[std::size_t(Index)];
  const TCheckGlyphState g = item.State == cbChecked ? cgsChecked : item.State == cbGrayed ? cgsGrayed : cgsUnchecked;
  const int x = box.Left + kCheckMargin, y = box.Top + (box.Height() - CheckGlyphSize) / 2;
  HDC dc = c->Handle();
  // The glyph is drawn disabled when either the item or the whole control is disabled.
  DrawCheckGlyph(dc, x, y, g, item.Enabled && Enabled());
  if (flat_) {
    // A flat box: the sunken well's outer ring becomes one shadow-coloured line.
    HBRUSH b = CreateSolidBrush(ClassicRGB(clBtnShadow));
    TRect ring{x, y, x + CheckGlyphSize, y + CheckGlyphSize};
    FrameRect(dc, &ring, b);
    DeleteObject(b);
  }
  // The rest of the row goes to the base painter, starting after the check column, with odDisabled
  // added for a disabled item.
  TRect rest{box.Right, Rect.Top, Rect.Right, Rect.Bottom};
  TOwnerDrawState st = State;
  if (!item.Enabled) st |= odDisabled;
  TCustomListBox::PaintItem(Index, rest, st);
}

void TCheckListBox::ListKeyDown(Word Key, TShiftState Shift) {
  // Space toggles the caret item only in single-select mode; otherwise it goes to the base
  // handler.
  if (Key == VK_SPACE && !MultiSelect() && caret_ >= 0) {
    ToggleCheck(caret_);
    return;
  }
  TCustomListBox::ListKeyDown(Key, Shift);
}

void TCheckListBox::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) {
    const TPoint p = Message.Pos();
    // The item under the press is found before the base handler runs; the alive token shows
    // whether that handler freed the control.
    const int index = ItemAtPos(p, true);
    auto alive = AliveToken();
    TCustomListBox::Dispatch(Message);
    if (!*alive || index < 0) return;
    const TRect r = ItemRect(index);
    // Only a press inside the check column toggles, and a double-click there toggles once more.
    if (p.X >= r.Left && p.X < r.Left + CheckWidth()) ToggleCheck(index);
    return;
  }
  TCustomListBox::Dispatch(Message);
}
