/*
 * Runs the GUI thread's message queue: posted messages, sends from other threads, a pending quit,
 * input, paint and timers, all drawn out by PeekMessage in a fixed order. Posted messages and
 * cross-thread sends sit in one mutex-guarded queue; other threads push onto it and wake the GUI
 * thread through the condition variable and the display. Each posted message carries its window's
 * serial, and when taken it is dropped if that window's serial no longer matches. GetMessage and
 * WaitMessage call PeekMessage repeatedly with WaitForWork between tries.
 */
#include "platform/user/input/MessageQueue.h"

#include <strings.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/rtl/threads/Clock.h"
#include "platform/rtl/threads/Threads.h"
#include "platform/user/windows/DefWindowProc.h"
#include "platform/user/input/Input.h"
#include "platform/user/input/Timers.h"
#include "platform/user/windows/Window.h"
#include "platform/user/windows/WindowInternal.h"

namespace {

struct TPosted {
  MSG msg;
  std::uint64_t serial = 0;  // of msg.hwnd; 0 for thread messages
};

// A SendMessage made from another thread. The sender and the queue both hold a shared_ptr, so the
// record outlives its queue entry while the sender waits on `done`.
struct TCrossSend {
  HWND hwnd = nullptr;
  std::uint64_t serial = 0;
  UINT msg = 0;
  WPARAM wp = 0;
  LPARAM lp = 0;
  LRESULT result = 0;
  bool done = false;
};

struct TQueue {
  std::mutex lock;
  std::condition_variable cv;
  std::deque<TPosted> posted;
  std::deque<std::shared_ptr<TCrossSend>> sends;
  bool quit = false;
  int quitCode = 0;
  // Set by the wake hook; PeekMessage swaps it back to false and then runs CheckSynchronize.
  bool syncWanted = false;
};

TQueue& Queue() {
  static TQueue q;
  return q;
}

// A count rather than a flag, so nested cross-thread sends stay counted; InSendMessage reports
// TRUE while it is above zero.
int g_inCrossSend = 0;
MSG g_lastMsg;
bool g_wakeHookInstalled = false;

void WakeGuiThread() {
  Queue().cv.notify_all();
  if (TDisplay* d = CurrentDisplay()) d->Wake();
}

}  // namespace

// Called from each PeekMessage, but only the first call does anything.
void InstallWakeHook() {
  if (g_wakeHookInstalled) return;
  g_wakeHookInstalled = true;
  // Work queued before the hook existed still needs a run.
  {
    std::lock_guard<std::mutex> lock(Queue().lock);
    Queue().syncWanted = true;
  }
  WakeMainThread = [] {
    {
      std::lock_guard<std::mutex> lock(Queue().lock);
      Queue().syncWanted = true;
    }
    WakeGuiThread();
  };
}

namespace {

// A range of 0 to 0 matches every message, as in the Win32 filters.
bool InRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

bool MatchesWindow(HWND filter, HWND h) {
  if (!filter) return true;
  // A filter of -1 matches only thread messages, whose hwnd is null.
  if (filter == reinterpret_cast<HWND>(-1)) return h == nullptr;
  return h == filter || (LiveWnd(h) && IsChild(filter, h));
}

// Pops one send at a time and calls the window procedure with the lock released, so the procedure
// can post or send in turn. A send whose window is gone or whose serial changed is still marked
// done with a result of 0, so its sender wakes.
void RunCrossThreadSends() {
  TQueue& q = Queue();
  for (;;) {
    std::shared_ptr<TCrossSend> s;
    {
      std::lock_guard<std::mutex> lock(q.lock);
      if (q.sends.empty()) return;
      s = q.sends.front();
      q.sends.pop_front();
    }
    LRESULT r = 0;
    WND* w = LiveWindow(s->hwnd);
    if (w && w->serial == s->serial) {
      ++g_inCrossSend;
      // On an exception the send is marked done before rethrowing, so the waiting thread is
      // released with a result of 0.
      try {
        r = CallProc(w, s->msg, s->wp, s->lp);
      } catch (...) {
        --g_inCrossSend;
        std::lock_guard<std::mutex> lock(q.lock);
        s->done = true;
        q.cv.notify_all();
        throw;
      }
      --g_inCrossSend;
    }
    std::lock_guard<std::mutex> lock(q.lock);
    s->result = r;
    s->done = true;
    q.cv.notify_all();
  }
}

// Scans oldest first and returns the first match. Stale entries met on the way are erased even
// when `remove` is false.
bool TakePosted(MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  TQueue& q = Queue();
  std::lock_guard<std::mutex> lock(q.lock);
  for (auto it = q.posted.begin(); it != q.posted.end();) {
    if (it->serial && WindowSerial(it->msg.hwnd) != it->serial) {
      it = q.posted.erase(it);  // its window died after the post
      continue;
    }
    if (MatchesWindow(filter, it->msg.hwnd) && InRange(it->msg.message, lo, hi)) {
      *out = it->msg;
      if (remove) q.posted.erase(it);
      return true;
    }
    ++it;
  }
  return false;
}

// A timeout of -1 from MillisecondsToNextTimer means no timer, so the wait has no limit.
void WaitForWork() {
  int timeout = MillisecondsToNextTimer();
  if (TDisplay* d = CurrentDisplay()) {
    d->WaitEvents(timeout);
    return;
  }
  // No display: a virtual clock jumps to the next timer; otherwise wait
  // for another thread's post.
  if (timeout >= 0) {
    if (auto* vc = dynamic_cast<TVirtualClock*>(&CurrentClock())) {
      vc->Advance(timeout);
      return;
    }
  }
  TQueue& q = Queue();
  std::unique_lock<std::mutex> lock(q.lock);
  // This is checked again under the lock, because a post or wake that arrived after PeekMessage
  // gave up would otherwise notify before the wait began and be missed.
  if (!q.posted.empty() || !q.sends.empty() || q.syncWanted) return;
  if (timeout < 0)
    q.cv.wait(lock);
  else
    q.cv.wait_for(lock, std::chrono::milliseconds(timeout));
}

}  // namespace

