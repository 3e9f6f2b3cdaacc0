// How the multi-image view's entries get their images: stored directly,
// asked for through the image-ID events, loaded at once by the view's own
// I/O component, or loaded in the background. The starter thread takes
// queued entries and starts at most ThreadPoolSize loaders, each an I/O
// component loading on its own thread, which also reduces the picture for
// a thumbnail store. The result waits there; the GUI thread hears of it by
// one posted notification at a time and stores every result ready at
// once, then takes later ones from a timer of the view's while results
// keep coming: a message a result would keep the queue from running dry,
// and a timer of the application's would wait for the whole load.
//
// One lock, the imaging library's global lock, guards the queue, the loader
// list with every loader's tag, the entries' handles and the stores while
// a result is stored, and the drawing of each cell.
#include <algorithm>
#include <chrono>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/view/vqmview.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/rtl/files/Streams.h"
#include "platform/user/input/Timers.h"

namespace {

class MvlLock {
 public:
  MvlLock() { GlobalLock().Enter(); }
  ~MvlLock() { GlobalLock().Leave(); }
  MvlLock(const MvlLock&) = delete;
  MvlLock& operator=(const MvlLock&) = delete;
};

int MvlTrunc(double v) { return v >= 2147483647.0 ? 2147483647 : static_cast<int>(v); }

// A loader's I/O component: the end of its work is handled on the thread
// that did it, not handed to the GUI thread and waited for.
class TVQMLoaderIO : public TPictoraIO {
 public:
  explicit TVQMLoaderIO(std::function<void()> onEnd) : TPictoraIO(nullptr), onEnd_(std::move(onEnd)) {}
  void DoFinishWork() override {
    if (onEnd_) onEnd_();
  }

 private:
  std::function<void()> onEnd_;
};

}  // namespace

// The thread that starts background loads for the view.
class TVQStarter : public TThread {
 public:
  explicit TVQStarter(TPictoraMView* view) : TThread(true), view_(view) {}
  ~TVQStarter() override {
    Terminate();
    view_->WakeStarter();
    if (Started() && !Finished()) WaitFor();
  }
  std::string ClassName() const override { return "TVQStarter"; }

 protected:
  void Execute() override {
    while (!Terminated()) {
      std::vector<std::unique_ptr<TVQMLoader>> done;
      std::vector<std::pair<TVQMLoader*, std::string>> started;
      {
        MvlLock lock;
        view_->CollectLoaders(done);
        view_->DropInvisibleRequests();
        if (!Terminated()) view_->StartLoaders(started);
      }
      view_->LaunchLoads(started);
      // The GUI thread frees them: a component's end touches what only
      // that thread may, and waits for the component's own thread.
      if (!done.empty()) view_->BuryLoaders(done);
      if (!Terminated()) view_->StarterSleep(this);
    }
  }

 private:
  TPictoraMView* view_;
};

TVQStarter* TPictoraMView::CreateStarter() { return new TVQStarter(this); }

void TPictoraMView::WakeStarter() {
  std::lock_guard<std::mutex> guard(wakeMutex_);
  wakePending_ = true;
  wakeSignal_.notify_all();
}

void TPictoraMView::StarterSleep(TVQStarter* starter) {
  std::unique_lock<std::mutex> guard(wakeMutex_);
  starterAsleep_ = true;
  // A wake that came since the last look is kept in the flag, so it is
  // never lost between the look and the wait.
  wakeSignal_.wait(guard, [&] { return wakePending_ || starter->Terminated(); });
  wakePending_ = false;
  starterAsleep_ = false;
}

bool TPictoraMView::StarterSleeping() {
  std::lock_guard<std::mutex> guard(wakeMutex_);
  return starterAsleep_ && !wakePending_;
}

int TPictoraMView::RunningLoaders() {
  MvlLock lock;
  int n = 0;
  for (auto& l : loaders_) n += l->Tag != -1;
  return n;
}

int TPictoraMView::QueuedRequests() {
  MvlLock lock;
  return static_cast<int>(queue_.size());
}

