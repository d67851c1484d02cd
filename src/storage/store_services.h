// What the entry stores need from the rest of the program: the data folder,
// the clock (time stamps, names of files moved aside, the wait before use
// counts are saved), the login state (owner id of saved files), the
// pending-change recorder of the sync side and, optionally, an executor for
// the stores' work that no caller waits for: the saves of raised use counts a
// second later (Store::bump_use_count) and the freeing of the snapshots that
// changes replaced. The application creates these once; they must outlive the
// stores, and the stores must outlive the work they give that executor.
#pragma once

#include <filesystem>

#include "bookkeeping/login_state.h"
#include "bookkeeping/pending_changes.h"
#include "core/clock.h"
#include "core/executor.h"

namespace quillet::storage {

struct StoreServices {
  std::filesystem::path data_dir;
  core::Clock& clock;
  auth::LoginState& login;
  sync::PendingChangeRecorder& pending;
  // Null: a raised use count is saved at once, and a replaced snapshot is
  // freed by the change that replaced it.
  core::Executor* background = nullptr;
};

}  // namespace quillet::storage