bool MainThreadCheck() {
  if (IsMainThread()) return true;
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

LRESULT CallProc(WND* w, UINT msg, WPARAM wp, LPARAM lp) {
  TWindowPin pin(w);
  WNDPROC proc = w->proc ? w->proc : DefWindowProc;
  return proc(HandleOf(w), msg, wp, lp);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!proc) return 0;
  return proc(hwnd, msg, wp, lp);
}

// A broadcast calls each live top-level window directly and returns 0. From another thread, the
// call returns only after the GUI thread has run the send during a PeekMessage.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd == HWND_BROADCAST) {
    std::vector<WND*> tops = TopLevelWindows();
    for (WND* t : tops)
      if (IsLive(t)) CallProc(t, msg, wp, lp);
    return 0;
  }
  if (!IsMainThread()) {
    auto s = std::make_shared<TCrossSend>();
    s->hwnd = hwnd;
    s->serial = WindowSerial(hwnd);
    if (!s->serial) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    s->msg = msg;
    s->wp = wp;
    s->lp = lp;
    TQueue& q = Queue();
    {
      std::lock_guard<std::mutex> lock(q.lock);
      q.sends.push_back(s);
    }
    WakeGuiThread();
    std::unique_lock<std::mutex> lock(q.lock);
    q.cv.wait(lock, [&] { return s->done; });
    return s->result;
  }
  WND* w = LiveWindow(hwnd);
  if (!w) return 0;
  return CallProc(w, msg, wp, lp);
}

// The time and cursor position are stamped when the message is posted, not when it is retrieved. A
// broadcast posts to each top-level window and always returns TRUE.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TPosted p;
  if (hwnd == HWND_BROADCAST) {
    std::vector<WND*> tops = TopLevelWindows();
    for (WND* t : tops) PostMessage(HandleOf(t), msg, wp, lp);
    return TRUE;
  }
  if (hwnd) {
    p.serial = WindowSerial(hwnd);
    if (!p.serial) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  p.msg.hwnd = hwnd;
  p.msg.message = msg;
  p.msg.wParam = wp;
  p.msg.lParam = lp;
  p.msg.time = GetTickCount();
  p.msg.pt = InputCursorPos();
  {
    std::lock_guard<std::mutex> lock(Queue().lock);
    Queue().posted.push_back(p);
  }
  WakeGuiThread();
  return TRUE;
}

// Only the main thread's id is accepted; the message is queued as a thread message with a null
// hwnd.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wp, LPARAM lp) {
  if (threadId != MainThreadID) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PostMessage(nullptr, msg, wp, lp);
}

void DropPostedMessagesFor(WND* w) {
  std::lock_guard<std::mutex> lock(Queue().lock);
  auto& posted = Queue().posted;
  for (auto it = posted.begin(); it != posted.end();)
    it = (it->msg.hwnd == HandleOf(w) && it->serial == w->serial) ? posted.erase(it) : it + 1;
}

