// The main window as a person uses it, in the release program's GTK windows
// in a desktop session: xdotool clicks and types at the places the page puts
// its parts (a 1000 x 700 window), and the test reads what the window draws,
// the X windows on the screen, the clipboard and the data files. A long list
// that found nothing draws its rows again; no WebKit menu opens; the Menu key
// acts on the highlighted row; an edit survives the vault's lock; nothing
// expands into the genius builder and the popup stays away from it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/crypto/secret.h"
#include "core/executor.h"
#include "core/random.h"
#include "desktop_checks.h"
#include "platform/x11/support/text_client.h"
#include "quillet_run.h"
#include "quillet_user.h"
#include "shell/gtk/desktop/shown_screen.h"
#include "storage/genius_snippet.h"
#include "storage/support/storage_fixture.h"
#include "storage/vault_lifecycle.h"
#include "storage/vault_state.h"
#include "support/desktop_session.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

// The page's places, in the window (measured in the page at 1000 x 700).
constexpr WindowPlace kSearch{191, 107};
constexpr WindowPlace kFirstRow{191, 148};
constexpr WindowPlace kRightPane{691, 368};
constexpr WindowPlace kVaultTab{356, 58};
constexpr WindowPlace kOpenProtectedVault{191, 631};
constexpr WindowPlace kFirstVaultRow{191, 225};
constexpr WindowPlace kLockNow{319, 134};
constexpr WindowPlace kVaultUsername{691, 274};
// The band of the list's first row, left of its scroll bar.
constexpr int kRowsLeft = 20;
constexpr int kRowsRight = 340;
constexpr int kFirstRowTop = 135;
constexpr int kFirstRowBottom = 163;

constexpr const char* kMaster = "m4ster-key";

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class MainWindowUseTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!program_exists("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    screen_ = ShownScreen::open(display());
    ASSERT_NE(screen_, nullptr);
  }

  // Starts the program and makes its main window the active one.
  void start() {
    std::string error;
    ASSERT_TRUE(quillet_.start(display(), error)) << error;
    user_ = std::make_unique<QuilletUser>(session());
    main_ = user_->activate_main_window();
    ASSERT_NE(main_, 0u) << "the main window is not on the screen";
  }

  void add_snippets(const std::string& prefix, int count) {
    ASSERT_TRUE(quillet_.storage()
                    .snippets_store()
                    .change([&](storage::SnippetData& root) {
                      for (int i = 0; i < count; ++i) {
                        const std::string name = prefix + std::to_string(i);
                        storage::Snippet snippet = make_snippet("id-" + name, name);
                        snippet.content = "The text of " + name + ", a line or so long.";
                        root.snippets.push_back(std::move(snippet));
                      }
                    })
                    .ok());
  }

  void click(WindowPlace place, int button = 1) {
    ASSERT_TRUE(user_->click_main_window(place, button));
  }
  // Presses the keys one after the other ("ctrl+a BackSpace").
  void key(const std::string& keys) {
    std::vector<std::string> args{"key", "--delay", "80"};
    std::istringstream each(keys);
    for (std::string one; each >> one;) args.push_back(one);
    ASSERT_TRUE(user_->xdotool(args));
  }
  void type(const std::string& text) { ASSERT_TRUE(user_->type(text)); }

  int first_row_ink() {
    return screen_->ink(main_, kRowsLeft, kFirstRowTop, kRowsRight, kFirstRowBottom);
  }

  std::string clipboard_text() {
    return run_command({"xclip", "-o", "-selection", "clipboard"},
                       {.environment = session().environment()})
        .output;
  }

  QuilletRun quillet_;
  std::unique_ptr<QuilletUser> user_;
  std::unique_ptr<ShownScreen> screen_;
  unsigned long main_ = 0;
};

// Text drawn in the first row's band: a row's badge and line hold hundreds
// of such pixels, an empty band none.
constexpr int kDrawnRow = 100;

TEST_F(MainWindowUseTest, AListOfTenThousandDrawsItsRowsAgainAfterASearchThatFoundNothing) {
  add_snippets("abbr", 10'000);
  start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_until([&] { return first_row_ink() > kDrawnRow; }, 30s));
  // To the end of the list, from the keyboard.
  click(kFirstRow);
  key("End");
  std::this_thread::sleep_for(1s);
  click(kSearch);
  type("nothing-has-this");
  std::this_thread::sleep_for(1s);
  key("ctrl+a BackSpace");
  EXPECT_TRUE(wait_until([&] { return first_row_ink() > kDrawnRow; }, 10s))
      << "the cleared search drew no rows";

  type("nothing-has-this");
  std::this_thread::sleep_for(1s);
  key("ctrl+a BackSpace");
  type("abbr4321");
  EXPECT_TRUE(wait_until([&] { return first_row_ink() > kDrawnRow; }, 10s))
      << "the one match was not drawn";
}

TEST_F(MainWindowUseTest, ARightClickOpensNoWebKitMenuOutsideTheTextFields) {
  add_snippets("abbr", 3);
  start();
  if (HasFatalFailure()) return;
  const int before = screen_->shown_popups();
  for (const WindowPlace place : {kRightPane, WindowPlace{191, 500}, WindowPlace{500, 20}}) {
    click(place, 3);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(screen_->shown_popups(), before) << place.x << ", " << place.y;
    key("Escape");
  }
  // A text field keeps its editing menu.
  click(kSearch, 3);
  EXPECT_TRUE(wait_until([&] { return screen_->shown_popups() > before; }, 5s));
  key("Escape");
  EXPECT_TRUE(wait_until([&] { return screen_->shown_popups() == before; }, 5s));
}

