// TCustomEdit: properties, commands and the native part of its window
// procedure (text, keys, characters, clipboard, undo, edit messages).
// The view (layout, painting, scrolling, caret, mouse) is in Edit_View.cpp.
#include "platform/ui/edits/Edit.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/text/CodePage.h"
#include "platform/user/input/Ime.h"

// Called for WM_CONTEXTMENU with the point in screen coordinates. Its true return becomes the
// message's Result of 1, and an unset hook gives 0.
std::function<bool(TCustomEdit* Edit, TPoint Screen)> EditContextMenuHook;

namespace {

// If OpenClipboard fails, the clipboard is neither emptied nor changed. Otherwise s plus a
// terminating zero goes into a movable block handed over as CF_UNICODETEXT. The block is freed
// here only when it could not be locked.
void PutClipboardText(HWND owner, const std::string& s) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  if (HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1)) {
    if (auto* p = static_cast<char*>(GlobalLock(g))) {
      std::memcpy(p, s.data(), s.size());
      p[s.size()] = 0;
      GlobalUnlock(g);
      SetClipboardData(CF_UNICODETEXT, g);
    } else {
      GlobalFree(g);
    }
  }
  CloseClipboard();
}

// Returns empty when neither text format is offered or the clipboard cannot be opened.
// CF_UNICODETEXT is preferred over CF_TEXT, and the copy stops at the first zero byte but never
// reads past GlobalSize, so a block without a terminator is still bounded.
std::string ClipboardText(HWND owner) {
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) && !IsClipboardFormatAvailable(CF_TEXT)) return {};
  if (!OpenClipboard(owner)) return {};
  std::string s;
  HANDLE g = GetClipboardData(CF_UNICODETEXT);
  if (!g) g = GetClipboardData(CF_TEXT);
  if (g) {
    std::size_t n = GlobalSize(g);
    if (auto* p = static_cast<const char*>(GlobalLock(g))) {
      s.assign(p, strnlen(p, n));
      GlobalUnlock(g);
    }
  }
  CloseClipboard();
  return s;
}

// The bytes of s that fit in `room` without cutting a character.
std::size_t FitBytes(std::string_view s, std::size_t room) {
  // The whole string fits, so no character can be cut.
  if (room >= s.size()) return s.size();
  // Steps back over UTF-8 continuation bytes (10xxxxxx). For "aé" (61 C3 A9) with room 2, s[2] is
  // A9, so n drops to 1 and the two-byte character is left whole.
  std::size_t n = room;
  while (n > 0 && (Byte(s[n]) & 0xC0) == 0x80) --n;
  return n;
}

