// What the entry stores need from the rest of the program: the data folder,
// the clock (time stamps, names of files moved aside), the login state (owner
// id of saved files) and the pending-change recorder of the sync side. The
// application creates these once; they must outlive the stores.
#pragma once

#include <filesystem>

#include "bookkeeping/login_state.h"
#include "core/clock.h"
#include "bookkeeping/pending_changes.h"

namespace quillet::storage {

struct StoreServices {
  std::filesystem::path data_dir;
  core::Clock& clock;
  auth::LoginState& login;
  sync::PendingChangeRecorder& pending;
};

}  // namespace quillet::storage
