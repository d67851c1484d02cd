// The expansion workers' input scripts on both roads, checked record by record
// on the simulated desktop with the virtual clock, the clipboard they leave,
// the use counts, the events, and the clipboard writers' formats.
#include "expansion/expansion_workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/crypto/base64.h"
#include "expansion/clipboard_writers.h"
#include "expansion/input_steps.h"
#include "platform/sim/sim_desktop.h"
#include "platform/utf16.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"
#include "support/input_scripts.h"

namespace quillet::expansion {
namespace {

namespace vk = platform::vk;
using platform::Input;
using platform::key_down;
using platform::key_up;
using std::chrono::milliseconds;
using testing_support::backspaces;
using testing_support::kBatchedCtrlV;

// Copies the whole block, a closing NUL byte included, so a comparison against the full contents
// has to spell that NUL out.
std::string text_of(const std::vector<std::uint8_t>& block) {
  return std::string(block.begin(), block.end());
}

// Runs the real workers against a simulated desktop, a recording app and a storage fixture that
// share one virtual clock. The worker's waits move that clock instead of real time, so the tests
// can demand exact milliseconds. Members initialise in declaration order: the desktop needs the
// clock in store, and services needs the store, the desktop and the app, so they must stay in this
// order.
class ExpansionTest : public ::testing::Test {
 protected:
  ExpansionTest() {
    // The popup is shown before the records are cleared, so a test that hides it finds popup.hide
    // as the first recorded action and none of this set-up.
    app->add_standard_windows();
    (void)app->window("popup")->show();
    app->set_clipboard(&desktop.clipboard());
    app->clear_records();
    editor = desktop.open_editor();
    EXPECT_TRUE(store.storage->snippets_store()
                    .change([](storage::SnippetData& root) {
                      // Both records carry the id s1 on purpose: they show which one a use count
                      // goes to when an id occurs twice.
                      root.snippets.push_back(testing_support::make_snippet("s1", "sig"));
                      root.snippets.push_back(testing_support::make_snippet("s1", "dup"));
                    })
                    .ok());
    EXPECT_TRUE(store.storage->templates_store()
                    .change([](storage::TemplateData& root) {
                      storage::Template t;
                      t.id = "t1";
                      t.abbreviation = "tp";
                      root.templates.push_back(t);
                    })
                    .ok());
  }

  // Sends one byte at a time, so it suits ASCII text only; a multi-byte UTF-8 character would be
  // cut apart.
  void type_in_editor(std::string_view text) {
    for (char c : text) desktop.type(std::string(1, c));
  }
  std::string editor_text() { return desktop.text_of(editor.edit); }
  core::MonotonicTime now() { return store.clock.monotonic_now(); }
  // Reads the first record, "sig"; the second one with the same id has to be looked at separately.
  std::uint32_t snippet_uses() { return store.storage->snapshot_snippets().value()[0].use_count; }
  std::uint32_t template_uses() {
    return store.storage->templates_store().snapshot().value()[0].use_count;
  }
  // Each SendInput call's size.
  std::vector<std::size_t> call_sizes() {
    std::vector<std::size_t> sizes;
    for (const auto& call : desktop.sent_inputs()) sizes.push_back(call.size());
    return sizes;
  }

