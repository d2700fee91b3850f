#pragma once
// Wires the agreement panel's two buttons to the boot screen's OnClickUserAgree (accept, decline),
// and fills its link text with the SDK facade's consent text, whose links "0" to "3" open the
// agreements through GameSdk::OnClickUserAgreement; a component of the boot scene, since
// documents cannot author click listeners (the game logic does this in the product).

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Button.h"
#include "startup/UpdateView.h"
#include "ui/TextClickLink.h"

namespace korvo::bootapp {

class UserAgreeButtons : public engine::Component {
 public:
  UserAgreeButtons() = default;
  UserAgreeButtons(const UserAgreeButtons&) = default;

  engine::Ref<UpdateView> view;
  engine::Ref<ui::Button> agree;
  engine::Ref<ui::Button> refuse;
  engine::Ref<TextClickLink> links;

  // Registers "UserAgreeButtons" with its fields view, agree, refuse and links.
  static void RegisterType();

 protected:
  void OnCreate() override;
};

}  // namespace korvo::bootapp