// The Menu key opens the menu of the row the arrows reached, not of the row
// under the list's lower edge, and no WebKit menu with it.
TEST_F(MainWindowUseTest, TheMenuKeyActsOnTheHighlightedRow) {
  add_snippets("key", 20);
  start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(wait_until([&] { return first_row_ink() > kDrawnRow; }, 30s));
  const int before = screen_->shown_popups();
  click(kFirstRow);
  key("Down");
  key("Menu");
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(screen_->shown_popups(), before);
  // The menu's first item, "Disable".
  key("Return");
  const std::filesystem::path store = quillet_.data_folder() / "snippets.json";
  const auto disabled = [&] {
    std::vector<std::string> found;
    const nlohmann::json saved = nlohmann::json::parse(read_file(store), nullptr, false);
    if (!saved.is_object() || !saved.contains("snippets")) return found;
    for (const nlohmann::json& snippet : saved["snippets"]) {
      if (snippet.value("disabled", false)) found.push_back(snippet.value("abbreviation", ""));
    }
    return found;
  };
  ASSERT_TRUE(wait_until([&] { return !disabled().empty(); }, 10s));
  EXPECT_EQ(disabled(), std::vector<std::string>{"key1"});
}

// Work in a vault entry's editor survives the vault's lock: it is kept, and
// the editor takes it back when the vault opens again.
TEST_F(MainWindowUseTest, AnEditUnderWayWhenTheVaultLocksIsKept) {
  core::SystemClock clock;
  core::SystemRandom random;
  core::SerialExecutor executor;
  const auto vault = std::make_unique<storage::VaultState>(storage::VaultServices{
      quillet_.data_folder(), clock, random, executor, [] { return false; }, [] {}});
  const crypto::SecretBytes master = crypto::SecretBytes::from_text(kMaster);
  ASSERT_TRUE(storage::vault_create(*vault, master));
  ASSERT_TRUE(storage::vault_unlock(*vault, master));
  storage::VaultEntry entry;
  entry.id = "entry-mail";
  entry.name = "Mail";
  entry.abbreviation = "vmail";
  entry.username = "ann";
  entry.password = crypto::SecretBytes::from_text("pw");
  entry.created_at = entry.updated_at = "2026-01-01T00:00:00+00:00";
  std::vector<storage::VaultEntry> entries;
  entries.push_back(std::move(entry));
  vault->set_vault_entries(std::move(entries));
  ASSERT_TRUE(vault->save_vault());
  vault->lock_vault();

  start();
  if (HasFatalFailure()) return;
  click(kVaultTab);
  click(kOpenProtectedVault);
  std::this_thread::sleep_for(500ms);
  type(kMaster);
  key("Return");
  std::this_thread::sleep_for(1s);
  click(kFirstVaultRow);
  std::this_thread::sleep_for(500ms);
  click(kVaultUsername);
  key("End");
  type("new");
  click(kLockNow);
  std::this_thread::sleep_for(1s);
  // The lock screen takes the focus in its password field.
  type(kMaster);
  key("Return");
  std::this_thread::sleep_for(1s);
  key("ctrl+s");
  ASSERT_TRUE(wait_until(
      [&] {
        auto opened = storage::vault_unlock(*vault, master);
        vault->lock_vault();
        return opened && !opened->empty() && opened->front().username == "annnew";
      },
      10s))
      << "the edit made before the lock was not saved";
}

// While the genius builder is open, what the user types answers its fields:
// the popup stays away and no abbreviation expands into the builder.
TEST_F(MainWindowUseTest, NothingExpandsIntoTheGeniusBuilderAndThePopupStaysAway) {
  if (!program_exists("xclip")) GTEST_SKIP() << "xclip is not installed";
  quillet_.add_snippet("grt", "Good morning");
  ASSERT_TRUE(quillet_.storage()
                  .genius_snippets_store()
                  .change([](storage::GeniusSnippetData& root) {
                    storage::GeniusSnippet letter;
                    letter.id = "id-dear";
                    letter.abbreviation = "dear";
                    letter.template_text = "Dear $(input:Name:text), (1: Cheers/ 2: Best)";
                    letter.created_at = letter.updated_at = "2026-01-01T00:00:00+00:00";
                    root.snippets.push_back(std::move(letter));
                  })
                  .ok());
  std::string error;
  auto client = TextClient::start(display(), error);
  ASSERT_TRUE(client) << error;
  start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(session().activate(client->window()));
  type("dear ");
  ASSERT_TRUE(user_->wait_for_window("Genius Builder", true, 20s));
  std::this_thread::sleep_for(500ms);
  bool popup_seen = false;
  for (const std::string& keys :
       {std::string("g"), std::string("r"), std::string("t"), std::string(" ")}) {
    type(keys);
    for (int i = 0; i < 5; ++i) {
      popup_seen = popup_seen || user_->shown_window("Flowfill") != 0;
      std::this_thread::sleep_for(100ms);
    }
  }
  EXPECT_FALSE(popup_seen) << "the popup showed over the builder";
  EXPECT_NE(clipboard_text(), "Good morning") << "the snippet expanded into the builder";
  key("Escape");
  EXPECT_TRUE(user_->wait_for_window("Genius Builder", false, 10s));
  // Back in the client, the snippet expands as ever.
  ASSERT_TRUE(session().activate(client->window()));
  type(" grt ");
  EXPECT_EQ(client->wait_for_text("dear  Good morning"), "dear  Good morning");
}

}  // namespace
}  // namespace quillet::testing_support
