/*
 * Gives the Windows internet-handle calls over POSIX sockets, as a plain HTTP/1.1 GET client with
 * optional proxy and redirects. Sessions, connections and requests live in a process-wide map
 * under opaque handle values, and each child holds its parent and copies its time-outs when it is
 * made. The calls go in order: InternetOpenA, InternetConnectA (which resolves addresses),
 * HttpOpenRequestA, HttpSendRequestA (which connects, sends and reads the response head through
 * THttpResponseParser, following redirects), then InternetReadFile for the body. Closing a handle
 * drops it from the map and cancels it, and a waiting call notices within one 50 ms poll slice.
 */
#include "platform/sys/WinInet.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/core/LastError.h"
#include "platform/sys/HttpResponse.h"

namespace {

// Redirects followed per send: the check runs before each hop, so with 10 the eleventh Location in
// a row ends in ERROR_HTTP_REDIRECT_FAILED after 11 requests.
constexpr int kInetMaxRedirects = 10;
// InetReceive grows the request's buffer to this size, so one recv takes at most this many bytes.
constexpr std::size_t kInetReceiveBuffer = 64 * 1024;
// The DNS limit on a name's length, checked by InetValidHost.
constexpr std::size_t kInetMaxHostName = 253;

// Milliseconds per phase, each applied to every single wait rather than to a whole call. A session
// copies the defaults, a connection its session's, a request its connection's, so a later change
// on a parent does not reach children already made.
struct TInetTimeouts {
  DWORD connectMs = 30000;
  DWORD sendMs = 30000;
  DWORD receiveMs = 30000;
};

// Process-wide defaults, changed by InternetSetOptionA with a null handle and read only when a
// session is made.
std::mutex gInetDefaultsLock;
TInetTimeouts gInetDefaults;

TInetTimeouts InetDefaultTimeouts() {
  std::lock_guard<std::mutex> hold(gInetDefaultsLock);
  return gInetDefaults;
}

// Checked by InetFindKind before the static cast to the handle's concrete type.
enum class TInetKind { Session, Connection, Request };

// Every handle object, shared between the handle map and any call in progress, so a close does not
// free an object another thread is using.
struct TInetObject {
  explicit TInetObject(TInetKind k) : kind(k) {}
  virtual ~TInetObject() = default;
  TInetObject(const TInetObject&) = delete;
  TInetObject& operator=(const TInetObject&) = delete;
  // The handle was closed; a call still inside it stops at its next wait.
  virtual void Cancel() {}

  const TInetKind kind;
  // Guards timeouts alone, since InternetSetOptionA may change them while a call on another thread
  // copies them.
  std::mutex optionLock;
  TInetTimeouts timeouts;

  TInetTimeouts Timeouts() {
    std::lock_guard<std::mutex> hold(optionLock);
    return timeouts;
  }
};

// The proxy fields mean something only when viaProxy was set by INTERNET_OPEN_TYPE_PROXY.
struct TInetSession : TInetObject {
  TInetSession() : TInetObject(TInetKind::Session) {}
  std::string agent;
  bool viaProxy = false;
  std::string proxyHost;
  INTERNET_PORT proxyPort = INTERNET_DEFAULT_HTTP_PORT;
};

using TInetAddresses = std::vector<sockaddr_storage>;

// The addresses are resolved once in InternetConnectA and reused for every request to the same
// host and port.
struct TInetConnection : TInetObject {
  TInetConnection() : TInetObject(TInetKind::Connection) {}
  std::shared_ptr<TInetSession> session;
  std::string host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  std::string userName;
  std::string password;
  // Of the proxy when the session has one, else of the host.
  TInetAddresses addresses;
};

// Where one request of a redirect chain goes.
struct TInetTarget {
  std::string host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
  std::string path;
};

// One GET. Its socket is swapped only under socketLock, while callLock serialises the sends and
// reads, so a close from another thread never waits behind a blocked call.
struct TInetRequest : TInetObject {
  TInetRequest() : TInetObject(TInetKind::Request) {}
  ~TInetRequest() override { CloseSocket(); }

