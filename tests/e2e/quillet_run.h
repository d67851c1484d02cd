// The real program (the release build's) on a test's X server: its data
// folder (with the entries a test puts there before the start), its runtime
// and cache folders, and its process, ended with its group when the object
// ends. It can be started again on the same folders after it ended.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bookkeeping/login_state.h"
#include "bookkeeping/pending_changes.h"
#include "core/clock.h"
#include "storage/power_element.h"
#include "storage/storage.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace quillet::testing_support {

class QuilletRun {
 public:
  QuilletRun();
  // Adds a snippet to the data folder; before `start`.
  void add_snippet(const std::string& abbreviation, const std::string& content,
                   bool rich_text = false);
  void add_template(const std::string& abbreviation, const clipboard::ClipboardData& data);
  void add_power_snippet(const std::string& abbreviation,
                         std::vector<storage::PowerElement> elements);
  void change_settings(const std::function<void(storage::Settings&)>& change);
  // Runs the program at `path` in place of the release build's (the sanitizer
  // build a soak runs, or another build a benchmark measures); before `start`.
  void use_program(std::string path) { program_ = std::move(path); }
  // Sets a variable of the program's environment, beyond those of the test
  // and the folders; before `start`.
  void set_environment(const std::string& name, const std::string& value);
  // Keeps its standard error (`errors()`) instead of passing it on; before `start`.
  void keep_errors() { keep_errors_ = true; }
  // The folder that holds the program's home, data, runtime and cache
  // ("cache") folders, for the files a test adds.
  const std::filesystem::path& root() const { return root_.path(); }
  // Starts the program on the display and waits until its keyboard listener
  // runs with its grabs in place and its main window has shown itself (which
  // takes the focus: give it back to the client after); false (with the
  // reason in `error`) when it does not come up. When no process was started,
  // the calls below that read or end it answer at once with nothing.
  bool start(const std::string& display, std::string& error);
  // The environment the program runs with.
  Environment environment(const std::string& display) const;
  // Its data and runtime folders.
  std::filesystem::path data_folder() const { return root_.path() / "quillet"; }
  std::filesystem::path runtime_folder() const { return root_.path() / "run"; }
  // Sends the signal and waits for the exit; the exit status.
  std::optional<int> end(int signal, std::chrono::milliseconds limit);
  // Waits at most `limit` for the program to end by itself; the exit status,
  // or nothing while it runs. A copy it started in its place (a restart)
  // writes to the same output and ends with it when this object ends.
  std::optional<int> wait_for_end(std::chrono::milliseconds limit);
  // The next line of standard output that holds `part`, waiting at most `limit`.
  std::optional<std::string> wait_for_line(const std::string& part,
                                           std::chrono::milliseconds limit);
  // Takes what the program has written so far, so that it never waits on a
  // full pipe; for a test that waits for no line for a while.
  void drain();
  // Standard error so far, when it is kept.
  std::string errors();
  // Standard output so far and until the program ends.
  std::string output(std::chrono::milliseconds limit);
  // The program's process (its id), once started.
  int pid() const;
  // The program's stores, for the entries a test adds before `start`.
  storage::Storage& storage();

 private:
  // Waits until the main window is visible, at most `limit`.
  bool wait_for_main_window(const std::string& display, std::chrono::steady_clock::duration limit,
                            std::string& error);

  TempDir root_;
  std::map<std::string, std::string> environment_;
  core::SystemClock clock_;
  auth::LoginState login_;
  std::unique_ptr<sync::PendingChangeRecorder> pending_;
  std::unique_ptr<storage::Storage> storage_;
  std::unique_ptr<ChildProcess> process_;
  std::string seen_;
  std::string errors_;
  bool keep_errors_ = false;
  std::string program_;
};

}  // namespace quillet::testing_support
