// A Storage on a fresh temporary data folder, with a virtual clock, seeded
// random bytes, a login state and a pending-change recorder of its own, plus
// small helpers to read and write the folder's files.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bookkeeping/login_state.h"
#include "core/clock.h"
#include "core/random.h"
#include "storage/storage.h"
#include "bookkeeping/pending_changes.h"
#include "support/temp_dir.h"

namespace quillet::testing_support {

class StorageFixture {
 public:
  StorageFixture();

  std::filesystem::path file(std::string_view name) const { return dir_.path() / name; }
  // The file's bytes, or none when it does not exist.
  std::optional<std::string> read(std::string_view name) const;
  void write(std::string_view name, std::string_view text) const;
  // A new Storage on the same folder, as after a restart.
  std::unique_ptr<storage::Storage> fresh_storage();
  void sign_in(std::string user_id);

  TempDir dir_;
  core::VirtualClock clock;
  core::SeededRandom random{42};
  auth::LoginState login;
  sync::PendingChangeRecorder pending;
  std::unique_ptr<storage::Storage> storage;
};

// A snippet with the given id and abbreviation and fixed other fields.
storage::Snippet make_snippet(std::string id, std::string abbreviation = "abbr");

}  // namespace quillet::testing_support
