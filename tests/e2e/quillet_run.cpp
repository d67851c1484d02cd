/*
 * Prepares a temporary home folder, writes a test's entries into it through the storage library's
 * own stores, then runs the program on it as a child process and follows what it writes. The
 * constructor creates the folders and stores, the adding methods change them, and start() launches
 * the child with an environment that points at the same folders. From then on start(),
 * wait_for_line() and drain() take from one output stream and collect it in seen_, so text that
 * one of them has taken does not come to another.
 */
#include "quillet_run.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include "storage/support/storage_fixture.h"
#include "support/desktop_session.h"

namespace quillet::testing_support {
namespace {

// Static, so that the reference handed to the recorder outlives the QuilletRun that uses it.
core::SystemRandom& random_source() {
  static core::SystemRandom random;
  return random;
}

}  // namespace

QuilletRun::QuilletRun() {
  const std::filesystem::path data = root_.path() / "quillet";
  std::filesystem::create_directories(data);
  // create_directories leaves the mode to the umask; a runtime folder has to be its owner's alone,
  // so the mode is set separately.
  std::filesystem::create_directories(root_.path() / "run");
  ::chmod((root_.path() / "run").c_str(), 0700);
  // The recorder comes first because the storage is built with a reference to it. The member order
  // in the class matters for the same reason: the storage is destroyed before the recorder.
  pending_ = std::make_unique<sync::PendingChangeRecorder>(data, clock_, random_source());
  storage_ =
      std::make_unique<storage::Storage>(storage::StoreServices{data, clock_, login_, *pending_});
}

// -1 while there is no child. Check for it before passing the result to kill(), which takes -1 as
// every process the caller may signal.
int QuilletRun::pid() const {
  return process_ ? process_->pid() : -1;
}

storage::Storage& QuilletRun::storage() {
  return *storage_;
}

// The id is made from the abbreviation ("sig" gives "id-sig"), so use an abbreviation once per
// kind of entry. A failed ASSERT_TRUE leaves only this method: the test goes on unless it checks
// HasFatalFailure().
void QuilletRun::add_snippet(const std::string& abbreviation, const std::string& content,
                             bool rich_text) {
  storage::Snippet snippet = make_snippet("id-" + abbreviation, abbreviation);
  snippet.content = content;
  snippet.is_rich_text = rich_text;
  ASSERT_TRUE(storage()
                  .snippets_store()
                  .change([&](storage::SnippetData& root) { root.snippets.push_back(snippet); })
                  .ok());
}

void QuilletRun::add_template(const std::string& abbreviation,
                              const clipboard::ClipboardData& data) {
  storage::Template entry;
  entry.id = "template-" + abbreviation;
  entry.name = abbreviation;
  entry.abbreviation = abbreviation;
  entry.clipboard_data = data;
  entry.created_at = entry.updated_at = "2026-01-01T00:00:00+00:00";
  ASSERT_TRUE(storage()
                  .templates_store()
                  .change([&](storage::TemplateData& root) { root.templates.push_back(entry); })
                  .ok());
}

void QuilletRun::add_power_snippet(const std::string& abbreviation,
                                   std::vector<storage::PowerElement> elements) {
  storage::PowerSnippet snippet;
  snippet.id = "power-" + abbreviation;
  snippet.abbreviation = abbreviation;
  snippet.elements = std::move(elements);
  snippet.created_at = snippet.updated_at = "2026-01-01T00:00:00+00:00";
  ASSERT_TRUE(
      storage()
          .power_snippets_store()
          .change([&](storage::PowerSnippetData& root) { root.snippets.push_back(snippet); })
          .ok());
}

void QuilletRun::set_environment(const std::string& name, const std::string& value) {
  environment_[name] = value;
}

// The settings are part of the snippets store's root object, so they are changed through that
// store.
void QuilletRun::change_settings(const std::function<void(storage::Settings&)>& change) {
  ASSERT_TRUE(storage()
                  .snippets_store()
                  .change([&](storage::SnippetData& root) { change(root.settings); })
                  .ok());
}

// The test's own variables are copied first and the fixed ones assigned over them: a HOME given to
// set_environment() is still replaced by the temporary folder.
Environment QuilletRun::environment(const std::string& display) const {
  const std::string root = root_.path().string();
  Environment environment = environment_;
  environment.insert_or_assign("DISPLAY", display);
  environment.insert_or_assign("HOME", root);
  environment.insert_or_assign("XDG_DATA_HOME", root);
  environment.insert_or_assign("XDG_RUNTIME_DIR", root + "/run");
  environment.insert_or_assign("XDG_CACHE_HOME", root + "/cache");
  // Keeps a sanitized build from looking for leaks at its exit, which could change the exit status
  // a test checks.
  environment.insert_or_assign("ASAN_OPTIONS", "detect_leaks=0");
  return environment;
}

bool QuilletRun::start(const std::string& display, std::string& error) {
  if (program_.empty()) {
    const std::optional<std::string> program = release_program(error);
    if (!program) return false;
    program_ = *program;
  }
  seen_.clear();
  errors_.clear();
  ChildOptions child{.environment = environment(display), .capture_output = true};
  if (keep_errors_) child.pipe_to_descriptor = 2;
  // The new child is launched before the assignment destroys the earlier ChildProcess, so an
  // earlier run should have ended before a second start.
  process_ = ChildProcess::start({program_}, child);
  if (!process_) {
    error = "the program could not be started";
    return false;
  }
  // Generous: the program first creates its five web views, and a loaded
  // machine running sanitized builds side by side is slow at that.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::optional<std::string> line = process_->read_line(std::chrono::seconds(1));
    if (!line) continue;
    seen_ += *line + "\n";
    if (line->find("Keyboard grabs in place") != std::string::npos) {
      // The window gets only what is left of the 90 seconds: when the line comes after 30, 60
      // remain.
      return wait_for_main_window(display, deadline - std::chrono::steady_clock::now(), error);
    }
  }
  error = "the program did not start its keyboard listener; it wrote:\n" + seen_;
  return false;
}

