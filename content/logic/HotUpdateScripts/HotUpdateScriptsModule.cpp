/*
 * Registers the login scene's component under a string name, its base type ahead of the Inherit
 * call that refers to it.
 */
#include "content/logic/HotUpdateScripts/LoginSceneLogic.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/modules/ModuleExport.h"

KORVO_MODULE("HotUpdateScripts, Version=1.0.0") {
  using hotupdate::LoginSceneLogic;
  korvo::BaseBehaviour::RegisterType();
  engine::TypeRegistry::Register<LoginSceneLogic>("LoginSceneLogic")
      .Inherit<korvo::BaseBehaviour>()
      .Field("Greeting", &LoginSceneLogic::Greeting);
}
