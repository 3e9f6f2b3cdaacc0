#include "app/pages/uSmooth_Form.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

#include "app/main/uMain.h"
#include "app/main/uMain_History.h"
#include "app/pixels/BitmapRows.h"
#include "app/pixels/uSmooth.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/graphics/Bitmap.h"
#include "platform/rtl/compute/ParallelRows.h"
#include "platform/rtl/compute/PictureMemory.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/ui/controls/ComCtrls.h"
#include "platform/ui/forms/Screen.h"
#include "platform/ui/controls/StdCtrls.h"
#include "platform/user/input/MessageQueue.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/controls/SkinCtrls_Slider.h"

namespace {

constexpr int kSmoothToolHeight = 116;
// Rows of the amount box, and the value labels' width at the right.
constexpr int kRowTop = 20, kRowStep = 28, kRowHeight = 22;
constexpr int kValueWidth = 28;
constexpr int kSliderLeft = 48;
// The sliders' settings when the step is entered: the first pass's.
constexpr int kFirstFine = 0, kFirstMid = 40, kFirstRough = 50, kFirstRadius = 10;

void SetPageFont(TFont* f) {
  f->SetName("宋体");
  f->SetHeight(-12);
  f->SetCharset(GB2312_CHARSET);
}

TspSkinStdLabel* MakeLabel(TComponent* owner, TWinControl* parent, const std::string& name, const std::string& caption,
                           int left, int top) {
  auto* l = new TspSkinStdLabel(owner);
  l->SetName(name);
  l->SetParent(parent);
  l->SkinDataName() = "stdlabel";
  SetPageFont(l->DefaultFont());
  l->SetTransparent(true);
  l->SetAutoSize(false);
  l->SetLayout(tlCenter);
  l->SetBounds(left, top, 44, kRowHeight);
  l->SetCaption(caption);
  return l;
}

TspSkinSlider* MakeSlider(TComponent* owner, TWinControl* parent, const std::string& name, int lo, int hi, int value,
                          int top, int width) {
  auto* s = new TspSkinSlider(owner);
  s->SetName(name);
  s->SetParent(parent);
  s->SetSkinDataName("slider");
  s->SetIncrement(1);
  s->SetRange(lo, hi);
  s->SetValue(value);
  s->SetOptions(s->Options() | soSmooth);
  s->SetTransparent(true);
  s->SetBounds(kSliderLeft, top, width, kRowHeight);
  s->SetAnchors(akLeft | akTop | akRight);
  return s;
}

// Paints whatever waits to be painted, and shows it, taking no input or
// timer message from the queue: a long pass keeps its window drawn while
// nothing can act on the page under it.
void PaintPending() {
  MSG m;
  while (PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&m);
}

// Drives the bar through a pass over `rows` rows: its maximum is the row
// count and its position the rows done, shown at each 16th of the pass.
// Moving and painting it for every row cost as much as the whole blend of a
// 12-megapixel photo, and each paint stops all threads but the calling one.
constexpr int kPaintSteps = 16;

RowProgress BarProgress(TProgressBar* bar, int rows) {
  if (!bar) return {};
  bar->SetMax(std::max(1, rows));
  return [bar, shown = -1](int done, int total) mutable {
    const int step = int(std::int64_t(done) * kPaintSteps / std::max(1, total));
    if (step == shown) return;
    shown = step;
    bar->SetPosition(done);
    PaintPending();
  };
}

}  // namespace

// ---- The first pass ----------------------------------------------------------------------------

TSmoothFirstPass::TSmoothFirstPass(const TBitmap& picture) {
  Source = std::make_unique<TBitmap>();
  Source->ShareFrom(picture);
  // Noted here: the pass's thread uses Source from now on.
  const TBitmap& source = *Source;
  pixels_ = source.ScanLine(0);
  width_ = source.Width();
  height_ = source.Height();
  // Every pixel of both is written by the pass: kept memory is not cleared
  // for it first.
  Smoothing = BitmapToBeWritten(Source->Width(), Source->Height());
  Blend = BitmapToBeWritten(Source->Width(), Source->Height());
  Back();
  thread_ = std::thread([this] { Run(); });
}

TSmoothFirstPass::~TSmoothFirstPass() {
  if (thread_.joinable()) thread_.join();
  if (backing_.joinable()) backing_.join();
}

