/*
 * Builds and shows message boxes as ordinary forms. CreateMessageDialog lays out an optional type
 * glyph, a word-wrapped message label and a centred row of buttons, and it sizes the client area
 * to fit them. It hands the default and cancel buttons to TMessageForm so Enter and Esc work from
 * anywhere. MessageDlg, ShowMessage and PlainMessageBox show such a form modally and return its
 * modal result, and they give up ownership if a handler has already freed the form.
 * PlainMessageBox first maps MB_ button and icon flags onto dialog types and button sets.
 */
#include "platform/ui/dialogs/Dialogs.h"

#include <algorithm>
#include <memory>

#include "platform/gdi/Gdi.h"
#include "platform/ui/dialogs/MessageWrap.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/user/User.h"
#include "platform/rtl/text/StockTexts.h"

namespace {

struct TButtonInfo {
  const char* name;
  const char* caption;
  TModalResult result;
};

// Indexed directly by the TMsgDlgBtn value in CreateMessageDialog, so the order must follow the
// enum from mbYes to mbHelp. Help carries no modal result; its click opens help instead.
constexpr TButtonInfo kButtons[] = {
    {"Yes", "&Yes", mrYes},         {"No", "&No", mrNo},          {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel}, {"Abort", "&Abort", mrAbort}, {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore}, {"All", "&All", mrAll},      {"NoToAll", "N&o to All", mrNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll}, {"Help", "&Help", mrNone},
};

// Indexed by TMsgDlgType for the four typed dialogs. mtCustom takes the application title instead
// and never indexes this table.
constexpr const char* kCaptions[] = {"Warning", "Error", "Information", "Confirm"};

constexpr int kMessageMargin = 10;
constexpr int kGlyphSize = 32;
constexpr int kMessageButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;

// The type's glyph, drawn plainly: a filled disc or triangle with a sign.
class TMessageGlyph : public TGraphicControl {
 public:
  TMessageGlyph(TComponent* owner, TMsgDlgType type) : TGraphicControl(owner), type_(type) {}

