/*
 * Implements a drawn combo box out of two helper controls: a TComboListBox that stores the items
 * and shows either as a captured, non-activating popup or, for csSimple, as a child below the
 * field, and a TComboEdit that carries the text of the editable styles. TCustomComboBox owns both
 * and places them in LayoutParts. It keeps three values in step: the list's selection, text_, and
 * committed_, the index a cancelled drop-down returns to. Keys from either the edit part or the
 * combo reach ComboKey; opening goes through DoDropDown and every close through DoCloseUp. Changes
 * go to the parent as WM_COMMAND notifications before the events fire, and after any call that can
 * run user code an alive token is checked before the object is touched again.
 */
#include "platform/ui/lists/ComboBox.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/text/CodePage.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/controls/ClassicDraw.h"
#include "platform/ui/edits/Edit.h"

namespace {

// Width of the sunken border that Paint draws with two one-pixel Frame3D rings; the button and the
// csSimple list sit inside it.
constexpr int kComboEdge = 2;
constexpr int kFieldPad = 3;  // edge plus one pixel round the field
// The popup's one-pixel WS_BORDER, which DoDropDown adds twice to the list height.
constexpr int kPopupBorder = 1;

// Points a canvas at another DC for a scope.
class TCanvasOn {
 public:
  // Saves the canvas's DC only if it already has one, so the destructor hands back either that DC
  // or nullptr.
  TCanvasOn(TCanvas* c, HDC dc) : c_(c), prev_(c->HandleAllocated() ? c->Handle() : nullptr) { c_->SetHandle(dc); }
  ~TCanvasOn() { c_->SetHandle(prev_); }
  TCanvasOn(const TCanvasOn&) = delete;
  TCanvasOn& operator=(const TCanvasOn&) = delete;

 private:
  TCanvas* c_;
  HDC prev_;
};

// The drop button is as wide as a vertical scroll bar, per the system metrics.
int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

}  // namespace

// ---- The list part ---------------------------------------------------------------------
// A popup list box for the drop-down styles (it holds the capture while
// shown and never takes the focus), or a child list below the edit part for
// csSimple. Either way it stores the combo's items.
class TComboListBox : public TCustomListBox {
 public:
  // The list starts hidden, borderless and out of the tab order, and a click never moves focus to
  // it, so the combo or its edit part keeps the keys.
  explicit TComboListBox(TCustomComboBox* Combo) : TCustomListBox(nullptr), combo_(Combo) {
    SetVisible(false);
    SetBorderStyle(bsNone);
    SetTabStop(false);
    TakesFocusOnClick = false;
    // The popup handles its capture itself.
    ControlStyle &= ~csCaptureMouse;
  }
  using TCustomListBox::ListMessage;
  std::string ClassName() const override { return "TComboListBox"; }
  // Popup mode is read from the combo's current style on every call, so a style change only
  // reaches the window through a new handle, which SetStyle makes.
  bool Popup() const { return combo_->style_ != csSimple; }
  bool armed = false;  // a release over an item chooses it
  // Set while the scroll bar's tracking loop holds the capture, so the WM_CAPTURECHANGED it causes
  // does not close the list.
  bool barTracking = false;

  // Moves only the list's selection; the combo's text and committed_ stay as they are. An index
  // that is already the caret and selected, or -1 twice, is skipped.
  void SelectSilently(int Index) {
    if (Index == caret_ && (Index < 0 || data_[std::size_t(Index)].Selected)) return;
    SetItemIndex(Index);
  }
  void SetOwnerDraw(TListBoxStyle s) { SetStyle(s); }

  // In popup mode the list is driven by hand: hovering moves the selection, a release over an item
  // chooses it, and a press outside the list cancels.
  void DefaultHandler(TMessage& m) override {
    if (!Popup()) {
      TCustomListBox::DefaultHandler(m);
      return;
    }
    auto alive = AliveToken();
    switch (m.Msg) {
      // A click never activates the popup, so the form keeps activation.
      case WM_MOUSEACTIVATE: m.Result = MA_NOACTIVATE; return;
      case WM_MOUSEMOVE: {
        const TPoint p = m.Pos();
        // Hovering inside arms the list; for example, a press on the combo button, a drag into the
        // list and a release over item 3 chooses item 3.
        if (ClientRect().Contains(p)) {
          armed = true;
          int i = ItemAtPos(p, true);
          if (i >= 0) SelectSilently(i);
        }
        m.Result = 0;
        return;
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        const TPoint p = m.Pos();
        if (ClientRect().Contains(p)) {
          armed = true;
          int i = ItemAtPos(p, true);
          if (i >= 0) SelectSilently(i);
          m.Result = 0;
          return;
        }
        // Screen coordinates tell a press on the list window's non-client scroll bar apart from a
        // press anywhere else.
        POINT sp = ClientToScreen(p);
        RECT wr{};
        GetWindowRect(Handle(), &wr);
        if (TRect(wr).Contains(sp)) {
          // The list's own scroll bar: its tracking loop takes the capture
          // for a while, which is no reason to close.
          barTracking = true;
          // The hit test result is fed to the default window procedure as a non-client press,
          // which runs the scroll bar's own tracking.
          LRESULT hit = SendMessage(Handle(), WM_NCHITTEST, 0, PointToLParam(sp));
          if (!*alive) return;
          CallWindowProc(DefWndProc, Handle(), WM_NCLBUTTONDOWN, WPARAM(hit), PointToLParam(sp));
          if (!*alive) return;
          barTracking = false;
          // Tracking took the capture away, so the list takes it back if it is still dropped.
          if (combo_->dropped_) SetCapture(Handle());
          m.Result = 0;
          return;
        }
        // A press outside the list window closes without accepting, so the selection returns to
        // committed_.
        combo_->DoCloseUp(false, false);
        m.Result = 0;
        return;
      }
      case WM_LBUTTONUP: {
        const TPoint p = m.Pos();
        const int i = ClientRect().Contains(p) ? ItemAtPos(p, true) : -1;
        // An unarmed release does nothing; DoDropDown disarms the list, so the release of the
        // click that opened it chooses nothing.
        if (armed && i >= 0) {
          SelectSilently(i);
          combo_->DoCloseUp(true, true);  // may free the combo and this list
        }
        m.Result = 0;
        return;
      }
      case WM_CAPTURECHANGED:
        // Losing the capture to anything else cancels, except during scroll-bar tracking or while
        // DoCloseUp itself releases it (closing_).
        if (!barTracking && combo_->dropped_ && !combo_->closing_) combo_->DoCloseUp(false, false);
        m.Result = 0;
        return;
      case WM_RBUTTONDOWN:
      // Right and middle presses are swallowed while the popup is shown.
      case WM_MBUTTONDOWN: m.Result = 0; return;
      default: break;
    }
    TCustomListBox::DefaultHandler(m);
  }

