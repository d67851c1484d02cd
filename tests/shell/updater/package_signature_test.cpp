/*
 * Checks the steps that decide whether a downloaded package may be installed: reading the public
 * key, verifying a signature file over the package's bytes, and taking the version out of the
 * trusted comment. Keys and signatures are made fresh with SigningPair, and edited() changes text
 * inside a finished signature file. A successful verify_package hands back the trusted comment,
 * the kind of text that signed_version reads.
 */
#include "shell/updater/package_signature.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/crypto/base64.h"
#include "shell/updater/support/signing_pair.h"
#include "shell/updater/updater.h"

namespace quillet::shell::updater {
namespace {

// The signature file with one of its texts replaced.
std::string edited(const std::string& signature, const std::string& from, const std::string& to) {
  const std::vector<std::uint8_t> bytes = crypto::base64_decode(signature).value();
  std::string file(bytes.begin(), bytes.end());
  // The text to replace must occur in the decoded file: otherwise find gives npos and replace
  // throws. Both signatures keep their bytes.
  file.replace(file.find(from), from.size(), to);
  return base64(file);
}

TEST(PackageSignature, AcceptsOnlyTheKeysSignatureOverThisPackage) {
  const SigningPair pair;
  const SigningPair other;
  const UpdaterKey key = parse_updater_key(pair.public_key()).value();
  const std::string package = "the new program";
  const std::string good = pair.sign(package);

  struct Case {
    const char* name;
    std::string package;
    std::string signature;
    bool accepted;
  };
  // A signature file holds two signatures. Changing the trusted comment leaves the package and its
  // own signature intact, so that row can only be caught by the second one, made over the first
  // signature and the comment.
  const Case cases[] = {
      {"signed file", package, good, true},
      {"signed digest", package, pair.sign(package, true), true},
      {"changed package", "the new programme", good, false},
      {"changed package, signed digest", "the new programme", pair.sign(package, true), false},
      {"other key", package, other.sign(package), false},
      {"trusted comment changed after signing", package,
       edited(good, "file:quillet", "file:quillet-9.9.9"), false},
      {"not base64", package, "not a signature", false},
      {"empty", package, "", false},
      {"key file as signature", package, pair.public_key(), false},
  };
  for (const Case& c : cases) {
    const auto verified = verify_package(key, crypto::bytes_of(c.package), c.signature);
    EXPECT_EQ(bool(verified), c.accepted) << c.name;
  }
  EXPECT_EQ(verify_package(key, crypto::bytes_of(package), good).value(),
            "timestamp:1766000000\tfile:quillet");
  EXPECT_EQ(verify_package(key, crypto::bytes_of(std::string_view("x")), good).error().text(),
            "The update's signature does not match");
  // A file that cannot be read as a signature gets a different error from a readable one that does
  // not match.
  EXPECT_EQ(verify_package(key, crypto::bytes_of(package), "").error().text(),
            "Invalid update signature: not a signature file");
}

TEST(PackageSignature, TheTrustedCommentsVersionFieldNamesTheVersion) {
  struct Case {
    const char* comment;
    std::optional<std::string> version;
  };
  // Fields are separated by tabs and the first version field counts, so 1.0.0 wins over 2.0.0.
  // After a space, version: is part of the field before it and is not found. An empty version is
  // the same as none.
  for (const Case& c : {
           Case{"timestamp:1766000000\tfile:quillet\tversion:0.3.5", "0.3.5"},
           Case{"version:1.0.0", "1.0.0"},
           Case{"version:1.0.0\tversion:2.0.0", "1.0.0"},
           Case{"timestamp:1766000000\tfile:quillet-9.9.9", std::nullopt},
           Case{"timestamp:1766000000 version:9.9.9", std::nullopt},
           Case{"version:\tfile:quillet", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(signed_version(c.comment), c.version) << c.comment;
  }
}

TEST(PackageSignature, ReadsKeyFilesAndRefusesOthers) {
  // The build's default key is a key file of the signing tool's form.
  EXPECT_EQ(default_updater_public_key().size(), 152u);
  EXPECT_TRUE(parse_updater_key(default_updater_public_key()));

  const SigningPair pair;
  EXPECT_EQ(parse_updater_key(pair.public_key())->id, pair.id);
  // The last three are a comment with no key line, a key of 10 bytes where 2 + 8 + 32 = 42 are
  // needed, and a key of the right length with the wrong first two letters and comment line.
  for (const std::string& bad :
       {std::string(""), std::string("RWQ="), base64("untrusted comment: x\n"),
        base64("untrusted comment: x\n" + base64("Ed12345678") + "\n"),
        base64("comment: x\n" + base64(std::string(42, 'E')) + "\n")}) {
    const core::Result<UpdaterKey> key = parse_updater_key(bad);
    ASSERT_FALSE(key) << bad;
    EXPECT_TRUE(key.error().text().starts_with("Invalid updater public key: ")) << bad;
  }
}

}  // namespace
}  // namespace quillet::shell::updater
