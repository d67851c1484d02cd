/*
 * Carries out one action by visiting its variant with a short-lived ActionRunner, whose overloads
 * drive the page and return an empty status or an error that names the step. Actions on an element
 * go through with_element, which looks the selector up once and releases the element afterwards;
 * WaitFor polls by itself, and Select and ScrollTo leave the lookup to a page script. Texts and
 * screenshot paths enter the shared result only after the step that produces them has succeeded,
 * so a failed action adds nothing to it.
 */
#include "browser/browser_actions.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "browser/key_definitions.h"
#include "browser/page_scripts.h"
#include "core/deadline.h"
#include "core/files.h"
#include "core/rfc3339.h"

namespace quillet::browser {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace actions = storage::browser;

constexpr auto wait_for_pause = 100ms;

// Steady time, so that a change of the system clock neither shortens nor prolongs a wait.
core::MonotonicTime now() {
  return std::chrono::steady_clock::now();
}

core::Error failed(std::string_view prefix, const core::Error& error) {
  return error.prefixed(prefix);
}

// An existing folder that the user owns (the working folder when empty).
core::Status users_own_folder(const std::filesystem::path& folder) {
  // A bare file name such as shot.png has an empty parent path, and stat on an empty path fails
  // with ENOENT, so "." takes its place.
  const std::filesystem::path path = folder.empty() ? std::filesystem::path(".") : folder;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return core::os_error(errno);
  if (!S_ISDIR(info.st_mode)) return core::os_error(ENOTDIR);
  if (info.st_uid != ::geteuid()) {
    return core::Error(fmt::format("the folder {} is not the user's own", path.string()));
  }
  return {};
}

// An element found for one action, released when the action ends.
class FoundElement {
 public:
  FoundElement(DevToolsPage& page, DevToolsPage::Element element)
      : page_(page), element_(std::move(element)) {}
  ~FoundElement() { page_.release(element_); }
  // A copy would release the same element twice.
  FoundElement(const FoundElement&) = delete;
  FoundElement& operator=(const FoundElement&) = delete;

  const DevToolsPage::Element& get() const { return element_; }

 private:
  DevToolsPage& page_;
  DevToolsPage::Element element_;
};

// Holds references only, so the page, the result and the context must outlive it.
class ActionRunner {
 public:
  ActionRunner(DevToolsPage& page, AutomationResult& result, const ActionContext& context)
      : page_(page), result_(result), context_(context) {}

  core::Status operator()(const actions::Navigate& action) {
    if (auto started = page_.navigate(action.url); !started) {
      return failed("Navigate failed: ", started.error());
    }
    if (auto loaded = page_.wait_for_navigation(); !loaded) {
      return failed("Wait for navigation failed: ", loaded.error());
    }
    return {};
  }

  // The first look-up runs to its end even when no time is given; later ones
  // are cut short at the deadline. A page that answers no more ends the wait.
  core::Status operator()(const actions::WaitFor& action) {
    // With timeout_ms 250 and lookups that take no time, lookups run at 0, 100 and 200 ms; the
    // last pause is cut from 300 to 250, and the timeout is reported there without another lookup.
    // With 0 the single first lookup decides.
    const core::MonotonicTime until = core::deadline_after_ms(now(), action.timeout_ms);
    for (auto element = page_.find_element(action.selector);;
         element = page_.find_element(action.selector, until)) {
      if (element) {
        page_.release(*element);
        return {};
      }
      // A failed lookup may just mean that the element is not there yet; failure() tells that
      // apart from a broken page, where waiting out the timeout would be pointless.
      if (auto broken = page_.failure()) {
        return core::Error(
            fmt::format("Wait for element '{}' failed: {}", action.selector, broken->text()));
      }
      std::this_thread::sleep_until(core::earlier(now() + wait_for_pause, until));
      if (now() >= until) return core::Error("Timeout waiting for element: " + action.selector);
    }
  }

