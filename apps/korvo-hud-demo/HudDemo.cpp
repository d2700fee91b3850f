/*
 * Runs a small scene of walking characters through the HUD's title, number and talk renderers.
 * PlayerMng tracks the crowd in m_Players and heading_, two maps under the same ids that AddPlayer
 * fills and DelPlayer empties together. Each frame it moves everyone and, when the timers allow,
 * starts a wave. Damage goes through Player::ShowHurt, whose m_fnOnHurt callback leads back to the
 * manager to count the number and lower the bar, while talk goes straight to the talk renderer.
 * RecordCubes reads the same map but is not called from OnFrame, so the program's loop has to call
 * it.
 */
#include "apps/korvo-hud-demo/HudDemo.h"

#include <cmath>
#include <vector>

#include "hud/number/HUDNumberRender.h"
#include "hud/settings/HudSetting.h"
#include "hud/talk/HUDTalk.h"
#include "hud/title/HUDTitleRender.h"
#include "platform/engine/ImmediateGui.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

namespace korvo::demo {

namespace {

constexpr const char* kCubeShader = "Demo/Cube";

// A unit cube centred on its object, one shade per face (lit from above and the front).
std::shared_ptr<render::Mesh> MakeCube() {
  std::vector<engine::Vector3> pos;
  std::vector<engine::Color32> col;
  std::vector<int32_t> idx;
  // n points out of the face; u and v span it. The fourth value is the face's brightness.
  struct Face {
    engine::Vector3 n, u, v;
    uint8_t shade;
  } faces[] = {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, 230},  {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}, 60},
               {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 170}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 110},
               {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, 140},  {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 120}};
  for (const Face& f : faces) {
    // Each face gets four vertices of its own, 24 in all, because corners shared between faces
    // could not carry a different flat colour for each.
    const auto base = static_cast<int32_t>(pos.size());
    for (int k = 0; k < 4; ++k) {
      // k walks round the square: (-,-), (+,-), (+,+), (-,+) along u and v. Neighbouring k values
      // are therefore neighbouring corners, which the index pattern below relies on.
      const float a = (k == 1 || k == 2) ? 0.5f : -0.5f, b = k >= 2 ? 0.5f : -0.5f;
      pos.push_back({0.5f * f.n.x + a * f.u.x + b * f.v.x, 0.5f * f.n.y + a * f.u.y + b * f.v.y,
                     0.5f * f.n.z + a * f.u.z + b * f.v.z});
      // Red and green are scaled down from the shade to give a blue tint: 230 becomes (126, 161,
      // 230).
      col.push_back({static_cast<uint8_t>(f.shade * 0.55f), static_cast<uint8_t>(f.shade * 0.7f),
                     f.shade, 255});
    }
    // Two triangles share the diagonal from corner 0 to corner 2. For the second face base is 4,
    // which gives 4, 5, 6, 6, 7, 4.
    for (int32_t i : {0, 1, 2, 2, 3, 0}) idx.push_back(base + i);
  }
  auto mesh = std::make_shared<render::Mesh>("demo_cube");
  mesh->SetVertices(pos);
  mesh->SetColors(col);
  mesh->SetTriangles(idx);
  return mesh;
}

std::shared_ptr<render::Material> MakeCubeMaterial() {
  render::ShaderRegistry& shaders = render::Renderer::Current().shaders();
  // The registry keeps the shader by name, so later calls find it there and only create a new
  // material.
  if (!shaders.Has(kCubeShader)) {
    render::ShaderSource s;
    s.vertex = R"(
out vec4 vColor;
void main() {
  gl_Position = uViewProj * uModel * vec4(aPosition, 1.0);
  vColor = aColor;
})";
    s.fragment = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; })";
    // Culling stays off because the faces above do not all wind the same way relative to their
    // normals; with culling on, some would vanish.
    s.state = {render::BlendMode::Off, true, true, render::CullMode::Off};
    shaders.Register(kCubeShader, s);
  }
  return std::make_shared<render::Material>(shaders.Find(kCubeShader));
}

}  // namespace

// --- Player ------------------------------------------------------------------------------------

void Player::OnFirstEnable() {
  m_szName = Object().name();
  RefreshTitle();
}

