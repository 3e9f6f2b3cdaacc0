// Images loaded from "http://" addresses through the I/O component, against
// small servers on the loopback address: the same pixels as the file, the
// threaded load, the proxy fields, every way a load can fail, and the
// internet library's life.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "imaging/core/base/vqzdefs.h"
#include "imaging/core/raster/vqzutils_bitmap.h"
#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/pictoraio_url.h"
#include "imaging/io/formats/bmpfilt.h"
#include "imaging/io/formats/jpegfilt.h"
#include "imaging/io/formats/pngfilt.h"
#include "platform/sys/Library.h"
#include "platform/sys/WinInet.h"
#include "tests/imaging/io/formats/FixtureFiles.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

std::string UrlFixture(const std::string& folder, const std::string& name) {
  const iofix::Bytes b = iofix::File(folder, name);
  return std::string(b.begin(), b.end());
}

// Serves the three fixtures, each framed its own way, and an error page.
TLoopbackHttpServer::THandler UrlImages() {
  return [](TLoopbackHttpServer&, int fd, const std::string& request) {
    const std::string target = TLoopbackHttpServer::Target(request);
    std::string answer;
    if (target.size() >= 8 && target.compare(target.size() - 8, 8, "/rgb.png") == 0) {
      const std::string png = UrlFixture("png", "rgb8.png");
      answer = HttpTestResponse(200, {"Content-Length: " + std::to_string(png.size())}, png);
    } else if (target == "/bmp") {
      answer = HttpTestResponse(200, {"Transfer-Encoding: chunked"}, HttpTestChunked(UrlFixture("bmp", "im_24.bmp"), 300));
    } else if (target == "/photo.jpg") {
      answer = "HTTP/1.0 200 OK\r\n\r\n" + UrlFixture("jpeg", "baseline.jpg");
    } else {
      answer = HttpTestResponse(404, {"Content-Length: 22"}, "<html>not found</html>");
    }
    TLoopbackHttpServer::SendAll(fd, answer);
  };
}

class PictoraIOUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    StartImagingLibrary();
    RegisterBuiltInFormats();
    RegisterPngFilter();
    InstallBmpFilter();
    InstallJpegFilter();
  }
  void TearDown() override {
    SetLibraryMissing("wininet.dll", false);
    EndImagingLibrary();
  }
  // The pixels of the fixture loaded from its file.
  static iofix::Bytes FilePixels(const std::string& folder, const std::string& name) {
    TPictoraIO io(nullptr);
    io.LoadFromFile(std::string(LUMIQA_TEST_DATA) + "/" + folder + "/" + name);
    EXPECT_FALSE(io.Aborting);
    return iofix::Pixels(*io.Image());
  }
  // Counts OnFinishWork.
  void Watch(TPictoraIO& io) {
    io.OnFinishWork = [this](TObject*) { ++finished_; };
  }
  std::atomic<int> finished_{0};
};

