/*
 * Keeps tab sheets, which are child panels of a page control, in step with the control's tab
 * strip. The control learns about sheets from CM_CONTROLLISTCHANGE. An inserted sheet is appended
 * to pages_ and made active; a removed sheet is dropped and the page before it is selected. Each
 * change to pages_ is followed by Renumber, which sets each sheet's pageIndex_ to its position.
 * RebuildCaptions then rewrites the strip's tabs and visibility flags from the sheets. Selecting a
 * tab runs TabActive, which shows that sheet alone and moves the focus out of any sheet it hides.
 */
#include "themed/tabs/KZUPageControl.h"

#include <algorithm>

#include "platform/graphics/Canvas.h"
#include "platform/rtl/containers/StringList.h"
#include "platform/ui/system/UiMessages.h"

// ---- Tab sheet ---------------------------------------------------------------

TkzuTabSheet::TkzuTabSheet(TComponent* AOwner) : TCustomPanel(AOwner) {
  // caption_ holds the tab text. The panel's own caption stays empty, so the sheet's body shows no
  // text.
  caption_.assign(1, ' ');
  TCustomPanel::SetCaption("");
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetBorderWidth(0);
  SetAlign(alClient);
}

// Clearing the parent makes the control list report the removal, so SheetRemoved drops the sheet
// from pages_ and selects another page.
TkzuTabSheet::~TkzuTabSheet() {
  // Leave while the page control can still tell what we are.
  if (pageControl_) SetParent(nullptr);
}

void TkzuTabSheet::SetCaption(const std::string& v) {
  caption_ = v;
  if (pageControl_) pageControl_->RebuildCaptions();
}

void TkzuTabSheet::SetPageIndex(int v) {
  // After MovePage takes the sheet out, an index up to PageCount() - 1 is still a valid insert
  // position.
  if (!pageControl_ || v < 0 || v >= pageControl_->PageCount()) return;
  pageControl_->MovePage(this, v);
}

bool TkzuTabSheet::TabVisible() const {
  // Once a sheet is placed, the strip's flag decides. tabVisible_ answers only for an unplaced
  // sheet and seeds the flag in RebuildCaptions.
  if (pageControl_ && pageIndex_ >= 0) return pageControl_->TopPanel()->TabVisibleFlag(pageIndex_);
  return tabVisible_;
}

void TkzuTabSheet::SetTabVisible(bool v) {
  tabVisible_ = v;
  if (pageControl_ && pageIndex_ >= 0) pageControl_->TabVisibilityChanged(this, v);
}

void TkzuTabSheet::SetBorderColor(TColor v) {
  borderColor_ = v;
  Invalidate();
}

void TkzuTabSheet::Paint() {
  TCustomPanel::Paint();
  const int W = Width(), H = Height();
  Canvas()->Pen()->SetColor(borderColor_);
  const TPoint edge[4] = {{0, 0}, {0, H - 1}, {W - 1, H - 1}, {W - 1, -1}};
  Canvas()->Polyline(edge, 4);
}

// ---- Page control ------------------------------------------------------------

TkzuPageControl::TkzuPageControl(TComponent* AOwner) : TkzuTab(AOwner) {
  Setup();
  // The base strip starts with one default tab. A page control clears it and has no tab selected
  // until sheets arrive.
  TopPanel()->Tabs()->Clear();
  TopPanel()->SetTabIndex(-1);
}

TkzuPageControl::~TkzuPageControl() {
  // destroying_ makes Dispatch ignore control-list messages while the children are torn down.
  // Clearing each back pointer keeps the sheets' destructors from calling into this control.
  destroying_ = true;
  for (TkzuTabSheet* p : pages_) p->pageControl_ = nullptr;
  pages_.clear();
  activePage_ = nullptr;
}

TkzuTabControlTopPanel* TkzuPageControl::CreateTopPanel() { return new TkzuPageControlTopPanel(this, this); }

void TkzuPageControl::Renumber() {
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->pageIndex_ = int(i);
}

void TkzuPageControl::RebuildCaptions() {
  TStrings* tabs = TopPanel()->Tabs();
  tabs->BeginUpdate();
  tabs->Clear();
  for (TkzuTabSheet* p : pages_) tabs->Add(p->caption_);
  tabs->EndUpdate();
  // Flags are stored by index, and indices shift on every insert, removal or move, so all flags
  // are reapplied from the sheets.
  for (size_t i = 0; i < pages_.size(); ++i) TopPanel()->SetTabVisibleFlag(int(i), pages_[i]->tabVisible_);
}

void TkzuPageControl::ShowPage(TkzuTabSheet* sheet) {
  activePage_ = sheet;
  // Only the active sheet shows: a sheet merely covered would still show
  // through where it is exposed and take the focus by Tab.
  HWND focus = GetFocus();
  bool focusHidden = false;
  if (sheet) {
    sheet->SetVisible(true);
    sheet->BringToFront();
  }
  for (TkzuTabSheet* p : pages_) {
    if (p == sheet || !p->Visible()) continue;
    // IsChild also catches focus held by any control nested inside the sheet being hidden.
    if (focus && p->HandleAllocated() && (p->Handle() == focus || IsChild(p->Handle(), focus))) focusHidden = true;
    p->SetVisible(false);
  }
  // The focus left with its sheet: it goes to the shown sheet's first
  // control, else to the page control.
  if (focusHidden) {
    TWinControl* next = sheet ? sheet->FindNextControl(nullptr, true, true, false) : nullptr;
    if (next && next->CanFocus())
      next->SetFocus();
    else if (CanFocus())
      SetFocus();
  }
  if (sheet)
    if (TNotifyEvent h = sheet->OnShow) h(sheet);
}

