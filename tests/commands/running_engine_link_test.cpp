// The program's engine link hands out the running engine's own buffer, shared
// values and popup.
#include "commands/running_engine_link.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace quillet::commands {
namespace {

using RunningEngineLinkTest = testing_support::EngineFixture;

TEST_F(RunningEngineLinkTest, IsTheEnginesOwnState) {
  keyboard::CaretLocator caret(desktop, clock());
  RunningEngineLink link(*engine, caret,
                         power::PowerRunServices{desktop, clock(), *store.storage, app, {}});
  type("ab");
  EXPECT_EQ(link.typed_buffer().read_typed_buffer(), "ab");
  link.typed_buffer().clear_typed_buffer();
  EXPECT_EQ(buffer(), "");
  EXPECT_EQ(&link.shared_values(), &values);
  EXPECT_EQ(&link.caret(), &caret);
  show_popup();
  link.hide_popup();
  EXPECT_FALSE(engine->flags().popup_visible->load());
  EXPECT_EQ(app->event_names().back(), "hide-Flowfill");
}

}  // namespace
}  // namespace quillet::commands
