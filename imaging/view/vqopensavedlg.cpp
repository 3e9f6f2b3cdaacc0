/*
 * Builds and runs picture open and save dialogs on the platform's file dialog, with a preview pane
 * placed inside a custom template. Filter texts are "description|pattern" pairs, built from the
 * format table, turned into the platform's NUL-separated form and passed in an OPENFILENAME by
 * DoExecute. TaskModalDialog sets g_creating just before the blocking platform call. The hook's
 * WM_INITDIALOG then binds the hook window to that object and subclasses it, so every later
 * message reaches the object's WndProc. The open dialog places its pane at CDN_INITDONE, previews
 * on selection change and tracks the shown pair on type change. The save dialog adds an advanced
 * button tied to a save-params link, restores those params on cancel, and keeps the typed name's
 * extension in step with the chosen pair.
 */
#include "imaging/view/vqopensavedlg.h"

#include <algorithm>
#include <vector>

#include "imaging/io/component/pictoraio_formats.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/forms/Application.h"
#include "platform/ui/forms/Forms.h"
#include "platform/ui/system/UiMessages.h"
#include "platform/user/User.h"

// ---- templates ------------------------------------------------------------------

namespace {

// Template sizes in dialog units; the placeholder is given as left, top, width and height, and
// FromDialogUnits turns it into a pixel rectangle.
struct TDialogUnits {
  int Width, Height;
  int PlaceholderLeft, PlaceholderTop, PlaceholderWidth, PlaceholderHeight;
};

// The template font's dialog base units: half the average letter width
// rounded, and the line height.
TSize DialogBaseUnits() {
  // Measured once, on the first call, on a 1x1 bitmap's canvas that serves only to size text;
  // later calls reuse the stored value.
  static const TSize units = [] {
    TBitmap bmp;
    bmp.SetSize(1, 1);
    TCanvas* c = bmp.Canvas();
    c->Font()->SetName("Helv");
    c->Font()->SetSize(8);
    const int letters = c->TextWidth("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The 52 letters span about twice the average width per 26. For example, 320 pixels gives
    // 320/26 = 12, then (12+1)/2 = 6, which is 320/52 rounded.
    return TSize{(letters / 26 + 1) / 2, c->TextHeight("Ay")};
  }();
  return units;
}

TFileDialogTemplate FromDialogUnits(const TDialogUnits& d) {
  const TSize u = DialogBaseUnits();
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height, truncated. With base units 6x13, 382 units give 573 pixels and 181 give 294.
  auto x = [&](int dlu) { return dlu * u.cx / 4; };
  auto y = [&](int dlu) { return dlu * u.cy / 8; };
  TFileDialogTemplate t;
  t.Width = x(d.Width);
  t.Height = y(d.Height);
  // Right and bottom come from the summed end points in dialog units, so the truncation of left
  // and width does not add up.
  t.Placeholder = Rect(x(d.PlaceholderLeft), y(d.PlaceholderTop), x(d.PlaceholderLeft + d.PlaceholderWidth),
                       y(d.PlaceholderTop + d.PlaceholderHeight));
  return t;
}

void RegisterPictoraTemplates() {
  RegisterFileDialogTemplate(kVQTemplate, PictoraTemplate(kVQTemplate));
  RegisterFileDialogTemplate(kVQTemplateNoPicture, PictoraTemplate(kVQTemplateNoPicture));
}

// ---- filter texts ---------------------------------------------------------------

std::vector<std::string> Split(const std::string& text, char sep) {
  // Always returns at least one part. An empty text gives one empty part, and "a||b" gives "a",
  // "", "b".
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  // The separator goes only between parts; no parts give an empty string.
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// "a|b|c|d" as the platform's NUL-separated pairs.
std::string ZeroSeparated(const std::string& filter) {
  std::string out;
  for (char c : filter) out.push_back(c == '|' ? '\0' : c);
  // Each '|' has become a NUL. One NUL now ends the last pattern and the next closes the list, so
  // an empty filter yields a single NUL.
  if (!out.empty()) out.push_back('\0');
  out.push_back('\0');
  return out;
}

// Odd part counts round up: "A|*.a|B" splits into 3 parts, giving (3+1)/2 = 2 pairs. The empty
// check is needed because Split would return one part for an empty filter.
int PairCount(const std::string& filter) { return filter.empty() ? 0 : int(Split(filter, '|').size() + 1) / 2; }

// A text the dialog window answers with a CDM_GET* message, however long.
std::string QueryDialog(HWND dialog, UINT msg) {
  // The first send, with no buffer, answers the needed length including the terminating NUL. The
  // second send fills the buffer, and the resize drops that NUL.
  if (!dialog) return "";
  LRESULT need = SendMessage(dialog, msg, 0, 0);
  if (need <= 0) return "";
  std::string text(std::size_t(need), '\0');
  SendMessage(dialog, msg, WPARAM(need), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::size_t(need) - 1);
  return text;
}

// The request flag of each option in TOpenOption order; the old style maps
// to the explorer bit, which is then inverted.
constexpr DWORD kOptionFlags[] = {
    OFN_READONLY,        OFN_OVERWRITEPROMPT,   OFN_HIDEREADONLY,      OFN_NOCHANGEDIR,
    OFN_SHOWHELP,        OFN_NOVALIDATE,        OFN_ALLOWMULTISELECT,  OFN_EXTENSIONDIFFERENT,
    OFN_PATHMUSTEXIST,   OFN_FILEMUSTEXIST,     OFN_CREATEPROMPT,      OFN_SHAREAWARE,
    OFN_NOREADONLYRETURN, OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON,   OFN_NOLONGNAMES,
    OFN_EXPLORER,        OFN_NODEREFERENCELINKS, OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING,
    OFN_DONTADDTORECENT, OFN_FORCESHOWHIDDEN,
};
// One flag per option up to ofForceShowHidden, so indexing kOptionFlags by any option in DoExecute
// stays in bounds.
static_assert(std::size(kOptionFlags) == ofForceShowHidden + 1);

// Room for the chosen names beyond the initial one.
constexpr std::size_t kNameRoom = 1 << 16;
// Multi-select returns all chosen names in one buffer, so it gets the larger room.
constexpr std::size_t kMultiNameRoom = 1 << 20;

// The dialog whose platform dialog is being created: the hook binds its
// window to it. One dialog of this kind opens at a time.
TVQCommonDialog* g_creating = nullptr;

}  // namespace

TFileDialogTemplate PictoraTemplate(const std::string& name) {
  // Pixel layouts of the two registered templates. In the first, the placeholder spans units 2 to
  // 280 across and 4 to 149 down.
  if (name == kVQTemplate) return FromDialogUnits({382, 181, 2, 4, 278, 145});
  if (name == kVQTemplateNoPicture) return FromDialogUnits({288, 171, 10, 4, 270, 145});
  return {};
}

std::string FilterPattern(const std::string& filter, int index) {
  std::vector<std::string> parts = Split(filter, '|');
  // Pair n's pattern is part 2n-1. For "A|*.a|B|*.b", index 2 reads part 3, "*.b". An index below
  // 1 is turned away by the next check before any part is read.
  std::size_t at = std::size_t(index) * 2 - 1;
  if (index < 1 || filter.empty() || at >= parts.size()) return "";
  return parts[at];
}

std::string PatternExtension(const std::string& pattern) {
  const std::size_t dot = pattern.find('.'), semicolon = pattern.find(';');
  // Only the first pattern counts. It needs a dot before any ';': "*.jpg;*.jpeg" gives ".jpg",
  // while "*.*" gives nothing because ".*" holds a wildcard.
  if (dot == std::string::npos || (semicolon != std::string::npos && semicolon < dot)) return "";
  const std::string ext = pattern.substr(dot, semicolon == std::string::npos ? std::string::npos : semicolon - dot);
  return HasWildcard(ext) ? "" : ext;
}

int FilterPairOfName(const std::string& filter, const std::string& fileName) {
  // The name is lowercased and stripped of its folder. A leading dot is dropped, so a name such as
  // ".png" counts as having no extension and matches no pair.
  std::string name = ExtractFileName(LowerCase(fileName));
  if (!name.empty() && name[0] == '.') name.erase(0, 1);
  const std::string ext = ExtractFileExt(name);
  if (ext.empty()) return 0;
  const int pairs = PairCount(filter);
  for (int i = 1; i <= pairs; ++i)
    for (const std::string& p : Split(FilterPattern(filter, i), ';'))
      if (SameText(Trim(p), "*" + ext)) return i;
  return 0;
}

int FilterIndexFromName(const std::string& filter, const std::string& fileName) {
  // A name that matches no pair falls back to pair 1.
  return std::max(FilterPairOfName(filter, fileName), 1);
}

// Each format row that can read (open) or write (save) adds a pair. For example, ExtensionList
// "jpg;jpeg" gives "Desc (JPG;JPEG)|*.jpg;*.jpeg". Every pair's patterns are also collected into
// all.
std::string BuildPictoraFilter(bool forSave, bool addAvi, const std::string& extra, TMsgLanguage language) {
  UpdateGifFormatProcs();
  std::string pairs;
  std::vector<std::string> all;
  for (int i = 0; i < FileFormatCount(); ++i) {
    const TVQFormatInfo* row = FileFormatAt(i);
    if (forSave ? !row->WriteProc : !row->ReadProc) continue;
    std::vector<std::string> exts = Split(row->ExtensionList, ';');
    std::vector<std::string> patterns;
    for (const std::string& e : exts) patterns.push_back("*." + LowerCase(e));
    pairs += "|" + row->Description + " (" + UpperCase(row->ExtensionList) + ")|" + Join(patterns, ";");
    all.push_back(Join(patterns, ";"));
  }
  // Video files are read only, so only the open dialog offers them.
  if (addAvi && !forSave) {
    all.push_back("*.avi");
    pairs += "|" + GetWord(125, language) + " (AVI)|*.avi";
  }
  const std::string more = Trim(extra);
  if (!more.empty()) {
    pairs += "|" + more;
    // The caller's extra text is itself pairs; its odd parts are patterns and also join the
    // all-pictures pattern.
    std::vector<std::string> parts = Split(more, '|');
    std::vector<std::string> patterns;
    for (std::size_t i = 1; i < parts.size(); i += 2) patterns.push_back(Trim(parts[i]));
    all.push_back(Join(patterns, ";"));
  }
  // Each pair was added with a leading '|', which is cut here. No writable formats and no extra
  // text give an empty filter.
  if (forSave) return pairs.empty() ? pairs : pairs.substr(1);
  // The open filter begins with an extra pair, word 124 with every collected pattern, so pair 1
  // shows all pictures.
  return GetWord(124, language) + "|" + Join(all, ";") + pairs;
}

std::string DefaultSaveFilter() {
  UpdateGifFormatProcs();
  const TVQFormatInfo* gif = FormatInfoByType(ioGIF);
  std::string f = "JPEG Bitmap (JPG)|*.jpg";
  // GIF is offered only when its format row can write.
  if (gif && gif->WriteProc) f += "|CompuServe Bitmap (GIF)|*.gif";
  f += "|TIFF Bitmap (TIF)|*.tif|PaintBrush (PCX)|*.pcx|Portable Network Graphics (PNG)|*.png"
       "|Windows Bitmap (BMP)|*.bmp|OS/2 Bitmap (BMP)|*.bmp|Targa Bitmap (TGA)|*.tga"
       "|Portable PixMap (PXM)|*.pxm|Portable PixMap (PPM)|*.ppm|Portable GreyMap (PGM)|*.pgm"
       "|Portable Bitmap (PBM)|*.pbm|JPEG2000 (JP2)|*.jp2|JPEG2000 Code Stream (J2K)|*.j2k"
       "|Multipage PCX (DCX)|*.dcx";
  return f;
}

// ---- the common base ----------------------------------------------------------------

// The hook procedure and the window procedure that routes the bound hook
// window's messages to its dialog object.
struct TVQDialogHooks {
  // Takes the object TaskModalDialog registered and clears g_creating so no other window binds it.
  // The object goes into DWLP_USER and Proc replaces the window procedure, with the old one kept
  // for CallDefault. WM_INITDIALOG is replayed because the hook received it before the
  // subclassing.
  static void Bind(HWND hwnd, WPARAM wp, LPARAM lp) {
    TVQCommonDialog* d = g_creating;
    if (!d) return;
    g_creating = nullptr;
    d->handle_ = hwnd;
    SetWindowLongPtr(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(d));
    d->defWndProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
    Proc(hwnd, WM_INITDIALOG, wp, lp);
  }

  // Returning 0 leaves the dialog's own handling in place. The hook window is a child, so centring
  // acts on its parent, the visible dialog.
  static UINT_PTR Explorer(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
      Bind(hwnd, wp, lp);
    } else if (msg == WM_NOTIFY && reinterpret_cast<OFNOTIFY*>(lp)->hdr.code == CDN_INITDONE) {
      Centre(GetParent(hwnd));
    }
    return 0;
  }

  // Across the screen and a third of the way down, as the library's dialogs
  // always stood.
  static void Centre(HWND dialog) {
    RECT r{};
    if (!dialog || !GetWindowRect(dialog, &r)) return;
    // For a 1920x1080 screen and a 600x400 dialog this gives x 660 and y 226.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - r.Width()) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - r.Height()) / 3;
    // The platform's dialog is a form that would centre itself again when
    // shown; it keeps this place instead.
    if (auto* form = dynamic_cast<TCustomForm*>(FindControl(dialog))) {
      form->SetPosition(poDesigned);
      form->SetBounds(x, y, r.Width(), r.Height());
    } else {
      SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages before binding have no object and go to DefWindowProc. Exceptions from WndProc go
    // to the application's handler rather than through the platform's callback.
    auto* d = reinterpret_cast<TVQCommonDialog*>(GetWindowLongPtr(hwnd, DWLP_USER));
    if (!d) return DefWindowProc(hwnd, msg, wp, lp);
    TMessage m;
    m.Msg = msg;
    m.WParam = wp;
    m.LParam = lp;
    try {
      d->WndProc(m);
    } catch (...) {
      if (Application) Application->HandleException(d);
    }
    return m.Result;
  }
};

TVQCommonDialog::TVQCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
TVQCommonDialog::~TVQCommonDialog() {
  // Keeps the hook from binding a destroyed object if this one never got its window.
  if (g_creating == this) g_creating = nullptr;
}

// handle_ is the hook's child window; CDM_ messages go to its parent.
HWND TVQCommonDialog::DialogWindow() const { return handle_ ? GetParent(handle_) : nullptr; }

void TVQCommonDialog::CallDefault(TMessage& Message) {
  // Forwards only while bound and alive; otherwise Result keeps what the caller set.
  if (handle_ && defWndProc_ && IsWindow(handle_))
    Message.Result = CallWindowProc(defWndProc_, handle_, Message.Msg, Message.WParam, Message.LParam);
}

void TVQCommonDialog::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_INITDIALOG:
      DoShow();
      Message.Result = 0;
      return;
    // Default handling runs before OnClose.
    case WM_DESTROY:
      CallDefault(Message);
      DoClose();
      return;
    case WM_NCDESTROY:
      CallDefault(Message);
      // WM_NCDESTROY is the window's last message. Clearing handle_ makes FileName and FilterIndex
      // read the stored values again.
      handle_ = nullptr;
      return;
    default:
      CallDefault(Message);
  }
}