 protected:
  void CreateParams(TCreateParams& Params) override {
    TCustomListBox::CreateParams(Params);
    if (!Popup()) return;
    // The popup is a bordered, topmost, non-activating tool window owned by the combo's root
    // window rather than a child of the combo.
    Params.Style = (Params.Style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP | WS_BORDER;
    Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    Params.WndParent = combo_->HandleAllocated() ? GetAncestor(combo_->Handle(), GA_ROOT) : nullptr;
  }
  // In popup mode a choice is reported by DoCloseUp with byChoice instead.
  void UserSelChange() override {
    // csSimple: a click in the list is a choice.
    if (!Popup()) combo_->SelChanged();
  }
  void DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) override {
    // Items are painted by the combo's DrawItem (and so OnDrawItem) on the combo's own canvas
    // pointed at the list's DC, with the list's font and brush copied in; TCanvasOn returns the
    // canvas's DC afterwards.
    TCanvasOn on(combo_->Canvas(), Canvas()->Handle());
    combo_->Canvas()->Font()->Assign(Canvas()->Font());
    combo_->Canvas()->Brush()->Assign(Canvas()->Brush());
    combo_->DrawItem(Index, Rect, State);
  }
  // Heights come from the combo, which changes Height only through OnMeasureItem.
  void MeasureItem(int Index, int& Height) override { combo_->MeasureItem(Index, Height); }

 private:
  TCustomComboBox* combo_;
};

// ---- The edit part --------------------------------------------------------------------------
// The edit control itself, with the combo's keys taken first, completion
// from the items while typing at the end, and every change reported to the
// combo (CBN_EDITCHANGE, OnChange).
class TComboEdit : public TEdit {
 public:
  // Borderless, outside the tab order and in the combo's font; the combo draws the frame around
  // it.
  explicit TComboEdit(TCustomComboBox* Combo) : TEdit(nullptr), combo_(Combo) {
    SetBorderStyle(bsNone);
    SetTabStop(false);
    SetParentFont(true);
  }
  std::string ClassName() const override { return "TComboEdit"; }

  std::string Value() const { return Text(); }
  // Sets the text with the caret at the end and nothing selected; the combo
  // hears nothing of it.
  void SetValue(const std::string& v) {
    // quiet_ is saved and restored rather than cleared, so a nested quiet call keeps it on.
    const bool wasQuiet = quiet_;
    quiet_ = true;
    SetText(v);
    quiet_ = wasQuiet;
    // Caret positions count characters, not bytes, hence CharCount.
    SetSelStart(CharCount(v));
  }
  void SetSelection(int start, int length) {
    SetSelStart(start);
    SetSelLength(length);
  }
  static int CharCount(const std::string& s) {
    int n = 0;
    // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx); for example "né" is
    // three bytes and two characters.
    for (char ch : s) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return n;
  }

  void DefaultHandler(TMessage& m) override {
    auto alive = AliveToken();
    switch (m.Msg) {
      case WM_GETDLGCODE:
        TEdit::DefaultHandler(m);
        // Arrows and characters are always wanted, and all keys while dropped, so Enter and Escape
        // reach ComboKey instead of dialog navigation.
        m.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS | (combo_->dropped_ ? DLGC_WANTALLKEYS : 0);
        return;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // The combo sees keys first; a key it handles, or one whose handling freed the combo,
        // never reaches the edit control.
        if (combo_->ComboKey(Word(m.WParam), KeyboardStateToShiftState()) || !*alive) {
          m.Result = 0;
          return;
        }
        break;
      case WM_CHAR: {
        // Completion follows a typed character only, not Backspace or a paste.
        const char32_t ch = char32_t(m.WParam);
        // Control characters and DEL are excluded; Backspace (0x08) leaves typed_ false, so
        // deleting never re-completes.
        typed_ = ch >= 0x20 && ch != 0x7F;
        TEdit::DefaultHandler(m);
        // typed_ holds only for the Change raised while this character is handled.
        if (*alive) typed_ = false;
        return;
      }
      case WM_KILLFOCUS: {
        TEdit::DefaultHandler(m);
        if (!*alive) return;
        HWND to = reinterpret_cast<HWND>(m.WParam);
        // Focus going anywhere but the combo window closes the list without accepting.
        if (combo_->dropped_ && !(combo_->HandleAllocated() && to == combo_->Handle())) combo_->DoCloseUp(false, false);
        return;
      }
      default: break;
    }
    TEdit::DefaultHandler(m);
  }

