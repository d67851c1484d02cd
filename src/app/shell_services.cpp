/*
 * Gathers the build's configuration into one updater and one set of built-in services that refer
 * to it. The services are made before the shell, whose construction needs them, so attach must
 * follow once the shell exists to give the updater and the restart its handle.
 */
#include "app/shell_services.h"

#include <filesystem>
#include <system_error>

#include "app/app_config.h"
#include "app/main_window_close.h"
#include "app/process_restart.h"
#include "auth/cloud_settings.h"
#include "commands/update_check.h"
#include "core/executor.h"
#include "shell/updater/updater_service.h"

namespace quillet::app {

void ShellServices::attach(shell::Shell& shell) const {
  if (updater) updater->attach(shell.handle());
  process_restart().attach(shell.handle());
}

ShellServices shell_services() {
  const AppConfig config = app_config();
  shell::updater::UpdaterSettings settings;
  settings.manifest_url = commands::update_manifest_url(account::build_cloud_settings().base_url);
  settings.public_key = shell::updater::default_updater_public_key();
  settings.running_version = config.version;
  std::error_code error;
  // The link names the file really being run, whatever argv[0] says; on failure the path is left
  // empty and nothing is thrown.
  settings.program = std::filesystem::read_symlink("/proc/self/exe", error);
  settings.is_newer = commands::is_newer_version;

  // Stateless: one for the whole run.
  static core::ThreadExecutor executor;
  ShellServices services;
  services.updater = std::make_shared<shell::updater::UpdaterService>(
      std::make_shared<const shell::updater::Updater>(std::move(settings)), executor);
  services.builtins.app_name = config.product_name;
  services.builtins.app_version = config.version;
  services.builtins.restart = [] { process_restart().request(); };
  services.builtins.hide_minimizes = [](std::string_view label) {
    return main_window_close().hide_minimizes(label);
  };
  // Last, because it takes over the services filled in above and adds the updater to them.
  services.builtins = shell::updater::with_updater(std::move(services.builtins), services.updater);
  return services;
}

}  // namespace quillet::app
