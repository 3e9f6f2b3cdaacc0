/*
 * Tests TThread and the synchronisation helpers. Covered are start rules, return values and
 * exceptions kept from Execute, termination, Synchronize and Queue handing calls to the main
 * thread through CheckSynchronize, OnTerminate and FreeOnTerminate, and then TCriticalSection,
 * TEvent and the Interlocked functions. TLambdaThread runs a std::function as Execute so each
 * worker is written inline, and PumpUntil drains the main thread's queue while a worker runs. The
 * fixture's TearDown drops leftover queued calls and the wake hook, so no test leaks work into the
 * next.
 */
#include "platform/rtl/threads/Threads.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/rtl/threads/Clock.h"
#include "platform/rtl/core/Exceptions.h"

namespace {

// Runs a function as its Execute.
class TLambdaThread : public TThread {
 public:
  // With suspended true the thread waits for Start. The body receives the thread itself so it can
  // poll for termination.
  TLambdaThread(bool suspended, std::function<int(TLambdaThread&)> body)
      : TThread(suspended), body_(std::move(body)) {}
  // Terminate comes first so a polling body can leave its loop, then the destructor waits, so
  // body_ and the locals it captured are not destroyed under a running thread. The destroyed event
  // is set last, telling a test that a self-freeing thread was deleted.
  ~TLambdaThread() override {
    Terminate();
    // The Started check matters because WaitFor on a thread that never started throws EThread. A
    // self-freeing thread is not waited for.
    if (Started() && !Finished() && !FreeOnTerminate) WaitFor();
    if (destroyed) destroyed->SetEvent();
  }
  bool IsTerminated() const { return Terminated(); }
  TEvent* destroyed = nullptr;

 protected:
  // The body's result becomes ReturnValue, which WaitFor returns.
  void Execute() override { ReturnValue = body_(*this); }

 private:
  std::function<int(TLambdaThread&)> body_;
};

// Drains the main thread's queue until done() or a generous deadline.
template <class Pred>
bool PumpUntil(Pred done) {
  // Up to 5000 rounds of CheckSynchronize with a 2 ms wait, roughly 10 s, before giving up. The
  // final call reports whether the condition was met.
  for (int i = 0; i < 5000 && !done(); ++i) CheckSynchronize(2);
  return done();
}

class Threads : public ::testing::Test {
 protected:
  void TearDown() override {
    TThread::RemoveQueuedEvents();
    WakeMainThread = nullptr;
  }
};

}  // namespace

TEST_F(Threads, WaitForReturnsTheReturnValueOfExecute) {
  TLambdaThread t(false, [](TLambdaThread&) { return 42; });
  // AfterConstruction starts a thread that was created running.
  t.AfterConstruction();
  EXPECT_EQ(t.WaitFor(), 42);
  EXPECT_TRUE(t.Finished());
  EXPECT_FALSE(t.FatalException());
}

TEST_F(Threads, SuspendedThreadRunsOnlyAfterStartAndStartsOnce) {
  std::atomic<int> runs{0};
  TLambdaThread t(true, [&](TLambdaThread&) { return ++runs; });
  t.AfterConstruction();
  EXPECT_FALSE(t.Started());
  EXPECT_THROW(t.WaitFor(), EThread);  // would never end
  EXPECT_EQ(runs.load(), 0);
  t.Start();
  // A second Start throws EThread, and Resume on a started thread does nothing, so the body runs
  // exactly once.
  EXPECT_THROW(t.Start(), EThread);
  t.Resume();  // harmless on a running thread
  EXPECT_EQ(t.WaitFor(), 1);
  EXPECT_EQ(runs.load(), 1);
}

TEST_F(Threads, CreatedRunningStartsThroughNewOrAtWaitFor) {
  // New returns a thread that has already started.
  TLambdaThread* a = TThread::New<TLambdaThread>(false, [](TLambdaThread&) { return 7; });
  EXPECT_TRUE(a->Started());
  EXPECT_EQ(a->WaitFor(), 7);
  delete a;
  // Without AfterConstruction the thread is not lost: WaitFor starts it.
  TLambdaThread b(false, [](TLambdaThread&) { return 8; });
  EXPECT_EQ(b.WaitFor(), 8);
}