  core::Status operator()(const actions::Click& action) {
    return with_element(action.selector, [&](const auto& element) -> core::Status {
      if (auto clicked = page_.click(element); !clicked)
        return failed("Click failed: ", clicked.error());
      return {};
    });
  }

  core::Status operator()(const actions::Type& action) {
    return with_element(action.selector, [&](const auto&) -> core::Status {
      if (auto typed = page_.type_text(action.text); !typed)
        return failed("Type failed: ", typed.error());
      return {};
    });
  }

  // Selects the field's content with Control+A and deletes it with Backspace;
  // only the lookup can fail.
  core::Status operator()(const actions::Clear& action) {
    // The click is meant to put the focus in the field, where the two key events then act.
    // key_named returns null for a key it does not know, so both names used here must stay
    // defined.
    return with_element(action.selector, [&](const auto& element) -> core::Status {
      (void)page_.click(element);
      (void)page_.dispatch_key_event(key_down_event(*key_named("a"), modifier_control));
      (void)page_.dispatch_key_event(key_down_event(*key_named("Backspace")));
      return {};
    });
  }

  core::Status operator()(const actions::Press& action) {
    json down = {{"type", "keyDown"}, {"key", action.key}};
    json up = {{"type", "keyUp"}, {"key", action.key}};
    // A known key gets events built from its definition; another is sent with its name alone and
    // is not rejected here.
    if (const KeyDefinition* key = key_named(action.key)) {
      down = key_down_event(*key);
      up = key_up_event(*key);
    }
    // Only the key down decides the outcome; the key up follows so that the key does not stay
    // held.
    if (auto pressed = page_.dispatch_key_event(down); !pressed) {
      return failed("Key press failed: ", pressed.error());
    }
    (void)page_.dispatch_key_event(up);
    return {};
  }

  core::Status operator()(const actions::GetText& action) {
    return with_element(action.selector, [&](const auto& element) -> core::Status {
      // Three outcomes fail: the call itself, a call that gives no value, and a value that is not
      // a string. A text already stored under the same name is replaced.
      auto value = page_.call_function(element, inner_text_function);
      if (!value) return failed("Failed to get text: ", value.error());
      if (!*value) return core::Error("Failed to get text: the element has no innerText");
      if (!(*value)->is_string()) return core::Error("Failed to get text: innerText is not a text");
      result_.extracted_data[action.store_as] = (*value)->template get<std::string>();
      return {};
    });
  }

  core::Status operator()(const actions::GetAttribute& action) {
    return with_element(action.selector, [&](const auto& element) -> core::Status {
      auto value = page_.call_function(element, get_attribute_function(action.attribute));
      if (!value) return failed("Failed to get attribute: ", value.error());
      std::string text;
      // Null or no value is stored as an empty text, so the name is present in the results all the
      // same; a number or a boolean is an error.
      if (*value && (*value)->is_string()) {
        text = (*value)->template get<std::string>();
      } else if (*value && !(*value)->is_null()) {
        return core::Error("Failed to get attribute: the value is not a text");
      }
      result_.extracted_data[action.store_as] = std::move(text);
      return {};
    });
  }

  core::Status operator()(const actions::Delay& action) {
    std::this_thread::sleep_until(core::deadline_after_ms(now(), action.ms));
    return {};
  }

  core::Status operator()(const actions::Script& action) {
    auto value = page_.evaluate(action.code);
    if (!value) return failed("Script execution failed: ", value.error());
    // Without store_as the value is dropped. With it, only a string is kept as it is: a script
    // that returns 42 stores an empty text, not "42".
    if (action.store_as) {
      result_.extracted_data[*action.store_as] =
          *value && (*value)->is_string() ? (*value)->get<std::string>() : std::string();
    }
    return {};
  }

