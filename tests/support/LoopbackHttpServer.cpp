/*
 * Implements the loopback test server. The constructor binds a listener and, when accepting,
 * starts a thread that runs Run. Run accepts one connection at a time, reads the request head
 * until a deadline or size cap, records it under lock_, then passes the socket to the handler and
 * closes it. Stop raises stop_, wakes any Stall, and joins that thread. The free functions only
 * build response text.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

// These caps end Run by themselves: lifetime, accepted connections, and bytes read into one
// request head.
constexpr int kServerLifetimeSeconds = 60;
constexpr int kServerMaxConnections = 1000;
constexpr std::size_t kServerMaxHead = 64 * 1024;

// Binding port 0 lets the kernel pick a free port, and getsockname reads it back into port. On any
// failure the socket is closed, -1 is returned and port is left as it was.
int LoopbackListener(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

// When not accepting, the backlog is 0 and no thread starts. If the listener fails, port_ stays 0
// and nothing runs.
TLoopbackHttpServer::TLoopbackHttpServer(THandler handler, bool accepting) : handler_(std::move(handler)) {
  listener_ = LoopbackListener(accepting ? 16 : 0, port_);
  if (listener_ >= 0 && accepting) thread_ = std::thread([this] { Run(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
  Stop();
  if (listener_ >= 0) ::close(listener_);
}

// stop_ is set under lock_ so a Stall waiter cannot miss the wakeup between its check and its
// wait. Run sees the flag within one 20 ms poll, so the join returns.
void TLoopbackHttpServer::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// Handlers call this on the Run thread, so Stop's join waits for it. The notify therefore has to
// come before the join.
void TLoopbackHttpServer::Stall() {
  std::unique_lock<std::mutex> hold(lock_);
  stopped_.wait(hold, [this] { return stop_.load(); });
}

std::string TLoopbackHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TLoopbackHttpServer::Requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_;
}

std::size_t TLoopbackHttpServer::RequestCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requests_.size();
}

// Partial sends are continued and EINTR is retried. MSG_NOSIGNAL turns a closed peer into a false
// return instead of SIGPIPE.
bool TLoopbackHttpServer::SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

// Returns the text between the first two spaces, for example "/a.png" from "GET /a.png HTTP/1.1".
// It is empty when there are fewer than two spaces.
std::string TLoopbackHttpServer::Target(const std::string& request) {
  const std::size_t a = request.find(' ');
  const std::size_t b = a == std::string::npos ? a : request.find(' ', a + 1);
  return b == std::string::npos ? std::string() : request.substr(a + 1, b - a - 1);
}

int TLoopbackHttpServer::UnusedPort() {
  int port = 0;
  const int fd = LoopbackListener(1, port);
  if (fd >= 0) ::close(fd);
  return port;
}

void TLoopbackHttpServer::Run() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kServerLifetimeSeconds);
  int connections = 0;
  while (!stop_ && connections < kServerMaxConnections && std::chrono::steady_clock::now() < end) {
    pollfd p{listener_, POLLIN, 0};
    // The short timeout keeps the stop, lifetime and cap checks frequent.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections;
    // The request head, waited for a little while at most.
    std::string head;
    char buffer[4096];
    const auto headEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stop_ && head.find("\r\n\r\n") == std::string::npos && head.size() < kServerMaxHead &&
           std::chrono::steady_clock::now() < headEnd) {
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      // When the peer closes or an error occurs, whatever head was read so far is kept.
      if (n <= 0) break;
      head.append(buffer, std::size_t(n));
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Heads are recorded even when incomplete or empty.
      requests_.push_back(head);
    }
    if (handler_ && !stop_) handler_(*this, fd, head);
    ::close(fd);
  }
}

std::string HttpTestResponse(int status, const std::vector<std::string>& headers, std::string_view body) {
  // Only 200 and 404 get their own reasons. For example, 302 gives "Moved" and 500 gives "Error".
  const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : status < 400 ? "Moved" : "Error";
  std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  for (const std::string& h : headers) r += h + "\r\n";
  r += "\r\n";
  r.append(body);
  return r;
}

// Each chunk size is written in hex. For example, 10 bytes with chunkSize 4 give chunks of 4, 4
// and 2. An empty body yields only the final zero chunk.
std::string HttpTestChunked(std::string_view body, std::size_t chunkSize) {
  std::string r;
  while (!body.empty()) {
    const std::size_t n = std::min(chunkSize, body.size());
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    r += size;
    r.append(body.substr(0, n));
    r += "\r\n";
    body.remove_prefix(n);
  }
  return r + "0\r\n\r\n";
}

TLoopbackHttpServer::THandler HttpTestTrickle(std::string head, std::atomic<int>* sent, int most, int atOnce) {
  return [head = std::move(head), sent, most, atOnce](TLoopbackHttpServer&, int fd, const std::string&) {
    // For example, with atOnce 50, most 1000 and a 20-byte head, first is 20.
    const int first = std::clamp(atOnce, 0, std::min(most, int(head.size())));
    if (first > 0) {
      if (!TLoopbackHttpServer::SendAll(fd, std::string_view(head).substr(0, std::size_t(first)))) return;
      if (sent) *sent += first;
    }
    for (int i = first; i < most; ++i) {
      // Past the end of the head, 'a' is sent as padding.
      const char c = std::size_t(i) < head.size() ? head[std::size_t(i)] : 'a';
      if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) return;
      if (sent) ++*sent;
      // The next byte after a few milliseconds, or none once the client
      // has closed its end.
      pollfd p{fd, POLLIN, 0};
      // A readable socket has data or an end of stream. Any data is read one byte at a time and
      // dropped, while 0 or an error ends the handler.
      if (::poll(&p, 1, 5) > 0) {
        char b;
        if (::recv(fd, &b, 1, MSG_DONTWAIT) <= 0) return;
      }
    }
  };
}
