/*
 * Parses one HTTP/1.x response from bytes that arrive in pieces of any size, with no socket
 * involved. Feed runs a state machine from status line to headers to body. TakeLine gathers each
 * line into line_ across calls, ParseStatusLine and ParseHeaderLine fill the status and header
 * list, EndOfHeaders picks the body framing, and the body loop copies or de-chunks into the
 * caller's buffer. Each parse step reports failure through Fail, which moves the state to Error so
 * the loop stops; EndOfInput settles a response whose connection closed.
 */
#include "platform/sys/HttpResponse.h"

#include <algorithm>
#include <cstring>

namespace {

bool HttpIsDigit(char c) { return c >= '0' && c <= '9'; }

char HttpLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Case-insensitive for ASCII letters only, so "content-length" matches "Content-Length".
bool HttpSameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (HttpLower(a[i]) != HttpLower(b[i])) return false;
  return true;
}

std::string_view HttpTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int HttpHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The largest Content-Length taken; beyond it the arithmetic of callers
// adding offsets stays far from overflow.
constexpr std::uint64_t kHttpMaxContentLength = std::uint64_t{1} << 62;

}  // namespace

bool IsHttpToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || HttpIsDigit(c) ||
                    std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
    // The NUL test is needed because strchr finds the terminator when asked for '\0', so a NUL
    // byte would otherwise pass as a token character.
    if (!ok || c == '\0') return false;
  }
  return true;
}

// Assigning a fresh parser clears every field, the header budget and error text included;
// EndOfHeaders restores only the interim count afterwards.
void THttpResponseParser::Reset() { *this = THttpResponseParser(); }

// Returns the first match, so later repeats of a field are reachable only through Headers().
const std::string* THttpResponseParser::Header(std::string_view name) const {
  for (const THttpHeader& h : headers_)
    if (HttpSameText(h.Name, name)) return &h.Value;
  return nullptr;
}

// Always returns false so callers can write return Fail(...); Feed looks at the state, not at
// return values.
bool THttpResponseParser::Fail(const char* why) {
  state_ = TState::Error;
  error_ = why;
  return false;
}

// A line may span Feed calls: a partial line is appended to line_ and charged to the budget, and
// the next call continues it. Example: "HTTP/1.1 200 OK\r\n" takes 17 bytes, leaving 65519 of a
// fresh 65536 budget, and stores 16 characters before the CR is dropped.
bool THttpResponseParser::TakeLine(const char*& p, const char* end, std::size_t& budget, bool& ended) {
  const void* lf = std::memchr(p, '\n', std::size_t(end - p));
  ended = lf != nullptr;
  const std::size_t take = ended ? std::size_t(static_cast<const char*>(lf) - p) + 1 : std::size_t(end - p);
  // The whole take is checked before appending, so an overlong line fails even before its line
  // feed arrives.
  if (take > budget) return Fail("line too long");
  budget -= take;
  line_.append(p, ended ? take - 1 : take);
  p += take;
  if (ended && !line_.empty() && line_.back() == '\r') line_.pop_back();
  return true;
}

// The shortest accepted line is "HTTP/1.1 200" with no reason, which is why the indexes below stop
// at 12.
bool THttpResponseParser::ParseStatusLine(const std::string& line) {
  // HTTP/1.x SP 3DIGIT [SP reason]
  if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0 || !HttpIsDigit(line[5]) || line[6] != '.' ||
      !HttpIsDigit(line[7]) || line[8] != ' ')
    return Fail("bad status line");
  major_ = line[5] - '0';
  minor_ = line[7] - '0';
  if (major_ != 1) return Fail("unsupported HTTP version");
  // A leading '0' refuses codes 000 to 099, so status_ lands in 100 to 999.
  if (!HttpIsDigit(line[9]) || !HttpIsDigit(line[10]) || !HttpIsDigit(line[11]) || line[9] == '0')
    return Fail("bad status code");
  if (line.size() > 12 && line[12] != ' ') return Fail("bad status line");
  const std::string_view reason = line.size() > 12 ? std::string_view(line).substr(13) : std::string_view();
  for (char c : reason)
    if (c == '\0' || c == '\r') return Fail("bad status line");
  status_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  reason_ = std::string(reason);
  state_ = TState::Headers;
  return true;
}

