// The updater's signed manifest: up to four texts, cut at NUL bytes: the
// manifest, the base64 text of the public-key file, the package and the
// base64 text of its signature file. An offer read from the manifest is for
// a newer version than the running one; a package passes the check only
// with a signature of that key, and no other package passes with it.
#include "shell/updater/updater.h"

#include "commands/update_check.h"
#include "fuzz_target.h"
#include "shell/updater/package_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  using namespace quillet::shell::updater;
  const std::vector<std::string_view> texts = fuzz::pieces(fuzz::as_text(data, size), 4);
  const auto offer = read_manifest(texts[0], "linux-x86_64", "0.3.4", commands::is_newer_version);
  if (offer && *offer) {
    fuzz::check(commands::is_newer_version((*offer)->version, "0.3.4"),
                "an offer of a version that is not newer");
  }
  if (texts.size() < 2) return 0;
  const auto key = parse_updater_key(texts[1]);
  if (!key) return 0;
  const std::string_view package = texts.size() > 2 ? texts[2] : std::string_view();
  const std::string_view signature =
      texts.size() > 3 ? texts[3] : (offer && *offer ? std::string_view((*offer)->signature) : "");
  if (!verify_package(*key, crypto::bytes_of(package), signature)) return 0;
  std::string changed(package);
  changed += '\n';
  fuzz::check(!verify_package(*key, crypto::bytes_of(changed), signature),
              "a signature passes another package");
  return 0;
}
