// The internet client against small servers on the loopback address: the
// bytes it sends, the bodies it gives, redirects, the proxy, time-outs,
// failures, handles and threads.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/core/LastError.h"
#include "platform/sys/Library.h"
#include "platform/sys/WinInet.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

// Used for every fetch. SendsTheRequestAProgramExpects shows requests made this way carry
// Keep-Alive and no-cache headers.
constexpr DWORD kInetTestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;

// The outcome of one fetch. sendError and readError are only filled after a failed call. lastRead
// starts true, so a fetch that never reaches the read loop does not look like a failed read.
struct TInetFetch {
  HINTERNET connection = nullptr;
  BOOL sent = 0;
  DWORD sendError = 0;
  std::string body;
  BOOL lastRead = 1;
  DWORD readError = 0;
};

// Defaults: loopback host, 5 s to connect and to receive, 60 s in total, and reads of 64 KiB at a
// time.
struct TInetFetchArgs {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string path = "/";
  const char* proxy = nullptr;
  const char* user = nullptr;
  const char* password = nullptr;
  DWORD receiveMs = 5000;
  DWORD connectMs = 5000;
  DWORD totalMs = 60000;
  DWORD readBlock = 65536;
};

// One GET as the image loader makes it, the body read to its end.
TInetFetch InetTestFetch(const TInetFetchArgs& a) {
  TInetFetch f;
  // Giving a proxy switches the session to proxy access; otherwise it connects directly.
  HINTERNET internet = InternetOpenA("Mozilla/4.*", a.proxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
                                     a.proxy, nullptr, 0);
  EXPECT_NE(internet, nullptr);
  if (!internet) return f;
  // Each time-out option is passed as a DWORD of milliseconds, by address and size.
  DWORD ms = a.receiveMs;
  EXPECT_TRUE(InternetSetOptionA(internet, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms));
  ms = a.connectMs;
  EXPECT_TRUE(InternetSetOptionA(internet, INTERNET_OPTION_CONNECT_TIMEOUT, &ms, sizeof ms));
  ms = a.totalMs;
  EXPECT_TRUE(InternetSetOptionA(internet, INTERNET_OPTION_TOTAL_TIMEOUT, &ms, sizeof ms));
  // Connecting to a numeric host does not open a socket here; refusal and time-outs only appear at
  // HttpSendRequestA.
  f.connection = InternetConnectA(internet, a.host.c_str(), INTERNET_PORT(a.port), a.user, a.password,
                                  INTERNET_SERVICE_HTTP, 0, 0);
  if (f.connection) {
    HINTERNET request = HttpOpenRequestA(f.connection, "GET", a.path.c_str(), "HTTP/1.1", nullptr, nullptr,
                                         kInetTestFlags, 1);
    EXPECT_NE(request, nullptr);
    // The read loop runs even after a failed send, so lastRead and readError record how reading an
    // unsent request fails.
    f.sent = HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    if (!f.sent) f.sendError = GetLastError();
    std::vector<char> buffer(a.readBlock);
    while (true) {
      DWORD n = 0;
      f.lastRead = InternetReadFile(request, buffer.data(), a.readBlock, &n);
      if (!f.lastRead) f.readError = GetLastError();
      // A zero count ends the loop, whether it marks the end of the body or a failed read.
      if (n == 0) break;
      EXPECT_LE(n, a.readBlock);
      f.body.append(buffer.data(), n);
    }
    // Handles are closed child first, and each close must succeed.
    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_TRUE(InternetCloseHandle(f.connection));
  }
  EXPECT_TRUE(InternetCloseHandle(internet));
  return f;
}

// Fills n bytes from a multiply-add sequence with a fixed seed, so every run gets the same
// non-text body. A truncated or reordered body then shows up.
std::string InetTestBody(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 24);
  }
  return s;
}

