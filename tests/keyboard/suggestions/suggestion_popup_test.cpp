// The suggestion popup's native side on the simulated desktop: when a run may
// show the popup, where it puts it, what it hands the page, the popup gate
// against late runs, one keep-topmost worker per showing, the confirmation,
// and the long-lived suggestion worker with its latest-request slot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "keyboard/suggestions/latest_request_worker.h"
#include "keyboard/suggestions/suggestion_workers.h"
#include "keyboard/support/suggestion_fixture.h"

namespace quillet::keyboard {
namespace {

using platform::Point;
using std::chrono::milliseconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::SuggestionFixture;

class SuggestionPopupTest : public SuggestionFixture {
 public:
  // The query "sig" finds both snippets, the exact one first, while "sign" finds only the second.
  // The records are emptied so that a test sees its own events and actions.
  SuggestionPopupTest() {
    add_snippet("sig", "Best regards");
    add_snippet("signature", "Kind regards");
    app->clear_records();
  }

  // The payload of the last "show-Flowfill", parsed; null when none was sent.
  nlohmann::json last_show() {
    // Starts as JSON null and is overwritten by each showing, so the last one wins. Events other
    // than a showing are skipped without touching their payload.
    nlohmann::json found;
    for (const auto& event : app->events()) {
      if (event.name == "show-Flowfill") found = nlohmann::json::parse(*event.payload);
    }
    return found;
  }
  // The flag, the window and the event list must agree. The list has to hold exactly one event, so
  // clear the records before the run that is checked.
  bool hidden_now() {
    return !popup_flag() && !popup_window_visible() &&
           app->event_names() == std::vector<std::string>{"hide-Flowfill"};
  }
  bool shown_now() {
    return popup_flag() && popup_window_visible() &&
           app->event_names() == std::vector<std::string>{"show-Flowfill"};
  }
  // The point the page was told, and where the window went.
  Point told_point() {
    // Needs a showing in the records: without one the coordinates are null, and get throws and
    // fails the test.
    return {last_show()["caret_x"].get<std::int32_t>(), last_show()["caret_y"].get<std::int32_t>()};
  }
  // Keeps only the moves of the window, so a test of its place does not depend on the topmost and
  // show actions around them.
  std::vector<std::string> popup_moves() {
    std::vector<std::string> moves;
    for (const std::string& action : app->actions()) {
      if (action.starts_with("popup.set_position")) moves.push_back(action);
    }
    return moves;
  }
  void open_vault_with(storage::VaultEntry entry) {
    const std::array<std::uint8_t, 32> key{};
    vault.open_vault(crypto::SecretKey(key), std::vector<std::uint8_t>(32, 1), {std::move(entry)});
  }
};

// Makes the snippet store unreadable by letting an exception destroy the write guard.
void break_snippet_store(SuggestionPopupTest& f) {
  try {
    auto guard = f.store.storage->write_lock_snippets();
    // Without the lock the throw would break nothing, and the case would be testing a healthy
    // store. On failure this returns before the throw.
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("worker failed");
  } catch (const std::runtime_error&) {
  }
}

// A hidden outcome means that a hide event was sent, while unchanged means that the run sent no
// event and did nothing to any window.
enum class Outcome { shown, hidden, unchanged };

struct Gate {
  const char* name;
  std::function<void(SuggestionPopupTest&)> setup;
  Outcome outcome;
  // Left empty when a row has no line to look for; the log check is then skipped.
  std::string log_line = {};
};

void PrintTo(const Gate& gate, std::ostream* out) {
  *out << gate.name;
}

class GateTable : public SuggestionPopupTest, public ::testing::WithParamInterface<Gate> {};

TEST_P(GateTable, DecidesWhetherThePopupShows) {
  // Set before the row's setup, so a row about the typed text can replace it and the others keep a
  // word that matches.
  set_buffer("x sig");
  GetParam().setup(*this);
  // Setups open windows and change settings. Clearing here leaves only what the run itself does,
  // which the exact event lists rely on.
  app->clear_records();
  popup.show_suggestions();
  switch (GetParam().outcome) {
    case Outcome::shown:
      EXPECT_TRUE(shown_now()) << ::testing::PrintToString(app->event_names());
      break;
    case Outcome::hidden:
      EXPECT_TRUE(hidden_now()) << ::testing::PrintToString(app->event_names());
      break;
    case Outcome::unchanged:
      EXPECT_TRUE(app->events().empty());
      EXPECT_TRUE(app->actions().empty());
      // The popup was never shown in this test, so leaving it alone means that the flag is still
      // off.
      EXPECT_FALSE(popup_flag());
      break;
  }
  if (!GetParam().log_line.empty()) {
    EXPECT_THAT(log.debug_lines(), Contains(GetParam().log_line));
  }
  // Holds for each row, whatever the outcome: the log may name windows and counts but not the
  // typed text.
  for (const std::string& line : log.debug_lines()) EXPECT_THAT(line, Not(HasSubstr("x sig")));
}

// Adds one pair to the ignored windows. The rows below show that title and class must both match
// before the popup stays away.
void ignore_user_window(SuggestionPopupTest& f, std::string title, std::string class_name) {
  f.change_settings([&](storage::Settings& s) {
    s.ignored_windows.push_back({std::move(title), std::move(class_name)});
  });
}

// No row shows the popup before the run, so the hidden rows also prove that the hide event goes
// out when there is nothing to hide. Failing to read the settings is different: the run ends
// without an event. "sig " hides because the text ends in a space, and so has no word being typed.
const Gate kGates[] = {
    {"AnEditorShows", [](SuggestionPopupTest&) {}, Outcome::shown},
    {"TheDesktopBackgroundHides",
     [](SuggestionPopupTest& f) { f.plain_window(u"Progman", u"Program Manager"); },
     Outcome::hidden, "[KeyboardHook] Ignoring window with class: 'Progman'"},
    {"TheDesktopWorkerHides", [](SuggestionPopupTest& f) { f.plain_window(u"WorkerW", u""); },
     Outcome::hidden, "[KeyboardHook] Ignoring window with class: 'WorkerW'"},
    {"TheDiagnosticTitleHides",
     [](SuggestionPopupTest& f) {
       f.plain_window(u"Viewer", u"1 - Escritorio de diagnóstico - Imágenes (2)");
     },
     Outcome::hidden,
     "[KeyboardHook] Ignoring window with title: '1 - Escritorio de diagnóstico - Imágenes (2)'"},
    {"AUserIgnoredWindowHides",
     [](SuggestionPopupTest& f) {
       f.plain_window(u"Chat", u"Team chat");
       ignore_user_window(f, "Team chat", "Chat");
     },
     Outcome::hidden, "[KeyboardHook] Ignoring user-configured window: 'Team chat' (Chat)"},
    {"AUserIgnoredTitleWithAnotherClassShows",
     [](SuggestionPopupTest& f) {
       f.plain_window(u"Chat", u"Team chat");
       // The title matches but the class does not, so the popup shows. The next row turns this
       // round.
       ignore_user_window(f, "Team chat", "Other");
     },
     Outcome::shown},
    {"AUserIgnoredClassWithAnotherTitleShows",
     [](SuggestionPopupTest& f) {
       f.plain_window(u"Chat", u"Team chat");
       ignore_user_window(f, "Other", "Chat");
     },
     Outcome::shown},
    {"NoForegroundWindowShows", [](SuggestionPopupTest& f) { f.desktop.clear_foreground(); },
     Outcome::shown},
    {"SuggestionsOffHides",
     [](SuggestionPopupTest& f) {
       f.change_settings([](storage::Settings& s) { s.show_intelli_sense = false; });
     },
     Outcome::hidden},
    {"TheFocusedMainWindowHides",
     [](SuggestionPopupTest& f) {
       // The window is shown before it gets the focus. This is the application's own main window,
       // where suggestions are not wanted even though the typed word matches.
       ASSERT_TRUE(f.app->window("main")->show().ok());
       ASSERT_TRUE(f.app->window("main")->set_focus().ok());
     },
     Outcome::hidden},
    {"ATrailingSpaceHides", [](SuggestionPopupTest& f) { f.set_buffer("sig "); }, Outcome::hidden},
    {"AnEmptyBufferHides", [](SuggestionPopupTest& f) { f.set_buffer(""); }, Outcome::hidden},
    {"NoMatchHidesEvenWhenHidden", [](SuggestionPopupTest& f) { f.set_buffer("zzz"); },
     Outcome::hidden, "[KeyboardHook] Found 0 matches"},
    {"UnreadableSettingsLeaveThePopupAlone", break_snippet_store, Outcome::unchanged},
};

INSTANTIATE_TEST_SUITE_P(Gates, GateTable, ::testing::ValuesIn(kGates),
                         [](const auto& info) { return std::string(info.param.name); });

// Both snippets match "sig", and the limit of 1 keeps the exact one. The log counts differ for
// that reason: 2 snippets were searched, but 1 match is left after the cut. The page is given the
// last word, not the whole "x sig".
TEST_F(SuggestionPopupTest, HandsThePageTheRankedMatchesOfTheLastWord) {
  change_settings([](storage::Settings& s) { s.max_suggestions = 1; });
  set_buffer("x sig");
  popup.show_suggestions();
  const nlohmann::json shown = last_show();
  ASSERT_EQ(shown["matches"].size(), 1u);
  EXPECT_EQ(shown["matches"][0]["abbreviation"], "sig");
  EXPECT_EQ(shown["input"], "sig");
  EXPECT_THAT(log.debug_lines(), Contains("[KeyboardHook] Found 2 snippets"));
  EXPECT_THAT(log.debug_lines(), Contains("[KeyboardHook] Found 1 matches"));
}

TEST_F(SuggestionPopupTest, TheVaultAndPowerSnippetsJoinOnlyUnderTheirSettings) {
  storage::VaultEntry entry;
  entry.id = "v1";
  entry.name = "Bank";
  entry.abbreviation = "sigbank";
  entry.password = crypto::SecretBytes::from_text("pin");
  ASSERT_TRUE(store.storage->power_snippets_store()
                  .change([](storage::PowerSnippetData& root) {
                    storage::PowerSnippet p;
                    p.id = "p1";
                    p.abbreviation = "sigpower";
                    root.snippets.push_back(p);
                  })
                  .ok());
  // Runs the popup once and returns the kinds in rank order. Clearing first keeps last_show from
  // reading the showing of an earlier call.
  const auto kinds = [&] {
    app->clear_records();
    popup.show_suggestions();
    std::vector<std::string> types;
    const nlohmann::json shown = last_show();
    for (const auto& match : shown["matches"]) types.push_back(match["type"].get<std::string>());
    return types;
  };
  // The power snippet is already stored, but its settings are not turned on yet and the vault is
  // not open, so only the two text snippets appear.
  set_buffer("sig");
  EXPECT_THAT(kinds(), ElementsAre("text", "text"));
  open_vault_with(entry);
  // "sig" is exact and comes first. "sigpower" has a hit at its start and one in its name, which
  // puts it before "signature". The vault entry "sigbank" is named "Bank", so it has only the hit
  // at its start and, being in a later collection, follows "signature".
  change_settings([](storage::Settings& s) {
    s.power_user_enabled = true;
    s.power_snippets_enabled = true;
  });
  // A power snippet without a title is named by its abbreviation, which holds the query.
  EXPECT_THAT(kinds(), ElementsAre("text", "power", "text", "vault"));
  // The vault stays open and the power user setting stays on, so these two settings are enough to
  // take both kinds out again.
  change_settings([](storage::Settings& s) {
    s.show_vault_in_intelli_sense = false;
    s.power_snippets_enabled = false;
  });
  EXPECT_THAT(kinds(), ElementsAre("text", "text"));
}

TEST_F(SuggestionPopupTest, ShowsTwentyPixelsBelowTheCaretWithoutTakingTheFocus) {
  set_buffer("sig");
  // The expected place comes from the same locator the popup uses, so the test does not depend on
  // where the simulated editor puts its caret.
  const auto caret_point = caret.locate_caret();
  ASSERT_TRUE(caret_point);
  popup.show_suggestions();
  // The page is told the caret itself; only the window is moved 20 pixels lower.
  EXPECT_EQ(told_point(), *caret_point);
  // The window is placed before it is shown, so it does not appear at its old place first. Topmost
  // is set both before and after the showing.
  EXPECT_THAT(app->actions(), ElementsAre("popup.set_position(" + std::to_string(caret_point->x) +
                                              ", " + std::to_string(caret_point->y + 20) + ")",
                                          "popup.set_always_on_top(true)", "popup.show",
                                          "popup.set_always_on_top(true)"));
  // The editor must still be in the foreground, or the next keys would go to the popup.
  EXPECT_EQ(desktop.foreground_window(), editor.frame);
  EXPECT_THAT(log.debug_lines(),
              Contains("[KeyboardHook] Showing popup at (" + std::to_string(caret_point->x) + ", " +
                       std::to_string(caret_point->y) + ")"));
}

// One way of finding a point when there is no caret. The point is what the page is told, and the
// window belongs 20 pixels below it.
struct Fallback {
  const char* name;
  std::function<void(SuggestionPopupTest&)> setup;
  Point point;
  // False for the rows where the popup window fails or is missing: the page still gets its point,
  // but no move is recorded.
  bool window_moved = true;
};

void PrintTo(const Fallback& fallback, std::ostream* out) {
  *out << fallback.name;
}

class FallbackTable : public SuggestionPopupTest, public ::testing::WithParamInterface<Fallback> {};

TEST_P(FallbackTable, PlacesThePopupWithoutACaret) {
  // Comes before the row's setup, so a row can still take the foreground window away or store a
  // mouse position.
  plain_window();  // (100, 100)-(900, 700), no caret
  set_buffer("sig");
  GetParam().setup(*this);
  app->clear_records();
  popup.show_suggestions();
  const Point p = GetParam().point;
  EXPECT_EQ(told_point(), p);
  if (GetParam().window_moved) {
    EXPECT_THAT(popup_moves(), ElementsAre("popup.set_position(" + std::to_string(p.x) + ", " +
                                           std::to_string(p.y + 20) + ")"));
  } else {
    EXPECT_THAT(popup_moves(), ::testing::IsEmpty());
  }
}

// The mouse position is tried first, then the foreground window, then a fixed point. With a window
// from (100, 100) to (900, 700), the point lies 20 pixels plus the popup's width left of the right
// edge and 50 below the top. A width of 320 gives 900 - 320 - 20 = 560, a width of 400 gives 480,
// and the assumed width of 300 gives 580, each with y = 150.
const Fallback kFallbacks[] = {
    {"TheLastMousePosition",
     [](SuggestionPopupTest& f) {
       // The window is still there, so this shows that the mouse comes before it: x is 640 and not
       // 560. A y of 0 alone does not make the position count as unset.
       f.values.last_mouse_position.store({640, 0});
     },
     {640, 0}},
    {"BesideTheWindowsRightEdgeByThePopupsWidth", [](SuggestionPopupTest&) {}, {560, 150}},
    {"AWiderPopup",
     [](SuggestionPopupTest& f) {
       ASSERT_TRUE(f.app->window("popup")->set_size({400, 300}).ok());
     },
     {480, 150}},
    {"ThreeHundredWideWhenTheSizeCannotBeRead",
     [](SuggestionPopupTest& f) { f.app->fail_window("popup", true); },
     {580, 150},
     false},
    {"ThreeHundredWideWithoutAPopupWindow",
     [](SuggestionPopupTest& f) { f.app->remove_window("popup"); },
     {580, 150},
     false},
    {"AFixedPointWithoutAForegroundWindow",
     [](SuggestionPopupTest& f) { f.desktop.clear_foreground(); },
     {100, 100}},
};

INSTANTIATE_TEST_SUITE_P(Fallbacks, FallbackTable, ::testing::ValuesIn(kFallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

// The simulated desktop's work area is 1920 x 1040 (the taskbar below it);
// the popup is 320 x 300. The page still hears of the point itself.
TEST_F(SuggestionPopupTest, ThePopupStaysInsideTheWorkAreaAndGoesAboveWithoutRoomBelow) {
  plain_window();
  set_buffer("sig");
  // The right limit is 1920 - 320 = 1600, so x = 1900 and x = 1910 both end there, and -40 is
  // raised to 0. At y = 900 the popup would reach 920 + 300 = 1220, beyond 1040, so it goes above
  // the point. The third case needs both corrections: 1030 - 24 - 300 = 706.
  const struct {
    Point point;
    Point place;
  } cases[] = {
      {{1900, 500}, {1600, 520}},  // moved left
      {{300, 900}, {300, 576}},    // above: 900 - 24 - 300
      {{1910, 1030}, {1600, 706}},
      {{-40, 10}, {0, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y);
    // The plain window has no caret, so this stored position becomes the point of the run.
    values.last_mouse_position.store(c.point);
    app->clear_records();
    popup.show_suggestions();
    EXPECT_EQ(told_point(), c.point);
    EXPECT_THAT(popup_moves(), ElementsAre("popup.set_position(" + std::to_string(c.place.x) +
                                           ", " + std::to_string(c.place.y) + ")"));
  }
}

TEST_F(SuggestionPopupTest, TheMouseFallbackIsLogged) {
  plain_window();
  set_buffer("sig");
  // A negative coordinate is a valid position, as on a monitor left of the primary one, and must
  // not be taken for a missing value.
  values.last_mouse_position.store({-5, 7});
  popup.show_suggestions();
  EXPECT_THAT(log.debug_lines(), Contains("[KeyboardHook] Using mouse position fallback: (-5, 7)"));
}

// The page still needs the matches, but the popup window is not touched. The flag stays off too,
// so a Tab is not taken for a choice in the popup, and no keep-topmost worker starts.
TEST_F(SuggestionPopupTest, WhileTheGeniusBuilderIsOpenOnlyTheMatchesGoToThePage) {
  values.genius_builder_open.store(true);
  set_buffer("sig");
  popup.show_suggestions();
  EXPECT_TRUE(app->actions().empty());
  EXPECT_FALSE(popup_flag());
  EXPECT_EQ(app->event_names(), std::vector<std::string>{"show-Flowfill"});
  EXPECT_EQ(topmost.pending(), 0u);
}

// An expansion hides the popup while a run is still finding the caret (the
// Java bridge's first load waits 100 ms): the late run neither shows the popup
// nor hands the page its stale list, so a later Tab cannot confirm it.
TEST_F(SuggestionPopupTest, ARunOvertakenByAHidingShowsNothing) {
  desktop.sim_java_bridge().set_installed(true);
  desktop.open_java_window();
  set_buffer("sig");
  // The clock is simulated, so this call falls inside the 100 ms wait of the run started below and
  // needs no second thread. It has to be scheduled first, because show_suggestions returns only
  // when the run is over.
  clock().run_at(clock().monotonic_now() + milliseconds(10), [this] { engine->hide_popup(); });
  app->clear_records();
  popup.show_suggestions();
  // The only event is that of the hiding itself. A show event after it would mean that the late
  // run got past the gate.
  EXPECT_EQ(app->event_names(), std::vector<std::string>{"hide-Flowfill"});
  EXPECT_FALSE(popup_flag());
  EXPECT_FALSE(popup_window_visible());
  EXPECT_EQ(topmost.pending(), 0u);
}

TEST_F(SuggestionPopupTest, ARunOvertakenByANewerRunShowsNothing) {
  desktop.sim_java_bridge().set_installed(true);
  desktop.open_java_window();
  set_buffer("sig");
  clock().run_at(clock().monotonic_now() + milliseconds(10),
                 [this] { (void)engine->popup_gate().begin_run(); });
  app->clear_records();
  popup.show_suggestions();
  // The overtaken run does not send a hide event either, since that could close a popup the newer
  // run is about to show.
  EXPECT_TRUE(app->events().empty());
  EXPECT_FALSE(popup_flag());
}

TEST_F(SuggestionPopupTest, OneKeepTopmostWorkerPerShowing) {
  for (const char* typed : {"s", "si", "sig"}) {
    set_buffer(typed);
    popup.show_suggestions();
  }
  // Three runs, but the popup stayed up between them, so they are one showing and share one
  // worker.
  EXPECT_EQ(topmost.pending(), 1u);
  engine->hide_popup();
  set_buffer("sig");
  popup.show_suggestions();
  // The first worker has not been run yet and still counts. The hiding ended its showing, so the
  // next one gets a worker of its own.
  EXPECT_EQ(topmost.pending(), 2u);
}

TEST_F(SuggestionPopupTest, TheKeepTopmostWorkerEndsWithinAPeriodOfTheHiding) {
  set_buffer("sig");
  popup.show_suggestions();
  const auto start = clock().monotonic_now();
  // Scheduled before the worker runs, since run_one stays in the worker's loop until it ends and
  // only the simulated clock can interrupt it.
  clock().run_at(start + milliseconds(120), [this] { engine->hide_popup(); });
  ASSERT_TRUE(topmost.run_one());
  // The worker notices the hiding at its next check: 120 ms and at most one period of 50 ms give
  // 170.
  EXPECT_LE(clock().monotonic_now() - start, milliseconds(170));
  const auto handle = *app->window("popup")->native_handle();
  // The flags tell Windows to ignore position and size, so the empty rectangle is harmless and the
  // popup keeps its place. Without noactivate each call could take the focus from the editor.
  const platform::sim::WindowPosCall topmost_call{
      handle,
      platform::hwnd_insert::topmost,
      {},
      platform::swp::noactivate | platform::swp::nomove | platform::swp::nosize};
  // Three equal calls and no more, which fits a period of 50 ms with calls at 0, 50 and 100 before
  // the hiding at 120.
  EXPECT_EQ(desktop.window_pos_calls(), std::vector<platform::sim::WindowPosCall>(3, topmost_call));
}

// The popup flag cleared without a hiding (Caps Lock as Enter) and the popup
// shown again at once: the first showing's worker ends instead of running
// beside the second one's.
TEST_F(SuggestionPopupTest, AShowingsWorkerEndsWhenAnotherShowingBegins) {
  set_buffer("sig");
  popup.show_suggestions();
  // Changes the flag alone, without the hide event or the end of the showing that hide_popup
  // brings. The next run therefore sees a popup that is down and begins another showing.
  engine->flags().popup_visible->store(false);
  popup.show_suggestions();
  ASSERT_EQ(topmost.pending(), 2u);
  ASSERT_TRUE(topmost.run_one());
  // The flag is on again because of the second showing, so a worker that checked only the flag
  // would have made a call here. The worker has to know which showing it belongs to.
  EXPECT_TRUE(desktop.window_pos_calls().empty());
  EXPECT_TRUE(popup_flag());
}

TEST_F(SuggestionPopupTest, ConfirmingAsksThePageAndHidesAfterFiftyMilliseconds) {
  set_buffer("sig");
  popup.show_suggestions();
  app->clear_records();
  const auto start = clock().monotonic_now();
  // Only starts the worker; the events appear when run_workers runs it.
  popup.start_confirm_popup_selection();
  run_workers();
  EXPECT_EQ(app->event_names(), (std::vector<std::string>{"confirm-selection", "hide-Flowfill"}));
  // The clock is simulated, so the wait between the question to the page and the hiding can be
  // compared exactly.
  EXPECT_EQ(clock().monotonic_now() - start, milliseconds(50));
  EXPECT_FALSE(popup_flag());
  EXPECT_FALSE(popup_window_visible());
}

TEST(LatestRequestWorker, ARequestReplacesTheOneThatWaits) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int started = 0;
  // Declared after the mutex, the condition and the counters that its job uses, so it is destroyed
  // before them. This test runs on a real thread, unlike the ones with the simulated clock.
  LatestRequestWorker worker([&] {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    // Holds the run open until the test releases it. Waiting gives up the mutex, so the test can
    // read the counter and set the flag meanwhile.
    changed.wait(lock, [&] { return release; });
  });
  worker.request();
  {
    std::unique_lock lock(mutex);
    // The first run must have begun before more requests are made. Otherwise they could replace
    // the first request while it still waits, and only one run would take place.
    changed.wait(lock, [&] { return started == 1; });
  }
  // The first request is being served, so these five share the single waiting slot, each replacing
  // the one before: 1 + 1 = 2 runs in all.
  for (int i = 0; i < 5; ++i) worker.request();
  {
    std::lock_guard lock(mutex);
    // Stays true from here on, so the second and third runs pass the wait at once.
    release = true;
  }
  changed.notify_all();
  worker.wait_idle();
  // Read without the mutex, as no run is active or waiting once wait_idle has returned.
  EXPECT_EQ(started, 2);
  worker.request();
  worker.wait_idle();
  EXPECT_EQ(started, 3);
}

TEST(LatestRequestWorker, ARunThatThrowsIsLoggedAndTheWorkerGoesOn) {
  core::LogCapture log;
  int runs = 0;
  LatestRequestWorker worker([&] {
    // Only the first run throws. The message stands for typed text that an exception might carry.
    if (++runs == 1) throw std::runtime_error("secret typed text");
  });
  worker.request();
  worker.wait_idle();
  // A second run is possible only if the exception did not end the worker's thread.
  worker.request();
  worker.wait_idle();
  EXPECT_EQ(runs, 2);
  // Exactly one fixed line is logged, without the exception's message, so what was typed cannot
  // reach the log this way.
  EXPECT_THAT(log.err_lines(), ElementsAre("[KeyboardHook] A worker run failed"));
}

TEST_F(SuggestionPopupTest, TheSuggestionGroupShowsWhatTheNewestBufferGives) {
  SuggestionWorkers group({desktop, *store.storage, vault, clock(), caret, executor, topmost});
  // Before attach there is no engine to work with: a Tab is not swallowed, and a requested
  // suggestion run ends without an event.
  EXPECT_FALSE(group.partial_match());
  group.start_suggestions();
  group.wait_for_suggestions();
  EXPECT_TRUE(app->events().empty());
  group.attach(*engine);
  // How many of these requests get a run of their own depends on timing, since a newer one
  // replaces one that waits. The checks below therefore look only at the last showing.
  for (const char* typed : {"s", "si", "sig", "sign"}) {
    set_buffer(typed);
    group.start_suggestions();
  }
  // The runs happen on the group's worker, so the events and the topmost queue may be read only
  // after this.
  group.wait_for_suggestions();
  EXPECT_EQ(last_show()["input"], "sign");
  EXPECT_EQ(last_show()["matches"].size(), 1u);
  // However many runs took place, the popup stayed up between them, so there was one showing and
  // one worker.
  EXPECT_EQ(topmost.pending(), 1u);
}

}  // namespace
}  // namespace quillet::keyboard
