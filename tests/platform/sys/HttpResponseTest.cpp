// The response reader on bytes alone: framing by length, chunks and close,
// interim responses, what it refuses, and the same result whatever pieces
// the input and the output come in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/HttpResponse.h"

namespace {

using TState = THttpResponseParser::TState;

// Result of one HttpParse run: the final state and status code, the body gathered from every
// Feed's output, and how many input bytes the parser took. That count can stay below the input's
// size when the parser stops at Done or Error.
struct THttpParsed {
  TState state = TState::StatusLine;
  int status = 0;
  std::string body;
  std::size_t consumed = 0;
};

// Feeds input in pieces of split bytes with an output of outSize bytes;
// eof: the connection closes after the input.
THttpParsed HttpParse(const std::string& in, std::size_t split, std::size_t outSize, bool eof,
                      THttpResponseParser* keep = nullptr) {
  // Passing a parser through keep lets a test read its headers afterwards or go on with it after
  // Reset. Otherwise each run gets a fresh parser.
  THttpResponseParser local;
  THttpResponseParser& p = keep ? *keep : local;
  // Output space is exactly outSize bytes. With outSize 1, every call can hand out at most one
  // body byte, so the body is built from many Feed calls.
  std::vector<char> out(outSize);
  THttpParsed r;
  std::size_t pos = 0;
  // Done and Error are the only states that end the loop. Body read until close stays in Body and
  // leaves through the no-progress break below.
  while (p.State() != TState::Done && p.State() != TState::Error) {
    // The piece is clamped to what is left. For "abc" with split 2, the pieces are 2 and 1 bytes,
    // and then empty pieces once pos reaches the end.
    const std::size_t n = std::min(split, in.size() - pos);
    const THttpResponseParser::TStep step = p.Feed(in.data() + pos, n, out.data(), outSize);
    // Output is appended before the progress check, so bytes produced by the last call are kept.
    r.body.append(out.data(), step.Produced);
    pos += step.Consumed;
    // A call that neither takes nor gives anything means the parser is waiting for more input.
    // While headers are unfinished, or once in Body, that must only happen with the input used up.
    // Leftover input at such a point is reported as a stall. The break also stops an endless loop
    // on an empty piece.
    if (step.Consumed == 0 && step.Produced == 0 && p.State() != TState::Error && p.State() != TState::Done) {
      if (pos < in.size() && !p.HeadersDone()) ADD_FAILURE() << "no progress at " << pos;
      if (pos < in.size() && p.HeadersDone() && p.State() == TState::Body) ADD_FAILURE() << "stuck at " << pos;
      break;
    }
  }
  // Closing only after the whole input was taken models a connection that closes after its last
  // byte. This is what turns until-close framing into Done, and truncated lengths or chunks into
  // Error.
  if (eof && pos == in.size()) p.EndOfInput();
  r.state = p.State();
  r.status = p.StatusCode();
  r.consumed = pos;
  return r;
}

// One input and the state, status and body it must end with. A status of 0 means the status line
// itself was refused. eof says whether the connection closes after the input.
struct THttpCase {
  const char* name;
  std::string input;
  bool eof;
  TState state;
  int status;
  std::string body;
};

// Builds count distinct "X-i: v" lines. A hundred are accepted and a hundred and one are refused.
std::string HttpHeaders(int count) {
  std::string h;
  for (int i = 0; i < count; ++i) h += "X-" + std::to_string(i) + ": v\r\n";
  return h;
}

// Cases before the "Refused." note must end in Done or, with the connection still open, Body.
// Later cases end in Error, and their body holds what was handed out before the refusal: "abc" for
// a truncated length.
std::vector<THttpCase> HttpCases() {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  return {
      {"length", ok + "Content-Length: 5\r\n\r\nhello", false, TState::Done, 200, "hello"},
      {"zero length", ok + "Content-Length: 0\r\n\r\n", false, TState::Done, 200, ""},
      {"chunked with extension and trailer",
       ok + "Transfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n000006\r\n world\r\n0\r\nX-T: y\r\n\r\n", false,
       TState::Done, 200, "hello world"},
      {"chunk size with many leading zeros",
       ok + "Transfer-Encoding: chunked\r\n\r\n" + std::string(300, '0') + "3\r\nabc\r\n0\r\n\r\n", false,
       TState::Done, 200, "abc"},
      {"chunked wins over length", ok + "Content-Length: 99\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
       false, TState::Done, 200, "ok"},
      {"other coding reads until close", ok + "Transfer-Encoding: gzip\r\n\r\nzz", true, TState::Done, 200, "zz"},
      {"until close", "HTTP/1.0 200 OK\r\n\r\nabc", true, TState::Done, 200, "abc"},
      {"until close, still open", "HTTP/1.0 200 OK\r\n\r\nabc", false, TState::Body, 200, "abc"},
      {"bare line feeds, error page", "HTTP/1.1 404 Not Found\nContent-Length: 3\n\nabc", false, TState::Done, 404,
       "abc"},
      {"no reason", "HTTP/1.1 500\r\nContent-Length: 1\r\n\r\nx", false, TState::Done, 500, "x"},
      {"no content has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false, TState::Done, 204,
       ""},
      {"not modified has no body", "HTTP/1.1 304 Not Modified\r\n\r\n", false, TState::Done, 304, ""},
      {"interim responses skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", false,
       TState::Done, 200, "ok"},
      {"same length twice", ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nok", false, TState::Done, 200, "ok"},
      {"a hundred headers", ok + HttpHeaders(100) + "\r\n", true, TState::Done, 200, ""},
      // Refused.
      {"truncated length", ok + "Content-Length: 10\r\n\r\nabc", true, TState::Error, 200, "abc"},
      {"truncated chunk", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nab", true, TState::Error, 200, "ab"},
      {"truncated head", ok + "Content-Len", true, TState::Error, 200, ""},
      {"version 2", "HTTP/2.0 200 OK\r\n\r\n", false, TState::Error, 0, ""},
      {"not http", "ICY 200 OK\r\n\r\n", false, TState::Error, 0, ""},
      {"two-digit status", "HTTP/1.1 20 OK\r\n\r\n", false, TState::Error, 0, ""},
      {"status glued to reason", "HTTP/1.1 200OK\r\n\r\n", false, TState::Error, 0, ""},
      {"conflicting lengths", ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello", false, TState::Error, 200,
       ""},
      {"signed length", ok + "Content-Length: +5\r\n\r\nhello", false, TState::Error, 200, ""},
      {"length with letters", ok + "Content-Length: 5x\r\n\r\nhello", false, TState::Error, 200, ""},
      {"length of 20 digits", ok + "Content-Length: 18446744073709551616\r\n\r\n", false, TState::Error, 200, ""},
      {"header without colon", ok + "Broken\r\n\r\n", false, TState::Error, 200, ""},
      {"space before colon", ok + "Name : v\r\n\r\n", false, TState::Error, 200, ""},
      {"continuation first", ok + " folded\r\n\r\n", false, TState::Error, 200, ""},
      {"zero byte in header", ok + std::string("X: a\0b\r\n\r\n", 10), false, TState::Error, 200, ""},
      {"protocol switch", "HTTP/1.1 101 Switching\r\n\r\n", false, TState::Error, 101, ""},
      {"too many headers", ok + HttpHeaders(101) + "\r\n", true, TState::Error, 200, ""},
      {"header block too long", ok + "X: " + std::string(THttpResponseParser::kMaxHeaderBytes, 'a') + "\r\n\r\n", true,
       TState::Error, 200, ""},
      {"bad chunk size", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, TState::Error, 200, ""},
      {"chunk over the cap", ok + "Transfer-Encoding: chunked\r\n\r\n100000001\r\n", false, TState::Error, 200, ""},
      {"chunk size past 64 bits", ok + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFFFFFF\r\n", false,
       TState::Error, 200, ""},
      {"chunk line too long", ok + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(5000, 'e') + "\r\nx\r\n0\r\n\r\n",
       false, TState::Error, 200, ""},
      {"chunk without its line end", ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n", false,
       TState::Error, 200, "abc"},
  };
}

// Five split sizes times three output sizes give fifteen runs per case, and all must agree. The
// result may not depend on where a line, a CRLF or a chunk boundary falls within a piece.
TEST(HttpResponse, EveryCaseGivesTheSameResultInAnyPieces) {
  for (const THttpCase& c : HttpCases()) {
    for (std::size_t split : {std::size_t(1), std::size_t(2), std::size_t(5), std::size_t(64), c.input.size()}) {
      for (std::size_t outSize : {std::size_t(1), std::size_t(3), std::size_t(65536)}) {
        SCOPED_TRACE(std::string(c.name) + " split " + std::to_string(split) + " out " + std::to_string(outSize));
        const THttpParsed r = HttpParse(c.input, split, outSize, c.eof);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
      }
    }
  }
}

// Given the whole response at once, Feed stops right after the blank line. It takes everything but
// the 4 body bytes and produces nothing, so status, headers and framing can be read before any
// body is pulled.
TEST(HttpResponse, StopsAfterTheHeadSoTheCallerCanLook) {
  const std::string in = "HTTP/1.1 302 Found\r\nLocation: /next\r\nX-Multi: a\r\n\tb\r\nContent-Length: 4\r\n\r\nbody";
  THttpResponseParser p;
  char out[64];
  const THttpResponseParser::TStep step = p.Feed(in.data(), in.size(), out, sizeof out);
  EXPECT_EQ(step.Produced, 0u);
  EXPECT_EQ(step.Consumed, in.size() - 4);
  ASSERT_TRUE(p.HeadersDone());
  EXPECT_EQ(p.StatusCode(), 302);
  EXPECT_EQ(p.Reason(), "Found");
  EXPECT_EQ(p.VersionMinor(), 1);
  // Header lookups ignore case: "location" and "LOCATION" find the same header.
  ASSERT_NE(p.Header("location"), nullptr);
  EXPECT_EQ(*p.Header("LOCATION"), "/next");
  ASSERT_NE(p.Header("x-multi"), nullptr);
  EXPECT_EQ(*p.Header("x-multi"), "a b");  // the folded line joined with one space
  EXPECT_EQ(p.Framing(), THttpResponseParser::TFraming::Length);
  EXPECT_EQ(p.ContentLength(), 4u);
}

// Fed in one piece with room to spare, the parser still ends at the first response's last byte.
// The next status line is left untaken for the caller.
TEST(HttpResponse, LeavesWhatFollowsTheResponse) {
  const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const std::string in = first + "HTTP/1.1 200 OK\r\n";
  THttpResponseParser p;
  const THttpParsed r = HttpParse(in, in.size(), 100, false, &p);
  EXPECT_EQ(r.state, TState::Done);
  EXPECT_EQ(r.body, "ok");
  EXPECT_EQ(r.consumed, first.size());
  // A chunked body ends at its last chunk's empty line too.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n";
  // Pieces of 7 bytes make "junk" arrive together with the final empty line. consumed must still
  // stop at the chunked body's end.
  const THttpParsed c = HttpParse(chunked + "junk", 7, 100, false);
  EXPECT_EQ(c.state, TState::Done);
  EXPECT_EQ(c.consumed, chunked.size());
}

// After Reset the state is StatusLine again and the earlier Location header is gone. The same
// parser then reads a response framed by close.
TEST(HttpResponse, ResetReadsTheNextResponse) {
  THttpResponseParser p;
  HttpParse("HTTP/1.1 301 Moved\r\nLocation: /a\r\nContent-Length: 0\r\n\r\n", 100, 10, false, &p);
  ASSERT_EQ(p.StatusCode(), 301);
  p.Reset();
  EXPECT_EQ(p.State(), TState::StatusLine);
  EXPECT_EQ(p.Header("Location"), nullptr);
  const THttpParsed r = HttpParse("HTTP/1.1 200 OK\r\n\r\nnew", 100, 10, true, &p);
  EXPECT_EQ(r.state, TState::Done);
  EXPECT_EQ(r.body, "new");
}

TEST(HttpResponse, TooManyInterimResponsesAreRefused) {
  std::string in;
  // The <= bound writes kMaxInterimResponses + 1 interim responses, one past the limit.
  for (int i = 0; i <= THttpResponseParser::kMaxInterimResponses; ++i) in += "HTTP/1.1 100 Continue\r\n\r\n";
  // "HTTP/1.1 200 OK\r\n\r\n" is 19 bytes, so the split is the whole input in one piece. The final
  // 200 is never reached, and the run ends in Error.
  EXPECT_EQ(HttpParse(in + "HTTP/1.1 200 OK\r\n\r\n", in.size() + 19, 10, true).state, TState::Error);
}

}  // namespace
