#pragma once
// The HUD's demo scene: a manager with four on-screen buttons that adds and removes cube
// characters, each with an overhead title (bar, name with prestige and PK flag, corps,
// designation, team flag), and runs damage waves (floating numbers) over them; for the demo
// program, characters also talk now and then (talk bubbles). The reference use of the title and
// number interfaces by a caller.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "containers/BufferedList.h"
#include "hud/settings/HudStyles.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace render {
class CommandBuffer;
class Material;
class Mesh;
}  // namespace render

namespace korvo::demo {

class Player : public engine::Component {
 public:
  bool m_bMain = false;
  int32_t m_nID = 0;
  int32_t m_nTitleIns = 0;
  HUDBloodType m_nBloodType = HUDBloodType::Blood_Red;
  float m_fBloodPos = 1;
  std::string m_szName;
  // Called with each damage shown (set by the manager).
  std::function<void(Player&, int)> m_fnOnHurt;

  void RefreshTitle();
  void ShowHurt(int nHurtHp);
  void ShowExp(int nExp);
  float curHpBarValue() const { return m_fBloodPos; }
  void SetHpBarValue(float fValue);

 protected:
  void OnFirstEnable() override;
};

class PlayerMng : public engine::Component {
 public:
  std::map<int, Player*> m_Players;
  int m_nID = 0;
  int m_nMainID = 0;
  bool m_bShowHurt = false;
  float m_fLastShowTime = 0;
  BufferedList<int> mIndics;

  // Demo tuning: characters are placed on whole numbers from -m_nSpread to m_nSpread - 1 and
  // wander at m_fWalkSpeed units a second (0: they stand); every m_fTalkEvery seconds (0: never)
  // one character in m_nTalkOneIn starts a talk bubble.
  int m_nSpread = 5;
  float m_fWalkSpeed = 0;
  float m_fTalkEvery = 0;
  int m_nTalkOneIn = 4;
  int m_nNumbersShown = 0;
  int m_nTalksShown = 0;

  void AddPlayer();
  void DelPlayer();
  void TestList();

  // Draws the characters as cubes into `cmd` (the demo's own scene pass).
  void RecordCubes(render::CommandBuffer& cmd);

 protected:
  void OnFirstEnable() override;
  void OnFrame() override;
  void OnGui() override;

 private:
  void DamageWave();
  void TalkWave();
  void Walk(float dt);

  float lastTalk_ = 0;

  std::map<int, engine::Vector3> heading_;
  std::shared_ptr<render::Mesh> cube_;
  std::shared_ptr<render::Material> cubeMat_;
};

class DontDestroy : public engine::Component {
 protected:
  void OnFirstEnable() override;
};

class MyUISpritePreView : public engine::Component {
 public:
  std::string spritename;
  const std::string& name() const { return spritename; }
  void set_name(std::string value) { spritename = std::move(value); }
  bool isValid() const { return !spritename.empty(); }
};

}  // namespace korvo::demo
