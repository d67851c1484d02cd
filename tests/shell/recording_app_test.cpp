// The recording application handle: window state and actions, events with and
// without payload, to all or one window, the clipboard plugin, injected
// failures, the tray, dialogs, close requests and page calls.
#include "shell/sim/recording_app.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "shell/sim/sim_shell.h"
#include "support/sim_window_host.h"

namespace quillet::shell::sim {
namespace {

TEST(RecordingAppTest, WindowActionsChangeStateAndAreRecordedInOrder) {
  RecordingApp app;
  app.add_standard_windows();
  EXPECT_FALSE(app.window("missing"));
  // The handle stays connected to the app's record of the window: the same pointer reads the new
  // position and visibility after the actions below.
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

  // Actions are recorded across windows in one list, in call order. The lookups and the size and
  // visibility reads above leave no entry.
  EXPECT_EQ(app.actions(),
            (std::vector<std::string>{
                "popup.set_position(-10, 20)", "popup.set_always_on_top(true)", "popup.show",
                "genius-builder.center", "genius-builder.set_focus", "main.set_focus"}));
  EXPECT_EQ(popup->outer_position().value(), (PhysicalPosition{-10, 20}));
  EXPECT_TRUE(popup->is_visible().value());
  // The builder is 500 by 400, so this is the middle of a 1920 by 1080 screen: (1920 - 500) / 2 =
  // 710 and (1080 - 400) / 2 = 340.
  EXPECT_EQ(builder->outer_position().value(), (PhysicalPosition{710, 340}));
  EXPECT_FALSE(builder->is_focused().value());  // focus moved on to "main"
  EXPECT_TRUE(app.window("main")->is_focused().value());
  // No window host is attached in this test, yet each window answers with a handle of its own.
  EXPECT_TRUE(popup->native_handle().value());
  EXPECT_NE(popup->native_handle().value(), builder->native_handle().value());

  // "main" holds the focus from the step above. Hiding it must drop that, or a hidden window would
  // still count as focused.
  EXPECT_TRUE(app.window("main")->hide().ok());
  EXPECT_FALSE(app.state("main")->focused);
}

TEST(RecordingAppTest, FailingOrRemovedWindowsAnswerErrorsAndRecordNothing) {
  RecordingApp app;
  // The window starts visible so that a hide which took effect in spite of its error would show in
  // the state below.
  app.add_window("context-menu", WindowState{.visible = true});
  const std::shared_ptr<AppWindow> menu = app.window("context-menu");
  // The injected failure covers reads as well as actions. The stored state is then read through
  // the app, which still answers while the handle fails.
  app.fail_window("context-menu", true);
  EXPECT_FALSE(menu->hide().ok());
  EXPECT_FALSE(menu->is_visible().ok());
  EXPECT_FALSE(menu->outer_size().ok());
  EXPECT_TRUE(app.state("context-menu")->visible);
  app.fail_window("context-menu", false);
  app.remove_window("context-menu");
  EXPECT_FALSE(menu->show().ok());  // a handle kept past the window's end
  // An entry means that the call succeeded: neither the refused hide nor the show on the removed
  // window left one.
  EXPECT_TRUE(app.actions().empty());
}

TEST(RecordingAppTest, EventsKeepTheirPayloadAndRefuseInvalidNames) {
  RecordingApp app;
  EXPECT_TRUE(app.emit("hide-Flowfill", std::nullopt).ok());
  EXPECT_TRUE(app.emit("show-context-menu", R"({"window_title":"","window_class":""})").ok());
  EXPECT_FALSE(app.emit("bad name", std::nullopt).ok());
  // From here a valid name fails too, so the next refusal comes from the injected failure and not
  // from the name.
  app.fail_emit(true);
  EXPECT_FALSE(app.emit("select-next", std::nullopt).ok());
  // Of the four emits the two accepted ones are kept. No payload stays nullopt and is not turned
  // into an empty text.
  EXPECT_EQ(app.events(), (std::vector<EmittedEvent>{
                              {"hide-Flowfill", std::nullopt},
                              {"show-context-menu", R"({"window_title":"","window_class":""})"}}));
  app.clear_records();
  EXPECT_TRUE(app.event_names().empty());
}

TEST(RecordingAppTest, ClipboardPluginNeedsAClipboard) {
  RecordingApp app;
  // Until set_clipboard is called, reading answers an error and not an empty text, so the two
  // cases can be told apart.
  EXPECT_EQ(app.read_clipboard_text().error().text(), "Clipboard is not available");
  EXPECT_FALSE(app.write_clipboard_text("x").ok());
  platform::sim::SimClipboard clipboard;
  app.set_clipboard(&clipboard);
  ASSERT_TRUE(app.write_clipboard_text("signature").ok());
  EXPECT_EQ(app.read_clipboard_text().value(), "signature");
  // A clipboard that is set can still fail: the write above succeeded, but while another program
  // holds it open the read answers an error.
  clipboard.hold_open_by_other_program(true);
  EXPECT_FALSE(app.read_clipboard_text().ok());
}

TEST(RecordingAppTest, EventsToOneWindowNameIt) {
  RecordingApp app;
  EXPECT_TRUE(app.emit_to("main", "refresh-snippets", "{}").ok());
  EXPECT_FALSE(app.emit_to("main", "bad name", std::nullopt).ok());
  // The third field is the target window; events sent with emit() compare equal without it. This
  // test adds no windows, so the target need not exist for the event to be recorded.
  EXPECT_EQ(app.events(), (std::vector<EmittedEvent>{{"refresh-snippets", "{}", "main"}}));
}

TEST(RecordingAppTest, CloseRequestsGoThroughTheWindowsHandlers) {
  RecordingApp app;
  app.add_standard_windows();
  std::vector<std::string> seen;
  // Handlers run in the order they were added. Preventing the close does not stop the later ones:
  // the second handler still sees the event, and the window stays.
  app.window("main")->on_window_event([&](WindowEvent& event) {
    seen.push_back("first");
    event.prevent_close = true;
  });
  app.window("main")->on_window_event([&](WindowEvent&) { seen.push_back("second"); });
  EXPECT_FALSE(app.request_close("main"));
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(app.state("main"));
  EXPECT_TRUE(app.request_close("popup"));  // no handler keeps it
  EXPECT_FALSE(app.state("popup"));
  // The popup is gone by now, so false means that there was nothing to close. For "main" above,
  // false meant that a handler kept the window open.
  EXPECT_FALSE(app.request_close("popup"));
}

TEST(RecordingAppTest, TrayIconAndItsClicks) {
  RecordingApp app;
  // No tray has been set yet, so there is no menu entry to click and the answer is false.
  EXPECT_FALSE(app.click_tray_menu("quit"));
  std::vector<std::string> clicks;
  TrayIcon icon;
  icon.image = RgbaImage{1, 1, {1, 2, 3, 4}};
  icon.tooltip = "Tip";
  icon.menu = {{"show", "Show Window", true}};
  icon.on_menu_event = [&](const TrayMenuEvent& event) { clicks.push_back(event.id); };
  icon.on_icon_event = [&](const TrayIconEvent& event) {
    clicks.push_back(event.button == TrayButton::left ? "left" : "other");
  };
  EXPECT_EQ(app.set_tray(icon).value(), TrayPresence::shown);
  EXPECT_TRUE(app.click_tray_menu("show"));
  // A default event counts as the left button, which is why "left" follows "show" in the list
  // below.
  EXPECT_TRUE(app.tray_icon_event(TrayIconEvent{}));
  EXPECT_EQ(clicks, (std::vector<std::string>{"show", "left"}));
  EXPECT_EQ(app.tray()->tooltip, "Tip");
  EXPECT_EQ(app.tray()->menu, icon.menu);
  EXPECT_EQ(app.tray()->image, icon.image);

  // A desktop without a tray host is not a failure: the call succeeds and answers no_tray_host.
  // The injected failure is tested with the host still absent and takes precedence over that
  // answer.
  app.set_tray_host(false);
  EXPECT_EQ(app.set_tray(icon).value(), TrayPresence::no_tray_host);
  app.fail_tray(true);
  EXPECT_FALSE(app.set_tray(icon).ok());
}

TEST(RecordingAppTest, DialogsAnswerAsScripted) {
  RecordingApp app;
  std::vector<std::string> answers;
  // No loop is run in this test, so the callbacks have to be called without one. Unscripted, a
  // confirm answers ok and a file dialog answers no path; the two setters change what the calls
  // after them get.
  app.show_message({"Title", "Text", MessageKind::warning}, [&] { answers.push_back("closed"); });
  app.ask_confirm({"Delete", "Sure?"}, [&](bool ok) { answers.push_back(ok ? "ok" : "cancel"); });
  app.answer_confirm_with(false);
  app.ask_confirm({"Delete", "Sure?"}, [&](bool ok) { answers.push_back(ok ? "ok" : "cancel"); });
  app.pick_file_to_open({"Import"}, [&](std::optional<std::string> path) {
    answers.push_back(path.value_or("none"));
  });
  app.answer_file_with("/tmp/a.json");
  app.pick_file_to_save({"Export"}, [&](std::optional<std::string> path) {
    answers.push_back(path.value_or("none"));
  });
  EXPECT_EQ(answers, (std::vector<std::string>{"closed", "ok", "cancel", "none", "/tmp/a.json"}));
  // Both confirms are recorded whatever their answer was. A file dialog has a title but no text,
  // so its last field is empty.
  EXPECT_EQ(app.dialogs(), (std::vector<DialogRecord>{{DialogKind::message, "Title", "Text"},
                                                      {DialogKind::confirm, "Delete", "Sure?"},
                                                      {DialogKind::confirm, "Delete", "Sure?"},
                                                      {DialogKind::open_file, "Import", ""},
                                                      {DialogKind::save_file, "Export", ""}}));
}

TEST(RecordingAppTest, PageCallsThatNoHandlerTakesAreNotFound) {
  RecordingApp app;
  // Even with no handler set the call gets an answer. It is a JSON string, hence the quotes inside
  // the raw literal.
  EXPECT_EQ(app.invoke("main", "anything", core::json::Value())->json(),
            R"("Command anything not found")");
  app.set_command_handler([](CommandCall& call) {
    // Returning false leaves the call to the app, which then rejects it as not found. A handler
    // that takes the call answers through reply and returns true.
    if (call.command != "known") return false;
    call.reply->resolve(R"({"from":")" + call.window + R"("})");
    return true;
  });
  const auto known = app.invoke("popup", "known", core::json::Value());
  EXPECT_TRUE(known->ok());
  EXPECT_EQ(known->json(), R"({"from":"popup"})");
  const auto unknown = app.invoke("popup", "other", std::vector<std::uint8_t>{});
  EXPECT_FALSE(unknown->ok());
  EXPECT_EQ(unknown->json(), R"("Command other not found")");
  // The call was answered once, by the rejection: the handler that declined it did not touch
  // reply.
  EXPECT_EQ(unknown->answers(), 1u);
}

TEST(SimShellTest, WindowsFromTheirConfigAndTheLoopUntilExit) {
  SimShell shell;
  // Neither entry sets visible, and creating a window does not show it, so "main" is still hidden
  // below.
  const WindowConfig windows[] = {
      {.label = "main", .width = 1000, .height = 700},
      {.label = "popup", .width = 320, .height = 300, .always_on_top = true}};
  ASSERT_TRUE(shell.create_windows(windows).ok());
  EXPECT_EQ(shell.app().state("main")->size, (PhysicalSize{1000, 700}));
  EXPECT_FALSE(shell.app().state("main")->visible);
  EXPECT_TRUE(shell.app().state("popup")->always_on_top);
  std::shared_ptr<AppHandle> handle = shell.handle();
  // Posted before the loop starts, the task waits in the queue until run_main_loop takes it. Its
  // exit request is what lets that call return, and the code 4 comes back both as the result and
  // as the app's exit code.
  handle->post([handle] { handle->request_exit(4); });
  EXPECT_EQ(shell.run_main_loop(), 4);
  EXPECT_EQ(shell.app().exit_code(), 4);
}

TEST(RecordingAppTest, OnADesktopAFocusedWindowTakesTheKeyboardFromTheEditor) {
  // The host is built on the desktop and the app is attached to the host. Locals are destroyed in
  // reverse order, so each one goes before what it uses.
  platform::sim::SimDesktop desktop;
  testing_support::SimWindowHost host(desktop);
  RecordingApp app;
  app.add_standard_windows();
  // The windows were added before the host was attached and still get desktop windows: the
  // builder's handle is known to the desktop, with the label as its text.
  app.attach(host);
  // The editor has the keyboard from here on, so the first typed letter reaches its edit control.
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
  // The app's own focus flag and the desktop's foreground window have to agree, since typed keys
  // follow the desktop's.
  EXPECT_EQ(desktop.foreground_window(), builder_handle);
  desktop.type("b");  // goes to the builder, not the editor
  EXPECT_EQ(desktop.text_of(editor.edit), "a");

  ASSERT_TRUE(builder->hide().ok());
  EXPECT_FALSE(builder->is_focused().value());
  // Hiding the focused window hands the foreground back to the editor's frame.
  EXPECT_EQ(desktop.foreground_window(), editor.frame);
  ASSERT_TRUE(builder->set_position({10, 20}).ok());
  // The rectangle is left, top, right and bottom: 10 + 500 = 510 and 20 + 400 = 420. A hidden
  // window can still be moved.
  EXPECT_EQ(desktop.window_rect(builder_handle), (platform::Rect{10, 20, 510, 420}));
}

TEST(EventNameTest, OnlyLettersDigitsAndFourMarks) {
  // Between them these names use the four marks: hyphen, colon, slash and underscore.
  for (std::string_view name : {"show-Flowfill", "a", "ns:event/sub_1"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  // The accented letter is refused, so a letter has to be an ASCII one. An empty name is refused
  // as well.
  for (std::string_view name : {"", "two words", "dot.name", "é", "tab\t"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
}

}  // namespace
}  // namespace quillet::shell::sim