bool THttpResponseParser::ParseHeaderLine(const std::string& line) {
  for (char c : line)
    if (c == '\0' || c == '\r') return Fail("control character in header");
  // line is never empty here, since Feed sends an empty line to EndOfHeaders, so line[0] is in
  // range.
  if (line[0] == ' ' || line[0] == '\t') {
    // A folded continuation of the previous field, joined with one space.
    if (headers_.empty()) return Fail("continuation without a header");
    const std::string_view more = HttpTrim(line);
    if (!more.empty()) {
      std::string& value = headers_.back().Value;
      // "X: a" followed by " b" gives "a b"; a whitespace-only continuation adds nothing.
      if (!value.empty()) value += ' ';
      value.append(more);
    }
    return true;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return Fail("header without a colon");
  const std::string_view name(line.data(), colon);
  if (!IsHttpToken(name)) return Fail("bad header name");
  // Continuation lines do not count here; they are bounded only by the header budget.
  if (headers_.size() >= kMaxHeaderCount) return Fail("too many headers");
  headers_.push_back({std::string(name), std::string(HttpTrim(std::string_view(line).substr(colon + 1)))});
  return true;
}

bool THttpResponseParser::EndOfHeaders() {
  // The parser resets for the next status line, and Feed keeps going within the same call.
  if (status_ < 200) {
    // An interim response: the final one follows on the same connection.
    if (status_ == 101) return Fail("protocol switch not asked for");
    // Pre-increment makes the eleventh interim response the first refused.
    if (++interim_ > kMaxInterimResponses) return Fail("too many interim responses");
    const int interim = interim_;
    Reset();
    interim_ = interim;
    return true;
  }
  if (status_ == 204 || status_ == 304) {
    framing_ = TFraming::None;
    state_ = TState::Done;
    return true;
  }
  const THttpHeader* te = nullptr;
  const std::string* length = nullptr;
  for (const THttpHeader& h : headers_) {
    // With several Transfer-Encoding fields only the last is examined.
    if (HttpSameText(h.Name, "Transfer-Encoding")) {
      te = &h;
    } else if (HttpSameText(h.Name, "Content-Length")) {
      // Repeats must be textually identical: "10" and "010" conflict.
      if (length && *length != h.Value) return Fail("conflicting Content-Length");
      length = &h.Value;
    }
  }
  if (te) {
    // Chunked when it is the last coding; any other last coding leaves the
    // end to the connection's close. The length is then meaningless.
    std::string_view codings = te->Value;
    const std::size_t comma = codings.rfind(',');
    // "gzip, chunked" leaves " chunked" after the last comma, which trims to chunked; "chunked,
    // gzip" reads until close.
    if (comma != std::string_view::npos) codings = codings.substr(comma + 1);
    if (HttpSameText(HttpTrim(codings), "chunked")) {
      framing_ = TFraming::Chunked;
      chunk_ = TChunk::Size;
      lineBudget_ = kMaxChunkLine;
    } else {
      framing_ = TFraming::UntilClose;
    }
    state_ = TState::Body;
    return true;
  }
  if (length) {
    // At most 19 digits keeps n below 10^19, under 2^64 (about 1.8×10^19), so the loop cannot
    // overflow.
    if (length->empty() || length->size() > 19) return Fail("bad Content-Length");
    std::uint64_t n = 0;
    for (char c : *length) {
      if (!HttpIsDigit(c)) return Fail("bad Content-Length");
      n = n * 10 + std::uint64_t(c - '0');
    }
    if (n > kHttpMaxContentLength) return Fail("bad Content-Length");
    framing_ = TFraming::Length;
    contentLength_ = remaining_ = n;
    // Content-Length 0 finishes the response with the headers.
    state_ = n ? TState::Body : TState::Done;
    return true;
  }
  framing_ = TFraming::UntilClose;
  state_ = TState::Body;
  return true;
}

bool THttpResponseParser::ParseChunkSize(const std::string& line) {
  std::size_t i = 0;
  std::uint64_t n = 0;
  bool digits = false;
  for (; i < line.size(); ++i) {
    const int v = HttpHexValue(line[i]);
    if (v < 0) break;
    digits = true;
    n = n * 16 + std::uint64_t(v);
    // Checked after every digit, so n is at most 2^32 before the next multiply and n*16+15 stays
    // well inside 64 bits.
    if (n > kMaxChunkSize) return Fail("chunk too large");
  }
  if (!digits) return Fail("bad chunk size");
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // Whitespace may precede an extension, which is ignored: "1A ;x" gives 26, while "1A x" fails.
  if (i < line.size() && line[i] != ';') return Fail("bad chunk size");
  if (n == 0) {
    chunk_ = TChunk::Trailer;
  } else {
    chunk_ = TChunk::Data;
    remaining_ = n;
  }
  return true;
}

THttpResponseParser::TStep THttpResponseParser::Feed(const char* in, std::size_t inSize, char* out,
                                                     std::size_t outSize) {
  TStep step;
  const char* p = in;
  const char* const end = in + inSize;
  std::size_t room = outSize;
  // Copies as much as the input, free output room and limit all allow, moving p and the output
  // position together.
  auto copyBody = [&](std::uint64_t limit) -> std::size_t {
    std::size_t n = std::min<std::size_t>(std::size_t(end - p), room);
    if (limit < n) n = std::size_t(limit);
    if (n) std::memcpy(out + step.Produced, p, n);
    p += n;
    room -= n;
    step.Produced += n;
    return n;
  };
  bool more = true;
  while (more) {
    bool ended = false;
    switch (state_) {
      case TState::StatusLine:
      case TState::Headers:
        // A line still missing its LF stays in line_ for the next call.
        if (p == end || !TakeLine(p, end, headerBudget_, ended) || !ended) {
          more = false;
          break;
        }
        if (state_ == TState::StatusLine) {
          ParseStatusLine(line_);
        } else if (line_.empty()) {
          // After the final header block the loop stops; after an interim block state_ is
          // StatusLine again and parsing goes on; on failure the Error case ends the loop.
          if (EndOfHeaders() && state_ != TState::StatusLine) more = false;  // let the caller look first
        } else {
          ParseHeaderLine(line_);
        }
        line_.clear();
        break;
      case TState::Body:
        switch (framing_) {
          case TFraming::Length: {
            const std::size_t n = copyBody(remaining_);
            remaining_ -= n;
            // n is zero only when input or output room ran out, so Feed returns to wait for more.
            if (remaining_ == 0)
              state_ = TState::Done;
            else if (n == 0)
              more = false;
            break;
          }
          case TFraming::UntilClose:
            if (copyBody(~std::uint64_t{0}) == 0) more = false;
            break;
          case TFraming::Chunked:
            if (chunk_ == TChunk::Data) {
              const std::size_t n = copyBody(remaining_);
              remaining_ -= n;
              if (remaining_ == 0) {
                chunk_ = TChunk::DataEnd;
                // A budget of 2 admits only CR LF, or a bare LF, after the chunk data.
                lineBudget_ = 2;
              } else if (n == 0) {
                more = false;
              }
              break;
            }
            if (p == end) {
              more = false;
              break;
            }
            // Trailer lines draw on what is left of the header budget.
            if (!TakeLine(p, end, chunk_ == TChunk::Trailer ? headerBudget_ : lineBudget_, ended) || !ended) {
              more = false;
              break;
            }
            if (chunk_ == TChunk::Size) {
              ParseChunkSize(line_);
            } else if (chunk_ == TChunk::DataEnd) {
              if (!line_.empty()) {
                Fail("chunk not followed by a line end");
              } else {
                chunk_ = TChunk::Size;
                lineBudget_ = kMaxChunkLine;
              }
            } else if (line_.empty()) {
              state_ = TState::Done;  // trailer fields are read past, not kept
            }
            line_.clear();
            break;
          case TFraming::None:
            state_ = TState::Done;
            break;
        }
        break;
      case TState::Done:
      case TState::Error:
        more = false;
        break;
    }
  }
  // Bytes past the response's end stay unconsumed, because Done stops the loop first.
  step.Consumed = std::size_t(p - in);
  return step;
}

// Closing ends only a body read until close; a response cut anywhere else, even before its first
// byte, becomes an error.
void THttpResponseParser::EndOfInput() {
  if (state_ == TState::Body && framing_ == TFraming::UntilClose)
    state_ = TState::Done;
  else if (state_ != TState::Done && state_ != TState::Error)
    Fail("connection closed early");
}
