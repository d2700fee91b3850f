#include "content/logic/HotUpdateScripts/LoginSceneLogic.h"

#include "core/GameLog.h"
#include "platform/engine/Console.h"
#include "platform/engine/TypeRegistry.h"

namespace hotupdate {

void LoginSceneLogic::Init() {
  korvo::GameLog::Log("HotUpdateScripts: login scene init");
}

void LoginSceneLogic::Run() {
  engine::Console::Log("HotUpdateScripts: game logic running");
  // The combat module is a separate library; its types are reached through the registry.
  if (engine::TypeRegistry::Find("FightStats"))
    engine::Console::Log("HotUpdateScripts: FightCore available, " + Greeting);
  else
    engine::Console::Warning("HotUpdateScripts: FightCore is not loaded");
}

}  // namespace hotupdate
