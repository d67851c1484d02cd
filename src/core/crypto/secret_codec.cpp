#include "core/crypto/secret_codec.h"

#include "core/read_errors.h"

namespace quillet::core {

Result<crypto::SecretBytes> Codec<crypto::SecretBytes>::read(const json::Value& v) {
  if (v.kind() != json::Kind::string) return json::invalid_type(v, "a string");
  return crypto::SecretBytes::from_text(v.as_string());
}

nlohmann::ordered_json Codec<crypto::SecretBytes>::write(const crypto::SecretBytes& secret) {
  return std::string(secret.text());
}

}  // namespace quillet::core