 protected:
  void Change() override {
    // Text set by code through SetValue or Complete does not reach the combo.
    if (quiet_) return;
    auto alive = AliveToken();
    TEdit::Change();
    if (!*alive) return;
    // Completion runs before EditChanged, so the combo sees the completed text.
    if (typed_ && combo_->AutoComplete) Complete();
    if (*alive) combo_->EditChanged();
  }

 private:
  // Completes from the first item that starts with the text, the added part
  // selected so the next key replaces it.
  void Complete() {
    // Cleared first, so completion happens at most once per key.
    typed_ = false;
    const std::string value = Text();
    const int typed = CharCount(value);
    // Only with the caret at the end and nothing selected; typing in the middle never completes.
    if (SelLength() != 0 || SelStart() != typed) return;
    TStrings* items = combo_->Items();
    for (int i = 0; i < items->Count(); ++i) {
      const std::string t = items->Strings(i);
      // Case-insensitive prefix match, first item in list order wins; typing "ap" with items
      // "Apple" and "apricot" gives "Apple" with "ple" selected, and the typed letters take the
      // item's case.
      if (t.size() < value.size() || !AnsiSameText(t.substr(0, value.size()), value)) continue;
      const bool wasQuiet = quiet_;
      quiet_ = true;
      SetText(t);
      quiet_ = wasQuiet;
      SetSelection(typed, CharCount(t) - typed);
      return;
    }
  }

  TCustomComboBox* combo_;
  bool quiet_ = false;
  bool typed_ = false;
};

// ---- TCustomComboBox ---------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TCustomControl(AOwner) {
  // The list must exist before SetBounds, which can reach Resize and LayoutParts; edit_ is still
  // null then, which LayoutParts allows.
  list_ = std::make_unique<TComboListBox>(this);
  // No capture on a press: the dropped list takes it.
  ControlStyle = csSetCaption | csDoubleClicks | csOpaque;
  SetTabStop(true);
  SetColor(clWindow);
  // Drop-down height is the field plus both pads plus two; a field of 15 gives 15 + 6 + 2 = 23.
  SetBounds(0, 0, 145, FieldHeight() + 2 * kFieldPad + 2);
  // The edit part has no owner; the combo holds it through edit_ and parents it.
  edit_ = new TComboEdit(this);
  edit_->SetParent(this);
  LayoutParts();
}

TCustomComboBox::~TCustomComboBox() {
  // No events from a dying combo: hide the list quietly.
  dropped_ = false;
  closing_ = true;
  list_.reset();
}

TStrings* TCustomComboBox::Items() const { return list_->Items(); }
TCustomListBox* TCustomComboBox::ListBox() const { return list_.get(); }
int TCustomComboBox::ItemIndex() const { return list_->ItemIndex(); }

void TCustomComboBox::SetItemIndex(int v) {
  // Any index outside the items becomes -1, which also empties the text.
  if (v < -1 || v >= list_->Count()) v = -1;
  list_->SelectSilently(v);
  // committed_ follows a selection made by code, so a later cancelled drop-down returns to it.
  committed_ = v;
  // The base SetTextBuf is called so the combo's own override does not search the items again.
  if (v >= 0) TCustomControl::SetTextBuf(list_->Items()->Strings(v));
  else TCustomControl::SetTextBuf("");
  SyncEditText();
  Invalidate();
}

void TCustomComboBox::SetTextBuf(const std::string& v) {
  int index = -1;
  // Exact, case-sensitive match, unlike EditChanged, which ignores case.
  for (int i = 0; i < list_->Count(); ++i)
    if (list_->Items()->Strings(i) == v) {
      index = i;
      break;
    }
  if (!Editable()) {
    // A drop-down list shows only its items: other text clears it.
    SetItemIndex(index);
    return;
  }
  // Editable styles keep any text; the list shows the matching item or none.
  list_->SelectSilently(index);
  committed_ = index;
  TCustomControl::SetTextBuf(v);
  SyncEditText();
}

void TCustomComboBox::SyncEditText() {
  // Compared first, so unchanged text does not reset the caret and selection.
  if (edit_ && edit_->Value() != text_) edit_->SetValue(text_);
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
  if (v == style_) return;
  // An open popup is closed before its window kind changes below.
  if (dropped_) DoCloseUp(false, false);
  style_ = v;
  list_->SetOwnerDraw(v == csOwnerDrawFixed ? lbOwnerDrawFixed
                      : v == csOwnerDrawVariable ? lbOwnerDrawVariable
                                                 : lbStandard);
  // The list changes between a popup and a child window.
  list_->SetParent(nullptr);
  // Destroying the handle makes the next creation run CreateParams with the new popup or child
  // choice.
  if (list_->HandleAllocated()) list_->DestroyHandle();
  list_->SetVisible(false);
  if (v == csSimple) {
    list_->SetParent(this);
    list_->SetVisible(true);
  }
  // Only the drop-down styles are forced to field height; csSimple keeps its height for the list.
  if (v != csSimple) SetHeight(FieldHeight() + 2 * kFieldPad + 2);
  // Switching to a non-editable style snaps the text to the current item, or empty.
  if (!Editable()) SetItemIndex(ItemIndex());
  LayoutParts();
  if (HandleAllocated()) RecreateWnd();
  Invalidate();
}

