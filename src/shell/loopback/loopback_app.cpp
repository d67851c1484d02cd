/*
 * Stands in for a desktop application: the tray, dialog answers and a log are kept in memory, and
 * dialogs are answered through the main loop. Messages for pages pass through deliver(), which
 * posts a task that calls the function given to set_deliver(). One mutex guards the log, the tray,
 * the queued file answers and that function; callbacks are copied out under it and called after it
 * is released.
 */
#include "shell/loopback/loopback_app.h"

#include <utility>

#include "core/log.h"

namespace quillet::shell::loopback {
namespace {

// The log's upper bound: entry 501 pushes out the oldest one.
constexpr std::size_t kLogLength = 500;

}  // namespace

LoopbackApp::LoopbackApp() = default;
LoopbackApp::~LoopbackApp() = default;

void LoopbackApp::set_deliver(Deliver deliver) {
  const std::lock_guard lock(mutex_);
  deliver_ = std::move(deliver);
}

void LoopbackApp::add_windows(std::span<const WindowConfig> configs) {
  for (const WindowConfig& config : configs) {
    // The label is copied into the callback, since config belongs to the caller. A focus message
    // that cannot be posted is dropped.
    add(std::make_shared<VirtualWindow>(
        config, [this](std::string action) { log_action(std::move(action)); },
        [this, label = config.label] { (void)deliver(label, R"({"t":"focus"})"); }));
  }
}

core::Status LoopbackApp::deliver(std::optional<std::string> label, std::string message) {
  if (!post([this, label = std::move(label), message = std::move(message)] {
        // The function is fetched when the task runs, not when it is posted, so clearing it also
        // silences messages still waiting in the loop.
        Deliver deliver;
        {
          const std::lock_guard lock(mutex_);
          deliver = deliver_;
        }
        if (deliver) deliver(label, message);
      })) {
    return core::Error("The application has ended");
  }
  return {};
}

core::Result<std::string> LoopbackApp::read_clipboard_text() {
  return core::Error("The loopback shell has no clipboard");
}

core::Status LoopbackApp::write_clipboard_text(std::string_view) {
  return core::Error("The loopback shell has no clipboard");
}

// Keeps the icon with its handlers for the click methods; a second call replaces the first.
core::Result<TrayPresence> LoopbackApp::set_tray(TrayIcon icon) {
  const std::lock_guard lock(mutex_);
  tray_ = std::move(icon);
  return TrayPresence::no_tray_host;
}

// No desktop shows dialogs here: messages are closed at once, confirmations
// answered with Cancel and file pickers cancelled (unless a test queued their
// answer), so nothing is changed or written without the user.
void LoopbackApp::show_message(MessageDialog, MessageClosed closed) {
  post([closed = std::move(closed)] {
    if (closed) closed();
  });
}

void LoopbackApp::ask_confirm(ConfirmDialog, ConfirmAnswered answered) {
  post([answered = std::move(answered)] {
    if (answered) answered(false);
  });
}

void LoopbackApp::pick_file_to_open(FileDialog dialog, FilePicked picked) {
  // The answer is taken now, so dialogs use the queue in the order they are asked for. An empty
  // queue and a queued nullopt both cancel, but the nullopt uses up one entry.
  std::optional<std::string> answer;
  {
    const std::lock_guard lock(mutex_);
    if (!file_answers_.empty()) {
      answer = std::move(file_answers_.front());
      file_answers_.pop_front();
    }
  }
  // Builds a text for the log: Images with png and jpg, then Text with txt, becomes
  // Images:png,jpg;Text:txt.
  std::string filters;
  for (const FileFilter& filter : dialog.filters) {
    if (!filters.empty()) filters += ';';
    filters += filter.name + ':';
    for (std::size_t i = 0; i < filter.extensions.size(); ++i) {
      filters += (i == 0 ? "" : ",") + filter.extensions[i];
    }
  }
  log_action("dialog.file(" + filters + ")");
  post([picked = std::move(picked), answer = std::move(answer)] {
    if (picked) picked(answer);
  });
}

void LoopbackApp::answer_next_file_dialog(std::optional<std::string> path) {
  const std::lock_guard lock(mutex_);
  file_answers_.push_back(std::move(path));
}

void LoopbackApp::pick_file_to_save(FileDialog dialog, FilePicked picked) {
  // Saving draws on the same answer queue and leaves the same dialog.file entry as opening.
  pick_file_to_open(std::move(dialog), std::move(picked));
}

bool LoopbackApp::post(std::function<void()> task) {
  return loop_.post(std::move(task));
}

void LoopbackApp::request_exit(int code) {
  loop_.request_exit(code);
}

int LoopbackApp::run() {
  return loop_.run();
}

// The lock must be released before log_action(), which takes the same non-recursive mutex. The id
// is passed on without looking it up in the menu, and true means only that a tray icon is set.
bool LoopbackApp::click_tray_menu(const std::string& id) {
  std::function<void(const TrayMenuEvent&)> handler;
  {
    const std::lock_guard lock(mutex_);
    if (!tray_) return false;
    handler = tray_->on_menu_event;
  }
  log_action("tray.menu(" + id + ")");
  if (handler) handler(TrayMenuEvent{id});
  return true;
}

bool LoopbackApp::click_tray_icon() {
  std::function<void(const TrayIconEvent&)> handler;
  {
    const std::lock_guard lock(mutex_);
    if (!tray_) return false;
    handler = tray_->on_icon_event;
  }
  log_action("tray.click");
  if (handler) handler(TrayIconEvent{});
  return true;
}

void LoopbackApp::log_action(std::string action) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start_)
                      .count();
  const std::lock_guard lock(mutex_);
  log_.push_back({ms, std::move(action)});
  if (log_.size() > kLogLength) log_.pop_front();
}

// Returns a copy, so the caller can read it without the lock.
std::deque<LoggedAction> LoopbackApp::action_log() const {
  const std::lock_guard lock(mutex_);
  return log_;
}

void LoopbackApp::focus_left_the_app() {
  for (const auto& window : windows()) window->lose_focus();
}

std::map<std::string, VirtualWindowState> LoopbackApp::window_states() const {
  std::map<std::string, VirtualWindowState> states;
  for (const auto& window : windows()) states[window->label()] = window->state();
  return states;
}

}  // namespace quillet::shell::loopback
