/*
 * Carries one suggestion run from the typed text to a popup on screen. A run takes its number
 * first, passes the checks that may refuse it, searches, picks a point and a place, and only then
 * asks the popup gate whether it is still current before it touches the window. The gate and the
 * popup_visible flag are shared with the engine and with the worker that keeps the window on top.
 * A refusal before the gate hides the popup, except when the snippet store cannot be read.
 */
#include "keyboard/suggestions/suggestion_popup.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/unicode.h"
#include "keyboard/hook/typed_buffer.h"
#include "keyboard/shared/window_placement.h"
#include "keyboard/shared/window_queries.h"
#include "keyboard/suggestions/search.h"
#include "keyboard/suggestions/suggestion_sources.h"

namespace quillet::keyboard {
namespace {

using core::LogTag;
using platform::Point;

constexpr std::string_view kIgnoredTitlePart = "Escritorio de diagnóstico - Imágenes";
constexpr std::chrono::milliseconds kTopmostPeriod{50};
constexpr std::chrono::milliseconds kConfirmWait{50};
// The popup's top-left corner lies this far below the chosen point.
constexpr std::int32_t kBelowPoint = 20;
// Above the point when there is no room below: the point is the caret's
// bottom, so its line (about 20 pixels) and a small gap.
constexpr std::int32_t kAbovePoint = 24;

void log_line(std::string_view message) {
  core::log_debug(LogTag::keyboard_hook, message);
}

// Why the popup may not show in the foreground window; none when it may.
// `settings` is none when the settings cannot be read (the user's list is
// then not consulted).
std::optional<std::string> ignore_reason(platform::WindowSystem& windows,
                                         platform::WindowHandle foreground,
                                         const storage::Settings* settings) {
  if (!foreground) return std::nullopt;
  const std::string class_name = window_class_name(windows, foreground);
  const std::string title = window_title(windows, foreground);
  if (class_name == "Progman" || class_name == "WorkerW") {
    return "Ignoring window with class: '" + class_name + "'";
  }
  if (title.find(kIgnoredTitlePart) != std::string::npos) {
    return "Ignoring window with title: '" + title + "'";
  }
  if (settings) {
    for (const storage::IgnoredWindow& ignored : settings->ignored_windows) {
      if (ignored.title == title && ignored.class_name == class_name) {
        return "Ignoring user-configured window: '" + title + "' (" + class_name + ")";
      }
    }
  }
  return std::nullopt;
}

bool ends_in_white_space(std::string_view text) {
  // Empty text counts as ending in white space; this also keeps the unchecked dereference below
  // from running when there is no last character.
  if (text.empty()) return true;
  return core::is_white_space(core::scalar_at(text, core::last_char_start(text))->value);
}

std::string match_event(const std::vector<SnippetMatch>& matches, std::string_view query,
                        Point point) {
  nlohmann::ordered_json event;
  event["matches"] = serialize_snippet_matches(matches);
  event["input"] = query;
  event["caret_x"] = point.x;
  event["caret_y"] = point.y;
  // With the replace handler, invalid UTF-8 in the query or an entry is written as U+FFFD; the
  // default handler would throw and end the run without a popup.
  return event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

SuggestionPopup::SuggestionPopup(TypingEngine& engine, SuggestionServices services)
    : engine_(engine), services_(services) {
  prepare_search_keys(services_.storage);
}

void SuggestionPopup::show_suggestions() {
  // Taken before anything is read, so that a newer run or a hiding during the slower steps below
  // makes this number stale and show_if_current turns the run down.
  const std::uint64_t run = engine_.popup_gate().begin_run();
  shell::AppHandle& app = *engine_.app();
  platform::WindowSystem& windows = services_.desktop.windows();

  auto snapshot = services_.storage.read_lock_snippets();
  // This points into the snapshot's object. The snapshot is moved into the sources further down,
  // but moving a shared pointer leaves its object in place, so the settings stay valid.
  const storage::Settings* settings = snapshot ? &(*snapshot)->root().settings : nullptr;

  const platform::WindowHandle foreground = windows.foreground_window();
  if (auto reason = ignore_reason(windows, foreground, settings)) {
    log_line(*reason);
    hide_popup();
    return;
  }
  // Without settings there is no telling whether the popup is wanted, so the run ends and leaves
  // the popup as it stands.
  if (!settings) return;
  if (!settings->show_intelli_sense) {
    hide_popup();
    return;
  }
  if (auto main = app.window("main"); main && holds(main->is_focused())) {
    hide_popup();
    return;
  }
  const std::string typed = engine_.buffer().read_typed_buffer();
  if (ends_in_white_space(typed)) {
    hide_popup();
    return;
  }
  const std::string query(typed_end(typed).word);

  const SuggestionSources sources(services_.storage, services_.vault, *settings,
                                  std::move(*snapshot));
  log_line("Found " + std::to_string(sources.snippets().size()) + " snippets");
  const std::vector<SnippetMatch> matches =
      search_matches(query, sources.collections(), settings->max_suggestions);
  log_line("Found " + std::to_string(matches.size()) + " matches");
  if (matches.empty()) {
    hide_popup();
    return;
  }

  const std::shared_ptr<shell::AppWindow> popup = app.window("popup");
  // Kept only when there is no caret, no mouse position other than (0, 0) and no rectangle of a
  // foreground window.
  Point point{100, 100};
  if (auto caret = services_.caret.locate_caret()) {
    point = *caret;
  } else if (const Point mouse = engine_.values().last_mouse_position.load();
             mouse.x != 0 || mouse.y != 0) {
    point = mouse;
    log_line("Using mouse position fallback: (" + std::to_string(point.x) + ", " +
             std::to_string(point.y) + ")");
  } else if (auto rect = foreground ? windows.window_rect(foreground) : std::nullopt) {
    // Without a popup window, or its size, the popup counts as 300 wide.
    std::int64_t width = 300;
    if (popup) {
      if (auto size = popup->outer_size()) width = size->width;
    }
    // With a window whose right edge is 1000 and top is 200, and a popup 300 wide, this gives
    // (680, 250): the popup ends 20 pixels inside the right edge. The subtraction is done in 64
    // bits and narrowed only at the end.
    point = {static_cast<std::int32_t>(std::int64_t{rect->right} - width - 20), rect->top + 50};
  }
  log_line("Showing popup at (" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")");

  const std::string payload = match_event(matches, query, point);
  std::optional<platform::Point> place;
  if (popup) {
    const core::Result<shell::PhysicalSize> size = popup->outer_size();
    place = place_in_work_area(windows.work_area(point), point,
                               size ? std::optional(*size) : std::nullopt,
                               {.below = kBelowPoint, .above = kAbovePoint});
  }
  // A place is computed whenever there is a popup window, so it is dereferenced only when set. The
  // event goes out even without a popup window or while the genius builder is open; only the
  // window calls are skipped then.
  const bool shown = engine_.popup_gate().show_if_current(run, [&] {
    if (popup && !engine_.values().genius_builder_open.load()) {
      (void)popup->set_position({place->x, place->y});
      // The old value comes back from the same step that sets the flag, so two shows cannot both
      // find the popup hidden and start a worker each.
      const bool was_visible = engine_.flags().popup_visible->exchange(true);
      (void)popup->set_always_on_top(true);
      (void)popup->show();
      (void)popup->set_always_on_top(true);
      if (!was_visible) {
        const std::uint64_t showing = engine_.popup_gate().begin_showing();
        services_.topmost_executor.spawn([this, showing] { keep_popup_topmost(showing); });
      }
    }
    (void)app.emit("show-Flowfill", payload);
  });
  if (shown) engine_.refresh_swallow_set();
}

void SuggestionPopup::keep_popup_topmost(std::uint64_t showing) {
  const SharedFlag& visible = engine_.flags().popup_visible;
  // Both tests are needed: with the flag alone, a worker that slept while the popup was hidden and
  // shown again would carry on beside the new showing's worker.
  while (visible->load() && engine_.popup_gate().current_showing() == showing) {
    if (auto popup = engine_.app()->window("popup")) {
      (void)popup->set_always_on_top(true);
      if (auto handle = popup->native_handle()) {
        (void)services_.desktop.windows().set_window_pos(
            *handle, platform::hwnd_insert::topmost, {},
            platform::swp::noactivate | platform::swp::nomove | platform::swp::nosize);
      }
    }
    services_.clock.sleep(kTopmostPeriod);
  }
}

void SuggestionPopup::confirm_popup_selection() {
  (void)engine_.app()->emit("confirm-selection", std::nullopt);
  // No answer to the event is awaited, so the page gets this fixed time to act on it before the
  // window is hidden.
  services_.clock.sleep(kConfirmWait);
  hide_popup();
}

void SuggestionPopup::start_confirm_popup_selection() {
  services_.executor.spawn([this] { confirm_popup_selection(); });
}

}  // namespace quillet::keyboard
