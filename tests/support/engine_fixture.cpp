/*
 * Test doubles that record what the typing engine asks for as lines of text, and a fixture that
 * drives an engine on a simulated desktop. Input made through the desktop reaches the engine by
 * the hook callback, and what it starts can be read back, in order, from the recorders' call
 * lists. Each recorder guards its list with a mutex and hands out copies. The engine declares
 * beforehand which events it may swallow, so the fixture refreshes that set after it changes
 * settings or shows the popup, and checks at the end that no swallow was refused.
 */
#include "support/engine_fixture.h"

#include "core/unicode.h"
#include "platform/utf16.h"

namespace quillet::testing_support {

void RecordingWorkers::add(std::string call) {
  std::lock_guard lock(mutex_);
  // Suggestion runs are only counted, so they never appear among the calls a test compares:
  // "suggestions" then "tap_key 9" leaves one call and a count of 1.
  if (call == "suggestions") {
    ++suggestions_;
  } else {
    calls_.push_back(std::move(call));
  }
}

void RecordingWorkers::start_genius_trigger(storage::GeniusSnippet snippet, std::size_t n) {
  add("genius " + snippet.id + " " + std::to_string(n));
}

void RecordingWorkers::start_typed_unprotected_password(keyboard::TypedPassword p) {
  // A missing id or username is written as "-", and the two flags stand together as digits:
  // username inserted, no submit and 4 characters to delete end the line with "10 4".
  add("unprotected " + p.id.value_or("-") + " " + p.username.value_or("-") + " " +
      std::string(p.password.text()) + " " + std::to_string(p.auto_insert_username) +
      std::to_string(p.auto_submit) + " " + std::to_string(p.chars_to_delete));
}

void RecordingWorkers::start_typed_vault_entry(keyboard::TypedPassword p) {
  add("vault " + p.username.value_or("-") + " " + std::string(p.password.text()) + " " +
      std::to_string(p.auto_insert_username) + std::to_string(p.auto_submit) + " " +
      std::to_string(p.chars_to_delete));
}

void RecordingWorkers::start_context_menu(double x, double y, platform::WindowHandle source) {
  // The casts drop the fraction towards zero, so 10.7 is recorded as 10.
  add("context_menu " + std::to_string(static_cast<int>(x)) + " " +
      std::to_string(static_cast<int>(y)) + " " + std::to_string(source.as_signed()));
}

void RecordingWorkers::start_toggle_caps_lock(double x, double y) {
  add("toggle_caps " + std::to_string(static_cast<int>(x)) + " " +
      std::to_string(static_cast<int>(y)));
}

std::optional<platform::VirtualKey> RecordingWorkers::inverter_target(platform::VirtualKey key,
                                                                      const storage::Settings&) {
  // Looked up with find, so that asking for an unmapped key adds no entry; the question itself is
  // not recorded.
  std::lock_guard lock(mutex_);
  const auto found = inverter_map.find(key);
  if (found == inverter_map.end()) return std::nullopt;
  return found->second;
}

void RecordingWorkers::start_tap_key(platform::VirtualKey key) {
  add("tap_key " + std::to_string(key));
}

std::vector<std::string> RecordingWorkers::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int RecordingWorkers::suggestion_runs() const {
  std::lock_guard lock(mutex_);
  return suggestions_;
}

void RecordingWorkers::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  suggestions_ = 0;
}

namespace {

std::string element_summary(const std::vector<storage::PowerElement>& elements) {
  return std::to_string(elements.size()) + " elements";
}

}  // namespace

void RecordingPowerRunner::run_power_elements(std::vector<storage::PowerElement> elements,
                                              std::string id, std::size_t n) {
  std::lock_guard lock(mutex_);
  calls_.push_back("elements " + id + " " + element_summary(elements) + " " + std::to_string(n));
}

void RecordingPowerRunner::run_power_shortcut(std::vector<storage::PowerElement> elements,
                                              std::string id) {
  std::lock_guard lock(mutex_);
  calls_.push_back("shortcut " + id + " " + element_summary(elements));
}

std::vector<std::string> RecordingPowerRunner::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// The store must be declared before the vault in the class, because its folder and clock are used
// here.
EngineFixture::EngineFixture()
    : vault(storage::VaultServices{store.dir_.path(), store.clock, random, vault_executor,
                                   [] { return false; }, [] {}}) {
  app->add_standard_windows();
  app->attach(host);
  app->set_clipboard(&desktop.clipboard());
  engine = std::make_unique<keyboard::TypingEngine>(
      app, keyboard::EngineParts{desktop, *store.storage, vault, executor, store.clock, values,
                                 workers, power});
  // Declared before the hooks are installed, so that the first event already meets a filled set.
  engine->refresh_swallow_set();
  desktop.hook().set_callback(
      [this](const platform::HookEvent& event) { return engine->on_hook_event(event); });
  // EXPECT rather than ASSERT, which returns from the function and so does not compile in a
  // constructor.
  EXPECT_TRUE(desktop.hook().install_keyboard_hook().ok());
  EXPECT_TRUE(desktop.hook().install_mouse_hook().ok());
  editor = desktop.open_editor();
}

EngineFixture::~EngineFixture() {
  EXPECT_TRUE(desktop.sim_hook().refused_swallows().empty())
      << "the engine swallowed an event it had not declared";
  // The callback captures this fixture, so it is removed before the engine and the other members
  // are destroyed.
  desktop.hook().set_callback({});
}

// Types one character at a time, advancing by its length in bytes: "aé" in UTF-8 is typed from
// positions 0 and 1 and ends at 3, with a 60 ms wait after each.
void EngineFixture::type(std::string_view text) {
  std::size_t pos = 0;
  while (auto c = core::scalar_at(text, pos)) {
    desktop.type(text.substr(pos, c->length));
    pos += c->length;
    wait(std::chrono::milliseconds(60));
  }
}

void EngineFixture::tap(platform::VirtualKey key) {
  desktop.tap(key);
  wait(std::chrono::milliseconds(60));
}

void EngineFixture::chord(std::initializer_list<platform::VirtualKey> modifiers,
                          platform::VirtualKey key) {
  desktop.chord(modifiers, key);
  wait(std::chrono::milliseconds(60));
}

void EngineFixture::click(platform::MouseButton button, platform::Point point) {
  desktop.click(button, point);
  wait(std::chrono::milliseconds(60));
}

void EngineFixture::change_settings(const std::function<void(storage::Settings&)>& change) {
  // A failed ASSERT leaves only this helper, before the refresh; the calling test goes on unless
  // it checks for the failure.
  ASSERT_TRUE(store.storage->snippets_store()
                  .change([&](storage::SnippetData& root) { change(root.settings); })
                  .ok());
  engine->refresh_swallow_set();
}

void EngineFixture::add_snippet(std::string abbreviation, std::string content, bool rich_text) {
  // Built before the abbreviation is moved from below; "sig" gets the id "id-sig".
  std::string id = "id-" + abbreviation;
  storage::Snippet snippet = make_snippet(std::move(id), std::move(abbreviation));
  snippet.content = std::move(content);
  snippet.is_rich_text = rich_text;
  ASSERT_TRUE(store.storage->snippets_store()
                  .change([&](storage::SnippetData& root) { root.snippets.push_back(snippet); })
                  .ok());
}

void EngineFixture::show_popup() {
  // The engine's flag and the window are set separately, and the refresh comes last so that it
  // sees both.
  engine->flags().popup_visible->store(true);
  ASSERT_TRUE(app->window("popup")->show().ok());
  engine->refresh_swallow_set();
}

}  // namespace quillet::testing_support
