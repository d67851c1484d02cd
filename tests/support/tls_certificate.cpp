/*
 * Builds an elliptic-curve key and a certificate signed with that same key, then writes both as
 * PEM files and returns their paths. OpenSSL objects are held by smart pointers, and the checked
 * steps throw through one helper, so a test stops at the step that failed.
 */
#include "support/tls_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace quillet::testing_support {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The file is closed before the result is checked, so a failed write does not leave it open when
// check() throws.
void write_pem(const std::filesystem::path& path, const auto& write) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr, "cannot open file");
  const bool ok = write(file);
  std::fclose(file);
  check(ok, "cannot write PEM");
}

}  // namespace

TlsFiles write_self_signed_certificate(const std::filesystem::path& folder) {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  // The version field counts from zero: 2 means X.509 v3, the version that allows the extension
  // added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from one hour ago until 24 hours from now, in seconds relative to the current time.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  // This pointer belongs to the certificate: entries added through it change the certificate, and
  // it must not be freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
  check(san != nullptr, "subject alternative name");
  // X509_add_ext stores a copy, so the extension made here still has to be freed.
  X509_add_ext(cert.get(), san, -1);
  X509_EXTENSION_free(san);
  X509_set_pubkey(cert.get(), key.get());
  // Signing comes last because the signature covers the fields set above; a later change would
  // make it invalid.
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");

  TlsFiles files{folder / "server.crt", folder / "server.key"};
  write_pem(files.certificate, [&](std::FILE* f) { return PEM_write_X509(f, cert.get()) == 1; });
  write_pem(files.private_key, [&](std::FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  return files;
}

}  // namespace quillet::testing_support
