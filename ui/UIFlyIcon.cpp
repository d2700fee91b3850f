/*
 * Bursts a group of icons out from one point, pauses, then flies them to a target, with a callback
 * per arrival and one at the end. Start launches a routine for the group, which gathers the icons
 * under a node of its own, awaits ExporeOut and FlyToPos in turn and gives the node up through
 * HandBack. m_parentOfCurrencys lists the nodes of groups under way, and the group that leaves it
 * empty ends the play. A UIGlobalConfig must be in its slot beforehand, since the flight follows
 * its curve.
 */
#include "ui/UIFlyIcon.h"

#include <algorithm>
#include <utility>

#include "core/PoolBehaviour.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Document.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/TypeRegistry.h"

namespace korvo {

namespace {

// Distance from the target below which FlyToPos counts an icon as arrived.
constexpr float kArrived = 0.01f;

// Draws points in the square around the circle until one falls inside, which spreads them evenly
// over the disc: (0.9, 0.9) gives 1.62 and is drawn again, (0.6, 0.7) gives 0.85 and is kept.
engine::Vector2 InsideUnitCircle() {
  for (;;) {
    const float x = engine::Random::Range(-1.0f, 1.0f), y = engine::Random::Range(-1.0f, 1.0f);
    if (x * x + y * y <= 1) return {x, y};
  }
}

}  // namespace

// The template itself stays hidden, and CreateCurrencyObj activates its copies. With raycastTarget
// off before copying, the flying icons do not catch pointer events.
void UIFlyIcon::OnFirstEnable() {
  if (!prefab) return;
  prefab->raycastTarget = false;
  prefab->Object().SetActive(false);
}

void UIFlyIcon::BoombToCollectCurrency(int count, engine::Vector3 from, engine::Vector3 to,
                                       std::function<void(engine::Transform&)> popFunc,
                                       std::function<void(UIFlyIcon&)> endFunc) {
  if (!prefab) {
    engine::Console::Error("UIFlyIcon: no icon template (prefab) to copy");
    return;
  }
  // A count of zero or less still yields minIcon icons. With limits 3 and 10, a count of 50
  // becomes 10.
  count = count < minIcon ? minIcon : (count > maxIcon ? maxIcon : count);
  Start(from, to, {}, count, std::move(popFunc), std::move(endFunc));
}

// The given objects fly themselves, without copies and without the minIcon and maxIcon limits. An
// empty list flies no icons, yet the routine still runs through its waits to the end callback.
bool UIFlyIcon::FlyItems(engine::Vector3 from, engine::Vector3 to,
                         const std::vector<engine::Ref<engine::SceneObject>>& items,
                         std::function<void(engine::Transform&)> popFunc,
                         std::function<void(UIFlyIcon&)> endFunc, float scale) {
  for (const auto& item : items)
    if (item) item->GetTransform().SetLocalScale({scale, scale, scale});
  return Start(from, to, items, 0, std::move(popFunc), std::move(endFunc));
}

bool UIFlyIcon::Start(engine::Vector3 from, engine::Vector3 to, Icons items, int count,
                      std::function<void(engine::Transform&)> popFunc,
                      std::function<void(UIFlyIcon&)> endFunc) {
  // The flight follows the shared curve: without one there is no flight to make.
  if (!UIGlobalConfig::Instance()) {
    engine::Console::Error("UIFlyIcon: no UIGlobalConfig holds the flight curve");
    return false;
  }
  m_bPlaying = true;
  // One pair of callbacks serves overlapping groups: a Start during another flight replaces them
  // for both, and m_endFunc then runs once, after the last group.
  m_popFunc = std::move(popFunc);
  m_endFunc = std::move(endFunc);
  engine::Transform& parent = CreateParent(from);
  StartRoutine(
      _BoombToCollectCurrency(engine::Ref<engine::Transform>(parent), std::move(items), count, to));
  return true;
}

// The node is placed before icons are attached, because CreateCurrencyObj moves each icon to the
// node's position. Its entry in the list marks the group as under way.
engine::Transform& UIFlyIcon::CreateParent(engine::Vector3 from) {
  engine::SceneObject& node = engine::SceneObject::Create("parentOfCurrency", GetTransform());
  node.GetTransform().SetPosition(from);
  m_parentOfCurrencys.emplace_back(node.GetTransform());
  return node.GetTransform();
}

// A null item means a fresh copy of prefab at scale 1; a given item keeps the scale set by
// FlyItems. Either way the icon now belongs to the group's node and shares its fate in HandBack.
engine::SceneObject* UIFlyIcon::CreateCurrencyObj(engine::Transform& parent,
                                                  engine::SceneObject* item) {
  engine::SceneObject* icon = item;
  if (!icon) {
    if (!prefab) return nullptr;
    icon = engine::Instantiate(prefab->Object());
    if (!icon) return nullptr;
    icon->GetTransform().SetLocalScale({1, 1, 1});
  }
  icon->SetActive(true);
  icon->GetTransform().SetParent(&parent, false);
  icon->GetTransform().SetPosition(parent.position());
  return icon;
}

engine::Routine UIFlyIcon::_BoombToCollectCurrency(engine::Ref<engine::Transform> parent,
                                                   Icons items, int count, engine::Vector3 to) {
  // This list lives in the routine's frame across the awaits below, which is what lets ExporeOut
  // and FlyToPos take it by reference.
  Icons icons;
  if (parent) {
    if (!items.empty()) {
      for (const auto& item : items)
        if (item)
          if (engine::SceneObject* o = CreateCurrencyObj(*parent, item.Get()))
            icons.emplace_back(*o);
    } else {
      for (int i = 0; i < count; ++i)
        if (engine::SceneObject* o = CreateCurrencyObj(*parent, nullptr)) icons.emplace_back(*o);
    }
  }
  co_await ExporeOut(icons);
  co_await engine::WaitSeconds{timeToStop};
  co_await FlyToPos(icons, to);
  if (parent) HandBack(*parent);
  // Drops this group's entry along with those whose node has been destroyed elsewhere. While other
  // groups remain, the end is left to them.
  std::erase_if(m_parentOfCurrencys, [&](const engine::Ref<engine::Transform>& t) {
    return !t || t.SameTarget(parent);
  });
  if (!m_parentOfCurrencys.empty()) co_return;
  // The list is empty here, so StopAll has no node to hand back; m_bPlaying is already false when
  // m_endFunc runs.
  StopAll();
  if (m_endFunc) m_endFunc(*this);
}

engine::Routine UIFlyIcon::ExporeOut(const Icons& icons) {
  std::vector<engine::Vector3> targets;
  for (const auto& icon : icons) {
    const engine::Vector2 u = InsideUnitCircle();
    // A destroyed icon still gets an entry, which keeps the indices of targets and icons in step.
    const engine::Vector3 p = icon ? icon->GetTransform().position() : engine::Vector3{};
    targets.push_back({p.x + u.x * range / 10, p.y + u.y * range / 10, p.z});
  }
  float timer = 0;
  while (timer < timeToBoom) {
    timer += engine::Time::unscaledDeltaTime();
    const float f = std::clamp(timer / timeToBoom, 0.0f, 1.0f);
    // Opacity starts just above 0.4 and is written only up to 1, so fading covers the first 60% of
    // timeToBoom while the movement goes on.
    const float alpha = timer / timeToBoom + 0.4f;
    for (size_t i = 0; i < icons.size(); ++i) {
      if (!icons[i]) continue;  // destroyed elsewhere meanwhile
      engine::Transform& t = icons[i]->GetTransform();
      const engine::Vector3 p = t.position();
      // The step is a share of the distance still left, not of the whole way: 10 units left become
      // 5 at f = 0.5, then 2 at f = 0.6. The last pass has f = 1 and lands on the target.
      t.SetPosition(p + (targets[i] - p) * f);
      if (alpha > 1) continue;
      if (ui::Image* image = icons[i]->GetComponent<ui::Image>()) {
        engine::Color c = image->color();
        c.a = alpha;
        image->SetColor(c);
      }
    }
    co_await engine::NextFrame{};
  }
}

engine::Routine UIFlyIcon::FlyToPos(const Icons& icons, engine::Vector3 to) {
  const size_t n = icons.size();
  if (n == 0) co_return;  // 10 / 0 would make the flight's length meaningless
  std::vector<engine::Vector3> starts;
  for (const auto& icon : icons)
    starts.push_back(icon ? icon->GetTransform().position() : engine::Vector3{});
  // This works out to 1 / n. The icons set off together, but icon i takes timeToCollect + i / n
  // seconds: with n = 5 and timeToCollect = 1 that is 1, 1.2, 1.4, 1.6 and 1.8, the last being
  // alltime.
  const float rate = (10.0f / static_cast<float>(n)) * 0.1f;
  const float alltime = rate * static_cast<float>(n - 1) + timeToCollect;
  float timer = 0;
  while (timer < alltime) {
    timer += engine::Time::unscaledDeltaTime();
    for (size_t i = 0; i < n; ++i) {
      if (!icons[i] || !icons[i]->activeSelf()) continue;
      const float t = timer / (timeToCollect + rate * static_cast<float>(i));
      // Should the config disappear in mid-flight, the factor 1 puts the icon on the target at
      // once.
      const float a =
          UIGlobalConfig::Instance() ? UIGlobalConfig::Instance()->FlyIconCurve.Evaluate(t) : 1.0f;
      const engine::Vector3 p = starts[i] + (to - starts[i]) * a;
      engine::Transform& tr = icons[i]->GetTransform();
      tr.SetPosition(p);
      // Arrival in the UI's own plane: x and y count (the ground-plane distance would ignore
      // the vertical and end an icon that only lines up with the target).
      if (engine::Vector3::Distance(p, to) < kArrived) {
        // An inactive icon is skipped by the check above, so m_popFunc is called once per arrival.
        icons[i]->SetActive(false);
        if (m_popFunc) m_popFunc(tr);
      }
    }
    co_await engine::NextFrame{};
  }
}

void UIFlyIcon::HandBack(engine::Transform& parent) {
  // Counts down because Restore may take the child out of the node, which would shift later
  // children and make an upward loop miss some. Children still attached afterwards go with the
  // node.
  for (int i = parent.childCount() - 1; i >= 0; --i) {
    engine::Transform* child = parent.GetChild(i);
    if (!child) continue;
    if (PoolBehaviour* pooled = child->Object().GetComponent<PoolBehaviour>()) pooled->Restore();
  }
  engine::Destroy(parent.Object());
}

// Routines stop before the nodes are handed back, so none goes on moving icons that are gone.
// Stopping from outside this way does not call m_endFunc.
void UIFlyIcon::StopAll() {
  if (!m_bPlaying) return;
  StopAllRoutines();
  m_bPlaying = false;
  for (const auto& node : m_parentOfCurrencys)
    if (node) HandBack(*node);
  m_parentOfCurrencys.clear();
}

void UIFlyIcon::RegisterType() {
  if (engine::TypeRegistry::Find<UIFlyIcon>()) return;
  engine::TypeRegistry::Register<UIFlyIcon>("UIFlyIcon")
      .Field("maxIcon", &UIFlyIcon::maxIcon)
      .Field("minIcon", &UIFlyIcon::minIcon)
      .Field("range", &UIFlyIcon::range)
      .Field("timeToBoom", &UIFlyIcon::timeToBoom)
      .Field("timeToStop", &UIFlyIcon::timeToStop)
      .Field("timeToCollect", &UIFlyIcon::timeToCollect)
      .Field("_FlyType", &UIFlyIcon::_FlyType)
      .Field("prefab", &UIFlyIcon::prefab);
}

void UIGlobalConfig::RegisterType() {
  if (engine::TypeRegistry::Find<UIGlobalConfig>()) return;
  engine::TypeRegistry::Register<UIGlobalConfig>("UIGlobalConfig");
}

namespace {
const bool kRegistered = (engine::TypeRegistry::RegisterInEveryContext([] {
                            UIFlyIcon::RegisterType();
                            UIGlobalConfig::RegisterType();
                          }),
                          true);
struct UIGlobalConfigSlot {
  engine::Ref<UIGlobalConfig> instance;
};
}  // namespace

// Returns the slot itself, so a config is installed by assigning through this reference. Until
// then it is null and Start refuses to fly.
engine::Ref<UIGlobalConfig>& UIGlobalConfig::Instance() {
  return engine::Context::Current().Slot<UIGlobalConfigSlot>().instance;
}

}  // namespace korvo