TEST_F(Threads, IdentityOfMainAndWorkerThreads) {
  EXPECT_TRUE(IsMainThread());
  EXPECT_EQ(GetCurrentThreadId(), MainThreadID);
  EXPECT_NE(MainThreadID, 0u);
  std::atomic<DWORD> inside{0};
  std::atomic<bool> workerIsMain{true};
  TLambdaThread t(true, [&](TLambdaThread&) {
    inside = GetCurrentThreadId();
    workerIsMain = IsMainThread();
    return 0;
  });
  TLambdaThread other(true, [](TLambdaThread&) { return 0; });
  // The ID is assigned at construction, before Start, and the worker later sees the same value
  // from GetCurrentThreadId. Two unstarted threads already have different IDs.
  const DWORD before = t.ThreadID();  // known before the thread runs
  t.Start();
  t.WaitFor();
  EXPECT_NE(before, 0u);
  EXPECT_EQ(inside.load(), before);
  EXPECT_NE(other.ThreadID(), before);
  EXPECT_NE(before, MainThreadID);
  EXPECT_FALSE(workerIsMain.load());
  EXPECT_NE(t.Handle(), nullptr);
}

// Whatever escapes Execute is caught. ReturnValue stays 0 because the assignment in Execute never
// happens, and FatalException becomes true. The message comes from Message() for framework
// exceptions, from what() for standard ones, and is a fixed text for anything else.
TEST_F(Threads, ExceptionEscapingExecuteIsKeptNotFatal) {
  struct Case {
    std::function<void()> raise;
    std::string message;
  };
  const Case cases[] = {
      {[] { throw EConvertError("'x' is not a valid integer value"); }, "'x' is not a valid integer value"},
      {[] { throw std::runtime_error("plain"); }, "plain"},
      {[] { throw 5; }, "Unknown exception"},
  };
  for (const Case& c : cases) {
    TLambdaThread t(true, [&](TLambdaThread&) {
      c.raise();
      return 1;
    });
    t.Start();
    EXPECT_EQ(t.WaitFor(), 0);
    EXPECT_TRUE(t.FatalException());
    EXPECT_EQ(t.FatalExceptionMessage(), c.message);
  }
}

TEST_F(Threads, TerminateEndsAPollingLoopAndDestructorWaits) {
  TEvent running;
  std::atomic<bool> ended{false};
  {
    TLambdaThread t(true, [&](TLambdaThread& self) {
      running.SetEvent();
      while (!self.IsTerminated()) Sleep(0);
      ended = true;
      return 0;
    });
    t.Start();
    // Waiting until the body has run guarantees that the destructor meets a thread inside its
    // loop.
    ASSERT_EQ(running.WaitFor(5000), wrSignaled);
    EXPECT_FALSE(t.Finished());
  }  // terminates and waits
  // The destructor's Terminate ended the loop, and its wait kept the scope from closing before the
  // body set ended.
  EXPECT_TRUE(ended.load());
}

// Synchronize blocks the worker until the main thread runs the call inside CheckSynchronize, so
// calls keep their order and run on the main thread. WakeMainThread is called once per handed-over
// call.
TEST_F(Threads, SynchronizeRunsOnTheMainThreadAndWakesIt) {
  std::atomic<int> wakes{0};
  WakeMainThread = [&] { ++wakes; };
  std::vector<int> order;  // touched only on the main thread
  bool ranOnMain = true;
  TLambdaThread t(true, [&](TLambdaThread&) {
    for (int i = 0; i < 3; ++i)
      TThread::Synchronize([&, i] {
        ranOnMain = ranOnMain && IsMainThread();
        order.push_back(i);
      });
    return 0;
  });
  t.Start();
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
  t.WaitFor();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(wakes.load(), 3);
}

// On the main thread both run the call at once instead of queueing it, so nothing is left for
// CheckSynchronize.
TEST_F(Threads, SynchronizeAndQueueOnTheMainThreadRunAtOnce) {
  int n = 0;
  TThread::Synchronize([&] { ++n; });
  TThread::Queue([&] { ++n; });
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(CheckSynchronize(0));
}

// An exception thrown by the synchronized call is rethrown in the worker, where the body catches
// it, so the thread does not end with a fatal exception.
TEST_F(Threads, ExceptionInSynchronizedMethodIsRaisedInTheWorker) {
  std::string caught;
  TLambdaThread t(true, [&](TLambdaThread&) {
    try {
      TThread::Synchronize([] { throw EInvalidOperation("no parent window"); });
    } catch (const EInvalidOperation& e) {
      caught = e.Message();
    }
    return 0;
  });
  t.Start();
  t.WaitFor();  // drains the queue while it waits
  EXPECT_EQ(caught, "no parent window");
  EXPECT_FALSE(t.FatalException());
}

