// Window queries, scripted UI Automation and Java Access Bridge answers, system
// cursors and program launches of the simulated desktop.
#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"

namespace quillet::platform::sim {
namespace {

// The count includes room for a terminator, as in the Windows calls: 4 yields three units and 8
// yields seven. "Title " is six units, so only the first half of the emoji's pair fits. A count of
// zero or an unknown handle gives empty text, not an error.
TEST(SimWindowsTest, TextQueriesKeepAtMostTheBufferLessOneUnit) {
  SimDesktop desktop;
  const WindowHandle window =
      desktop.open_window({.class_name = u"SunAwtFrame", .title = u"Title 😀"}, nullptr);
  EXPECT_EQ(desktop.class_name(window, 256), u"SunAwtFrame");
  EXPECT_EQ(desktop.class_name(window, 4), u"Sun");
  EXPECT_EQ(desktop.window_text(window, 8), u"Title \xD83D");  // cut inside the pair
  EXPECT_EQ(desktop.window_text(window, 0), u"");
  EXPECT_EQ(desktop.window_text(WindowHandle{0x1}, 512), u"");
}

TEST(SimWindowsTest, ForegroundPlacementAndInjectedFailures) {
  SimDesktop desktop;
  EXPECT_FALSE(desktop.foreground_window());
  EXPECT_FALSE(desktop.window_rect({}));
  const EditorWindow editor = desktop.open_editor();
  const FormWindow form = desktop.open_form();
  // The window opened last is in front, which is why the editor has to be brought forward
  // explicitly below.
  EXPECT_EQ(desktop.foreground_window(), form.frame);
  EXPECT_TRUE(desktop.set_foreground_window(editor.edit));  // a child brings its window
  EXPECT_EQ(desktop.foreground_window(), editor.frame);

  desktop.refuse_set_foreground(true);
  // A refused request must leave the previous window in front, not merely report failure.
  EXPECT_FALSE(desktop.set_foreground_window(form.frame));
  EXPECT_EQ(desktop.foreground_window(), editor.frame);

  // With nosize the zero width and height are ignored: the form keeps its 800 by 600 and only its
  // corner moves, giving 810 and 620 for the far edges.
  EXPECT_TRUE(desktop.set_window_pos(form.frame, hwnd_insert::topmost, {10, 20, 0, 0},
                                     swp::nosize | swp::noactivate));
  EXPECT_EQ(desktop.window_rect(form.frame), (Rect{10, 20, 810, 620}));
  // With nomove the zero position is ignored in turn, so the corner stays at (10, 20) and the new
  // size puts the far edges at 310 and 220.
  EXPECT_TRUE(
      desktop.set_window_pos(form.frame, hwnd_insert::topmost, {0, 0, 300, 200}, swp::nomove));
  EXPECT_EQ(desktop.window_rect(form.frame), (Rect{10, 20, 310, 220}));
  // A call for a window the desktop does not know fails and is still recorded.
  const WindowHandle shell_window{0x70000};
  EXPECT_FALSE(desktop.set_window_pos(shell_window, hwnd_insert::topmost, {},
                                      swp::noactivate | swp::nomove | swp::nosize));
  const std::vector<WindowPosCall> calls = desktop.window_pos_calls();
  // The list holds both successful calls and the failed one, in call order and with the arguments
  // as passed, including those the flags made irrelevant.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0],
            (WindowPosCall{
                form.frame, hwnd_insert::topmost, {10, 20, 0, 0}, swp::nosize | swp::noactivate}));
  EXPECT_EQ(
      calls[2],
      (WindowPosCall{
          shell_window, hwnd_insert::topmost, {}, swp::noactivate | swp::nomove | swp::nosize}));

  const auto thread = desktop.window_thread(editor.frame);
  ASSERT_TRUE(thread);
  // A child control shares its frame's thread, while the two applications count as separate
  // processes.
  EXPECT_EQ(desktop.window_thread(editor.edit)->thread_id, thread->thread_id);
  EXPECT_NE(desktop.window_thread(form.frame)->process_id, thread->process_id);
  desktop.fail_gui_thread_info(true);
  EXPECT_FALSE(desktop.gui_thread_info(thread->thread_id));