// A server answering each target with fixed bytes; 404 for others.
TLoopbackHttpServer::THandler InetRoutes(std::map<std::string, std::string> routes) {
  // The map is captured by value, so the handler keeps its own routes for as long as the server
  // uses it. Targets are matched exactly.
  return [routes](TLoopbackHttpServer&, int fd, const std::string& request) {
    auto it = routes.find(TLoopbackHttpServer::Target(request));
    TLoopbackHttpServer::SendAll(
        fd, it != routes.end() ? it->second : HttpTestResponse(404, {"Content-Length: 9"}, "not found"));
  };
}

// Until another thread is inside a socket wait (bounded, so a fault fails
// the test instead of hanging it).
void InetTestUntilWaiting() {
  // Yields until another thread is inside a socket wait, for at most 10 s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (InternetWaitsInProgress() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // A failure here ends only this helper; the calling test goes on.
  ASSERT_GT(InternetWaitsInProgress(), 0);
}

TEST(WinInet, SendsTheRequestAProgramExpects) {
  TLoopbackHttpServer server(InetRoutes({}));
  // The count before the fetches; afterwards it must be back to this, so every handle they opened
  // was closed.
  const int base = InternetHandleCount();
  TInetFetchArgs a;
  a.port = server.Port();
  a.path = "/pics/a.png?x=1#frag";
  InetTestFetch(a);
  // A path holding a space and CRLF that must not become a header of its own.
  a.path = "/a b\r\nX-Injected: 1";
  InetTestFetch(a);
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
  const std::string rest =
      "User-Agent: Mozilla/4.*\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\n";
  // The fragment "#frag" is not sent; the query stays.
  EXPECT_EQ(requests[0], "GET /pics/a.png?x=1 HTTP/1.1\r\n" + host + rest);
  // A path cannot break the request's lines.
  EXPECT_EQ(requests[1], "GET /a%20b%0D%0AX-Injected:%201 HTTP/1.1\r\n" + host + rest);
  // Both fetches closed every handle they opened.
  EXPECT_EQ(InternetHandleCount(), base);
}

