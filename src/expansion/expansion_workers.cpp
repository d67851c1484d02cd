/*
 * Carries out an expansion from start to end: the caller's id and content are packed into one
 * Expansion, whose callables hold the clipboard write and the use-count update, and run() plays it
 * through for snippets and templates alike. run() asks how the front window pastes, erases the
 * abbreviation, then either types the text or writes the clipboard and pastes. The paste must
 * follow a successful write, and the use count and the event come last. The two roads differ in
 * their waits and in batching or tapping the keys.
 */
#include "expansion/expansion_workers.h"

#include <chrono>
#include <functional>
#include <optional>

#include "expansion/clipboard_writers.h"
#include "expansion/expand_event.h"
#include "expansion/input_steps.h"
#include "expansion/paste.h"

namespace quillet::expansion {
namespace {

using std::chrono::milliseconds;

// Which road a worker takes.
enum class Road { typed, picked };

// One expansion made ready for run(), which need not know whether it is a snippet or a template.
// The callables own their content and id, so they do not point back at the caller's arguments.
struct Expansion {
  std::string id;
  std::size_t chars_to_delete = 0;
  // The typed road: when the key that fired was handled.
  std::optional<core::MonotonicTime> fired;
  // Puts the content on the clipboard.
  std::function<core::Status(platform::Clipboard&)> write;
  // The content as it is typed where the window takes no paste from a key.
  std::string typed;
  // Raises the entry's use count.
  std::function<core::Status(storage::Storage&)> bump;
  // The event to emit afterwards, if any.
  std::string_view event_name{};
  std::string event_content{};
};

void hide_popup_window(shell::AppHandle& app) {
  if (auto popup = app.window("popup")) (void)popup->hide();
}

// Sleeps until `wait` has passed since `since`.
void sleep_since(core::Clock& clock, core::MonotonicTime since, milliseconds wait) {
  // The absolute target lets work done since `since` use up the wait: with a key handled at 0 ms
  // and a worker starting at 12 ms, a 20 ms wait sleeps 8 ms.
  clock.sleep_until(since + wait);
}

void run(const ExpansionServices& s, Road road, const Expansion& e) {
  platform::InputSynth& input = s.desktop.input();
  platform::Clipboard& clipboard = s.desktop.clipboard();
  // A picked entry carries no fired time, so its 100 ms run from here and hiding the popup counts
  // toward them.
  const core::MonotonicTime started = e.fired.value_or(s.clock.monotonic_now());
  if (road == Road::picked) hide_popup_window(*s.app);
  // The window in front takes the Backspaces and the paste: it is asked how
  // it pastes during the first wait, which its answer does not lengthen.
  const platform::PasteKeys keys = paste_keys(s.desktop);
  if (road == Road::typed) {
    sleep_since(s.clock, started, milliseconds(20));
    wait_until_user_modifiers_up(input, s.clock);
    // Read after the modifier wait, which can take up to 500 ms; counted from `started`, the 10 ms
    // could be over before the Backspaces went out.
    const core::MonotonicTime erasing = s.clock.monotonic_now();
    (void)send_backspaces(input, e.chars_to_delete);
    sleep_since(s.clock, erasing, milliseconds(10));
  } else {
    sleep_since(s.clock, started, milliseconds(100));
    wait_until_user_modifiers_up(input, s.clock);
    tap_backspaces(input, s.clock, e.chars_to_delete);
  }
  // On this branch the clipboard is left untouched, so the write, the paste and the settling all
  // fall away. The modifiers are looked at again because the user may have pressed one since the
  // Backspaces.
  if (keys == platform::PasteKeys::type_text) {
    wait_until_user_modifiers_up(input, s.clock);
    (void)type_text(input, s.clock, e.typed);
  } else {
    // Taken before the retries, so they count toward the typed road's pause: after two failed
    // tries, 10 ms apart, nothing of its 10 ms is left. The picked road sleeps its full 50 ms
    // after the write.
    const core::MonotonicTime writing = s.clock.monotonic_now();
    const core::Status written = with_open_retries(s.clock, [&] { return e.write(clipboard); });
    // The use count and the event are skipped too, as nothing was inserted.
    if (!written) return;
    if (road == Road::typed) {
      sleep_since(s.clock, writing, milliseconds(10));
      wait_until_user_modifiers_up(input, s.clock);
      (void)send_paste(input, keys);
    } else {
      s.clock.sleep(milliseconds(50));
      wait_until_user_modifiers_up(input, s.clock);
      tap_paste(input, s.clock, keys);
    }
    settle_after_paste(s.desktop, s.clock, keys);
  }
  (void)e.bump(s.storage);
  // A picked template has an empty name and so emits nothing.
  if (!e.event_name.empty()) {
    (void)emit_expand_event(*s.app, e.event_name,
                            {e.id, e.event_content, static_cast<std::uint64_t>(e.chars_to_delete)});
  }
}

std::function<core::Status(platform::Clipboard&)> snippet_write(std::string content,
                                                                bool is_rich_text) {
  return [content = std::move(content), is_rich_text](platform::Clipboard& clipboard) {
    return is_rich_text ? set_clipboard_html(clipboard, content)
                        : write_plain_text(clipboard, content);
  };
}

std::function<core::Status(platform::Clipboard&)> template_write(clipboard::ClipboardData data) {
  return [data = std::move(data)](platform::Clipboard& clipboard) {
    return write_template_to_clipboard(clipboard, data);
  };
}

std::function<core::Status(storage::Storage&)> bump_snippet(std::string id) {
  return [id = std::move(id)](storage::Storage& storage) {
    return storage.snippets_store().bump_use_count(id);
  };
}

std::function<core::Status(storage::Storage&)> bump_template(std::string id) {
  return [id = std::move(id)](storage::Storage& storage) {
    return storage.templates_store().bump_use_count(id);
  };
}

void expand_snippet(const ExpansionServices& services, Road road, std::string id,
                    std::string content, bool is_rich_text, std::size_t chars_to_delete,
                    std::optional<core::MonotonicTime> fired = {}) {
  // Braced initializers run in the order written, so the earlier ones can copy `content` and the
  // last one can move it away. Moving it any earlier would leave the later ones a moved-from
  // string.
  Expansion e{id,
              chars_to_delete,
              fired,
              snippet_write(content, is_rich_text),
              is_rich_text ? typed_form_of_html(content) : content,
              bump_snippet(id),
              kExpandSnippetEvent,
              std::move(content)};
  run(services, road, e);
}

}  // namespace

void expand_typed_snippet(const ExpansionServices& services, std::string id, std::string content,
                          bool is_rich_text, std::size_t chars_to_delete,
                          core::MonotonicTime fired) {
  expand_snippet(services, Road::typed, std::move(id), std::move(content), is_rich_text,
                 chars_to_delete, fired);
}

void expand_typed_template(const ExpansionServices& services, std::string id,
                           clipboard::ClipboardData data, std::string preview,
                           std::size_t chars_to_delete, core::MonotonicTime fired) {
  // Taken before `data` is moved into the write below, while its parts are still there to read.
  std::string typed = typed_form_of(data);
  Expansion e{id,
              chars_to_delete,
              fired,
              template_write(std::move(data)),
              std::move(typed),
              bump_template(id),
              kExpandTemplateEvent,
              std::move(preview)};
  run(services, Road::typed, e);
}

void expand_picked_snippet(const ExpansionServices& services, std::string id, std::string content,
                           bool is_rich_text, std::size_t chars_to_delete) {
  expand_snippet(services, Road::picked, std::move(id), std::move(content), is_rich_text,
                 chars_to_delete);
}

void expand_picked_template(const ExpansionServices& services, std::string id,
                            clipboard::ClipboardData data, std::size_t chars_to_delete) {
  std::string typed = typed_form_of(data);
  Expansion e{id,
              chars_to_delete,
              {},
              template_write(std::move(data)),
              std::move(typed),
              bump_template(id),
              {},
              {}};
  run(services, Road::picked, e);
}

void run_expand_snippet(const ExpansionServices& services, std::string id, std::string content,
                        std::size_t chars_to_delete) {
  // The `false` sends even content that looks like HTML through the plain-text write, and leaves
  // its typed form unconverted.
  expand_snippet(services, Road::picked, std::move(id), std::move(content), false, chars_to_delete);
}

}  // namespace quillet::expansion