int TCustomComboBox::FieldHeight() const {
  // A field height set through CB_SETITEMHEIGHT with -1 overrides the one derived from the font.
  if (fieldHeight_ > 0) return fieldHeight_;
  return TextCellHeight(Font()) + 2;
}

int TCustomComboBox::ItemHeight() const { return list_->ItemHeight(); }

void TCustomComboBox::SetItemHeight(int v) { list_->SetItemHeight(v); }

bool TCustomComboBox::Sorted() const { return list_->Sorted(); }
void TCustomComboBox::SetSorted(bool v) { list_->SetSorted(v); }

int TCustomComboBox::SelStart() const { return edit_ && Editable() ? edit_->SelStart() : 0; }
int TCustomComboBox::SelLength() const {
  return edit_ && Editable() ? edit_->SelLength() : TComboEdit::CharCount(text_);
}
void TCustomComboBox::SelectAll() {
  if (edit_) edit_->SelectAll();
}

TRect TCustomComboBox::ButtonRect() const {
  if (style_ == csSimple) return TRect{};
  const int w = Width(), h = Height();
  // Right against the inner edge; a width of 145 and a 17-pixel scroll bar give {126, 2, 143, h -
  // 2}. The left side never goes past kComboEdge.
  return TRect{std::max(kComboEdge, w - kComboEdge - ButtonWidth()), kComboEdge, w - kComboEdge, h - kComboEdge};
}

TRect TCustomComboBox::ItemRect() const {
  if (style_ == csSimple) return TRect{kFieldPad, kFieldPad, Width() - kFieldPad, kFieldPad + FieldHeight()};
  const TRect b = ButtonRect();
  // The field ends one pixel short of the button; a button left of 126 gives a field right of 125.
  return TRect{kFieldPad, kFieldPad, std::max(kFieldPad, b.Left - 1), Height() - kFieldPad};
}

void TCustomComboBox::LayoutParts() {
  if (edit_) {
    edit_->SetVisible(Editable());
    edit_->SetBoundsRect(ItemRect());
  }
  if (style_ == csSimple) {
    // The csSimple list starts below the field's frame; a field of 15 gives top 3 + 15 + 2 = 20,
    // where Paint's frame ends.
    const int top = kFieldPad + FieldHeight() + 2;
    list_->SetBounds(kComboEdge, top, std::max(0, Width() - 2 * kComboEdge), std::max(0, Height() - top - kComboEdge));
  }
}

bool TCustomComboBox::CanResize(int& NewWidth, int& NewHeight) {
  // The drop-down styles are as high as their field.
  if (style_ != csSimple) NewHeight = FieldHeight() + 2 * kFieldPad + 2;
  return TCustomControl::CanResize(NewWidth, NewHeight);
}

void TCustomComboBox::Resize() {
  LayoutParts();
  TCustomControl::Resize();
}

void TCustomComboBox::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Child windows are clipped, so painting the frame does not draw over the edit part or the
  // csSimple list.
  Params.Style |= WS_CLIPCHILDREN;
}

void TCustomComboBox::CreateWnd() {
  TCustomControl::CreateWnd();
  // Relays out once a handle exists.
  LayoutParts();
}

COMBOBOXINFO TCustomComboBox::ComboBoxInfo() {
  COMBOBOXINFO info;
  info.rcItem = ItemRect();
  info.rcButton = ButtonRect();
  // The button reports invisible for csSimple and pressed while dropped.
  info.stateButton = style_ == csSimple ? STATE_SYSTEM_INVISIBLE : dropped_ ? STATE_SYSTEM_PRESSED : 0;
  info.hwndCombo = Handle();
  // Non-editable styles report the combo window itself as the item window.
  info.hwndItem = Editable() ? edit_->Handle() : Handle();
  info.hwndList = list_->Handle();
  return info;
}

BOOL GetComboBoxInfo(HWND hwnd, COMBOBOXINFO* info) {
  if (!hwnd || !info) return FALSE;
  // Works on any window that answers CB_GETCOMBOBOXINFO; null arguments or a zero result give
  // FALSE.
  return SendMessage(hwnd, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)) != 0 ? TRUE : FALSE;
}

// ---- Events ---------------------------------------------------------------------------------

void TCustomComboBox::Notify(Word Code) {
  // Notifications need a window: without a handle nothing is sent.
  if (!HandleAllocated()) return;
  HWND parent = GetParent(Handle());
  // WM_COMMAND to the parent window, with the control ID in the low word and the code in the high
  // word.
  if (parent)
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(int(GetWindowLongPtr(Handle(), GWL_ID)), Code),
                reinterpret_cast<LPARAM>(Handle()));
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
  // With no OnSelect, a selection raises OnChange instead.
  if (OnSelect) OnSelect(this);
  else Change();
}

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::DrawItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  TCanvas* c = Canvas();
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  // Default painting fills with the current brush, then draws the text 2 pixels in, centred on the
  // height of "Wg"; index -1 leaves an empty filled field.
  c->FillRect(Rect);
  if (Index < 0 || Index >= list_->Count()) return;
  c->Brush()->SetStyle(bsClear);
  c->TextRect(Rect, Rect.Left + 2, Rect.Top + (Rect.Height() - c->TextHeight("Wg")) / 2,
              list_->Items()->Strings(Index));
  c->Brush()->SetStyle(bsSolid);
}