int TPictoraMView::DecodingLoaders() {
  MvlLock lock;
  int n = 0;
  for (auto& l : loaders_) n += l->Tag != -1 && !l->Ready;
  return n;
}

int TPictoraMView::PendingLoaderNotices() {
  MvlLock lock;
  return pendingNotices_;
}

int TPictoraMView::PeakLoaderNotices() {
  MvlLock lock;
  return peakNotices_;
}

// ---- load parameters and storing -------------------------------------------------------------

void TPictoraMView::LoadParameters(TPictoraIO* io, int index) {
  // The settings as the GUI thread last published them: the starter calls
  // this too.
  TIOParamsVals* p = io->Parameters();
  if (pubStoreType_ == vqtThumb) {
    p->JpegScale = 0;
    p->Width = pubThumbW_;
    p->Height = pubThumbH_;
  } else {
    p->JpegScale = 1;
  }
  if (TVQMImageEntry* e = Entry(index)) io->SetBackground(e->Background);
}

TVQMThumbRule TPictoraMView::CurrentThumbRule() const {
  return TVQMThumbRule{StoreType, thumbW_, thumbH_, EnlargeSmallImages, ThumbnailResampleFilter};
}

std::unique_ptr<TVQBitmap> TPictoraMView::MakeThumbnail(TVQBitmap* bitmap) {
  return ReduceForStore(bitmap, CurrentThumbRule());
}

namespace {

// The thumbnail's size for a picture of W x H; false when the store keeps
// the picture as it is.
bool MvlThumbnailSize(const TVQMThumbRule& rule, int W, int H, int& w, int& h) {
  if (rule.Store == vqtNormal) return false;
  const int thumbW = rule.Width, thumbH = rule.Height;
  if (!rule.Enlarge && W <= thumbW && H <= thumbH) return false;
  w = thumbW, h = thumbH;
  if (W > 0 && H > 0) {
    const double f = std::min(double(thumbH) / H, double(thumbW) / W);
    w = std::max(MvlTrunc(W * f), 1);
    h = std::max(MvlTrunc(H * f), 1);
  }
  return w != W || h != H;
}

}  // namespace

void TPictoraMView::StoredSize(int& width, int& height) {
  int w = 0, h = 0;
  if (width > 0 && height > 0 && MvlThumbnailSize(CurrentThumbRule(), width, height, w, h)) {
    width = w;
    height = h;
  }
}

std::unique_ptr<TVQBitmap> TPictoraMView::ReduceForStore(TVQBitmap* bitmap, const TVQMThumbRule& rule) {
  if (bitmap->IsEmpty()) return nullptr;
  const int W = bitmap->GetWidth(), H = bitmap->GetHeight();
  int w = 0, h = 0;
  if (!MvlThumbnailSize(rule, W, H, w, h)) return nullptr;
  auto out = std::make_unique<TVQBitmap>();
  out->SetLocation(vqMemoryBuffer);
  out->Allocate(w, h, vqRGB24);
  if (bitmap->GetPixelFormat() == vqBits1) {
    if (w < W && h < H)
      ReduceArea(bitmap, 0, 0, W - 1, H - 1, out.get());
    else
      FastLinear1Bit(bitmap, out.get());
    if (bitmap->HasAlphaChannel()) {
      TVQBitmap* da = out->GetAlphaChannel();
      FastLinearGray(bitmap->GetAlphaChannel(), da);
      da->Full = bitmap->GetAlphaChannel()->Full;
    }
    return out;
  }
  // Transparent pixels are greyed in a copy; the caller's bitmap keeps them.
  ResampleBitmap(bitmap, out.get(), rule.Filter);
  if (bitmap->HasAlphaChannel() && rule.Filter == rfNone) {
    TVQBitmap* da = out->GetAlphaChannel();
    FastLinearGray(bitmap->GetAlphaChannel(), da);
    da->Full = bitmap->GetAlphaChannel()->Full;
  }
  return out;
}

