/*
 * TOpenDialog copies its properties into an OPENFILENAME, runs it through RunDialog
 * (GetOpenFileName, or GetSaveFileName in TSaveDialog) and, on success, reads back the paths and
 * two flags. Its static Hook is always installed. The object pointer rides in lCustData,
 * WM_INITDIALOG stores it in DWLP_USER, and later messages become the component's events. While
 * the dialog runs, Handle() is the dialog window taken from the notices; it is cleared when
 * Execute's run ends.
 */
#include "platform/ui/dialogs/FileDialogComponents.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/files/FileUtils.h"
#include "platform/ui/forms/Application.h"
#include "platform/user/User.h"

namespace {

// The request flag of each option, in TOpenOption order (0: no flag).
constexpr DWORD kOptionFlags[] = {
    OFN_READONLY,          OFN_OVERWRITEPROMPT,     OFN_HIDEREADONLY,   OFN_NOCHANGEDIR,         OFN_SHOWHELP,
    OFN_NOVALIDATE,        OFN_ALLOWMULTISELECT,    OFN_EXTENSIONDIFFERENT, OFN_PATHMUSTEXIST,   OFN_FILEMUSTEXIST,
    OFN_CREATEPROMPT,      OFN_SHAREAWARE,          OFN_NOREADONLYRETURN, OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON,
    OFN_NOLONGNAMES,       0,                       OFN_NODEREFERENCELINKS, OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING,
    OFN_DONTADDTORECENT,   OFN_FORCESHOWHIDDEN,
};
// Keeps the table the same length as TOpenOption, so kOptionFlags[o] is the flag for option o.
// ofOldStyleDialog maps to 0 and adds nothing.
static_assert(sizeof kOptionFlags / sizeof kOptionFlags[0] == ofForceShowHidden + 1);

// "a|b|c|d" as NUL-separated pairs ending with an empty string.
std::string FilterPairs(const std::string& filter) {
  std::string out;
  // For example, "Text|*.txt" becomes "Text\0*.txt\0\0". An empty filter gives a single NUL,
  // though Execute passes null in that case.
  for (char c : filter) out.push_back(c == '|' ? '\0' : c);
  if (!out.empty()) out.push_back('\0');
  out.push_back('\0');
  return out;
}

// Room for returned names beyond the initial one, so a multiple selection has space to list its
// files.
constexpr size_t kResultRoom = 65536;

}  // namespace

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner), files_(std::make_unique<TStringList>()) {}
TOpenDialog::~TOpenDialog() = default;

// WM_INITDIALOG stores the component taken from lCustData. Messages before it find no component
// and return 0. For CDN_FILEOK the result is read before OnCanClose so the handler sees the chosen
// files. A refusal puts 1 in DWLP_MSGRESULT, which the dialog's window procedure returns for the
// notice. Exceptions from handlers go to the application and the message counts as unhandled.
UINT_PTR TOpenDialog::Hook(HWND hwnd, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<OPENFILENAME*>(lp);
    SetWindowLongPtr(hwnd, DWLP_USER, ofn->lCustData);
    return 0;
  }
  auto* self = reinterpret_cast<TOpenDialog*>(GetWindowLongPtr(hwnd, DWLP_USER));
  if (!self) return 0;
  try {
    if (msg == WM_DESTROY) {
      if (self->OnClose) self->OnClose(self);
      return 0;
    }
    if (msg != WM_NOTIFY) return 0;
    auto* n = reinterpret_cast<OFNOTIFY*>(lp);
    self->handle_ = GetParent(hwnd);
    switch (n->hdr.code) {
      case CDN_INITDONE:
        if (self->OnShow) self->OnShow(self);
        break;
      case CDN_SELCHANGE:
        if (self->OnSelectionChange) self->OnSelectionChange(self);
        break;
      case CDN_FOLDERCHANGE:
        if (self->OnFolderChange) self->OnFolderChange(self);
        break;
      case CDN_TYPECHANGE:
        self->FilterIndex = int(n->lpOFN->nFilterIndex);
        if (self->OnTypeChange) self->OnTypeChange(self);
        break;
      case CDN_FILEOK: {
        self->ReadResult(*n->lpOFN);
        bool canClose = true;
        if (self->OnCanClose) self->OnCanClose(self, canClose);
        if (!canClose) {
          SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 1);
          return 1;
        }
        break;
      }
      default: break;
    }
  } catch (...) {
    Application->HandleException(self);
  }
  return 0;
}

std::vector<std::string> FileDialogResultPaths(const OPENFILENAME& ofn) {
  std::vector<std::string> paths;
  // Never past the buffer: the names run to an empty one or to its end.
  const char* p = ofn.lpstrFile;
  const char* end = ofn.lpstrFile + ofn.nMaxFile;
  auto next = [&](const char* at) { return std::string(at, std::find(at, end, '\0')); };
  std::string first = next(p);
  // A first name that fills the whole buffer without a NUL moves p to end, so no further names are
  // read.
  p = first.size() < ofn.nMaxFile ? p + first.size() + 1 : end;
  // For example, "/home/u\0a.txt\0b.txt\0\0" with multiselect gives "/home/u/a.txt" and
  // "/home/u/b.txt". A lone name (next string empty) is returned as is.
  if ((ofn.Flags & OFN_ALLOWMULTISELECT) && p < end && *p) {
    for (std::string name; p < end && !(name = next(p)).empty(); p += name.size() + 1)
      paths.push_back(name[0] == '/' ? name : IncludeTrailingPathDelimiter(first) + name);
  } else {
    paths.push_back(first);
  }
  return paths;
}

void TOpenDialog::ReadResult(const OPENFILENAME& ofn) {
  files_->Clear();
  for (const std::string& path : FileDialogResultPaths(ofn)) files_->Add(path);
  // Index 0 always exists, because FileDialogResultPaths returns at least the first string.
  FileName = files_->Strings(0);
  FilterIndex = int(ofn.nFilterIndex);
}

bool TOpenDialog::Execute() {
  std::string filter = FilterPairs(Filter);
  // The initial name is followed by kResultRoom zero bytes, so it is NUL-terminated and the result
  // has room to grow.
  std::vector<char> buffer(FileName.size() + kResultRoom, '\0');
  FileName.copy(buffer.data(), FileName.size());
  OPENFILENAME ofn;
  ofn.hwndOwner = Application->Handle();
  ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = DWORD(FilterIndex);
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = DWORD(buffer.size());
  ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  // The hook is always enabled, so the events can run whatever the Options are.
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
  for (int o = ofReadOnly; o <= ofForceShowHidden; ++o)
    if (Options & OptionBit(TOpenOption(o))) ofn.Flags |= kOptionFlags[o];
  if (OptionsEx & ExOptionBit(ofExNoPlacesBar)) ofn.FlagsEx |= OFN_EX_NOPLACESBAR;
  if (!Template.empty()) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = Template.c_str();
  }
  ofn.lCustData = reinterpret_cast<LPARAM>(this);
  ofn.lpfnHook = &TOpenDialog::Hook;
  BOOL ok = RunDialog(ofn);
  // Cleared once the dialog has returned, since the window no longer exists.
  handle_ = nullptr;
  if (!ok) return false;
  ReadResult(ofn);
  // Only ofReadOnly and ofExtensionDifferent are read back from the returned flags. Other options
  // keep the values set before the call.
  auto setOption = [&](TOpenOption o, bool on) { Options = on ? Options | OptionBit(o) : Options & ~OptionBit(o); };
  setOption(ofReadOnly, (ofn.Flags & OFN_READONLY) != 0);
  setOption(ofExtensionDifferent, (ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0);
  return true;
}