bool TVQCommonDialog::MessageHook(TMessage& Message) {
  // Answered only with a nonzero HelpContext; true marks the message handled.
  static const UINT helpMessage = RegisterWindowMessage("commdlg_help");
  if (Message.Msg != helpMessage || HelpContext == 0) return false;
  if (Application) Application->HelpContext(HelpContext);
  return true;
}

// The active window is remembered and the main window hooked for the help message. restore runs on
// both return and exception, so g_creating, handle_ and the hook never outlive the call.
BOOL TVQCommonDialog::TaskModalDialog(TDialogFunc DialogFunc, OPENFILENAME& DialogData) {
  HWND active = GetActiveWindow();
  TWindowHook hook(this, &TVQCommonDialog::MessageHook);
  if (Application) Application->HookMainWindow(hook);
  auto restore = [&] {
    g_creating = nullptr;
    handle_ = nullptr;
    if (Application) Application->UnhookMainWindow(hook);
    if (active && IsWindow(active)) SetActiveWindow(active);
  };
  g_creating = this;
  BOOL result = FALSE;
  try {
    result = DialogFunc(&DialogData);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

void TVQCommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}

void TVQCommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

// ---- the open dialog -----------------------------------------------------------------

TOpenPictoraDialog::TOpenPictoraDialog(TComponent* AOwner)
    : TVQCommonDialog(AOwner), files_(std::make_unique<TStringList>()) {
  // Runs for each construction, before any dialog can use the templates.
  RegisterPictoraTemplates();
  UpdateGifFormatProcs();
  Filter = BuildPictoraFilter(false, AddAviFilter, ExtraFilter, MsgLanguage);
  pane_ = CreatePreviewPane(*this);
  pane_->SetCaptions(MsgLanguage);
}

TOpenPictoraDialog::~TOpenPictoraDialog() = default;

void TOpenPictoraDialog::SetPreviewPane(std::unique_ptr<TVQPreviewPane> pane) {
  if (!pane) return;
  // The new pane inherits the old one's zoom filter; a null pane is ignored, so pane_ stays set.
  pane->SetZoomFilter(pane_->ZoomFilter());
  pane_ = std::move(pane);
}

std::string TOpenPictoraDialog::FileName() const {
  // While open, the name comes live from the dialog; otherwise it is the stored one.
  return Handle() ? QueryDialog(DialogWindow(), CDM_GETFILEPATH) : fileName_;
}

int TOpenPictoraDialog::FilterIndex() const { return Handle() ? currentFilterIndex_ : filterIndex_; }

void TOpenPictoraDialog::SetInitialDir(const std::string& v) {
  // A trailing '/' is dropped, as "C:/pics/" becomes "C:/pics"; a lone "/" stays.
  initialDir_ = v.size() > 1 && v.back() == '/' ? v.substr(0, v.size() - 1) : v;
}

void TOpenPictoraDialog::SetAlwaysAnimate(bool v) {
  // Turning it on forces ShowAllFrames; turning it off leaves that setting as it is.
  alwaysAnimate_ = v;
  if (v) ShowAllFrames = true;
}

void TOpenPictoraDialog::SetPreviewBorderStyle(TVQDBorderStyle v) {
  borderStyle_ = v;
  pane_->SetBorderStyle(v);
}

bool TOpenPictoraDialog::Execute() {
  templateName_ = kVQTemplate;
  previewActive_ = true;
  pane_->SetCaptions(MsgLanguage);
  pane_->SetPreviewCheckVisible(true);
  if (AutoSetFilter) Filter = BuildPictoraFilter(false, AddAviFilter, ExtraFilter, MsgLanguage);
  return DoExecute(GetOpenFileName) != FALSE;
}

BOOL TOpenPictoraDialog::DoExecute(TDialogFunc DialogFunc) {
  pane_->SetPlayButtonVisible(!alwaysAnimate_);
  SelectedFrame = 0;
  files_->Clear();

  const std::string filter = ZeroSeparated(Filter);
  // Index 0 is taken from the stored name, so "a.png" opens on the PNG pair, or on pair 1 without
  // a match.
  if (filterIndex_ == 0) filterIndex_ = FilterIndexFromName(Filter, fileName_);
  // The platform shows the first pair for an index beyond the last; so does
  // everything that follows the shown pair.
  currentFilterIndex_ = filterIndex_ >= 1 && filterIndex_ <= PairCount(Filter) ? filterIndex_ : 1;
  currentPattern_.clear();

  const bool multi = (Options & OptionBit(ofAllowMultiSelect)) != 0;
  // The buffer starts with the stored name, then NULs; the extra 2 leave room for the double NUL
  // that ends a name list.
  std::vector<char> names(fileName_.size() + (multi ? kMultiNameRoom : kNameRoom) + 2, '\0');
  std::copy(fileName_.begin(), fileName_.end(), names.begin());

  OPENFILENAME ofn;
  ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = DWORD(currentFilterIndex_);
  ofn.lpstrFile = names.data();
  ofn.nMaxFile = DWORD(names.size());
  ofn.lpstrInitialDir = initialDir_.empty() ? nullptr : initialDir_.c_str();
  ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
  ofn.Flags = OFN_ENABLEHOOK;
  // Each set option adds its flag. The toggle then leaves the explorer style on unless the option
  // in its slot was set.
  for (int o = ofReadOnly; o <= ofForceShowHidden; ++o)
    if (Options & OptionBit(TOpenOption(o))) ofn.Flags |= kOptionFlags[o];
  ofn.Flags ^= OFN_EXPLORER;

  std::string defExt = DefaultExt;
  // With the old style and no DefaultExt, the stored name's extension without its dot is used.
  if (defExt.empty() && !(ofn.Flags & OFN_EXPLORER)) {
    defExt = ExtractFileExt(fileName_);
    if (!defExt.empty()) defExt.erase(0, 1);
  }
  // Otherwise the shown pair's first plain extension is used, as "*.png" gives ".png".
  if (defExt.empty()) defExt = PatternExtension(FilterPattern(Filter, currentFilterIndex_));
  ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();

  ofn.lpfnHook = &TVQDialogHooks::Explorer;
  if (!templateName_.empty()) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = templateName_.c_str();
  }
  // The owner is the application window, or else the nearest owner that is a windowed control with
  // a handle.
  if (Application) {
    ofn.hwndOwner = Application->Handle();
  } else {
    for (TComponent* c = Owner(); c; c = c->Owner())
      if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) {
        ofn.hwndOwner = w->Handle();
        break;
      }
  }
  if (!ShowPlacesBar) ofn.FlagsEx |= OFN_EX_NOPLACESBAR;

  BOOL result = TaskModalDialog(DialogFunc, ofn);
  // On cancel or failure, Options, the stored name and the stored index stay unchanged.
  if (!result) return result;
  ReadNames(ofn);
  auto setOption = [&](TOpenOption o, bool on) { Options = on ? Options | OptionBit(o) : Options & ~OptionBit(o); };
  // Only these two options are reported back, and the chosen pair becomes the stored index.
  setOption(ofReadOnly, (ofn.Flags & OFN_READONLY) != 0);
  setOption(ofExtensionDifferent, (ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0);
  filterIndex_ = int(ofn.nFilterIndex);
  return result;
}

