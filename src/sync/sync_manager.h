// The sync manager of one login, what a sync pass reports, and the two
// process-wide flags of sync.
//
// A manager holds the login's cloud client, this device's fingerprint, its
// copy of sync_state.json, the pending changes and the sync cache. It lives
// in the sync engine (sync_engine.h) behind the sync manager lock: whoever
// holds that lock exclusively may change it; a pass holds it from start to
// end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bookkeeping/sync_state.h"
#include "core/record.h"
#include "shell/app_handle.h"
#include "sync/sync_api_client.h"
#include "sync/sync_cache.h"

namespace quillet::sync {

struct SyncManager {
  // Set by sync_now; passes emit progress events only while it is set.
  std::shared_ptr<shell::AppHandle> app_handle;
  SyncApiClient api;
  std::string device_id;
  SyncState state;
  PendingChangeQueue pending;
  SyncCache cache;
};

struct SyncFlags {
  std::atomic<bool> is_syncing{false};
  // Whether the latest connectivity check said online; true before any.
  std::atomic<bool> is_online{true};
};

struct SyncResult {
  bool success = false;
  std::uint64_t uploaded = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t conflicts_resolved = 0;
  std::vector<std::string> errors;
  // What the user is to be told of: copies kept aside, a clock found wrong.
  std::vector<std::string> notices;

  static auto describe() {
    using namespace core::fields;
    return record<SyncResult>("SyncResult", field("success", &SyncResult::success),
                              field("uploaded", &SyncResult::uploaded),
                              field("downloaded", &SyncResult::downloaded),
                              field("conflictsResolved", &SyncResult::conflicts_resolved),
                              field("errors", &SyncResult::errors),
                              field("notices", &SyncResult::notices, std::vector<std::string>{}));
  }
};

// A pass that did not run: success false, no counts, the one reason.
SyncResult sync_failure_result(std::string reason);

}  // namespace quillet::sync
