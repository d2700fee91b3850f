#include "apps/korvo-boot/UserAgreeButtons.h"

#include <charconv>
#include <string>

#include "core/GameLog.h"
#include "platform/engine/TypeRegistry.h"
#include "startup/GameSdk.h"

namespace korvo::bootapp {

void UserAgreeButtons::RegisterType() {
  engine::TypeRegistry::Register<UserAgreeButtons>("UserAgreeButtons")
      .Field("view", &UserAgreeButtons::view)
      .Field("agree", &UserAgreeButtons::agree)
      .Field("refuse", &UserAgreeButtons::refuse)
      .Field("links", &UserAgreeButtons::links);
}

void UserAgreeButtons::OnCreate() {
  engine::Ref<UserAgreeButtons> self(this);
  auto answer = [self](bool accepted) {
    if (self && self->view) self->view->OnClickUserAgree(accepted);
  };
  if (agree) agree->onClick += [answer] { answer(true); };
  if (refuse) refuse->onClick += [answer] { answer(false); };
  if (!links) return;
  // Link mode first: a text filled before it would lose its links.
  links->Set_TextLinkFuncCB([](const std::string& name) {
    int type = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), type);
    if (ec != std::errc() || end != name.data() + name.size()) {
      GameLog::Error("agreement link \"" + name + "\" is not a number");
      return;
    }
    if (GameSdk::Instance()) GameSdk::Instance()->OnClickUserAgreement(type);
  });
  if (GameSdk::Instance()) links->SetText(GameSdk::Instance()->GetUserAgreementStr());
}

}  // namespace korvo::bootapp
