// Secret bytes as a field of a record (see core/record.h): read from and
// written as a JSON string, so a password or token never sits in a plain
// std::string member.
#pragma once

#include "core/crypto/secret.h"
#include "core/json_codec.h"

namespace quillet::core {

// Read and written straight from and to the text, the secret's bytes go into
// no buffer but its own (and the writer's).
template <>
struct Codec<crypto::SecretBytes> {
  static Result<crypto::SecretBytes> read(const json::Value& v);
  static nlohmann::ordered_json write(const crypto::SecretBytes& secret);
  static bool read_fast(json::Cursor& c, crypto::SecretBytes& out);
  template <class W>
  static void write_text(W& w, const crypto::SecretBytes& secret) {
    w.string(secret.text());
  }
};

}  // namespace quillet::core
