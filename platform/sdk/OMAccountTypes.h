#pragma once
// Account records of the publisher SDK: the login kind and the user record that its account
// service hands to the game after a login, a bind or a switch.

#include <cstdint>
#include <string>

namespace sdk {

enum class OMLoginType : int32_t {
  Visitor = 1,
  Partner = 3,  // a partner app's account
  Phone = 4,
  Apple = 5,
};

// The enumerator's name ("Visitor", ...); the number's text for a value without one.
std::string OMLoginTypeName(OMLoginType type);

struct OMUserInfo {
  std::string Token;
  std::string OpenID;
  OMLoginType LoginType = OMLoginType::Visitor;
  std::string NickName;
  std::string Avatar;
  bool IsLogin = false;
  std::string Mobile;
  bool IsRealNameVerified = false;
  bool IsAdult = false;
};

}  // namespace sdk
