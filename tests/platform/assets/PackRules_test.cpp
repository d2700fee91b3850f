/*
 * Checks how packing rules turn a content folder into bundles, from the bottom up. Glob matching
 * comes first, then the parsing of rules and the choice of a rule for a location, and last a scan
 * of a temporary folder that uses both to give each file its bundle name. The expected strings fix
 * the form of locations and bundle names, which other tests use to find bundles.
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
  std::string error;
  // The second and third rules leave fields out on purpose: a rule needs no Group or LoadMethod to
  // be accepted.
  auto rules = PackRules::Parse(
      R"({"Rules":[{"Match":"Assets/S/**","LoadMethod":"Stream","Group":"File"},
                   {"Match":"Assets/O/**","LoadMethod":"Offset32"},
                   {"Match":"Assets/Skip/**","Ignore":true}]})",
      &error);
  ASSERT_TRUE(rules) << error;
  EXPECT_EQ(rules->RuleFor("Assets/S/a.txt").loadMethod, LoadMethod::Stream);
  EXPECT_EQ(rules->RuleFor("Assets/S/a.txt").group, BundleGroup::File);
  EXPECT_EQ(rules->RuleFor("Assets/O/a.txt").loadMethod, LoadMethod::Offset32);
  EXPECT_TRUE(rules->RuleFor("Assets/Skip/a.txt").ignore);
  EXPECT_TRUE(rules->RuleFor("Assets/Dll/Core.dll.bytes").raw);  // default rule
  // No listed or built-in special rule covers this path, so it gets the plain load method.
  EXPECT_EQ(rules->RuleFor("Assets/P/a.txt").loadMethod, LoadMethod::Plain);

  // An unknown word for a load method or group is an error, so a typing mistake in the rules does
  // not quietly pack files with the defaults.
  EXPECT_FALSE(PackRules::Parse(R"({"Rules":[{"Match":"x","LoadMethod":"Memory"}]})", &error));
  EXPECT_FALSE(PackRules::Parse(R"({"Rules":[{"Match":"x","Group":"Tree"}]})", &error));
  EXPECT_FALSE(PackRules::Parse("nope", &error));
}

TEST(PackRulesTest, ScanGroupsFilesAndSkipsWhatIsNeverPacked) {
  test::TempDir dir;
  const auto& root = dir.path();
  test::WriteFile(root / "Assets/UI/a.txt", "a");
  test::WriteFile(root / "Assets/UI/b.txt", "b");
  test::WriteFile(root / "Assets/UI/a.txt.meta", "meta");
  test::WriteFile(root / "Assets/UI/.hidden", "h");
  test::WriteFile(root / "Assets/S/k.txt", "k");
  test::WriteFile(root / "Assets/Dll/Core.dll.bytes", "dll");
  // The rules file lies inside the scanned folder and is itself missing from the expected result.
  test::WriteFile(root / std::string(kRulesFileName),
                  R"({"Rules":[{"Match":"Assets/S/**","LoadMethod":"Stream"}]})");
  std::string error;
  // With no override given, the rules come from the folder's own rules file, as the "#Stream"
  // bundle below shows.
  auto rules = PackRules::Load(root, std::nullopt, &error);
  ASSERT_TRUE(rules) << error;
  auto files = ScanContent(root, *rules, &error);
  ASSERT_TRUE(files) << error;
  std::vector<std::string> got;
  for (auto& f : *files) got.push_back(f.location + " -> " + f.bundleName);
  // The list is ordered by location, not by the order in which the files were written. Files share
  // a bundle named after their folder, a load method other than plain adds a suffix such as
  // "#Stream", and a raw file gets a bundle named after itself. The ".meta" and dot files are left
  // out.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Assets/Dll/Core.dll.bytes -> Assets/Dll/Core.dll.bytes",
                     "Assets/S/k.txt -> Assets/S#Stream",
                     "Assets/UI/a.txt -> Assets/UI",
                     "Assets/UI/b.txt -> Assets/UI",
                 }));
  EXPECT_TRUE((*files)[0].raw);
  // A missing folder is reported as a failure, not as an empty list of files.
  EXPECT_FALSE(ScanContent(root / "missing", *rules, &error));
}

}  // namespace
}  // namespace assets
