// The "sync-progress" events that tell the pages what a sync pass is doing,
// and the payload-less events of the pass ("auth-invalidated").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/record.h"
#include "core/record_variants.h"
#include "shell/app_handle.h"

namespace quillet::sync {

enum class SyncOperation {
  Starting,
  Uploading,
  Downloading,
  Comparing,
  Deleting,
  Completed,
  Error
};

inline auto describe_enum(SyncOperation) {
  return core::fields::enumeration<SyncOperation>("SyncOperation", "starting", "uploading",
                                                  "downloading", "comparing", "deleting",
                                                  "completed", "error");
}

struct SyncProgressEvent {
  SyncOperation operation = SyncOperation::Starting;
  std::optional<std::string> file_type;
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  std::string message;

  static auto describe() {
    using namespace core::fields;
    using E = SyncProgressEvent;
    return record<E>("SyncProgressEvent", field("operation", &E::operation),
                     optional("fileType", &E::file_type, core::WriteAbsent::null),
                     field("current", &E::current), field("total", &E::total),
                     field("message", &E::message));
  }
};

inline constexpr std::string_view kSyncProgressEvent = "sync-progress";

// Emits the event to every window when there is a handle; a failure is
// logged ("[Sync] Failed to emit progress event: ") and passed over.
void emit_sync_progress(const std::shared_ptr<shell::AppHandle>& app,
                        const SyncProgressEvent& event);

// The event without payload to every window; the shell's error.
core::Status emit_empty_event(shell::AppHandle& app, std::string_view event);

}  // namespace quillet::sync
