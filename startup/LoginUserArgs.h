#pragma once
// The login record handed to the SDK facade's login handlers.

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/json/Node.h"
#include "platform/sdk/OMAccountTypes.h"

namespace korvo {

class LoginUserArgs {
 public:
  LoginUserArgs() = default;
  // Copies the SDK's user record; Dept, ServerID and LoginInfo keep their defaults.
  explicit LoginUserArgs(const sdk::OMUserInfo& user)
      : Token(user.Token),
        OpenID(user.OpenID),
        LoginType(user.LoginType),
        NickName(user.NickName),
        Avatar(user.Avatar),
        IsLogin(user.IsLogin),
        Mobile(user.Mobile),
        IsRealNameVerified(user.IsRealNameVerified),
        IsAdult(user.IsAdult) {}

  std::string Dept;
  int32_t ServerID = 0;
  json::Node LoginInfo;
  std::string Token;
  std::string OpenID;
  // The enumeration's zero, which names no login kind, until a user record is copied in.
  sdk::OMLoginType LoginType{};
  std::string NickName;
  std::string Avatar;
  bool IsLogin = false;
  std::string Mobile;
  bool IsRealNameVerified = false;
  bool IsAdult = false;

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
