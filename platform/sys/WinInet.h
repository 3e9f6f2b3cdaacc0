// The internet functions a program calls to fetch a resource with one HTTP
// GET, over our own HTTP/1.1 client on sockets. Only "http" is spoken.
//
// A session (InternetOpenA) says whether requests go straight to servers
// or through a proxy; a connection (InternetConnectA) names the server and
// resolves the name it connects to; a request (HttpOpenRequestA) is sent by
// HttpSendRequestA, which connects, sends, reads the response head and
// follows redirects (301, 302, 303, 307, 308; at most 10); InternetReadFile
// then gives the body, decoded from chunks when it comes in chunks, until
// it reports 0 bytes. The status is not judged: an error page is a body
// like any other.
//
// Through a proxy the request target is the absolute address and the
// connection's user name, when not empty, goes with its password in a
// Proxy-Authorization header (Basic). Without one the user name and
// password are not used.
//
// Every wait has a time-out (InternetSetOptionA), so nothing hangs on a
// silent peer, and every request a total time from its send, so nothing
// hangs on a peer that sends a byte now and then either. Each handle may be
// used from any thread; closing a request handle while another thread waits
// in it ends that wait.
#pragma once
#include <cstdint>

#include "platform/rtl/core/Types.h"

struct HINTERNET__;
using HINTERNET = HINTERNET__*;
using INTERNET_PORT = Word;
using DWORD_PTR = std::uintptr_t;

constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;
// 0 in InternetConnectA: the default port of the service.
constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;

// Request flags: RELOAD asks every cache on the way for a fresh copy
// (Cache-Control and Pragma "no-cache"); NO_CACHE_WRITE keeps nothing (no
// cache is kept here anyway); KEEP_CONNECTION sends "Connection:
// Keep-Alive".
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;

// Time-outs in milliseconds (a DWORD), on a handle (and the handles made
// from it afterwards) or, with a null handle, the process default for
// handles made afterwards. Defaults: 30 seconds each.
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
// The most one request may take in all, in milliseconds counted from its
// HttpSendRequestA: the connects and response heads through its redirects,
// then its whole body. Past it every call on the request fails with
// ERROR_INTERNET_TIMEOUT. Default 60 seconds. This client's own option.
constexpr DWORD INTERNET_OPTION_TOTAL_TIMEOUT = 0x8001;

// Last-error codes, with the numbers callers know.
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_INVALID_OPTION = 12009;
constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;

// agent: the User-Agent text (none when null or empty). accessType DIRECT
// or PROXY; proxy "host[:port]" (port 80 by default, an "http://" in front
// is allowed). proxyBypass must be null and flags 0. Null on failure.
HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy, const char* proxyBypass,
                        DWORD flags);
// Resolves the host's name (the proxy's, when the session goes through
// one); null when it cannot be resolved or is not a plain host name or
// address. Only INTERNET_SERVICE_HTTP.
HINTERNET InternetConnectA(HINTERNET internet, const char* serverName, INTERNET_PORT port, const char* userName,
                           const char* password, DWORD service, DWORD flags, DWORD_PTR context);
// verb "GET" (or null); objectName the path from its first "/"; version
// "HTTP/1.1" (or null). Referrer and accept types are not supported.
HINTERNET HttpOpenRequestA(HINTERNET connect, const char* verb, const char* objectName, const char* version,
                           const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR context);
// Sends the request and reads the response head, following redirects.
// No extra headers or data. FALSE (last error says why) on failure; reads
// then give nothing.
BOOL HttpSendRequestA(HINTERNET request, const char* headers, DWORD headersLength, void* optional,
                      DWORD optionalLength);
// Up to toRead body bytes; *read 0 at the end of the body or on failure
// (then FALSE).
BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD toRead, DWORD* read);
BOOL InternetCloseHandle(HINTERNET internet);
BOOL InternetSetOptionA(HINTERNET internet, DWORD option, void* buffer, DWORD bufferLength);

// The number of internet handles open in the process.
int InternetHandleCount();
// The number of calls waiting on a socket right now, so a test can act
// once another thread is inside its wait.
int InternetWaitsInProgress();
