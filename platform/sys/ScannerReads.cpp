#include "platform/sys/ScannerReads.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// What a helper reads ahead of the caller; it waits while this much lies
// unread.
constexpr std::size_t kScannerReadAhead = std::size_t(1) << 20;
constexpr SANE_Int kScannerHelperChunk = 64 * 1024;
// A backend that gives a few bytes a read would wake the caller for each:
// the caller takes what came once this much has, or after a moment.
constexpr std::size_t kScannerHelperBatch = 16 * 1024;
constexpr std::chrono::milliseconds kScannerHelperGather{1};

// Once the program has begun to end, a read left inside its backend that
// comes back calls nothing more: the backend's own statics may be gone, and
// the process takes the device with it. The gate is never freed, since such
// a read may come back while the program's statics are destroyed.
struct TScannerExitGate {
  std::mutex lock;
  std::condition_variable changed;
  bool ending = false;
  int closing = 0;  // left reads closing their devices now
};

TScannerExitGate& ScannerExitGate() {
  static TScannerExitGate* const gate = new TScannerExitGate;
  return *gate;
}

void ScannerProgramEnds() {
  TScannerExitGate& gate = ScannerExitGate();
  std::unique_lock<std::mutex> hold(gate.lock);
  gate.ending = true;
  // A device being closed now is let finish (for the grace at most).
  gate.changed.wait_for(hold, kScannerCancelGrace, [&] { return gate.closing == 0; });
}

}  // namespace

// What the caller and a helper thread share; the helper keeps it alive
// when it is left inside the backend.
struct TScannerReadState {
  TScannerApi* api = nullptr;
  SANE_Handle handle = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<SANE_Byte> data;  // read, not yet taken
  std::size_t taken = 0;
  // The read that ended the helper: its status, and a count it lied with.
  bool finished = false;
  SANE_Status status = SANE_STATUS_GOOD;
  SANE_Int badCount = 0;
  bool inRead = false, quit = false, abandoned = false;
};

namespace {

// The caller has gone: the handle and its use are this thread's.
void ScannerCloseLeftRead(TScannerApi& api, SANE_Handle handle) {
  TScannerExitGate& gate = ScannerExitGate();
  {
    const std::lock_guard<std::mutex> hold(gate.lock);
    if (gate.ending) return;
    ++gate.closing;
  }
  api.cancel(handle);
  api.close(handle);
  api.users.fetch_sub(1);
  const std::lock_guard<std::mutex> hold(gate.lock);
  --gate.closing;
  gate.changed.notify_all();
}

void ScannerReadHelper(std::shared_ptr<TScannerReadState> s) {
  std::vector<SANE_Byte> chunk(static_cast<std::size_t>(kScannerHelperChunk));
  int empty = 0;
  std::unique_lock<std::mutex> hold(s->lock);
  for (;;) {
    s->changed.wait(hold, [&] { return s->quit || s->data.size() - s->taken < kScannerReadAhead; });
    if (s->quit) return;
    s->inRead = true;
    hold.unlock();
    SANE_Int got = 0;
    SANE_Status status = s->api->read(s->handle, chunk.data(), kScannerHelperChunk, &got);
    hold.lock();
    s->inRead = false;
    if (s->abandoned) {
      hold.unlock();
      ScannerCloseLeftRead(*s->api, s->handle);
      return;
    }
    if (status == SANE_STATUS_GOOD && got == 0 && ++empty > kScannerMaxEmptyReads) status = SANE_STATUS_IO_ERROR;
    if (status == SANE_STATUS_GOOD && (got < 0 || got > kScannerHelperChunk)) s->badCount = got;
    // The caller is woken for the first bytes, a batch, the end or a stop,
    // not for every small read.
    bool wake = s->quit;
    if (status != SANE_STATUS_GOOD || s->badCount) {
      s->finished = true;
      s->status = status;
      wake = true;
    } else if (got > 0) {
      if (s->taken == s->data.size()) {
        s->data.clear();
        s->taken = 0;
        wake = true;
      }
      s->data.insert(s->data.end(), chunk.begin(), chunk.begin() + got);
      wake = wake || s->data.size() - s->taken >= kScannerHelperBatch;
    }
    if (wake) s->changed.notify_all();
    if (s->finished) return;
  }
}

}  // namespace

TScannerReads::TScannerReads(TScannerApi& api, SANE_Handle handle, std::function<void()> leftInside)
    : api_(api), handle_(handle), leftInside_(std::move(leftInside)) {}

TScannerReads::~TScannerReads() {
  if (!helper_ || stopped_) return;
  bool finished = false;
  {
    const std::lock_guard<std::mutex> hold(helper_->lock);
    finished = helper_->finished;
  }
  // A page read to its end is not cancelled: the feeder's next page follows.
  if (finished)
    thread_.join();
  else
    Stop();
}

SANE_Status TScannerReads::Read(SANE_Byte* data, SANE_Int max, SANE_Int* got, TScannerClock::time_point until,
                                bool* timedOut) {
  *got = 0;
  *timedOut = false;
  if (!helper_) {
    helper_ = std::make_shared<TScannerReadState>();
    helper_->api = &api_;
    helper_->handle = handle_;
    thread_ = std::thread(ScannerReadHelper, helper_);
  }
  TScannerReadState& s = *helper_;
  std::unique_lock<std::mutex> hold(s.lock);
  if (!s.changed.wait_until(hold, until, [&] { return s.taken < s.data.size() || s.finished; })) {
    *timedOut = true;
    return SANE_STATUS_GOOD;
  }
  s.changed.wait_for(hold, kScannerHelperGather,
                     [&] { return s.data.size() - s.taken >= kScannerHelperBatch || s.finished; });
  if (s.taken < s.data.size()) {
    const std::size_t n = std::min(s.data.size() - s.taken, std::size_t(std::max<SANE_Int>(max, 0)));
    std::memcpy(data, s.data.data() + s.taken, n);
    s.taken += n;
    *got = SANE_Int(n);
    s.changed.notify_all();
    return SANE_STATUS_GOOD;
  }
  *got = s.badCount;
  return s.status;
}

void TScannerReads::Stop() {
  if (stopped_) return;
  stopped_ = true;
  if (helper_) {
    // No read starts after the cancel.
    const std::lock_guard<std::mutex> hold(helper_->lock);
    helper_->quit = true;
    helper_->changed.notify_all();
  }
  api_.cancel(handle_);
  if (!helper_) return;
  std::unique_lock<std::mutex> hold(helper_->lock);
  if (helper_->changed.wait_for(hold, kScannerCancelGrace, [&] { return !helper_->inRead; })) {
    hold.unlock();
    thread_.join();
    return;
  }
  helper_->abandoned = true;
  hold.unlock();
  thread_.detach();
  // Registered now, after the backends in use were loaded: it runs before
  // their statics are destroyed.
  std::atexit(ScannerProgramEnds);
  if (leftInside_) leftInside_();
}