  // Shut down rather than closed: the descriptor number stays taken while a call may still use it,
  // and a pending poll or recv wakes with an end of stream.
  void Cancel() override {
    std::lock_guard<std::mutex> hold(socketLock);
    cancelled = true;
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
  }
  // Makes fd the request's socket; false (fd closed) after a cancel.
  bool AdoptSocket(int fd) {
    std::lock_guard<std::mutex> hold(socketLock);
    if (cancelled) {
      ::close(fd);
      return false;
    }
    socket = fd;
    return true;
  }
  void CloseSocket() {
    std::lock_guard<std::mutex> hold(socketLock);
    if (socket >= 0) ::close(socket);
    socket = -1;
  }
  bool Cancelled() {
    std::lock_guard<std::mutex> hold(socketLock);
    return cancelled;
  }

  std::shared_ptr<TInetConnection> connection;
  std::string path;
  DWORD flags = 0;

  // Serialises sends and reads on this handle.
  std::mutex callLock;
  // sent gates InternetReadFile; HttpSendRequestA clears both flags and sets sent only after a
  // head was read.
  bool sent = false;    // a response head was read
  bool failed = false;  // reads give nothing more
  bool eof = false;     // the server closed the connection
  // Keeps its state across InternetReadFile calls, so a body is decoded piecewise; it is reset for
  // each redirect hop.
  THttpResponseParser parser;
  // The bytes between receivedPos and receivedEnd are received and not yet fed to the parser; the
  // rest of the buffer is stale.
  std::vector<char> received;
  std::size_t receivedPos = 0;
  std::size_t receivedEnd = 0;

 private:
  std::mutex socketLock;
  int socket = -1;
  bool cancelled = false;

