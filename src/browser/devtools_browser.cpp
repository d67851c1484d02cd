/*
 * Starts a browser process, connects to it over its pipe and hands out pages as new targets.
 * launch starts the process, opens the connection on its pipe ends and sends a first command; the
 * Browser object is made only once that command is answered, and it then owns both process and
 * connection. Pages get a reference to that connection, so they must be destroyed before their
 * browser. A request to close is remembered, because it decides how long the process gets to exit
 * by itself when the browser is destroyed.
 */
#include "browser/devtools_browser.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "browser/browser_process.h"
#include "browser/devtools_connection.h"

namespace quillet::browser {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// How long a browser that was asked to close gets to exit by itself.
constexpr auto close_grace = 5s;
// How long the output of a browser that ended at its start may take to end.
constexpr auto explanation_wait = 5s;

// Whole seconds are shown as seconds, anything else in milliseconds: 20000 ms gives "20 s", 1500
// ms gives "1500 ms".
std::string duration_text(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return fmt::format("{} s", duration.count() / 1000);
  return fmt::format("{} ms", duration.count());
}

// The browser is up once it answers on its pipe.
core::Status wait_until_answering(BrowserProcess& process, DevToolsConnection& connection,
                                  core::MonotonicTime started_at,
                                  std::chrono::milliseconds timeout) {
  // Counted from before the process was started, so the time spent starting it uses up part of the
  // timeout.
  const core::MonotonicTime until = core::deadline_after(started_at, timeout);
  auto version = connection.call("Browser.getVersion", json::object(), "", until);
  if (version) return {};
  // Checked before the deadline, so that a browser that ended is reported as ended, with its own
  // explanation, even if the time has run out too. Waiting for that explanation can add up to
  // explanation_wait to the launch timeout.
  if (!connection.is_open()) {
    std::string text = "the browser ended before it answered on its DevTools pipe";
    const std::string reason = process.ending_explanation(explanation_wait);
    if (!reason.empty()) text += ": " + reason;
    return core::Error(std::move(text));
  }
  if (std::chrono::steady_clock::now() >= until) {
    return core::Error("the browser did not answer on its DevTools pipe within " +
                       duration_text(timeout));
  }
  // The connection is open and time is left, so the browser did answer, but with an error.
  return version.error();
}

class Browser final : public DevToolsBrowser {
 public:
  Browser(std::unique_ptr<BrowserProcess> process, std::unique_ptr<DevToolsConnection> connection,
          std::chrono::milliseconds request_timeout)
      : process_(std::move(process)),
        connection_(std::move(connection)),
        request_timeout_(request_timeout) {}

  // The connection closes first, which also fails commands still waiting on it. Without a close
  // request there is nothing to wait for, so the grace is zero.
  ~Browser() override {
    connection_->close();
    process_->end(close_requested_ ? close_grace : 0ms);
  }

  core::Result<std::unique_ptr<DevToolsPage>> new_page() override {
    // Tells of every target that is destroyed, the page among them.
    if (auto discovering =
            connection_->call("Target.setDiscoverTargets", {{"discover", true}}, "", deadline());
        !discovering) {
      return discovering.error();
    }
    // Discovery is switched on before the target exists, so that its destruction is reported
    // however early it comes.
    auto created =
        connection_->call("Target.createTarget", {{"url", "about:blank"}}, "", deadline());
    if (!created) return created.error();
    const auto target = created->find("targetId");
    if (target == created->end() || !target->is_string()) {
      return core::Error("unexpected reply to Target.createTarget");
    }
    return DevToolsPage::attach(*connection_, target->get<std::string>(), request_timeout_);
  }

  core::Status close() override {
    // Set before the command is sent: even if the reply is lost or times out, the browser may be
    // closing and gets its grace.
    close_requested_ = true;
    auto closed = connection_->call("Browser.close", json::object(), "", deadline());
    if (!closed) return closed.error();
    return {};
  }

 private:
  core::MonotonicTime deadline() const {
    return core::deadline_after(std::chrono::steady_clock::now(), request_timeout_);
  }

  std::unique_ptr<BrowserProcess> process_;
  std::unique_ptr<DevToolsConnection> connection_;
  const std::chrono::milliseconds request_timeout_;
  bool close_requested_ = false;
};

}  // namespace

core::Result<std::unique_ptr<DevToolsBrowser>> DevToolsBrowser::launch(
    const LaunchSettings& settings) {
  const auto started_at = std::chrono::steady_clock::now();
  auto started = BrowserProcess::start(settings.executable, settings.arguments);
  if (!started) return started.error();
  auto connection =
      DevToolsConnection::open(std::move(started->to_browser), std::move(started->from_browser));
  if (!connection) return connection.error();  // the process ends with its owner
  // On failure the locals are destroyed in reverse order, the connection before the process, as in
  // ~Browser.
  if (auto up = wait_until_answering(*started->process, **connection, started_at,
                                     settings.launch_timeout);
      !up) {
    return up.error();
  }
  return std::unique_ptr<DevToolsBrowser>(std::make_unique<Browser>(
      std::move(started->process), std::move(*connection), settings.request_timeout));
}

}  // namespace quillet::browser