  // A configured path goes only into a folder of the user's own, and a link
  // standing there is replaced by the image, never written through: the
  // snippet may come from an import or a sync, and must not make the program
  // write where the user could not choose to.
  core::Status operator()(const actions::Screenshot& action) {
    std::filesystem::path target;
    if (action.path) {
      target = *action.path;
    } else {
      // A failure to create this folder is not reported at once: users_own_folder below finds it
      // missing and gives the error. The folder of a configured path is not created, so it must
      // exist.
      const std::filesystem::path folder = context_.data_dir / "screenshots";
      target =
          folder / ("screenshot_" + core::utc_compact_timestamp(context_.clock.utc_now()) + ".png");
      (void)core::create_private_folders(folder);
    }
    auto image = page_.screenshot();
    if (!image) return failed("Screenshot failed: ", image.error());
    if (auto usable = users_own_folder(target.parent_path()); !usable) {
      return failed("Failed to save screenshot: ", usable.error());
    }
    const std::string_view bytes(reinterpret_cast<const char*>(image->data()), image->size());
    if (auto saved =
            core::write_file_atomic(target, bytes, core::FolderSync::now, core::Links::replace);
        !saved) {
      return failed("Failed to save screenshot: ", saved.error());
    }
    result_.screenshots.push_back(target.string());
    return {};
  }

  core::Status operator()(const actions::Select& action) {
    // Only a failed evaluation is an error; the value the script returns is not looked at.
    if (auto done = page_.evaluate(select_script(action.selector, action.value)); !done) {
      return failed("Select failed: ", done.error());
    }
    return {};
  }

  // Brings the box to the wanted state: a click only when it differs. A state
  // that cannot be read counts as unchecked.
  core::Status operator()(const actions::Check& action) {
    return with_element(action.selector, [&](const auto& element) -> core::Status {
      auto state = page_.evaluate(check_state_script(action.selector));
      // True only for an actual boolean true. When the state cannot be read, a wish for checked
      // therefore clicks the box, and a wish for unchecked does nothing and succeeds.
      const bool checked = state && *state && (*state)->is_boolean() && (*state)->get<bool>();
      if (checked == action.checked) return {};
      if (auto clicked = page_.click(element); !clicked) {
        return failed("Check toggle failed: ", clicked.error());
      }
      return {};
    });
  }

  core::Status operator()(const actions::ScrollTo& action) {
    if (auto done = page_.evaluate(scroll_to_script(action.selector)); !done) {
      return failed("Scroll failed: ", done.error());
    }
    return {};
  }

  core::Status operator()(const actions::Focus& action) {
    return with_element(action.selector, [&](const auto& element) -> core::Status {
      if (auto focused = page_.focus(element); !focused)
        return failed("Focus failed: ", focused.error());
      return {};
    });
  }

  core::Status operator()(const actions::Hover& action) {
    return with_element(action.selector, [&](const auto& element) -> core::Status {
      if (auto hovered = page_.hover(element); !hovered)
        return failed("Hover failed: ", hovered.error());
      return {};
    });
  }

 private:
  // Looks the selector up once and runs `step` with the element found.
  template <class Step>
  core::Status with_element(const std::string& selector, Step step) {
    auto element = page_.find_element(selector);
    if (!element) {
      return core::Error(
          fmt::format("Element not found '{}': {}", selector, element.error().text()));
    }
    // From here the element is released on every way out of the step, after its status has been
    // formed.
    FoundElement found(page_, std::move(*element));
    return step(found.get());
  }

  DevToolsPage& page_;
  AutomationResult& result_;
  const ActionContext& context_;
};

}  // namespace

core::Status execute_browser_action(DevToolsPage& page, const storage::BrowserAction& action,
                                    AutomationResult& result, const ActionContext& context) {
  // std::visit needs a matching overload for every alternative of the variant, so a new action
  // type does not compile until ActionRunner handles it.
  return std::visit(ActionRunner(page, result, context), action.action);
}

}  // namespace quillet::browser