namespace {
// Pictures from this size on are mappings whose pages the pass would fault
// in as it writes them.
constexpr std::int64_t kSmoothBackFrom = std::int64_t(8) << 20;
}  // namespace

void TSmoothFirstPass::Back() {
  const int height = Source->Height();
  const std::size_t bytes = std::size_t(Smoothing->RowBytes()) * std::size_t(height);
  // On one core the helper's faults take the pass's own time, and each of
  // its calls holds the memory map the pass's first allocations wait for.
  if (std::int64_t(bytes) < kSmoothBackFrom || ParallelThreadCount() <= 1) return;
  // A helper thread has the system back both pictures from their bottom
  // rows while the pass writes from the top: populating changes no byte.
  // Fresh pages cost more than the pass's own work on this kind of machine.
  struct TBlock {
    void* start;
    std::size_t bytes;
  };
  auto blockOf = [&](TBitmap& b) { return TBlock{b.ScanLine(height - 1), bytes}; };
  const TBlock blocks[2] = {blockOf(*Smoothing), blockOf(*Blend)};
  try {
    backing_ = std::thread([blocks] {
      for (const TBlock& b : blocks) PopulatePictureMemory(b.start, b.bytes);
    });
  } catch (const std::system_error&) {
    // No thread: the pass faults the pages in itself.
  }
}

void TSmoothFirstPass::Run() {
  try {
    SmoothAndBlendInto(
        Source.get(), kFirstRadius, kFirstFine, kFirstRough, kFirstMid,
        [this](int done, int total) {
          {
            const std::lock_guard<std::mutex> hold(lock_);
            done_ = done;
            total_ = total;
          }
          told_.notify_one();
        },
        Smoothing.get(), Blend.get());
  } catch (...) {
    failure_ = std::current_exception();
  }
  {
    const std::lock_guard<std::mutex> hold(lock_);
    over_ = true;
  }
  told_.notify_one();
}

void TSmoothFirstPass::Wait(const RowProgress& progress) {
  int told = 0;
  for (bool over = false; !over;) {
    int done = 0, total = 0;
    {
      std::unique_lock<std::mutex> hold(lock_);
      told_.wait(hold, [&] { return over_ || done_ != told; });
      done = done_, total = total_, over = over_;
    }
    if (done != told && progress) progress(done, total);
    told = done;
  }
  thread_.join();
  if (backing_.joinable()) backing_.join();
  if (failure_) std::rethrow_exception(failure_);
}

bool TSmoothFirstPass::Reads(const TBitmap& picture) const {
  return picture.PixelFormat() == pf24bit && picture.Width() == width_ && picture.Height() == height_ &&
         picture.ScanLine(0) == pixels_;
}

std::unique_ptr<TSmoothFirstPass> StartFirstSmoothing(TBitmap* picture) {
  if (!picture || picture->Empty() || picture->PixelFormat() != pf24bit) return nullptr;
  try {
    return std::make_unique<TSmoothFirstPass>(*picture);
  } catch (const std::exception&) {
    // No memory or no thread now: the page smooths once it is shown, and
    // tells the failure there if it is still one.
    return nullptr;
  }
}