void TOpenPictoraDialog::ReadNames(const OPENFILENAME& ofn) {
  files_->Clear();
  for (const std::string& path : FileDialogResultPaths(ofn)) files_->Add(path);
  // The first path becomes the stored name.
  fileName_ = files_->Strings(0);
}

void TOpenPictoraDialog::WndProc(TMessage& Message) {
  // The pane is placed at CDN_INITDONE, once the standard controls exist.
  if (Message.Msg == WM_INITDIALOG) {
    // Swallowed, so the base class fires no OnShow before the standard controls exist.
    Message.Result = 0;
    return;
  }
  if (Message.Msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<OFNOTIFY*>(Message.LParam);
    switch (n->hdr.code) {
      case CDN_INITDONE:
        currentPattern_ = FilterPattern(Filter, currentFilterIndex_);
        DoShow();
        break;
      case CDN_SELCHANGE:
        DoSelectionChange();
        break;
      case CDN_FOLDERCHANGE:
        DoFolderChange();
        break;
      case CDN_TYPECHANGE: {
        // The platform's structure already holds the newly chosen pair.
        const int index = int(n->lpOFN->nFilterIndex);
        currentPattern_ = FilterPattern(Filter, index);
        // A pattern with wildcards gives no extension, and the dialog then
        // appends none.
        const std::string ext = PatternExtension(currentPattern_);
        SendMessage(DialogWindow(), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(ext.c_str()));
        // The type-change event fires only on a real change of pair.
        if (index != currentFilterIndex_) {
          currentFilterIndex_ = index;
          DoTypeChange();
        }
        break;
      }
      case CDN_FILEOK: {
        const std::string kept = fileName_;
        // Names are read so OnCanClose can see the choice, then cleared; DoExecute reads them
        // again after success.
        ReadNames(*n->lpOFN);
        bool canClose = true;
        DoCanClose(canClose);
        files_->Clear();
        if (!canClose) {
          // The refused name is no choice: the stored one stays.
          fileName_ = kept;
          Message.Result = 1;
          // A nonzero DWLP_MSGRESULT on the hook window keeps the dialog open.
          SetWindowLongPtr(Handle(), DWLP_MSGRESULT, 1);
          return;
        }
        break;
      }
      default:
        break;
    }
  }
  TVQCommonDialog::WndProc(Message);
}

