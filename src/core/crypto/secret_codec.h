// Secret bytes as a field of a record (see core/record.h): read from and
// written as a JSON string, so a password or token never sits in a plain
// std::string member.
#pragma once

#include "core/crypto/secret.h"
#include "core/json_codec.h"

namespace quillet::core {

template <>
struct Codec<crypto::SecretBytes> {
  static Result<crypto::SecretBytes> read(const json::Value& v);
  static nlohmann::ordered_json write(const crypto::SecretBytes& secret);
};

}  // namespace quillet::core