void TPictoraMView::StoreImage(int index, TVQBitmap* bitmap, TVQBitmap* reduced, int fullW, int fullH,
                               bool takeBitmap) {
  TVQMImageEntry* e = Entry(index);
  if (!e || !bitmap) return;
  MvlLock lock;
  const bool isSelected = index == selected_;
  if (isSelected && acquired_) {
    // The old image goes; the selection forgets its copy of it.
    store_->ReleaseBitmap(acquired_, false);
    acquired_ = nullptr;
  }
  if (e->Image) {
    store_->DeleteImage(e->Image);
    e->Image = nullptr;
  }
  DropRenderedThumbnail(index);
  TVQBitmap* what = reduced ? reduced : bitmap;
  if (what->IsEmpty()) return;
  // A picture the caller drops goes to the store without a second copy of
  // it in memory.
  e->Image = reduced || takeBitmap ? store_->TakeBitmap(what) : store_->AddBitmap(what);
  store_->SetFullImageWidth(e->Image, fullW);
  store_->SetFullImageHeight(e->Image, fullH);
  if (isSelected) CallChangeCallbacks();
}

void TPictoraMView::SetImageBitmap(int index, TVQBitmap* bitmap) {
  if (!bitmap || !Entry(index)) return;
  std::unique_ptr<TVQBitmap> reduced = MakeThumbnail(bitmap);
  StoreImage(index, bitmap, reduced.get(), bitmap->GetWidth(), bitmap->GetHeight(), false);
}

void TPictoraMView::SetImageFromFrameworkBitmap(int index, TBitmap* bitmap) {
  if (!bitmap) return;
  TVQBitmap wrapper;
  wrapper.EncapsulateTBitmap(bitmap, false);
  SetImageBitmap(index, &wrapper);
}

void TPictoraMView::RecordLoaded(TIOParamsVals* p, TColor background, int index, TVQBitmap* bitmap,
                                 TVQBitmap* reduced) {
  TVQMImageEntry* e = Entry(index);
  if (!e) return;
  MvlLock lock;
  CopyLoadParameters(p, index);
  e->Background = background;
  int fullW = p->Width, fullH = p->Height;
  if (p->FileType == ioJPEG) {
    fullW = p->JpegOriginalWidth;
    fullH = p->JpegOriginalHeight;
  }
  if (fullW <= 0 || fullH <= 0) {
    fullW = bitmap->GetWidth();
    fullH = bitmap->GetHeight();
  }
  StoreImage(index, bitmap, reduced, fullW, fullH, true);
}

// ---- synchronous loads -------------------------------------------------------------------------

bool TPictoraMView::LoadFileInto(int index, const std::string& fileName, TStream* stream) {
  if (!io_) return false;
  TVQBitmap temp;
  temp.SetLocation(vqMemoryBuffer);
  PublishLoadSettings();
  io_->SetAttachedBitmap(&temp);
  LoadParameters(io_, index);
  io_->OnProgress = OnIOProgress;
  try {
    if (stream)
      io_->LoadFromStream(stream);
    else
      io_->LoadFromFile(fileName);
  } catch (...) {
    io_->Aborting = true;
  }
  const bool failed = io_->Aborting || temp.IsEmpty();
  if (failed) ShowWrongImage(&temp, index);
  std::unique_ptr<TVQBitmap> reduced = MakeThumbnail(&temp);
  // A failed load may leave the component's block as the load before it
  // had it (a file that cannot be opened is not read at all): the entry
  // takes none of it.
  TIOParamsVals none(nullptr);
  RecordLoaded(failed ? &none : io_->Parameters(), io_->Background(), index, &temp, reduced.get());
  io_->SetAttachedBitmap(nullptr);
  io_->OnProgress = nullptr;
  return !failed;
}

bool TPictoraMView::LoadEntrySync(int index) {
  TVQMImageEntry* e = Entry(index);
  if (!e) return false;
  MvlLock lock;
  if (e->ID >= 0 && OnImageIDRequest) {
    TBitmap* bitmap = nullptr;
    OnImageIDRequest(this, e->ID, bitmap);
    SetImageFromFrameworkBitmap(index, bitmap);
    return true;
  }
  if (e->ID >= 0 && OnImageIDRequestEx) {
    TVQBitmap* bitmap = nullptr;
    OnImageIDRequestEx(this, e->ID, bitmap);
    SetImageBitmap(index, bitmap);
    return true;
  }
  if (e->FileName.empty()) return true;
  const std::string name = e->FileName;
  return LoadFileInto(index, name, nullptr);
}