  testing_support::StorageFixture store;
  platform::sim::SimDesktop desktop{store.clock};
  std::shared_ptr<shell::sim::RecordingApp> app = std::make_shared<shell::sim::RecordingApp>();
  ExpansionServices services{desktop, store.clock, *store.storage, app};
  platform::sim::EditorWindow editor;
};

// The 40 ms are 20 before the Backspaces, 10 before the clipboard write and 10 before the paste.
// The count of 4 covers "sig" and the blank that fired it, so "Hi " stays and the text lands right
// after it.
TEST_F(ExpansionTest, TypedSnippetBatchesItsKeysAndWaits20And10And10) {
  type_in_editor("Hi sig ");
  const auto start = store.clock.monotonic_now();
  expand_typed_snippet(services, "s1", "Kind regards", false, 4, now());
  EXPECT_EQ(store.clock.monotonic_now() - start, milliseconds(40));
  EXPECT_EQ(editor_text(), "Hi Kind regards");
  const auto sent = desktop.sent_inputs();
  // This has to stop the test on a mismatch, because the next lines index into the calls. Four
  // Backspaces travel in one call and the whole Ctrl+V in another.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], backspaces(4));
  EXPECT_EQ(sent[1], kBatchedCtrlV);
  // 13 is CF_UNICODETEXT: a snippet that is not rich text puts no other format on the clipboard.
  EXPECT_EQ(desktop.sim_clipboard().formats(), std::vector<platform::ClipboardFormat>{13});
  EXPECT_EQ(snippet_uses(), 1u);
  // Two records with the id: only the first one's count rises.
  EXPECT_EQ(store.storage->snapshot_snippets().value()[1].use_count, 0u);
  ASSERT_EQ(app->events().size(), 1u);
  EXPECT_EQ(app->events()[0].name, "expand-snippet");
  EXPECT_EQ(app->events()[0].payload,
            R"({"snippet_id":"s1","content":"Kind regards","chars_to_delete":4})");
}

// A capital typed at once after the abbreviation: its Shift is down when the
// worker's keys would go, and with it Ctrl+V pastes nothing and typed text
// comes out in capitals. The keys wait until the user lets go, on each road,
// and go anyway once the user has held it for the wait's limit.
TEST_F(ExpansionTest, TheKeysWaitUntilTheUserLetsGoOfShift) {
  // One expansion with Shift held for a given time after the firing key; picked chooses the road
  // and paste the way the window takes text.
  struct Case {
    const char* name;
    bool picked;
    platform::PasteKeys paste;
    milliseconds held;
  };
  // Each hold outlasts the moment the first Backspace is due, or it would prove nothing: that is
  // 20 ms on the typed road, against a hold of 60, and 100 ms on the picked one, against 160. The
  // last case has to reach modifiers_let_go_limit to take the other branch below.
  const Case cases[] = {
      {"typed, Ctrl+V", false, platform::PasteKeys::ctrl_v, milliseconds(60)},
      {"picked, Ctrl+V", true, platform::PasteKeys::ctrl_v, milliseconds(160)},
      {"typed, typed text", false, platform::PasteKeys::type_text, milliseconds(60)},
      {"typed, held past the limit", false, platform::PasteKeys::ctrl_v, milliseconds(2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::sim::EditorWindow window = desktop.open_editor(u"editor", c.paste);
    for (char ch : std::string("Hi sig ")) desktop.type(std::string(1, ch));
    const std::size_t calls_before = desktop.sent_inputs().size();
    desktop.key_down(vk::lshift);
    const core::MonotonicTime fired = now();
    // Starts at a value no case expects, so a release that never ran cannot pass for "nothing was
    // sent".
    std::size_t sent_while_held = 99;
    // Runs in the middle of the expansion, when the worker's waiting brings the virtual clock to
    // this time. The calls are counted before Shift goes up, so keys sent because of the release
    // are not among them.
    store.clock.run_at(fired + c.held, [&] {
      sent_while_held = desktop.sent_inputs().size() - calls_before;
      desktop.key_up(vk::lshift);
    });
    if (c.picked) {
      expand_picked_snippet(services, "s1", "Kind regards", false, 4);
    } else {
      expand_typed_snippet(services, "s1", "Kind regards", false, 4, fired);
    }
    if (c.held < modifiers_let_go_limit) {
      EXPECT_EQ(sent_while_held, 0u);
      EXPECT_EQ(desktop.text_of(window.edit), "Hi Kind regards");
    } else {
      // Only the wait and the fact that keys went out are checked here, not the text, since a
      // Ctrl+V sent with Shift down pastes nothing. The worker may finish before the scheduled
      // release, so Shift is let go by hand and does not stay down on the desktop.
      EXPECT_GE(now() - fired, modifiers_let_go_limit);
      EXPECT_GT(desktop.sent_inputs().size(), calls_before);
      desktop.key_up(vk::lshift);
    }
  }
}

// The first wait counts from the firing key: a worker that started late waits
// the rest of it, one that started later than that not at all.
TEST_F(ExpansionTest, TheTypedRoadsFirstWaitCountsFromTheFiringKey) {
  // Both rounds type into the same editor, so the expected text grows by one expansion each time.
  std::string expected;
  // Started 15 ms late, the worker waits the remaining 5 of its first 20, then 10 and 10, which
  // makes 25. Started 30 ms late, the first wait is already over and only 10 and 10 remain, which
  // makes 20.
  for (const auto& [late, waited] : {std::pair{milliseconds(15), milliseconds(25)},
                                     std::pair{milliseconds(30), milliseconds(20)}}) {
    type_in_editor("Hi sig ");
    const core::MonotonicTime fired = now();
    store.clock.advance(late);
    const auto start = now();
    expand_typed_snippet(services, "s1", "Kind regards", false, 4, fired);
    EXPECT_EQ(now() - start, waited);
    expected += "Hi Kind regards";
    EXPECT_EQ(editor_text(), expected);
  }
}

// The wait before the paste counts from the start of the clipboard write: a
// write that waited for another program to let go has waited part of it.
TEST_F(ExpansionTest, AClipboardWriteThatWaitedShortensTheWaitBeforeThePaste) {
  type_in_editor("Hi sig ");
  desktop.sim_clipboard().hold_open_by_other_program(true);
  const core::MonotonicTime fired = now();
  // The release at 35 ms falls between the refused attempt at 30 and the next one at 40. The 10 ms
  // before the paste count from 30, so they are over when the second attempt succeeds. Counted
  // from the successful write, the paste would come at 50.
  store.clock.run_at(fired + milliseconds(35),
                     [&] { desktop.sim_clipboard().hold_open_by_other_program(false); });
  expand_typed_snippet(services, "s1", "Kind regards", false, 4, fired);
  // 20, the Backspaces, 10, a write refused and one 10 ms later, the paste at once.
  EXPECT_EQ(now() - fired, milliseconds(40));
  EXPECT_EQ(editor_text(), "Hi Kind regards");
}

TEST_F(ExpansionTest, RichTextSnippetPlacesHtmlBesideItsPlainText) {
  // With the rich text flag set, the markup goes on the clipboard as HTML and a plain version is
  // derived from it: the paragraph break becomes a line break and &amp; becomes &.
  expand_typed_snippet(services, "s1", "<p>A</p><p>B &amp; C</p>", true, 0, now());
  EXPECT_EQ(call_sizes(), std::vector<std::size_t>{4});  // no Backspace call for 0
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "A\nB & C");
  // Registering a name again gives back the number it already has, so this finds the block the
  // worker placed.
  const platform::ClipboardFormat html = desktop.sim_clipboard().register_format("HTML Format");
  const auto block = desktop.sim_clipboard().block(html);
  ASSERT_TRUE(block);
  EXPECT_NE(text_of(*block).find("<!--StartFragment--><p>A</p><p>B &amp; C</p><!--EndFragment-->"),
            std::string::npos);
  EXPECT_EQ(editor_text(), "A\nB & C");
}

TEST_F(ExpansionTest, PickedSnippetHidesThePopupAndTapsEveryKey) {
  type_in_editor("ab");
  const auto start = store.clock.monotonic_now();
  expand_picked_snippet(services, "s1", "X", false, 2);
  // 100, then 5 per Backspace, 50 before Ctrl+V, 10 inside it.
  EXPECT_EQ(store.clock.monotonic_now() - start, milliseconds(170));
  EXPECT_EQ(app->actions().front(), "popup.hide");
  EXPECT_TRUE(app->event_names() == std::vector<std::string>{"expand-snippet"});
  const auto sent = desktop.sent_inputs();
  // Every record is a call of its own, unlike the batches of the typed road: two Backspaces make
  // four calls and Ctrl+V another four. The order matters too, as Ctrl must be down before V and
  // go up after it.
  const std::vector<std::vector<Input>> expected = {
      {key_down(vk::back)},      {key_up(vk::back)},       {key_down(vk::back)},
      {key_up(vk::back)},        {key_down(vk::lcontrol)}, {key_down(vk::letter('V'))},
      {key_up(vk::letter('V'))}, {key_up(vk::lcontrol)}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(editor_text(), "X");
}

// A terminal takes a paste with Ctrl+Shift+V; one that takes none from a key
// gets the text typed, and the clipboard is left alone.
TEST_F(ExpansionTest, EachRoadPastesAsTheWindowInFrontTakesAPaste) {
  // The typed road sends the plain Ctrl and Shift codes in one batch, while the picked road taps
  // the left-hand keys, so the two expected scripts differ in more than their grouping.
  const std::vector<Input> ctrl_shift_v{key_down(vk::control),     key_down(vk::shift),
                                        key_down(vk::letter('V')), key_up(vk::letter('V')),
                                        key_up(vk::shift),         key_up(vk::control)};
  desktop.open_editor(u"terminal", platform::PasteKeys::ctrl_shift_v);
  expand_typed_snippet(services, "s1", "Kind regards", false, 0, now());
  EXPECT_EQ(desktop.sent_inputs().back(), ctrl_shift_v);
  expand_picked_snippet(services, "s1", "Kind regards", false, 0);
  const auto sent = desktop.sent_inputs();
  const std::vector<std::vector<Input>> tapped = {
      {key_down(vk::lcontrol)},  {key_down(vk::lshift)}, {key_down(vk::letter('V'))},
      {key_up(vk::letter('V'))}, {key_up(vk::lshift)},   {key_up(vk::lcontrol)}};
  // One record per call makes the picked Ctrl+Shift+V the last six calls.
  EXPECT_EQ(std::vector(sent.end() - 6, sent.end()), tapped);

  const platform::sim::EditorWindow xterm =
      desktop.open_editor(u"xterm", platform::PasteKeys::type_text);
  // Empties what the two pastes above left behind; otherwise the check for an empty clipboard
  // below could not show that typing the text leaves it alone.
  desktop.sim_clipboard().place({});
  // Although the snippet is rich text, the window gets the plain version, with the tags dropped
  // and the entity decoded.
  expand_typed_snippet(services, "s1", "<p>A &amp; \U0001F600</p>", true, 0, now());
  EXPECT_EQ(desktop.text_of(xterm.edit), "A & \U0001F600");
  EXPECT_TRUE(desktop.sim_clipboard().formats().empty());
  std::u16string typed;
  const auto typed_calls = desktop.sent_inputs();
  // The text goes out as one batch in which each Unicode record carries a UTF-16 unit in its scan
  // field. Key-up records are skipped so that a unit counts once. The emoji needs two units, so
  // six are collected for five visible characters.
  for (const Input& record : typed_calls.back()) {
    const auto& key = std::get<platform::KeyboardInput>(record);
    EXPECT_TRUE(key.flags & platform::keyeventf::unicode);
    if (!(key.flags & platform::keyeventf::keyup)) typed += static_cast<char16_t>(key.scan);
  }
  EXPECT_EQ(typed, u"A & \U0001F600");
}

TEST_F(ExpansionTest, ExpandCommandPastesRichContentAsPlainText) {
  app->remove_window("popup");  // a missing popup changes nothing
  // This entry point takes no rich text flag, so the tags reach the editor as literal characters.
  run_expand_snippet(services, "s1", "<b>tags</b>", 0);
  EXPECT_EQ(editor_text(), "<b>tags</b>");
  EXPECT_EQ(app->events()[0].payload,
            R"({"snippet_id":"s1","content":"<b>tags</b>","chars_to_delete":0})");
}

TEST_F(ExpansionTest, TypedTemplatePlacesEveryPartAndSendsItsPreview) {
  const std::string rtf_text = "{\\rtf1}";
  // The RTF part of a template is held as base64 while text and HTML are held as they are; the
  // writer has to decode it before it places the block.
  clipboard::ClipboardData data{
      .plain_text = "plain",
      .html = "<b>x</b>",
      .rtf = crypto::base64_encode(crypto::ByteView(
          reinterpret_cast<const std::uint8_t*>(rtf_text.data()), rtf_text.size()))};
  type_in_editor("tp ");
  expand_typed_template(services, "t1", data, "plain", 3, now());
  EXPECT_EQ(editor_text(), "plain");
  EXPECT_EQ(template_uses(), 1u);
  EXPECT_EQ(app->events()[0].name, "expand-template");
  // The payload has the same keys as a snippet's, snippet_id included, so a listener can tell the
  // two apart only by the event's name.
  EXPECT_EQ(app->events()[0].payload,
            R"({"snippet_id":"t1","content":"plain","chars_to_delete":3})");
  auto& clip = desktop.sim_clipboard();
  const auto rtf = clip.block(clip.register_format("Rich Text Format"));
  ASSERT_TRUE(rtf);
  EXPECT_EQ(text_of(*rtf), std::string("{\\rtf1}") + '\0');
  const auto html = clip.block(clip.register_format("HTML Format"));
  ASSERT_TRUE(html);
  // The offsets are byte positions in the block. The header takes 105 bytes, so the HTML starts
  // there; <html><body> (12) and the start marker (20) put the fragment at 137, its 8 bytes end at
  // 145, and the end marker (18) with the closing tags (14) reaches 177. The final NUL is not
  // counted. A change to the header's length shifts all four numbers.
  EXPECT_EQ(text_of(*html), std::string("Version:0.9\r\n"
                                        "StartHTML:0000000105\r\n"
                                        "EndHTML:0000000177\r\n"
                                        "StartFragment:0000000137\r\n"
                                        "EndFragment:0000000145\r\n"
                                        "<html><body><!--StartFragment--><b>x</b>"
                                        "<!--EndFragment--></body></html>") +
                                '\0');
}

TEST_F(ExpansionTest, PickedTemplateSendsNoEvent) {
  // The use count still goes up on this road; only the event is left out.
  expand_picked_template(services, "t1", {.plain_text = "p"}, 0);
  EXPECT_EQ(editor_text(), "p");
  EXPECT_TRUE(app->events().empty());
  EXPECT_EQ(template_uses(), 1u);
}

TEST_F(ExpansionTest, TemplateParts) {
  auto& clip = desktop.sim_clipboard();
  // Only an image: the clipboard is left empty and the paste brings nothing.
  ASSERT_TRUE(write_template_to_clipboard(desktop.clipboard(), {.image = "iVBORw0KGgo="}).ok());
  EXPECT_TRUE(clip.formats().empty());
  // An RTF that does not decode is left out; the text stays.
  ASSERT_TRUE(
      write_template_to_clipboard(desktop.clipboard(), {.plain_text = "t", .rtf = "%%"}).ok());
  EXPECT_EQ(clip.formats(), std::vector<platform::ClipboardFormat>{13});
  // Offsets count bytes: 'é' adds two.
  ASSERT_TRUE(write_template_to_clipboard(desktop.clipboard(), {.html = "é"}).ok());
  const std::string html = text_of(*clip.block(clip.register_format("HTML Format")));
  // The fragment starts at 137 as before. The two bytes of é end it at 139, and the 32 bytes of
  // markup behind it bring the end to 171; counting characters would give 138 and 170.
  EXPECT_NE(html.find("EndHTML:0000000171\r\nStartFragment:0000000137\r\nEndFragment:0000000139"),
            std::string::npos);
  // The writer's own failures.
  clip.fail_empty(true);
  EXPECT_EQ(write_template_to_clipboard(desktop.clipboard(), {.plain_text = "t"}).error().text(),
            "Failed to empty clipboard");
  // The simulated failures stay on until they are switched off, so each is undone before the next,
  // or the earlier error would hide the later one.
  clip.fail_empty(false);
  clip.fail_allocation(true);
  EXPECT_EQ(write_template_to_clipboard(desktop.clipboard(), {.html = "h"}).error().text(),
            "Failed to allocate memory for HTML");
  EXPECT_EQ(write_template_to_clipboard(desktop.clipboard(), {.plain_text = "t"}).error().text(),
            "Failed to allocate memory");
  clip.fail_allocation(false);
  clip.hold_open_by_other_program(true);
  // Even a template with no parts has to open the clipboard first, so it reports the same failure.
  EXPECT_EQ(write_template_to_clipboard(desktop.clipboard(), {}).error().text(),
            "Failed to open clipboard");
  EXPECT_FALSE(desktop.clipboard().close().ok());  // every failure closed it again
}

TEST_F(ExpansionTest, AClipboardHeldByAnotherProgramStopsTheWorkerBeforeThePaste) {
  // If the worker went on after the failed write, Ctrl+V would paste this old content into the
  // user's window.
  ASSERT_TRUE(write_plain_text(desktop.clipboard(), "old secret").ok());
  desktop.sim_clipboard().hold_open_by_other_program(true);
  type_in_editor("sig ");
  const auto start = store.clock.monotonic_now();
  expand_typed_snippet(services, "s1", "new", false, 4, now());
  // 20 + 10 before the write, then four 10 ms waits between five attempts.
  EXPECT_EQ(store.clock.monotonic_now() - start, milliseconds(70));
  // The single call is the batch of four Backspaces, a press and a release each. They go out
  // before the clipboard is tried, so the abbreviation is already gone and the editor ends up
  // empty.
  EXPECT_EQ(call_sizes(), std::vector<std::size_t>{8});  // no Ctrl+V
  EXPECT_EQ(editor_text(), "");
  EXPECT_EQ(snippet_uses(), 0u);
  EXPECT_TRUE(app->events().empty());
}

TEST_F(ExpansionTest, AClipboardFreedWhileRetryingStillPastes) {
  desktop.sim_clipboard().hold_open_by_other_program(true);
  store.clock.run_at(store.clock.monotonic_now() + milliseconds(45),
                     [&] { desktop.sim_clipboard().hold_open_by_other_program(false); });
  expand_picked_template(services, "t1", {.plain_text = "late"}, 0);
  EXPECT_EQ(editor_text(), "late");
}

TEST_F(ExpansionTest, AnEntryDeletedMeanwhileIsNotSaved) {
  // The set-up's change to the snippets has already written this file, so there is something to
  // read. No record has the id "gone", so the file must stay the same byte for byte.
  const std::string before = *store.read("snippets.json");
  expand_typed_snippet(services, "gone", "x", false, 0, now());
  EXPECT_EQ(*store.read("snippets.json"), before);
}

TEST(InputStepsTest, AShortSendInputCountIsReported) {
  platform::sim::SimDesktop desktop;
  // The limit holds for one call, hence it is set again below. Four Backspaces are eight records,
  // of which three are taken, and the error names both numbers.
  desktop.limit_next_send_input(3);
  EXPECT_EQ(send_backspaces(desktop, 4).error().text(), "SendInput only sent 3 of 8 events");
  desktop.limit_next_send_input(1);
  EXPECT_EQ(send_ctrl_v(desktop).error().text(), "SendInput only sent 1 of 4 events");
  // A count of zero succeeds without a SendInput call: the total stays at the two short calls
  // above.
  EXPECT_TRUE(send_backspaces(desktop, 0).ok());
  EXPECT_TRUE(desktop.sent_inputs().size() == 2u);
  press_release_key(desktop, vk::tab);
  // The press and the release go out as separate calls, so the last one holds the release alone.
  EXPECT_EQ(desktop.sent_inputs().back(), std::vector<Input>{key_up(vk::tab)});
}

}  // namespace
}  // namespace quillet::expansion
