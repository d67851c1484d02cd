#include "app/application.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/abnormal_exit.h"
#include "app/app_config.h"
#include "app/engine_host.h"
#include "app/main_window_close.h"
#include "app/process_restart.h"
#include "app/profile_migration.h"
#include "app/save_hold.h"
#include "app/second_instance.h"
#include "app/setup.h"
#include "app/shutdown_steps.h"
#include "app/signal_watch.h"
#include "auth/account.h"
#include "bookkeeping/device_identity.h"
#include "bookkeeping/login_state.h"
#include "bookkeeping/pending_changes.h"
#include "browser/browser_process.h"
#include "commands/command_context.h"
#include "commands/command_families.h"
#include "commands/dispatcher.h"
#include "commands/platform_info.h"
#include "commands/running_engine_link.h"
#include "core/clock.h"
#include "core/executor.h"
#include "core/log.h"
#include "core/random.h"
#include "expansion/clipboard_writers.h"
#include "expansion/secret_clipboard.h"
#include "keyboard/hook/hook_thread.h"
#include "shell/shell.h"
#include "storage/proxy_config.h"
#include "storage/storage.h"
#include "storage/vault_state.h"
#include "sync/sync_engine.h"

namespace quillet::app {
namespace {

using core::LogTag;

constexpr std::chrono::milliseconds kHandOverTimeout{5000};
// How long the browsers of automation runs under way get to exit on SIGTERM
// when the program ends, before SIGKILL.
constexpr std::chrono::milliseconds kBrowserEndWait{2000};

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

// Everything that lives as long as the process. Never destroyed: the process
// ends while threads still use it.
struct LongLived {
  LongLived(Backends& backends, const StartOptions& options)
      : pending(options.data_dir, clock, random),
        storage(storage::StoreServices{options.data_dir, clock, login, pending, &workers}),
        vault(storage::VaultServices{
            options.data_dir, clock, random, workers,
            [this] {
              core::Result<storage::Settings> settings = storage.current_settings();
              return settings && settings->vault_stay_unlocked;
            },
            [this] { pending.record_pending_change(sync::FileType::Vault); },
            // Once it locks, however it locked, the pages drop what they hold
            // of the vault (its entries, a password being typed), and an
            // entry's password still on the clipboard is taken off.
            [this, app = backends.shell.handle(), &desktop = backends.desktop] {
              (void)app->emit("vault-locked", std::nullopt);
              (void)expansion::with_open_retries(
                  clock, [&] { return vault_clipboard.take_off(desktop.clipboard()); });
            }}),
        platform(commands::registry_query(backends.processes), commands::linux_query()),
        proxy_protection(storage::user_key_path()),
        proxy(options.data_dir, proxy_protection, clock),
        context{storage,
                vault,
                login,
                clock,
                random,
                workers,
                backends.shell.handle(),
                backends.desktop,
                backends.processes,
                platform,
                proxy,
                vault_clipboard},
        dispatcher(context, tasks),
        engine(backends.shell.handle(),
               EngineHostParts{backends.desktop, storage, vault, vault_clipboard, workers, clock,
                               options.data_dir, browser::AutomationEnvironment::for_user(),
                               backends.expansion_workers}) {
    context.typing_active = backends.typing_active;
    const auto proxy_url = [this] { return proxy.enabled_proxy_url(); };
    sync::SyncServices sync_services{clock, workers,  storage,   vault,
                                     login, identity, proxy_url, account::build_cloud_settings()};
    sync_services.correction = &clock;
    sync_engine = std::make_unique<sync::SyncEngine>(std::move(sync_services));
    cloud_account = std::make_unique<account::Account>(
        account::AccountServices{clock, workers, login, identity, storage, vault, proxy_url,
                                 *sync_engine, account::build_cloud_settings()});
    context.account = cloud_account.get();
    context.sync = sync_engine.get();
    engine_link = std::make_unique<commands::RunningEngineLink>(engine.engine(), engine.caret(),
                                                                engine.power_services());
    context.engine = engine_link.get();
    commands::add_all_commands(dispatcher);
    // The vault's auto-lock runs again at once when vaultStayUnlocked goes off.
    storage.add_settings_listener([this] { vault.stay_unlocked_changed(); });
  }