bool TPictoraMView::LoadImageFromFile(int index, const std::string& fileName) {
  if (!Entry(index)) return false;
  const bool ok = LoadFileInto(index, fileName, nullptr);
  Update();
  return ok;
}

bool TPictoraMView::LoadImageFromStream(int index, TStream* stream) {
  if (!Entry(index) || !stream) return false;
  const bool ok = LoadFileInto(index, std::string(), stream);
  Update();
  return ok;
}

void TPictoraMView::ShowWrongImage(TVQBitmap* bitmap, int index) {
  if (!bitmap) return;
  if (OnWrongImage) {
    bitmap->Allocate(thumbW_, thumbH_, vqRGB24);
    bool handled = false;
    OnWrongImage(this, bitmap, index, handled);
    if (handled) return;
  }
  TBitmap dib;
  dib.SetPixelFormat(pf24bit);
  dib.SetSize(thumbW_, thumbH_);
  TCanvas* c = dib.Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clWhite);
  c->FillRect(TRect{0, 0, thumbW_, thumbH_});
  c->Font()->SetName("Arial");
  c->Font()->SetSize(thumbH_);
  c->Font()->SetStyle(fsBold);
  c->Brush()->SetStyle(bsClear);
  const TSize size = c->TextExtent("?");
  const int x = (thumbW_ - size.cx) / 2, y = (thumbH_ - size.cy) / 2;
  c->Font()->SetColor(TColor(0x808080));
  c->TextOut(x + 3, y + 3, "?");
  c->Font()->SetColor(clBlue);
  c->TextOut(x, y, "?");
  bitmap->RemoveAlphaChannel();
  bitmap->CopyFromTBitmap(&dib);
}

// ---- background loads -----------------------------------------------------------------------

bool TPictoraMView::RequestLoad(int index) {
  TVQMImageEntry* e = Entry(index);
  if (!e) return false;
  bool result = false;
  std::vector<std::unique_ptr<TVQMLoader>> done;
  {
    MvlLock lock;
    PublishLoadSettings();
    if (e->Image) {
      result = true;
    } else {
      DropInvisibleRequests();
      const bool queued = std::find(queue_.begin(), queue_.end(), index) != queue_.end();
      const bool loading =
          std::any_of(loaders_.begin(), loaders_.end(), [&](const auto& l) { return l->Tag == index; });
      if (queued || loading) {
        result = true;
      } else {
        CollectLoaders(done);
        if (e->ID >= 0 && (OnImageIDRequest || OnImageIDRequestEx))
          result = false;
        else if (e->FileName.empty())
          result = false;
        else {
          queue_.push_back(index);
          result = true;
        }
      }
    }
    if (starter_ && !starter_->Started()) starter_->Resume();
    WakeStarter();
  }
  done.clear();
  return result;
}

void TPictoraMView::DropInvisibleRequests() {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](int i) { return !EntryIntersects(i); }),
               queue_.end());
}

void TPictoraMView::CollectLoaders(std::vector<std::unique_ptr<TVQMLoader>>& done) {
  for (std::size_t i = 0; i < loaders_.size();) {
    TVQMLoader* l = loaders_[i].get();
    if (l->Tag == -1 && !l->Launching) {
      done.push_back(std::move(loaders_[i]));
      loaders_.erase(loaders_.begin() + std::ptrdiff_t(i));
      continue;
    }
    if (l->Tag >= 0 && !EntryIntersects(l->Tag)) {
      l->Tag = -2;
      l->IO->RequestAbort();
    }
    ++i;
  }
}

