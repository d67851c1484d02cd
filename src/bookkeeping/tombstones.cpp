/*
 * Keeps the list of deletions in a JSON file and still accepts an older form that held bare ids.
 * The functions that touch the file lock its mutex and call the unlocked helpers, which read
 * through read_bookkeeping_file and write atomically. An old-form file is expanded in memory when
 * read, and takes the new form on disk once an update writes it back.
 */
#include "bookkeeping/tombstones.h"

#include <chrono>
#include <iterator>
#include <mutex>
#include <optional>

#include "bookkeeping/bookkeeping_file.h"
#include "bookkeeping/file_lock.h"
#include "bookkeeping/file_type.h"
#include "core/file_out.h"
#include "core/files.h"

namespace quillet::sync {
namespace {

namespace fs = std::filesystem;

// The older form of the file: plain ids.
struct LegacyTombstoneData {
  std::vector<std::string> tombstones;

  static auto describe() {
    using namespace core::fields;
    return record<LegacyTombstoneData>("TombstoneData",
                                       field("tombstones", &LegacyTombstoneData::tombstones));
  }
};

// The kinds an old bare id is expanded into, since the old form does not say which file the id
// came from. Vault and VaultConfig are left out.
constexpr FileType kEntryFileTypes[] = {FileType::Snippets, FileType::GeniusSnippets,
                                        FileType::PowerSnippets, FileType::UnprotectedPasswords,
                                        FileType::Templates};

// The time the file was last written, as the system clock gives times.
core::UtcTime modified_at(const fs::path& path) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  // Without a readable time the default value dates the old entries, so loading goes on.
  if (ec) return core::UtcTime{};
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  // File clock and system clock may count from different epochs, hence the conversion. Rounding
  // down to ticks of 100 nanoseconds turns a fraction of 0.123456789 s into 0.1234567 s.
  return std::chrono::floor<Ticks>(std::chrono::file_clock::to_sys(written));
}

// The list in the file; an empty one when there is none or it was unusable
// (and moved aside); an error when it is unusable and stays in place.
core::Result<std::vector<Tombstone>> load_unlocked(const fs::path& path) {
  auto tombstones = read_bookkeeping_file(
      path, [&](std::string_view text) -> std::optional<std::vector<Tombstone>> {
        // The file's time is taken before a write back changes it, so it still tells when the old
        // list was written.
        auto read = parse_tombstones(text, modified_at(path));
        if (!read) return std::nullopt;
        return std::move(*read);
      });
  if (!tombstones) return tombstones.error();
  return std::move(*tombstones).value_or(std::vector<Tombstone>{});
}

// The caller holds the file's mutex and has already been through load_unlocked, so an unusable
// file is out of the way before this write.
core::Status save_unlocked(const fs::path& path, const std::vector<Tombstone>& tombstones) {
  if (core::Status s = core::create_parent_folder(path); !s) {
    return s.error().prefixed("Failed to create directory: ");
  }
  auto text = serialize_tombstones(tombstones);
  if (!text) return text.error().prefixed("Failed to serialize: ");
  if (core::Status s = core::write_file_atomic(path, *text); !s) {
    return s.error().prefixed("Failed to write tombstones: ");
  }
  return {};
}

}  // namespace

fs::path tombstones_path(const fs::path& data_dir) {
  return data_dir / "tombstones.json";
}

core::Result<std::vector<Tombstone>> parse_tombstones(std::string_view text,
                                                      core::UtcTime legacy_deleted_at) {
  auto current = core::parse_record<TombstoneData>(text);
  if (current) return std::move(current->tombstones);
  auto legacy = core::parse_record<LegacyTombstoneData>(text);
  // When neither form fits, the error reported is that of the current form.
  if (!legacy) return current.error();
  const std::string deleted_at = core::to_rfc3339(legacy_deleted_at);
  std::vector<Tombstone> tombstones;
  tombstones.reserve(legacy->tombstones.size() * std::size(kEntryFileTypes));
  for (const std::string& id : legacy->tombstones) {
    // Two ids give 2 x 5 = 10 entries, all with the same time.
    for (const FileType type : kEntryFileTypes) {
      tombstones.push_back(Tombstone{id, deleted_at, std::string(file_type_name(type))});
    }
  }
  return tombstones;
}

std::vector<Tombstone> load_tombstones(const fs::path& data_dir) {
  const fs::path path = tombstones_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  auto tombstones = load_unlocked(path);
  if (!tombstones) return {};
  return std::move(*tombstones);
}

core::Status save_tombstones(const fs::path& data_dir, const std::vector<Tombstone>& tombstones) {
  const fs::path path = tombstones_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  // Read for its side effect: the list is dropped, but an unusable file is moved aside, or the
  // save ends here.
  if (auto current = load_unlocked(path); !current) {
    return current.error().prefixed("Failed to write tombstones: ");
  }
  return save_unlocked(path, tombstones);
}

core::Result<std::string> serialize_tombstones(const std::vector<Tombstone>& tombstones) {
  return core::file_text(TombstoneData{tombstones});
}

core::Status update_tombstones(const fs::path& data_dir,
                               const std::function<void(std::vector<Tombstone>&)>& change) {
  const fs::path path = tombstones_path(data_dir);
  std::lock_guard lock(file_mutex(path));
  auto tombstones = load_unlocked(path);
  if (!tombstones) return tombstones.error().prefixed("Failed to write tombstones: ");
  // `change` runs under the file's mutex, which is not recursive, so it must not load, save or
  // record tombstones for the same folder.
  change(*tombstones);
  return save_unlocked(path, *tombstones);
}

core::Status record_tombstone(const fs::path& data_dir, std::string_view id,
                              std::string_view file_type, core::Clock& clock) {
  return update_tombstones(data_dir, [&](std::vector<Tombstone>& tombstones) {
    // Matching is by id alone, so five entries expanded from one old id give way to this single
    // one.
    std::erase_if(tombstones, [&](const Tombstone& t) { return t.id == id; });
    tombstones.push_back(
        Tombstone{std::string(id), core::to_rfc3339(clock.utc_now()), std::string(file_type)});
  });
}

}  // namespace quillet::sync

QUILLET_RECORD_CODEC_INSTANCE(quillet::sync::Tombstone);
QUILLET_RECORD_CODEC_INSTANCE(quillet::sync::TombstoneData);
