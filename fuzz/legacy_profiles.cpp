// The earlier per-profile layout, migrated into the data folder. Up to ten
// texts, cut at NUL bytes: profiles.json, then the files of the profile "p"
// (snippets.json, genius_snippets.json, power_snippets.json,
// unprotected_passwords.json, templates.json, tombstones.json,
// vault_config.json, vault.json), then the data folder's own snippets.json;
// an empty text is no file. After a migration that succeeds, every entry
// file it wrote reads and holds the count it reports, and tombstones.json
// reads.
#include <array>
#include <chrono>

#include "app/profile_migration.h"
#include "core/files.h"
#include "fuzz_target.h"
#include "storage/genius_snippet.h"
#include "storage/power_snippet.h"
#include "storage/root_file.h"
#include "storage/snippet.h"
#include "storage/template.h"
#include "storage/unprotected_password.h"
#include "bookkeeping/tombstones.h"

namespace {

using namespace quillet;

constexpr std::array<std::string_view, 8> kProfileFiles = {
    "snippets.json",  "genius_snippets.json", "power_snippets.json", "unprotected_passwords.json",
    "templates.json", "tombstones.json",      "vault_config.json",   "vault.json"};

template <class Kind>
void check_written(const std::filesystem::path& data_dir, std::size_t count) {
  const auto text = core::read_file(data_dir / Kind::file_name);
  fuzz::check(text.ok(), "a migrated entry file is missing");
  const auto root = storage::parse_root<typename Kind::Root>(*text);
  fuzz::check(root.ok(), "a migrated entry file does not read");
  fuzz::check(((*root).*Kind::list).size() == count, "a migrated file holds another count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono;
  fuzz::clear_scratch();
  const std::filesystem::path& dir = fuzz::scratch_dir();
  const std::vector<std::string_view> texts = fuzz::pieces(fuzz::as_text(data, size), 10);
  fuzz::write_file(app::profiles_json_path(dir), texts[0]);
  const std::filesystem::path profile = app::profile_dir(dir, "p");
  std::filesystem::create_directories(profile);
  for (std::size_t i = 1; i < texts.size() && i <= kProfileFiles.size(); ++i) {
    if (!texts[i].empty()) fuzz::write_file(profile / kProfileFiles[i - 1], texts[i]);
  }
  if (texts.size() > kProfileFiles.size() + 1 && !texts.back().empty()) {
    fuzz::write_file(dir / storage::SnippetsKind::file_name, texts.back());
  }

  core::VirtualClock clock(sys_days(2026y / 3 / 9));
  const auto migrated = app::migrate_profiles(dir, clock);
  if (!migrated) return 0;
  check_written<storage::SnippetsKind>(dir, migrated->snippets);
  check_written<storage::GeniusSnippetsKind>(dir, migrated->genius_snippets);
  check_written<storage::PowerSnippetsKind>(dir, migrated->power_snippets);
  check_written<storage::UnprotectedPasswordsKind>(dir, migrated->passwords);
  check_written<storage::TemplatesKind>(dir, migrated->templates);
  if (const auto text = core::read_file_if_present(sync::tombstones_path(dir));
      text.ok() && *text) {
    fuzz::check(sync::parse_tombstones(**text, clock.utc_now()).ok(),
                "migrated tombstones do not read");
  }
  return 0;
}