void TkzuPageControl::SetActivePage(TkzuTabSheet* v) {
  activePage_ = v;
  if (!v) return;
  SetTabIndex(v->pageIndex_);  // tells TabActive, which shows the page
}

void TkzuPageControl::ShowControl(TControl* AControl) {
  // A sheet belonging to this control is shown by selecting its tab. Any other control goes to the
  // base.
  if (auto* sheet = dynamic_cast<TkzuTabSheet*>(AControl); sheet && sheet->pageControl_ == this) {
    SetActivePage(sheet);
    return;
  }
  TkzuTab::ShowControl(AControl);
}

void TkzuPageControl::SelectPage(int i) {
  // An index out of range shows no page at all. For example, removing page 0 leads to
  // SelectPage(-1), which hides every sheet.
  if (i < 0 || i >= TopPanel()->Tabs()->Count()) {
    ShowPage(nullptr);
    return;
  }
  SetTabIndex(i);
}

void TkzuPageControl::TabActive(int index) {
  ShowPage(Pages(index));
  TkzuTab::TabActive(index);
}

void TkzuPageControl::SheetInserted(TkzuTabSheet* sheet) {
  // A sheet already in the list is ignored, so a repeated insert message cannot add it twice.
  if (std::find(pages_.begin(), pages_.end(), sheet) != pages_.end()) return;
  sheet->pageControl_ = this;
  sheet->SetColor(Color());
  sheet->SetBorderColor(BorderColor());
  pages_.push_back(sheet);
  Renumber();
  RebuildCaptions();
  SetActivePage(sheet);
}

void TkzuPageControl::SheetRemoved(TControl* control) {
  // Matched by pointer: a sheet being freed no longer knows its type.
  auto it = std::find(pages_.begin(), pages_.end(), control);
  if (it == pages_.end()) return;
  TkzuTabSheet* sheet = *it;
  // The position is read before erase invalidates the iterator.
  const int index = int(it - pages_.begin());
  pages_.erase(it);
  sheet->pageControl_ = nullptr;
  sheet->pageIndex_ = -1;
  if (activePage_ == sheet) activePage_ = nullptr;
  Renumber();
  RebuildCaptions();
  // Selects the neighbour on the left. Example: removing page 2 of 4 selects page 1.
  SelectPage(index - 1);
}

void TkzuPageControl::MovePage(TkzuTabSheet* sheet, int to) {
  auto it = std::find(pages_.begin(), pages_.end(), sheet);
  if (it == pages_.end()) return;
  pages_.erase(it);
  pages_.insert(pages_.begin() + to, sheet);
  Renumber();
  RebuildCaptions();
  SetActivePage(sheet);
}

void TkzuPageControl::TabVisibilityChanged(TkzuTabSheet* sheet, bool visible) {
  // Showing a tab selects it. Hiding the active tab moves to the nearest visible tab on its left,
  // then on its right, and if there is none the selection stays. Example: with tab 1 hidden,
  // hiding active tab 2 selects tab 0.
  const int i = sheet->pageIndex_;
  TopPanel()->SetTabVisibleFlag(i, visible);
  if (visible) {
    SelectPage(i);
    return;
  }
  if (activePage_ != sheet) return;
  for (int j = i - 1; j >= 0; --j)
    if (TopPanel()->TabVisibleFlag(j)) return SelectPage(j);
  for (int j = i + 1; j < PageCount(); ++j)
    if (TopPanel()->TabVisibleFlag(j)) return SelectPage(j);
}

void TkzuPageControl::BorderColorChanged() {
  for (TkzuTabSheet* p : pages_) p->SetBorderColor(BorderColor());
  if (activePage_) activePage_->Invalidate();
}

void TkzuPageControl::ApplyUIStyle(TkzuUIStyle style) {
  for (TkzuTabSheet* p : pages_) {
    p->SetColor(Color());
    p->SetBorderColor(BorderColor());
    ApplyUIStyleToChildren(p, style);
  }
}

void TkzuPageControl::Dispatch(TMessage& Message) {
  TkzuTab::Dispatch(Message);
  // Once destruction has begun, the base still handles the message but sheets are no longer
  // tracked.
  if (destroying_) return;
  switch (Message.Msg) {
    case CM_CONTROLLISTCHANGE: {
      // WParam carries the control, and a non-zero LParam marks an insertion rather than a
      // removal.
      auto* control = reinterpret_cast<TControl*>(Message.WParam);
      if (Message.LParam) {
        if (auto* sheet = dynamic_cast<TkzuTabSheet*>(control)) SheetInserted(sheet);
      } else {
        SheetRemoved(control);
      }
      return;
    }
    case CM_COLORCHANGED:
      for (TkzuTabSheet* p : pages_) p->SetColor(Color());
      return;
    default: return;
  }
}