void TPictoraMView::StartLoaders(std::vector<std::pair<TVQMLoader*, std::string>>& started) {
  while (!queue_.empty() && static_cast<int>(loaders_.size()) < poolSize_) {
    const int index = queue_.front();
    queue_.erase(queue_.begin());
    TVQMImageEntry* e = Entry(index);
    if (!e || e->Image) continue;
    auto loader = std::make_unique<TVQMLoader>();
    TVQMLoader* raw = loader.get();
    loader->Target = std::make_unique<TVQBitmap>();
    loader->Target->SetLocation(vqMemoryBuffer);
    loader->IO = std::make_unique<TVQMLoaderIO>([this, raw] { LoaderFinished(raw); });
    loader->Tag = index;
    loader->Rule = TVQMThumbRule{pubStoreType_, pubThumbW_, pubThumbH_, pubEnlarge_, pubFilter_};
    loaders_.push_back(std::move(loader));
    peakLoaders_ = std::max(peakLoaders_, static_cast<int>(loaders_.size()));
    raw->IO->SetAttachedBitmap(raw->Target.get());
    LoadParameters(raw->IO.get(), index);
    raw->IO->Asynchronous = true;
    started.emplace_back(raw, e->FileName);
  }
}

void TPictoraMView::LaunchLoads(std::vector<std::pair<TVQMLoader*, std::string>>& started) {
  // Outside the lock: a load the component cannot hand to a thread of its
  // own (an unknown kind of file) finishes here and waits for the GUI
  // thread, which may be waiting for the lock.
  for (auto& [loader, name] : started) {
    try {
      loader->IO->LoadFromFile(name);
    } catch (...) {
      MvlLock lock;
      loader->Tag = -1;
    }
    MvlLock lock;
    // A cancel that came before the thread started is asked again.
    if (loader->Tag == -2) loader->IO->RequestAbort();
    loader->Launching = false;
  }
  started.clear();
}

void TPictoraMView::LoaderFinished(TVQMLoader* loader) {
  {
    MvlLock lock;
    // A component may report the end of its work more than once.
    if (loader->Ready || loader->Tag == -1) return;
    if (loader->Tag < 0 || destroying_) {
      // Cancelled: nothing to store.
      loader->Tag = -1;
      WakeStarter();
      return;
    }
  }
  // The reduction, on this thread: the GUI thread only stores.
  loader->Failed = loader->IO->Aborting || loader->Target->IsEmpty();
  if (!loader->Failed) loader->Reduced = ReduceForStore(loader->Target.get(), loader->Rule);
  loader->Params = std::make_unique<TIOParamsVals>(nullptr);
  loader->Params->Assign(loader->IO->Parameters());
  loader->Background = loader->IO->Background();
  MvlLock lock;
  loader->Ready = true;
  NotifyLoaderWork();
}

void TPictoraMView::NotifyLoaderWork() {
  if (noticeArmed_ || !postWindow_) return;
  if (!PostMessage(postWindow_, kVQMLoadersMessage, 0, 0)) return;
  noticeArmed_ = true;
  noticeWindow_ = postWindow_;
  peakNotices_ = std::max(peakNotices_, ++pendingNotices_);
}

void TPictoraMView::TakeLoaderWork(bool fromTimer) {
  std::vector<TVQMLoader*> ready;
  {
    MvlLock lock;
    if (!fromTimer) pendingNotices_ = std::max(pendingNotices_ - 1, 0);
    for (auto& l : loaders_)
      if (l->Ready && l->Tag != -1) ready.push_back(l.get());
    if (ready.empty() && graveyard_.empty() && fromTimer) {
      // Nothing came since: the next result posts again.
      noticeArmed_ = false;
      takingByTimer_ = false;
      if (HandleAllocated()) KillTimer(Handle(), kVQMTakeTimer);
      return;
    }
  }
  // Later results wait for this timer, which comes only once the queue has
  // run dry, and then in turn with the other timers due.
  if (!takingByTimer_ && HandleAllocated()) {
    takingByTimer_ = SetTimer(Handle(), kVQMTakeTimer, USER_TIMER_MINIMUM, nullptr) != 0;
    if (!takingByTimer_) {
      MvlLock lock;
      noticeArmed_ = false;
    }
  }
  bool stored = false;
  // A change callback run by a store may clear the view and free loaders.
  auto listed = [&](TVQMLoader* loader) {
    return std::any_of(loaders_.begin(), loaders_.end(), [&](const auto& l) { return l.get() == loader; });
  };
  for (TVQMLoader* loader : ready) {
    // Under the lock throughout: the starter cannot collect the loader, and
    // it is not collectable here until its tag is -1.
    MvlLock lock;
    if (!listed(loader)) continue;
    const int tag = loader->Tag;
    if (tag >= 0 && !destroying_) {
      std::unique_ptr<TVQBitmap> reduced = std::move(loader->Reduced);
      if (loader->Failed) {
        ShowWrongImage(loader->Target.get(), tag);
        reduced = MakeThumbnail(loader->Target.get());
      } else if (!(loader->Rule == CurrentThumbRule())) {
        // The cells changed since the load started.
        reduced = MakeThumbnail(loader->Target.get());
      }
      if (listed(loader) && loader->Tag >= 0) {
        RecordLoaded(loader->Params.get(), loader->Background, loader->Tag, loader->Target.get(), reduced.get());
        stored = true;
      }
    }
    if (listed(loader)) loader->Tag = -1;
  }
  if (!ready.empty()) WakeStarter();
  FreeFinishedLoaders();
  if (stored) Invalidate();
}