 public:
  int Socket() {
    std::lock_guard<std::mutex> hold(socketLock);
    return socket;
  }
};

// ---- handles ------------------------------------------------------------------------------

std::mutex gInetHandlesLock;
// Allocated once and never destroyed, so handle calls still find it during static destruction.
std::unordered_map<std::uintptr_t, std::shared_ptr<TInetObject>>& InetHandles() {
  static auto* handles = new std::unordered_map<std::uintptr_t, std::shared_ptr<TInetObject>>;
  return *handles;
}
std::uintptr_t gInetNextHandle = 1;

// The counter goes up by one under the lock; values are the counter shifted left four bits with
// 0xC below, so 1 gives 0x1C and 2 gives 0x2C. A closed handle's value is therefore never handed
// out again.
HINTERNET InetAddHandle(std::shared_ptr<TInetObject> object) {
  std::lock_guard<std::mutex> hold(gInetHandlesLock);
  // Never a small integer and never reused within the process.
  const std::uintptr_t value = (gInetNextHandle++ << 4) | 0xC;
  InetHandles().emplace(value, std::move(object));
  return reinterpret_cast<HINTERNET>(value);
}

// Returns a shared copy, so the object outlives a concurrent InternetCloseHandle for the length of
// the caller's use.
std::shared_ptr<TInetObject> InetFind(HINTERNET h) {
  std::lock_guard<std::mutex> hold(gInetHandlesLock);
  auto it = InetHandles().find(reinterpret_cast<std::uintptr_t>(h));
  if (it == InetHandles().end()) return nullptr;
  return it->second;
}

template <class T>
std::shared_ptr<T> InetFindKind(HINTERNET h, TInetKind kind) {
  std::shared_ptr<TInetObject> object = InetFind(h);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

// ---- names and addresses -------------------------------------------------------------------

char InetLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// ASCII-only case folding; InetSameHost builds exact case-blind equality on it by checking lengths
// first.
bool InetStartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (InetLower(s[i]) != InetLower(prefix[i])) return false;
  return true;
}

// A host name or IPv4 address: letters, digits, dots, hyphens and
// underscores, so nothing else can reach the request's lines.
bool InetValidHost(std::string_view host) {
  // A ':' fails the check, so IPv6 literals are refused along with any CR, LF or space that would
  // break the request's lines.
  if (host.empty() || host.size() > kInetMaxHostName) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// "host[:port]" with the port 1..65535, 80 when absent.
bool InetSplitHostPort(std::string_view text, std::string& host, INTERNET_PORT& port) {
  // At most five digits are accumulated, so the value cannot overflow: "h:8080" gives port 8080,
  // while "h:0", "h:70000", "h:" and "h:8a" are refused.
  port = INTERNET_DEFAULT_HTTP_PORT;
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = INTERNET_PORT(value);
    text = text.substr(0, colon);
  }
  if (!InetValidHost(text)) return false;
  host = std::string(text);
  return true;
}

bool InetSameHost(std::string_view a, std::string_view b) {
  return a.size() == b.size() && InetStartsWithNoCase(a, b);
}

// The names of the reserved "invalid" domain never resolve; they are
// answered here without asking any name server.
bool InetResolve(const std::string& host, INTERNET_PORT port, TInetAddresses& out) {
  out.clear();
  std::string lower;
  for (char c : host) lower += InetLower(c);
  while (!lower.empty() && lower.back() == '.') lower.pop_back();
  // Trailing dots go first, so "Foo.INVALID." becomes "foo.invalid" and is refused; the size test
  // needs at least one character before ".invalid".
  if (lower == "invalid" || (lower.size() > 8 && lower.compare(lower.size() - 8, 8, ".invalid") == 0)) {
    SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
    SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
    return false;
  }
  for (addrinfo* a = list; a; a = a->ai_next) {
    // An address longer than the storage cannot be copied whole and is skipped.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    sockaddr_storage s{};
    std::memcpy(&s, a->ai_addr, a->ai_addrlen);
    out.push_back(s);
  }
  ::freeaddrinfo(list);
  if (out.empty()) SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
  return !out.empty();
}

// connect needs the exact length of the family's address structure.
socklen_t InetAddressLength(const sockaddr_storage& s) {
  return s.ss_family == AF_INET6 ? socklen_t(sizeof(sockaddr_in6)) : socklen_t(sizeof(sockaddr_in));
}

// ---- socket waits ---------------------------------------------------------------------------

using TInetClock = std::chrono::steady_clock;

// Waits for events on fd until the time-out; 1 ready, 0 timed out, -1
// failed or the request's handle was closed (last error set for both).
// The wait goes in short slices so a close is seen even before the
// request has a socket another thread could shut down.
std::atomic<int> gInetWaiting{0};

// gInetWaiting counts this call from entry, and the guard's destructor lowers it on every return
// path; InternetWaitsInProgress reports it.
int InetWait(TInetRequest& r, int fd, short events, DWORD timeoutMs) {
  const auto deadline = TInetClock::now() + std::chrono::milliseconds(timeoutMs);
  gInetWaiting.fetch_add(1);
  struct TInetWaitCount {
    ~TInetWaitCount() { gInetWaiting.fetch_sub(1); }
  } counted;
  while (true) {
    if (r.Cancelled()) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return -1;
    }
    // Rounded up: a wait truncated to whole milliseconds gave up to one
    // early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TInetClock::now()).count();
    if (left <= 0) {
      SetLastError(ERROR_INTERNET_TIMEOUT);
      return 0;
    }
    pollfd p{fd, events, 0};
    // At most 50 ms per poll, so with 120 ms left the slices are 50, 50 and 20, and a cancel is
    // seen at the next slice.
    const int n = ::poll(&p, 1, int(std::min<long long>(left, 50)));
    if (n > 0) return 1;
    // EINTR only loops, and the remaining time is recomputed from the fixed deadline.
    if (n < 0 && errno != EINTR) {
      SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
      return -1;
    }
  }
}

// A connected socket to one of the addresses, or -1 (last error set).
int InetConnect(TInetRequest& r, const TInetAddresses& addresses, DWORD timeoutMs) {
  // Set first so an empty list or a list of unusable families fails with this code.
  SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
  for (const sockaddr_storage& address : addresses) {
    // Tried in order, each address with the full connect time-out; a time-out or refusal moves to
    // the next address, but a cancel stops the whole attempt.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), InetAddressLength(address));
    // The socket is non-blocking, so connect usually answers EINPROGRESS and the outcome comes
    // from SO_ERROR once the socket is writable.
    if (rc != 0 && errno == EINPROGRESS) {
      rc = -1;
      const int ready = InetWait(r, fd, POLLOUT, timeoutMs);
      if (ready == 1) {
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0)
          rc = 0;
        else
          SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
      } else if (ready < 0 && GetLastError() == ERROR_INTERNET_OPERATION_CANCELLED) {
        ::close(fd);
        return -1;
      }
    } else if (rc != 0) {
      SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
    }
    if (rc == 0) {
      // Sets TCP_NODELAY, so each request is sent at once.
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

bool InetSendAll(TInetRequest& r, int fd, const std::string& bytes, DWORD timeoutMs) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a peer that has gone give EPIPE here instead of raising SIGPIPE in the
    // process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (InetWait(r, fd, POLLOUT, timeoutMs) == 1) continue;
      return false;
    }
    SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
    return false;
  }
  return true;
}

