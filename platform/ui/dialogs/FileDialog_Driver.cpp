// The headless driver: acts on a running file dialog through the same paths
// as the mouse and keyboard, sending the same notices.
#include "platform/rtl/files/FileUtils.h"
#include "platform/ui/dialogs/FileDialog_Internal.h"

// Folders are listed with a trailing slash. Select and IndexOfName take the same form, so a folder
// can be told from a file of the same name.
std::vector<std::string> TFileDialogDriver::List() const {
  std::vector<std::string> names;
  for (const TFileDialogForm::TEntry& e : form_->entries) names.push_back(e.folder ? e.name + "/" : e.name);
  return names;
}
std::string TFileDialogDriver::Folder() const { return form_->folder; }
std::string TFileDialogDriver::NameText() const { return form_->nameBox->Text(); }
int TFileDialogDriver::TypeIndex() const { return form_->TypeIndex(); }
TForm* TFileDialogDriver::Form() const { return form_; }
HWND TFileDialogDriver::Dialog() const { return form_->Handle(); }
// The dialog counts as closed once any modal result is set, whether by OK, Cancel or an abort from
// a result buffer that is too small.
bool TFileDialogDriver::Closed() const { return form_->ModalResult() != mrNone; }
std::vector<std::string> TFileDialogDriver::Selection() const { return form_->SelectedNames(); }

// An unknown name clears the selection instead of keeping the old one. FlushSelection then gives
// the selection notice at once, but only if the selection differs from the one last notified.
void TFileDialogDriver::Select(const std::string& name) {
  int i = form_->IndexOfName(name);
  if (i < 0)
    form_->list->ClearSelection();
  else
    form_->list->SetItemIndex(i);
  form_->FlushSelection();
}

void TFileDialogDriver::AddToSelection(const std::string& name) {
  int i = form_->IndexOfName(name);
  // An unknown name is ignored, and the current selection stays as it was.
  if (i < 0) return;
  TListItem* item = form_->list->Items()->Item(i);
  item->SetSelected(true);
  item->SetFocused(true);
  form_->FlushSelection();
}

// The first name replaces the selection and each later one adds to it. Each step runs its own
// FlushSelection, so several notices may be given.
void TFileDialogDriver::SelectMany(const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (i == 0)
      Select(names[i]);
    else
      AddToSelection(names[i]);
  }
}

void TFileDialogDriver::DoubleClick(const std::string& name) {
  // Selecting first makes ListDblClick act on this item. If the name is unknown, nothing is
  // selected and the double click does nothing.
  Select(name);
  form_->ListDblClick();
}

void TFileDialogDriver::ClickColumn(int index) {
  TListView* lv = form_->list;
  // An out-of-range index, or a list with no handler, does nothing. Otherwise the call goes
  // through the header-click handler, so clicking the same column twice reverses the order.
  if (index < 0 || index >= lv->Columns()->Count() || !lv->OnColumnClick) return;
  lv->OnColumnClick(lv, lv->Columns()->Items(index));
}

void TFileDialogDriver::Navigate(const std::string& folder) {
  // Relative text and text ending in a slash are expanded and stripped first, so the path matches
  // the form the dialog keeps in folder.
  form_->Navigate(ExcludeTrailingPathDelimiter(ExpandFileName(folder)), true);
}
void TFileDialogDriver::Up() { form_->upButton->Click(); }

std::vector<std::string> TFileDialogDriver::Places() const {
  std::vector<std::string> captions;
  for (TButton* b : form_->placeButtons) captions.push_back(b->Caption());
  return captions;
}

void TFileDialogDriver::PressPlace(const std::string& caption) {
  // Only the first button with that exact caption is clicked. An unknown caption does nothing.
  for (TButton* b : form_->placeButtons)
    if (b->Caption() == caption) return b->Click();
}

void TFileDialogDriver::SetType(int index) {
  // index counts from 1, like nFilterIndex, so 1 picks the first type. TypeChanged is called
  // directly to apply that type's patterns and refill the list.
  form_->typeList->SetItemIndex(index - 1);
  form_->TypeChanged();
}

// Only the text changes here; nothing is checked until PressOk.
void TFileDialogDriver::TypeName(const std::string& text) { form_->nameBox->SetText(text); }
void TFileDialogDriver::PressOk() { form_->Ok(); }
void TFileDialogDriver::PressCancel() { form_->cancelButton->Click(); }