// The sources are tried in this order: cross-thread sends, pending synchronization, posted
// messages, the quit, input, paint, and then timers. The quit and input are only offered when no
// window filter is given.
BOOL PeekMessage(MSG* out, HWND hwnd, UINT lo, UINT hi, UINT removeFlags) {
  if (!out || !MainThreadCheck()) return FALSE;
  InstallWakeHook();
  bool remove = (removeFlags & PM_REMOVE) != 0;
  RunCrossThreadSends();
  {
    bool sync = false;
    {
      std::lock_guard<std::mutex> lock(Queue().lock);
      std::swap(sync, Queue().syncWanted);
    }
    if (sync) CheckSynchronize(0);
  }
  bool found = TakePosted(out, hwnd, lo, hi, remove);
  if (!found && !hwnd) {
    std::lock_guard<std::mutex> lock(Queue().lock);
    if (Queue().quit) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = WPARAM(Queue().quitCode);
      // A peek without PM_REMOVE leaves the quit pending.
      if (remove) Queue().quit = false;
      found = true;
    }
  }
  if (!found && !hwnd && (InRange(WM_MOUSEMOVE, lo, hi) || InRange(WM_KEYDOWN, lo, hi) || (lo == 0 && hi == 0)))
    found = TakeInputMessage(out, remove);
  if (!found && InRange(WM_PAINT, lo, hi)) {
    CheckHoverTimeouts();
    // Posted messages are tried again after CheckHoverTimeouts, so anything it posted comes before
    // the paint.
    if (TakePosted(out, hwnd, lo, hi, remove)) {
      found = true;
    } else if (WND* p = FindWindowToPaint(); p && MatchesWindow(hwnd, HandleOf(p))) {
      *out = MSG{};
      out->hwnd = HandleOf(p);
      out->message = WM_PAINT;
      out->time = GetTickCount();
      out->pt = InputCursorPos();
      found = true;
    }
  }
  // Painted pixels reach the screen before a timer's handler, which may
  // run long or keep the queue from ever running dry.
  if (!found) PresentDirtySurfaces();
  if (!found && InRange(WM_TIMER, lo, hi)) found = TakeDueTimer(out, remove);
  if (!found) return FALSE;
  // The message is only recorded when it is removed; GetMessageTime and GetMessagePos read this
  // record.
  if (remove) g_lastMsg = *out;
  return TRUE;
}

BOOL GetMessage(MSG* out, HWND hwnd, UINT lo, UINT hi) {
  // Returns -1 for a null pointer or a call off the main thread, and FALSE for WM_QUIT.
  if (!out || !MainThreadCheck()) return -1;
  while (!PeekMessage(out, hwnd, lo, hi, PM_REMOVE)) WaitForWork();
  return out->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
  if (!MainThreadCheck()) return FALSE;
  MSG m;
  while (!PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) WaitForWork();
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // A nonzero lParam is the TIMERPROC that TakeDueTimer put there. It is called directly,
  // bypassing the window procedure, and receives the current tick.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  WND* w = LiveWindow(msg->hwnd);
  if (!w) return 0;
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> lock(Queue().lock);
  Queue().quit = true;
  Queue().quitCode = exitCode;
}

// Names are compared without regard to case, and a repeated name gets its first id back. Ids count
// up from 0xC000; a null or empty name gives 0.
UINT RegisterWindowMessage(const char* name) {
  struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
  };
  static std::map<std::string, UINT, NoCaseLess> names;
  static UINT next = 0xC000;
  if (!name || !*name) return 0;
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  return names[name] = next++;
}

BOOL InSendMessage() { return g_inCrossSend > 0 ? TRUE : FALSE; }
DWORD GetMessageTime() { return g_lastMsg.time; }
// X goes in the low word and Y in the high word: for example, (10, 20) gives 0x0014000A.
DWORD GetMessagePos() { return MAKELONG(g_lastMsg.pt.X, g_lastMsg.pt.Y); }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  // Every window reports process id 1.
  if (processId) *processId = 1;
  return IsWindow(hwnd) ? MainThreadID : 0;
}

int ProcessPendingMessages(int maxMessages) {
  int n = 0;
  MSG m;
  while (n < maxMessages && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    // The quit is posted again and not counted, so the caller's own loop still sees it.
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
    ++n;
  }
  return n;
}
