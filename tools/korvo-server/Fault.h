#pragma once
// Misbehaviour the development server can be told to show for one served file, so tests can
// watch the client's error paths against a real socket.

#include <string>

namespace korvo::devserver {

struct Fault {
  enum class Kind {
    Status,       // answer with this status and a short body instead of the file
    WrongBytes,   // the file's size, some bytes flipped (the MD5 no longer matches)
    DropHalfway,  // headers with the full Content-Length, half the body, then close
    Stall,        // send nothing (or stop after half the body), then close
  };

  Kind kind = Kind::Status;
  int status = 404;
  double seconds = 0.0;  // Stall: how long; bounded so a test always ends
  bool midBody = false;  // Stall: send the headers and half the body first
  int times = -1;        // how many requests it hits before the file is served normally; -1: all

  static Fault Status(int code) { return Fault{Kind::Status, code}; }
  static Fault WrongBytes() { return Fault{Kind::WrongBytes}; }
  static Fault DropHalfway() { return Fault{Kind::DropHalfway}; }
  static Fault Stall(double seconds) { return Fault{Kind::Stall, 0, seconds}; }
  static Fault StallMidBody(double seconds) { return Fault{Kind::Stall, 0, seconds, true}; }

  // Limits the fault to the next `n` requests of the file (a retry then succeeds).
  Fault& Times(int n) {
    times = n;
    return *this;
  }
};

std::string ToString(Fault::Kind kind);

}  // namespace korvo::devserver