void Player::RefreshTitle() {
  HUDTitleRender& render = HUDTitleRender::Instance();
  // 0 means no title is registered yet, so repeated refreshes reuse one title. m_bMain is handed
  // over only at this first registration; a later change reaches just the PK icon below.
  if (m_nTitleIns == 0) m_nTitleIns = render.RegisterTitle(&GetTransform(), 1.8f, m_bMain);
  HUDTitleInfo* title = render.GetTitle(m_nTitleIns);
  if (!title) return;
  const HudSetting& s = HudSetting::Instance();
  // The whole title is rebuilt below, so the old content goes first; otherwise a second refresh
  // would add the same pieces again.
  title->Clear();
  title->SetOffsetY(0.5f);
  title->ShowTitle(true);
  // The bar gets its own group ahead of the texts, and Blood_None leaves the group out altogether.
  // Each BeginTitle needs its EndTitle before the next group starts.
  if (m_nBloodType != HUDBloodType::Blood_None) {
    title->BeginTitle();
    title->PushBlood(m_nBloodType, m_fBloodPos);
    title->EndTitle();
  }
  title->BeginTitle();
  title->PushTitle(m_szName, HUDTilteType::PlayerName, 0);
  title->PushTitle("天下无双", HUDTilteType::PlayerPrestige, 1);
  if (!m_bMain) title->PushIcon(HUDTilteType::PKFlag, s.m_nPKFlagPic);
  title->EndTitle();
  title->BeginTitle();
  title->PushTitle("天下第一帮", HUDTilteType::PlayerCorp, 0);
  title->EndTitle();
  title->BeginTitle();
  title->PushTitle("武林蒙主", HUDTilteType::PlayerDesignation, 1);
  title->EndTitle();
  title->BeginTitle();
  title->PushIcon(HUDTilteType::HeadIcon, s.m_nTeamFlagPic);
  title->EndTitle();
}

void Player::ShowHurt(int nHurtHp) {
  // The integer range leaves out its upper end, so r runs from 1 to 99: 90 of those values take
  // the ordinary branch and 9 the CT one.
  const int r = engine::Random::Range(1, 100);
  HUDNumberRender& numbers = HUDNumberRender::Instance();
  if (r >= 10) {
    numbers.AddHudNumber(&GetTransform(),
                         m_bMain ? HUDNumberRenderType::HUD_SHOW_HP_HURT
                                 : HUDNumberRenderType::HUD_SHOW_COMMON_ATTACK,
                         nHurtHp, false, false, true);
  } else {
    numbers.AddHudNumber(&GetTransform(),
                         m_bMain ? HUDNumberRenderType::HUD_SHOW_CT_ATTACKED
                                 : HUDNumberRenderType::HUD_SHOW_CT_ATTACK,
                         nHurtHp, true, false, false);
  }
  // Runs after either branch, once per hit. The callback is optional, so a player without a
  // manager can still show damage.
  if (m_fnOnHurt) m_fnOnHurt(*this, nHurtHp);
}

void Player::ShowExp(int nExp) {
  HUDNumberRender::Instance().AddHudNumber(&GetTransform(), HUDNumberRenderType::HUD_SHOW_EXP_ADD,
                                           nExp, true, true, false);
}

void Player::SetHpBarValue(float fValue) {
  // Stored before the title is looked up, so the value survives when there is no title yet and the
  // next RefreshTitle pushes it.
  m_fBloodPos = fValue;
  if (HUDTitleInfo* title = HUDTitleRender::Instance().GetTitle(m_nTitleIns))
    title->SetBloodPos(fValue);
}

// --- PlayerMng ---------------------------------------------------------------------------------

void PlayerMng::OnFirstEnable() {
  HUDTitleRender::Instance().OnEnterGame();
}

void PlayerMng::AddPlayer() {
  // Ids start at 1 and are not reused after DelPlayer, so names and map keys stay unique for the
  // manager's lifetime.
  const int id = ++m_nID;
  auto& o = engine::SceneObject::Create("Player" + std::to_string(id));
  o.GetTransform().SetPosition({static_cast<float>(engine::Random::Range(-m_nSpread, m_nSpread)), 0,
                                static_cast<float>(engine::Random::Range(-m_nSpread, m_nSpread))});
  o.GetTransform().SetLocalScale({0.2f, 1, 0.2f});
  auto& p = o.AddComponent<Player>();
  p.m_nID = id;
  // The first player added to an empty crowd becomes the main one, also after DelPlayer has
  // removed the previous one.
  if (m_Players.empty()) {
    p.m_bMain = true;
    m_nMainID = id;
  }
  // The bar follows the damage, so a wave shows on the titles too.
  p.m_fnOnHurt = [this](Player& who, int hurt) {
    ++m_nNumbersShown;
    // A hit of 40,000 takes 0.2 off the bar. At 0.15 that would give -0.05, so the bar jumps back
    // to full instead and the demo can go on without deaths.
    float hp = who.curHpBarValue() - static_cast<float>(hurt) / 200000.0f;
    if (hp <= 0) hp = 1;
    who.SetHpBarValue(hp);
  };
  // A random angle in radians gives a heading of length 1 on the ground plane, so all characters
  // walk at the same speed.
  const float angle = engine::Random::Range(0.0f, 6.2831853f);
  heading_[id] = {std::cos(angle), 0, std::sin(angle)};
  m_Players[id] = &p;
}