void TCustomComboBox::MeasureItem(int Index, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

void TCustomComboBox::SelChanged() {
  auto alive = AliveToken();
  const int i = ItemIndex();
  committed_ = i;
  // With no selection, text_ is kept as it is.
  if (i >= 0) TCustomControl::SetTextBuf(list_->Items()->Strings(i));
  SyncEditText();
  // A fresh choice in a focused edit part is fully selected.
  if (edit_ && Editable() && edit_->Focused()) edit_->SelectAll();
  Invalidate();
  // Parent notification, then Click, then Select; each may free the combo, hence the checks
  // between them.
  Notify(CBN_SELCHANGE);
  if (!*alive) return;
  Click();
  if (!*alive) return;
  Select();
}

void TCustomComboBox::EditChanged() {
  auto alive = AliveToken();
  TCustomControl::SetTextBuf(edit_->Value());
  if (!*alive) return;
  // The list follows the text when it names an item.
  int index = -1;
  for (int i = 0; i < list_->Count(); ++i)
    if (AnsiSameText(list_->Items()->Strings(i), text_)) {
      index = i;
      break;
    }
  list_->SelectSilently(index);
  // committed_ follows typed text, so a later cancel keeps what the user typed.
  committed_ = index;
  Notify(CBN_EDITCHANGE);
  if (!*alive) return;
  Change();
  // With AutoDropDown the first edit change opens the list.
  if (*alive && AutoDropDown && !dropped_) DoDropDown();
}

void TCustomComboBox::MoveSelection(int Index) {
  if (list_->Count() == 0) return;
  // Clamped into the items; with 5 items, Page Down from 3 with a page of 7 asks for 10 and gets
  // 4.
  Index = std::clamp(Index, 0, list_->Count() - 1);
  // Nothing happens when list, committed_ and text already agree, so a repeated key at either end
  // raises no events.
  if (Index == ItemIndex() && committed_ == Index && text_ == list_->Items()->Strings(Index)) return;
  list_->SelectSilently(Index);
  SelChanged();
}

void TCustomComboBox::DoDropDown() {
  if (dropped_ || style_ == csSimple || !HandleAllocated()) return;
  auto alive = AliveToken();
  Notify(CBN_DROPDOWN);
  if (!*alive) return;
  DropDown();
  // A handler that already opened the list ends this call.
  if (!*alive || dropped_) return;
  // The selection at opening is what a cancel returns to.
  committed_ = ItemIndex();
  const int h = list_->ItemHeight();
  // Between 1 and dropDownCount_ rows, so an empty list is still one row high.
  const int rows = std::clamp(list_->Count(), 1, dropDownCount_);
  int listHeight = 0;
  if (list_->Style() == lbOwnerDrawVariable) {
    for (int i = 0; i < rows && i < list_->Count(); ++i) listHeight += list_->ItemRect(i).Height();
    if (listHeight == 0) listHeight = h;
  } else {
    // For example 20 items, dropDownCount_ 8 and item height 16 give 128, plus 2 for the border.
    listHeight = rows * h;
  }
  listHeight += 2 * kPopupBorder;
  const int width = std::max(Width(), droppedWidth_);
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  RECT work{};
  SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
  int y = origin.Y + Height();
  // No room below: above the combo, when there is more room there.
  if (y + listHeight > work.Bottom && origin.Y - work.Top > work.Bottom - y) y = origin.Y - listHeight;
  // Keeps the list inside the work area horizontally; a list wider than the work area is pinned to
  // its left edge.
  int x = std::clamp(origin.X, int(work.Left), std::max(int(work.Left), int(work.Right) - width));
  // dropped_ is set before the list is shown, so messages it causes see the open state.
  dropped_ = true;
  list_->armed = false;
  list_->SetBounds(x, y, width, listHeight);
  list_->HandleNeeded();
  // The selected item, or the first, is scrolled to the top.
  list_->SetTopIndex(ItemIndex() >= 0 ? ItemIndex() : 0);
  list_->SetVisible(true);
  if (!*alive) return;
  // With the capture, presses outside reach the list's DefaultHandler and close it.
  SetCapture(list_->Handle());
  Invalidate();
}

void TCustomComboBox::DoCloseUp(bool accept, bool byChoice) {
  // closing_ blocks re-entry: ReleaseCapture sends the list WM_CAPTURECHANGED, which would call
  // DoCloseUp again.
  if (!dropped_ || closing_) return;
  auto alive = AliveToken();
  closing_ = true;
  dropped_ = false;
  // A cancel restores the selection from the moment of opening.
  if (!accept) list_->SelectSilently(committed_);
  if (list_->HandleAllocated() && GetCapture() == list_->Handle()) ReleaseCapture();
  if (!*alive) return;
  list_->SetVisible(false);
  // Cleared before the notifications, so their handlers may open the list again.
  closing_ = false;
  Invalidate();
  Notify(accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (!*alive) return;
  Notify(CBN_CLOSEUP);
  if (!*alive) return;
  CloseUp();
  if (!*alive) return;
  // Only a mouse choice commits here; keyboard moves while dropped have already gone through
  // MoveSelection and SelChanged.
  if (byChoice) SelChanged();
}

void TCustomComboBox::SetDroppedDown(bool v) {
  // Closing this way accepts.
  if (v) DoDropDown();
  else DoCloseUp(true, false);
}

bool TCustomComboBox::ComboKey(Word Key, TShiftState Shift) {
  const bool alt = (Shift & ssAlt) != 0;
  // F4 or Alt+Up/Down toggles the list; csSimple swallows these keys.
  if (Key == VK_F4 || (alt && (Key == VK_DOWN || Key == VK_UP))) {
    if (style_ == csSimple) return true;
    if (dropped_) DoCloseUp(true, false);
    else DoDropDown();
    return true;
  }
  // Other Alt combinations go on to the caller.
  if (alt) return false;
  const int cur = ItemIndex();
  // Page size is visible rows minus one while dropped, else dropDownCount_ minus one, at least 1;
  // a count of 8 gives 7.
  const int page = std::max(1, dropped_ ? list_->VisibleItemCount() - 1 : dropDownCount_ - 1);
  switch (Key) {
    // With no selection, Up and Down both go to the first item.
    case VK_UP: MoveSelection(cur < 0 ? 0 : cur - 1); return true;
    case VK_DOWN: MoveSelection(cur < 0 ? 0 : cur + 1); return true;
    case VK_PRIOR: MoveSelection(cur - page); return true;
    case VK_NEXT: MoveSelection(cur + page); return true;
    case VK_HOME:
    case VK_END:
      if (Editable()) return false;  // the edit part's caret keys
      MoveSelection(Key == VK_HOME ? 0 : list_->Count() - 1);
      return true;
    case VK_RETURN:
      // Enter and Escape are taken only while dropped; otherwise they go on.
      if (!dropped_) return false;
      DoCloseUp(true, false);
      return true;
    case VK_ESCAPE:
      if (!dropped_) return false;
      DoCloseUp(false, false);
      return true;
    default: return false;
  }
}

bool TCustomComboBox::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  auto alive = AliveToken();
  // The base handler (and OnMouseWheel) goes first; if it handled the wheel the combo does
  // nothing.
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos) || !*alive) return true;
  wheelRemainder_ += WheelDelta;
  const int notches = wheelRemainder_ / WHEEL_DELTA;
  // Partial deltas accumulate: 60 then 60 with WHEEL_DELTA 120 gives no notch, then one, leaving
  // 0.
  wheelRemainder_ -= notches * WHEEL_DELTA;
  if (notches == 0) return true;
  // Open: 3 rows per notch, a positive delta scrolling up; closed: one item per notch, a positive
  // delta moving to an earlier item.
  if (dropped_) list_->SetTopIndex(list_->TopIndex() - notches * 3);
  else MoveSelection((ItemIndex() < 0 ? 0 : ItemIndex()) - notches);
  return true;
}

