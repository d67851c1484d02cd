#include "browser/devtools_browser.h"

#include <nlohmann/json.hpp>

#include "browser/browser_process.h"
#include "browser/devtools_connection.h"

namespace quillet::browser {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// How long a browser that was asked to close gets to exit by itself.
constexpr auto close_grace = 5s;

class Browser final : public DevToolsBrowser {
 public:
  Browser(std::unique_ptr<BrowserProcess> process, std::unique_ptr<DevToolsConnection> connection,
          std::chrono::milliseconds request_timeout)
      : process_(std::move(process)),
        connection_(std::move(connection)),
        request_timeout_(request_timeout) {}

  ~Browser() override {
    connection_->close();
    process_->end(close_requested_ ? close_grace : 0ms);
  }

  core::Result<std::unique_ptr<DevToolsPage>> new_page() override {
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
  auto process =
      BrowserProcess::start(settings.executable, settings.arguments, settings.launch_timeout);
  if (!process) return process.error();
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started_at);
  const auto left = std::max(settings.launch_timeout - spent, 1ms);
  auto connection = DevToolsConnection::open((*process)->devtools_url(), left);
  if (!connection) return connection.error();  // the process ends with its owner
  return std::unique_ptr<DevToolsBrowser>(std::make_unique<Browser>(
      std::move(*process), std::move(*connection), settings.request_timeout));
}

}  // namespace quillet::browser
