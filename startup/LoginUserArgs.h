#pragma once
// The login record handed to the SDK facade's login handlers; the SDK's user record becomes one
// where the facade receives it.

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/json/Node.h"
#include "platform/sdk/OMAccountTypes.h"

namespace korvo {

// The SDK's user record (its nine fields, inherited) plus what the shell adds to a login.
class LoginUserArgs : public sdk::OMUserInfo {
 public:
  // The login kind is the enumeration's zero, which names none, until a user record is copied in.
  LoginUserArgs() { LoginType = {}; }
  // Copies the SDK's user record; Dept, ServerID and LoginInfo keep their defaults.
  explicit LoginUserArgs(const sdk::OMUserInfo& user) : sdk::OMUserInfo(user) {}

  std::string Dept;
  int32_t ServerID = 0;
  json::Node LoginInfo;

  // The record's text form (it holds the session token: do not write it to logs).
  std::string ToString() const {
    auto flag = [](bool b) { return b ? std::string("True") : std::string("False"); };
    return "Token = " + Token + ", OpenID = " + OpenID + "," +
           " LoginType = " + sdk::OMLoginTypeName(LoginType) + "," + " NickName = " + NickName +
           ", Avatar = " + Avatar + "," + "IsLogin = " + flag(IsLogin) + ", " +
           "Mobile = " + Mobile + ", " + "IsRealNameVerified = " + flag(IsRealNameVerified) + ", " +
           "IsAdult = " + flag(IsAdult);
  }
  friend std::ostream& operator<<(std::ostream& os, const LoginUserArgs& args) {
    return os << args.ToString();
  }
};

}  // namespace korvo
