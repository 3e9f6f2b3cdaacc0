// A small HTTP server on 127.0.0.1 for tests of the internet client. It
// listens on an ephemeral port, takes one connection at a time, reads the
// request head, records it and hands the connection to the test's handler.
// It only ever listens on the loopback address, and it stops by itself:
// when destroyed, after a minute, or after a thousand connections.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TLoopbackHttpServer {
 public:
  // Answers one request on fd (the connected socket) whose head is request;
  // the connection closes when it returns.
  using THandler = std::function<void(TLoopbackHttpServer& server, int fd, const std::string& request)>;

  // Not accepting: a listener with the shortest queue that never accepts,
  // so once the queue is full a connection attempt waits unanswered.
  explicit TLoopbackHttpServer(THandler handler, bool accepting = true);
  ~TLoopbackHttpServer();
  TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
  TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path) const;
  // The heads of the requests received so far, in order.
  std::vector<std::string> Requests() const;
  std::size_t RequestCount() const;

  // Blocks the handler until the server stops: a peer that never answers.
  void Stall();
  void Stop();

  static bool SendAll(int fd, std::string_view bytes);
  // The request line's target ("/a/b.png", or the absolute form).
  static std::string Target(const std::string& request);
  // A loopback port nothing listens on (bound, then let go).
  static int UnusedPort();

 private:
  void Run();

  THandler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::condition_variable stopped_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A whole response: status line with reason, the headers given (each
// "Name: value"), and the body as it stands.
std::string HttpTestResponse(int status, const std::vector<std::string>& headers, std::string_view body);
// The body in chunks of at most chunkSize bytes, with the last chunk.
std::string HttpTestChunked(std::string_view body, std::size_t chunkSize);
// A peer that keeps every wait of its client short and yet never ends: the
// head's bytes one at a time, a few milliseconds apart, then a byte of
// padding at a time, until the client hangs up or `most` bytes went (then
// the connection closes). *sent, when given, counts the bytes sent. The
// first `atOnce` bytes go in one piece, so a client on a busy machine gets
// them within its deadline.
TLoopbackHttpServer::THandler HttpTestTrickle(std::string head, std::atomic<int>* sent = nullptr, int most = 1000,
                                              int atOnce = 0);