TRect TOpenPictoraDialog::GetStaticRect() const {
  RECT client{};
  if (!Handle() || !GetClientRect(Handle(), &client)) return TRect{};
  const TFileDialogTemplate t = PictoraTemplate(templateName_);
  // An unknown template leaves the whole client area.
  if (t.Width == 0) return client;
  // The platform keeps the area right of and below the placeholder as the
  // template has it and gives the standard controls the rest.
  return Rect(t.Placeholder.Left, t.Placeholder.Top, client.Right - (t.Width - t.Placeholder.Right),
              client.Bottom - (t.Height - t.Placeholder.Bottom));
}

// Forwards to the pane.
void TOpenPictoraDialog::ApplyZoom() { pane_->ApplyZoom(); }

void TOpenPictoraDialog::DoShow() {
  RECT client{};
  GetClientRect(Handle(), &client);
  // The pane goes into the hook child window, within the area GetStaticRect leaves free.
  pane_->Place(Handle(), client, GetStaticRect(), previewActive_, ExtendedDialog);
  TVQCommonDialog::DoShow();
}

void TOpenPictoraDialog::DoClose() {
  TVQCommonDialog::DoClose();
  // OnClose runs before the pane is cleared.
  pane_->Clear();
}

void TOpenPictoraDialog::DoCanClose(bool& CanClose) {
  if (OnCanClose) OnCanClose(this, CanClose);
}

