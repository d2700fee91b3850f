#include "content/logic/HotUpdateScripts/LoginSceneLogic.h"

#include "core/App.h"
#include "core/GameLog.h"
#include "core/GlobalTable.h"
#include "platform/engine/Console.h"
#include "platform/engine/TypeRegistry.h"

namespace hotupdate {

void LoginSceneLogic::Init() {
  korvo::GameLog::Log("HotUpdateScripts: login scene init");
  // The services start once per run, whichever scene gets here first.
  korvo::App::checkInit([] {
    engine::Console::Log("HotUpdateScripts: tables loaded, " +
                         korvo::App::GlobalTable().GetGlobalConfig("sWelcome").Text() +
                         " (health shown " +
                         korvo::App::GlobalTable().GetGlobalConfig("fHPShowTime").Text() + " s)");
  });
  korvo::App::Init();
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
