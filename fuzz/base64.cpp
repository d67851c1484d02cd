// Base64: a text that decodes is the one text of its bytes, and the bytes
// of the input come back from their own text.
#include "core/crypto/base64.h"

#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  const std::string_view text = fuzz::as_text(data, size);
  if (const auto decoded = crypto::base64_decode(text)) {
    fuzz::check(crypto::base64_encode(*decoded) == text, "a decoded text is not its bytes' text");
  }
  const std::string encoded = crypto::base64_encode(crypto::ByteView(data, size));
  const auto back = crypto::base64_decode(encoded);
  fuzz::check(back.ok() && back->size() == size && std::equal(back->begin(), back->end(), data),
              "encoded bytes do not decode to themselves");
  return 0;
}
