/*
 * Signs manifest text with Ed25519 keys and checks which combinations of key, bytes and signature
 * text are accepted. SignManifest makes the signature, SignatureFileText turns it into base64, and
 * CheckManifestSignature judges that text against a loaded ManifestKey and the manifest bytes. The
 * fixture writes two key pairs to a temporary folder, so a good signature can also be tried with
 * the wrong key. The remaining tests feed in unusable keys and malformed signature text and expect
 * an error result.
 */
#include "platform/assets/ManifestSignature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/assets/SigningKeys.h"
#include "tests/support/TempDir.h"

namespace assets::test {
namespace {

using ::testing::HasSubstr;

const std::string kManifest = "{\n \"FileVersion\": 1,\n \"PackageName\": \"Main\"\n}";

class ManifestSignatureTest : public ::testing::Test {
 protected:
  // Must stay declared before the key pairs: members initialize in declaration order, and both
  // pairs are written into this folder.
  testsupport::TempDir tmp_{"korvo-signature"};
  KeyPair a_ = WriteKeyPair(tmp_.Path(), "a");
  KeyPair b_ = WriteKeyPair(tmp_.Path(), "b");

  // Returns null after recording a non-fatal failure, so a caller has to assert on the pointer
  // before dereferencing it.
  std::shared_ptr<const ManifestKey> Load(const std::string& setting) {
    auto key = ManifestKey::Load(setting);
    if (!key) {
      ADD_FAILURE() << key.error();
      return nullptr;
    }
    return key.value();
  }
  std::string Sign(const KeyPair& pair, const std::string& bytes) {
    auto sig = SignManifest(pair.privateKey, bytes);
    EXPECT_TRUE(sig) << (sig ? "" : sig.error());
    return sig ? SignatureFileText(sig.value()) : std::string();
  }
};

TEST_F(ManifestSignatureTest, OnlyTheSigningKeyVerifiesTheExactBytes) {
  const std::string text = Sign(a_, kManifest);
  auto fromPath = Load(a_.publicKey.string());
  // The setting may be the PEM text itself instead of a path; both forms must yield a key that
  // verifies the same signature.
  auto fromPem = Load(testsupport::ReadFile(a_.publicKey));
  auto other = Load(b_.publicKey.string());
  ASSERT_TRUE(fromPath && fromPem && other);
  EXPECT_TRUE(CheckManifestSignature(*fromPath, kManifest, text, "m.sig"));
  EXPECT_TRUE(CheckManifestSignature(*fromPem, kManifest, text + "\n", "m.sig"));

  std::string edited = kManifest;
  // Size minus 3 is the closing quote after Main, since a newline and the brace follow it. The
  // length is unchanged, so the content alone differs.
  edited[edited.size() - 3] = 'n';  // one byte of the manifest
  for (auto [key, bytes] : {std::pair{fromPath, edited}, std::pair{other, kManifest},
                            std::pair{fromPath, kManifest + "\n"}}) {
    auto refused = CheckManifestSignature(*key, bytes, text, "m.sig");
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), HasSubstr("manifest signature m.sig"));
  }
  // A signature of other bytes, well formed.
  EXPECT_FALSE(CheckManifestSignature(*fromPath, kManifest, Sign(a_, edited), "m.sig"));
}

TEST_F(ManifestSignatureTest, KeySettingsWithoutAnEd25519PublicKeyAreRefused) {
  const KeyPair x = WriteKeyPair(tmp_.Path(), "x", "X25519");
  testsupport::WriteFile(tmp_ / "empty.pem", "");
  testsupport::WriteFile(tmp_ / "big.pem", std::string(100000, 'A'));
  const std::string settings[] = {
      (tmp_ / "missing.pem").string(),
      (tmp_ / "empty.pem").string(),
      (tmp_ / "big.pem").string(),
      a_.privateKey.string(),                // the private key file
      testsupport::ReadFile(a_.privateKey),  // ... as text
      x.publicKey.string(),                  // a key of another type
      "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
  };
  for (const std::string& setting : settings) {
    auto key = ManifestKey::Load(setting);
    ASSERT_FALSE(key) << setting;
    EXPECT_FALSE(key.error().empty()) << setting;
  }
  // The reverse mix-up: a public key file where a private one is needed, then a private key of the
  // wrong type.
  for (const auto& file : {a_.publicKey, x.privateKey}) {
    auto sig = SignManifest(file, kManifest);
    ASSERT_FALSE(sig) << file;
    EXPECT_EQ(sig.error(), file.string() + " holds no Ed25519 private key in PEM");
  }
}

TEST_F(ManifestSignatureTest, SignatureFilesHoldExactlyOneCanonicalBase64Signature) {
  const std::string good = Sign(a_, kManifest);
  // 64 bytes are 21 groups of 3 plus 1 left over: 21 * 4 + 4 = 88 characters, the last two being
  // '='.
  ASSERT_EQ(good.size(), 88u);
  auto parsed = ParseSignatureFile(" \r\n" + good + "\r\n");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(SignatureFileText(parsed.value()), good);

  std::string url = good;
  for (char& c : url) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // The last character before the padding carries 4 bits beyond the 64 bytes; 'B' sets one.
  std::string noncanonical = good;
  noncanonical[85] = 'B';
  // Several cases keep the length at 88, so a length check alone would pass them. "AA" in place of
  // the padding, for example, decodes to 66 bytes.
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"one character short", good.substr(1)},
      {"one character more", good + "A"},
      {"no padding", good.substr(0, 86)},
      {"padding replaced", good.substr(0, 86) + "AA"},
      {"a space inside", good.substr(0, 40) + " " + good.substr(41)},
      {"two signatures", good + "\n" + good},
      {"a NUL", good.substr(0, 10) + std::string(1, '\0') + good.substr(11)},
      {"raw bytes", std::string(64, '\x7f')},
  };
  for (const Case& c : cases) {
    auto refused = ParseSignatureFile(c.text);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_FALSE(refused.error().empty()) << c.name;
  }
  // A signature may happen to contain neither '+' nor '/'; the translated text is then the good
  // one and must parse.
  if (url != good) {
    EXPECT_FALSE(ParseSignatureFile(url)) << "URL-safe alphabet";
  }
  EXPECT_FALSE(ParseSignatureFile(noncanonical)) << "bits beyond the 64 bytes";
}

}  // namespace
}  // namespace assets::test