  core::SystemClock system_clock;
  // Every time the program writes follows the cloud service's clock once
  // sync found this one off (sync/clock_check.h).
  core::CorrectedClock clock{system_clock};
  core::SystemRandom random;
  core::ThreadExecutor workers;
  auth::LoginState login;
  sync::PendingChangeRecorder pending;
  storage::Storage storage;
  expansion::VaultPasswordOnClipboard vault_clipboard;
  storage::VaultState vault;
  // Each task command on a thread of its own: a sync pass that waits minutes
  // for the network must not hold up the other task commands.
  core::ThreadExecutor tasks;
  commands::PlatformInfo platform;
  storage::UserKeyProtection proxy_protection;
  storage::ProxyConfigStore proxy;
  commands::CommandContext context;
  commands::Dispatcher dispatcher;
  EngineHost engine;
  core::ThreadExecutor hook_thread;
  std::optional<InstanceRegistration> registration;
  std::optional<SaveHold> restart_hold;
  auth::LinuxDeviceIdentity identity;
  std::unique_ptr<sync::SyncEngine> sync_engine;
  std::unique_ptr<account::Account> cloud_account;
  std::unique_ptr<commands::RunningEngineLink> engine_link;
};

// The hook thread's event handler: every event goes through the typing engine.
keyboard::HookHandler handler(LongLived* objects) {
  return objects->engine.handler();
}

// Claims the instance registration; false when another instance took this
// launch over.
bool claim_instance(LongLived& objects, Backends& backends, const StartOptions& options) {
  if (!options.instance) return true;
  const std::shared_ptr<shell::AppHandle> app = backends.shell.handle();
  objects.registration.emplace(
      *options.instance, [&objects, &backends, &options, app](SecondLaunch launch) {
        app->post([&objects, &backends, &options, app, launch = std::move(launch)] {
          RestartParts parts{
              backends.processes, *objects.registration,
              [&objects] { return SaveHold::take(objects.storage, objects.pending); }, options.args,
              [&objects] { return objects.context.main_page.unsaved_edits.load(); }};
          if (std::optional<SaveHold> hold = on_second_instance(*app, launch, parts)) {
            objects.restart_hold = std::move(hold);
          }
        });
      });
  core::Result<InstanceRegistration::Claim> claim = objects.registration->claim();
  if (!claim) {
    core::log_err(LogTag::single_instance,
                  "Running without a single instance: " + claim.error().text());
    return true;
  }
  if (*claim == InstanceRegistration::Claim::ours) return true;
  const core::Status handed =
      hand_over(*options.instance, SecondLaunch{options.args, options.working_folder.string()},
                kHandOverTimeout);
  if (!handed) {
    core::log_err(LogTag::single_instance,
                  "Failed to hand over to the running instance: " + handed.error().text());
    end_process(1);
  }
  core::log_out(LogTag::single_instance,
                "Quillet is already running: it restarts, or first asks in its main window when "
                "an edit there is not saved");
  return false;
}

}  // namespace

void run_application(Backends& backends, const StartOptions& options) {
  auto* objects = new LongLived(backends, options);
  if (!claim_instance(*objects, backends, options)) end_process(0);
  objects->pending.tidy_interrupted_writes();

  const AppConfig config = app_config();
  if (core::Status created = backends.shell.create_windows(config.windows); !created) {
    core::log_err(LogTag::none, "Failed to run the application: " + created.error().text());
    end_process(1);
  }
  backends.shell.set_command_handler(
      [objects](shell::CommandCall& call) { return objects->dispatcher.handle(call); });
  // The vault's auto-lock, struck at once, for the tests of the pages.
  backends.shell.add_test_hook("vault-lock", [objects] { objects->vault.lock_vault(); });

  // The caps-lock indicator's cursors are put right before the hook thread can
  // replace them, at every end that runs code, and at the next start after
  // one that did not.
  objects->engine.recover_cursors_at_start();
  const auto restore_cursors = [objects] { objects->engine.restore_cursors_at_exit(); };
  if (backends.shutdown) backends.shutdown->add("caps-lock cursors", restore_cursors);
  if (backends.shutdown) {
    backends.shutdown->add("automation browsers",
                           [] { browser::BrowserProcess::end_all_running(kBrowserEndWait); });
  }
  on_uncaught_exception(restore_cursors);
  watch_fatal_signals(objects->engine.values().caps_cursor_replaced, backends.cursor_restorer);

  SetupParts parts{objects->platform,
                   profile_migration(options.data_dir, objects->clock),
                   objects->storage,
                   objects->hook_thread,
                   [&backends, objects](std::shared_ptr<shell::AppHandle> app) {
                     // Set-up has migrated legacy data and opened the stores:
                     // what the hook may swallow is read from them now.
                     objects->engine.engine().refresh_swallow_set();
                     keyboard::run_keyboard_hook(
                         std::move(app), keyboard::HookThreadParts{
                                             backends.desktop, objects->workers, handler(objects),
                                             [objects](const std::shared_ptr<shell::AppHandle>&) {
                                               objects->engine.init_caps_lock_indicator();
                                             }});
                   },
                   options.working_folder,
                   main_window_close(),
                   backends.display};
  if (std::optional<SetupFailure> failure = setup_app(backends.shell.handle(), parts)) {
    const bool error = failure->kind == SetupFailure::Kind::error;
    core::log_err(LogTag::none, (error ? "Failed to setup app: " : "") + failure->text);
    end_process(1);
  }

  const int code = backends.shell.run_main_loop();
  if (backends.shutdown) backends.shutdown->run();
  // A second launch's restart already holds the saves; the hold lasts until
  // the process ends, a relaunch included.
  std::optional<SaveHold> saves;
  if (!objects->restart_hold) saves.emplace(SaveHold::take(objects->storage, objects->pending));
  RelaunchParts relaunch{backends.processes,
                         objects->registration ? &*objects->registration : nullptr, options.args};
  end_process(finish_run({code, process_restart().requested(), objects->restart_hold.has_value()},
                         relaunch));
}

}  // namespace quillet::app