TEST_F(Threads, QueuedMethodsRunInOrderAndCanBeRemoved) {
  std::vector<int> order;
  // Not WaitFor: on the main thread it would run the queue while waiting.
  auto finish = [](TThread& t) {
    while (!t.Finished()) Sleep(0);
  };
  TLambdaThread t(true, [&](TLambdaThread&) {
    for (int i = 0; i < 4; ++i) TThread::Queue([&order, i] { order.push_back(i); });
    return 0;
  });
  t.Start();
  finish(t);
  // Queue returns at once, so the worker finished before any call ran. A single CheckSynchronize
  // then runs all four in order and returns true.
  EXPECT_TRUE(order.empty());  // the worker did not wait for them
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

  TLambdaThread u(true, [&](TLambdaThread&) {
    TThread::Queue([&order] { order.push_back(99); });
    return 0;
  });
  u.Start();
  finish(u);
  // RemoveQueuedEvents drops the pending call, so 99 is never appended and CheckSynchronize finds
  // nothing to run.
  TThread::RemoveQueuedEvents();
  EXPECT_FALSE(CheckSynchronize(0));
  EXPECT_EQ(order.size(), 4u);
}

// A throwing queued call ends CheckSynchronize with its exception before later calls run. Those
// calls stay queued and run on the next CheckSynchronize.
TEST_F(Threads, ExceptionFromQueuedMethodLeavesCheckSynchronizeAndKeepsTheRest) {
  int ran = 0;
  TLambdaThread t(true, [&](TLambdaThread&) {
    TThread::Queue([] { throw Exception("queued failure"); });
    TThread::Queue([&ran] { ++ran; });
    return 0;
  });
  t.Start();
  while (!t.Finished()) Sleep(0);
  EXPECT_THROW(CheckSynchronize(0), Exception);
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(ran, 1);
}

TEST_F(Threads, CheckSynchronizeWaitsForWorkAndRefusesOtherThreads) {
  // With nothing queued, CheckSynchronize waits its timeout, here 3 ms, and returns false.
  EXPECT_FALSE(CheckSynchronize(3));
  int ran = 0;
  TLambdaThread t(true, [&](TLambdaThread&) {
    TThread::Queue([&ran] { ++ran; });
    CheckSynchronize(0);  // raises: not the main thread
    return 1;
  });
  t.Start();
  EXPECT_TRUE(PumpUntil([&] { return ran == 1; }));
  t.WaitFor();
  // Calling CheckSynchronize from a worker throws, which ends the worker with a fatal exception
  // carrying this message, and the return 1 is never reached.
  EXPECT_EQ(t.FatalExceptionMessage(), "CheckSynchronize called from a thread that is not the main thread");
}

// OnTerminate receives the thread as sender and runs on the main thread after Execute has
// returned. Here the main thread's WaitFor, which drains the queue, is what gives it the chance to
// run.
TEST_F(Threads, OnTerminateRunsOnTheMainThreadAfterExecute) {
  std::atomic<bool> executed{false};
  bool sawExecuted = false, onMain = false;
  TObject* sender = nullptr;
  TLambdaThread t(true, [&](TLambdaThread&) {
    executed = true;
    return 0;
  });
  t.OnTerminate = [&](TObject* s) {
    sender = s;
    onMain = IsMainThread();
    sawExecuted = executed.load();
  };
  t.Start();
  t.WaitFor();
  EXPECT_EQ(sender, &t);
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(sawExecuted);
}

// A self-freeing thread cannot be waited for. Once started it deletes itself, and the test never
// deletes it; the destroyed event set by the destructor proves the deletion happened.
TEST_F(Threads, FreeOnTerminateFreesTheThreadItself) {
  TEvent destroyed;
  bool terminated = false;
  auto* t = new TLambdaThread(true, [](TLambdaThread&) { return 0; });
  t->FreeOnTerminate = true;
  t->destroyed = &destroyed;
  t->OnTerminate = [&](TObject*) { terminated = true; };
  EXPECT_THROW(t->WaitFor(), EThread);  // never started: refused
  t->Start();
  ASSERT_TRUE(PumpUntil([&] { return terminated; }));
  EXPECT_EQ(destroyed.WaitFor(5000), wrSignaled);
}

TEST_F(Threads, WaitForFromAnotherWorker) {
  TEvent go;
  TLambdaThread target(true, [&](TLambdaThread&) {
    go.WaitFor();
    return 5;
  });
  std::atomic<int> seen{0};
  TLambdaThread waiter(true, [&](TLambdaThread&) {
    // WaitFor also works from a worker and returns the target's result there.
    seen = target.WaitFor();
    return 0;
  });
  target.Start();
  waiter.Start();
  go.SetEvent();
  waiter.WaitFor();
  EXPECT_EQ(seen.load(), 5);
}

