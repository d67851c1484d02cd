/*
 * Sends each hook event to the method for its kind, then brings the declaration of what may be
 * swallowed up to date. When the typed text matches a stored entry, check_exact_match calls the
 * fire_ method for that kind, which starts a worker, clears the buffer and hides the popup. Work
 * that outlives the call must own its data, because the entries are references into snapshots held
 * only during the match.
 */
#include "keyboard/hook/typing_engine.h"

#include <utility>

#include "clipboard/clipboard_preview.h"
#include "keyboard/hook/exact_match.h"
#include "keyboard/hook/shortcut_indexes.h"
#include "keyboard/hook/swallow_declaration.h"
#include "keyboard/shared/window_queries.h"

namespace quillet::keyboard {
namespace {

// The genius builder's window (its label; the builder itself lives above the
// typing engine).
constexpr std::string_view kGeniusBuilderWindow = "genius-builder";

}  // namespace

// expansion_ is given the member app_, since the parameter has been moved from by then; this
// relies on app_ being declared before expansion_.
TypingEngine::TypingEngine(std::shared_ptr<shell::AppHandle> app, EngineParts parts)
    : app_(std::move(app)),
      parts_(parts),
      expansion_{parts.desktop, parts.clock, parts.storage, app_} {
  held_ = captures();
  prepare_exact_match(parts.storage);
  prepare_shortcut_indexes(parts.storage);
}

HookCaptures TypingEngine::captures() {
  HookCaptures captures;
  captures.app = app_;
  captures.state = state_;
  captures.flags = flags_;
  // The handler holds a plain `this`, so the engine must outlive every copy of the captures.
  captures.handler = [this](const std::shared_ptr<shell::AppHandle>&, platform::HookEvent event,
                            HookState& state, const HookFlags&) { return handle(event, state); };
  return captures;
}

// held_ shares state_ with the captures handed out, so events arriving either way work on the same
// hook state.
std::optional<platform::HookEvent> TypingEngine::on_hook_event(const platform::HookEvent& event) {
  return keyboard::on_hook_event(held_, event);
}

// Null when the snippets store, which also holds the settings, cannot be read. References into the
// snapshot stay valid only while the returned pointer is held.
TypingEngine::SettingsSnapshot TypingEngine::settings_snapshot() {
  auto snapshot = parts_.storage.read_lock_snippets();
  if (!snapshot) return nullptr;
  return std::move(*snapshot);
}

std::optional<platform::HookEvent> TypingEngine::handle(const Event& event, HookState& state) {
  Answer answer;
  switch (event.kind) {
    case platform::HookEventKind::key_press:
      answer = key_press(event, state);
      break;
    case platform::HookEventKind::key_release:
      answer = key_release(event, state);
      break;
    case platform::HookEventKind::button_press:
      answer = button_press(event, state);
      break;
    case platform::HookEventKind::button_release:
      answer = button_release(event);
      break;
    case platform::HookEventKind::mouse_move:
      answer = mouse_move(event, state);
      break;
    case platform::HookEventKind::wheel:
      answer = event;
      break;
  }
  // Runs after every kind of event, since a handler may have changed the popup, its highlight or
  // the inverter; when nothing changed, it declares nothing.
  refresh_swallow_set();
  return answer;
}

void TypingEngine::hide_popup() {
  popup_gate_.hide([this] {
    (void)app_->emit("hide-Flowfill", std::nullopt);
    flags_.popup_visible->store(false);
    if (auto popup = app_->window("popup")) (void)popup->hide();
  });
  // Stays outside the gate because it may take the gate's mutex itself through highlight_moved,
  // and one thread cannot lock a std::mutex twice.
  refresh_swallow_set();
}

void TypingEngine::clear_and_hide() {
  buffer_.clear_typed_buffer();
  hide_popup();
}

void TypingEngine::refresh_swallow_set() {
  const SettingsSnapshot settings = settings_snapshot();
  auto power = parts_.storage.read_lock_power_snippets();
  const bool popup = flags_.popup_visible->load();
  // A highlight move counts only while the popup is shown, so what the gate remembers cannot
  // change the inputs of a hidden popup.
  const bool moved = popup && popup_gate_.highlight_moved();
  const bool inverter = parts_.values.inverter_active.load();
  // The versions make a newly published snapshot lead to a new declaration. The two flags after
  // them tell an unreadable store from one whose version is 0.
  const auto inputs =
      std::make_tuple(settings ? settings->version() : 0, power ? (*power)->version() : 0,
                      settings != nullptr, power.ok(), popup, moved, inverter);
  // Held across the comparison, the note and the declaration, so that declared_ matches the set
  // last handed to the hook even when several threads refresh.
  std::lock_guard lock(swallow_mutex_);
  if (declared_ == inputs) return;
  declared_ = inputs;
  // swallow_set reads these pointers only during the call, while `settings` and `power` keep the
  // snapshots alive.
  parts_.desktop.hook().declare_swallowable(
      swallow_set({settings ? &settings->root().settings : nullptr,
                   power ? &power_shortcuts(**power) : nullptr, popup, moved, inverter}));
}

// The emptied buffer keeps the abbreviation that just fired from matching again at the next key.
void TypingEngine::finish_firing() {
  buffer_.clear_typed_buffer();
  hide_popup();
}

void TypingEngine::fire_snippet(const storage::Snippet& snippet, std::size_t chars_to_delete) {
  // The captures are evaluated here, on the calling thread: id and content are copied while the
  // snippet is still valid, and `fired` marks the moment of the match, not the later start of the
  // worker.
  parts_.executor.spawn([services = expansion_, id = snippet.id, content = snippet.content,
                         rich = snippet.is_rich_text, chars_to_delete,
                         fired = parts_.clock.monotonic_now()]() mutable {
    expansion::expand_typed_snippet(services, std::move(id), std::move(content), rich,
                                    chars_to_delete, fired);
  });
  finish_firing();
}

void TypingEngine::fire_template(const storage::Template& entry, std::size_t chars_to_delete) {
  // The preview too is made before the worker starts, while `entry` can still be read.
  parts_.executor.spawn([services = expansion_, id = entry.id, data = entry.clipboard_data,
                         preview = clipboard::clipboard_preview(entry.clipboard_data),
                         chars_to_delete, fired = parts_.clock.monotonic_now()]() mutable {
    expansion::expand_typed_template(services, std::move(id), std::move(data), std::move(preview),
                                     chars_to_delete, fired);
  });
  finish_firing();
}

void TypingEngine::fire_power_snippet(const storage::PowerSnippet& snippet,
                                      std::size_t chars_to_delete) {
  // The runner is captured by reference and must outlive the queued work, while the elements are
  // cloned so that the worker owns them.
  parts_.executor.spawn([&runner = parts_.power,
                         elements = storage::clone_power_elements(snippet.elements),
                         id = snippet.id, chars_to_delete]() mutable {
    runner.run_power_elements(std::move(elements), std::move(id), chars_to_delete);
  });
  finish_firing();
}

void TypingEngine::fire_genius_snippet(const storage::GeniusSnippet& snippet,
                                       std::size_t chars_to_delete) {
  parts_.values.genius_builder_open.store(true);
  parts_.workers.start_genius_trigger(snippet, chars_to_delete);
  finish_firing();
}

void TypingEngine::fire_unprotected_password(const storage::UnprotectedPassword& password,
                                             std::size_t chars_to_delete) {
  parts_.workers.start_typed_unprotected_password({password.id, password.username,
                                                   password.password, password.auto_insert_username,
                                                   password.auto_submit, chars_to_delete});
  finish_firing();
}

void TypingEngine::fire_vault_entry(const storage::VaultEntry& entry, std::size_t chars_to_delete) {
  parts_.workers.start_typed_vault_entry({std::nullopt, entry.username, entry.password,
                                          entry.auto_insert_username, entry.auto_submit,
                                          chars_to_delete});
  finish_firing();
}

// A builder window that does not exist counts as not focused.
bool TypingEngine::typing_into_builder() const {
  const std::shared_ptr<shell::AppWindow> builder = app_->window(kGeniusBuilderWindow);
  return builder && holds(builder->is_focused());
}

bool TypingEngine::check_exact_match(bool while_typing) {
  if (typing_into_builder()) return false;
  const SettingsSnapshot settings = settings_snapshot();
  if (!settings) return false;
  // Being a copy, it leaves the buffer's lock free for finish_firing, which takes the write lock
  // to clear the text.
  const std::string typed = buffer_.read_typed_buffer();
  if (typed.empty()) return false;
  storage::Storage& storage = parts_.storage;
  // These results keep their snapshots alive until the method returns, through the firing below.
  // An unreadable store is passed on as nullptr and does not end the method. `snippets` is a
  // second read of the store that gave `settings`, so it may be a newer snapshot.
  auto genius = storage.read_lock_genius_snippets();
  auto unprotected = storage.read_lock_unprotected_passwords();
  auto power = storage.read_lock_power_snippets();
  auto templates = storage.read_lock_templates();
  auto snippets = storage.read_lock_snippets();
  const storage::Settings& s = settings->root().settings;
  MatchSources sources{
      .typed = typed,
      .while_typing = while_typing,
      .power_snippets_on = s.power_user_enabled && s.power_snippets_enabled,
      .genius = genius ? genius->get() : nullptr,
      .unprotected = unprotected ? unprotected->get() : nullptr,
      .power = power ? power->get() : nullptr,
      .templates = templates ? templates->get() : nullptr,
      .snippets = snippets ? snippets->get() : nullptr,
      .vault = [this](std::string_view word) -> std::optional<storage::VaultEntry> {
        storage::VaultState& vault = parts_.vault;
        // A vault that is already locked returns before the touch, so typing does not count as
        // activity there. The state is asked again after the touch, because the vault may have
        // been locked in between and must then not be searched.
        if (!vault.is_vault_unlocked()) return std::nullopt;
        vault.touch_vault_activity();
        if (!vault.is_vault_unlocked()) return std::nullopt;
        return vault.find_vault_entry_by_abbreviation(word);
      }};
  const std::optional<ExactMatch> match = find_exact_match(sources);
  if (!match) return false;
  const std::size_t n = match->chars_to_delete;
  // A position is valid only in the list it was found in, so each case indexes the snapshot that
  // was given to the search rather than reading the store again. A vault entry comes whole inside
  // the match and needs no position.
  switch (match->kind) {
    case EntryKind::genius:
      fire_genius_snippet((*genius)->root().snippets[match->position], n);
      break;
    case EntryKind::unprotected_password:
      fire_unprotected_password((*unprotected)->root().passwords[match->position], n);
      break;
    case EntryKind::vault_entry:
      fire_vault_entry(*match->vault_entry, n);
      break;
    case EntryKind::power:
      fire_power_snippet((*power)->root().snippets[match->position], n);
      break;
    case EntryKind::template_entry:
      fire_template((*templates)->root().templates[match->position], n);
      break;
    case EntryKind::snippet:
      fire_snippet((*snippets)->root().snippets[match->position], n);
      break;
  }
  return true;
}

}  // namespace quillet::keyboard