TFrm_Smooth::TFrm_Smooth(TComponent* AOwner) : TStepPage(AOwner) {
  BeginLayout();
  SetName("Frm_Smooth");
  BuildCommonLayout("细节优化", {"帮助", "调节各项参数即可进行不同程度的平滑处理。"}, kDefaultHelpHeight);

  Pnl_Tool2 = new TPanel(this);
  Pnl_Tool2->SetName("Pnl_Tool2");
  Pnl_Tool2->SetParent(this);
  Pnl_Tool2->SetCaption("");
  Pnl_Tool2->SetBevelOuter(bvLowered);
  Pnl_Tool2->SetParentFont(false);
  SetPageFont(Pnl_Tool2->Font());
  Pnl_Tool2->SetHeight(kSmoothToolHeight);
  Pnl_Tool2->SetAlign(alBottom);
  // A first width for the anchors to keep to; FormResize sets the real one.
  const int box = 300;

  GB_Range = new TGroupBox(this);
  GB_Range->SetName("GB_Range");
  GB_Range->SetParent(Pnl_Tool2);
  GB_Range->SetCaption("平滑幅度");
  GB_Range->SetBounds(4, 2, box, kSmoothToolHeight - 6);
  struct TRow {
    TspSkinStdLabel** label;
    const char* name;
    const char* caption;
    TspSkinSlider** slider;
    const char* sliderName;
    int value;
    TspSkinStdLabel** valueLabel;
    const char* valueName;
  } rows[] = {
      {&Lbl_Fine, "Lbl_Fine", "精细：", &Slider_Fine, "Slider_Fine", kFirstFine, &Lbl_FineValue, "Lbl_FineValue"},
      {&Lbl_Mid, "Lbl_Mid", "中等：", &Slider_Mid, "Slider_Mid", kFirstMid, &Lbl_MidValue, "Lbl_MidValue"},
      {&Lbl_Rough, "Lbl_Rough", "粗糙：", &Slider_Rough, "Slider_Rough", kFirstRough, &Lbl_RoughValue,
       "Lbl_RoughValue"},
  };
  int top = kRowTop;
  for (const TRow& r : rows) {
    *r.label = MakeLabel(this, GB_Range, r.name, r.caption, 8, top);
    *r.slider = MakeSlider(this, GB_Range, r.sliderName, 0, 100, r.value, top, box - kSliderLeft - kValueWidth - 10);
    *r.valueLabel = MakeLabel(this, GB_Range, r.valueName, std::to_string(r.value), box - kValueWidth - 6, top);
    (*r.valueLabel)->SetWidth(kValueWidth);
    (*r.valueLabel)->SetAnchors(akTop | akRight);
    top += kRowStep;
  }

  GB_Radius = new TGroupBox(this);
  GB_Radius->SetName("GB_Radius");
  GB_Radius->SetParent(Pnl_Tool2);
  GB_Radius->SetCaption("平滑半径");
  GB_Radius->SetBounds(box + 12, 2, box, 52);
  Slider_Radius =
      MakeSlider(this, GB_Radius, "Slider_Radius", 5, 50, kFirstRadius, kRowTop, box - kSliderLeft - kValueWidth - 10);
  Slider_Radius->SetLeft(8);
  Slider_Radius->SetWidth(box - 8 - kValueWidth - 10);
  Lbl_RadiusValue =
      MakeLabel(this, GB_Radius, "Lbl_RadiusValue", std::to_string(kFirstRadius), box - kValueWidth - 6, kRowTop);
  Lbl_RadiusValue->SetWidth(kValueWidth);
  Lbl_RadiusValue->SetAnchors(akTop | akRight);

  Lbl_Progress = MakeLabel(this, Pnl_Tool2, "Lbl_Progress", "当前进度：", box + 12, 60);
  Lbl_Progress->SetWidth(120);
  ProgressBar = new TProgressBar(this);
  ProgressBar->SetName("ProgressBar");
  ProgressBar->SetParent(Pnl_Tool2);
  ProgressBar->SetSmooth(true);
  ProgressBar->SetStep(1);
  ProgressBar->SetBounds(box + 12, 84, box, 18);

  Slider_Fine->OnChange = [this](TObject* s) { Slider_FineChange(s); };
  Slider_Mid->OnChange = [this](TObject* s) { Slider_MidChange(s); };
  Slider_Rough->OnChange = [this](TObject* s) { Slider_RoughChange(s); };
  Slider_Radius->OnChange = [this](TObject* s) { Slider_RadiusChange(s); };
  for (TspSkinSlider* s : {Slider_Fine, Slider_Mid, Slider_Rough})
    s->OnChanged = [this](TObject* sender) { Slider_FineChanged(sender); };
  Slider_Radius->OnChanged = [this](TObject* s) { Slider_RadiusChanged(s); };

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnResize = [this](TObject* s) { FormResize(s); };
  EndLayout();
}

TFrm_Smooth::~TFrm_Smooth() {
  // The destroy handler needs this class's members, which are gone by the
  // time the base destructor would call it.
  OnDestroy = nullptr;
  if (created_) FormDestroy(this);
}

