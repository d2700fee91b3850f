/*
 * Exercises the registry of metadata images: the printed names of its enums, its header parser,
 * and what happens on repeated or conflicting registrations. Images go into RegisterMetadata as
 * byte vectors, which are read from the shipped files, built by BuildMetadataImage or written out
 * as text. Results are read back through FindMetadata and RegisteredMetadataNames. Nothing here
 * clears what a test registered, so a new test should bring an image name that the others do not
 * use.
 */
#include "platform/modules/Metadata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using modules::MetadataMode;
using modules::MetadataResult;

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(MetadataTest, ModeAndResultNames) {
  EXPECT_STREQ(modules::MetadataModeName(MetadataMode::Consistent), "Consistent");
  EXPECT_STREQ(modules::MetadataModeName(MetadataMode::SuperSet), "SuperSet");
  EXPECT_EQ(static_cast<int>(MetadataMode::Consistent), 0);
  EXPECT_EQ(static_cast<int>(MetadataMode::SuperSet), 1);
  // A value outside the enum must still give a printable name, so callers can log whatever they
  // hold.
  EXPECT_STREQ(modules::MetadataModeName(static_cast<MetadataMode>(7)), "Unknown");
  EXPECT_STREQ(modules::MetadataResultName(MetadataResult::OK), "OK");
  EXPECT_STREQ(modules::MetadataResultName(MetadataResult::BadImageFormat), "BadImageFormat");
  EXPECT_STREQ(modules::MetadataResultName(MetadataResult::UnsupportedVersion),
               "UnsupportedVersion");
  EXPECT_STREQ(modules::MetadataResultName(MetadataResult::InvalidMode), "InvalidMode");
  EXPECT_STREQ(modules::MetadataResultName(MetadataResult::AlreadyRegistered), "AlreadyRegistered");
  EXPECT_STREQ(modules::MetadataResultName(static_cast<MetadataResult>(-1)), "Unknown");
}

TEST(MetadataTest, ShippedImagesRegister) {
  for (const char* name : {"mscorlib", "System", "System.Core"}) {
    std::ifstream in(
        std::string(KORVO_SOURCE_DIR) + "/content/logic/metadata/" + name + ".dll.bytes",
        std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    EXPECT_EQ(modules::RegisterMetadata(image, MetadataMode::SuperSet), MetadataResult::OK) << name;
    // The lookup uses the name from the image's header, so this also ties each file's base name to
    // the name written inside it.
    auto record = modules::FindMetadata(name);
    ASSERT_TRUE(record) << name;
    EXPECT_EQ(record->mode, MetadataMode::SuperSet);
    EXPECT_EQ(record->version, 1);
  }
}

TEST(MetadataTest, MalformedHeadersAreRefusedAndNothingIsRecorded) {
  struct Case {
    std::string image;
    MetadataResult expected;
  };
  // The accepted form is the magic word, one space, a version, one space, a name and a newline.
  // With two spaces, as in Bad1, the version is empty. A ten-digit version is a format error,
  // while a plain 2 is well formed but unsupported.
  const Case cases[] = {
      {"", MetadataResult::BadImageFormat},
      {"\x7f"
       "ELF\x02\x01\x01",
       MetadataResult::BadImageFormat},
      {"KORVOMETA", MetadataResult::BadImageFormat},
      {"KORVOMETA 1 BadNoNewline", MetadataResult::BadImageFormat},
      {"KORVOMETA  Bad1\n", MetadataResult::BadImageFormat},
      {"KORVOMETA x Bad2\n", MetadataResult::BadImageFormat},
      {"KORVOMETA 1 \n", MetadataResult::BadImageFormat},
      {"KORVOMETA 1 ../etc/passwd\n", MetadataResult::BadImageFormat},
      {"KORVOMETA 1 Bad Space\n", MetadataResult::BadImageFormat},
      {"KORVOMETA 1234567890 Bad3\n", MetadataResult::BadImageFormat},
      {"KORVOMETA 1 " + std::string(256, 'a') + "\n", MetadataResult::BadImageFormat},
      {"KORVOMETA 2 Future\n", MetadataResult::UnsupportedVersion},
      {"korvometa 1 Lower\n", MetadataResult::BadImageFormat},
  };
  for (const Case& c : cases)
    EXPECT_EQ(modules::RegisterMetadata(Bytes(c.image), MetadataMode::SuperSet), c.expected)
        << c.image;
  // rfind with position 0 matches only at the start, so a result of 0 means the name begins with
  // "Bad". The refused headers use such names to be easy to spot here.
  for (const std::string& name : modules::RegisteredMetadataNames()) {
    EXPECT_NE(name.rfind("Bad", 0), 0u) << name;
    EXPECT_NE(name, "Future");
  }
  // The header is valid and 2 is one past SuperSet, so the mode alone causes the refusal, and the
  // image must not be recorded.
  EXPECT_EQ(modules::RegisterMetadata(Bytes("KORVOMETA 1 Fine\n"), static_cast<MetadataMode>(2)),
            MetadataResult::InvalidMode);
  EXPECT_FALSE(modules::FindMetadata("Fine"));
}

TEST(MetadataTest, RepeatIsOkAndAConflictKeepsTheFirstImage) {
  auto image = modules::BuildMetadataImage("Repeat.Core", "types: 3\n");
  EXPECT_EQ(modules::RegisterMetadata(image, MetadataMode::Consistent), MetadataResult::OK);
  // The same bytes under another mode are accepted, and the record takes the newer mode.
  EXPECT_EQ(modules::RegisterMetadata(image, MetadataMode::SuperSet), MetadataResult::OK);
  EXPECT_EQ(modules::FindMetadata("Repeat.Core")->mode, MetadataMode::SuperSet);
  // Counts the payload without the header: "types: 3" and its newline make 9 bytes.
  EXPECT_EQ(modules::FindMetadata("Repeat.Core")->payloadSize, 9u);

  auto other = modules::BuildMetadataImage("Repeat.Core", "types: 4\n");
  EXPECT_EQ(modules::RegisterMetadata(other, MetadataMode::SuperSet),
            MetadataResult::AlreadyRegistered);
  EXPECT_EQ(modules::FindMetadata("Repeat.Core")->payloadSize, 9u);
  // Both payloads are 9 bytes long, so the size cannot tell them apart. That the first image is
  // still accepted as a repeat shows it is the one on record.
  EXPECT_EQ(modules::RegisterMetadata(image, MetadataMode::SuperSet), MetadataResult::OK);
}

}  // namespace
