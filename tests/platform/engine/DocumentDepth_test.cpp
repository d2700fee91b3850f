// Documents nested deeper than the limit are refused before anything recursive walks them; a
// document at the limit still builds.

#include <string>
#include <utility>

#include "platform/engine/Console.h"
#include "platform/engine/Document.h"
#include "platform/engine/SceneManager.h"
#include "tests/platform/engine/EngineTestSupport.h"

namespace {

using engine::Json;

// `levels` objects, each the only child of the one above: 2 * levels - 1 nested containers.
std::string Chain(int levels) {
  std::string text;
  for (int i = 1; i < levels; ++i) text += R"({"name":"n","children":[)";
  text += R"({"name":"n"})";
  for (int i = 1; i < levels; ++i) text += "]}";
  return text;
}

int TreeDepth(const engine::SceneObject& root) {
  int depth = 1;
  const engine::Transform* t = &root.GetTransform();
  while (t->childCount() > 0) {
    t = t->GetChild(0);
    ++depth;
  }
  return depth;
}

class DocumentDepthTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Console::SetStderrEnabled(false);
  }
};

TEST_F(DocumentDepthTest, WithinDocumentDepthCountsNestedContainers) {
  EXPECT_TRUE(engine::WithinDocumentDepth(Json(5), 0));
  EXPECT_FALSE(engine::WithinDocumentDepth(Json::object(), 0));
  EXPECT_TRUE(engine::WithinDocumentDepth(Json::parse("[[1],{}]"), 2));
  EXPECT_FALSE(engine::WithinDocumentDepth(Json::parse(R"([[1],{"a":[]}])"), 2));
  // Each object level of a chain is two containers: the object and its children array.
  EXPECT_TRUE(engine::WithinDocumentDepth(Json::parse(Chain(256)), engine::kMaxDocumentDepth));
  EXPECT_FALSE(engine::WithinDocumentDepth(Json::parse(Chain(257)), engine::kMaxDocumentDepth));
}

TEST_F(DocumentDepthTest, A100000DeepDocumentIsRefusedByEveryEntryPoint) {
  const std::string deep = Chain(100000);
  const auto refused = engine::Template::Parse(deep, "deep");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("nests deeper than 512"), std::string::npos) << refused.error();

  // (Copying a Json recurses too, so each document is parsed in place rather than copied.)
  Json doc = Json::parse(deep);
  EXPECT_EQ(engine::Instantiate(doc), nullptr);
  EXPECT_EQ(engine::Instantiate(engine::Template(std::move(doc), "deep")), nullptr);
  Json scene = Json::parse(R"({"name":"Deep","objects":[)" + deep + "]}");
  EXPECT_EQ(engine::SceneManager::LoadScene(scene, engine::LoadMode::Additive), nullptr);
  EXPECT_EQ(engine::SceneManager::ActiveScene().rootCount(), 0);
}

TEST_F(DocumentDepthTest, ADocumentAtTheLimitBuildsEveryLevel) {
  auto tmpl = engine::Template::Parse(Chain(256), "chain");
  ASSERT_TRUE(tmpl);
  engine::SceneObject* root = engine::Instantiate(tmpl.value());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(TreeDepth(*root), 256);
  engine::SceneObject* copy = engine::Instantiate(*root);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(TreeDepth(*copy), 256);
}

}  // namespace