  // Closing the front window hands the foreground to the remaining form and takes the child
  // control away with its frame.
  desktop.close_window(editor.frame);
  EXPECT_EQ(desktop.foreground_window(), form.frame);
  EXPECT_FALSE(desktop.window_thread(editor.edit));
  desktop.clear_foreground();
  EXPECT_FALSE(desktop.foreground_window());
}

TEST(SimLayoutTest, KeyForCharacterFollowsTheActiveLayout) {
  SimDesktop desktop;
  const auto c = desktop.key_for_char(u'c');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->key, vk::letter('C'));
  EXPECT_FALSE(c->shift);
  EXPECT_TRUE(desktop.key_for_char(u'?')->shift);
  // The first layout has no key for the euro sign, which is an empty answer. After the switch the
  // same call finds it on E with Ctrl and Alt together, so lookups use the layout active at the
  // time of the call.
  EXPECT_FALSE(desktop.key_for_char(u'€'));
  desktop.set_layout(german_layout());
  const auto euro = desktop.key_for_char(u'€');
  ASSERT_TRUE(euro);
  EXPECT_EQ(euro->key, vk::letter('E'));
  EXPECT_TRUE(euro->ctrl && euro->alt);
  EXPECT_EQ(desktop.key_for_char(u'?')->key, vk::oem_4);
}

TEST(SimAutomationTest, SessionsWalkTheScriptedTree) {
  SimDesktop desktop;
  SimAutomation& automation = desktop.sim_automation();
  SimElement edit{
      .class_name = "RichEdit", .control_type = uia_control::edit, .bounds = Rect{10, 20, 110, 40}};
  // The caret must be set before the root is built, because the root's child list takes a copy of
  // this element.
  edit.caret_range = {TextRangeAnswer::Status::ok, {12.5, 20, 1, 18}};
  SimElement root{.class_name = "Window", .children = {SimElement{.name = "first"}, edit}};
  // The path gives child indexes from the root down to the focused element, so {1} picks the
  // second child, the edit.
  automation.set_tree(root, std::vector<std::size_t>{1});

  {
    std::unique_ptr<AutomationSession> session = desktop.automation().open_session();
    ASSERT_TRUE(session);
    EXPECT_EQ(automation.sessions_alive(), 1);
    const auto focused = session->focused_element();
    ASSERT_TRUE(focused);
    EXPECT_EQ(session->class_name(*focused), "RichEdit");
    EXPECT_EQ(session->control_type(*focused), uia_control::edit);
    EXPECT_EQ(session->caret_range(*focused).rects, (std::vector<double>{12.5, 20, 1, 18}));
    // A range that was not scripted answers as unsupported, which differs from an ok answer
    // without rectangles.
    EXPECT_EQ(session->selection(*focused).status, TextRangeAnswer::Status::unsupported);
    EXPECT_FALSE(session->first_child(*focused));

    // Element 0 is the root. Its first child and that child's sibling lead back to the focused
    // element, and the same element must compare equal by either route.
    const auto first = session->first_child(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(session->name(*first), "first");
    EXPECT_EQ(session->next_sibling(*first), focused);
    EXPECT_FALSE(session->next_sibling(*focused));
    EXPECT_EQ(session->class_name(999), "");
  }
  // The inner block exists so that the session is destroyed before this count is read.
  EXPECT_EQ(automation.sessions_alive(), 0);
  // Four moves were tried above, but only two reached an element.
  EXPECT_EQ(automation.tree_steps(), 2);

  automation.set_tree(root, std::nullopt);
  EXPECT_FALSE(desktop.automation().open_session()->focused_element());
  // The root has two children, so index 5 leads nowhere. The session still opens and just reports
  // no focus, unlike the failed open below, which yields no session at all.
  automation.set_tree(root, std::vector<std::size_t>{5});
  EXPECT_FALSE(desktop.automation().open_session()->focused_element());
  automation.fail_open(true);
  EXPECT_FALSE(desktop.automation().open_session());
}

TEST(SimJavaBridgeTest, LoadingEntryPointsAndContextRelease) {
  SimDesktop desktop;
  SimJavaBridge& bridge = desktop.sim_java_bridge();
  const auto missing = desktop.java_bridge().load();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, SimJavaBridge::error_mod_not_found);

  bridge.set_installed(true);
  bridge.remove_entry_point("getCaretLocation");
  const auto loaded = desktop.java_bridge().load();
  ASSERT_TRUE(loaded.ok());
  // The reference points at the object held through the load result, so that result has to outlive
  // every use of it.
  JavaBridgeLibrary& library = *loaded.value();
  EXPECT_TRUE(library.find("isJavaWindow").ok());
  EXPECT_EQ(library.find("getCaretLocation").error().code, SimJavaBridge::error_proc_not_found);
  library.windows_run();
  EXPECT_EQ(bridge.windows_run_calls(), 1);

  const FormWindow java = desktop.open_java_window();
  // Opening the window does not make it a Java window for the bridge; it has to be added there as
  // well.
  EXPECT_FALSE(library.is_java_window(java.frame));
  bridge.add_java_window(java.frame);
  EXPECT_TRUE(library.is_java_window(java.frame));
  bridge.set_focus_answer({true, 7, 42});
  // The explicit length of 6 keeps the two trailing zero units, which a plain literal would lose
  // at the first zero.
  bridge.set_context_info(JavaContextInfo{.role = std::u16string(u"text\0\0", 6),
                                          .width = 300,
                                          .height = 20,
                                          .accessible_text = false});
  const JavaContext context = library.context_with_focus(java.frame);
  EXPECT_TRUE(context.result);
  EXPECT_EQ(library.context_info(context.vm_id, context.context)->width, 300);
  EXPECT_FALSE(library.caret_location(context.vm_id, context.context, -1));
  // A context handed out with the focus stays counted until it is released with the same machine
  // and context ids.
  EXPECT_EQ(bridge.unreleased_contexts().size(), 1u);
  library.release_java_object(context.vm_id, context.context);
  EXPECT_TRUE(bridge.unreleased_contexts().empty());
}