void TOpenPictoraDialog::DoSelectionChange() {
  // Previews only while the preview is active, using the live name.
  if (previewActive_) pane_->Preview(FileName());
  if (OnSelectionChange) OnSelectionChange(this);
}

void TOpenPictoraDialog::DoFolderChange() {
  if (OnFolderChange) OnFolderChange(this);
}

void TOpenPictoraDialog::DoTypeChange() {
  if (OnTypeChange) OnTypeChange(this);
}

// ---- the save dialog -----------------------------------------------------------------

TSavePictoraDialog::TSavePictoraDialog(TComponent* AOwner) : TOpenPictoraDialog(AOwner) {
  // The save dialog starts with a fixed list, ahead of any AutoSetFilter rebuild.
  Filter = DefaultSaveFilter();
}

void TSavePictoraDialog::SetAttachedPictoraIO(TComponent* v) {
  // Null or the same component is ignored. A link is made for the component or, failing that,
  // taken from the component itself; an unsupported component leaves the old attachment.
  if (!v || v == attached_) return;
  std::unique_ptr<IVQSaveParamsLink> made = MakeSaveParamsLink(v);
  IVQSaveParamsLink* link = made ? made.get() : dynamic_cast<IVQSaveParamsLink*>(v);
  if (!link) return;
  if (attached_) attached_->RemoveFreeNotification(this);
  attached_ = v;
  ownLink_ = std::move(made);
  // The free notification lets Notification drop the pointer when the component goes.
  attached_->FreeNotification(this);
  TMsgLanguage language;
  if (link->SaveParamsLanguage(language)) MsgLanguage = language;
}