void TFrm_Smooth::FormCreate(TObject*) {
  created_ = true;
  SmoothSource.reset();
  if (WorkImage && !WorkImage->Empty()) {
    // The picture's own pixels, shared until either side writes: the step
    // only reads them.
    auto copy = std::make_unique<TBitmap>();
    if (WorkImage->PixelFormat() == pf24bit) {
      copy->ShareFrom(*WorkImage);
    } else {
      copy->Assign(WorkImage.get());
      copy->SetPixelFormat(pf24bit);
    }
    SmoothSource = std::move(copy);
  }
  SmoothResult.reset();
  SourceRows.reset();
  firstPass_.reset();
  // Entry 0: the picture before smoothing, kept in memory as well while it
  // shares SmoothSource's pixels, so an undo to it reads no file; its file
  // is written behind the user's back, and then serves as the source.
  HistoryKeep(WorkImage.get(), true);
  if (History) History->SetOnWritten([this] { KeepSourceInItsFile(); });
}

void TFrm_Smooth::FormDestroy(TObject*) {
  created_ = false;
  if (History) History->SetOnWritten(nullptr);
  firstPass_.reset();
  SmoothSource.reset();
  SmoothResult.reset();
  SourceRows.reset();
  HistoryClear();
}

void TFrm_Smooth::FormResize(TObject* Sender) {
  if (!Pnl_Tool2 || !GB_Range) return;
  const int w = (Pnl_Tool2->Width() - 16) / 2;
  GB_Range->SetWidth(w);
  GB_Radius->SetWidth(w);
  GB_Radius->SetLeft(w + 12);
  Lbl_Progress->SetLeft(GB_Radius->Left());
  ProgressBar->SetLeft(GB_Radius->Left());
  ProgressBar->SetWidth(GB_Radius->Width());
  TStepPage::FormResize(Sender);
}

void TFrm_Smooth::Slider_FineChange(TObject*) { Lbl_FineValue->SetCaption(IntToStr(Slider_Fine->Value())); }
void TFrm_Smooth::Slider_MidChange(TObject*) { Lbl_MidValue->SetCaption(IntToStr(Slider_Mid->Value())); }
void TFrm_Smooth::Slider_RoughChange(TObject*) { Lbl_RoughValue->SetCaption(IntToStr(Slider_Rough->Value())); }
void TFrm_Smooth::Slider_RadiusChange(TObject*) { Lbl_RadiusValue->SetCaption(IntToStr(Slider_Radius->Value())); }

// Marks a pass as running for its length: the history's listener must not
// let go of the source the pass reads.
struct TSmoothPassGuard {
  explicit TSmoothPassGuard(TFrm_Smooth* p) : page(p), was(std::exchange(p->passRunning_, true)) {}
  ~TSmoothPassGuard() { page->passRunning_ = was; }
  TSmoothPassGuard(const TSmoothPassGuard&) = delete;
  TSmoothPassGuard& operator=(const TSmoothPassGuard&) = delete;
  TFrm_Smooth* page;
  bool was;
};

bool TFrm_Smooth::RunFirstPass() {
  if (!SmoothSource) return false;
  const std::unique_ptr<TSmoothFirstPass> pass = std::move(firstPass_);
  if (!pass || !pass->Reads(*SmoothSource) || Slider_Radius->Value() != kFirstRadius ||
      Slider_Fine->Value() != kFirstFine || Slider_Mid->Value() != kFirstMid || Slider_Rough->Value() != kFirstRough) {
    RunSmoothing(this);
  } else {
    TScreenCursorGuard hourglass(crHourGlass);
    const TSmoothPassGuard running(this);
    // A failed pass leaves no smoothing to blend with: the radius smooths anew.
    SmoothResult.reset();
    pass->Wait(BarProgress(ProgressBar, SmoothSource->Height()));
    SmoothResult = std::move(pass->Smoothing);
    WorkImage = std::move(pass->Blend);
  }
  // The picture before goes to its file when the history's thread has
  // written it (the history tells the page), not at the user's first change;
  // the result is not held back for that write. A change waits for it first
  // (ApplySliders), so the step holds its two pictures, not three, when the
  // user acts.
  KeepSourceInItsFile();
  return true;
}

void TFrm_Smooth::KeepSourceInItsFile() {
  // Before the first pass the source is read from memory, which the shown
  // picture shares anyway.
  if (!SmoothSource || !SmoothResult || passRunning_ || !History) return;
  std::unique_ptr<TEntryRows> rows = History->OpenRows(0);
  if (!rows || rows->Width() != SmoothSource->Width() || rows->Height() != SmoothSource->Height()) return;
  SourceRows = std::move(rows);
  SmoothSource.reset();
  // The entry's pixels leave memory too, unless the shown picture shares them.
  History->Collect();
}