TEST_F(PictoraIOUrl, LoadsTheSamePixelsAsTheFile) {
  TLoopbackHttpServer server(UrlImages());
  struct TCase {
    std::string path, folder, name;
  };
  const TCase cases[] = {{"/img/rgb.png", "png", "rgb8.png"},
                         {"/bmp", "bmp", "im_24.bmp"},
                         {"/photo.jpg", "jpeg", "baseline.jpg"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    TPictoraIO io(nullptr);
    Watch(io);
    finished_ = 0;
    io.LoadFromFile(server.Url(c.path));
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(finished_.load(), 1);
    const iofix::Bytes expected = FilePixels(c.folder, c.name);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(iofix::Pixels(*io.Image()) == expected);
  }
  // The scheme in capitals is an address too.
  TPictoraIO io(nullptr);
  std::string upper = server.Url("/img/rgb.png");
  upper.replace(0, 7, "HTTP://");
  io.LoadFromFile(upper);
  EXPECT_FALSE(io.Aborting);
  EXPECT_TRUE(iofix::Pixels(*io.Image()) == FilePixels("png", "rgb8.png"));
  const std::string request = server.Requests().back();
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /img/rgb.png HTTP/1.1");
  EXPECT_NE(request.find("\r\nUser-Agent: Mozilla/4.*\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
}

TEST_F(PictoraIOUrl, LoadsOnAnIOThreadWhenAsynchronous) {
  TLoopbackHttpServer server(UrlImages());
  TVQBitmap target;
  TPictoraIO io(nullptr);
  io.SetAttachedBitmap(&target);
  io.Asynchronous = true;
  Watch(io);
  io.LoadFromFile(server.Url("/photo.jpg"));
  io.WaitThreads(false);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(finished_.load(), 1);
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_TRUE(iofix::Pixels(target) == FilePixels("jpeg", "baseline.jpg"));
}

TEST_F(PictoraIOUrl, AnErrorPageAbortsAndKeepsTheImage) {
  TLoopbackHttpServer server(UrlImages());
  TPictoraIO io(nullptr);
  io.LoadFromFile(server.Url("/img/rgb.png"));
  ASSERT_FALSE(io.Aborting);
  Watch(io);
  io.LoadFromFile(server.Url("/missing.png"));
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(finished_.load(), 1);
  EXPECT_TRUE(iofix::Pixels(*io.Image()) == FilePixels("png", "rgb8.png"));
}

TEST_F(PictoraIOUrl, EveryFailureAbortsAndFinishes) {
  TLoopbackHttpServer server(UrlImages());
  const std::string port = std::to_string(server.Port());
  const std::string refused = std::to_string(TLoopbackHttpServer::UnusedPort());
  struct TCase {
    std::string url;
    bool direct;  // through LoadFromUrl rather than LoadFromFile
  };
  const TCase cases[] = {
      {"http://127.0.0.1:" + port, false},                 // no path: nothing to ask for
      {"http://nohost.invalid/a.png", false},              // no such host
      {"http://127.0.0.1:99999/img/rgb.png", false},       // no such port
      {"http://127.0.0.1:-5/img/rgb.png", false},          //
      {"http://127.0.0.1:" + refused + "/a.png", false},  // nobody listening: an empty body
      {"http:///img/rgb.png", false},                      // no host
      {"https://127.0.0.1:" + port + "/img/rgb.png", true},
      {"ftp://127.0.0.1/img/rgb.png", true},
      {"", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.url);
    TPictoraIO io(nullptr);
    Watch(io);
    finished_ = 0;
    if (c.direct)
      io.LoadFromUrl(c.url);
    else
      io.LoadFromFile(c.url);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(finished_.load(), 1);
    EXPECT_TRUE(io.Image()->IsEmpty());
  }
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(InternetHandleCount(), 0);
}

TEST_F(PictoraIOUrl, AStalledServerEndsInAnAbortedLoad) {
  TLoopbackHttpServer silent([](TLoopbackHttpServer& s, int, const std::string&) { s.Stall(); });
  DWORD ms = 150;
  ASSERT_TRUE(InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms));
  TPictoraIO io(nullptr);
  Watch(io);
  io.LoadFromFile(silent.Url("/img/rgb.png"));
  ms = 30000;
  InternetSetOptionA(nullptr, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(finished_.load(), 1);
  EXPECT_EQ(silent.RequestCount(), 1u);
}

// A server that sends a byte every few milliseconds keeps each wait short;
// only the load's own deadline ends it, with the abort flag.
TEST_F(PictoraIOUrl, ALoadEndsAtItsDeadlineHoweverOftenBytesCome) {
  std::atomic<int> headBytes{0}, bodyBytes{0};
  TLoopbackHttpServer slowHead(HttpTestTrickle("HTTP/1.1 200 OK\r\nX-Slow: ", &headBytes));
  TLoopbackHttpServer slowBody(HttpTestTrickle("HTTP/1.0 200 OK\r\n\r\nBM", &bodyBytes));
  TVQBitmap target;
  target.Allocate(3, 2, vqRGB24);
  TPictoraIO io(nullptr);
  io.SetAttachedBitmap(&target);
  EXPECT_EQ(io.UrlTimeout, 60000u);
  io.UrlTimeout = 200;
  Watch(io);
  for (TLoopbackHttpServer* server : {&slowHead, &slowBody}) {
    io.LoadFromFile(server->Url("/img/rgb.png"));
    EXPECT_TRUE(io.Aborting);
  }
  EXPECT_EQ(finished_.load(), 2);
  // Both ended long before their servers would have stopped.
  EXPECT_LT(headBytes.load(), 1000);
  EXPECT_LT(bodyBytes.load(), 1000);
  EXPECT_EQ(target.GetWidth(), 3);
  EXPECT_EQ(InternetHandleCount(), 0);
}

// An abort asked for while a threaded load waits for its server ends the
// load at once, long before its deadline: WaitThreads(True) with a server
// that sends a byte now and then, RequestAbort with one that stopped
// halfway through the body (where only the closed request ends the wait).
TEST_F(PictoraIOUrl, AnAbortEndsALoadWaitingForItsServer) {
  for (bool trickle : {true, false}) {
    SCOPED_TRACE(trickle ? "a byte now and then, WaitThreads(true)" : "stopped, RequestAbort");
    std::atomic<int> sent{0};
    TLoopbackHttpServer slow(trickle ? HttpTestTrickle("HTTP/1.0 200 OK\r\n\r\nBM", &sent)
                                     : TLoopbackHttpServer::THandler([&sent](TLoopbackHttpServer& s, int fd,
                                                                             const std::string&) {
                                         TLoopbackHttpServer::SendAll(fd, "HTTP/1.0 200 OK\r\n\r\nBM");
                                         sent = 1;
                                         s.Stall();
                                       }));
    TVQBitmap target;
    TPictoraIO io(nullptr);
    io.SetAttachedBitmap(&target);
    io.Asynchronous = true;
    Watch(io);
    io.LoadFromFile(slow.Url("/img/rgb.png"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (trickle) {
      // Once the server has begun the body, the load is in its reads.
      while (sent.load() < 30 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      ASSERT_GE(sent.load(), 30);
      io.WaitThreads(true);
      EXPECT_LT(sent.load(), 1000);
    } else {
      // The request went out and the server has answered what it will.
      while (sent.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      ASSERT_EQ(sent.load(), 1);
      io.RequestAbort();
      // Its wait would last the receive time-out (30 s) unless ended.
      while (io.IOThreadCount() > 0 && std::chrono::steady_clock::now() < until) CheckSynchronize(1);
      EXPECT_EQ(io.IOThreadCount(), 0);
      io.WaitThreads(false);
    }
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(io.IOThreadCount(), 0);
  }
  EXPECT_EQ(finished_.load(), 2);
  EXPECT_EQ(InternetHandleCount(), 0);
}

TEST_F(PictoraIOUrl, MissingLibraryAbortsWithoutFinishing) {
  TLoopbackHttpServer server(UrlImages());
  FreeUrlLibrary();
  SetLibraryMissing("wininet.dll", true);
  TVQBitmap target;
  TPictoraIO io(nullptr);
  io.SetAttachedBitmap(&target);
  io.Asynchronous = true;  // nothing goes to a thread either
  Watch(io);
  io.LoadFromFile(server.Url("/img/rgb.png"));
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(io.IOThreadCount(), 0);
  io.WaitThreads(false);
  EXPECT_EQ(finished_.load(), 0);
  EXPECT_EQ(server.RequestCount(), 0u);
  // Once it is there, the next load takes it.
  SetLibraryMissing("wininet.dll", false);
  io.Asynchronous = false;
  io.LoadFromFile(server.Url("/img/rgb.png"));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(finished_.load(), 1);
}

// A proxy that answers with the fixture PNG whatever it is asked for.
TLoopbackHttpServer::THandler UrlProxy() {
  return [](TLoopbackHttpServer&, int fd, const std::string&) {
    const std::string png = UrlFixture("png", "rgb8.png");
    TLoopbackHttpServer::SendAll(fd, HttpTestResponse(200, {"Content-Length: " + std::to_string(png.size())}, png));
  };
}

TEST_F(PictoraIOUrl, GoesThroughTheProxyWithItsCredentials) {
  TLoopbackHttpServer proxy(UrlProxy());
  TPictoraIO io(nullptr);
  io.ProxyServer = "127.0.0.1:" + std::to_string(proxy.Port());
  io.ProxyUserName = "user";
  io.ProxyPassword = "pa:ss";
  struct TCase {
    std::string url, line;
  };
  // The host is only ever named to the proxy; the port after the colon
  // when it is a number, else 80.
  const TCase cases[] = {
      {"http://images.invalid:8080/pic.png", "GET http://images.invalid:8080/pic.png HTTP/1.1"},
      {"http://images.invalid:web/pic.png", "GET http://images.invalid/pic.png HTTP/1.1"},
      {"http://images.invalid/a/pic.png?s=1", "GET http://images.invalid/a/pic.png?s=1 HTTP/1.1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.url);
    io.LoadFromFile(c.url);
    EXPECT_FALSE(io.Aborting);
    EXPECT_TRUE(iofix::Pixels(*io.Image()) == FilePixels("png", "rgb8.png"));
    const std::string request = proxy.Requests().back();
    EXPECT_EQ(request.substr(0, request.find("\r\n")), c.line);
    EXPECT_NE(request.find("\r\nProxy-Authorization: Basic dXNlcjpwYTpzcw==\r\n"), std::string::npos);
  }
  // Empty credentials still go through the proxy, with no authorisation.
  io.ProxyUserName.clear();
  io.ProxyPassword.clear();
  io.LoadFromFile("http://images.invalid/pic.png");
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(proxy.RequestCount(), 4u);
  EXPECT_EQ(proxy.Requests().back().find("Proxy-Authorization"), std::string::npos);
}

TEST_F(PictoraIOUrl, TheLibraryIsLoadedOnceAndLetGoAtTheEnd) {
  TLoopbackHttpServer server(UrlImages());
  FreeUrlLibrary();
  ASSERT_EQ(LibraryLoadCount("wininet.dll"), 0);
  // Two components starting their first loads together on their threads.
  TVQBitmap a, b;
  TPictoraIO ioA(nullptr), ioB(nullptr);
  ioA.SetAttachedBitmap(&a);
  ioB.SetAttachedBitmap(&b);
  ioA.Asynchronous = ioB.Asynchronous = true;
  ioA.LoadFromFile(server.Url("/img/rgb.png"));
  ioB.LoadFromFile(server.Url("/bmp"));
  ioA.WaitThreads(false);
  ioB.WaitThreads(false);
  EXPECT_FALSE(ioA.Aborting);
  EXPECT_FALSE(ioB.Aborting);
  EXPECT_EQ(LibraryLoadCount("wininet.dll"), 1);
  ioA.LoadFromFile(server.Url("/img/rgb.png"));
  ioA.WaitThreads(false);
  EXPECT_EQ(LibraryLoadCount("wininet.dll"), 1);
  // The I/O module's end lets it go.
  EndImagingLibrary();
  EXPECT_EQ(LibraryLoadCount("wininet.dll"), 0);
  StartImagingLibrary();
}

TEST_F(PictoraIOUrl, ABodyPastTheCapAborts) {
  TLoopbackHttpServer server(UrlImages());
  const long long size = (long long)UrlFixture("png", "rgb8.png").size();
  const long long saved = UrlMaxBody.load();
  for (const std::string path : {"/rgb.png", "/bmp"}) {  // by length and in chunks
    TPictoraIO io(nullptr);
    Watch(io);
    finished_ = 0;
    UrlMaxBody = path == "/bmp" ? (long long)UrlFixture("bmp", "im_24.bmp").size() : size;
    io.LoadFromFile(server.Url(path));
    EXPECT_FALSE(io.Aborting) << path;  // a body of the cap's length loads
    UrlMaxBody = UrlMaxBody.load() - 1;
    io.Image()->FreeImage(true);
    io.LoadFromFile(server.Url(path));
    EXPECT_TRUE(io.Aborting) << path;
    EXPECT_EQ(finished_.load(), 2);
    EXPECT_TRUE(io.Image()->IsEmpty());
  }
  UrlMaxBody = saved;
}

}  // namespace
