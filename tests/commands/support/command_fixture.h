// The command layer on a temporary data folder: the long-lived objects in a
// command context, the recording application handle with the standard windows,
// simulated desktop and processes, serial executors for workers and tasks, a
// registry query that answers a set text (none at first) and counts its runs,
// the proxy settings with their password key in a folder of its own, and a
// dispatcher the test fills (add_all_commands, or bodies of its own). The
// simulated desktop runs on the virtual clock, and the context's engine link is
// a fake on it.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_context.h"
#include "commands/dispatcher.h"
#include "commands/platform_info.h"
#include "commands/support/fake_engine_link.h"
#include "core/executor.h"
#include "expansion/secret_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_processes.h"
#include "shell/sim/recording_app.h"
#include "storage/proxy_config.h"
#include "storage/support/storage_fixture.h"
#include "storage/vault_state.h"

namespace quillet::testing_support {

class CommandFixture {
 public:
  CommandFixture();

  // A page of "main" calls the command with the JSON text as its payload.
  std::shared_ptr<shell::sim::RecordedReply> invoke(std::string_view command,
                                                    std::string_view payload_json = "{}");
  std::shared_ptr<shell::sim::RecordedReply> invoke_bytes(std::string_view command);
  // Runs the queued task commands, then the answers they posted to the main loop.
  void finish_tasks();

  StorageFixture files;
  core::SerialExecutor workers;
  core::SerialExecutor tasks;
  // The vault's auto-lock watch, apart from the command workers.
  core::SerialExecutor vault_watch;
  storage::VaultState vault;
  platform::sim::SimDesktop desktop{files.clock};
  platform::sim::SimProcesses processes;
  std::shared_ptr<shell::sim::RecordingApp> app;
  std::optional<std::string> registry_output;
  std::atomic<int> registry_queries{0};
  commands::PlatformInfo platform;
  // The proxy password's key lives outside the data folder.
  TempDir key_dir;
  storage::UserKeyProtection proxy_protection;
  storage::ProxyConfigStore proxy;
  FakeEngineLink engine;
  expansion::VaultPasswordOnClipboard vault_clipboard;
  commands::CommandContext context;
  commands::Dispatcher dispatcher;
};

}  // namespace quillet::testing_support
