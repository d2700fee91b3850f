#include "content/logic/HotUpdateScripts/LoginSceneLogic.h"

#include "core/App.h"
#include "core/GameLog.h"
#include "core/GameResource.h"
#include "core/GlobalFunc.h"
#include "core/GlobalTable.h"
#include "platform/engine/Console.h"
#include "platform/engine/TypeRegistry.h"

namespace hotupdate {

namespace {
constexpr int32_t kLoginMusic = 101;
constexpr int32_t kStartClick = 201001;
}  // namespace

void LoginSceneLogic::Init() {
  korvo::GameLog::Log("HotUpdateScripts: login scene init");
  // The resource loaders and template pools of the game logic, now that the package is ready.
  korvo::GameResource::Init();
  // The services start once per run, whichever scene gets here first.
  korvo::App::checkInit([] {
    engine::Console::Log("HotUpdateScripts: tables loaded, " +
                         korvo::App::GlobalTable().GetGlobalConfig("sWelcome").Text() +
                         " (health shown " +
                         korvo::App::GlobalTable().GetGlobalConfig("fHPShowTime").Text() + " s)");
    // The login music (its row in AudioConfig), from the scene's music player.
    if (korvo::Music* music = korvo::App::Music()) {
      music->PlayMusic(kLoginMusic);
      engine::Console::Log("HotUpdateScripts: login music " + std::to_string(kLoginMusic));
    }
  });
  korvo::App::Init();
}

void LoginSceneLogic::Run() {
  engine::Console::Log("HotUpdateScripts: game logic running");
  // The start button's click, and game time held while the login panel opens.
  if (korvo::Music* music = korvo::App::Music()) music->PlaySound(kStartClick);
  korvo::GlobalFunc::PauseGame(true, false);
  korvo::GlobalFunc::PauseGame(false, false);
  // The combat module is a separate library; its types are reached through the registry.
  if (engine::TypeRegistry::Find("FightStats"))
    engine::Console::Log("HotUpdateScripts: FightCore available, " + Greeting);
  else
    engine::Console::Warning("HotUpdateScripts: FightCore is not loaded");
}

}  // namespace hotupdate
