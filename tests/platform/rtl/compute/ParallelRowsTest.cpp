/*
 * Tests ParallelRows, which splits a row count into bands [begin, end) and runs a callback on
 * each, with the pool size set per test through TThreadCountScope. The checks cover several
 * things: every row runs exactly once, the bytes do not depend on the thread count, the caller
 * thread joins in, a band's exception reaches the caller, and nested and concurrent calls finish.
 * The death test checks that the default count follows the CPU affinity mask and LUMIQA_THREADS.
 */
#include "platform/rtl/compute/ParallelRows.h"
#include "tests/support/ThreadCount.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {


// How often each row was handed to a band, over one call.
std::vector<int> Visits(int rows, int minBand) {
  // Atomic so that a row handed to two bands on different threads still counts exactly; max(rows,
  // 0) gives an empty vector for zero rows.
  std::vector<std::atomic<int>> seen(std::max(rows, 0));
  ParallelRows(
      rows,
      [&](int begin, int end) {
        // A failed ASSERT returns only from this band's lambda, so its rows stay unvisited and the
        // final comparison shows them.
        ASSERT_LE(0, begin);
        ASSERT_LE(begin, end);
        ASSERT_LE(end, rows);
        // A band may be shorter than minBand only when it ends at the last row, e.g. the tail of
        // 1001 rows in bands of 64.
        EXPECT_TRUE(end - begin >= minBand || end == rows) << begin << ".." << end;
        for (int y = begin; y < end; ++y) ++seen[y];
      },
      minBand);
  std::vector<int> out;
  for (auto& s : seen) out.push_back(s.load());
  return out;
}

TEST(ParallelRows, EveryRowRunsOnceForAnyThreadCountAndBandSize) {
  struct Case {
    int threads, rows, minBand;
  } cases[] = {{1, 7, 1},  {2, 1, 1},  {2, 2, 1},    {3, 7, 1},   {3, 100, 7},
               {8, 3, 1},  {8, 9, 4},  {8, 1000, 1}, {8, 1001, 64}, {5, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.rows << " rows, bands of " << c.minBand);
    TThreadCountScope count(c.threads);
    // The {5, 0, 1} case expects an empty vector, meaning the callback never covers a row.
    EXPECT_EQ(Visits(c.rows, c.minBand), std::vector<int>(c.rows, 1));
  }
}

TEST(ParallelRows, SameBytesWhateverTheThreadCount) {
  // Each row's bytes depend on its neighbours in the source, as a filter's do.
  const int w = 97, h = 61;
  std::vector<unsigned char> src(w * h);
  // Scrambles the index so that neighbouring source bytes differ and a wrong neighbour read
  // changes the output.
  for (int i = 0; i < w * h; ++i) src[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
  auto run = [&](int threads) {
    TThreadCountScope count(threads);
    std::vector<unsigned char> out(w * h);
    ParallelRows(h, [&](int begin, int end) {
      for (int y = begin; y < end; ++y)
        for (int x = 0; x < w; ++x) {
          // Rows outside the picture count as zero. Reading rows across a band's edge shows
          // whether bands see the whole source.
          const int up = y > 0 ? src[(y - 1) * w + x] : 0, down = y + 1 < h ? src[(y + 1) * w + x] : 0;
          out[y * w + x] = static_cast<unsigned char>((up + 2 * src[y * w + x] + down) / 4);
        }
    });
    return out;
  };
  const std::vector<unsigned char> one = run(1);
  for (int threads : {2, 3, 8}) EXPECT_EQ(run(threads), one) << threads << " threads";
}

TEST(ParallelRows, UsesSeveralThreadsAndTheCaller) {
  TThreadCountScope count(4);
  std::mutex lock;
  std::vector<std::thread::id> ids;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> waiting{0};
  // Every band waits until four bands run at once, which only happens when
  // four threads take part (bounded by time, so a broken pool fails, not
  // hangs).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  ParallelRows(
      4,
      [&](int, int) {
        {
          std::lock_guard<std::mutex> hold(lock);
          ids.push_back(std::this_thread::get_id());
        }
        // Each band counts itself in, then spins until all four have arrived, or until the
        // deadline passes.
        ++waiting;
        while (waiting.load() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      },
      1);
  ASSERT_EQ(ids.size(), 4u);
  // Four here, rather than a timeout, proves that the four bands overlapped in time.
  EXPECT_EQ(waiting.load(), 4);
  EXPECT_NE(std::find(ids.begin(), ids.end(), caller), ids.end());
  EXPECT_EQ(std::set<std::thread::id>(ids.begin(), ids.end()).size(), 4u);
}

TEST(ParallelRows, ABandsExceptionReachesTheCallerAndThePoolStaysUsable) {
  TThreadCountScope count(3);
  EXPECT_THROW(ParallelRows(300,
                            [](int begin, int end) {
                              // Row 150 falls in exactly one band, however the rows are split.
                              if (begin <= 150 && 150 < end) throw std::runtime_error("row 150");
                            }),
               std::runtime_error);
  // A later call on the same pool must still cover every row once.
  EXPECT_EQ(Visits(300, 1), std::vector<int>(300, 1));
}

TEST(ParallelRows, ACallFromInsideABandRunsOnItsThread) {
  TThreadCountScope count(4);
  std::vector<std::atomic<int>> seen(40 * 30);
  ParallelRows(40, [&](int begin, int end) {
    for (int y = begin; y < end; ++y)
      ParallelRows(30, [&](int b, int e) {
        // Each (y, x) cell has its own index, so a count of one rules out lost or repeated inner
        // bands.
        for (int x = b; x < e; ++x) ++seen[y * 30 + x];
      });
  });
  for (auto& s : seen) EXPECT_EQ(s.load(), 1);
}

TEST(ParallelRows, CallsFromTwoThreadsAtOnceBothFinish) {
  TThreadCountScope count(4);
  std::vector<int> a, b;
  // Two callers share the one pool at the same time, with different sizes and band lengths.
  std::thread other([&] { a = Visits(5000, 3); });
  b = Visits(7000, 5);
  other.join();
  EXPECT_EQ(a, std::vector<int>(5000, 1));
  EXPECT_EQ(b, std::vector<int>(7000, 1));
}

// The default is read once per process, so each case runs in a fresh one.
TEST(ParallelRowsDeathTest, DefaultFollowsTheAffinityMaskAndTheEnvironment) {
  // The threadsafe style starts a fresh process per death test, so the once-read default is
  // computed anew.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Pins the process to its first allowed CPU and clears the variable; the exit code carries the
  // count, expected to be 1.
  EXPECT_EXIT(
      {
        cpu_set_t one;
        CPU_ZERO(&one);
        sched_getaffinity(0, sizeof one, &one);
        int first = 0;
        while (!CPU_ISSET(first, &one)) ++first;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        sched_setaffinity(0, sizeof one, &one);
        unsetenv("LUMIQA_THREADS");
        std::exit(ParallelThreadCount());
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        setenv("LUMIQA_THREADS", "3", 1);
        std::exit(ParallelThreadCount());
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