// Fills the request's receive buffer afresh: true with bytes or at the end
// of the stream (eof set), false on a time-out or failure.
bool InetReceive(TInetRequest& r, DWORD timeoutMs) {
  const int fd = r.Socket();
  if (fd < 0) {
    SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
    return false;
  }
  // The window is emptied each time, so any bytes still unfed must be used up before this is
  // called.
  if (r.received.size() < kInetReceiveBuffer) r.received.resize(kInetReceiveBuffer);
  r.receivedPos = r.receivedEnd = 0;
  while (true) {
    // A close from another thread shuts the socket down, which reads as an
    // end: it must not pass for the end of a body read until close.
    if (r.Cancelled()) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return false;
    }
    const ssize_t n = ::recv(fd, r.received.data(), r.received.size(), 0);
    if (n > 0) {
      r.receivedEnd = std::size_t(n);
      return true;
    }
    if (n == 0) {
      // Once cancelled, the end is not taken as the server's: the loop goes round and reports the
      // cancel.
      if (r.Cancelled()) continue;
      r.eof = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (InetWait(r, fd, POLLIN, timeoutMs) == 1) continue;
      return false;
    }
    SetLastError(ERROR_INTERNET_CONNECTION_ABORTED);
    return false;
  }
}

// ---- request lines ----------------------------------------------------------------------------