void TSavePictoraDialog::Notification(TComponent* AComponent, TOperation Operation) {
  TOpenPictoraDialog::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == attached_) {
    attached_ = nullptr;
    ownLink_.reset();
  }
}

bool TSavePictoraDialog::Execute() {
  // Returns false without showing anything when the link has nothing to save.
  if (IVQSaveParamsLink* link = Link(); link && link->SaveParamsEmpty()) return false;
  previewActive_ = (ExOptions & SaveDlgBit(sdShowPreview)) != 0;
  templateName_ = previewActive_ ? kVQTemplate : kVQTemplateNoPicture;
  if (AutoSetFilter) {
    Filter = BuildPictoraFilter(true, AddAviFilter, ExtraFilter, MsgLanguage);
    // The caller cannot know the pairs of a built filter: a name to save
    // under opens on its own format's pair. A filter of the caller's own
    // keeps the index it chose.
    if (const int pair = FilterPairOfName(Filter, TOpenPictoraDialog::FileName()); pair > 0) SetFilterIndex(pair);
  }
  // The advanced button moves left when the places bar is hidden.
  const TRect advanced = ShowPlacesBar ? Bounds(474, 0, 75, 23) : Bounds(333, 0, 75, 23);
  PreviewPane()->SetAdvancedButton((ExOptions & SaveDlgBit(sdShowAdvanced)) != 0, advanced,
                                   [this](TObject* sender) { AdvancedClick(sender); });
  PreviewPane()->SetCaptions(MsgLanguage);
  PreviewPane()->SetPreviewCheckVisible(previewActive_);
  // What the advanced button may change goes back when the user cancels,
  // or when the dialog fails.
  std::unique_ptr<TVQSaveParamsBackup> backup = Link() ? Link()->BackupSaveParams() : nullptr;
  auto restore = [&] {
    if (backup && Link()) Link()->RestoreSaveParams(*backup);
  };
  UpdateAdvanced();
  BOOL result = FALSE;
  try {
    result = DoExecute(GetSaveFileName);
  } catch (...) {
    restore();
    throw;
  }
  if (!result) restore();
  // A name without extension takes the chosen pair's; an empty one stays
  // empty.
  const std::string name = TOpenPictoraDialog::FileName();
  // For example, "scan" with pair "*.png" becomes "scan.png"; a wildcard pattern adds nothing.
  if (!ExtractFileName(name).empty() && ExtractFileExt(name).empty())
    SetFileName(name + PatternExtension(CurrentPattern()));
  return result != FALSE;
}

