// One running instance per user and display.
//
// The running instance holds an exclusive lock on "quillet-<display>.lock" and
// listens on the socket "quillet-<display>.sock", both in the instance folder:
// $XDG_RUNTIME_DIR, or (when that is unset or not absolute, as for root in a
// container) a folder "quillet-<uid>" of our own under the temporary folder,
// made with mode 0700 and refused when it is anything else. A later launch
// that finds the lock taken connects to the socket, hands over its argument
// list and working folder, waits for the running instance to take them, and
// ends. The lock goes with its holder's process, so a crashed instance leaves
// nothing in the way; only connections from the same user are served.
//
// Wire form of a hand-over: the working folder, then each argument, each
// ended by a NUL byte; the running instance answers "ok\n".
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quillet::app {

struct SecondLaunch {
  std::vector<std::string> args{};
  std::string working_folder{};
  friend bool operator==(const SecondLaunch&, const SecondLaunch&) = default;
};

struct InstancePaths {
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// The instance folder for these environment values (null when unset).
core::Result<std::filesystem::path> instance_folder(const char* xdg_runtime_dir,
                                                    const std::filesystem::path& temp_root,
                                                    uid_t uid);
// The instance folder of this process: its user, XDG_RUNTIME_DIR, and the
// system's temporary folder ("/tmp" when it has none).
core::Result<std::filesystem::path> this_instance_folder();
// The display's part of the names: the DISPLAY value without its screen
// number, with every character but letters and digits made '_' ("none" when
// there is no display), e.g. ":0.0" gives "_0".
std::string display_key(const char* display);
InstancePaths instance_paths(const std::filesystem::path& folder, std::string_view display_key);

// The instance's registration; released when destroyed.
class InstanceRegistration {
 public:
  enum class Claim { ours, held_elsewhere };
  // Called on the listener thread for each hand-over.
  using LaunchHandler = std::function<void(SecondLaunch)>;

  InstanceRegistration(InstancePaths paths, LaunchHandler on_launch);
  ~InstanceRegistration();
  InstanceRegistration(const InstanceRegistration&) = delete;
  InstanceRegistration& operator=(const InstanceRegistration&) = delete;

  // Takes the lock and starts listening; held_elsewhere when another instance
  // holds the lock. Nothing when already held.
  core::Result<Claim> claim();
  // Stops listening, removes the socket and lets go of the lock. Nothing when
  // not held.
  void release();
  bool held() const;

 private:
  struct Listener;
  InstancePaths paths_;
  LaunchHandler on_launch_;
  int lock_fd_ = -1;
  std::unique_ptr<Listener> listener_;
};

// As a later launch: hands the launch over to the instance that holds the
// registration, trying for at most `timeout`.
core::Status hand_over(const InstancePaths& paths, const SecondLaunch& launch,
                       std::chrono::milliseconds timeout);

}  // namespace quillet::app
