// Feeds arbitrary responses to the HTTP response reader: bytes 0 and 1
// choose how the input is cut into pieces, the output block size and
// whether the connection closes at the end; the rest is the response. Read
// in pieces it must give exactly what it gives read whole (status, body,
// and where a good response ends), never stall with input and room left,
// and never give more body than it was fed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys/HttpResponse.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

struct TFuzzHttpResult {
  THttpResponseParser::TState state;
  int status;
  std::string body;
  std::size_t consumed;
};

TFuzzHttpResult FuzzHttpRun(const char* in, std::size_t n, unsigned seed, bool pieces, bool eof) {
  THttpResponseParser p;
  const std::size_t outSize = pieces ? 1 + seed % 13 : 65536;
  std::vector<char> out(outSize);
  TFuzzHttpResult r{};
  std::size_t pos = 0;
  unsigned state = seed * 2654435761u + 1;
  using S = THttpResponseParser::TState;
  while (p.State() != S::Done && p.State() != S::Error) {
    std::size_t take = n - pos;
    if (pieces) {
      state = state * 1103515245u + 12345u;
      take = std::min<std::size_t>(take, 1 + (state >> 16) % 17);
    }
    const THttpResponseParser::TStep step = p.Feed(in + pos, take, out.data(), outSize);
    if (step.Consumed > take || step.Produced > outSize) std::abort();
    r.body.append(out.data(), step.Produced);
    pos += step.Consumed;
    if (step.Consumed == 0 && step.Produced == 0) {
      if (take > 0 && p.State() != S::Done && p.State() != S::Error) std::abort();  // stalled
      break;
    }
  }
  if (eof && pos == n) p.EndOfInput();
  r.state = p.State();
  r.status = p.StatusCode();
  r.consumed = pos;
  if (r.body.size() > pos) std::abort();
  if (r.state == S::Done && p.Framing() == THttpResponseParser::TFraming::Length &&
      r.body.size() != p.ContentLength())
    std::abort();
  return r;
}

}  // namespace

LUMIQA_FUZZ_TARGET(httpresponse) {
  if (size < 2) return 0;
  const unsigned seed = unsigned(data[0]) | unsigned(data[1]) << 8;
  const bool eof = (seed & 0x8000) != 0;
  const char* in = reinterpret_cast<const char*>(data + 2);
  const std::size_t n = size - 2;
  const TFuzzHttpResult whole = FuzzHttpRun(in, n, seed, false, eof);
  const TFuzzHttpResult cut = FuzzHttpRun(in, n, seed, true, eof);
  // Where a broken response stops being read depends on the pieces.
  const bool failed = whole.state == THttpResponseParser::TState::Error;
  if (whole.state != cut.state || whole.status != cut.status || whole.body != cut.body ||
      (!failed && whole.consumed != cut.consumed))
    std::abort();
  return 0;
}
