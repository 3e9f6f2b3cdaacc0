/*
 * Tests the ASCII85, run-length and Base64 encoders against hand-worked vectors and by round trips
 * through small decoders written here. Each helper sizes its output buffer with the library's own
 * size function, so the tests also show that the size functions leave enough room. A85 passes its
 * source and destination pointers and the line counter by reference, and checks that the encoder
 * moved both pointers by exactly what it reports. DecodeA85 and DecodeRLE exist only to invert the
 * encoders. B64Group and B64Lines drive the single-group and the stream-based Base64 entry points.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/base/vqzutils_encoders.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"

namespace {

// Encodes in and returns the text. startCounter is the output column carried in from an earlier
// call, and counterOut receives the column that is left afterwards, which lets a test chain calls.
std::string A85(const std::string& in, int startCounter = 0, int* counterOut = nullptr) {
  std::vector<char> out(static_cast<std::size_t>(ASCII85BufferSize(static_cast<Int64>(in.size()))));
  const Byte* src = reinterpret_cast<const Byte*>(in.data());
  char* dst = out.data();
  int counter = startCounter;
  const int n = EncodeASCII85(src, static_cast<int>(in.size()), dst, counter, static_cast<Int64>(out.size()));
  // EncodeASCII85 moves the caller's dst pointer, so the distance it moved has to equal the count
  // it returned.
  EXPECT_EQ(dst - out.data(), n);
  // The source pointer has to end one past the last input byte, which shows that the whole input
  // was consumed.
  EXPECT_EQ(src - reinterpret_cast<const Byte*>(in.data()), static_cast<std::ptrdiff_t>(in.size()));
  if (counterOut) *counterOut = counter;
  return std::string(out.data(), static_cast<std::size_t>(n));
}

// Plain ASCII85 decoder (no "z" shorthand for partial groups, "~>" ends).
std::string DecodeA85(const std::string& text) {
  std::string out;
  std::uint32_t acc = 0;
  int n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The first '~' ends the data, so the "~>\r\n" terminator is never decoded as digits.
    if (c == '~') break;
    // The encoder inserts line breaks between groups, and the decoder drops them.
    if (c == '\r' || c == '\n') continue;
    // 'z' counts only at the start of a group, where it stands for four zero bytes.
    if (c == 'z' && n == 0) {
      out.append(4, '\0');
      continue;
    }
    acc = acc * 85 + static_cast<std::uint32_t>(c - 33);
    if (++n == 5) {
      for (int k = 3; k >= 0; --k) out.push_back(static_cast<char>((acc >> (8 * k)) & 0xFF));
      acc = 0;
      n = 0;
    }
  }
  // A partial group of n characters carries n-1 bytes. It is padded with the top digit 84 ('u') so
  // that the kept leading bytes come out right. For "!!", acc becomes 84*85^2 + 84*85 + 84 =
  // 614124, and 614124 >> 24 gives the single zero byte.
  if (n > 0) {
    const int real = n - 1;
    for (int k = n; k < 5; ++k) acc = acc * 85 + 84;
    for (int k = 0; k < real; ++k) out.push_back(static_cast<char>((acc >> (8 * (3 - k))) & 0xFF));
  }
  return out;
}

// Encodes into a buffer sized by RunLengthBufferSize, then shrinks the result to the count the
// encoder returned.
std::vector<Byte> RLE(const std::vector<Byte>& in) {
  std::vector<Byte> out(static_cast<std::size_t>(RunLengthBufferSize(static_cast<Int64>(in.size()))));
  const int n = EncodeRunLength(in.data(), static_cast<int>(in.size()), out.data(), static_cast<Int64>(out.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Decodes the run-length format used in the expected vectors. A header of 0-127 copies the next
// len+1 bytes. A header of 129-255 repeats the next byte 257-len times, so 255 gives 2 copies.
// Decoding stops at 128 or at the end of the input.
std::vector<Byte> DecodeRLE(const std::vector<Byte>& in) {
  std::vector<Byte> out;
  std::size_t i = 0;
  while (i < in.size() && in[i] != 128) {
    const int len = in[i++];
    if (len < 128) {
      out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i), in.begin() + static_cast<std::ptrdiff_t>(i) + len + 1);
      i += static_cast<std::size_t>(len) + 1;
    } else {
      out.insert(out.end(), static_cast<std::size_t>(257 - len), in[i++]);
    }
  }
  return out;
}

// The input is copied into a zeroed 3-byte group. Its length tells the encoder how many bytes are
// real, and so how much '=' padding to write. Callers pass at most three bytes.
std::string B64Group(const std::string& in) {
  Byte buf[3] = {0, 0, 0};
  std::memcpy(buf, in.data(), in.size());
  char out[4];
  EncodeBase64Group(buf, out, static_cast<int>(in.size()));
  return std::string(out, 4);
}

// Encodes data starting at byte startAt of the stream, which lets a test show that earlier bytes
// are skipped.
std::string B64Lines(const std::string& data, int lineLength, std::int64_t startAt = 0) {
  TStringStream in(data);
  in.SetPosition(startAt);
  TStringStream out;
  WriteBase64Lines(&in, &out, lineLength);
  return out.DataString();
}

TEST(ASCII85, EncodesKnownVectors) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Man ", "9jqo^~>\r\n"},
      {"sure.", "F*2M7/c~>\r\n"},
      {std::string(4, '\0'), "z~>\r\n"},
      {std::string(1, '\0'), "!!~>\r\n"},  // a short group is never "z"
      {"", "~>\r\n"},
      {"abc", "@:E^~>\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(A85(c.in), c.out) << c.in;
  // An all-zero group shrinks to "z", which leaves 5 characters in all with the terminator.
  EXPECT_EQ(A85(std::string(4, '\0')).size(), 5u);
}

TEST(ASCII85, BreaksLinesAfterTheGroupThatPasses74) {
  // 15 groups of 5 characters reach 75 > 74: the break follows the 15th.
  const std::string data(60, 'x');
  int counter = -1;
  // 60 bytes give 15 five-character groups. Only the 15th group takes the column past 74, so the
  // first break falls at offset 75.
  const std::string text = A85(data, 0, &counter);
  ASSERT_EQ(text.substr(75, 2), "\r\n");
  EXPECT_EQ(text.find("\r\n"), 75u);
  // The counter reads 0 after the call, because the terminator ends on its own line break.
  EXPECT_EQ(counter, 0);
  // The caller's counter carries over: starting at 70, the first group breaks.
  const std::string text2 = A85("Man ", 70, &counter);
  EXPECT_EQ(text2, "9jqo^\r\n~>\r\n");
  EXPECT_EQ(counter, 0);
  // The decoder skips the inserted CR/LF, so the broken text still decodes to the 60 bytes.
  EXPECT_EQ(DecodeA85(text), data);
}

TEST(ASCII85, RoundTripsEveryLengthAndByteValue) {
  std::string data;
  // Mixes i*37 with i>>3 so that every byte value turns up over the 1000 bytes.
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>((i * 37 + (i >> 3)) & 0xFF));
  // Eight zero bytes at offset 100 fall on a group boundary (100 is a multiple of 4), which forces
  // two "z" groups into the text.
  data.replace(100, 8, std::string(8, '\0'));
  // Lengths 0 to 39 cover every remainder of a partial final group several times over.
  for (std::size_t len = 0; len < 40; ++len) EXPECT_EQ(DecodeA85(A85(data.substr(0, len))), data.substr(0, len));
  EXPECT_EQ(DecodeA85(A85(data)), data);
  // 0xFF bytes give the largest group value. Seven bytes are one full group followed by a 3-byte
  // partial group.
  EXPECT_EQ(DecodeA85(A85(std::string(7, '\xFF'))), std::string(7, '\xFF'));
}

TEST(ASCII85, RefusesATooSmallBufferWithoutWriting) {
  const Byte src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  char out[8];
  std::memset(out, '#', sizeof out);
  const Byte* s = src;
  char* d = out;
  int counter = 0;
  // Eight bytes need ten characters plus the terminator, so an 8-byte buffer is refused before
  // anything is written. The pointers and the '#' fill stay as they were.
  EXPECT_THROW(EncodeASCII85(s, 8, d, counter, sizeof out), EInvalidOperation);
  EXPECT_EQ(s, src);
  EXPECT_EQ(d, out);
  EXPECT_EQ(out[0], '#');
}

TEST(RunLength, EncodesHandWorkedExamples) {
  struct Case {
    std::vector<Byte> in, out;
  } cases[] = {
      {{1, 2, 3}, {2, 1, 2, 3, 128}},
      {{1, 2, 2, 2}, {1, 1, 2, 255, 2, 128}},
      {{}, {128}},
      {{7}, {0, 7, 128}},
      {{9, 9}, {255, 9, 128}},
      {{1, 2, 2}, {1, 1, 2, 0, 2, 128}},
  };
  // In these vectors, {1,2,2,2} becomes a two-byte literal (header 1) followed by a run of two
  // (header 255). {1,2,2} becomes two literals.
  for (const auto& c : cases) EXPECT_EQ(RLE(c.in), c.out);
  // 300 fives split into runs of 128, 128 and 44, since 257-129 = 128 and 257-213 = 44.
  std::vector<Byte> want = {129, 5, 129, 5, 213, 5, 128};
  EXPECT_EQ(RLE(std::vector<Byte>(300, 5)), want);
}

TEST(RunLength, CutsLiteralRunsAt128Bytes) {
  std::vector<Byte> in(200);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<Byte>(i);
  const std::vector<Byte> out = RLE(in);
  // 200 distinct bytes become a 128-byte literal (header 127), then a 72-byte literal (header 71),
  // then the end marker: 1+128+1+72+1 = 203 bytes.
  ASSERT_EQ(out.size(), 1 + 128 + 1 + 72 + 1u);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[129], 71);
  EXPECT_EQ(DecodeRLE(out), in);
}

TEST(RunLength, SplitPairsNeedMoreRoomThanOneBytePer128) {
  // x y y z z ... : every literal takes the first of a pair, leaving its
  // partner to start the next literal; three bytes out for every two in.
  std::vector<Byte> in = {0};
  // Builds 0, 1,1, 2,2, ... up to 301 bytes, with the value wrapping past 255.
  for (Byte v = 1; in.size() < 301; ++v) {
    in.push_back(v);
    in.push_back(v);
  }
  const std::vector<Byte> out = RLE(in);
  // The output is larger than one extra byte per 128 plus two, yet it still fits in
  // RunLengthBufferSize.
  EXPECT_GT(static_cast<Int64>(out.size()), static_cast<Int64>(in.size() + in.size() / 128 + 2));
  EXPECT_LE(static_cast<Int64>(out.size()), RunLengthBufferSize(static_cast<Int64>(in.size())));
  EXPECT_EQ(DecodeRLE(out), in);
  Byte small[4];
  // A 4-byte destination is far too small, so the call throws instead of writing.
  EXPECT_THROW(EncodeRunLength(in.data(), static_cast<int>(in.size()), small, sizeof small), EInvalidOperation);
}

TEST(RunLength, RoundTripsMixedData) {
  std::vector<Byte> in;
  // Runs of 42 (every seventh index and three of every eleven) alternate with varying bytes, and
  // the data ends in 500 zeros.
  for (int i = 0; i < 2000; ++i) in.push_back(static_cast<Byte>((i % 7 == 0 || i % 11 < 3) ? 42 : (i * 13) & 0xFF));
  in.insert(in.end(), 500, 0);
  EXPECT_EQ(DecodeRLE(RLE(in)), in);
}

TEST(Base64, EncodesRfc4648GroupVectors) {
  EXPECT_EQ(B64Group("foo"), "Zm9v");
  EXPECT_EQ(B64Group("ba"), "YmE=");
  EXPECT_EQ(B64Group("r"), "cg==");
  EXPECT_EQ(B64Group("f"), "Zg==");
  EXPECT_EQ(B64Group("fo"), "Zm8=");
  // These last two exercise '/' and '+', the top two characters of the alphabet.
  EXPECT_EQ(B64Group("\xFF\xFF\xFF"), "////");
  EXPECT_EQ(B64Group("\xFB\xEF"), "++8=");
}

TEST(Base64, WritesRfc4648VectorsAsLines) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"f", "Zg==\r\n"},
      {"fo", "Zm8=\r\n"},
      {"foo", "Zm9v\r\n"},
      {"foob", "Zm9vYg==\r\n"},
      {"fooba", "Zm9vYmE=\r\n"},
      {"foobar", "Zm9vYmFy\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(B64Lines(c.in, 76), c.out) << c.in;
}

TEST(Base64, BreaksLinesAfter19GroupsAtLength76) {
  const std::string d57(57, 'a'), d58(58, 'a');
  // 57 bytes are 19 groups, which is 76 characters. That fills one line exactly, and with CR/LF
  // makes 78.
  const std::string one = B64Lines(d57, 76);
  EXPECT_EQ(one.size(), 78u);
  EXPECT_EQ(one.substr(76), "\r\n");
  // The 58th byte starts a second line, padded as "YQ==".
  const std::string two = B64Lines(d58, 76);
  EXPECT_EQ(two.size(), 78u + 6u);
  EXPECT_EQ(two.substr(78), "YQ==\r\n");
  // A line length that is not a multiple of 4 ends after the group that
  // reaches it: 10 / 4 = 2.5, so 3 groups.
  EXPECT_EQ(B64Lines("foobarfoobar", 10), "Zm9vYmFyZm9v\r\nYmFy\r\n");
}

TEST(Base64, EncodesOnlyFromTheStreamPosition) {
  // Starting at position 2 skips "xx". Starting at 6, the end of the data, nothing is written.
  EXPECT_EQ(B64Lines("xxfoobar", 76, 2), "Zm9vYmFy\r\n");
  EXPECT_EQ(B64Lines("foobar", 76, 6), "");
  // Longer than one read chunk: every group but the last is whole.
  std::string big(3 * 4096 + 2, 'Q');
  const std::string text = B64Lines(big, 76);
  EXPECT_EQ(text.substr(text.size() - 6), "UVE=\r\n");
}

}  // namespace
