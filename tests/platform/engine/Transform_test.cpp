/*
 * Checks how transforms combine through parents, what reparenting preserves, and the vector,
 * quaternion, matrix and colour maths. Scene objects are built in code and compared with values
 * worked out by hand. Rotated results carry rounding error, so positions and directions are
 * compared within a tolerance, while counts, indices and bytes are compared exactly.
 */
#include "platform/engine/Console.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneManager.h"
#include "tests/platform/engine/EngineTestSupport.h"

namespace {

using namespace enginetest;
using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

using TransformTest = EngineTest;

// The tolerance applies to each axis separately, not to the distance between the points.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(TransformTest, WorldValuesComposeThroughParents) {
  SceneObject& p = SceneObject::Create("p");
  SceneObject& c = SceneObject::Create("c", p.GetTransform());
  p.GetTransform().SetLocalPosition({10, 0, 0});
  p.GetTransform().SetLocalRotation(Quaternion::Euler(0, 90, 0));
  p.GetTransform().SetLocalScale({2, 2, 2});
  c.GetTransform().SetLocalPosition({0, 0, 1});
  // The child's (0, 0, 1) is scaled to (0, 0, 2), turned by 90 degrees about y to (2, 0, 0), then
  // moved by 10 to x = 12.
  ExpectNear(c.GetTransform().position(), {12, 0, 0});
  ExpectNear(c.GetTransform().lossyScale(), {2, 2, 2});
  ExpectNear(c.GetTransform().forward(), {1, 0, 0});

  c.GetTransform().SetPosition({10, 5, 0});
  // The same steps undone: (10, 5, 0) less the parent's position is (0, 5, 0), the turn about y
  // leaves it alone, and halving gives 2.5.
  ExpectNear(c.GetTransform().localPosition(), {0, 2.5f, 0});
  auto m = c.GetTransform().localToWorldMatrix();
  ExpectNear((m * m.inverse()).GetPosition(), {0, 0, 0});
  ExpectNear(c.GetTransform().InverseTransformPoint(c.GetTransform().TransformPoint({1, 2, 3})),
             {1, 2, 3});
}

TEST_F(TransformTest, SetParentKeepsWorldOrLocalValues) {
  SceneObject& p = SceneObject::Create("p");
  p.GetTransform().SetLocalPosition({5, 0, 0});
  SceneObject& a = SceneObject::Create("a");
  SceneObject& b = SceneObject::Create("b");
  a.GetTransform().SetLocalPosition({1, 0, 0});
  b.GetTransform().SetLocalPosition({1, 0, 0});
  // Keeping the world position 1 under a parent at 5 means a local x of -4. The next call keeps
  // the local 1 instead, which puts b at 6.
  a.GetTransform().SetParent(&p.GetTransform(), true);
  b.GetTransform().SetParent(&p.GetTransform(), false);
  ExpectNear(a.GetTransform().position(), {1, 0, 0});
  ExpectNear(b.GetTransform().position(), {6, 0, 0});
  EXPECT_EQ(p.GetTransform().childCount(), 2);
  EXPECT_EQ(b.GetTransform().GetSiblingIndex(), 1);
  b.GetTransform().SetAsFirstSibling();
  EXPECT_EQ(p.GetTransform().GetChild(0), &b.GetTransform());
  // Objects with a parent leave the scene's root list, so only p is counted.
  EXPECT_EQ(engine::SceneManager::ActiveScene().rootCount(), 1);

  engine::ConsoleCapture capture;
  p.GetTransform().SetParent(&a.GetTransform());  // would make a cycle
  EXPECT_EQ(p.GetTransform().parent(), nullptr);
  EXPECT_EQ(capture.Lines(engine::LogLevel::Error).size(), 1u);

  // The mode is left out here, and the world position is still 1 afterwards although the local x
  // was -4, so keeping world values is the default.
  a.GetTransform().SetParent(nullptr);
  EXPECT_EQ(engine::SceneManager::ActiveScene().rootCount(), 2);
  ExpectNear(a.GetTransform().position(), {1, 0, 0});
}

TEST_F(TransformTest, ReparentingUnderInactiveParentDisables) {
  SceneObject& off = SceneObject::Create("off");
  off.SetActive(false);
  SceneObject& o = SceneObject::Create("o");
  o.AddComponent<Recorder>();
  // Nothing is switched off on o itself; the inactive parent alone causes the single disable.
  o.GetTransform().SetParent(&off.GetTransform());
  EXPECT_EQ(Log(), (Lines{"r.create", "r.enable", "r.disable"}));
}

TEST(MathTest, QuaternionsAndMatrices) {
  // The angles stay well short of 90 degrees, where Euler angles stop being unique, so the same
  // triple must come back.
  Quaternion q = Quaternion::Euler(30, 45, 60);
  Vector3 e = q.eulerAngles();
  ExpectNear(e, {30, 45, 60}, 1e-3f);
  ExpectNear(Quaternion::AngleAxis(90, Vector3::up()) * Vector3::forward(), {1, 0, 0});
  // A positive turn about x tips forward downwards.
  ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), {0, -1, 0});
  Quaternion look = Quaternion::LookRotation({1, 0, 0});
  ExpectNear(look * Vector3::forward(), {1, 0, 0});
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), look), 90, 1e-3f);
  EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 1, 0}), 90, 1e-4f);
  ExpectNear(Vector3::Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
  // An uneven scale makes the inverse undo scale, rotation and translation in the right order.
  auto trs = engine::Matrix4x4::TRS({1, 2, 3}, q, {2, 3, 4});
  auto id = trs * trs.inverse();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(id(r, c), r == c ? 1 : 0, 1e-5f);
  EXPECT_EQ(engine::Matrix4x4().inverse(), engine::Matrix4x4()) << "singular: zero";
}

TEST(MathTest, ColourToBytesRoundsHalfToEvenAndClamps) {
  // 0.5 * 255 = 127.5 -> 128 (even); 2.5/255 * 255 = 2.5 -> 2.
  engine::Color32 c(engine::Color(0.5f, 2.5f / 255.0f, -1.0f, 2.0f));
  EXPECT_EQ(c.r, 128);
  EXPECT_EQ(c.g, 2);
  // Values outside 0 to 1 are clamped: -1 gives 0, and 2.0 gives 255 instead of wrapping.
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 255);
}

}  // namespace
