// The genius workers on a simulated desktop: the model editor in front, the
// application's windows (the builder among them) on the desktop, stores on a
// temporary folder with one genius snippet, and a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "expansion/expansion_workers.h"
#include "keyboard/shared/shared_values.h"
#include "keyboard/suggestions/caret_locator.h"
#include "platform/sim/sim_desktop.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"
#include "support/sim_window_host.h"

namespace quillet::genius {

inline constexpr std::string_view kLetter = "Dear $(input:Name:text), (a:Apple/b:Banana)";

class GeniusFixture : public ::testing::Test {
 protected:
  GeniusFixture() {
    app->add_standard_windows();
    app->attach(host);
    app->set_clipboard(&desktop.clipboard());
    editor = desktop.open_editor();
    EXPECT_TRUE(
        store.storage->genius_snippets_store()
            .change([](storage::GeniusSnippetData& root) { root.snippets.push_back(snippet()); })
            .ok());
  }

  static storage::GeniusSnippet snippet() {
    return {"g1", "gx", std::nullopt, std::string(kLetter), {}, "c", "u", 0, false};
  }
  std::uint32_t uses() {
    return store.storage->genius_snippets_store().snapshot().value()[0].use_count;
  }
  std::string editor_text() { return desktop.text_of(editor.edit); }

  testing_support::StorageFixture store;
  platform::sim::SimDesktop desktop{store.clock};
  testing_support::SimWindowHost host{desktop};
  std::shared_ptr<shell::sim::RecordingApp> app = std::make_shared<shell::sim::RecordingApp>();
  expansion::ExpansionServices services{desktop, store.clock, *store.storage, app};
  keyboard::SharedValues values;
  keyboard::CaretLocator caret{desktop, store.clock};
  platform::sim::EditorWindow editor;
};

}  // namespace quillet::genius
