// A fresh self-signed certificate for 127.0.0.1 and its private key, written
// as PEM files into a folder, for TLS servers that no client should trust.
#pragma once

#include <filesystem>

namespace quillet::testing_support {

struct TlsFiles {
  std::filesystem::path certificate;
  std::filesystem::path private_key;
};

TlsFiles write_self_signed_certificate(const std::filesystem::path& folder);

}  // namespace quillet::testing_support