bool QuilletRun::wait_for_main_window(const std::string& display,
                                      std::chrono::steady_clock::duration limit,
                                      std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
  };
  // The visible windows with this title, and those of the program's own class
  // (an X system tray shows the tray icon under the same title, in a window
  // of another class): the main window is in both. xdotool ends on an X error
  // when a window it looks at goes away meanwhile, as the program's windows
  // may while it starts: then it is asked again.
  const auto windows = [&](const char* criterion, const char* pattern) {
    const CommandResult found =
        run_command({"xdotool", "search", "--onlyvisible", criterion, pattern},
                    {.environment = {{"DISPLAY", display}}}, left());
    // A failed search counts as no windows, so the caller's loop simply tries again.
    std::set<std::string> ids;
    std::istringstream lines(found.status == 0 ? found.output : "");
    for (std::string id; lines >> id;) ids.insert(id);
    return ids;
  };
  while (std::chrono::steady_clock::now() < deadline) {
    const std::set<std::string> titled = windows("--name", "^Varnel Quillet$");
    const std::set<std::string> own = windows("--classname", "^quillet$");
    // One id in both sets is enough: with {10, 20} titled and {20, 30} of the class, window 20
    // ends the wait.
    if (std::any_of(titled.begin(), titled.end(),
                    [&](const std::string& id) { return own.contains(id); })) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Nothing reads the output during this wait, so seen_ ends with the line about the keyboard
  // grabs.
  error = "the program's main window did not show; it wrote:\n" + seen_;
  return false;
}

// The signal goes to the child alone, not to its group. process_ is kept, so output() can still be
// asked for the rest afterwards.
std::optional<int> QuilletRun::end(int signal, std::chrono::milliseconds limit) {
  if (!process_) return std::nullopt;
  ::kill(process_->pid(), signal);
  return process_->wait(limit);
}

std::optional<int> QuilletRun::wait_for_end(std::chrono::milliseconds limit) {
  if (!process_) return std::nullopt;
  return process_->wait(limit);
}

// Lines passed over on the way go to seen_ and are not searched again: if the program writes A and
// then B, waiting for B and then for A finds only B. Wait for lines in the order they are written.
std::optional<std::string> QuilletRun::wait_for_line(const std::string& part,
                                                     std::chrono::milliseconds limit) {
  if (!process_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::optional<std::string> line = process_->read_line(std::chrono::milliseconds(100));
    if (!line) {
      // At the end of the output nothing waits: do not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    seen_ += *line + "\n";
    if (line->find(part) != std::string::npos) return line;
  }
  return std::nullopt;
}

void QuilletRun::drain() {
  if (!process_) return;
  // Added as raw text, so wait_for_line() does not find a line taken here. The call to errors()
  // after it is for its side effect, emptying the other pipe into errors_.
  seen_ += process_->read_all_output(std::chrono::milliseconds(20));
  (void)errors();
}

std::string QuilletRun::errors() {
  if (!process_) return errors_;
  // Reads until 5 ms pass with nothing new; text that comes later is added by the next call.
  for (std::string part;
       !(part = process_->read_from_pipe(std::chrono::milliseconds(5))).empty();) {
    errors_ += part;
  }
  return errors_;
}

// Unlike drain(), this does not add what it reads to seen_, so keep the returned text if it is
// needed again.
std::string QuilletRun::output(std::chrono::milliseconds limit) {
  if (!process_) return seen_;
  return seen_ + process_->read_all_output(limit);
}

}  // namespace quillet::testing_support