TVQNameFormat TSavePictoraDialog::NameFormat() const {
  auto lookUp = [](std::string ext) {
    ext = LowerCase(ext);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    const TVQFormatInfo* row = FormatInfoByExtension(ext);
    return row ? TVQNameFormat{row->FileType, row->DialogPages} : TVQNameFormat{};
  };
  std::string ext = ExtractFileExt(FileName());
  // The name's extension comes first, then DefaultExt. Failing both, the shown pattern's last
  // extension is used, so "*.jpg;*.jpeg" looks up ".jpeg".
  TVQNameFormat f = lookUp(ext.empty() ? DefaultExt : ext);
  if (f.DialogPages == 0 && !CurrentPattern().empty()) {
    const std::string& pattern = CurrentPattern();
    f = lookUp(pattern.substr(pattern.rfind('.') == std::string::npos ? pattern.size() : pattern.rfind('.')));
  }
  return f;
}

void TSavePictoraDialog::UpdateAdvanced() {
  const TVQNameFormat f = NameFormat();
  if (IVQSaveParamsLink* link = Link()) link->SaveFormatChanged(f.FileType);
  // The button is enabled only for formats that have dialog pages.
  PreviewPane()->SetAdvancedEnabled(f.DialogPages != 0);
}

void TSavePictoraDialog::AdvancedClick(TObject*) {
  const TVQNameFormat f = NameFormat();
  // Formats without pages open nothing.
  if (f.DialogPages == 0) return;
  if (IVQSaveParamsLink* link = Link()) link->ShowSaveParams(f.FileType, f.DialogPages);
}

// Only the last extension is replaced: "shots/a.b.jpg" with pair "*.png" becomes "shots/a.b.png",
// and "notes" becomes "notes.png". A wildcard pattern or an empty name leaves the text alone.
void TSavePictoraDialog::UpdateExtension() {
  const std::string ext = PatternExtension(CurrentPattern());
  const std::string text = QueryDialog(DialogWindow(), CDM_GETSPEC);
  const std::string name = ExtractFileName(text);
  if (ext.empty() || name.empty()) return;
  // Only the last extension of the name changes; its folder part and any
  // other dots stay as typed.
  const std::string kept = ExtractFilePath(text) + name.substr(0, name.size() - ExtractFileExt(name).size());
  const std::string now = kept + ext;
  // Writes the new text into the dialog's name box.
  SendMessage(DialogWindow(), CDM_SETCONTROLTEXT, WPARAM(kFileDlgIdName), reinterpret_cast<LPARAM>(now.c_str()));
}

void TSavePictoraDialog::DoTypeChange() {
  // The extension is updated before the advanced button's state and before the caller's event.
  UpdateExtension();
  UpdateAdvanced();
  TOpenPictoraDialog::DoTypeChange();
}
