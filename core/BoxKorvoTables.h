#pragma once
// The three fixed 10 x 10 scrambling tables (row-major: entry of row r, column c is byte 10*r + c).
// They are part of the data formats: the package builder scrambles modules and stream bundles with
// them and the game server unscrambles network messages with them, so they are defined once here
// and never change.

#include <array>
#include <cstdint>

namespace korvo {

using KorvoTable = std::array<uint8_t, 100>;

struct BoxKorvoTables {
  static const KorvoTable module;     // game-logic module files
  static const KorvoTable network;    // outgoing network messages
  static const KorvoTable resources;  // asset-bundle files
};

}  // namespace korvo
