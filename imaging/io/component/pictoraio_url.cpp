// TPictoraIO::LoadFromUrl: one HTTP GET through the internet library, the
// body collected in memory and loaded by its content.
#include "imaging/io/component/pictoraio_url.h"

#include <memory>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include "imaging/io/component/pictoraio.h"
#include "platform/rtl/files/Streams.h"
#include "platform/rtl/text/SysUtils.h"
#include "platform/sys/Library.h"
#include "platform/sys/WinInet.h"

namespace {

using TUrlOpenProc = HINTERNET (*)(const char*, DWORD, const char*, const char*, DWORD);
using TUrlCloseProc = BOOL (*)(HINTERNET);
using TUrlConnectProc = HINTERNET (*)(HINTERNET, const char*, INTERNET_PORT, const char*, const char*, DWORD, DWORD,
                                      DWORD_PTR);
using TUrlOpenRequestProc = HINTERNET (*)(HINTERNET, const char*, const char*, const char*, const char*,
                                          const char**, DWORD, DWORD_PTR);
using TUrlSendProc = BOOL (*)(HINTERNET, const char*, DWORD, void*, DWORD);
using TUrlReadProc = BOOL (*)(HINTERNET, void*, DWORD, DWORD*);
using TUrlSetOptionProc = BOOL (*)(HINTERNET, DWORD, void*, DWORD);

// The library's routines, taken by name once it is loaded.
struct TUrlLibrary {
  HMODULE module = nullptr;
  TUrlOpenProc open = nullptr;
  TUrlCloseProc close = nullptr;
  TUrlConnectProc connect = nullptr;
  TUrlOpenRequestProc openRequest = nullptr;
  TUrlSendProc send = nullptr;
  TUrlReadProc read = nullptr;
  TUrlSetOptionProc setOption = nullptr;
};

// Loads from several components' threads may start together: one of them
// loads the library, the others see it loaded.
std::mutex gUrlLibraryLock;
TUrlLibrary gUrlLibrary;

template <class T>
T UrlRoutine(HMODULE module, const char* name) {
  return reinterpret_cast<T>(GetProcAddress(module, name));
}

// The routines, loading the library when it is not loaded yet; false when
// it cannot be loaded or lacks one of them.
bool UrlLibraryRoutines(TUrlLibrary& out) {
  std::lock_guard<std::mutex> hold(gUrlLibraryLock);
  if (!gUrlLibrary.module) {
    TUrlLibrary l;
    l.module = LoadLibraryA("wininet.dll");
    if (!l.module) return false;
    l.open = UrlRoutine<TUrlOpenProc>(l.module, "InternetOpenA");
    l.close = UrlRoutine<TUrlCloseProc>(l.module, "InternetCloseHandle");
    l.connect = UrlRoutine<TUrlConnectProc>(l.module, "InternetConnectA");
    l.openRequest = UrlRoutine<TUrlOpenRequestProc>(l.module, "HttpOpenRequestA");
    l.send = UrlRoutine<TUrlSendProc>(l.module, "HttpSendRequestA");
    l.read = UrlRoutine<TUrlReadProc>(l.module, "InternetReadFile");
    l.setOption = UrlRoutine<TUrlSetOptionProc>(l.module, "InternetSetOptionA");
    if (!l.open || !l.close || !l.connect || !l.openRequest || !l.send || !l.read || !l.setOption) {
      FreeLibrary(l.module);
      return false;
    }
    gUrlLibrary = l;
  }
  out = gUrlLibrary;
  return true;
}

constexpr DWORD kUrlReadBlock = 65536;
constexpr DWORD kUrlRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;

using TUrlClock = std::chrono::steady_clock;

// The handles of one load, closed request first.
struct TUrlHandles {
  const TUrlLibrary& lib;
  HINTERNET internet = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  explicit TUrlHandles(const TUrlLibrary& l) : lib(l) {}
  TUrlHandles(const TUrlHandles&) = delete;
  TUrlHandles& operator=(const TUrlHandles&) = delete;
  ~TUrlHandles() { Close(); }
  void Close() {
    if (request) lib.close(request);
    if (connection) lib.close(connection);
    if (internet) lib.close(internet);
    request = connection = internet = nullptr;
  }
};

}  // namespace

void TPictoraIO::CancelUrlLoads() {
  std::lock_guard<std::mutex> hold(urlCancelLock_);
  for (auto& [load, cancel] : urlCancels_) cancel();
}