void TPictoraMView::BuryLoaders(std::vector<std::unique_ptr<TVQMLoader>>& done) {
  {
    MvlLock lock;
    for (auto& l : done) graveyard_.push_back(std::move(l));
    NotifyLoaderWork();
  }
  done.clear();
}

void TPictoraMView::FreeFinishedLoaders() {
  std::vector<std::unique_ptr<TVQMLoader>> dead;
  {
    MvlLock lock;
    dead.swap(graveyard_);
  }
  // Each component first (it waits for its thread), then its target.
  for (auto& l : dead) {
    l->IO.reset();
    l->Target.reset();
  }
}

void TPictoraMView::ShiftLoadingIndexes(int index, int delta) {
  if (delta < 0) queue_.erase(std::remove(queue_.begin(), queue_.end(), index), queue_.end());
  for (int& q : queue_)
    if (q >= index) q += delta;
  for (auto& l : loaders_) {
    if (l->Tag < 0) continue;
    if (delta < 0 && l->Tag == index) {
      l->Tag = -2;
      l->IO->RequestAbort();
    } else if (l->Tag >= index) {
      l->Tag += delta;
    }
  }
}

void TPictoraMView::CancelLoading() {
  {
    MvlLock lock;
    queue_.clear();
    for (auto& l : loaders_) {
      if (l->Tag >= 0) {
        l->Tag = -2;
        l->IO->RequestAbort();
      }
      // A result nobody will store ends its loader now.
      if (l->Ready && l->Tag == -2) l->Tag = -1;
    }
  }
  WakeStarter();
  // Up to a second for the loaders to end on their threads.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < until) {
    {
      MvlLock lock;
      if (loaders_.empty() || std::all_of(loaders_.begin(), loaders_.end(), [](auto& l) { return l->Tag == -1; }))
        break;
    }
    if (IsMainThread())
      CheckSynchronize(10);
    else
      std::this_thread::yield();
    MvlLock lock;
    for (auto& l : loaders_)
      if (l->Ready && l->Tag == -2) l->Tag = -1;
  }
  if (IsMainThread()) FreeFinishedLoaders();
}

void TPictoraMView::FreeLoaders() {
  if (starter_) {
    // Terminated, woken and waited for; nothing starts loaders after this.
    delete starter_;
    starter_ = nullptr;
  }
  std::vector<std::unique_ptr<TVQMLoader>> left;
  {
    MvlLock lock;
    left.swap(loaders_);
    for (auto& l : graveyard_) left.push_back(std::move(l));
    graveyard_.clear();
    queue_.clear();
    postWindow_ = nullptr;
  }
  // Each component first (it waits for its thread), then its target.
  for (auto& l : left) {
    l->IO.reset();
    l->Target.reset();
  }
}

void TPictoraMView::CopyLoadParameters(TIOParamsVals* params, int index) {
  // On the GUI thread, under the lock: the component's blocks follow the
  // entries there.
  if (TIOParamsVals* block = GetMIO()->GetParams(index)) block->Assign(params);
}
