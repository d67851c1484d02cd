#include "app/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/application.h"
#include "app/command_line.h"
#include "app/cursor_restorer.h"
#include "app/display_backends.h"
#include "app/process_hardening.h"
#include "app/signal_watch.h"
#include "core/files.h"
#include "core/log.h"
#include "platform/posix/posix_processes.h"
#include "storage/data_dir.h"

namespace quillet::app {
namespace {

std::optional<InstancePaths> instance_location() {
  core::Result<std::filesystem::path> folder = this_instance_folder();
  if (!folder) {
    core::log_err(core::LogTag::single_instance,
                  "Running without a single instance: " + folder.error().text());
    return std::nullopt;
  }
  return instance_paths(*folder, display_key(std::getenv("DISPLAY")));
}

}  // namespace

int run(int argc, char** argv) {
  harden_process();
  StartOptions options;
  for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
  if (options.args == std::vector<std::string>{kRestoreCursorsFlag}) {
    return restore_cursors_of_ended_run();
  }
  const LaunchChoice choice = read_command_line(options.args);
  if (choice.kind == LaunchChoice::Kind::print) {
    std::fputs(choice.text.c_str(), stdout);
    return 0;
  }
  if (choice.kind == LaunchChoice::Kind::usage_error) {
    std::fputs(choice.text.c_str(), stderr);
    return kUsageErrorStatus;
  }
  // Before any library starts a thread: each inherits the mask.
  block_end_signals();

  // Lives until the process ends, as the threads that use it do.
  auto* shutdown = new ShutdownSteps;
  std::optional<DisplayBackends> display = display_backends(options.args, *shutdown);
  if (!display) return 1;
  watch_end_signals(display->shell->handle(), *shutdown);
  platform::posix::PosixProcesses processes;
  Backends backends{*display->shell,
                    *display->desktop,
                    processes,
                    shutdown,
                    display->cursor_restorer,
                    display->expansion_workers,
                    display->typing_active,
                    display->display};

  std::error_code error;
  options.working_folder = std::filesystem::current_path(error);
  options.data_dir = storage::data_dir();
  // Made here, before anything writes to it, so that it is private from the
  // start (the names of its files are the user's business).
  (void)core::create_private_folders(options.data_dir);
  options.instance = instance_location();
  run_application(backends, options);
}

}  // namespace quillet::app