void FreeUrlLibrary() {
  std::lock_guard<std::mutex> hold(gUrlLibraryLock);
  if (gUrlLibrary.module) FreeLibrary(gUrlLibrary.module);
  gUrlLibrary = TUrlLibrary();
}

void TPictoraIO::LoadFromUrl(const std::string& Url) {
  TUrlLibrary lib;
  if (!UrlLibraryRoutines(lib)) {
    Aborting = true;
    return;
  }
  if (StartOnThread([this, Url] { LoadFromUrl(Url); })) return;
  Aborting = false;
  const auto deadline = TUrlClock::now() + std::chrono::milliseconds(UrlTimeout);
  // Only an abort asked for while this load runs on an I/O thread stops it.
  const bool onThread = IsIOThread();
  const auto abortAsked = [&] { return onThread && cancelRequest_.load(); };
  if (LowerCase(Url.substr(0, 7)) != "http://") {
    Aborting = true;
    DoFinishWork();
    return;
  }
  // Every way out below that fetches nothing sets Aborting, so a caller
  // never takes a failed download for a loaded image.
  const std::string rest = Url.substr(7);
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    Aborting = true;
    DoFinishWork();
    return;
  }
  std::string host = rest.substr(0, slash);
  const std::string path = rest.substr(slash);
  int port = 80;
  const std::size_t colon = host.find(':');
  if (colon != std::string::npos) {
    port = StrToIntDef(host.substr(colon + 1), 80);
    host.erase(colon);
  }
  TUrlHandles h(lib);
  const bool viaProxy = !ProxyServer.empty();
  if (port >= 0 && port <= 65535) {
    h.internet = viaProxy ? lib.open(kUrlAgent, INTERNET_OPEN_TYPE_PROXY, ProxyServer.c_str(), nullptr, 0)
                          : lib.open(kUrlAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (h.internet)
      h.connection = lib.connect(h.internet, host.c_str(), INTERNET_PORT(port),
                                 viaProxy ? ProxyUserName.c_str() : nullptr,
                                 viaProxy ? ProxyPassword.c_str() : nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  }
  if (h.connection)
    h.request = lib.openRequest(h.connection, "GET", path.c_str(), "HTTP/1.1", nullptr, nullptr, kUrlRequestFlags, 1);
  // The time left, all of it for the head and the body, which the request
  // counts from its send.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TUrlClock::now()).count();
  DWORD totalMs = DWORD(std::max<long long>(left, 1));
  if (h.request && (left <= 0 || !lib.setOption(h.request, INTERNET_OPTION_TOTAL_TIMEOUT, &totalMs, sizeof totalMs)))
    h.Close();
  if (!h.request) {
    h.Close();
    Aborting = true;
    DoFinishWork();
    return;
  }
  // An abort closes the request, which ends any wait in it at once; one
  // asked for before this point is seen below.
  std::uint64_t load = 0;
  {
    std::lock_guard<std::mutex> hold(urlCancelLock_);
    load = ++urlLoads_;
    urlCancels_[load] = [close = lib.close, request = h.request] { close(request); };
  }
  auto stream = std::make_unique<TMemoryStream>();
  // Failures of the send and the reads show as a short or empty body.
  if (!abortAsked()) lib.send(h.request, nullptr, 0, nullptr, 0);
  std::unique_ptr<char[]> buffer(new char[kUrlReadBlock]);
  bool tooLong = false, stopped = false;
  const long long maxBody = UrlMaxBody.load();
  while (true) {
    // An abort ends the read it waits in, or the next one at once.
    if (TUrlClock::now() >= deadline) {
      stopped = true;
      break;
    }
    DWORD n = 0;
    const BOOL ok = lib.read(h.request, buffer.get(), kUrlReadBlock, &n);
    if (n == 0) {
      // A read that failed at the deadline or by an abort ends no body.
      stopped = !ok && (abortAsked() || TUrlClock::now() >= deadline);
      break;
    }
    if (stream->Size() + std::int64_t(n) > maxBody) {
      tooLong = true;
      break;
    }
    stream->Write(buffer.get(), n);
  }
  {
    std::lock_guard<std::mutex> hold(urlCancelLock_);
    urlCancels_.erase(load);
  }
  buffer.reset();
  h.Close();
  if (tooLong || stopped) {
    Aborting = true;
    DoFinishWork();
    return;
  }
  stream->Seek(0, soBeginning);
  LoadFromStream(stream.get());
}
