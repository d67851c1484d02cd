// Browser actions against a hostile browser: the input is a browser
// configuration and then, cut at NUL bytes, the browser's side: each piece
// answers the next command (a JSON result, or anything else for an error),
// and a piece that starts with '@' is an event ({"method", "params",
// "sessionId"}) handed to the listeners first. Once the pieces run out the
// connection has ended. Every action of the configuration runs against the
// page, as a run does, until one fails.
//
// Delays and waits are cut short and screenshots go to a temporary folder,
// so that an input neither stalls the fuzzer nor writes where it names.
#include "browser/browser_actions.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "browser/devtools_page.h"
#include "core/clock.h"
#include "core/record.h"
#include "fuzz_target.h"
#include "storage/browser_config.h"

namespace {

using namespace quillet;
using nlohmann::json;

class ScriptedBrowser final : public browser::DevToolsConnection {
 public:
  explicit ScriptedBrowser(std::vector<std::string_view> answers) : answers_(std::move(answers)) {}

  core::Result<json> call(std::string_view, const json&, const std::string& session_id,
                          core::MonotonicTime) override {
    {
      std::lock_guard lock(failed_mutex_);
      if (auto failed = failed_sessions_.find(session_id); failed != failed_sessions_.end()) {
        return core::Error(failed->second);
      }
    }
    while (next_ < answers_.size() && answers_[next_].starts_with('@')) {
      const json event = json::parse(answers_[next_++].substr(1), nullptr, false);
      if (!event.is_object()) continue;
      const std::string method = event.value("method", json()).is_string()
                                     ? event["method"].get<std::string>()
                                     : std::string();
      const std::string session = event.value("sessionId", json()).is_string()
                                      ? event["sessionId"].get<std::string>()
                                      : std::string();
      const json params = event.value("params", json::object());
      std::lock_guard lock(mutex_);
      for (const auto& [_, listener] : listeners_) listener(method, params, session);
    }
    if (next_ >= answers_.size()) return core::Error("Connection closed: lost");
    const json result = json::parse(answers_[next_++], nullptr, false);
    if (result.is_discarded()) return core::Error("the browser refused");
    return result;
  }

  ListenerId listen(Listener listener) override {
    std::lock_guard lock(mutex_);
    listeners_.emplace(++last_, std::move(listener));
    return last_;
  }
  void unlisten(ListenerId id) override {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
  }
  // Called by listeners too, while `mutex_` is held.
  void fail_session(const std::string& session_id, std::string reason) override {
    std::lock_guard lock(failed_mutex_);
    failed_sessions_.emplace(session_id, std::move(reason));
  }
  bool is_open() override { return next_ < answers_.size(); }
  void close() override { next_ = answers_.size(); }

 private:
  std::vector<std::string_view> answers_;
  std::size_t next_ = 0;
  std::mutex mutex_;
  std::map<ListenerId, Listener> listeners_;
  ListenerId last_ = 0;
  std::mutex failed_mutex_;
  std::map<std::string, std::string> failed_sessions_;
};

// Keeps an action from sleeping or waiting long, and from writing a file
// outside the temporary folder.
void tame(storage::BrowserAction& action) {
  namespace actions = storage::browser;
  if (auto* delay = std::get_if<actions::Delay>(&action.action)) delay->ms = 0;
  if (auto* wait = std::get_if<actions::WaitFor>(&action.action)) {
    wait->timeout_ms = std::min<std::uint64_t>(wait->timeout_ms, 5);
  }
  if (auto* shot = std::get_if<actions::Screenshot>(&action.action); shot && shot->path) {
    shot->path = (fuzz::scratch_dir() / "shot.png").string();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono;
  fuzz::clear_scratch();
  std::vector<std::string_view> texts = fuzz::pieces(fuzz::as_text(data, size), 64);
  auto config = core::parse_record<storage::BrowserConfig>(texts[0]);
  if (!config) return 0;
  texts.erase(texts.begin());

  ScriptedBrowser connection(std::move(texts));
  auto page = browser::DevToolsPage::attach(connection, "target", milliseconds(20));
  if (!page) return 0;
  core::VirtualClock clock(sys_days(2026y / 3 / 9));
  const browser::ActionContext context{fuzz::scratch_dir(), clock};
  browser::AutomationResult result;
  for (storage::BrowserAction& action : config->actions) {
    tame(action);
    if (!browser::execute_browser_action(**page, action, result, context)) break;
  }
  return 0;
}
