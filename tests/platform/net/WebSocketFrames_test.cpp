/*
 * Checks the frame codec without a socket, one direction at a time. Client frames are built with
 * AppendFrame and AppendCloseFrame, then taken apart by Unmask, which plays the server. Server
 * frames are built by ServerFrame and fed through Decode to a FrameReader, whose events become
 * strings, so a test compares plain text instead of reader state. Decode cuts its input into
 * chunks of a given size, and the tests repeat the same bytes with several sizes to show that the
 * result does not depend on where the network splits them.
 */
#include "platform/net/WebSocketFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/WebSocket.h"

namespace {

using net::detail::AppendCloseFrame;
using net::detail::AppendFrame;
using net::detail::FrameReader;
using net::detail::Opcode;
using Bytes = std::vector<uint8_t>;
using Kind = FrameReader::Kind;

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// A server's (unmasked) frame; `len` forces the length field's form (126, 127) when given.
Bytes ServerFrame(uint8_t first, const Bytes& payload, int len = -1) {
  // `first` holds the FIN bit and the opcode together: 0x81 is a complete text frame, 0x01 the
  // opening fragment of one.
  Bytes out{first};
  const size_t n = payload.size();
  // Without `len` the shortest form is chosen: 5 bytes give 5, 300 give 126, 70000 give 127. A
  // forced form changes only the encoding, not the length written, so 5 bytes with form 126 become
  // 126, 0, 5.
  const int form = len >= 0 ? len : n < 126 ? static_cast<int>(n) : n <= 0xffff ? 126 : 127;
  if (form < 126) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (form == 126) {
    out.push_back(126);
    // The length goes out high byte first: 300 is 0x012c, written as 0x01, 0x2c.
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(127);
    // The length is widened to 64 bits before the shift, because shifting a 32-bit size_t by 56
    // would be undefined.
    for (int shift = 56; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(n) >> shift));
  }
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// What a server reads from one client frame: opcode, payload unmasked; the frame's size taken.
struct Unmasked {
  uint8_t first = 0;
  Bytes payload;
  // Header, mask key and payload together, so a caller can step to the next frame of a batch.
  size_t size = 0;
};
Unmasked Unmask(const Bytes& frame) {
  Unmasked u;
  u.first = frame[0];
  EXPECT_TRUE(frame[1] & 0x80) << "client frames are masked";
  // The top bit of this byte is the mask flag; the low seven bits are the length itself or the
  // marker 126 or 127.
  uint64_t n = frame[1] & 0x7f;
  size_t at = 2;
  if (n == 126) {
    n = (uint64_t{frame[2]} << 8) | frame[3];
    at = 4;
  } else if (n == 127) {
    n = 0;
    for (int i = 2; i < 10; ++i) n = (n << 8) | frame[static_cast<size_t>(i)];
    at = 10;
  }
  // The four key bytes sit between the length and the payload. Payload byte i was XORed with key
  // byte i mod 4, and the same XOR restores it.
  const uint8_t* key = &frame[at];
  at += 4;
  for (size_t i = 0; i < n; ++i) u.payload.push_back(frame[at + i] ^ key[i & 3]);
  u.size = at + static_cast<size_t>(n);
  return u;
}

// Everything the reader makes of `bytes`, fed `chunk` bytes at a time.
std::vector<std::string> Decode(const Bytes& bytes, size_t chunk, size_t max = 1 << 20) {
  FrameReader reader(max);
  std::vector<std::string> out;
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    // Next takes the span by reference and moves it past what it has used, so the inner loop goes
    // on with the rest of the chunk. One chunk may hold several frames, hence the loop until
    // NeedMore.
    std::span<const uint8_t> input(bytes.data() + at, std::min(chunk, bytes.size() - at));
    for (;;) {
      Kind kind = reader.Next(input);
      if (kind == Kind::NeedMore) break;
      if (kind == Kind::Message) {
        Bytes m = reader.TakeMessage();
        // Messages over 16 bytes are shown by size, so 300 bytes of binary read "binary:300" and
        // not their content.
        out.push_back((reader.binary() ? "binary:" : "text:") +
                      (m.size() > 16 ? std::to_string(m.size()) : std::string(m.begin(), m.end())));
      } else if (kind == Kind::Ping) {
        out.push_back("ping:" + std::string(reader.control().begin(), reader.control().end()));
      } else if (kind == Kind::Pong) {
        out.push_back("pong");
      } else if (kind == Kind::Close) {
        out.push_back("close:" + std::to_string(reader.closeCode()) + ":" + reader.closeReason());
        // An ended reader returns Close again without taking input, so going on here would loop
        // forever.
        return out;
      } else {
        out.push_back("fail:" + std::to_string(reader.failCode()) + ":" + reader.failText());
        return out;
      }
    }
  }
  return out;
}