// The owner may enter again, and the section stays held until every Enter or Acquire is matched by
// a Leave or Release. TryEnter from another thread reports false instead of blocking.
TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  TCriticalSection cs;
  cs.Enter();
  cs.Acquire();  // the same thread again
  auto tryFromOther = [&] {
    bool got = false;
    std::thread other([&] {
      got = cs.TryEnter();
      if (got) cs.Leave();
    });
    other.join();
    return got;
  };
  EXPECT_FALSE(tryFromOther());
  cs.Release();
  EXPECT_FALSE(tryFromOther());  // still held once
  cs.Leave();
  EXPECT_TRUE(tryFromOther());
}

// Four threads each count to 10000 twice, once under the section and once with
// InterlockedIncrement. A lost update would leave either total below 40000.
TEST(CriticalSection, ProtectsASharedCounter) {
  TCriticalSection cs;
  long plain = 0;
  LongInt interlocked = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        cs.Enter();
        ++plain;
        cs.Leave();
        InterlockedIncrement(interlocked);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(plain, 40000);
  EXPECT_EQ(interlocked, 40000);
}

// A manual-reset event stays signalled through any number of waits until ResetEvent. An auto-reset
// event is used up by the wait it releases. ResetEvent after SetEvent clears both kinds, and
// TSimpleEvent behaves as manual-reset, starting unsignalled.
TEST(Event, ManualAndAutoResetStates) {
  struct Case {
    bool manual;
    bool initial;
    std::vector<TWaitResult> firstWaits;  // WaitFor(0) twice in a row
  };
  const Case cases[] = {
      {true, false, {wrTimeout, wrTimeout}},
      {true, true, {wrSignaled, wrSignaled}},
      {false, false, {wrTimeout, wrTimeout}},
      {false, true, {wrSignaled, wrTimeout}},
  };
  for (const Case& c : cases) {
    TEvent e(c.manual, c.initial);
    std::vector<TWaitResult> got{e.WaitFor(0), e.WaitFor(0)};
    EXPECT_EQ(got, c.firstWaits) << c.manual << c.initial;
    e.SetEvent();
    EXPECT_EQ(e.WaitFor(1), wrSignaled);
    EXPECT_EQ(e.WaitFor(0), c.manual ? wrSignaled : wrTimeout);
    e.SetEvent();
    e.ResetEvent();
    EXPECT_EQ(e.WaitFor(0), wrTimeout);
  }
  TSimpleEvent simple;
  EXPECT_EQ(simple.WaitFor(0), wrTimeout);
  simple.SetEvent();
  EXPECT_EQ(simple.WaitFor(0), wrSignaled);
  EXPECT_EQ(simple.WaitFor(0), wrSignaled);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  TEvent e(false, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      // INFINITE makes each waiter block until a set releases it.
      if (e.WaitFor(INFINITE) == wrSignaled) ++released;
    });
  e.SetEvent();
  while (released.load() == 0) std::this_thread::yield();
  // The first set was used up by the waiter it released.
  EXPECT_EQ(e.WaitFor(0), wrTimeout);
  e.SetEvent();
  for (auto& w : waiters) w.join();
  EXPECT_EQ(released.load(), 2);
  // Had the first set released both waiters, nobody would have used up the
  // second, and the event would still be signalled.
  EXPECT_EQ(e.WaitFor(0), wrTimeout);
}

// Increment and decrement return the new value and wrap around at the int limits, and
// InterlockedExchange returns the old value. InterlockedCompareExchange stores the exchange value
// only when the target equals the comparand, and returns the prior value either way.
TEST(Interlocked, ReturnValuesAndWrapAround) {
  LongInt v = INT_MAX;
  EXPECT_EQ(InterlockedIncrement(v), INT_MIN);
  EXPECT_EQ(v, INT_MIN);
  EXPECT_EQ(InterlockedDecrement(v), INT_MAX);
  v = 1;
  EXPECT_EQ(InterlockedDecrement(v), 0);
  EXPECT_EQ(InterlockedExchange(v, 9), 0);
  EXPECT_EQ(v, 9);
  struct Case {
    LongInt start, exchange, comparand, returned, after;
  };
  const Case cases[] = {{9, 4, 9, 9, 4}, {9, 4, 8, 9, 9}, {-1, 0, -1, -1, 0}};
  for (const Case& c : cases) {
    LongInt target = c.start;
    EXPECT_EQ(InterlockedCompareExchange(target, c.exchange, c.comparand), c.returned);
    EXPECT_EQ(target, c.after);
  }
}
