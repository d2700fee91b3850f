/*
 * Checks two component lookups and two layer setters on live scene objects. The lookup given a
 * scene object switches a component it finds back on, while the one given a component leaves a
 * disabled one alone unless asked. Both setters run over the same tree, so the second has to
 * overwrite what the first set as well as what it skipped.
 */
#include "core/MethodExtensionForKorvo.h"

#include <gtest/gtest.h>

#include "core/GameUtility.h"
#include "platform/engine/Engine.h"
#include "tests/support/EngineFixture.h"

namespace korvo {
namespace {

struct Probe : engine::Component {};
struct Other : engine::Component {};

class Extensions : public korvo::test::EngineTest {
 protected:
};

TEST_F(Extensions, GetOrAddComponentOnAnObjectAlwaysEnables) {
  auto& object = engine::SceneObject::Create("o");
  Probe& added = MethodExtensionForKorvo::GetOrAddComponent<Probe>(object);
  EXPECT_EQ(object.GetComponents<Probe>().size(), 1u);
  // Disabled first so that the next lookup has something to change: it must hand back this same
  // component, switched on, and not add a second one.
  added.SetEnabled(false);
  Probe& again = MethodExtensionForKorvo::GetOrAddComponent<Probe>(object);
  EXPECT_EQ(&again, &added);
  EXPECT_TRUE(again.enabled());
  EXPECT_EQ(object.GetComponents<Probe>().size(), 1u);
}

TEST_F(Extensions, GetOrAddComponentOnAComponentEnablesOnlyWhenAsked) {
  auto& object = engine::SceneObject::Create("o");
  Other& other = object.AddComponent<Other>();
  Probe& probe = MethodExtensionForKorvo::GetOrAddComponent<Probe>(other);
  EXPECT_EQ(&probe.Object(), &object);
  probe.SetEnabled(false);
  // Has to come before the call that passes true, since that one enables the component for good.
  EXPECT_FALSE(MethodExtensionForKorvo::GetOrAddComponent<Probe>(other).enabled());
  EXPECT_TRUE(MethodExtensionForKorvo::GetOrAddComponent<Probe>(other, true).enabled());
  EXPECT_EQ(object.GetComponents<Probe>().size(), 1u);
}

// root
//   on            (active)
//     onChild     (active)
//   off           (inactive)
//     offChild    (active itself, inactive in the hierarchy)
TEST_F(Extensions, SetLayerSkipsInactiveSubtreesWhileChangeLayerDoesNot) {
  auto& root = engine::SceneObject::Create("root");
  auto& on = engine::SceneObject::Create("on", root.GetTransform());
  auto& onChild = engine::SceneObject::Create("onChild", on.GetTransform());
  auto& off = engine::SceneObject::Create("off", root.GetTransform());
  auto& offChild = engine::SceneObject::Create("offChild", off.GetTransform());
  off.SetActive(false);

  MethodExtensionForKorvo::setLayer(root, 5);
  EXPECT_EQ(root.layer(), 5);
  EXPECT_EQ(on.layer(), 5);
  EXPECT_EQ(onChild.layer(), 5);
  EXPECT_EQ(off.layer(), 0);
  EXPECT_EQ(offChild.layer(), 0);

  // 8 differs from both 5 and the untouched 0, so each object shows that it was reached, inactive
  // ones included.
  GameUtility::ChangeLayer(root.GetTransform(), 8);
  for (auto* o : {&root, &on, &onChild, &off, &offChild}) EXPECT_EQ(o->layer(), 8) << o->name();
}

}  // namespace
}  // namespace korvo
