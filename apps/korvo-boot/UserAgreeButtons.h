#pragma once
// Wires the agreement panel's two buttons to the boot screen's OnClickUserAgree (accept, decline);
// a component of the boot scene, since documents cannot author click listeners.

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Button.h"
#include "startup/UpdateView.h"

namespace korvo::bootapp {

class UserAgreeButtons : public engine::Component {
 public:
  UserAgreeButtons() = default;
  UserAgreeButtons(const UserAgreeButtons&) = default;

  engine::Ref<UpdateView> view;
  engine::Ref<ui::Button> agree;
  engine::Ref<ui::Button> refuse;

  // Registers "UserAgreeButtons" with its fields view, agree and refuse.
  static void RegisterType();

 protected:
  void OnCreate() override;
};

}  // namespace korvo::bootapp
