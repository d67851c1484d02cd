// One page (tab) of the browser, attached over the DevTools connection with a
// session of its own, and what the browser actions do with it: find elements,
// click, hover, focus, call functions on elements, send key events, evaluate
// scripts, navigate and wait for pages to load, take screenshots. Every
// command waits at most the request timeout, or less when the caller gives an
// earlier deadline. Once the page's renderer has crashed, the page was closed
// (by its own script, say), or the page has opened a JavaScript dialog
// (alert, confirm, prompt, beforeunload), which holds the page until someone
// closes it, its commands and waits fail at once with that reason; the dialog
// is left open.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/devtools_connection.h"
#include "core/deadline.h"
#include "core/result.h"

namespace quillet::browser {

class DevToolsPage {
 public:
  // An element found in the page, held by its remote object id.
  struct Element {
    std::string object_id;
  };

  // Attaches to the page target and prepares it (page events, an 800 by 600
  // viewport).
  static core::Result<std::unique_ptr<DevToolsPage>> attach(
      DevToolsConnection& connection, std::string target_id,
      std::chrono::milliseconds request_timeout);

  virtual ~DevToolsPage() = default;

  // The first element of the current document that matches the CSS selector;
  // one attempt, no waiting. Commands end by `deadline` at the latest.
  virtual core::Result<Element> find_element(std::string_view selector,
                                             core::MonotonicTime deadline = core::no_deadline) = 0;
  virtual void release(const Element& element) = 0;

  // Scrolls the element into view and clicks its centre once with the left
  // button (move, press, release); hover only moves the pointer there.
  virtual core::Status click(const Element& element) = 0;
  virtual core::Status hover(const Element& element) = 0;
  virtual core::Status focus(const Element& element) = 0;
  // Calls a function on the element; its return value (none when undefined).
  virtual core::Result<std::optional<nlohmann::json>> call_function(const Element& element,
                                                                    std::string_view function) = 0;

  virtual core::Status dispatch_key_event(const nlohmann::json& params) = 0;
  // Types each character as a key-down carrying it as text and a key-up; a
  // character without a key on the US keyboard is an error.
  virtual core::Status type_text(std::string_view text) = 0;

  // Evaluates a script (a function is called), awaiting a returned promise;
  // its value (none when undefined), or the exception it threw.
  virtual core::Result<std::optional<nlohmann::json>> evaluate(std::string_view script) = 0;

  // Starts loading `url`; an error when the browser reports one (an invalid
  // address, a refused connection).
  virtual core::Status navigate(const std::string& url) = 0;
  // Waits until the document of the latest navigation has loaded (its load
  // event); at once when none is pending or it stayed in the same document.
  virtual core::Status wait_for_navigation() = 0;

  // Brings the page to the front and captures its viewport as PNG bytes.
  virtual core::Result<std::vector<std::uint8_t>> screenshot() = 0;

  // Why the page answers no more (it crashed or was closed, or a dialog
  // holds it); none while it works.
  virtual std::optional<core::Error> failure() = 0;
};

}  // namespace quillet::browser
