/*
 * Checks that the login arguments copy an SDK user record field by field and print it in a fixed
 * text form, uneven spacing included.
 */
#include "startup/LoginUserArgs.h"

#include <gtest/gtest.h>

namespace {

TEST(LoginUserArgsTest, CopiesTheSdkUserRecordAndPrintsItsTextForm) {
  sdk::OMUserInfo user;
  user.Token = "tok";
  user.OpenID = "oid";
  user.LoginType = sdk::OMLoginType::Phone;
  user.NickName = "小明";
  user.Avatar = "http://a/1.png";
  user.IsLogin = true;
  user.Mobile = "138";
  user.IsRealNameVerified = false;
  user.IsAdult = true;
  korvo::LoginUserArgs args(user);
  EXPECT_EQ(args.Dept, "");
  EXPECT_EQ(args.ServerID, 0);
  EXPECT_TRUE(args.LoginInfo.IsNull());
  EXPECT_EQ(args.ToString(),
            "Token = tok, OpenID = oid, LoginType = Phone, NickName = 小明, "
            "Avatar = http://a/1.png,IsLogin = True, Mobile = 138, IsRealNameVerified = False, "
            "IsAdult = True");

  // A value without a name is printed as its number, so an unexpected login kind stays readable in
  // the text.
  args.LoginType = static_cast<sdk::OMLoginType>(9);  // a kind the enumeration does not name
  EXPECT_NE(args.ToString().find("LoginType = 9,"), std::string::npos);
}

TEST(LoginUserArgsTest, AnEmptyRecordHasNoLoginKind) {
  korvo::LoginUserArgs args;
  // Zero is the default but has no name in the enumeration, so the text below shows 0.
  EXPECT_EQ(static_cast<int32_t>(args.LoginType), 0);
  EXPECT_EQ(args.ToString(),
            "Token = , OpenID = , LoginType = 0, NickName = , Avatar = ,IsLogin = False, "
            "Mobile = , IsRealNameVerified = False, IsAdult = False");
}

}  // namespace
