/*
 * Decodes minisign key and signature texts and checks a package against them. Base64 is undone
 * twice, first for the whole file and then for single lines of it, whose fields are cut out at
 * fixed offsets. verify_package hands back the signed comment only after both signature checks
 * pass, and signed_version reads the version from such a comment, so its answer means something
 * only for text that verify_package returned.
 */
#include "shell/updater/package_signature.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/crypto/base64.h"
#include "core/crypto/ed25519.h"

namespace quillet::shell::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The text's lines, without their line ends; a final empty line is dropped.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  // The loop ends once nothing is left, so a closing line end adds no line: "a\r\nb\n" gives "a"
  // and "b". The exact line counts required below depend on this.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::vector<std::uint8_t>> decoded(std::string_view base64) {
  core::Result<std::vector<std::uint8_t>> bytes = crypto::base64_decode(base64);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

core::Error bad_signature(std::string_view what) {
  return core::Error("Invalid update signature: " + std::string(what));
}

}  // namespace

core::Result<UpdaterKey> parse_updater_key(std::string_view base64_text) {
  const auto bad = [](std::string_view what) {
    return core::Error("Invalid updater public key: " + std::string(what));
  };
  const std::optional<std::vector<std::uint8_t>> file = decoded(base64_text);
  if (!file) return bad("not base64");
  const std::vector<std::string> lines = lines_of(as_text(*file));
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return bad("not a key file");
  const std::optional<std::vector<std::uint8_t>> line = decoded(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42. The size is tested first, which keeps
  // the indexing here and the copies below in range.
  if (!line || line->size() != 42 || (*line)[0] != 'E' || (*line)[1] != 'd') {
    return bad("not an Ed25519 key");
  }
  UpdaterKey key;
  std::copy_n(line->begin() + 2, 8, key.id.begin());
  std::copy_n(line->begin() + 10, 32, key.key.begin());
  return key;
}

core::Result<std::string> verify_package(const UpdaterKey& key, crypto::ByteView package,
                                         std::string_view base64_signature) {
  const std::optional<std::vector<std::uint8_t>> file = decoded(base64_signature);
  if (!file) return bad_signature("not base64");
  const std::vector<std::string> lines = lines_of(as_text(*file));
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return bad_signature("not a signature file");
  }
  const std::optional<std::vector<std::uint8_t>> line = decoded(lines[1]);
  // 2 + 8 + 64 bytes; the second letter decides below what the signature was made over.
  if (!line || line->size() != 74 || (*line)[0] != 'E' ||
      ((*line)[1] != 'd' && (*line)[1] != 'D')) {
    return bad_signature("not an Ed25519 signature");
  }
  const std::optional<std::vector<std::uint8_t>> global = decoded(lines[3]);
  if (!global || global->size() != 64) return bad_signature("no global signature");

  // A view into `line`, not a copy, so `line` has to live until the last check.
  const crypto::ByteView signature(line->data() + 10, 64);
  // Another key's id leaves `verified` false, which ends in the same mismatch error as a wrong
  // signature.
  const bool same_key = std::equal(key.id.begin(), key.id.end(), line->begin() + 2);
  const std::string_view comment = std::string_view(lines[2]).substr(kTrusted.size());
  bool verified = false;
  if (same_key) {
    if ((*line)[1] == 'D') {
      const std::array<std::uint8_t, 64> digest = crypto::blake2b512(package);
      verified = crypto::ed25519_verify(key.key, digest, signature);
    } else {
      verified = crypto::ed25519_verify(key.key, package, signature);
    }
  }
  if (verified) {
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix. This binds the comment to this package's signature: a changed version field, or a
    // comment taken from another signature, fails here.
    std::vector<std::uint8_t> signed_comment(signature.begin(), signature.end());
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    verified = crypto::ed25519_verify(key.key, signed_comment, *global);
  }
  if (!verified) return core::Error("The update's signature does not match");
  return std::string(comment);
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kVersion = "version:";
  for (;;) {
    const std::size_t tab = trusted_comment.find('\t');
    const std::string_view field = trusted_comment.substr(0, tab);
    // An empty "version:" field is passed over and the search goes on. For
    // "file:quillet\tversion:0.3.5" the first field does not match, 13 characters are removed, and
    // the next one gives "0.3.5".
    if (field.starts_with(kVersion) && field.size() > kVersion.size()) {
      return std::string(field.substr(kVersion.size()));
    }
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

}  // namespace quillet::shell::updater