void PlayerMng::DelPlayer() {
  // The objects are destroyed while the map still holds their pointers; clearing it straight after
  // keeps the waves and RecordCubes from reaching dead players.
  for (auto& [id, p] : m_Players) engine::Destroy(p->Object());
  m_Players.clear();
  heading_.clear();
}

void PlayerMng::TestList() {
  // The list is not emptied first, so it grows by three on each call, and the copy below is sized
  // from Count() to match.
  mIndics.Add(1);
  mIndics.Add(2);
  mIndics.Add(3);
  std::vector<int> used(static_cast<size_t>(mIndics.Count()));
  for (int i = 0; i < mIndics.Count(); ++i) used[static_cast<size_t>(i)] = mIndics[i];
}

void PlayerMng::DamageWave() {
  for (auto& [id, p] : m_Players) {
    p->ShowHurt(engine::Random::Range(100, 50000));
    if (p->m_bMain) {
      p->ShowExp(engine::Random::Range(1000, 5000));
      // Experience numbers do not pass through m_fnOnHurt, so they are counted here.
      ++m_nNumbersShown;
    }
  }
}

void PlayerMng::TalkWave() {
  static constexpr const char* kLines[] = {"[FFD700]天下[-]英雄出我辈", "一入江湖岁月催",
                                           "[00FF00]组队[-]打副本，来人！", "今天的月色真美",
                                           "谁与争锋"};
  int k = 0;
  for (auto& [id, p] : m_Players) {
    if (engine::Random::Range(0, m_nTalkOneIn) != 0) continue;
    HUDTalkRender::Instance().ShowTalk(&p->GetTransform(), kLines[(id + k++) % 5], 2.6f, 2, 0);
    ++m_nTalksShown;
  }
}

void PlayerMng::Walk(float dt) {
  if (m_fWalkSpeed <= 0) return;
  const float limit = static_cast<float>(m_nSpread);
  for (auto& [id, p] : m_Players) {
    engine::Vector3& h = heading_[id];
    engine::Vector3 pos = p->GetTransform().position();
    pos.x += h.x * m_fWalkSpeed * dt;
    pos.z += h.z * m_fWalkSpeed * dt;
    // The upper edge is limit - 1 to match the placement range. The position is not clamped: a
    // step may end just past the edge, and the turned heading brings the character back from the
    // next frame on.
    if (pos.x < -limit || pos.x > limit - 1) h.x = -h.x;
    if (pos.z < -limit || pos.z > limit - 1) h.z = -h.z;
    p->GetTransform().SetPosition(pos);
  }
}

void PlayerMng::OnFrame() {
  Walk(engine::Time::deltaTime());
  const float now = engine::Time::time();
  // The timer restarts from the current time, so a long frame causes one wave, not several to
  // catch up. The talk timer below works the same way.
  if (m_bShowHurt && now - m_fLastShowTime > 0.3f) {
    m_fLastShowTime = now;
    DamageWave();
  }
  if (m_fTalkEvery > 0 && now - lastTalk_ >= m_fTalkEvery) {
    lastTalk_ = now;
    TalkWave();
  }
}

void PlayerMng::OnGui() {
  using engine::ImmediateGui;
  if (ImmediateGui::Button({10, 10, 100, 20}, "添加角色")) AddPlayer();
  if (ImmediateGui::Button({120, 10, 100, 20}, "删除角色")) DelPlayer();
  if (ImmediateGui::Button({230, 10, 100, 20}, m_bShowHurt ? "停止显示" : "显示伤害"))
    m_bShowHurt = !m_bShowHurt;
  if (ImmediateGui::Button({340, 10, 100, 20}, "测试List")) TestList();
}

void PlayerMng::RecordCubes(render::CommandBuffer& cmd) {
  // Built on the first call, not in a constructor, because the material needs a current renderer.
  if (!cube_) {
    cube_ = MakeCube();
    cubeMat_ = MakeCubeMaterial();
  }
  // Drops the cubes of the last call, so the buffer holds one set at the current positions.
  cmd.Clear();
  for (auto& [id, p] : m_Players) {
    const engine::Transform& t = p->GetTransform();
    engine::Vector3 pos = t.position();
    // The mesh is centred on its object, so half the height brings its base to the object's y: a
    // scale of 1 adds 0.5.
    pos.y += 0.5f * t.localScale().y;  // standing on the ground
    cmd.DrawMesh(cube_, engine::Matrix4x4::TRS(pos, t.rotation(), t.localScale()), cubeMat_);
  }
}

// --- DontDestroy -------------------------------------------------------------------------------

void DontDestroy::OnFirstEnable() {
  engine::DontDestroyOnLoad(Object());
}

}  // namespace korvo::demo