// GetKeyState sets the high bit of its SHORT result for a key that is down, which reads as
// negative.
bool IsKeyDown(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

// ---- Life ----------------------------------------------------------------------------
TCustomEdit::TCustomEdit(TComponent* AOwner, bool multiLine)
    : TWinControl(AOwner), model_(multiLine), multiLine_(multiLine) {
  ControlStyle = csCaptureMouse | csSetCaption | csDoubleClicks;
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetCursor(crIBeam);
}

TCustomEdit::~TCustomEdit() {
  // The window goes while the edit's parts still exist.
  Destroying();
  // Messages sent while the handle is destroyed go straight to TControl::WndProc, not through any
  // WindowProc installed over this edit.
  WindowProc = TWndMethod(static_cast<TControl*>(this), &TControl::WndProc);
  DestroyHandle();
}

// Turns the stored fields into ES_* styles. alignment_ indexes the three-entry table, so it must
// lie in 0..2.
void TCustomEdit::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  static const DWORD aligns[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  Params.Style |= aligns[alignment_];
  Params.Style |= multiLine_ ? ES_MULTILINE : ES_AUTOHSCROLL;
  if (passwordChar_ && !multiLine_) Params.Style |= ES_PASSWORD;
  if (readOnly_) Params.Style |= ES_READONLY;
  if (!hideSelection_) Params.Style |= ES_NOHIDESEL;
  if (model_.CharCase() == ecUpperCase) Params.Style |= ES_UPPERCASE;
  if (model_.CharCase() == ecLowerCase) Params.Style |= ES_LOWERCASE;
  if (borderStyle_ == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
  // Without these class styles a resize does not repaint the whole window; WM_SIZE relayouts
  // through LayoutChanged instead.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TCustomEdit::CreateWnd() {
  // Scroll, formatting rect and metrics belong to the window, so a new window starts them afresh.
  scrollX_ = 0;
  topLine_ = 0;
  rectSet_ = false;
  metricsValid_ = false;
  TWinControl::CreateWnd();
  // Styles a derived class asked for in its CreateParams.
  DWORD style = WindowStyle();
  // For example, a derived CreateParams that adds ES_PASSWORD while passwordChar_ is 0 gets '*' as
  // the mask.
  if ((style & ES_PASSWORD) && !passwordChar_ && !multiLine_) passwordChar_ = '*';
  if (style & ES_READONLY) readOnly_ = true;
  if (style & ES_NOHIDESEL) hideSelection_ = false;
  if ((style & ES_UPPERCASE) && model_.CharCase() != ecUpperCase) model_.SetCharCase(ecUpperCase);
  if ((style & ES_LOWERCASE) && model_.CharCase() != ecLowerCase) model_.SetCharCase(ecLowerCase);
  // The model outlives the window, so a selection made before (or across a
  // re-creation) stays as it was set.
  savedContext_ = nullptr;  // the old window's, gone with it
  // Runs after savedContext_ is cleared, so a single-line password edit detaches and keeps the new
  // window's own context.
  AssociateInputContext();
  LayoutChanged();
}

DWORD TCustomEdit::WindowStyle() const {
  // With a window the live GWL_STYLE is read, including bits from SetStyleBits or a derived
  // CreateParams. Without one, only the alignment and ES_MULTILINE bits are rebuilt from the
  // fields.
  if (HandleAllocated()) return DWORD(GetWindowLongPtr(const_cast<TCustomEdit*>(this)->Handle(), GWL_STYLE));
  static const DWORD aligns[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  return aligns[alignment_] | (multiLine_ ? ES_MULTILINE : 0);
}

void TCustomEdit::SetStyleBits(DWORD mask, DWORD bits) {
  // Without a window nothing is written; the fields set by the callers reach the style through
  // CreateParams.
  if (!HandleAllocated()) return;
  HWND h = Handle();
  LONG_PTR style = GetWindowLongPtr(h, GWL_STYLE);
  // Clears every bit of mask, then sets bits. With mask ES_CENTER|ES_RIGHT and bits ES_RIGHT, a
  // centred edit becomes right-aligned.
  SetWindowLongPtr(h, GWL_STYLE, (style & ~LONG_PTR(mask)) | LONG_PTR(bits));
}

// ---- Properties ---------------------------------------------------------------------
void TCustomEdit::SetMaxLength(int v) {
  // With a window the limit goes as EM_LIMITTEXT, so a replaced WindowProc sees it, and a negative
  // v is sent as 0. Without one, the model gets v as given.
  if (HandleAllocated())
    SendMessage(Handle(), EM_LIMITTEXT, WPARAM(std::max(v, 0)), 0);
  else
    model_.SetMaxLength(v);
}

void TCustomEdit::SetReadOnly(bool v) {
  // EM_SETREADONLY also updates ES_READONLY and repaints. Without a window only the field changes,
  // and CreateParams turns it into the style.
  if (HandleAllocated())
    SendMessage(Handle(), EM_SETREADONLY, v ? TRUE : FALSE, 0);
  else
    readOnly_ = v;
}

void TCustomEdit::SetPasswordChar(char32_t v) {
  // EM_SETPASSWORDCHAR is ignored by a multi-line edit. Without a window the field is set
  // regardless, and CreateParams still adds ES_PASSWORD only for one line.
  if (HandleAllocated())
    SendMessage(Handle(), EM_SETPASSWORDCHAR, WPARAM(v), 0);
  else
    passwordChar_ = v;
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
  // The model reports whether the text itself changed, and AfterEdit sends the change
  // notifications only then.
  bool changed = model_.SetCharCase(v);
  SetStyleBits(ES_UPPERCASE | ES_LOWERCASE, v == ecUpperCase ? ES_UPPERCASE : v == ecLowerCase ? ES_LOWERCASE : 0);
  AfterEdit(changed);
}

void TCustomEdit::SetOverwrite(bool v) {
  model_.SetOverwrite(v);
  // Ends the current typing run, so characters typed after the switch start a new one.
  model_.EndTypingRun();
  UpdateCaret();
}

void TCustomEdit::SetHideSelection(bool v) {
  hideSelection_ = v;
  SetStyleBits(ES_NOHIDESEL, v ? 0 : ES_NOHIDESEL);
  Invalidate();
}

void TCustomEdit::SetAlignment(TAlignment v) {
  // The same alignment would cost a needless relayout.
  if (v == alignment_) return;
  alignment_ = v;
  static const DWORD aligns[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
  SetStyleBits(ES_CENTER | ES_RIGHT, aligns[v]);
  LayoutChanged();
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  // WS_EX_CLIENTEDGE is set only in CreateParams, so the border needs a new window.
  RecreateWnd();
}

// The model keeps UTF-8 byte offsets, while the public value counts characters. In "aéb", byte 3
// is character 2.
int TCustomEdit::SelStart() const { return model_.ByteToChar(model_.SelStartByte()); }

int TCustomEdit::SelLength() const {
  // Both ends are converted before subtracting, so the length is in characters, not bytes.
  return model_.ByteToChar(model_.SelEndByte()) - model_.ByteToChar(model_.SelStartByte());
}

// Both ends at v: the selection collapses to a caret at v.
void TCustomEdit::SetSelStart(int v) { SendToSelf(EM_SETSEL, WPARAM(v), LPARAM(v)); }

void TCustomEdit::SetSelLength(int v) {
  int s = SelStart();
  // A negative v puts the end before the start: start 5 with v -2 sends 5,3. An end below 0 is
  // clamped to 0.
  SendToSelf(EM_SETSEL, WPARAM(s), LPARAM(std::max(0, s + v)));
}

void TCustomEdit::SetSelText(const std::string& v) {
  // TRUE makes the replacement undoable.
  SendToSelf(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(v.c_str()));
}

// The range 0 to -1 is the edit-message form for the whole text.
void TCustomEdit::SelectAll() { SendToSelf(EM_SETSEL, 0, LPARAM(-1)); }
void TCustomEdit::ClearSelection() { SendToSelf(WM_CLEAR); }
void TCustomEdit::CopyToClipboard() { SendToSelf(WM_COPY); }
void TCustomEdit::CutToClipboard() { SendToSelf(WM_CUT); }
void TCustomEdit::PasteFromClipboard() { SendToSelf(WM_PASTE); }
void TCustomEdit::Undo() { SendToSelf(WM_UNDO); }
void TCustomEdit::ClearUndo() { SendToSelf(EM_EMPTYUNDOBUFFER); }

// With a window the message passes through the window procedure, so hooks see it. Without one,
// Perform delivers it directly, so these commands work before the window exists.
LRESULT TCustomEdit::SendToSelf(UINT msg, WPARAM wp, LPARAM lp) {
  if (HandleAllocated()) return SendMessage(Handle(), msg, wp, lp);
  return Perform(msg, wp, lp);
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
  // A press places the caret itself; the keyboard selects everything.
  if (AutoSelect && !(ControlState & csLButtonDown)) {
    model_.SelectAll();
    ViewChanged();
  }
  TWinControl::DoEnter();
}

// ---- Change notification ---------------------------------------------------------------
void TCustomEdit::AfterEdit(bool changed) {
  // Relayout must come before ScrollCaret, since scrolling to the caret needs the new line layout.
  goalX_ = -1;
  Relayout();
  ScrollCaret();
  if (changed) {
    // An EN_UPDATE handler may free the edit, so nothing is touched afterwards unless the token
    // says it is still alive.
    auto alive = AliveToken();
    Notify(EN_UPDATE);
    if (!*alive) return;
  }
  // The view is updated before EN_CHANGE, so change handlers see the new text on screen.
  ViewChanged();
  if (changed) Notify(EN_CHANGE);
  // Nothing after this: OnChange may have set the text again or freed us.
}

void TCustomEdit::Notify(Word code) {
  // A child window tells its parent by WM_COMMAND with its control id. With no window, or a
  // top-level one, the edit sends CN_COMMAND to itself, which Dispatch turns into OnChange for
  // EN_CHANGE.
  if (HandleAllocated()) {
    HWND h = Handle();
    HWND parent = (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : nullptr;
    if (parent) {
      SendMessage(parent, WM_COMMAND, MAKEWPARAM(int(GetWindowLongPtr(h, GWL_ID)), code),
                  reinterpret_cast<LPARAM>(h));
      return;
    }
  }
  Perform(CN_COMMAND, MAKEWPARAM(0, code), 0);
}

void TCustomEdit::NotifyScroll(int oldX, int oldTop) {
  // The vertical notice goes first; the horizontal one is sent only if that handler left the edit
  // alive.
  auto alive = AliveToken();
  if (topLine_ != oldTop) Notify(EN_VSCROLL);
  if (*alive && scrollX_ != oldX) Notify(EN_HSCROLL);
}

void TCustomEdit::ReplaceRange(std::size_t start, std::size_t end, const std::string& s) {
  AfterEdit(model_.ReplaceRange(start, end, s));
}

// ---- Dispatch ------------------------------------------------------------------------------
void TCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    // The text lives in the model, with or without a window.
    case WM_SETTEXT: case WM_GETTEXT: case WM_GETTEXTLENGTH: DefaultHandler(Message); return;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case CN_COMMAND:
      // Only EN_CHANGE reaches OnChange; other codes stop here.
      if (HIWORD(Message.WParam) == EN_CHANGE) Change();
      return;
    case CN_CTLCOLOREDIT: case CN_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      // Text takes the font colour and the background takes the control colour. The returned brush
      // paints the rest of the client area.
      SetTextColor(dc, COLORREF(ColorToRGB(Font()->Color())));
      SetBkColor(dc, COLORREF(ColorToRGB(Color())));
      Message.Result = reinterpret_cast<LRESULT>(Brush()->Handle());
      return;
    }
    default: TWinControl::Dispatch(Message); return;
  }
}

void TCustomEdit::DefaultHandler(TMessage& Message) {
  // Edit messages are answered first; anything HandleEditMessage declines goes to the base class.
  if (!HandleEditMessage(Message)) TWinControl::DefaultHandler(Message);
}

bool TCustomEdit::HandleEditMessage(TMessage& m) {
  // Signed view of WParam, so -1 and other negative values mean "the caret" or "none" below.
  const int wpInt = int(m.WParam);
  switch (m.Msg) {
    // These messages change the text or selection, or open a menu. A pending composition is
    // committed first, and if committing freed the edit, the message is treated as handled.
    case WM_SETTEXT: case WM_CUT: case WM_PASTE: case WM_CLEAR: case WM_UNDO: case EM_UNDO: case EM_SETSEL:
    case EM_REPLACESEL: case WM_RBUTTONDOWN:
      // The composed text goes in where it was shown before anything moves.
      if (!CompleteComposition()) return true;
      break;
    default: break;
  }
  switch (m.Msg) {
    case WM_SETTEXT: WMSetText(m); return true;
    case WM_GETTEXT: WMGetText(m); return true;
    // Counts bytes of the UTF-8 text, matching the byte copy WM_GETTEXT makes.
    case WM_GETTEXTLENGTH: m.Result = LRESULT(model_.Text().size()); return true;
    case WM_CHAR: WMChar(m); return true;
    case WM_KEYDOWN: WMKeyDown(m); return true;
    case WM_SYSKEYDOWN:
      // Shift+F10 arrives as a system key while Shift is held.
      if (m.WParam == WPARAM(VK_F10) && IsKeyDown(VK_SHIFT)) {
        ShowContextMenuFromKeyboard();
        return true;
      }
      return false;
    case WM_CUT: DoCut(); return true;
    case WM_COPY: DoCopy(); return true;
    case WM_PASTE: DoPaste(); return true;
    case WM_CLEAR: DoClear(); return true;
    case WM_UNDO: case EM_UNDO:
      // Result is worked out before undoing, so it tells whether the undo could run.
      m.Result = CanUndo() && !readOnly_;
      DoUndo();
      return true;
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (WindowStyle() & ES_MULTILINE) m.Result |= DLGC_WANTALLKEYS;
      return true;
    case WM_CONTEXTMENU: {
      // Reached only when neither OnContextPopup nor PopupMenu took it.
      TPoint p = m.Pos();
      // The point (-1,-1) marks a keyboard request; the menu then opens at the caret, converted to
      // screen coordinates.
      if (p.X == -1 && p.Y == -1) p = ClientToScreen(PosToPoint(model_.CaretPos()));
      m.Result = EditContextMenuHook && EditContextMenuHook(this, p) ? 1 : 0;
      return true;
    }

    // ---- Edit messages ----
    case EM_GETSEL: {
      // Both ends are character indexes.
      DWORD s = DWORD(SelStart()), e = DWORD(model_.ByteToChar(model_.SelEndByte()));
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = s;
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = e;
      // Each end is packed into a 16-bit half and clamped: a start of 70000 reads 0xFFFF there.
      // Full values go out only through the pointers.
      m.Result = MAKELRESULT(int(std::min<DWORD>(s, 0xFFFF)), int(std::min<DWORD>(e, 0xFFFF)));
      return true;
    }
    case EM_SETSEL: {
      int a = wpInt, b = int(m.LParam);
      // A start of -1 removes the selection and keeps the caret where it is.
      if (a == -1) {
        model_.SetSelection(model_.CaretPos(), model_.CaretPos());
      } else {
        // A negative start is clamped to 0; the end is passed as given.
        model_.SetSelection(model_.CharToByte(std::max(a, 0)), model_.CharToByte(b));
      }
      goalX_ = -1;
      ViewChanged();
      return true;
    }
    case EM_REPLACESEL: {
      const char* s = reinterpret_cast<const char*>(m.LParam);
      // A null string counts as empty; a nonzero WParam makes the replacement undoable.
      AfterEdit(model_.ReplaceSel(s ? s : "", m.WParam != 0));
      return true;
    }
    case EM_LIMITTEXT: model_.SetMaxLength(wpInt); return true;
    // A limit of 0 means none, reported as EditNoLimit.
    case EM_GETLIMITTEXT: m.Result = model_.MaxLength() ? LRESULT(model_.MaxLength()) : EditNoLimit; return true;
    case EM_CANUNDO: m.Result = CanUndo(); return true;
    case EM_EMPTYUNDOBUFFER: model_.EmptyUndoBuffer(); return true;
    case EM_GETMODIFY: m.Result = model_.Modified; return true;
    case EM_SETMODIFY: model_.Modified = m.WParam != 0; return true;
    case EM_SETREADONLY:
      readOnly_ = m.WParam != 0;
      SetStyleBits(ES_READONLY, readOnly_ ? ES_READONLY : 0);
      Invalidate();
      m.Result = TRUE;
      return true;
    case EM_SETPASSWORDCHAR: {
      // Only a single-line edit masks its text.
      if (multiLine_) return true;
      passwordChar_ = char32_t(m.WParam);
      SetStyleBits(ES_PASSWORD, passwordChar_ ? ES_PASSWORD : 0);
      // Taking the context completes a composition, typing its result.
      auto alive = AliveToken();
      AssociateInputContext();
      if (!*alive) return true;
      LayoutChanged();
      return true;
    }
    case EM_GETPASSWORDCHAR: m.Result = LRESULT(passwordChar_); return true;
    case EM_SETMARGINS:
      // Metrics are refreshed first so the width is current. Each margin is half the average
      // character width, at least 1: width 7 gives 3.
      if (m.WParam == EC_USEFONTINFO) {
        RefreshMetrics();
        leftMargin_ = rightMargin_ = std::max(1, aveCharWidth_ / 2);
      } else {
        // The low word sets the left margin and the high word the right one, each only when its
        // flag is present.
        if (m.WParam & EC_LEFTMARGIN) leftMargin_ = m.LParamLo();
        if (m.WParam & EC_RIGHTMARGIN) rightMargin_ = m.LParamHi();
      }
      // Drops any rect set by EM_SETRECT, so the new margins shape the layout.
      rectSet_ = false;
      LayoutChanged();
      return true;
    case EM_GETMARGINS: m.Result = MAKELRESULT(leftMargin_, rightMargin_); return true;
    case EM_GETRECT:
      if (m.LParam) *reinterpret_cast<RECT*>(m.LParam) = FormattingRect();
      return true;
    case EM_SETRECT: case EM_SETRECTNP:
      // A null rect goes back to the default formatting rect.
      rectSet_ = m.LParam != 0;
      if (rectSet_) rect_ = *reinterpret_cast<const RECT*>(m.LParam);
      Relayout();
      ClampScroll();
      UpdateScrollBars();
      UpdateCaret();
      // EM_SETRECTNP applies the same rect without repainting.
      if (m.Msg == EM_SETRECT) Invalidate();
      return true;
    case EM_SCROLLCARET:
      ScrollCaret();
      ViewChanged();
      m.Result = TRUE;
      return true;
    case EM_GETLINECOUNT: m.Result = LRESULT(lines_.size()); return true;
    case EM_LINEINDEX: {
      // WParam -1 means the caret's line; a line out of range gives -1.
      int l = wpInt == -1 ? LineOfPos(model_.CaretPos()) : wpInt;
      m.Result = l < 0 || l >= int(lines_.size()) ? -1 : model_.ByteToChar(lines_[std::size_t(l)].start);
      return true;
    }
    case EM_LINELENGTH: {
      // A negative index means the caret's line.
      std::size_t p = wpInt < 0 ? model_.CaretPos() : model_.CharToByte(wpInt);
      const TEditLine& line = lines_[std::size_t(LineOfPos(p))];
      m.Result = model_.ByteToChar(line.end) - model_.ByteToChar(line.start);
      return true;
    }
    case EM_LINEFROMCHAR: {
      // A negative index means the line of the selection start.
      std::size_t p = wpInt < 0 ? model_.SelStartByte() : model_.CharToByte(wpInt);
      m.Result = LineOfPos(p);
      return true;
    }
    case EM_GETLINE: WMGetLine(m); return true;
    case EM_POSFROMCHAR: {
      // Valid indexes run from 0 to CharCount inclusive, the last being the place after the final
      // character.
      if (wpInt < 0 || wpInt > model_.CharCount()) {
        m.Result = -1;
        return true;
      }
      TPoint p = PosToPoint(model_.CharToByte(wpInt));
      m.Result = MAKELRESULT(p.X, p.Y);
      return true;
    }
    case EM_CHARFROMPOS: {
      std::size_t p = PointToPos(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
      // Low word is the character index, high word is the line.
      m.Result = MAKELRESULT(model_.ByteToChar(p), LineOfPos(p));
      return true;
    }
    case EM_GETFIRSTVISIBLELINE: {
      if (multiLine_) {
        m.Result = topLine_;
        return true;
      }
      // One line: the first character not scrolled out on the left.
      std::vector<int> xs = LinePositions(lines_[0]);
      // Steps to the first position not left of scrollX_, stopping at the last one. With xs
      // {0,7,14,21} and scrollX_ 10, i ends at 2.
      int i = 0;
      while (i + 1 < int(xs.size()) && xs[std::size_t(i)] < scrollX_) ++i;
      m.Result = i;
      return true;
    }
    case EM_LINESCROLL: {
      // A single-line edit ignores line scrolling.
      if (!multiLine_) return true;
      const int oldX = scrollX_, oldTop = topLine_;
      RefreshMetrics();
      // Horizontal steps are average character widths: WParam 2 with width 7 moves 14 pixels.
      // ClampScroll then keeps both offsets in range.
      scrollX_ += wpInt * aveCharWidth_;
      topLine_ += int(m.LParam);
      ClampScroll();
      ViewChanged();
      m.Result = TRUE;
      NotifyScroll(oldX, oldTop);
      return true;
    }
    case EM_SCROLL: case WM_VSCROLL: case WM_HSCROLL: {
      // A single-line edit leaves these messages to the default handling.
      if (!multiLine_) return false;
      const int oldX = scrollX_, oldTop = topLine_;
      WMScroll(m);
      NotifyScroll(oldX, oldTop);
      return true;
    }
    case WM_MOUSEWHEEL: {
      if (!multiLine_) return false;
      const int oldTop = topLine_;
      // Each 120-unit notch scrolls three lines; a forward turn (+120) gives -3, moving toward the
      // top.
      ScrollLines(-GET_WHEEL_DELTA_WPARAM(m.WParam) * 3 / 120);
      m.Result = 1;
      // The current scrollX_ is passed as the old value, so only EN_VSCROLL can be sent.
      NotifyScroll(scrollX_, oldTop);
      return true;
    }

    // ---- Focus, size, font ----
    case WM_SETFOCUS: case WM_KILLFOCUS: {
      if (m.Msg == WM_KILLFOCUS) {
        // Committed here, not carried into the window taking the focus.
        if (!CompleteComposition()) return true;
        // Losing focus ends any mouse drag and removes the caret before the shown composition is
        // cleared.
        dragging_ = false;
        DestroyCaret();
        caretWidth_ = 0;
        EndComposition();
      } else if (HandleAllocated()) {
        // The caret is created only when a window exists.
        MakeCaret();
      }
      Invalidate();
      auto alive = AliveToken();
      Notify(m.Msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      // A parent that freed the edit gets nothing more from it.
      return !*alive;
    }
    case WM_SIZE:
      // Returns false so the base class also handles the resize.
      rectSet_ = false;
      LayoutChanged();
      return false;
    case WM_SETFONT:
      // A new font invalidates the metrics. A focused edit rebuilds its caret to the new height.
      metricsValid_ = false;
      rectSet_ = false;
      LayoutChanged();
      if (HandleAllocated() && GetFocus() == Handle()) MakeCaret();
      return false;
    case WM_ENABLE: Invalidate(); return false;

    // ---- Input method ----
    case WM_IME_STARTCOMPOSITION: return true;
    case WM_IME_COMPOSITION: WMImeComposition(m); return true;
    case WM_IME_ENDCOMPOSITION: EndComposition(); return true;

    // ---- Mouse ----
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_MOUSEMOVE: case WM_LBUTTONUP: case WM_CAPTURECHANGED:
      MouseSelect(m);
      return true;
    case WM_TIMER:
      // Only the edit's own auto-scroll timer is taken.
      if (m.WParam != kAutoScrollTimer) return false;
      AutoScrollTick();
      return true;
    default: return false;
  }
}

void TCustomEdit::WMSetText(TMessage& m) {
  const char* s = reinterpret_cast<const char*>(m.LParam);
  // A null string counts as empty. The view returns to the top-left, and Result is TRUE even when
  // the text was already the same.
  bool changed = model_.SetText(s ? s : "");
  scrollX_ = 0;
  topLine_ = 0;
  m.Result = TRUE;
  AfterEdit(changed);
}

void TCustomEdit::WMGetText(TMessage& m) {
  char* buf = reinterpret_cast<char*>(m.LParam);
  // WParam is the buffer size including the terminator; a size of 0 leaves no room even for that.
  if (!buf || m.WParam == 0) return;
  // At most WParam-1 bytes, cut on a character boundary. "aé" with WParam 3 copies only "a" plus
  // the zero and returns 1.
  std::size_t n = FitBytes(model_.Text(), std::size_t(m.WParam) - 1);
  std::memcpy(buf, model_.Text().data(), n);
  buf[n] = 0;
  m.Result = LRESULT(n);
}

void TCustomEdit::WMGetLine(TMessage& m) {
  char* buf = reinterpret_cast<char*>(m.LParam);
  int l = int(m.WParam);
  if (!buf || l < 0 || l >= int(lines_.size())) return;
  Word room = 0;
  // The first word of the buffer holds its capacity in bytes. It is copied out because the buffer
  // need not be aligned.
  std::memcpy(&room, buf, sizeof room);
  const TEditLine& line = lines_[std::size_t(l)];
  std::string_view s = std::string_view(model_.Text()).substr(line.start, line.end - line.start);
  // Cut on a character boundary; no terminating zero is written, and Result is the byte count.
  std::size_t n = FitBytes(s, room);
  std::memcpy(buf, s.data(), n);
  m.Result = LRESULT(n);
}

// ---- Characters and keys ---------------------------------------------------------------
void TCustomEdit::WMChar(TMessage& m) {
  const char32_t ch = char32_t(m.WParam);
  std::string typed;
  switch (ch) {
    // Ctrl+letter chords arrive as control codes: 1 A, 3 C, 22 V, 24 X, 26 Z.
    case 1:  // Ctrl+A
      model_.SelectAll();
      ViewChanged();
      return;
    case 3: SendToSelf(WM_COPY); return;
    case 22: SendToSelf(WM_PASTE); return;
    case 24: SendToSelf(WM_CUT); return;
    case 26: SendToSelf(WM_UNDO); return;
    case 8:
      if (readOnly_) {
        MessageBeep(0);
        return;
      }
      AfterEdit(model_.Backspace());
      return;
    case '\r':
      // Enter inserts CRLF only in a multi-line edit, and only with AcceptsReturn or Ctrl held.
      if (!multiLine_ || !(AcceptsReturn() || IsKeyDown(VK_CONTROL))) return;
      typed = "\r\n";
      break;
    case '\t':
      if (!multiLine_ || !AcceptsTab()) return;
      typed = "\t";
      break;
    default:
      // Drops control codes, DEL, values beyond Unicode and surrogate halves before encoding to
      // UTF-8.
      if (ch < 32 || ch == 127 || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return;
      AppendUtf8(typed, ch);
      break;
  }
  // Checked after the command codes, so copy and select-all still work on a read-only edit.
  if (readOnly_) {
    MessageBeep(0);
    return;
  }
  // Type refuses input the limit has no room for. EN_MAXTEXT is sent only when a limit is set.
  if (!model_.Type(typed)) {
    MessageBeep(0);
    if (model_.MaxLength() > 0) Notify(EN_MAXTEXT);
    return;
  }
  AfterEdit(true);
}

void TCustomEdit::WMKeyDown(TMessage& m) {
  const Word key = Word(m.WParam);
  const bool shift = IsKeyDown(VK_SHIFT), ctrl = IsKeyDown(VK_CONTROL);
  switch (key) {
    case VK_DELETE:
      if (shift) {
        SendToSelf(WM_CUT);
      } else {
        // No selection: WM_CLEAR takes the next character.
        auto alive = AliveToken();
        // clearNext_ lets WM_CLEAR delete the next character when nothing is selected. It is reset
        // only if the handler left the edit alive.
        clearNext_ = true;
        SendToSelf(WM_CLEAR);
        if (*alive) clearNext_ = false;
      }
      return;
    case VK_INSERT:
      // Ctrl+Ins copies, Shift+Ins pastes, and a bare Ins toggles overwrite mode.
      if (ctrl)
        SendToSelf(WM_COPY);
      else if (shift)
        SendToSelf(WM_PASTE);
      else
        SetOverwrite(!Overwrite());
      return;
    case VK_APPS: ShowContextMenuFromKeyboard(); return;
    case VK_F10:
      if (shift) {
        ShowContextMenuFromKeyboard();
        return;
      }
      break;
    default:
      // MoveKey handles caret movement; keys it declines fall through to the base handler.
      if (MoveKey(key, shift, ctrl)) return;
      break;
  }
  TWinControl::DefaultHandler(m);
}

void TCustomEdit::ShowContextMenuFromKeyboard() {
  // LPARAM 0xFFFFFFFF carries -1 in both coordinate halves, which WM_CONTEXTMENU reads as a
  // keyboard request.
  SendToSelf(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(HandleAllocated() ? Handle() : nullptr), LPARAM(0xFFFFFFFF));
}

// ---- Input method ----------------------------------------------------------------------------
void TCustomEdit::WMImeComposition(TMessage& m) {
  // Both strings are read and the context is released before anything changes, since the handlers
  // run later may free the edit.
  const DWORD flags = DWORD(m.LParam);
  HWND h = HandleAllocated() ? Handle() : nullptr;
  HIMC himc = h ? ImmGetContext(h) : nullptr;
  if (!himc) return;
  std::string result = (flags & GCS_RESULTSTR) ? ImmCompositionText(himc, GCS_RESULTSTR) : std::string();
  std::string comp;
  int cursor = 0;
  // A read-only edit shows no composition.
  if ((flags & GCS_COMPSTR) && !readOnly_) {
    // Control characters have no place on one line of composed text.
    for (char c : ImmCompositionText(himc, GCS_COMPSTR))
      if (Byte(c) >= 32 && c != 127) comp += c;
    const int chars = int(Utf8Length(comp));
    // The IME cursor counts characters and is clamped to the filtered text. Without GCS_CURSORPOS
    // it sits at the end.
    cursor = (flags & GCS_CURSORPOS) ? ImmGetCompositionString(himc, GCS_CURSORPOS, nullptr, 0) : chars;
    cursor = std::clamp(cursor, 0, chars);
  }
  ImmReleaseContext(h, himc);

  if (flags & GCS_RESULTSTR) {
    // The result replaces the composition on screen, typed as one run.
    compText_.clear();
    compCursor_ = 0;
    Relayout();
    if (!readOnly_ && !result.empty()) {
      // Each character meets the key-press events as a typed one does, so
      // a filter there (a numbers-only edit) holds for composed text too.
      auto alive = AliveToken();
      std::string kept;
      for (std::size_t i = 0; i < result.size();) {
        char32_t cp = 0;
        const std::size_t n = DecodeUtf8Char(result, i, cp);
        // An undecodable byte is skipped one at a time.
        i += n ? n : 1;
        // Control characters count only where typing them would.
        const bool lineBreak = cp == '\r' || cp == '\n';
        const bool control = cp < 32 || cp == 127;
        // A control character is kept only in a multi-line edit, and only as a line break or as a
        // tab with AcceptsTab.
        if (!n || (control && !(multiLine_ && (lineBreak || (cp == '\t' && AcceptsTab()))))) continue;
        TMessage key;
        key.Msg = WM_CHAR;
        key.WParam = WPARAM(cp);
        key.LParam = 1;
        // A handler may swallow the character or change WParam. The possibly changed character is
        // what is kept.
        const bool eaten = DoKeyPress(key);
        if (!*alive) return;
        if (!eaten) AppendUtf8(kept, char32_t(key.WParam));
      }
      result = std::move(kept);
    }
    if (readOnly_) {
      MessageBeep(0);
    } else if (!result.empty()) {
      bool cut = false;
      // cut reports that the length limit dropped part of the run.
      const bool typed = model_.TypeRun(result, &cut);
      if (cut) {
        MessageBeep(0);
        if (model_.MaxLength() > 0) {
          auto alive = AliveToken();
          Notify(EN_MAXTEXT);
          if (!*alive) return;
        }
      }
      if (typed) {
        // Changed: AfterEdit ends with EN_CHANGE, which may free the edit.
        if (!(flags & GCS_COMPSTR)) {
          AfterEdit(true);
          return;
        }
        auto alive = AliveToken();
        AfterEdit(true);
        if (!*alive) return;
      }
    }
  }
  if (flags & GCS_COMPSTR) {
    // The new composition is shown in place of the old one.
    compText_ = std::move(comp);
    compCursor_ = cursor;
    Relayout();
    goalX_ = -1;
  }
  ScrollCaret();
  ViewChanged();
}

bool TCustomEdit::CompleteComposition() {
  // No window or no context means nothing to commit, which counts as success.
  if (!HandleAllocated()) return true;
  HWND h = Handle();
  HIMC himc = ImmGetContext(h);
  if (!himc) return true;
  auto alive = AliveToken();
  // An edit on its way out takes no text and notifies no one.
  const DWORD how = (ComponentState() & csDestroying) ? CPS_CANCEL : CPS_COMPLETE;
  ImmNotifyIME(himc, NI_COMPOSITIONSTR, how, 0);
  // False means committing the composition freed the edit; callers must not touch it.
  if (!*alive) return false;
  ImmReleaseContext(h, himc);
  return true;
}

void TCustomEdit::AssociateInputContext() {
  if (!HandleAllocated()) return;
  HWND h = Handle();
  if (passwordChar_ && !multiLine_) {
    // Composed text would show in clear before the mask applies.
    if (HIMC own = ImmAssociateContext(h, nullptr)) savedContext_ = own;
  } else if (savedContext_) {
    HIMC own = savedContext_;
    savedContext_ = nullptr;
    ImmAssociateContext(h, own);
  }
}

void TCustomEdit::EndComposition() {
  // With nothing shown there is nothing to redraw.
  if (compText_.empty()) return;
  compText_.clear();
  compCursor_ = 0;
  Relayout();
  ScrollCaret();
  ViewChanged();
}

// ---- Clipboard and undo ------------------------------------------------------------------
void TCustomEdit::DoCut() {
  // A masked edit never puts its text on the clipboard. The text is copied before the selection is
  // deleted.
  if (readOnly_ || passwordChar_ || !model_.HasSelection()) return;
  PutClipboardText(HandleAllocated() ? Handle() : nullptr, model_.SelText());
  AfterEdit(model_.DeleteSelection());
}

void TCustomEdit::DoCopy() {
  if (passwordChar_ || !model_.HasSelection()) return;
  PutClipboardText(HandleAllocated() ? Handle() : nullptr, model_.SelText());
}

void TCustomEdit::DoPaste() {
  if (readOnly_) return;
  std::string s = ClipboardText(HandleAllocated() ? Handle() : nullptr);
  if (s.empty()) return;
  bool cut = false;
  if (model_.MaxLength() > 0) {
    // Room in characters once the selection is replaced: limit 10, 8 characters with 2 selected
    // leaves 4. Six prepared characters would be cut.
    const int room = model_.MaxLength() - (model_.CharCount() - SelLength());
    cut = int(Utf8Length(model_.Prepare(s))) > room;
  }
  const bool pasted = model_.Paste(s);
  if (!pasted) MessageBeep(0);
  // EN_MAXTEXT goes out before the change notices, and the edit is touched only if it survived it.
  if (cut) {
    auto alive = AliveToken();
    Notify(EN_MAXTEXT);
    if (!*alive) return;
  }
  if (pasted) AfterEdit(true);
}

void TCustomEdit::DoClear() {
  if (readOnly_) return;
  // A selection is deleted. Without one, the next character goes only on the Delete key's
  // clearNext_, so a bare WM_CLEAR does nothing.
  bool changed = model_.HasSelection() ? model_.DeleteSelection() : clearNext_ && model_.DeleteForward();
  clearNext_ = false;
  if (changed) AfterEdit(true);
}

void TCustomEdit::DoUndo() {
  // Nothing to undo, or read-only, leaves the text untouched.
  if (readOnly_ || !model_.CanUndo()) return;
  AfterEdit(model_.Undo());
}
