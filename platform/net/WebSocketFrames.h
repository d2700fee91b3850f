#pragma once
// The frames of RFC 6455 as a client writes and reads them, without any I/O: the WebSocket
// client frames every queued message of a connection into one buffer (one write for a batch)
// and decodes every frame that one read brought in.
//
// A client masks every frame it sends and refuses masked frames from the server. Extensions are
// never negotiated, so frames with reserved bits set are refused too.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net::detail {

enum class Opcode : uint8_t {
  Continuation = 0,
  Text = 1,
  Binary = 2,
  Close = 8,
  Ping = 9,
  Pong = 10,
};

// Appends one final frame of `payload`, masked with `mask`.
void AppendFrame(std::vector<uint8_t>& out, Opcode opcode, std::span<const uint8_t> payload,
                 uint32_t mask);
// Appends a close frame: `code` and `reason` (at most 123 bytes), or no payload for code 0.
void AppendCloseFrame(std::vector<uint8_t>& out, uint16_t code, std::string_view reason,
                      uint32_t mask);

bool ValidUtf8(std::span<const uint8_t> bytes);
// A code a close frame may carry: 1000-4999 except the ones reserved for reports.
bool ValidCloseCode(uint16_t code);

// Decodes the frames a server sends, from bytes as they arrive (a frame may span reads).
class FrameReader {
 public:
  enum class Kind {
    NeedMore,  // every byte given is taken; nothing is complete yet
    Message,   // a whole message: binary(), TakeMessage()
    Ping,      // control(): the payload to answer with a pong
    Pong,
    Close,  // closeCode() (1005 when the frame has none), closeReason()
    Fail,   // the peer broke the protocol: failCode() to close with, failText()
  };

  explicit FrameReader(size_t maxMessageBytes) : maxMessage_(maxMessageBytes) {}

  // Takes bytes from the front of `input` up to the end of the next complete item. After Close
  // or Fail it takes nothing more and answers the same.
  Kind Next(std::span<const uint8_t>& input);

  bool binary() const { return binary_; }
  // The message just completed; the reader starts the next one in `reuse` (its capacity kept).
  std::vector<uint8_t> TakeMessage(std::vector<uint8_t> reuse = {});
  std::span<const uint8_t> control() const { return {control_.data(), control_.size()}; }
  uint16_t closeCode() const { return closeCode_; }
  const std::string& closeReason() const { return closeReason_; }
  uint16_t failCode() const { return failCode_; }
  const std::string& failText() const { return failText_; }

 private:
  Kind Fail(uint16_t code, std::string text);
  Kind HeaderDone();
  Kind FrameDone();

  size_t maxMessage_;
  // The frame being read.
  uint8_t header_[10] = {};
  size_t headerHave_ = 0;
  size_t headerNeed_ = 2;
  Opcode opcode_ = Opcode::Continuation;
  bool fin_ = false;
  uint64_t left_ = 0;  // payload bytes still to come
  bool inPayload_ = false;
  // The message being assembled over its fragments.
  bool inMessage_ = false;
  bool binary_ = false;
  std::vector<uint8_t> message_;
  std::vector<uint8_t> control_;
  Kind ended_ = Kind::NeedMore;  // Close or Fail once the reader has ended
  uint16_t closeCode_ = 0;
  std::string closeReason_;
  uint16_t failCode_ = 0;
  std::string failText_;
};

}  // namespace net::detail
