// The "Select Window" dialog behind an MDI frame's "&More Windows...": every
// shown child by caption, the active one selected; OK, Enter or a double
// click brings the chosen one up.
#include <memory>

#include "platform/rtl/text/StockTexts.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/lists/ListBox.h"

namespace {

constexpr int kSelectMargin = 8;
constexpr int kSelectButtonWidth = 75;
constexpr int kSelectButtonHeight = 23;
constexpr int kSelectListWidth = 240;
constexpr int kSelectListHeight = 160;

}  // namespace

HWND SelectMDIWindow(const std::vector<HWND>& Children, HWND Active) {
  std::unique_ptr<TForm> form(new TForm(Application));
  form->SetBorderStyle(bsDialog);
  form->SetBorderIcons(biSystemMenu);
  form->SetPosition(poScreenCenter);
  form->SetCaption(StockText("Select Window"));
  // Client width holds the list, the button column and three margins (left, between, right): 240 +
  // 75 + 3 × 8 = 339.
  form->SetClientWidth(kSelectListWidth + 3 * kSelectMargin + kSelectButtonWidth);
  form->SetClientHeight(kSelectListHeight + 2 * kSelectMargin);
  auto* list = new TListBox(form.get());
  list->SetName("Windows");
  list->SetParent(form.get());
  list->SetBounds(kSelectMargin, kSelectMargin, kSelectListWidth, kSelectListHeight);
  for (HWND h : Children) {
    TControl* c = FindControl(h);
    list->Items()->Add(c ? c->Caption() : std::string());
    // Item indexes match Children indexes one to one. If Active appears more than once, the last
    // match stays selected.
    if (h == Active) list->SetItemIndex(list->Items()->Count() - 1);
  }
  // When Active is not among the children, the first item is selected, so OK has something to
  // return whenever the list is not empty.
  if (list->ItemIndex() < 0 && !Children.empty()) list->SetItemIndex(0);
  TForm* dialog = form.get();
  // A double click ends the modal loop through the form's modal result, the same path the OK
  // button takes.
  list->OnDblClick = [dialog](TObject*) { dialog->SetModalResult(mrOk); };
  const int x = kSelectMargin * 2 + kSelectListWidth;
  auto* ok = new TButton(form.get());
  ok->SetName("OK");
  ok->SetParent(form.get());
  ok->SetCaption(StockText("OK"));
  ok->ModalResult = mrOk;
  ok->SetDefault(true);
  ok->SetBounds(x, kSelectMargin, kSelectButtonWidth, kSelectButtonHeight);
  auto* cancel = new TButton(form.get());
  cancel->SetName("Cancel");
  cancel->SetParent(form.get());
  cancel->SetCaption(StockText("Cancel"));
  cancel->ModalResult = mrCancel;
  cancel->SetCancel(true);
  cancel->SetBounds(x, kSelectMargin * 2 + kSelectButtonHeight, kSelectButtonWidth, kSelectButtonHeight);
  form->SetActiveControl(list);
  auto alive = form->AliveToken();
  const TModalResult result = form->ShowModal();
  // If the token reports the form gone once ShowModal returns, ownership is dropped rather than
  // deleted, and no window is returned.
  if (!*alive) {
    (void)form.release();
    return nullptr;
  }
  const int chosen = list->ItemIndex();
  // Cancel, closing the dialog, or an index outside Children all yield nullptr.
  if (result != mrOk || chosen < 0 || chosen >= int(Children.size())) return nullptr;
  return Children[std::size_t(chosen)];
}
