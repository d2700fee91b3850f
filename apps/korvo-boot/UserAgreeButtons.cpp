#include "apps/korvo-boot/UserAgreeButtons.h"

#include "platform/engine/TypeRegistry.h"

namespace korvo::bootapp {

void UserAgreeButtons::RegisterType() {
  engine::TypeRegistry::Register<UserAgreeButtons>("UserAgreeButtons")
      .Field("view", &UserAgreeButtons::view)
      .Field("agree", &UserAgreeButtons::agree)
      .Field("refuse", &UserAgreeButtons::refuse);
}

void UserAgreeButtons::OnCreate() {
  engine::Ref<UserAgreeButtons> self(this);
  auto answer = [self](bool accepted) {
    if (self && self->view) self->view->OnClickUserAgree(accepted);
  };
  if (agree) agree->onClick += [answer] { answer(true); };
  if (refuse) refuse->onClick += [answer] { answer(false); };
}

}  // namespace korvo::bootapp