std::unique_ptr<TBitmap> TFrm_Smooth::SourcePicture() const {
  if (SmoothSource) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(SmoothSource.get());
    return copy;
  }
  if (!SourceRows) return nullptr;
  auto copy = std::make_unique<TBitmap>(SourceRows->Width(), SourceRows->Height(), pf24bit);
  try {
    SourceRows->ReadInto(copy.get());
  } catch (const Exception&) {
    return nullptr;
  }
  return copy;
}

void TFrm_Smooth::Slider_FineChanged(TObject*) {
  if (!HasSource()) return;
  RunForLatestValue([this] { ApplySliders(); });
}

void TFrm_Smooth::Slider_RadiusChanged(TObject*) {
  if (!HasSource()) return;
  // Kept until the work runs: an amount change queued after it must not
  // blend with the smoothing of the radius before.
  radiusChanged_ = true;
  RunForLatestValue([this] { ApplySliders(); });
}

void TFrm_Smooth::ApplySliders() {
  if (!HasSource()) return;
  // Over the pass, the display copy and the history's entry.
  TScreenCursorGuard hourglass(crHourGlass);
  // The last result's entry lets go of its picture, which the change writes
  // into, and the picture before leaves memory for its file (their writes
  // waited for if still under way): else a third and a fourth picture.
  HistoryLetGo();
  KeepSourceInItsFile();
  // A radius change that fails stays asked for: the next change smooths.
  if (radiusChanged_)
    RunSmoothing(this);
  else
    RunBlend(this);
  radiusChanged_ = false;
  ShowResult();
  KeepSourceInItsFile();
}

void TFrm_Smooth::ShowResult() {
  if (Frm_Main) Frm_Main->ShowPictureZoomed(WorkImage.get(), Image1, 0);
  // The new result takes the place of the last one, right after the picture
  // before; so after an undo back to that picture it still stays.
  if (History) History->SetIndex(0);
  HistoryKeep(WorkImage.get());
}

namespace {

// A 24-bit picture of that size whose pixels are its own: its memory can
// take a new picture in place.
bool SmoothFits(const TBitmap* b, int width, int height) {
  return b && b->PixelFormat() == pf24bit && b->Width() == width && b->Height() == height && !b->SharesPixels();
}

// The last smoothing's memory takes the next one; otherwise a new bitmap.
void SmoothKeepFitting(std::unique_ptr<TBitmap>& smoothing, int width, int height) {
  if (SmoothFits(smoothing.get(), width, height)) return;
  smoothing.reset();
  smoothing = std::make_unique<TBitmap>(width, height, pf24bit);
}

// Where the next result goes: the last result's memory once the history no
// longer holds it (not `other`, a picture the pass also uses), else a new
// bitmap in `fresh`, which becomes WorkImage when the pass has succeeded.
TBitmap* SmoothResultTarget(const TBitmap* other, int width, int height, std::unique_ptr<TBitmap>& fresh) {
  if (History) History->Collect();
  if (WorkImage.get() != other && SmoothFits(WorkImage.get(), width, height)) return WorkImage.get();
  fresh = std::make_unique<TBitmap>(width, height, pf24bit);
  return fresh.get();
}

void SmoothBlendIntoWorkImage(TFrm_Smooth* page) {
  TBitmap* source = page->SmoothSource.get();
  std::unique_ptr<TBitmap> fresh;
  TBitmap* into = SmoothResultTarget(source, source->Width(), source->Height(), fresh);
  BlendByDifferenceInto(source, page->SmoothResult.get(), page->Slider_Fine->Value(),
                        BarProgress(page->ProgressBar, source->Height()), page->Slider_Rough->Value(),
                        page->Slider_Mid->Value(), into);
  if (fresh) WorkImage = std::move(fresh);
}

}  // namespace