// ---- Painting --------------------------------------------------------------------------------

void TCustomComboBox::Paint() {
  auto alive = AliveToken();
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  HDC dc = c->Handle();
  TRect r = ClientRect();
  // csSimple frames only the field band and fills the area below with the button face.
  TRect outer = style_ == csSimple ? TRect{0, 0, r.Right, kFieldPad + FieldHeight() + 2} : r;
  // Two one-pixel rings make the classic sunken border.
  Frame3D(dc, outer, clBtnShadow, clBtnHighlight, 1);
  Frame3D(dc, outer, cl3DDkShadow, clBtnFace, 1);
  FillSolid(dc, outer, Enabled() ? Color() : clBtnFace);
  if (style_ == csSimple) FillSolid(dc, TRect{0, kFieldPad + FieldHeight() + 2, r.Right, r.Bottom}, clBtnFace);
  if (style_ != csSimple) {
    const TRect b = ButtonRect();
    DrawButtonFace(dc, b, dropped_ ? bfsPushed : 0);
    // The arrow shifts one pixel down and right while the button is pushed.
    const int d = dropped_ ? 1 : 0;
    DrawClassicArrow(dc, TRect{b.Left + 2 + d, b.Top + 2 + d, b.Right - 2 + d, b.Bottom - 2 + d}, adDown, Enabled());
  }
  // Editable styles leave the field to the edit part.
  if (!Editable()) {
    const TRect field = ItemRect();
    // Highlighted only when focused and not dropped.
    const bool focused = Focused() && !dropped_;
    TOwnerDrawState state = odComboBoxEdit;
    if (focused) state |= odSelected | odFocused;
    if (!Enabled()) state |= odDisabled;
    c->Brush()->SetColor(focused ? clHighlight : Enabled() ? Color() : clBtnFace);
    c->Font()->SetColor(focused ? clHighlightText : Enabled() ? Font()->Color() : clGrayText);
    // csDropDownList draws text_ itself; the owner-draw styles go through DrawItem with
    // odComboBoxEdit.
    if (style_ == csDropDownList) {
      c->FillRect(field);
      if (ItemIndex() >= 0) {
        c->Brush()->SetStyle(bsClear);
        c->TextRect(field, field.Left + 1, field.Top + (field.Height() - c->TextHeight("Wg")) / 2, text_);
        c->Brush()->SetStyle(bsSolid);
      }
    } else {
      DrawItem(ItemIndex(), field, state);
      if (!*alive) return;
    }
    if (focused) c->DrawFocusRect(field);
  }
  // OnAfterPaint runs last, over the finished drawing.
  if (OnAfterPaint) OnAfterPaint(this, c);
}