TEST(WebSocketFrames, ClientFramesAreMaskedAndCarryEveryLengthForm) {
  Bytes out;
  // The sizes sit on both sides of each change of form: 125 and 126, 65535 and 65536.
  const size_t sizes[] = {0, 1, 125, 126, 65535, 65536, 70001};
  for (size_t n : sizes) {
    Bytes payload(n);
    // Neighbouring bytes differ, so a payload that is shifted or unmasked with the wrong key byte
    // does not compare equal.
    for (size_t i = 0; i < n; ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
    out.clear();
    AppendFrame(out, Opcode::Binary, payload, 0xa1b2c3d4u + static_cast<uint32_t>(n));
    Unmasked u = Unmask(out);
    EXPECT_EQ(u.first, 0x82) << n;
    EXPECT_EQ(u.size, out.size()) << n;
    EXPECT_EQ(u.payload, payload) << n;
    // Two fixed bytes and the four-byte key make 6; the 16-bit length adds 2 and the 64-bit length
    // adds 8.
    const size_t header = n < 126 ? 6 : n <= 0xffff ? 8 : 14;
    EXPECT_EQ(out.size(), header + n) << n;
  }
  // Frames append: a batch is one buffer of whole frames.
  out.clear();
  AppendFrame(out, Opcode::Text, Text("one"), 1);
  AppendCloseFrame(out, 4001, "a reason longer than the mask", 0x01020304);
  AppendCloseFrame(out, 0, "", 5);
  Unmasked first = Unmask(out);
  EXPECT_EQ(first.first, 0x81);
  EXPECT_EQ(first.payload, Text("one"));
  Unmasked close = Unmask(Bytes(out.begin() + static_cast<long>(first.size), out.end()));
  EXPECT_EQ(close.first, 0x88);
  // The close code leads the payload high byte first: 4001 is 0x0fa1. Code 0, used for the next
  // frame, gives an empty payload.
  EXPECT_EQ(close.payload, Text(std::string("\x0f\xa1", 2) + "a reason longer than the mask"));
  Unmasked empty =
      Unmask(Bytes(out.begin() + static_cast<long>(first.size + close.size), out.end()));
  EXPECT_TRUE(empty.payload.empty());
  EXPECT_EQ(first.size + close.size + empty.size, out.size());
}

TEST(WebSocketFrames, FramesSplitAnywhereDecodeTheSame) {
  Bytes stream;
  auto add = [&](const Bytes& frame) { stream.insert(stream.end(), frame.begin(), frame.end()); };
  add(ServerFrame(0x81, Text("hello")));
  add(ServerFrame(0x82, Bytes(300, 0x11)));
  add(ServerFrame(0x82, Bytes(70000, 0x22)));
  add(ServerFrame(0x82, {}));
  // A text message in three fragments, a ping between them, a code point split across them.
  add(ServerFrame(0x01, Text("caf\xc3")));
  // The ping falls inside the open text message. Its neighbours carry the two halves of one
  // character, 0xc3 and 0xa9, so UTF-8 can only be judged across fragments.
  add(ServerFrame(0x89, Text("keep")));
  add(ServerFrame(0x00, Text("\xa9 ")));
  add(ServerFrame(0x80, Text("ok")));
  add(ServerFrame(0x8a, {}));
  add(ServerFrame(0x88, Text(std::string("\x0f\xa1", 2) + "maintenance")));
  // The ping is listed before the text it interrupts, because that message is complete only with
  // the later 0x80 frame.
  const std::vector<std::string> expected = {
      "text:hello", "binary:300",          "binary:70000", "binary:",
      "ping:keep",  "text:caf\xc3\xa9 ok", "pong",         "close:4001:maintenance"};
  // Chunks of one byte break every header and length field at each possible place.
  for (size_t chunk : {stream.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(Decode(stream, chunk), expected);
  }
}

TEST(WebSocketFrames, BrokenFramesFailWithTheCodeToCloseWith) {
  // Close codes in the rows are two bytes, high byte first: 0x03, 0xe7 is 999 and 0x13, 0x88 is
  // 5000.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string result;  // the last thing decoded
  };
  Bytes longText(200, 'a');
  const Case cases[] = {
      {"reserved bit", ServerFrame(0xc2, {1}), "fail:1002:a frame with reserved bits set"},
      {"masked", Bytes{0x82, 0x81, 0, 0, 0, 0, 9}, "fail:1002:a masked frame from the server"},
      {"unknown opcode", ServerFrame(0x83, {}), "fail:1002:a frame with the unknown opcode 3"},
      {"fragmented ping", ServerFrame(0x09, {}), "fail:1002:a fragmented control frame"},
      {"long ping", ServerFrame(0x89, Bytes(126)), "fail:1002:a control frame over 125 bytes"},
      {"lone continuation", ServerFrame(0x80, {1}),
       "fail:1002:a continuation frame outside a message"},
      {"message inside a message",
       [] {
         Bytes b = ServerFrame(0x02, {1});
         Bytes c = ServerFrame(0x82, {2});
         b.insert(b.end(), c.begin(), c.end());
         return b;
       }(),
       "fail:1002:a new message inside a fragmented one"},
      {"16-bit length for 5 bytes", ServerFrame(0x82, Bytes(5), 126),
       "fail:1002:a frame length not in its shortest form"},
      {"64-bit length for 300 bytes", ServerFrame(0x82, Bytes(300), 127),
       "fail:1002:a frame length not in its shortest form"},
      {"64-bit length with the top bit", Bytes{0x82, 127, 0x80, 0, 0, 0, 0, 0, 0, 0},
       "fail:1002:a frame length over 2^63"},
      {"over the limit", ServerFrame(0x82, Bytes(1001)), "fail:1009:a message over 1000 bytes"},
      {"over the limit in fragments",
       [] {
         // Neither fragment is over the limit of 1000, but 600 + 401 is, so the limit has to apply
         // to the running total.
         Bytes b = ServerFrame(0x02, Bytes(600));
         Bytes c = ServerFrame(0x80, Bytes(401));
         b.insert(b.end(), c.begin(), c.end());
         return b;
       }(),
       "fail:1009:a message over 1000 bytes"},
      {"at the limit", ServerFrame(0x82, Bytes(1000)), "binary:1000"},
      {"text not UTF-8", ServerFrame(0x81, Text("a\xc3(")),
       "fail:1007:a text message that is not UTF-8"},
      {"binary not UTF-8", ServerFrame(0x82, Text("\xff")), "binary:\xff"},
      {"close without a code", ServerFrame(0x88, {}), "close:1005:"},
      {"close of one byte", ServerFrame(0x88, {3}), "fail:1002:a close frame of one byte"},
      {"close code 999", ServerFrame(0x88, {0x03, 0xe7}),
       "fail:1002:the peer closed with the invalid code 999"},
      {"close code 1005", ServerFrame(0x88, {0x03, 0xed}),
       "fail:1002:the peer closed with the invalid code 1005"},
      {"close code 2999", ServerFrame(0x88, {0x0b, 0xb7}),
       "fail:1002:the peer closed with the invalid code 2999"},
      {"close code 5000", ServerFrame(0x88, {0x13, 0x88}),
       "fail:1002:the peer closed with the invalid code 5000"},
      {"close code 1014", ServerFrame(0x88, {0x03, 0xf6}), "close:1014:"},
      {"close reason not UTF-8", ServerFrame(0x88, {0x03, 0xe8, 0xed, 0xa0, 0x80}),
       "fail:1007:a close reason that is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t chunk : {c.bytes.size(), size_t{1}}) {
      auto got = Decode(c.bytes, chunk, 1000);
      // back() on an empty vector is undefined, so this check has to stop the test first.
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.back(), c.result);
    }
  }
  // An ended reader takes nothing more.
  FrameReader reader(1000);
  Bytes bytes = ServerFrame(0x88, {});
  Bytes more = ServerFrame(0x81, Text("late"));
  bytes.insert(bytes.end(), more.begin(), more.end());
  std::span<const uint8_t> input(bytes);
  // The first call uses up the close frame and leaves the text frame in the span; the second
  // returns Close again and leaves the span as it was.
  EXPECT_EQ(reader.Next(input), Kind::Close);
  EXPECT_EQ(input.size(), more.size());
  EXPECT_EQ(reader.Next(input), Kind::Close);
  EXPECT_EQ(input.size(), more.size());
}

TEST(WebSocketFrames, Utf8IsCheckedByCodePoint) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The cut-short row has eight good bytes before the character that lacks its third byte, so the
  // error shows only at the very end of the input.
  const Case cases[] = {
      {"", true},
      {"plain ascii text longer than eight bytes", true},
      {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", true},  // 2, 3 and 4 bytes
      {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
      {"\xc0\x80", false},                             // overlong NUL
      {"\xe0\x80\xaf", false},                         // overlong
      {"\xed\xa0\x80", false},                         // a surrogate
      {"\xf4\x90\x80\x80", false},                     // past U+10FFFF
      {"abcdefgh\xe4\xb8", false},                     // cut short
      {"\x80", false},                                 // a lone continuation byte
      {"\xff", false},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(net::detail::ValidUtf8({p, c.bytes.size()}), c.valid) << c.bytes;
  }
}

}  // namespace