std::string InetBase64(std::string_view in) {
  // Standard Base64 with '=' padding: "ab" gives "YWI=", as 0x616200 splits into the indices 24,
  // 22 and 8.
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const unsigned v = unsigned(Byte(in[i])) << 16 | unsigned(Byte(in[i + 1])) << 8 | unsigned(Byte(in[i + 2]));
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < in.size()) {
    const bool two = i + 1 < in.size();
    const unsigned v = unsigned(Byte(in[i])) << 16 | (two ? unsigned(Byte(in[i + 1])) << 8 : 0u);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The path as it goes on the request line: no fragment, and spaces,
// controls and bytes above 127 escaped, so it stays one token on one line.
std::string InetRequestPath(std::string_view path) {
  // Example: "a b#x" drops the fragment, escapes the space and gains a leading slash, giving
  // "/a%20b"; '%' itself is left as written.
  const std::size_t hash = path.find('#');
  if (hash != std::string_view::npos) path = path.substr(0, hash);
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    const Byte b = Byte(c);
    if (b <= 0x20 || b >= 0x7F || c == '"' || c == '<' || c == '>') {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  if (out.empty() || out[0] != '/') out.insert(out.begin(), '/');
  return out;
}

std::string InetHostField(const TInetTarget& t) {
  // Port 80 is left out of the Host field, any other port is written as "host:port".
  return t.port == INTERNET_DEFAULT_HTTP_PORT ? t.host : t.host + ":" + std::to_string(t.port);
}

// Through a proxy the request line carries the absolute http URI; Proxy-Authorization is sent only
// then, and only when a user name was given.
std::string InetRequestBytes(const TInetRequest& r, const TInetTarget& t) {
  const TInetConnection& c = *r.connection;
  const TInetSession& s = *c.session;
  const std::string path = InetRequestPath(t.path);
  std::string q = "GET ";
  q += s.viaProxy ? "http://" + InetHostField(t) + path : path;
  q += " HTTP/1.1\r\nHost: " + InetHostField(t) + "\r\n";
  if (!s.agent.empty()) q += "User-Agent: " + s.agent + "\r\n";
  if (r.flags & INTERNET_FLAG_KEEP_CONNECTION) q += "Connection: Keep-Alive\r\n";
  if (r.flags & INTERNET_FLAG_RELOAD) q += "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
  if (s.viaProxy && !c.userName.empty())
    q += "Proxy-Authorization: Basic " + InetBase64(c.userName + ":" + c.password) + "\r\n";
  q += "\r\n";
  return q;
}

// The target a Location value names from the current one; false for
// another scheme or a malformed address.
bool InetRedirectTarget(std::string_view location, const TInetTarget& from, TInetTarget& to) {
  const std::size_t hash = location.find('#');
  if (hash != std::string_view::npos) location = location.substr(0, hash);
  if (location.empty()) return false;
  std::string_view authorityAndPath;
  if (InetStartsWithNoCase(location, "http://")) {
    authorityAndPath = location.substr(7);
  } else if (location.substr(0, 2) == "//") {
    authorityAndPath = location.substr(2);
  } else {
    // Another scheme ("https:", "ftp:") is refused: only http is spoken.
    const std::size_t colon = location.find(':');
    const std::size_t slash = location.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) return false;
    to.host = from.host;
    to.port = from.port;
    if (location[0] == '/') {
      to.path = std::string(location);
    } else {
      // Relative to the current path's folder.
      std::string_view base = from.path;
      const std::size_t query = base.find('?');
      if (query != std::string_view::npos) base = base.substr(0, query);
      const std::size_t last = base.rfind('/');
      to.path = std::string(last == std::string_view::npos ? "/" : base.substr(0, last + 1)) + std::string(location);
    }
    return true;
  }
  const std::size_t end = authorityAndPath.find_first_of("/?");
  const std::string_view authority = authorityAndPath.substr(0, end);
  if (!InetSplitHostPort(authority, to.host, to.port)) return false;
  to.path = end == std::string_view::npos ? "/" : std::string(authorityAndPath.substr(end));
  if (to.path[0] == '?') to.path.insert(to.path.begin(), '/');
  return true;
}

bool InetIsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Reads the response head of the request on its socket.
bool InetReadHead(TInetRequest& r, DWORD receiveMs) {
  // At the server's end, EndOfInput lets the parser decide whether a head cut short is complete or
  // a failure, and the loop then ends either way.
  while (!r.parser.HeadersDone()) {
    if (r.parser.Failed()) {
      SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
      return false;
    }
    if (r.receivedPos == r.receivedEnd) {
      if (r.eof) {
        r.parser.EndOfInput();
        continue;
      }
      if (!InetReceive(r, receiveMs)) return false;
      continue;
    }
    // No output room is given, so only head bytes are consumed; any body bytes stay in the window
    // for InternetReadFile.
    const THttpResponseParser::TStep step =
        r.parser.Feed(r.received.data() + r.receivedPos, r.receivedEnd - r.receivedPos, nullptr, 0);
    r.receivedPos += step.Consumed;
  }
  return true;
}

bool InetSend(TInetRequest& r) {
  const TInetConnection& c = *r.connection;
  const TInetSession& s = *c.session;
  const TInetTimeouts timeouts = r.Timeouts();
  TInetTarget target{c.host, c.port, r.path};
  for (int redirects = 0;; ++redirects) {
    TInetAddresses resolved;
    const TInetAddresses* addresses = &c.addresses;
    // The connection's addresses serve only the same host and port (or the proxy); a redirect
    // elsewhere is resolved anew on each hop.
    if (!s.viaProxy && (!InetSameHost(target.host, c.host) || target.port != c.port)) {
      if (!InetResolve(target.host, target.port, resolved)) return false;
      addresses = &resolved;
    }
    if (r.Cancelled()) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return false;
    }
    const int fd = InetConnect(r, *addresses, timeouts.connectMs);
    if (fd < 0) return false;
    if (!r.AdoptSocket(fd)) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return false;
    }
    // Each hop has a new connection, so the parser and the window are cleared, and the previous
    // response's leftovers are never read as this one's.
    r.parser.Reset();
    r.receivedPos = r.receivedEnd = 0;
    r.eof = false;
    if (!InetSendAll(r, fd, InetRequestBytes(r, target), timeouts.sendMs)) return false;
    if (!InetReadHead(r, timeouts.receiveMs)) return false;
    const std::string* location = r.parser.Header("Location");
    // A redirect status with no Location is given to the caller as the response.
    if (!InetIsRedirect(r.parser.StatusCode()) || !location) return true;
    if (redirects == kInetMaxRedirects) {
      SetLastError(ERROR_HTTP_REDIRECT_FAILED);
      return false;
    }
    TInetTarget next;
    if (!InetRedirectTarget(*location, target, next)) {
      SetLastError(ERROR_HTTP_REDIRECT_FAILED);
      return false;
    }
    target = next;
    // The old socket is closed before the next hop adopts a new one.
    r.CloseSocket();
  }
}

}  // namespace