TEST(SimCursorsTest, ReplacementsLastUntilRestored) {
  SimDesktop desktop;
  SimCursors& cursors = desktop.sim_cursors();
  const std::optional<CursorImage> arrow = desktop.cursors().load(ocr::normal);
  ASSERT_TRUE(arrow && arrow->color);
  // The change is made to a copy, so the original stays available for the comparison after the
  // restore.
  CursorImage red = *arrow;
  (*red.color)[0] = 0xFFFF0000;
  EXPECT_TRUE(desktop.cursors().replace(ocr::normal, red));
  EXPECT_EQ(desktop.cursors().load(ocr::normal), red);
  // Load and replace failures are set for each cursor separately, so the normal cursor's
  // replacement is untouched.
  cursors.fail_replace(ocr::hand, true);
  EXPECT_FALSE(desktop.cursors().replace(ocr::hand, red));
  cursors.fail_load(ocr::no, true);
  EXPECT_FALSE(desktop.cursors().load(ocr::no));

  const CursorImage mono{.width = 32, .height = 32, .mask = std::vector<std::uint8_t>(256, 0xFF)};
  cursors.set_scheme_cursor(ocr::cross, mono);
  // A scheme cursor without colour data is loaded with its colour absent, so callers must check
  // before using the pixels.
  EXPECT_FALSE(desktop.cursors().load(ocr::cross)->color);

  EXPECT_TRUE(desktop.cursors().restore_all());
  EXPECT_EQ(cursors.restore_count(), 1);
  EXPECT_FALSE(cursors.replacement(ocr::normal));
  EXPECT_EQ(desktop.cursors().load(ocr::normal), arrow);
}

TEST(SimProgramsTest, LaunchesAreRecordedAndSuccessBringsAWindowForward) {
  SimDesktop desktop;
  desktop.sim_programs().add_file("C:\\Windows\\System32\\WindowsAccessBridge-64.dll");
  EXPECT_TRUE(desktop.programs().file_exists("C:\\Windows\\System32\\WindowsAccessBridge-64.dll"));
  EXPECT_FALSE(desktop.programs().file_exists("C:\\Windows\\SysWOW64\\WindowsAccessBridge-32.dll"));

  desktop.sim_programs().set_answer("C:\\missing.exe", 2);
  // ShellExecute reports success as a value above 32. The scripted 2 is therefore a failure and
  // comes back unchanged, and no window appears.
  EXPECT_EQ(desktop.programs().shell_execute("C:\\missing.exe", "", "C:\\", sw_shownormal), 2u);
  EXPECT_FALSE(desktop.foreground_window());
  EXPECT_GT(
      desktop.programs().shell_execute("C:\\Tools\\app.exe", "-x", "C:\\Tools", sw_shownormal),
      32u);
  // A path without a scripted answer succeeds, and the window brought forward has the program's
  // path as its title.
  EXPECT_EQ(desktop.window_text(desktop.foreground_window(), 512), u"C:\\Tools\\app.exe");
  const std::vector<Launch> launches = desktop.sim_programs().launches();
  // The failed launch is recorded too, so the successful one is at index 1.
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[1].parameters, "-x");
  EXPECT_EQ(launches[1].directory, "C:\\Tools");
}

}  // namespace
}  // namespace quillet::platform::sim
