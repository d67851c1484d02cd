/*
 * Reads secret bytes from JSON strings and writes them back, working either on a parsed value or
 * directly on the text under a cursor.
 */
#include "core/crypto/secret_codec.h"

#include "core/read_errors.h"

namespace quillet::core {

Result<crypto::SecretBytes> Codec<crypto::SecretBytes>::read(const json::Value& v) {
  if (v.kind() != json::Kind::string) return json::invalid_type(v, "a string");
  return crypto::SecretBytes::from_text(v.as_string());
}

bool Codec<crypto::SecretBytes>::read_fast(json::Cursor& c, crypto::SecretBytes& out) {
  json::RawString raw;
  if (!c.string(raw)) return false;
  // Without escapes the raw text already is the value and is copied as it stands.
  if (!raw.escaped) {
    out = crypto::SecretBytes(crypto::bytes_of(raw.raw));
    return true;
  }
  // Sized before decoding, because decode writes straight into this memory.
  out = crypto::SecretBytes(raw.decoded_size);
  json::Cursor::decode(raw, reinterpret_cast<char*>(out.data()));
  return true;
}

nlohmann::ordered_json Codec<crypto::SecretBytes>::write(const crypto::SecretBytes& secret) {
  return std::string(secret.text());
}

}  // namespace quillet::core
