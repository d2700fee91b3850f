/*
 * Builds masked client frames at the end of a caller's buffer and decodes the server's byte stream
 * with a small state machine. On the way out, both append functions meet in one routine that
 * writes the header and key, then XORs the payload in. On the way in, Next alternates between
 * collecting a header and copying a payload; HeaderDone checks the header and picks the state, and
 * FrameDone decides whether a finished frame completes something to report. Fragments gather in
 * message_ while control payloads go to control_, so a ping between two fragments leaves the
 * partial message intact. A close or failure is latched in ended_.
 */
#include "platform/net/WebSocketFrames.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/Utf.h"
#include "platform/net/WebSocket.h"

namespace net::detail {

namespace {

// XORs `n` bytes of `src` with the 4-byte key into `dst`, eight bytes at a time.
void Mask(uint8_t* dst, const uint8_t* src, size_t n, const uint8_t (&key)[4]) {
  // The key is doubled to fill one 64-bit word. Key and data are both loaded with memcpy, so
  // neither the machine's byte order nor the buffers' alignment matters.
  uint8_t key8[8];
  std::memcpy(key8, key, 4);
  std::memcpy(key8 + 4, key, 4);
  uint64_t k;
  std::memcpy(&k, key8, 8);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + i, 8);
    w ^= k;
    std::memcpy(dst + i, &w, 8);
  }
  // The tail starts at a multiple of 8, so key[i & 3] resumes at key[0]: with n = 11 the loop
  // above does bytes 0-7 and this does 8-10 with key[0] to key[2].
  for (; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] ^ key[i & 3]);
}

// `out` may reallocate here, so neither `payload` nor `prefix` may point into it.
void AppendMasked(std::vector<uint8_t>& out, Opcode opcode, const uint8_t* payload, size_t n,
                  const uint8_t* prefix, size_t prefixBytes, uint32_t mask) {
  const size_t total = prefixBytes + n;
  // Worst case: 2 fixed bytes, 8 of extended length and 4 of key.
  uint8_t head[14];
  size_t h = 0;
  head[h++] = static_cast<uint8_t>(0x80 | static_cast<uint8_t>(opcode));
  // The shortest length form that fits is used, big-endian: a total of 300 gives 0xFE, 0x01, 0x2C.
  if (total < 126) {
    head[h++] = static_cast<uint8_t>(0x80 | total);
  } else if (total <= 0xffff) {
    head[h++] = 0x80 | 126;
    head[h++] = static_cast<uint8_t>(total >> 8);
    head[h++] = static_cast<uint8_t>(total);
  } else {
    head[h++] = 0x80 | 127;
    for (int shift = 56; shift >= 0; shift -= 8)
      head[h++] = static_cast<uint8_t>(static_cast<uint64_t>(total) >> shift);
  }
  uint8_t key[4] = {static_cast<uint8_t>(mask >> 24), static_cast<uint8_t>(mask >> 16),
                    static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask)};
  std::memcpy(head + h, key, 4);
  h += 4;
  const size_t base = out.size();
  out.resize(base + h + total);
  uint8_t* dst = out.data() + base;
  std::memcpy(dst, head, h);
  dst += h;
  // Only the close frame has a prefix (its code): two bytes, so the key lines up again after.
  for (size_t i = 0; i < prefixBytes; ++i) dst[i] = static_cast<uint8_t>(prefix[i] ^ key[i & 3]);
  if (prefixBytes == 0) {
    Mask(dst, payload, n, key);
  } else {
    // The prefix used up key[0] and key[1], but Mask starts at index 0, so the key is rotated by
    // two.
    const uint8_t shifted[4] = {key[2], key[3], key[0], key[1]};
    Mask(dst + prefixBytes, payload, n, shifted);
  }
}

}  // namespace

void AppendFrame(std::vector<uint8_t>& out, Opcode opcode, std::span<const uint8_t> payload,
                 uint32_t mask) {
  AppendMasked(out, opcode, payload.data(), payload.size(), nullptr, 0, mask);
}