 protected:
  void Paint() override {
    TCanvas* c = Canvas();
    // Both tables are indexed by type_. A glyph is only created for types other than mtCustom,
    // which keeps the index within the four entries.
    static constexpr TColor kFill[] = {TColor(0x0000C0FF), TColor(0x000000C0), TColor(0x00C06000), TColor(0x00C06000)};
    static constexpr const char* kSign[] = {"!", "X", "i", "?"};
    c->Brush()->SetColor(kFill[type_]);
    c->Pen()->SetColor(clBlack);
    if (type_ == mtWarning) {
      TPoint tri[] = {{kGlyphSize / 2, 1}, {kGlyphSize - 1, kGlyphSize - 2}, {0, kGlyphSize - 2}};
      c->Polygon(tri, 3);
    } else {
      c->Ellipse(0, 0, kGlyphSize, kGlyphSize);
    }
    // A clear brush keeps the sign's text from painting a box over the filled shape.
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetName("Arial");
    c->Font()->SetHeight(-20);
    c->Font()->SetStyle(fsBold);
    c->Font()->SetColor(type_ == mtWarning ? clBlack : clWhite);
    // The top of 4 nudges the vertically centred sign down within the 32-pixel glyph.
    RECT r = Rect(0, 4, kGlyphSize, kGlyphSize);
    DrawText(c->Handle(), kSign[type_], -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }

 private:
  TMsgDlgType type_;
};

// The dialog form: Enter and Esc reach the default and cancel buttons even
// when the focus is on none of them.
class TMessageForm : public TForm {
 public:
  explicit TMessageForm(TComponent* owner) : TForm(owner) {}
  TButton* DefaultButton = nullptr;
  TButton* CancelButton = nullptr;
  void Dispatch(TMessage& Message) override {
    // Only Enter and Esc are handled here. Other dialog keys, and these two when no target exists,
    // go to the normal dispatch.
    if (Message.Msg == CM_DIALOGKEY && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
      TWinControl* focused = ActiveControl();
      TButton* target = Message.WParam == VK_ESCAPE ? CancelButton : nullptr;
      // Enter clicks the focused control if it is a button, and otherwise the default button.
      if (Message.WParam == VK_RETURN) target = dynamic_cast<TButton*>(focused) ? dynamic_cast<TButton*>(focused) : DefaultButton;
      if (target) {
        target->Click();
        // A non-zero result tells the sender the key was consumed.
        Message.Result = 1;
        return;
      }
    }
    TForm::Dispatch(Message);
  }
};

TSize MeasureText(const std::string& text, TFont* font, int maxWidth) {
  // Measures on the screen DC, selecting the font and restoring the old object before releasing
  // the DC.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->Handle());
  // maxWidth 0: one line, as wide as it is.
  RECT r = Rect(0, 0, maxWidth, 0);
  // With a positive width the text wraps at that width and the rect grows in height. With width 0
  // it is measured as a single line.
  DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | (maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return TSize{r.Width(), r.Height()};
}

}  // namespace

TForm* CreateMessageDialog(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  // Owned by Application, but the caller owns the returned form. If layout throws, the form is
  // deleted and the exception propagates.
  auto* form = new TMessageForm(Application);
  try {
    form->BeginLayout();
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(biSystemMenu);
    form->SetPosition(poScreenCenter);
    // KeyPreview lets the form see keys before the focused control does.
    form->KeyPreview = true;
    form->SetCaption(DlgType == mtCustom ? Application->Title() : StockText(kCaptions[DlgType]));

    int textLeft = kMessageMargin;
    int glyphBottom = 0;
    // Without a glyph the text starts at the margin and glyphBottom stays 0, so it does not affect
    // where the buttons go.
    if (DlgType != mtCustom) {
      auto* glyph = new TMessageGlyph(form, DlgType);
      glyph->SetName("Image");
      glyph->SetParent(form);
      glyph->SetBounds(kMessageMargin, kMessageMargin, kGlyphSize, kGlyphSize);
      textLeft = kMessageMargin + kGlyphSize + kMessageMargin;
      glyphBottom = kMessageMargin + kGlyphSize;
    }
    auto* label = new TLabel(form);
    label->SetName("Message");
    label->SetParent(form);
    label->SetShowAccelChar(false);
    label->SetWordWrap(true);
    // The box stays within its share of the work area: long lines, paths
    // too, are broken to the room left beside the glyph.
    const int room = std::max(100, MessageBoxMaxWidth() - textLeft - kMessageMargin - (form->Width() - form->ClientWidth()));
    const std::string wrapped = WrapMessageText(
        Msg, room, [label](std::string_view line) { return MeasureText(std::string(line), label->Font(), 0).cx; });
    // Measured again with word breaks at room, so the label fits the wrapped text exactly.
    TSize text = MeasureText(wrapped, label->Font(), room);
    label->SetBounds(textLeft, kMessageMargin, text.cx, text.cy);
    label->SetCaption(wrapped);

    int count = 0;
    for (int b = mbYes; b <= mbHelp; ++b)
      if (Buttons.Contains(TMsgDlgBtn(b))) ++count;
    // Three buttons, for example, take 3·75 + 2·8 = 241 pixels; with no buttons the row has no
    // width.
    int rowWidth = count > 0 ? count * kMessageButtonWidth + (count - 1) * kButtonGap : 0;
    int clientWidth = std::max(textLeft + text.cx + kMessageMargin, rowWidth + 2 * kMessageMargin);
    // The buttons sit two margins below whichever is lower, the text or the glyph. A 13-pixel line
    // next to the glyph, for example, gives max(23, 42) + 20 = 62.
    int buttonTop = std::max(kMessageMargin + text.cy, glyphBottom) + 2 * kMessageMargin;
    form->SetClientSize(clientWidth, buttonTop + (count > 0 ? kButtonHeight + kMessageMargin : 0));

    // If none of OK, Yes or Retry is present, no button is made the default.
    TMsgDlgBtn defaultBtn = Buttons.Contains(mbOK) ? mbOK : Buttons.Contains(mbYes) ? mbYes : mbRetry;
    // With OK alone, OK is both the default and the cancel button, so Enter and Esc both close
    // with mrOk.
    TMsgDlgBtn cancelBtn = Buttons.Contains(mbCancel) ? mbCancel : Buttons.Contains(mbNo) ? mbNo : mbOK;
    // Centres the button row within the client width.
    int x = (clientWidth - rowWidth) / 2;
    for (int b = mbYes; b <= mbHelp; ++b) {
      if (!Buttons.Contains(TMsgDlgBtn(b))) continue;
      const TButtonInfo& info = kButtons[b];
      auto* button = new TButton(form);
      button->SetName(info.name);
      button->SetParent(form);
      button->SetCaption(StockText(info.caption));
      button->ModalResult = info.result;
      button->SetBounds(x, buttonTop, kMessageButtonWidth, kButtonHeight);
      if (b == defaultBtn) {
        button->SetDefault(true);
        form->DefaultButton = button;
        // The default button also starts with the focus.
        form->SetActiveControl(button);
      }
      if (b == cancelBtn) {
        button->SetCancel(true);
        form->CancelButton = button;
      }
      // The help button opens the form's help context, which MessageDlg sets to HelpCtx before
      // showing the form.
      if (b == mbHelp) button->OnClick = [form](TObject*) { Application->HelpContext(form->HelpContext); };
      x += kMessageButtonWidth + kButtonGap;
    }
    form->EndLayout();
  } catch (...) {
    delete form;
    throw;
  }
  // Runs only after layout has succeeded; a failed form was deleted before this point.
  form->AfterConstruction();
  return form;
}

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  std::unique_ptr<TForm> form(CreateMessageDialog(Msg, DlgType, Buttons));
  form->HelpContext = HelpCtx;
  // Taken before ShowModal so the code can tell afterwards whether a handler destroyed the form.
  auto alive = form->AliveToken();
  int result = form->ShowModal();
  // A handler may have freed the dialog already.
  if (!*alive) (void)form.release();
  return result;
}

// An untyped box with only OK, titled with the application's title and with no help context.
void ShowMessage(const std::string& Msg) { MessageDlg(Msg, mtCustom, {mbOK}, 0); }

int PlainMessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  TMsgDlgButtons buttons;
  // The low four bits choose the buttons. Values not listed, including MB_OK, give OK alone.
  switch (Flags & 0x0F) {
    case MB_OKCANCEL: buttons = mbOKCancel; break;
    case MB_ABORTRETRYIGNORE: buttons = mbAbortRetryIgnore; break;
    case MB_YESNOCANCEL: buttons = mbYesNoCancel; break;
    case MB_YESNO: buttons = mbYesNo; break;
    case MB_RETRYCANCEL: buttons = TMsgDlgButtons{mbRetry, mbCancel}; break;
    default: buttons = TMsgDlgButtons{mbOK}; break;
  }
  TMsgDlgType type = mtCustom;
  // The next four bits choose the icon. Any other value leaves the box untyped, with no glyph.
  switch (Flags & 0xF0) {
    case MB_ICONHAND: type = mtError; break;
    case MB_ICONQUESTION: type = mtConfirmation; break;
    case MB_ICONEXCLAMATION: type = mtWarning; break;
    case MB_ICONASTERISK: type = mtInformation; break;
    default: break;
  }
  std::unique_ptr<TForm> form(CreateMessageDialog(Text, type, buttons));
  // The caller's caption replaces the type's stock caption.
  form->SetCaption(Caption);
  auto alive = form->AliveToken();
  int result = form->ShowModal();
  if (!*alive) (void)form.release();
  return result;
}
