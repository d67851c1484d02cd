// The recording application handle: window state and actions, events with and
// without payload, the clipboard plugin, and injected failures.
#include "shell/sim/recording_app.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "support/sim_window_host.h"

namespace quillet::shell::sim {
namespace {

TEST(RecordingAppTest, WindowActionsChangeStateAndAreRecordedInOrder) {
  RecordingApp app;
  app.add_standard_windows();
  EXPECT_FALSE(app.window("missing"));
  const std::shared_ptr<AppWindow> popup = app.window("popup");
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->outer_size().value(), (PhysicalSize{320, 300}));
  EXPECT_FALSE(popup->is_visible().value());

  EXPECT_TRUE(popup->set_position({-10, 20}).ok());
  EXPECT_TRUE(popup->set_always_on_top(true).ok());
  EXPECT_TRUE(popup->show().ok());
  const std::shared_ptr<AppWindow> builder = app.window("genius-builder");
  EXPECT_TRUE(builder->center().ok());
  EXPECT_TRUE(builder->set_focus().ok());
  EXPECT_TRUE(app.window("main")->set_focus().ok());

  EXPECT_EQ(app.actions(),
            (std::vector<std::string>{
                "popup.set_position(-10, 20)", "popup.set_always_on_top(true)", "popup.show",
                "genius-builder.center", "genius-builder.set_focus", "main.set_focus"}));
  EXPECT_EQ(popup->outer_position().value(), (PhysicalPosition{-10, 20}));
  EXPECT_TRUE(popup->is_visible().value());
  EXPECT_EQ(builder->outer_position().value(), (PhysicalPosition{710, 340}));
  EXPECT_FALSE(builder->is_focused().value());  // focus moved on to "main"
  EXPECT_TRUE(app.window("main")->is_focused().value());
  EXPECT_TRUE(popup->native_handle().value());
  EXPECT_NE(popup->native_handle().value(), builder->native_handle().value());

  EXPECT_TRUE(app.window("main")->hide().ok());
  EXPECT_FALSE(app.state("main")->focused);
}

TEST(RecordingAppTest, FailingOrRemovedWindowsAnswerErrorsAndRecordNothing) {
  RecordingApp app;
  app.add_window("context-menu", WindowState{.visible = true});
  const std::shared_ptr<AppWindow> menu = app.window("context-menu");
  app.fail_window("context-menu", true);
  EXPECT_FALSE(menu->hide().ok());
  EXPECT_FALSE(menu->is_visible().ok());
  EXPECT_FALSE(menu->outer_size().ok());
  EXPECT_TRUE(app.state("context-menu")->visible);
  app.fail_window("context-menu", false);
  app.remove_window("context-menu");
  EXPECT_FALSE(menu->show().ok());  // a handle kept past the window's end
  EXPECT_TRUE(app.actions().empty());
}

TEST(RecordingAppTest, EventsKeepTheirPayloadAndRefuseInvalidNames) {
  RecordingApp app;
  EXPECT_TRUE(app.emit("hide-Flowfill", std::nullopt).ok());
  EXPECT_TRUE(app.emit("show-context-menu", R"({"window_title":"","window_class":""})").ok());
  EXPECT_FALSE(app.emit("bad name", std::nullopt).ok());
  app.fail_emit(true);
  EXPECT_FALSE(app.emit("select-next", std::nullopt).ok());
  EXPECT_EQ(app.events(), (std::vector<EmittedEvent>{
                              {"hide-Flowfill", std::nullopt},
                              {"show-context-menu", R"({"window_title":"","window_class":""})"}}));
  app.clear_records();
  EXPECT_TRUE(app.event_names().empty());
}

TEST(RecordingAppTest, ClipboardPluginNeedsAClipboard) {
  RecordingApp app;
  EXPECT_EQ(app.read_clipboard_text().error().text(), "Clipboard is not available");
  EXPECT_FALSE(app.write_clipboard_text("x").ok());
  platform::sim::SimClipboard clipboard;
  app.set_clipboard(&clipboard);
  ASSERT_TRUE(app.write_clipboard_text("signature").ok());
  EXPECT_EQ(app.read_clipboard_text().value(), "signature");
  clipboard.hold_open_by_other_program(true);
  EXPECT_FALSE(app.read_clipboard_text().ok());
}

TEST(RecordingAppTest, OnADesktopAFocusedWindowTakesTheKeyboardFromTheEditor) {
  platform::sim::SimDesktop desktop;
  testing_support::SimWindowHost host(desktop);
  RecordingApp app;
  app.add_standard_windows();
  app.attach(host);
  const platform::sim::EditorWindow editor = desktop.open_editor();
  auto builder = app.window("genius-builder");
  auto popup = app.window("popup");
  ASSERT_TRUE(builder && popup);
  const platform::WindowHandle builder_handle = builder->native_handle().value();
  EXPECT_EQ(desktop.window_text(builder_handle, 64), u"genius-builder");

  // The popup shows without taking the keyboard.
  ASSERT_TRUE(popup->show().ok());
  EXPECT_TRUE(desktop.is_visible(popup->native_handle().value()));
  desktop.type("a");
  EXPECT_EQ(desktop.text_of(editor.edit), "a");

  ASSERT_TRUE(builder->show().ok());
  ASSERT_TRUE(builder->set_focus().ok());
  EXPECT_TRUE(builder->is_focused().value());
  EXPECT_EQ(desktop.foreground_window(), builder_handle);
  desktop.type("b");  // goes to the builder, not the editor
  EXPECT_EQ(desktop.text_of(editor.edit), "a");

  ASSERT_TRUE(builder->hide().ok());
  EXPECT_FALSE(builder->is_focused().value());
  EXPECT_EQ(desktop.foreground_window(), editor.frame);
  ASSERT_TRUE(builder->set_position({10, 20}).ok());
  EXPECT_EQ(desktop.window_rect(builder_handle), (platform::Rect{10, 20, 510, 420}));
}

TEST(EventNameTest, OnlyLettersDigitsAndFourMarks) {
  for (std::string_view name : {"show-Flowfill", "a", "ns:event/sub_1"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  for (std::string_view name : {"", "two words", "dot.name", "é", "tab\t"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
}

}  // namespace
}  // namespace quillet::shell::sim
