#pragma once
// The reward animation: a handful of icons burst out around a point, pause, then fly one after
// another along the shared curve of UIGlobalConfig to a target, each vanishing on arrival.
// Icons are copies of `prefab` (a counted burst) or given scene objects (usually pooled: those
// with a PoolBehaviour go back to their pool at the end). Burst and flight run on unscaled
// time, the pause on game time. Several flights may run at once, one parent node each; the
// callbacks are the component's, so a new flight replaces them for all.
//
// Authored fields: maxIcon, minIcon, range, timeToBoom, timeToStop, timeToCollect, _FlyType,
// prefab; UIGlobalConfig: FlyIconCurve (set in code or by the template).

#include <functional>
#include <vector>

#include "platform/engine/AnimationCurve.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Routine.h"
#include "platform/ui/Image.h"

namespace korvo {

class UIGlobalConfig : public engine::Component {
 public:
  // The last one created (and still alive) in the current context, kept in its slot.
  static engine::Ref<UIGlobalConfig>& Instance();
  // Fraction of the way covered by an icon's fraction of its flight time, 0 at 0 to 1 at 1.
  engine::AnimationCurve FlyIconCurve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);

  static void RegisterType();

 protected:
  void OnCreate() override { Instance() = *this; }
};

class UIFlyIcon : public engine::Component {
 public:
  int maxIcon = 50;
  int minIcon = 1;
  float range = 50;
  float timeToBoom = 0.5f;
  float timeToStop = 0.2f;
  float timeToCollect = 0.8f;
  int _FlyType = 0;
  engine::Ref<ui::Image> prefab;

  bool m_bPlaying = false;
  std::vector<engine::Ref<engine::Transform>> m_parentOfCurrencys;
  std::function<void(engine::Transform&)> m_popFunc;
  std::function<void(UIFlyIcon&)> m_endFunc;

  UIFlyIcon() = default;
  UIFlyIcon(const UIFlyIcon& o)
      : Component(o),
        maxIcon(o.maxIcon),
        minIcon(o.minIcon),
        range(o.range),
        timeToBoom(o.timeToBoom),
        timeToStop(o.timeToStop),
        timeToCollect(o.timeToCollect),
        _FlyType(o._FlyType),
        prefab(o.prefab) {}

  // `count` copies of prefab (clamped to minIcon..maxIcon) from world point `from` to `to`.
  // Without a prefab or a UIGlobalConfig nothing starts (an error line).
  void BoombToCollectCurrency(int count, engine::Vector3 from, engine::Vector3 to,
                              std::function<void(engine::Transform&)> popFunc,
                              std::function<void(UIFlyIcon&)> endFunc);
  // The given objects, each scaled to `scale`; false (an error line, nothing started) only
  // without a UIGlobalConfig.
  bool FlyItems(engine::Vector3 from, engine::Vector3 to,
                const std::vector<engine::Ref<engine::SceneObject>>& items,
                std::function<void(engine::Transform&)> popFunc,
                std::function<void(UIFlyIcon&)> endFunc, float scale);
  // Ends every flight now: icons handed back, no end callback.
  void StopAll();
  bool isPlaying() const { return m_bPlaying; }

  static void RegisterType();

 protected:
  void OnFirstEnable() override;
  void OnDisable() override { StopAll(); }

 private:
  using Icons = std::vector<engine::Ref<engine::SceneObject>>;
  bool Start(engine::Vector3 from, engine::Vector3 to, Icons items, int count,
             std::function<void(engine::Transform&)> popFunc,
             std::function<void(UIFlyIcon&)> endFunc);
  engine::Transform& CreateParent(engine::Vector3 from);
  engine::SceneObject* CreateCurrencyObj(engine::Transform& parent, engine::SceneObject* item);
  engine::Routine _BoombToCollectCurrency(engine::Ref<engine::Transform> parent, Icons items,
                                          int count, engine::Vector3 to);
  engine::Routine ExporeOut(const Icons& icons);
  engine::Routine FlyToPos(const Icons& icons, engine::Vector3 to);
  void HandBack(engine::Transform& parent);
};

}  // namespace korvo