void AppendCloseFrame(std::vector<uint8_t>& out, uint16_t code, std::string_view reason,
                      uint32_t mask) {
  if (code == 0) return AppendMasked(out, Opcode::Close, nullptr, 0, nullptr, 0, mask);
  const uint8_t prefix[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  // With the two code bytes this reaches 125, the most a control frame may carry.
  reason = reason.substr(0, 123);
  AppendMasked(out, Opcode::Close, reinterpret_cast<const uint8_t*>(reason.data()), reason.size(),
               prefix, 2, mask);
}

bool ValidUtf8(std::span<const uint8_t> bytes) {
  return engine::utf::IsValidUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool ValidCloseCode(uint16_t code) {
  if (code < 1000 || code > 4999) return false;
  // 1016-2999 is refused as well, while 3000-4999 passes whole.
  return code != 1004 && code != 1005 && code != 1006 && code != 1015 &&
         (code < 1016 || code >= 3000);
}

FrameReader::Kind FrameReader::Next(std::span<const uint8_t>& input) {
  // Once ended, the input is left untouched, so bytes behind a close frame are never parsed.
  if (ended_ != Kind::NeedMore) return ended_;
  while (!input.empty()) {
    if (!inPayload_) {
      const size_t take = std::min(headerNeed_ - headerHave_, input.size());
      std::memcpy(header_ + headerHave_, input.data(), take);
      headerHave_ += take;
      input = input.subspan(take);
      if (headerHave_ < headerNeed_) return Kind::NeedMore;
      // Exactly two bytes means the length form is only now known. For the longer forms the header
      // grows to 4 or 10 bytes and the loop collects the rest, possibly in a later call.
      if (headerHave_ == 2) {
        if (header_[0] & 0x70) return Fail(kCloseProtocolError, "a frame with reserved bits set");
        if (header_[1] & 0x80) return Fail(kCloseProtocolError, "a masked frame from the server");
        const uint8_t len = header_[1] & 0x7f;
        headerNeed_ = len == 126 ? 4 : len == 127 ? 10 : 2;
        if (headerNeed_ > 2) continue;
      }
      // NeedMore here means that a payload follows or that an empty fragment ended; either way the
      // loop goes on with the remaining input.
      if (Kind k = HeaderDone(); k != Kind::NeedMore) return k;
      continue;
    }
    const bool control = static_cast<uint8_t>(opcode_) >= 8;
    std::vector<uint8_t>& target = control ? control_ : message_;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(left_, input.size()));
    target.insert(target.end(), input.data(), input.data() + take);
    left_ -= take;
    input = input.subspan(take);
    if (left_ == 0)
      if (Kind k = FrameDone(); k != Kind::NeedMore) return k;
  }
  return Kind::NeedMore;
}

FrameReader::Kind FrameReader::HeaderDone() {
  fin_ = (header_[0] & 0x80) != 0;
  const uint8_t op = header_[0] & 0x0f;
  uint64_t len = header_[1] & 0x7f;
  if (len == 126) {
    len = (uint64_t{header_[2]} << 8) | header_[3];
    if (len < 126) return Fail(kCloseProtocolError, "a frame length not in its shortest form");
  } else if (len == 127) {
    len = 0;
    for (int i = 2; i < 10; ++i) len = (len << 8) | header_[i];
    if (len >> 63) return Fail(kCloseProtocolError, "a frame length over 2^63");
    if (len <= 0xffff) return Fail(kCloseProtocolError, "a frame length not in its shortest form");
  }
  // Reset now, since header_ has been read out and the next header byte may follow directly after
  // this payload.
  headerHave_ = 0;
  headerNeed_ = 2;
  switch (op) {
    case static_cast<uint8_t>(Opcode::Continuation):
      if (!inMessage_) return Fail(kCloseProtocolError, "a continuation frame outside a message");
      break;
    case static_cast<uint8_t>(Opcode::Text):
    case static_cast<uint8_t>(Opcode::Binary):
      if (inMessage_) return Fail(kCloseProtocolError, "a new message inside a fragmented one");
      inMessage_ = true;
      binary_ = op == static_cast<uint8_t>(Opcode::Binary);
      message_.clear();
      break;
    case static_cast<uint8_t>(Opcode::Close):
    case static_cast<uint8_t>(Opcode::Ping):
    case static_cast<uint8_t>(Opcode::Pong):
      if (!fin_) return Fail(kCloseProtocolError, "a fragmented control frame");
      if (len > 125) return Fail(kCloseProtocolError, "a control frame over 125 bytes");
      control_.clear();
      break;
    default:
      return Fail(kCloseProtocolError, "a frame with the unknown opcode " + std::to_string(op));
  }
  if (op < 8) {
    // Every data frame passes this check, so message_ never exceeds maxMessage_ and the
    // subtraction cannot wrap. With a limit of 100 and 60 bytes held, a fragment of 50 fails (50 >
    // 40) before its payload is stored.
    if (len > maxMessage_ - message_.size())
      return Fail(kCloseTooBig, "a message over " + std::to_string(maxMessage_) + " bytes");
    const size_t need = message_.size() + static_cast<size_t>(len);
    // Growing at least twofold keeps a message of many small fragments from being copied at each
    // one: capacity 1000 and need 1200 reserve 2000.
    if (need > message_.capacity()) message_.reserve(std::max(need, 2 * message_.capacity()));
  }
  opcode_ = static_cast<Opcode>(op);
  left_ = len;
  inPayload_ = true;
  // An empty frame must finish here, because Next reaches its payload branch only when more input
  // is there.
  return left_ == 0 ? FrameDone() : Kind::NeedMore;
}

FrameReader::Kind FrameReader::FrameDone() {
  inPayload_ = false;
  switch (opcode_) {
    case Opcode::Ping:
      return Kind::Ping;
    case Opcode::Pong:
      return Kind::Pong;
    case Opcode::Close: {
      if (control_.empty()) {
        closeCode_ = kCloseNoStatus;
      } else {
        if (control_.size() == 1) return Fail(kCloseProtocolError, "a close frame of one byte");
        // Big-endian: the bytes 0x03 0xE8 give 1000.
        closeCode_ = static_cast<uint16_t>((control_[0] << 8) | control_[1]);
        if (!ValidCloseCode(closeCode_))
          return Fail(kCloseProtocolError,
                      "the peer closed with the invalid code " + std::to_string(closeCode_));
        std::span<const uint8_t> reason(control_.data() + 2, control_.size() - 2);
        if (!ValidUtf8(reason)) return Fail(kCloseInvalidData, "a close reason that is not UTF-8");
        closeReason_.assign(reason.begin(), reason.end());
      }
      ended_ = Kind::Close;
      return Kind::Close;
    }
    default:
      // inMessage_ stays set, so only a continuation or a control frame is accepted next.
      if (!fin_) return Kind::NeedMore;
      inMessage_ = false;
      // Checked over the whole message, since a character may be split between two fragments.
      if (!binary_ && !ValidUtf8(message_))
        return Fail(kCloseInvalidData, "a text message that is not UTF-8");
      return Kind::Message;
  }
}

// Call this after Kind::Message and before the next Next, as the following text or binary frame
// clears message_.
std::vector<uint8_t> FrameReader::TakeMessage(std::vector<uint8_t> reuse) {
  std::vector<uint8_t> out = std::move(message_);
  message_ = std::move(reuse);
  message_.clear();
  return out;
}

FrameReader::Kind FrameReader::Fail(uint16_t code, std::string text) {
  ended_ = Kind::Fail;
  failCode_ = code;
  failText_ = std::move(text);
  return Kind::Fail;
}

}  // namespace net::detail