TEST(WinInet, GivesBodiesByLengthChunksAndClose) {
  // 200000 bytes is more than three 64 KiB reads, so the body crosses read blocks.
  const std::string big = InetTestBody(200000);
  TLoopbackHttpServer server(InetRoutes({
      {"/length", HttpTestResponse(200, {"Content-Length: " + std::to_string(big.size())}, big)},
      {"/chunked", HttpTestResponse(200, {"Transfer-Encoding: chunked"}, HttpTestChunked(big, 7000))},
      {"/close", "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + big},
      {"/empty", HttpTestResponse(200, {"Content-Length: 0"}, "")},
      {"/nocontent", HttpTestResponse(204, {}, "")},
      {"/extra", HttpTestResponse(200, {"Content-Length: 3"}, "abcdef")},
  }));
  struct TCase {
    const char* path;
    std::string body;
  };
  const TCase cases[] = {{"/length", big}, {"/chunked", big}, {"/close", big},
                         {"/empty", ""},   {"/nocontent", ""}, {"/extra", "abc"}};
  for (const TCase& c : cases) {
    // Reads of 7 bytes split the 7000-byte chunks and their framing many times; 200000 bytes take
    // about 28572 reads.
    for (DWORD block : {DWORD(65536), DWORD(7)}) {
      SCOPED_TRACE(std::string(c.path) + " in blocks of " + std::to_string(block));
      TInetFetchArgs a;
      a.port = server.Port();
      a.path = c.path;
      a.readBlock = block;
      const TInetFetch f = InetTestFetch(a);
      EXPECT_TRUE(f.sent);
      EXPECT_TRUE(f.lastRead);
      // EXPECT_TRUE rather than EXPECT_EQ, so a failure prints the size instead of 200000 bytes.
      EXPECT_TRUE(f.body == c.body) << "got " << f.body.size() << " bytes";
    }
  }
}

TEST(WinInet, ErrorPagesComeBackAsBodies) {
  TLoopbackHttpServer server(InetRoutes({
      {"/gone", HttpTestResponse(404, {"Content-Length: 15"}, "<html>no</html>")},
      {"/broken", HttpTestResponse(500, {"Transfer-Encoding: chunked"}, HttpTestChunked("oops", 2))},
      {"/moved-nowhere", HttpTestResponse(302, {"Content-Length: 4"}, "stay")},
  }));
  // 404, 500 and a 302 without Location all count as a sent request, and their bodies are read
  // like any other.
  for (auto [path, body] : {std::pair{"/gone", "<html>no</html>"}, std::pair{"/broken", "oops"},
                            std::pair{"/moved-nowhere", "stay"}}) {
    TInetFetchArgs a;
    a.port = server.Port();
    a.path = path;
    const TInetFetch f = InetTestFetch(a);
    EXPECT_TRUE(f.sent) << path;
    EXPECT_EQ(f.body, body) << path;
  }
}

// "/r/<code>/<n>" redirects n times with that code, then answers "arrived".
TLoopbackHttpServer::THandler InetRedirects(int otherPort) {
  // Example: "/r/302/2" answers with Location "/r/302/1", then "/r/302/0", which answers
  // "arrived"; that is three requests in all.
  return [otherPort](TLoopbackHttpServer&, int fd, const std::string& request) {
    const std::string target = TLoopbackHttpServer::Target(request);
    int code = 0, n = 0;
    std::string location;
    if (std::sscanf(target.c_str(), "/r/%d/%d", &code, &n) == 2) {
      if (n == 0) {
        TLoopbackHttpServer::SendAll(fd, HttpTestResponse(200, {"Content-Length: 7"}, "arrived"));
        return;
      }
      location = "/r/" + std::to_string(code) + "/" + std::to_string(n - 1);
    } else if (target == "/loop/a") {
      location = "/loop/b";
      code = 307;
    } else if (target == "/loop/b") {
      location = "/loop/a";
      code = 308;
    } else if (target == "/dir/page") {
      // A relative Location is resolved against "/dir/page", so the client should ask for
      // "/dir/image.png", which the echo branch returns.
      location = "image.png";
      code = 302;
    } else if (target == "/elsewhere") {
      // An absolute Location naming the other server's port.
      location = "http://127.0.0.1:" + std::to_string(otherPort) + "/there";
      code = 301;
    } else if (target == "/secure") {
      location = "https://127.0.0.1/x";
      code = 302;
    } else {
      // Any other target is echoed as the body, so a test can see where a redirect landed.
      TLoopbackHttpServer::SendAll(fd, HttpTestResponse(200, {"Content-Length: " + std::to_string(target.size())},
                                                        target));
      return;
    }
    // Every redirect carries a short body that must not be given once the redirect is followed.
    TLoopbackHttpServer::SendAll(fd, HttpTestResponse(code, {"Location: " + location, "Content-Length: 5"}, "moved"));
  };
}

TEST(WinInet, FollowsRedirectsOfEveryKind) {
  TLoopbackHttpServer other(InetRoutes({{"/there", HttpTestResponse(200, {"Content-Length: 5"}, "there")}}));
  TLoopbackHttpServer server(InetRedirects(other.Port()));
  struct TCase {
    std::string path;
    std::string body;
  };
  // Codes 301, 302, 303, 307 and 308 must all be followed, from one to three times.
  const TCase cases[] = {{"/r/301/2", "arrived"},   {"/r/302/1", "arrived"},    {"/r/303/1", "arrived"},
                         {"/r/307/3", "arrived"},   {"/r/308/1", "arrived"},    {"/dir/page", "/dir/image.png"},
                         {"/elsewhere", "there"}};
  for (const TCase& c : cases) {
    TInetFetchArgs a;
    a.port = server.Port();
    a.path = c.path;
    const TInetFetch f = InetTestFetch(a);
    EXPECT_TRUE(f.sent) << c.path;
    EXPECT_EQ(f.body, c.body) << c.path;
  }
  const std::vector<std::string> requests = other.Requests();
  // Only the "/elsewhere" case reaches the other server, and only once.
  ASSERT_EQ(requests.size(), 1u);
  // The Host line follows the redirect to the other server.
  EXPECT_NE(requests[0].find("Host: 127.0.0.1:" + std::to_string(other.Port()) + "\r\n"), std::string::npos);
}

TEST(WinInet, FollowsTenRedirectsAndNoMore) {
  TLoopbackHttpServer server(InetRedirects(0));
  TInetFetchArgs a;
  a.port = server.Port();
  a.path = "/r/302/10";
  TInetFetch f = InetTestFetch(a);
  EXPECT_TRUE(f.sent);
  EXPECT_EQ(f.body, "arrived");
  // Ten redirects plus the final answer make 11 requests.
  EXPECT_EQ(server.RequestCount(), 11u);

  // "/r/302/11" needs 12 requests. The client stops after 11, the first plus ten follows, and
  // fails the send, so the total becomes 22.
  a.path = "/r/302/11";
  f = InetTestFetch(a);
  EXPECT_FALSE(f.sent);
  EXPECT_EQ(f.sendError, ERROR_HTTP_REDIRECT_FAILED);
  EXPECT_EQ(f.body, "");
  EXPECT_EQ(server.RequestCount(), 11u + 11u);

  // The two loop targets keep redirecting to each other, so the same 11-request limit ends it at
  // 33.
  a.path = "/loop/a";
  f = InetTestFetch(a);
  EXPECT_FALSE(f.sent);
  EXPECT_EQ(f.sendError, ERROR_HTTP_REDIRECT_FAILED);
  EXPECT_EQ(server.RequestCount(), 22u + 11u);
}

TEST(WinInet, DoesNotFollowToAnotherScheme) {
  TLoopbackHttpServer server(InetRedirects(0));
  TInetFetchArgs a;
  a.port = server.Port();
  a.path = "/secure";
  const TInetFetch f = InetTestFetch(a);
  EXPECT_FALSE(f.sent);
  EXPECT_EQ(f.sendError, ERROR_HTTP_REDIRECT_FAILED);
  EXPECT_EQ(f.body, "");
  // Reading after a send that failed also fails.
  EXPECT_FALSE(f.lastRead);
  // The https Location is never requested; only the first request reached the server.
  EXPECT_EQ(server.RequestCount(), 1u);
}

// A proxy that wants "user:pa:ss" and answers with the target it was asked for.
TLoopbackHttpServer::THandler InetProxy() {
  return [](TLoopbackHttpServer&, int fd, const std::string& request) {
    // Authorised only if the exact Basic header line is present.
    const bool authorised = request.find("\r\nProxy-Authorization: Basic dXNlcjpwYTpzcw==\r\n") != std::string::npos;
    const std::string target = TLoopbackHttpServer::Target(request);
    if (!authorised) {
      TLoopbackHttpServer::SendAll(fd, HttpTestResponse(407, {"Content-Length: 6"}, "denied"));
    } else if (target == "http://images.invalid/start") {
      TLoopbackHttpServer::SendAll(fd, HttpTestResponse(302, {"Location: /end", "Content-Length: 0"}, ""));
    } else {
      TLoopbackHttpServer::SendAll(fd, HttpTestResponse(200, {"Content-Length: " + std::to_string(target.size())},
                                                        target));
    }
  };
}

TEST(WinInet, ProxyGetsTheAbsoluteTargetAndTheCredentials) {
  TLoopbackHttpServer proxy(InetProxy());
  const std::string proxyText = "127.0.0.1:" + std::to_string(proxy.Port());
  TInetFetchArgs a;
  // The server's name is never resolved here (it could not be): the proxy
  // is asked for it.
  a.host = "images.invalid";
  // A port other than 80 must appear in both the target and the Host line.
  a.port = 8080;
  a.path = "/a.png";
  a.proxy = proxyText.c_str();
  a.user = "user";
  a.password = "pa:ss";
  TInetFetch f = InetTestFetch(a);
  EXPECT_TRUE(f.sent);
  EXPECT_EQ(f.body, "http://images.invalid:8080/a.png");
  ASSERT_EQ(proxy.RequestCount(), 1u);
  EXPECT_EQ(proxy.Requests()[0],
            "GET http://images.invalid:8080/a.png HTTP/1.1\r\nHost: images.invalid:8080\r\n"
            "User-Agent: Mozilla/4.*\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
            "Proxy-Authorization: Basic dXNlcjpwYTpzcw==\r\n\r\n");

  // Redirects go through the proxy too, port 80 left out of the target.
  a.port = 80;
  a.path = "/start";
  f = InetTestFetch(a);
  EXPECT_EQ(f.body, "http://images.invalid/end");
  // 62 is the length of the expected request line (40 bytes) plus Host line (22 bytes), so only
  // those two lines are compared.
  EXPECT_EQ(proxy.Requests().back().substr(0, 62),
            "GET http://images.invalid/end HTTP/1.1\r\nHost: images.invalid\r\n");

  // Wrong or empty credentials: the proxy's refusal is the body.
  a.password = "wrong";
  // The 407 refusal's body comes back as the body; the fetch does not fail.
  EXPECT_EQ(InetTestFetch(a).body, "denied");
  a.user = "";
  a.password = "";
  const std::string proxyUrl = "http://" + proxyText + "/";
  a.proxy = proxyUrl.c_str();  // an address form of the proxy is taken too
  EXPECT_EQ(InetTestFetch(a).body, "denied");
  // With an empty user, no Proxy-Authorization header is sent at all.
  EXPECT_EQ(proxy.Requests().back().find("Proxy-Authorization"), std::string::npos);
}

TEST(WinInet, AStalledServerTimesOut) {
  // Stall keeps the connection open without answering.
  TLoopbackHttpServer silent([](TLoopbackHttpServer& s, int, const std::string&) { s.Stall(); });
  TInetFetchArgs a;
  a.port = silent.Port();
  a.receiveMs = 150;
  const auto start = std::chrono::steady_clock::now();
  TInetFetch f = InetTestFetch(a);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(f.sent);
  EXPECT_EQ(f.sendError, ERROR_INTERNET_TIMEOUT);
  // The wait lasted at least the 150 ms receive time-out.
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  silent.Stop();

  // A body that stops halfway: what came is given, then the time-out.
  TLoopbackHttpServer half([](TLoopbackHttpServer& s, int fd, const std::string&) {
    // The head promises 100 bytes, but only 10 ever arrive.
    TLoopbackHttpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    s.Stall();
  });
  a.port = half.Port();
  f = InetTestFetch(a);
  EXPECT_TRUE(f.sent);
  EXPECT_EQ(f.body, "0123456789");
  // The read after the 10 bytes fails with a time-out instead of looking like an end of body.
  EXPECT_FALSE(f.lastRead);
  EXPECT_EQ(f.readError, ERROR_INTERNET_TIMEOUT);
}

TEST(WinInet, ARequestEndsAtItsTotalTimeHoweverOftenBytesCome) {
  // A head that never ends, and a body that never ends; the client's waits
  // each end with a byte, so only the total time stops them.
  TLoopbackHttpServer slowHead(HttpTestTrickle("HTTP/1.1 200 OK\r\nX-Slow: "));
  const std::string bodyHead = "HTTP/1.0 200 OK\r\n\r\nbody:";
  TLoopbackHttpServer slowBody(HttpTestTrickle(bodyHead, nullptr, 1000, int(bodyHead.size())));
  TInetFetchArgs a;
  // The receive time-out is far above the 200 ms total, so only the total time can end these
  // waits.
  a.receiveMs = 30000;
  a.totalMs = 200;
  a.port = slowHead.Port();
  TInetFetch f = InetTestFetch(a);
  EXPECT_FALSE(f.sent);
  EXPECT_EQ(f.sendError, ERROR_INTERNET_TIMEOUT);
  a.port = slowBody.Port();
  f = InetTestFetch(a);
  EXPECT_TRUE(f.sent);
  // rfind at position 0 tests that the body begins with "body:"; more trickled bytes may follow.
  EXPECT_EQ(f.body.rfind("body:", 0), 0u) << f.body;
  EXPECT_FALSE(f.lastRead);
  EXPECT_EQ(f.readError, ERROR_INTERNET_TIMEOUT);
  // The option is checked like the others.
  DWORD ms = 0;
  // A null handle with a size of 2 instead of sizeof(DWORD) is refused.
  EXPECT_FALSE(InternetSetOptionA(nullptr, INTERNET_OPTION_TOTAL_TIMEOUT, &ms, 2));
}

TEST(WinInet, AConnectionNobodyAcceptsTimesOut) {
  // Fill the queue of a listener that never accepts; the next connection
  // attempt gets no answer.
  TLoopbackHttpServer deaf(nullptr, false);
  std::vector<int> fillers;
  // Non-blocking connects return without waiting, so their results are ignored. Their only job is
  // to occupy the listener's queue.
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(std::uint16_t(deaf.Port()));
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    fillers.push_back(fd);
  }
  TInetFetchArgs a;
  a.port = deaf.Port();
  a.connectMs = 150;
  const TInetFetch f = InetTestFetch(a);
  EXPECT_FALSE(f.sent);
  EXPECT_EQ(f.sendError, ERROR_INTERNET_TIMEOUT);

  // A close from another thread ends the wait long before its time-out.
  HINTERNET internet = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET c = InternetConnectA(internet, "127.0.0.1", INTERNET_PORT(deaf.Port()), nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET r = HttpOpenRequestA(c, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0);
  ASSERT_NE(r, nullptr);
  BOOL sent = 1;
  DWORD error = 0;
  std::thread sender([&] {
    sent = HttpSendRequestA(r, nullptr, 0, nullptr, 0);  // 30 s of connect time-out
    error = GetLastError();
  });
  // The close below must hit a wait already in progress, not a handle the sender has not reached
  // yet.
  InetTestUntilWaiting();
  EXPECT_TRUE(InternetCloseHandle(r));
  sender.join();
  EXPECT_FALSE(sent);
  // A cancelled wait reports ERROR_INTERNET_OPERATION_CANCELLED, not a time-out.
  EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
  InternetCloseHandle(c);
  InternetCloseHandle(internet);
  for (int fd : fillers) ::close(fd);
}

TEST(WinInet, RefusedAndUnresolvableAddressesFail) {
  TInetFetchArgs a;
  // Nobody listens on this port, so the refusal shows up at send time as
  // ERROR_INTERNET_CANNOT_CONNECT.
  a.port = TLoopbackHttpServer::UnusedPort();
  TInetFetch f = InetTestFetch(a);
  EXPECT_FALSE(f.sent);
  EXPECT_EQ(f.sendError, ERROR_INTERNET_CANNOT_CONNECT);
  EXPECT_EQ(f.body, "");
  EXPECT_FALSE(f.lastRead);

  HINTERNET internet = InternetOpenA("Mozilla/4.*", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(internet, nullptr);
  // Unlike refusal, a name that cannot be resolved fails at InternetConnectA itself.
  EXPECT_EQ(InternetConnectA(internet, "nohost.invalid", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_NAME_NOT_RESOLVED);
  EXPECT_TRUE(InternetCloseHandle(internet));
  // A proxy that cannot be resolved fails the same way.
  internet = InternetOpenA("Mozilla/4.*", INTERNET_OPEN_TYPE_PROXY, "proxy.invalid:3128", nullptr, 0);
  ASSERT_NE(internet, nullptr);
  // With a proxy, it is the proxy's name that is resolved at connect time, not the server's.
  EXPECT_EQ(InternetConnectA(internet, "127.0.0.1", 80, "", "", INTERNET_SERVICE_HTTP, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_NAME_NOT_RESOLVED);
  EXPECT_TRUE(InternetCloseHandle(internet));
}

TEST(WinInet, RefusesWhatItDoesNotSpeak) {
  EXPECT_EQ(InternetOpenA("a", 0, nullptr, nullptr, 0), nullptr);  // preconfigured: not here
  // Rejected: an empty proxy, port 0, a port above 65535, a non-numeric port, a space in the name
  // and an https scheme.
  for (const char* proxy : {"", "host:0", "host:99999", "host:x", "a b:80", "https://host:443"})
    EXPECT_EQ(InternetOpenA("a", INTERNET_OPEN_TYPE_PROXY, proxy, nullptr, 0), nullptr) << proxy;
  // An agent containing CRLF is refused, since it would become header lines.
  EXPECT_EQ(InternetOpenA("a\r\nX: y", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0), nullptr);
  HINTERNET internet = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(internet, nullptr);
  EXPECT_EQ(InternetConnectA(internet, "127.0.0.1", 21, nullptr, nullptr, 1 /* ftp */, 0, 0), nullptr);
  // Rejected: empty names, spaces, CRLF, user info, bracketed addresses and paths.
  for (const char* host : {"", "a b", "h\r\nX: y", "user@host", "[::1]", "host/path"})
    EXPECT_EQ(InternetConnectA(internet, host, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr) << host;
  HINTERNET c = InternetConnectA(internet, "127.0.0.1", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(c, nullptr);
  // Only GET with HTTP/1.1 is accepted; POST and HTTP/2 are refused.
  EXPECT_EQ(HttpOpenRequestA(c, "POST", "/", "HTTP/1.1", nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(HttpOpenRequestA(c, "GET", "/", "HTTP/2", nullptr, nullptr, 0, 0), nullptr);
  EXPECT_TRUE(InternetCloseHandle(c));
  EXPECT_TRUE(InternetCloseHandle(internet));
}

TEST(WinInet, HandlesAreCheckedAndClosedOnce) {
  const int base = InternetHandleCount();
  HINTERNET internet = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  ASSERT_NE(internet, nullptr);
  DWORD n = 5;
  char b[4];
  // A session handle is the wrong type for reading. The count is still set to 0, having started at
  // 5.
  EXPECT_FALSE(InternetReadFile(internet, b, sizeof b, &n));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  EXPECT_EQ(n, 0u);
  // Requests can only be opened on a connection handle, not on a session.
  EXPECT_EQ(HttpOpenRequestA(internet, "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  HINTERNET c = InternetConnectA(internet, "127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(c, nullptr);
  // Null verb and path are accepted; port 1 is never contacted because nothing is sent.
  HINTERNET r = HttpOpenRequestA(c, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(r, nullptr);
  // Not sent yet: nothing to read.
  EXPECT_FALSE(InternetReadFile(r, b, sizeof b, &n));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  // Session, connection and request are three live handles.
  EXPECT_EQ(InternetHandleCount(), base + 3);
  // The session may go first; the request keeps what it needs.
  EXPECT_TRUE(InternetCloseHandle(internet));
  // A second close of the same handle fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(InternetCloseHandle(internet));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(InternetCloseHandle(r));
  EXPECT_TRUE(InternetCloseHandle(c));
  // A closed request handle is invalid for reading.
  EXPECT_FALSE(InternetReadFile(r, b, sizeof b, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(InternetCloseHandle(nullptr));
  EXPECT_EQ(InternetHandleCount(), base);
}

TEST(WinInet, ClosingARequestEndsAReadWaitingInAnotherThread) {
  TLoopbackHttpServer half([](TLoopbackHttpServer& s, int fd, const std::string&) {
    TLoopbackHttpServer::SendAll(fd, "HTTP/1.0 200 OK\r\n\r\nfirst");
    s.Stall();
  });
  HINTERNET internet = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET c = InternetConnectA(internet, "127.0.0.1", INTERNET_PORT(half.Port()), nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET r = HttpOpenRequestA(c, "GET", "/", "HTTP/1.1", nullptr, nullptr, 0, 0);
  ASSERT_NE(r, nullptr);
  // HTTP/1.0 with no length, so the body only ends when the server closes, which the stalled
  // handler never does.
  ASSERT_TRUE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
  char b[64];
  DWORD n = 0;
  ASSERT_TRUE(InternetReadFile(r, b, sizeof b, &n));
  EXPECT_EQ(std::string(b, n), "first");
  BOOL second = 1;
  DWORD error = 0;
  std::thread reader([&] {
    // Starts at 1 to show that a cancelled read sets the count to 0.
    DWORD m = 1;
    // Waits (the default time-out is long) until the handle is closed.
    second = InternetReadFile(r, b, sizeof b, &m);
    error = GetLastError();
    n = m;
  });
  InetTestUntilWaiting();
  EXPECT_TRUE(InternetCloseHandle(r));
  reader.join();
  // Not an end of body: the close is no answer from the server.
  EXPECT_FALSE(second);
  EXPECT_EQ(error, ERROR_INTERNET_OPERATION_CANCELLED);
  EXPECT_EQ(n, 0u);
  InternetCloseHandle(c);
  InternetCloseHandle(internet);
}

TEST(WinInet, ThreadsFetchAtTheSameTime) {
  const std::string body = InetTestBody(50000);
  TLoopbackHttpServer server(InetRoutes({
      {"/a", HttpTestResponse(200, {"Transfer-Encoding: chunked"}, HttpTestChunked(body, 999))},
  }));
  std::vector<std::thread> threads;
  // Counts fetches whose body matched exactly; four threads each make three fetches.
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) {
        TInetFetchArgs a;
        a.port = server.Port();
        a.path = "/a";
        if (InetTestFetch(a).body == body) ++good;
      }
    });
  for (std::thread& t : threads) t.join();
  // All 12 concurrent fetches must return the whole chunked body.
  EXPECT_EQ(good.load(), 12);
}

TEST(Library, LoadsTheInternetStandInByName) {
  // Counts are kept per name. "WinInet.DLL" and "wininet" both resolve to the same module, counted
  // under "wininet.dll".
  const int before = LibraryLoadCount("wininet.dll");
  HMODULE a = LoadLibraryA("WinInet.DLL");
  HMODULE b = LoadLibraryA("wininet");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(LibraryLoadCount("wininet.dll"), before + 2);
  // GetProcAddress gives the very functions this test links against.
  EXPECT_EQ(GetProcAddress(a, "InternetOpenA"), reinterpret_cast<FARPROC>(&InternetOpenA));
  EXPECT_EQ(GetProcAddress(a, "InternetReadFile"), reinterpret_cast<FARPROC>(&InternetReadFile));
  EXPECT_EQ(GetProcAddress(a, "internetopena"), nullptr);  // names are exact
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // Libraries the loader does not know fail with ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(LoadLibraryA("avifil32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  // Marking the library missing only refuses new loads; the module already held stays usable.
  SetLibraryMissing("wininet.dll", true);
  EXPECT_EQ(LoadLibraryA("wininet.dll"), nullptr);
  EXPECT_NE(GetProcAddress(a, "InternetOpenA"), nullptr);  // loads made before stay
  SetLibraryMissing("wininet.dll", false);

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(b));
  // Each successful load needs its own FreeLibrary before the count returns.
  EXPECT_EQ(LibraryLoadCount("wininet.dll"), before);
  // Only when nothing held the module before can the test expect it to be gone now.
  if (before == 0) {
    EXPECT_FALSE(FreeLibrary(a));  // not loaded any more
    EXPECT_EQ(GetProcAddress(a, "InternetOpenA"), nullptr);
  }
  // A null module cannot be freed.
  EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
