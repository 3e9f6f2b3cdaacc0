// Keeps a test from hanging on a FIFO nobody writes to, or on a device that
// never ends. While a watch lives and once its deadline has passed, it opens
// and closes the writing end of each FIFO among its names every few
// milliseconds, so a reader stuck in open() goes on and reads an empty
// file. Unblocked() tells whether a reader ever had to be let go that way:
// one that never blocks on the FIFO leaves it false. A watch still alive
// a minute on (a reader going through /dev/zero for ever) names what it
// watched and ends the program, a failure rather than a hang. The
// deadlines only separate a call that returns from one stuck for good;
// nothing here measures speed.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class TFifoWatch {
 public:
  explicit TFifoWatch(std::vector<std::string> fifos, std::string what = "",
                      std::chrono::milliseconds deadline = std::chrono::seconds(1))
      : fifos_(std::move(fifos)),
        what_(std::move(what)),
        until_(std::chrono::steady_clock::now() + deadline),
        giveUp_(std::chrono::steady_clock::now() + std::chrono::minutes(1)),
        thread_([this] { Watch(); }) {}
  ~TFifoWatch() { Stop(); }
  TFifoWatch(const TFifoWatch&) = delete;
  TFifoWatch& operator=(const TFifoWatch&) = delete;

  // Ends the watch; Unblocked() says the last word after it.
  void Stop() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Unblocked() const { return unblocked_.load(); }

 private:
  void Watch() {
    std::unique_lock<std::mutex> guard(mutex_);
    if (wake_.wait_until(guard, until_, [this] { return stop_; })) return;
    while (!stop_) {
      if (std::chrono::steady_clock::now() > giveUp_) {
        std::fprintf(stderr, "Still running after a minute: %s\n", what_.c_str());
        std::abort();
      }
      for (const std::string& fifo : fifos_) {
        struct stat st;
        if (::stat(fifo.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
        // Opens only while a reader has the FIFO open (ENXIO otherwise).
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        unblocked_ = true;
        ::close(fd);
      }
      wake_.wait_for(guard, std::chrono::milliseconds(20), [this] { return stop_; });
    }
  }

  std::vector<std::string> fifos_;
  std::string what_;
  std::chrono::steady_clock::time_point until_, giveUp_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<bool> unblocked_{false};
  std::thread thread_;
};

}  // namespace testsupport
