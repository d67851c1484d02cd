/*
 * Drives one page through its own DevTools session: finding elements, mouse and keyboard input,
 * scripts, navigation and screenshots. attach must succeed first, as it obtains the session id
 * that command adds to every later request. Callers block in command or wait_for_navigation, while
 * on_event, on the connection's thread, records loaded documents and the reason the page stopped
 * answering; mutex_ guards what the two sides share. The first failure is final: it is kept for
 * failure() and passed to the connection, which then fails the session's waiting and later
 * commands at once.
 */
#include "browser/devtools_page.h"

#include <fmt/format.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "browser/key_definitions.h"
#include "browser/page_scripts.h"
#include "core/crypto/base64.h"
#include "core/unicode.h"

namespace quillet::browser {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The longest wait_for_navigation sleeps before it checks the connection again.
constexpr auto load_poll = 100ms;
constexpr std::string_view kClosed = "the page was closed";
// The part of a dialog's message that its failure text quotes.
constexpr std::size_t max_dialog_message = 200;
constexpr int viewport_width = 800;
constexpr int viewport_height = 600;

core::MonotonicTime now() {
  return std::chrono::steady_clock::now();
}

// A member of a reply, or null when the reply is not an object or lacks it.
const json& member(const json& object, std::string_view key) {
  // Static, so that the returned reference stays valid. Lookups can be chained, since a member of
  // null is null again; otherwise the result points into `object`, which must outlive it.
  static const json none;
  if (!object.is_object()) return none;
  const auto found = object.find(key);
  return found == object.end() ? none : *found;
}

// None both when the member is missing and when it is not a string.
std::optional<std::string> string_at(const json& object, std::string_view key) {
  const json& value = member(object, key);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

core::Error malformed(std::string_view method) {
  return core::Error(fmt::format("unexpected reply to {}", method));
}

std::string first_line(const std::string& text) {
  // Without a line break, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\n'));
}

// "Uncaught Error: boom" from a thrown exception's details.
std::string exception_text(const json& details) {
  std::string text = string_at(details, "text").value_or("Uncaught");
  const json& exception = member(details, "exception");
  // Only the first line of the description is used, which leaves out a stack trace below it.
  if (auto description = string_at(exception, "description")) {
    text += " " + first_line(*description);
  } else if (const json& value = member(exception, "value"); !value.is_null()) {
    // A thrown value without a description is shown itself: the string "no" gives "Uncaught no",
    // other values appear as JSON.
    text += " " + (value.is_string() ? value.get<std::string>()
                                     : value.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  return text;
}

// The value of a Runtime call's reply: none when undefined or not
// serialisable by value; the exception when the script threw.
core::Result<std::optional<json>> remote_value(const json& reply) {
  // Checked before the result, because a reply about a thrown exception can carry a result as
  // well.
  if (const json& details = member(reply, "exceptionDetails"); !details.is_null()) {
    return core::Error(exception_text(details));
  }
  const json& object = member(reply, "result");
  // A script that gives null yields an optional holding JSON null, which is not the same as no
  // value.
  if (object.is_object() && object.contains("value")) return std::optional<json>(object["value"]);
  return std::optional<json>();
}

// The centre of the first quad that has an area.
std::optional<std::pair<double, double>> quad_centre(const json& quads) {
  if (!quads.is_array()) return std::nullopt;
  for (const auto& quad : quads) {
    // A quad is four corners as x, y pairs, eight numbers in all; one of another shape is skipped.
    if (!quad.is_array() || quad.size() != 8) continue;
    double x[4], y[4];
    bool numbers = true;
    for (int i = 0; i < 4; ++i) {
      numbers = numbers && quad[2 * i].is_number() && quad[2 * i + 1].is_number();
      if (!numbers) break;
      x[i] = quad[2 * i].get<double>();
      y[i] = quad[2 * i + 1].get<double>();
    }
    if (!numbers) continue;
    double area = 0;
    // The shoelace sum gives twice the signed area. For corners (0,0), (10,0), (10,20), (0,20) it
    // is 400, so the area is 200 and the centre (5,10). abs makes the direction of the corners
    // irrelevant.
    for (int i = 0; i < 4; ++i) area += x[i] * y[(i + 1) % 4] - x[(i + 1) % 4] * y[i];
    // Below one square pixel there is nothing to aim at, so the next quad is tried.
    if (std::abs(area) / 2 < 1) continue;
    return std::pair{(x[0] + x[1] + x[2] + x[3]) / 4, (y[0] + y[1] + y[2] + y[3]) / 4};
  }
  return std::nullopt;
}

// Public methods run on the caller's thread, on_event and the fail methods on the connection's.
// The object must stay at its address while it listens, since the listener captures it.
class Page final : public DevToolsPage {
 public:
  Page(DevToolsConnection& connection, std::string target_id,
       std::chrono::milliseconds request_timeout)
      : connection_(connection),
        target_id_(std::move(target_id)),
        request_timeout_(request_timeout) {}

  ~Page() override {
    // unlisten returns only when the listener is no longer running, so no event can reach members
    // that are being destroyed.
    if (listener_) connection_.unlisten(*listener_);
  }

  core::Status attach() {
    // Listening starts before attaching, so that a target destroyed in the meantime is still
    // noticed.
    listener_ = connection_.listen(
        [this](const std::string& method, const json& params, const std::string& session) {
          on_event(method, params, session);
        });
    // Flat mode lets the page's messages travel on this same connection, marked with the session
    // id. The command itself goes to the browser, without a session.
    auto attached = connection_.call("Target.attachToTarget",
                                     {{"targetId", target_id_}, {"flatten", true}}, "", deadline());
    if (!attached) return attached.error();
    auto session = string_at(*attached, "sessionId");
    if (!session) return malformed("Target.attachToTarget");
    {
      // on_event may already be running on the connection's thread and compares against this id.
      std::lock_guard lock(mutex_);
      session_id_ = std::move(*session);
    }
    // These go to the page's session, so they must follow the assignment above. Without the first
    // two, wait_for_navigation would get no load events.
    for (const auto& [method, params] : std::initializer_list<std::pair<const char*, json>>{
             {"Page.enable", json::object()},
             {"Page.setLifecycleEventsEnabled", {{"enabled", true}}},
             {"Emulation.setDeviceMetricsOverride",
              {{"width", viewport_width},
               {"height", viewport_height},
               {"deviceScaleFactor", 0},
               {"mobile", false}}},
         }) {
      if (auto done = command(method, params); !done) return done.error();
    }
    return {};
  }

  core::Result<Element> find_element(std::string_view selector,
                                     core::MonotonicTime until) override {
    // Only the root's node id is needed, as the starting point for the query, so no children are
    // asked for.
    auto document = command("DOM.getDocument", {{"depth", 0}}, until);
    if (!document) return document.error();
    const json& root = member(member(*document, "root"), "nodeId");
    if (!root.is_number_integer()) return malformed("DOM.getDocument");
    auto found = command("DOM.querySelector",
                         {{"nodeId", root}, {"selector", std::string(selector)}}, until);
    if (!found) return found.error();
    const json& node = member(*found, "nodeId");
    if (!node.is_number_integer()) return malformed("DOM.querySelector");
    // The protocol answers a selector without a match with node id 0, not with an error.
    if (node.get<std::int64_t>() == 0) return core::Error("no element matches the selector");
    // Scripts and box queries here address an element by a remote object id, so the node id is
    // turned into one. The browser keeps that object until release.
    auto resolved = command("DOM.resolveNode", {{"nodeId", node}}, until);
    if (!resolved) return resolved.error();
    auto object_id = string_at(member(*resolved, "object"), "objectId");
    if (!object_id) return malformed("DOM.resolveNode");
    return Element{std::move(*object_id)};
  }

  // Waits for the reply like other commands, but drops the outcome, as there is no status to
  // return it in.
  void release(const Element& element) override {
    (void)command("Runtime.releaseObject", {{"objectId", element.object_id}});
  }

  core::Status click(const Element& element) override {
    // The element must have a visible box after scrolling; otherwise no mouse event is sent.
    auto point = scroll_to_centre(element);
    if (!point) return point.error();
    const auto [x, y] = *point;
    // The pointer moves there first, as a real mouse would, so the page sees it arrive before the
    // press. The first event that fails ends the sequence.
    for (const json& event : {
             json{{"type", "mouseMoved"}, {"x", x}, {"y", y}},
             json{{"type", "mousePressed"},
                  {"x", x},
                  {"y", y},
                  {"button", "left"},
                  {"clickCount", 1}},
             json{{"type", "mouseReleased"},
                  {"x", x},
                  {"y", y},
                  {"button", "left"},
                  {"clickCount", 1}},
         }) {
      if (auto sent = command("Input.dispatchMouseEvent", event); !sent) return sent.error();
    }
    return {};
  }

  core::Status hover(const Element& element) override {
    auto point = scroll_to_centre(element);
    if (!point) return point.error();
    auto moved = command("Input.dispatchMouseEvent",
                         {{"type", "mouseMoved"}, {"x", point->first}, {"y", point->second}});
    if (!moved) return moved.error();
    return {};
  }

  core::Status focus(const Element& element) override {
    // Only a thrown exception or a failed command matters; the function's value is ignored.
    auto done = call_function(element, focus_function);
    if (!done) return done.error();
    return {};
  }

  core::Result<std::optional<json>> call_function(const Element& element,
                                                  std::string_view function) override {
    // A promise is awaited and its outcome returned. The value comes back as JSON, not as a handle
    // that would need releasing.
    auto reply = command("Runtime.callFunctionOn", {{"objectId", element.object_id},
                                                    {"functionDeclaration", std::string(function)},
                                                    {"returnByValue", true},
                                                    {"awaitPromise", true}});
    if (!reply) return reply.error();
    return remote_value(*reply);
  }

  core::Status dispatch_key_event(const json& params) override {
    auto sent = command("Input.dispatchKeyEvent", params);
    if (!sent) return sent.error();
    return {};
  }

  core::Status type_text(std::string_view text) override {
    std::size_t at = 0;
    // Goes one Unicode character at a time and advances by its length in bytes, so a two-byte "é"
    // moves `at` by 2.
    while (const auto scalar = core::scalar_at(text, at)) {
      const KeyDefinition* key = key_for_char(scalar->value);
      // Characters before this one have already been typed and stay in the page.
      if (!key) {
        return core::Error(
            fmt::format("no key on the US keyboard types '{}'", text.substr(at, scalar->length)));
      }
      if (auto down = dispatch_key_event(key_down_event(*key)); !down) return down;
      if (auto up = dispatch_key_event(key_up_event(*key)); !up) return up;
      at += scalar->length;
    }
    return {};
  }

  core::Result<std::optional<json>> evaluate(std::string_view script) override {
    auto reply = command("Runtime.evaluate", {{"expression", evaluation_expression(script)},
                                              {"returnByValue", true},
                                              {"awaitPromise", true}});
    if (!reply) return reply.error();
    return remote_value(*reply);
  }

  core::Status navigate(const std::string& url) override {
    auto reply = command("Page.navigate", {{"url", url}});
    if (!reply) return reply.error();
    // A navigation that fails, for instance on an unknown host, is still a successful reply; the
    // failure is in its errorText.
    if (auto error = string_at(*reply, "errorText"); error && !error->empty()) {
      return core::Error(*error);
    }
    std::lock_guard lock(mutex_);
    // No loader id means that no new document is being loaded, as when only the fragment changes;
    // the empty string then makes wait_for_navigation return at once. The load event may already
    // have come, which is why loaded_ keeps every loader id seen.
    awaited_loader_ = string_at(*reply, "loaderId").value_or("");
    return {};
  }

  core::Status wait_for_navigation() override {
    const core::MonotonicTime until = deadline();
    std::unique_lock lock(mutex_);
    if (awaited_loader_.empty()) return {};  // nothing loading, or within the same document
    // Checked before the failures, so a document that did load counts as loaded even if the page
    // failed afterwards.
    while (!loaded_.contains(awaited_loader_)) {
      if (failure_) return core::Error(*failure_);
      if (!connection_.is_open()) return core::Error("the connection to the browser was lost");
      if (now() >= until) {
        return core::Error(fmt::format(
            "the page did not finish loading within {} s",
            std::chrono::duration_cast<std::chrono::seconds>(request_timeout_).count()));
      }
      // Events of the page notify changed_, but a lost connection does not, so the wait is cut
      // into steps of load_poll to check is_open. With 30 ms left until the deadline, it waits
      // only those 30 ms.
      changed_.wait_until(lock, core::earlier(now() + load_poll, until));
    }
    return {};
  }

  core::Result<std::vector<std::uint8_t>> screenshot() override {
    // Brings the page to the front before the capture. It names the target and goes to the
    // browser, so it carries no session.
    auto activated =
        connection_.call("Target.activateTarget", {{"targetId", target_id_}}, "", deadline());
    if (!activated) return activated.error();
    auto reply = command("Page.captureScreenshot", {{"format", "png"}});
    if (!reply) return reply.error();
    auto data = string_at(*reply, "data");
    if (!data) return malformed("Page.captureScreenshot");
    return crypto::base64_decode(*data);
  }

  std::optional<core::Error> failure() override {
    std::lock_guard lock(mutex_);
    if (!failure_) return std::nullopt;
    // A copy, since the lock is released on return.
    return core::Error(*failure_);
  }

 private:
  core::MonotonicTime deadline() const { return core::deadline_after(now(), request_timeout_); }

  core::Result<json> command(std::string_view method, const json& params,
                             core::MonotonicTime until = core::no_deadline) {
    std::string session;
    {
      // The id is copied and the lock released before the call: call blocks, and on_event needs
      // mutex_ to record a failure meanwhile.
      std::lock_guard lock(mutex_);
      session = session_id_;
    }
    // The nearer limit wins: with a request timeout of 30 s and an `until` 5 s away, the command
    // gets 5 s.
    return connection_.call(method, params, session, core::earlier(deadline(), until));
  }

  core::Result<std::pair<double, double>> scroll_to_centre(const Element& element) {
    // Must come before the quads are read: their coordinates are relative to the viewport and
    // change with scrolling.
    if (auto scrolled = call_function(element, scroll_into_view_function); !scrolled) {
      return scrolled.error();
    }
    auto quads = command("DOM.getContentQuads", {{"objectId", element.object_id}});
    if (!quads) return quads.error();
    auto centre = quad_centre(member(*quads, "quads"));
    if (!centre) return core::Error("the element has no visible box");
    return *centre;
  }

  // On the connection's thread.
  void on_event(const std::string& method, const json& params, const std::string& session) {
    if (method == "Page.lifecycleEvent") {
      // Other lifecycle stages are ignored; only "load" ends a wait for navigation.
      if (string_at(params, "name") != "load") return;
      auto loader = string_at(params, "loaderId");
      if (!loader) return;
      std::lock_guard lock(mutex_);
      // Until attach has stored the session id it is empty, and an event without a session would
      // match it; the first test rules that out.
      if (session.empty() || session != session_id_) return;
      loaded_.insert(std::move(*loader));
      changed_.notify_all();
    } else if (method == "Inspector.targetCrashed") {
      fail(session, "the page crashed");
    } else if (method == "Page.javascriptDialogOpening") {
      // An open dialog blocks the page's scripts, so commands could hang until their deadlines. It
      // counts as a final failure of the page instead.
      fail(session, dialog_text(params));
    } else if (method == "Inspector.detached") {
      fail(session, std::string(kClosed));
    } else if (method == "Target.detachedFromTarget" || method == "Target.targetDestroyed") {
      // The browser's own events, about the page: it closed itself (or was
      // closed), and nothing it was asked will be answered.
      if (string_at(params, "targetId") == target_id_) fail_page(std::string(kClosed));
      // The session concerned is named in the params, not by the event's own session. If the line
      // above has already failed the page, this changes nothing.
      if (auto detached = string_at(params, "sessionId")) fail(*detached, std::string(kClosed));
    }
  }

  // "the page opened a JavaScript alert dialog: Hello"
  static std::string dialog_text(const json& params) {
    std::string message = first_line(string_at(params, "message").value_or(""));
    if (message.size() > max_dialog_message) {
      // The limit is in bytes, so the cut is moved to a character boundary to keep the UTF-8
      // whole.
      message.resize(core::next_char_boundary(message, max_dialog_message));
      message += "...";
    }
    std::string text = fmt::format("the page opened a JavaScript {} dialog",
                                   string_at(params, "type").value_or("unknown"));
    if (!message.empty()) text += ": " + message;
    return text;
  }

  // On the connection's thread: the page's session answers no more, when
  // `session` is the page's.
  void fail(const std::string& session, std::string reason) {
    {
      // This scope ends before fail_page, which locks the same mutex; it is not recursive.
      std::lock_guard lock(mutex_);
      if (session.empty() || session != session_id_) return;
    }
    fail_page(std::move(reason));
  }

  // On the connection's thread; the first reason stays.
  void fail_page(std::string reason) {
    std::string session;
    {
      std::lock_guard lock(mutex_);
      if (failure_) return;
      // Copied, not moved, since the reason is passed on to the connection below.
      failure_ = reason;
      session = session_id_;
      // Wakes wait_for_navigation at once, without waiting for its next poll.
      changed_.notify_all();
    }
    // Called with mutex_ released. wait_for_navigation holds mutex_ while is_open takes the
    // connection's mutex, so taking the two in the opposite order here could deadlock. The session
    // is empty when the page fails before it is attached; then only failure_ is set.
    if (!session.empty()) connection_.fail_session(session, std::move(reason));
  }

  // Not owned; it must outlive the page, whose destructor still uses it.
  DevToolsConnection& connection_;
  const std::string target_id_;
  const std::chrono::milliseconds request_timeout_;
  // Empty until attach has registered the listener, so the destructor knows whether there is one
  // to remove.
  std::optional<DevToolsConnection::ListenerId> listener_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string session_id_;
  std::set<std::string> loaded_;        // loader ids whose document has loaded
  std::string awaited_loader_;          // the latest navigation's new document, if any
  std::optional<std::string> failure_;  // why the page answers no more
};

}  // namespace

core::Result<std::unique_ptr<DevToolsPage>> DevToolsPage::attach(
    DevToolsConnection& connection, std::string target_id,
    std::chrono::milliseconds request_timeout) {
  // Created before attaching because its listener captures its address. If attaching fails, the
  // destructor removes the listener again.
  auto page = std::make_unique<Page>(connection, std::move(target_id), request_timeout);
  if (auto attached = page->attach(); !attached) return attached.error();
  return std::unique_ptr<DevToolsPage>(std::move(page));
}

}  // namespace quillet::browser
