/*
 * Turns a fault kind into its lower-case name; a value outside the enum passes the switch and
 * gives "unknown".
 */
#include "tools/korvo-server/Fault.h"

namespace korvo::devserver {

std::string ToString(Fault::Kind kind) {
  switch (kind) {
    case Fault::Kind::Status:
      return "status";
    case Fault::Kind::WrongBytes:
      return "wrong-bytes";
    case Fault::Kind::DropHalfway:
      return "drop-halfway";
    case Fault::Kind::Stall:
      return "stall";
  }
  return "unknown";
}

}  // namespace korvo::devserver
