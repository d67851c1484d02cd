// The power-user workers on a simulated desktop: the model editor in front,
// the application's windows hosted on the desktop with the clipboard plugin
// on the desktop's clipboard, stores on a temporary folder, a virtual clock
// that every wait runs on, and a count of typed-buffer clears. Helpers
// describe the records the workers sent. Header only, so that only the
// tests that use it compile it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/executor.h"
#include "core/log.h"
#include "keyboard/context_menu/capture_services.h"
#include "keyboard/power_user/power_user_services.h"
#include "platform/clipboard_text.h"
#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"
#include "support/sim_window_host.h"

namespace quillet::testing_support {

// A record as a short text: "+8" / "-8" for a key's press and release (with
// "x" for an extended key), "u+F1" / "u-F1" for a Unicode unit, "mouse 2" for
// mouse flags.
std::string describe(const platform::Input& input);
// Every call's records, one text per call joined by blanks.
std::vector<std::string> describe_calls(const std::vector<std::vector<platform::Input>>& calls);

class PowerUserFixture : public ::testing::Test {
 public:
  PowerUserFixture();

  void change_settings(const std::function<void(storage::Settings&)>& change);
  std::vector<std::string> sent() const { return describe_calls(desktop.sent_inputs()); }
  core::VirtualClock& clock() { return store.clock; }
  std::string editor_text() { return desktop.text_of(editor.edit); }
  std::string clipboard_text() { return desktop.sim_clipboard().unicode_text().value_or("<none>"); }
  void set_clipboard(std::string_view text);

  core::LogCapture log;
  StorageFixture store;
  core::SerialExecutor executor;
  platform::sim::SimDesktop desktop{store.clock};
  SimWindowHost host{desktop};
  std::shared_ptr<shell::sim::RecordingApp> app = std::make_shared<shell::sim::RecordingApp>();
  keyboard::SharedValues values;
  int buffer_clears = 0;
  keyboard::PowerUserServices keys{desktop, store.clock, values, [this] { ++buffer_clears; }};
  keyboard::CaptureServices captures{desktop, store.clock, values, app};
  platform::sim::EditorWindow editor;
};

inline std::string describe(const platform::Input& input) {
  char hex[16];
  if (const auto* key = std::get_if<platform::KeyboardInput>(&input)) {
    const bool up = key->flags & platform::keyeventf::keyup;
    if (key->flags & platform::keyeventf::unicode) {
      std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(key->scan));
      return std::string(up ? "u-" : "u+") + hex;
    }
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(key->vk));
    return std::string(up ? "-" : "+") + hex +
           (key->flags & platform::keyeventf::extendedkey ? "x" : "");
  }
  const auto& mouse = std::get<platform::MouseInput>(input);
  return "mouse " + std::to_string(mouse.flags);
}

inline std::vector<std::string> describe_calls(
    const std::vector<std::vector<platform::Input>>& calls) {
  std::vector<std::string> out;
  for (const auto& call : calls) {
    std::string line;
    for (const platform::Input& record : call) {
      if (!line.empty()) line += ' ';
      line += describe(record);
    }
    out.push_back(line);
  }
  return out;
}

inline PowerUserFixture::PowerUserFixture() {
  app->add_standard_windows();
  app->attach(host);
  app->set_clipboard(&desktop.clipboard());
  editor = desktop.open_editor();
}

inline void PowerUserFixture::change_settings(
    const std::function<void(storage::Settings&)>& change) {
  ASSERT_TRUE(store.storage->snippets_store()
                  .change([&](storage::SnippetData& root) { change(root.settings); })
                  .ok());
}

inline void PowerUserFixture::set_clipboard(std::string_view text) {
  ASSERT_TRUE(platform::ClipboardText(desktop.clipboard()).write_text(text).ok());
}

}  // namespace quillet::testing_support