namespace {

// WorkImage's memory was taken by a pass that failed: it held the
// history's current entry, whose file is written (else the history would
// still share the memory and the pass would not have taken it), so the
// picture comes back from there.
void SmoothRestoreResult() {
  if (!History || !WorkImage) return;
  std::unique_ptr<TEntryRows> rows = History->OpenRows(History->Index());
  if (!rows) return;
  try {
    rows->ReadInto(WorkImage.get());
  } catch (const Exception&) {
    // The failure the caller raises tells the user already.
  }
}

// The rows of the picture before, read from its file.
SourceRowsReader SmoothFileRows(const TEntryRows& file) {
  return [&file](int first, const RowImage& rows) { file.Read(first, rows.Height, rows.Origin, rows.Stride); };
}

// The radius changed while the source waits in its file: in one pass the
// source's rows are read into the result's memory (when the history no
// longer holds it), smoothed from there into the last smoothing's memory
// and blended in place, so the step never holds a third picture.
void SmoothFromFile(TFrm_Smooth* page) {
  const TEntryRows& file = *page->SourceRows;
  const int width = file.Width(), height = file.Height();
  SmoothKeepFitting(page->SmoothResult, width, height);
  TBitmap* smoothed = page->SmoothResult.get();
  std::unique_ptr<TBitmap> fresh;
  TBitmap* source = SmoothResultTarget(smoothed, width, height, fresh);
  bool smoothing = false;
  try {
    SmoothAndBlendFromRows(SmoothFileRows(file), page->Slider_Radius->Value(), page->Slider_Fine->Value(),
                           page->Slider_Rough->Value(), page->Slider_Mid->Value(),
                           BarProgress(page->ProgressBar, height), smoothed, source, &smoothing);
  } catch (...) {
    if (!fresh) SmoothRestoreResult();
    // No half-written smoothing is left behind to blend with.
    if (smoothing) page->SmoothResult.reset();
    throw;
  }
  if (fresh) WorkImage = std::move(fresh);
}

// The blend while the source waits in its file: its rows are read into the
// result's rows and blended there.
void BlendFromFile(TFrm_Smooth* page) {
  const TEntryRows& file = *page->SourceRows;
  TBitmap* smoothed = page->SmoothResult.get();
  std::unique_ptr<TBitmap> fresh;
  TBitmap* into = SmoothResultTarget(smoothed, file.Width(), file.Height(), fresh);
  try {
    BlendByDifferenceFromRows(
        SmoothFileRows(file), smoothed, page->Slider_Fine->Value(), BarProgress(page->ProgressBar, file.Height()),
        page->Slider_Rough->Value(), page->Slider_Mid->Value(), into);
  } catch (...) {
    if (!fresh) SmoothRestoreResult();
    throw;
  }
  if (fresh) WorkImage = std::move(fresh);
}

}  // namespace

void RunSmoothing(TFrm_Smooth* page) {
  if (!page || !page->HasSource()) return;
  TScreenCursorGuard hourglass(crHourGlass);
  const TSmoothPassGuard running(page);
  if (!page->SmoothSource) return SmoothFromFile(page);
  TBitmap* source = page->SmoothSource.get();
  const int width = source->Width(), height = source->Height();
  // The last smoothing's memory takes the new one, and the last result's the
  // new blend; otherwise fresh bitmaps, whose pages the pass writes first.
  SmoothKeepFitting(page->SmoothResult, width, height);
  std::unique_ptr<TBitmap> fresh;
  TBitmap* blended = SmoothResultTarget(source, width, height, fresh);
  // One pass smooths and blends each band of rows while they are in cache.
  try {
    SmoothAndBlendInto(source, page->Slider_Radius->Value(), page->Slider_Fine->Value(), page->Slider_Rough->Value(),
                       page->Slider_Mid->Value(), BarProgress(page->ProgressBar, height), page->SmoothResult.get(),
                       blended);
  } catch (...) {
    // A pass cut short leaves no half-written smoothing behind to blend with.
    page->SmoothResult.reset();
    throw;
  }
  if (fresh) WorkImage = std::move(fresh);
}

void RunBlend(TFrm_Smooth* page) {
  if (!page || !page->HasSource()) return;
  // Without a smoothed picture there is nothing to blend with yet.
  if (!page->SmoothResult) return RunSmoothing(page);
  TScreenCursorGuard hourglass(crHourGlass);
  const TSmoothPassGuard running(page);
  if (!page->SmoothSource) return BlendFromFile(page);
  SmoothBlendIntoWorkImage(page);
}
