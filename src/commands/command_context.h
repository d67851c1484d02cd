// The long-lived objects that command bodies work on, passed by reference in
// one context. The application creates each of them once, before the first
// call, and they outlive every command (tasks and workers included).
#pragma once

#include <atomic>
#include <memory>

namespace quillet::core {
class Clock;
class Executor;
class Random;
}  // namespace quillet::core
namespace quillet::storage {
class ProxyConfigStore;
class Storage;
class VaultState;
}  // namespace quillet::storage
namespace quillet::auth {
class LoginState;
}
namespace quillet::account {
class Account;
}
namespace quillet::sync {
class SyncEngine;
}
namespace quillet::platform {
class Desktop;
class Processes;
}  // namespace quillet::platform
namespace quillet::shell {
class AppHandle;
}
namespace quillet::expansion {
class VaultPasswordOnClipboard;
}

namespace quillet::commands {

class EngineLink;
class PlatformInfo;

// What the main window's page says of itself: whether its open editor holds
// unsaved edits (set_unsaved_edits). Read on the main thread.
struct MainPageState {
  std::atomic<bool> unsaved_edits{false};
};

struct CommandContext {
  storage::Storage& storage;
  storage::VaultState& vault;
  auth::LoginState& login;
  core::Clock& clock;
  core::Random& random;
  // Starts the short-lived worker threads of the commands that act on other
  // applications; the command answers without waiting for them.
  core::Executor& workers;
  std::shared_ptr<shell::AppHandle> app;
  platform::Desktop& desktop;
  platform::Processes& processes;
  PlatformInfo& platform_info;
  // The proxy settings the network clients use (proxy.json).
  storage::ProxyConfigStore& proxy;
  // A vault entry's password that an insertion left on the clipboard.
  expansion::VaultPasswordOnClipboard& vault_clipboard;
  // The cloud account and sync; the account and sync commands fail without
  // them.
  account::Account* account = nullptr;
  sync::SyncEngine* sync = nullptr;
  // The running typing engine; the commands that act in the application the
  // user types in fail without it.
  EngineLink* engine = nullptr;
  // Whether the typing engine sees what the user types (not on the
  // simulated desktop of the loopback shell).
  bool typing_active = true;
  MainPageState main_page{};
};

}  // namespace quillet::commands
