// The HTTP/1.x response reader of the internet stand-in, kept apart from the
// sockets so it can be tested and fuzzed on bytes alone: the status line,
// the header block and the body framing (Content-Length, chunked, or until
// the connection closes), fed in pieces of any size.
//
// Everything a server sends is bounded before it is kept: the header block
// and each line in it, the number of headers, the chunk-size lines and the
// chunk sizes themselves (so a size of many hex digits never overflows).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct THttpHeader {
  std::string Name;
  std::string Value;
};

class THttpResponseParser {
 public:
  // The status line and header fields of one response, all lines included.
  static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
  static constexpr std::size_t kMaxHeaderCount = 100;
  // A chunk-size line with its extensions.
  static constexpr std::size_t kMaxChunkLine = 4096;
  // Larger chunks are refused; a body is still as long as the server sends.
  static constexpr std::uint64_t kMaxChunkSize = std::uint64_t{1} << 32;
  // Interim (1xx) responses skipped before the final one.
  static constexpr int kMaxInterimResponses = 10;

  enum class TState { StatusLine, Headers, Body, Done, Error };
  enum class TFraming { None, Length, Chunked, UntilClose };

  struct TStep {
    std::size_t Consumed = 0;  // input bytes taken
    std::size_t Produced = 0;  // body bytes written to the output
  };

  // Takes input and writes body bytes to out (at most outSize). Returns
  // after the header block ends, so the caller can look at the status and
  // headers before any body is decoded, and when the input is used up, the
  // output is full, or the response is done or broken. Input that follows
  // the response's end is not consumed.
  TStep Feed(const char* in, std::size_t inSize, char* out, std::size_t outSize);
  // The connection closed: a body read until close is complete; anything
  // else unfinished is an error (a truncated response).
  void EndOfInput();
  // Back to the start, for the next response.
  void Reset();

  TState State() const { return state_; }
  bool HeadersDone() const { return state_ == TState::Body || state_ == TState::Done; }
  bool Failed() const { return state_ == TState::Error; }
  // Why it failed, for diagnostics.
  const std::string& ErrorText() const { return error_; }

  int StatusCode() const { return status_; }
  int VersionMajor() const { return major_; }
  int VersionMinor() const { return minor_; }
  const std::string& Reason() const { return reason_; }
  const std::vector<THttpHeader>& Headers() const { return headers_; }
  // The first header of that name (compared ignoring case), or nullptr.
  const std::string* Header(std::string_view name) const;
  TFraming Framing() const { return framing_; }
  // For Length framing: the body length the headers give.
  std::uint64_t ContentLength() const { return contentLength_; }

 private:
  enum class TChunk { Size, Data, DataEnd, Trailer };

  bool Fail(const char* why);
  // Moves input up to the next line feed into line_ (without its CR LF or
  // LF) and takes what it used from budget; ended tells whether the line
  // is complete. Fails when the budget would not cover it.
  bool TakeLine(const char*& p, const char* end, std::size_t& budget, bool& ended);
  bool ParseStatusLine(const std::string& line);
  bool ParseHeaderLine(const std::string& line);
  bool EndOfHeaders();
  bool ParseChunkSize(const std::string& line);

  TState state_ = TState::StatusLine;
  TFraming framing_ = TFraming::None;
  TChunk chunk_ = TChunk::Size;
  std::string line_;
  std::size_t headerBudget_ = kMaxHeaderBytes;  // left for the header block and trailers
  std::size_t lineBudget_ = 0;                  // left for the current chunk framing line
  int interim_ = 0;
  int status_ = 0;
  int major_ = 0;
  int minor_ = 0;
  std::string reason_;
  std::vector<THttpHeader> headers_;
  std::uint64_t contentLength_ = 0;
  std::uint64_t remaining_ = 0;  // of the body or of the current chunk
  std::string error_;
};

// Whether text is a token of RFC 9110 (header names, methods).
bool IsHttpToken(std::string_view text);
