/*
 * Gives a login kind its name; a number without an enumerator, such as 2, comes back as the text
 * "2".
 */
#include "platform/sdk/OMAccountTypes.h"

namespace sdk {

std::string OMLoginTypeName(OMLoginType type) {
  switch (type) {
    case OMLoginType::Visitor:
      return "Visitor";
    case OMLoginType::Partner:
      return "Partner";
    case OMLoginType::Phone:
      return "Phone";
    case OMLoginType::Apple:
      return "Apple";
  }
  return std::to_string(static_cast<int32_t>(type));
}

}  // namespace sdk