// ---- Messages --------------------------------------------------------------------------------

void TCustomComboBox::HandleCBMessage(TMessage& m) {
  auto* strings = list_->Items();
  const int i = int(m.WParam);
  const bool inRange = i >= 0 && i < list_->Count();
  switch (m.Msg) {
    case CB_ADDSTRING:
      m.Result = list_->ListMessage(LB_ADDSTRING, 0, m.LParam);
      return;
    case CB_INSERTSTRING: m.Result = list_->ListMessage(LB_INSERTSTRING, m.WParam, m.LParam); return;
    case CB_DELETESTRING: {
      m.Result = list_->ListMessage(LB_DELETESTRING, m.WParam, 0);
      // committed_ keeps pointing at the same item: with committed_ 4, deleting 2 makes it 3, and
      // deleting 4 makes it -1.
      if (committed_ == i) committed_ = -1;
      else if (committed_ > i) --committed_;
      Invalidate();
      return;
    }
    case CB_RESETCONTENT:
      list_->ListMessage(LB_RESETCONTENT, 0, 0);
      committed_ = -1;
      // Editable styles keep their typed text.
      if (!Editable()) TCustomControl::SetTextBuf("");
      Invalidate();
      m.Result = 0;
      return;
    case CB_GETCOUNT: m.Result = list_->Count(); return;
    case CB_GETCURSEL: m.Result = list_->ItemIndex(); return;
    // An index out of range, -1 included, clears the selection and returns CB_ERR.
    case CB_SETCURSEL: SetItemIndex(inRange ? i : -1); m.Result = inRange ? i : CB_ERR; return;
    case CB_GETLBTEXT:
      if (!inRange) {
        m.Result = CB_ERR;
        return;
      }
      {
        const std::string s = strings->Strings(i);
        std::memcpy(reinterpret_cast<char*>(m.LParam), s.c_str(), s.size() + 1);
        // The result is the length in bytes, without the terminator.
        m.Result = LRESULT(s.size());
      }
      return;
    case CB_GETLBTEXTLEN: m.Result = inRange ? LRESULT(strings->Strings(i).size()) : CB_ERR; return;
    case CB_FINDSTRING: m.Result = list_->ListMessage(LB_FINDSTRING, m.WParam, m.LParam); return;
    case CB_FINDSTRINGEXACT: m.Result = list_->ListMessage(LB_FINDSTRINGEXACT, m.WParam, m.LParam); return;
    case CB_SELECTSTRING: {
      // A prefix search through the list's LB_FINDSTRING; a hit becomes the committed selection
      // through SetItemIndex.
      LRESULT r = list_->ListMessage(LB_FINDSTRING, m.WParam, m.LParam);
      if (r >= 0) SetItemIndex(int(r));
      m.Result = r;
      return;
    }
    case CB_GETITEMDATA: m.Result = list_->ListMessage(LB_GETITEMDATA, m.WParam, 0); return;
    case CB_SETITEMDATA: m.Result = list_->ListMessage(LB_SETITEMDATA, m.WParam, m.LParam); return;
    case CB_SHOWDROPDOWN: SetDroppedDown(m.WParam != 0); m.Result = 1; return;
    case CB_GETDROPPEDSTATE: m.Result = dropped_ ? 1 : 0; return;
    case CB_GETDROPPEDCONTROLRECT: {
      RECT r{};
      // An empty rectangle unless the list is dropped.
      if (list_->HandleAllocated() && dropped_) GetWindowRect(list_->Handle(), &r);
      *reinterpret_cast<RECT*>(m.LParam) = r;
      m.Result = 1;
      return;
    }
    case CB_SETITEMHEIGHT: {
      // The height is the low word of LParam; zero is rejected.
      const int h = LOWORD(std::uintptr_t(m.LParam));
      if (h <= 0) {
        m.Result = CB_ERR;
        return;
      }
      // -1: the selection field; otherwise the list's items. No new window.
      if (int(m.WParam) == -1) {
        fieldHeight_ = h;
        if (style_ != csSimple) SetHeight(FieldHeight() + 2 * kFieldPad + 2);
        LayoutParts();
      } else {
        list_->ListMessage(LB_SETITEMHEIGHT, m.WParam, m.LParam);
      }
      Invalidate();
      m.Result = 0;
      return;
    }
    case CB_GETITEMHEIGHT:
      m.Result = int(m.WParam) == -1 ? FieldHeight() : list_->ListMessage(LB_GETITEMHEIGHT, m.WParam, 0);
      return;
    // The drop-down width is never narrower than the combo.
    case CB_GETDROPPEDWIDTH: m.Result = std::max(Width(), droppedWidth_); return;
    case CB_SETDROPPEDWIDTH: droppedWidth_ = int(m.WParam); m.Result = std::max(Width(), droppedWidth_); return;
    case CB_GETEDITSEL: {
      // Positions count characters; non-editable styles report 0 to the text's character count,
      // the whole text.
      const DWORD s = DWORD(SelStart()), e = DWORD(SelStart() + SelLength());
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = s;
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = e;
      m.Result = MAKELRESULT(int(s), int(e));
      return;
    }
    case CB_SETEDITSEL: {
      if (!Editable()) {
        m.Result = CB_ERR;
        return;
      }
      // Signed 16-bit halves where a negative value means the end; start 0 with end -1 selects
      // everything.
      const int s = SHORT(LOWORD(std::uintptr_t(m.LParam))), e = SHORT(HIWORD(std::uintptr_t(m.LParam)));
      const int len = TComboEdit::CharCount(text_);
      const int start = s < 0 ? len : std::min(s, len);
      const int end = e < 0 ? len : std::min(e, len);
      edit_->SetSelection(start, std::max(0, end - start));
      m.Result = 1;
      return;
    }
    case CB_GETCOMBOBOXINFO: {
      auto* out = reinterpret_cast<COMBOBOXINFO*>(m.LParam);
      if (!out) return;
      *out = ComboBoxInfo();
      m.Result = 1;
      return;
    }
    default: m.Result = CB_ERR; return;
  }
}

