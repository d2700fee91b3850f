/*
 * Checks how content files are matched to packing rules and gathered into bundles. GlobMatch
 * decides whether a path fits a pattern, PackRules turns JSON rules plus defaults into a decision
 * per path, and ScanContent walks a folder and applies those decisions. The scan test runs the
 * whole chain on real files in a temporary folder.
 */
#include "platform/assets/PackRules.h"

#include <gtest/gtest.h>

#include "tests/platform/assets/AssetTestSupport.h"

namespace assets {
namespace {

TEST(PackRulesTest, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"**", "a/b/c.txt", true},
      {"**.dll.bytes", "Assets/HotUpdateResources/Dll/FightCore.dll.bytes", true},
      {"**.dll.bytes", "Assets/x.bytes", false},
      {"Assets/*.txt", "Assets/a.txt", true},
      {"Assets/*.txt", "Assets/sub/a.txt", false},
      {"Assets/**/*.txt", "Assets/sub/deeper/a.txt", true},
      {"Assets/?.txt", "Assets/a.txt", true},
      {"Assets/?.txt", "Assets/ab.txt", false},
      {"Assets/Secret/**", "Assets/Secret/k.txt", true},
      {"Assets/Secret/**", "Assets/SecretX/k.txt", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlobMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(PackRulesTest, FirstMatchingRuleWinsAndDefaultsFollow) {
  auto parsed = PackRules::Parse(
      R"({"Rules":[{"Match":"Assets/S/**","LoadMethod":"Stream","Group":"File"},
                   {"Match":"Assets/O/**","LoadMethod":"Offset32"},
                   {"Match":"Assets/Skip/**","Ignore":true}]})");
  ASSERT_TRUE(parsed) << parsed.error();
  // Points into parsed, so it is valid only while parsed lives.
  const PackRules* rules = &parsed.value();
  EXPECT_EQ(rules->RuleFor("Assets/S/a.txt").loadMethod, LoadMethod::Stream);
  EXPECT_EQ(rules->RuleFor("Assets/S/a.txt").group, BundleGroup::File);
  EXPECT_EQ(rules->RuleFor("Assets/O/a.txt").loadMethod, LoadMethod::Offset32);
  EXPECT_TRUE(rules->RuleFor("Assets/Skip/a.txt").ignore);
  EXPECT_TRUE(rules->RuleFor("Assets/Dll/Core.dll.bytes").raw);  // default rule
  // No rule above fits this path, so it gets the Plain default.
  EXPECT_EQ(rules->RuleFor("Assets/P/a.txt").loadMethod, LoadMethod::Plain);

  for (const char* text : {R"({"Rules":[{"Match":"x","LoadMethod":"Memory"}]})",
                           R"({"Rules":[{"Match":"x","Group":"Tree"}]})", "nope"}) {
    auto refused = PackRules::Parse(text);
    ASSERT_FALSE(refused) << text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(refused.error().rfind("Invalid rules : ", 0), 0u) << refused.error();
  }
}

TEST(PackRulesTest, ScanGroupsFilesAndSkipsWhatIsNeverPacked) {
  test::TempDir dir;
  const auto& root = dir.path();
  test::WriteFile(root / "Assets/UI/a.txt", "a");
  test::WriteFile(root / "Assets/UI/b.txt", "b");
  test::WriteFile(root / "Assets/UI/a.txt.meta", "meta");
  test::WriteFile(root / "Assets/UI/.hidden", "h");
  // The file name is ordinary; its dot folder is what keeps it out, so a scan has to skip such
  // folders with their contents.
  test::WriteFile(root / "Assets/UI/.staging-42/ui_main.png", "staged");
  test::WriteFile(root / ".git/config", "vcs");
  test::WriteFile(root / "Assets/S/k.txt", "k");
  test::WriteFile(root / "Assets/Dll/Core.dll.bytes", "dll");
  test::WriteFile(root / std::string(kRulesFileName),
                  R"({"Rules":[{"Match":"Assets/S/**","LoadMethod":"Stream"}]})");
  // With no explicit rules path, the rules file written into the root is used; the "#Stream"
  // suffix expected below depends on it.
  auto rules = PackRules::Load(root, std::nullopt);
  ASSERT_TRUE(rules) << rules.error();
  auto files = ScanContent(root, rules.value());
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> got;
  for (auto& f : files.value()) got.push_back(f.location + " -> " + f.bundleName);
  // The order is part of the check: results come sorted by location, not in the order written.
  // Files share their folder's bundle, a method other than Plain adds a suffix, and a raw file is
  // a bundle of its own.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Assets/Dll/Core.dll.bytes -> Assets/Dll/Core.dll.bytes",
                     "Assets/S/k.txt -> Assets/S#Stream",
                     "Assets/UI/a.txt -> Assets/UI",
                     "Assets/UI/b.txt -> Assets/UI",
                 }));
  EXPECT_TRUE(files.value()[0].raw);
  auto missing = ScanContent(root / "missing", rules.value());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Content folder not found : " + (root / "missing").string());
}

}  // namespace
}  // namespace assets