// ---- the functions ----------------------------------------------------------------------------

HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy, const char* proxyBypass,
                        DWORD flags) {
  auto session = std::make_shared<TInetSession>();
  session->timeouts = InetDefaultTimeouts();
  if (agent) session->agent = agent;
  // CR or LF in the agent would split the User-Agent line into further header lines, so the
  // session is refused.
  for (char c : session->agent)
    if (c == '\r' || c == '\n' || c == '\0') {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  if ((proxyBypass && *proxyBypass) || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (accessType == INTERNET_OPEN_TYPE_PROXY) {
    std::string_view text = proxy ? proxy : "";
    if (InetStartsWithNoCase(text, "http://")) text.remove_prefix(7);
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (!InetSplitHostPort(text, session->proxyHost, session->proxyPort)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    session->viaProxy = true;
  } else if (accessType != INTERNET_OPEN_TYPE_DIRECT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return InetAddHandle(session);
}

HINTERNET InternetConnectA(HINTERNET internet, const char* serverName, INTERNET_PORT port, const char* userName,
                           const char* password, DWORD service, DWORD flags, DWORD_PTR) {
  auto session = InetFindKind<TInetSession>(internet, TInetKind::Session);
  if (!session) return nullptr;
  if (service != INTERNET_SERVICE_HTTP || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!serverName || !InetValidHost(serverName)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  auto connection = std::make_shared<TInetConnection>();
  connection->timeouts = session->Timeouts();
  connection->session = session;
  connection->host = serverName;
  // INTERNET_DEFAULT_PORT means port 80, since only http is spoken.
  connection->port = port == INTERNET_DEFAULT_PORT ? INTERNET_DEFAULT_HTTP_PORT : port;
  if (userName) connection->userName = userName;
  if (password) connection->password = password;
  // Resolving here lets a bad name fail at connect time rather than at send time.
  const bool resolved = session->viaProxy
                            ? InetResolve(session->proxyHost, session->proxyPort, connection->addresses)
                            : InetResolve(connection->host, connection->port, connection->addresses);
  if (!resolved) return nullptr;
  return InetAddHandle(connection);
}

HINTERNET HttpOpenRequestA(HINTERNET connect, const char* verb, const char* objectName, const char* version,
                           const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR) {
  auto connection = InetFindKind<TInetConnection>(connect, TInetKind::Connection);
  if (!connection) return nullptr;
  // Only a GET over HTTP/1.1 is supported; an empty verb or version counts as those.
  const bool get = !verb || !*verb || std::strcmp(verb, "GET") == 0;
  const bool http11 = !version || !*version || std::strcmp(version, "HTTP/1.1") == 0;
  if (!get || !http11 || (referrer && *referrer) || (acceptTypes && *acceptTypes)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto request = std::make_shared<TInetRequest>();
  request->timeouts = connection->Timeouts();
  request->connection = connection;
  request->path = objectName && *objectName ? objectName : "/";
  request->flags = flags;
  return InetAddHandle(request);
}

BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, void* optional,
                      DWORD optionalLength) {
  auto r = InetFindKind<TInetRequest>(request, TInetKind::Request);
  if (!r) return 0;
  if ((headers && headersLength) || (optional && optionalLength)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // Held through the whole exchange, waits included, so a concurrent read on this handle waits,
  // while InternetCloseHandle does not take it.
  std::lock_guard<std::mutex> hold(r->callLock);
  r->sent = false;
  r->failed = false;
  r->CloseSocket();
  if (!InetSend(*r)) {
    // Saved and set again after the close, so the caller sees the send's failure code.
    const DWORD error = GetLastError();
    r->failed = true;
    r->CloseSocket();
    SetLastError(error);
    return 0;
  }
  r->sent = true;
  return 1;
}

BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD toRead, DWORD* read) {
  if (read) *read = 0;
  auto r = InetFindKind<TInetRequest>(file, TInetKind::Request);
  if (!r) return 0;
  if (!read || (!buffer && toRead)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> hold(r->callLock);
  if (!r->sent) {
    // A failed send reports the connection aborted; a handle never sent reports a wrong state.
    SetLastError(r->failed ? ERROR_INTERNET_CONNECTION_ABORTED : ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return 0;
  }
  char* out = static_cast<char*>(buffer);
  std::size_t produced = 0;
  const DWORD receiveMs = r->Timeouts().receiveMs;
  bool ok = true;
  while (produced < toRead && !r->failed) {
    THttpResponseParser& parser = r->parser;
    // The body is complete: the socket closes, and this and later calls succeed with the bytes
    // given so far, zero on the later ones.
    if (parser.State() == THttpResponseParser::TState::Done) {
      r->CloseSocket();
      break;
    }
    if (parser.Failed()) {
      r->failed = true;
      SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
      break;
    }
    if (r->receivedPos < r->receivedEnd) {
      const THttpResponseParser::TStep step = parser.Feed(r->received.data() + r->receivedPos,
                                                          r->receivedEnd - r->receivedPos, out + produced,
                                                          toRead - produced);
      r->receivedPos += step.Consumed;
      produced += step.Produced;
      // A step that consumes and produces nothing mid-body would loop forever, so it fails the
      // handle.
      if (step.Consumed == 0 && step.Produced == 0 && parser.State() == THttpResponseParser::TState::Body) {
        r->failed = true;  // cannot happen with room left; never spin on it
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
      }
      continue;
    }
    // Give what there is before waiting for more.
    if (produced > 0) break;
    if (r->eof) {
      parser.EndOfInput();
      continue;
    }
    if (!InetReceive(*r, receiveMs)) {
      r->failed = true;
      break;
    }
  }
  // A failure after some bytes still succeeds with those bytes; failed stays set, so the next call
  // returns 0 with nothing read.
  if (r->failed) {
    r->CloseSocket();
    ok = produced > 0;
  }
  *read = DWORD(produced);
  return ok ? 1 : 0;
}

BOOL InternetCloseHandle(HINTERNET internet) {
  std::shared_ptr<TInetObject> object;
  {
    std::lock_guard<std::mutex> hold(gInetHandlesLock);
    auto it = InetHandles().find(reinterpret_cast<std::uintptr_t>(internet));
    if (it == InetHandles().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Taken out under the map lock and cancelled outside it; a call in progress keeps the object
    // alive through its own shared pointer and stops at its next wait.
    object = std::move(it->second);
    InetHandles().erase(it);
  }
  object->Cancel();
  return 1;
}

BOOL InternetSetOptionA(HINTERNET internet, DWORD option, void* buffer, DWORD bufferLength) {
  if (option != INTERNET_OPTION_CONNECT_TIMEOUT && option != INTERNET_OPTION_SEND_TIMEOUT &&
      option != INTERNET_OPTION_RECEIVE_TIMEOUT) {
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return 0;
  }
  if (!buffer || bufferLength < sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD ms;
  std::memcpy(&ms, buffer, sizeof ms);
  // Zero becomes 1 ms, so every wait has a deadline.
  if (ms == 0) ms = 1;  // a wait always ends
  auto apply = [&](TInetTimeouts& t) {
    if (option == INTERNET_OPTION_CONNECT_TIMEOUT) t.connectMs = ms;
    if (option == INTERNET_OPTION_SEND_TIMEOUT) t.sendMs = ms;
    if (option == INTERNET_OPTION_RECEIVE_TIMEOUT) t.receiveMs = ms;
  };
  // A null handle sets the process defaults, which affect only sessions made afterwards.
  if (!internet) {
    std::lock_guard<std::mutex> hold(gInetDefaultsLock);
    apply(gInetDefaults);
    return 1;
  }
  std::shared_ptr<TInetObject> object = InetFind(internet);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Only this handle's own copy changes; its existing children keep the values they copied.
  std::lock_guard<std::mutex> hold(object->optionLock);
  apply(object->timeouts);
  return 1;
}

int InternetWaitsInProgress() { return gInetWaiting.load(); }

int InternetHandleCount() {
  // Counts open handles of every kind.
  std::lock_guard<std::mutex> hold(gInetHandlesLock);
  return int(InetHandles().size());
}