void TCustomComboBox::DefaultHandler(TMessage& Message) {
  TMessage& m = Message;
  // Every message from CB_GETEDITSEL through CB_GETCOMBOBOXINFO goes to HandleCBMessage, where
  // unknown ones get CB_ERR.
  if (m.Msg >= CB_GETEDITSEL && m.Msg <= CB_GETCOMBOBOXINFO) {
    HandleCBMessage(m);
    return;
  }
  auto alive = AliveToken();
  switch (m.Msg) {
    // Used when the combo window itself has the focus, as in the non-editable styles.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped_ ? DLGC_WANTALLKEYS : 0); return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (ComboKey(Word(m.WParam), KeyboardStateToShiftState())) {
        m.Result = 0;
        return;
      }
      break;
    case WM_CHAR: {
      const char32_t ch = char32_t(m.WParam);
      // Type-ahead is for non-editable styles only; control characters and an empty list go on
      // unhandled.
      if (Editable() || ch < 0x20 || list_->Count() == 0) break;
      std::string s;
      AppendUtf8(s, ch);
      // The next item after the current one that starts with the character.
      const int n = list_->Count();
      for (int k = 1; k <= n; ++k) {
        // The search wraps from the item after the current one; with 5 items and item 3 current it
        // checks 4, 0, 1, 2, 3, so pressing one letter again cycles through its matches.
        const int idx = ((ItemIndex() < 0 ? -1 : ItemIndex()) + k) % n;
        const std::string t = list_->Items()->Strings(idx);
        if (t.size() >= s.size() && AnsiSameText(t.substr(0, s.size()), s)) {
          MoveSelection(idx);
          break;
        }
      }
      m.Result = 0;
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (style_ == csSimple) break;
      const TPoint p = m.Pos();
      // In non-editable styles the whole field opens the list; in editable ones only the button
      // does.
      if (!Editable() || ButtonRect().Contains(p)) {
        // Focus moves before opening, since a focus change while dropped would close the list.
        if (Editable() && edit_ && !edit_->Focused()) ::SetFocus(edit_->Handle());
        else if (!Focused() && CanFocus()) SetFocus();
        if (!*alive) return;
        // A second press while open cancels.
        if (dropped_) DoCloseUp(false, false);
        else DoDropDown();
        m.Result = 0;
        return;
      }
      break;
    }
    case WM_SETFOCUS:
    // Repaints for the focus highlight.
    case WM_KILLFOCUS: Invalidate(); break;
    default: break;
  }
  TCustomControl::DefaultHandler(Message);
}

void TCustomComboBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // No background erase; Paint covers the client area.
    case WM_ERASEBKGND: Message.Result = 1; return;
    // Reflected commands are answered with 0 and go no further.
    case CN_COMMAND: Message.Result = 0; return;
    case WM_SETFOCUS: {
      auto alive = AliveToken();
      TCustomControl::Dispatch(Message);
      // The edit part takes the keys of the editable styles.
      if (*alive && Editable() && edit_ && edit_->HandleAllocated()) ::SetFocus(edit_->Handle());
      return;
    }
    case WM_KILLFOCUS: {
      auto alive = AliveToken();
      TCustomControl::Dispatch(Message);
      // Focus moving away (not to our own edit part) closes the list.
      HWND to = reinterpret_cast<HWND>(Message.WParam);
      if (*alive && dropped_ && !(edit_ && edit_->HandleAllocated() && to == edit_->Handle())) DoCloseUp(false, false);
      return;
    }
    case CM_FONTCHANGED: {
      auto alive = AliveToken();
      TCustomControl::Dispatch(Message);
      if (!*alive) return;
      // The list takes the new font, and the height is recomputed because FieldHeight follows the
      // font unless fieldHeight_ is set.
      list_->SetFont(Font());
      if (style_ != csSimple) SetHeight(FieldHeight() + 2 * kFieldPad + 2);
      LayoutParts();
      return;
    }
    case CM_ENABLEDCHANGED:
    case CM_VISIBLECHANGED: {
      auto alive = AliveToken();
      TCustomControl::Dispatch(Message);
      // The edit part follows the enabled state; disabling or hiding closes the list without
      // accepting.
      if (*alive && edit_) edit_->SetEnabled(Enabled());
      if (*alive && (!Enabled() || !Visible())) DoCloseUp(false, false);
      if (*alive) Invalidate();
      return;
    }
    default: break;
  }
  TCustomControl::Dispatch(Message);
}
