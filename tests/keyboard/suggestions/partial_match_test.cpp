// The Tab partial match on the simulated desktop: which entry the best
// suggestion fires and with what erase count, the no-match path with the
// popup up or hidden, the settings that keep the vault and power snippets
// out, and passwords that only a typed start of their abbreviation fires.
#include "keyboard/suggestions/partial_match.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "keyboard/support/suggestion_fixture.h"

namespace quillet::keyboard {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::SuggestionFixture;

// Seeds the stores and settings that a Tab search reads. The helpers are void and use ASSERT_TRUE,
// which on failure leaves only the helper, so the test goes on with the entry not stored and fails
// again at its own checks.
class PartialMatchTest : public SuggestionFixture {
 public:
  void add_genius(std::string id, std::string abbreviation) {
    ASSERT_TRUE(store.storage->genius_snippets_store()
                    .change([&](storage::GeniusSnippetData& root) {
                      storage::GeniusSnippet g;
                      g.id = std::move(id);
                      g.abbreviation = std::move(abbreviation);
                      g.template_text = "Dear {{name}}";
                      root.snippets.push_back(g);
                    })
                    .ok());
  }
  // The user name and password are fixed, so a fired password shows up in the worker record as
  // "ann s3cret", whichever id and abbreviation the case gives.
  void add_password(std::string id, std::string name, std::string abbreviation) {
    ASSERT_TRUE(store.storage->unprotected_passwords_store()
                    .change([&](storage::UnprotectedPasswordData& root) {
                      storage::UnprotectedPassword p;
                      p.id = std::move(id);
                      p.name = std::move(name);
                      p.abbreviation = std::move(abbreviation);
                      p.username = "ann";
                      p.password = crypto::SecretBytes::from_text("s3cret");
                      root.passwords.push_back(p);
                    })
                    .ok());
  }
  void add_power(std::string id, std::string abbreviation) {
    ASSERT_TRUE(store.storage->power_snippets_store()
                    .change([&](storage::PowerSnippetData& root) {
                      storage::PowerSnippet p;
                      p.id = std::move(id);
                      p.abbreviation = std::move(abbreviation);
                      // Two default elements are enough: the record of a fired power snippet gives
                      // the element count, as in "elements p1 2 elements 3" for a three-letter
                      // word.
                      p.elements.resize(2);
                      root.snippets.push_back(p);
                    })
                    .ok());
  }
  // For cases where the word must be found in the name. The id comes from the abbreviation, so two
  // snippets with one abbreviation would also share an id.
  void add_named_snippet(std::string abbreviation, std::string name) {
    ASSERT_TRUE(store.storage->snippets_store()
                    .change([&](storage::SnippetData& root) {
                      storage::Snippet s =
                          testing_support::make_snippet("id-" + abbreviation, abbreviation);
                      s.name = std::move(name);
                      root.snippets.push_back(s);
                    })
                    .ok());
  }
  // Leaves the vault open with this one entry. Its user name and password are the "bob pin" that
  // the vault case expects in the worker record.
  void open_vault(std::string name, std::string abbreviation) {
    storage::VaultEntry entry;
    entry.id = "v1";
    entry.name = std::move(name);
    entry.abbreviation = std::move(abbreviation);
    entry.username = "bob";
    entry.password = crypto::SecretBytes::from_text("pin");
    const std::array<std::uint8_t, 32> key{};
    vault.open_vault(crypto::SecretKey(key), std::vector<std::uint8_t>(32, 1), {entry});
  }
  // The power user setting is turned on either way, so a case with false shows that
  // power_snippets_enabled alone keeps the entries out.
  void power_on(bool on) {
    change_settings([on](storage::Settings& s) {
      s.power_user_enabled = true;
      s.power_snippets_enabled = on;
    });
  }
  // Joins the two recorders into one list, the power calls last whatever the real order of starts.
  // A case that started workers of both sorts could not check their order with this.
  std::vector<std::string> started() {
    std::vector<std::string> calls = workers.calls();
    for (std::string call : power.calls()) calls.push_back(std::move(call));
    return calls;
  }
};

// One row of the Tab table. The value of swallowed is what partial_match must return: true when an
// entry fired or the popup's selection is being confirmed, false when the Tab goes on to the
// application.
struct TabCase {
  const char* name;
  std::function<void(PartialMatchTest&)> setup;
  bool swallowed;
  // The workers started, once every worker ran.
  std::vector<std::string> started;
  std::vector<std::string> events;
  // Empty by default because a fired entry clears the buffer, and so does a Tab that is passed on.
  // Only rows that confirm the popup's selection keep the typed text and set this field.
  std::string buffer_after = "";
};

// GoogleTest finds this overload by argument lookup and prints the case's name in a failure
// instead of the bytes of the struct.
void PrintTo(const TabCase& c, std::ostream* out) {
  *out << c.name;
}

class TabTable : public PartialMatchTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabTable, FiresTheBestMatchOrTakesTheNoMatchPath) {
  GetParam().setup(*this);
  // The setup may itself show the popup and send events. Both recorders are emptied here so that
  // the lists below hold only what the Tab caused.
  app->clear_records();
  workers.clear();
  EXPECT_EQ(partial_match(popup), GetParam().swallowed);
  // Read before run_workers, which proves that partial_match settles the buffer itself and does
  // not leave it to a worker.
  EXPECT_EQ(buffer(), GetParam().buffer_after);
  run_workers();
  EXPECT_EQ(started(), GetParam().started);
  EXPECT_EQ(app->event_names(), GetParam().events);
}

const std::vector<std::string> kFired = {"hide-Flowfill"};
// The page is asked to confirm before the popup is hidden, and the comparison is exact, so the
// reverse order fails.
const std::vector<std::string> kConfirmed = {"confirm-selection", "hide-Flowfill"};

const TabCase kTabCases[] = {
    {"AGeniusSnippetCountsCharactersNotBytes",
     [](PartialMatchTest& f) {
       // The word "café" has 4 characters but 5 bytes in UTF-8. The expected erase count is 4, one
       // Backspace for each character.
       f.add_genius("g1", "cafégreeting");
       f.set_buffer("café");
     },
     true,
     {"genius g1 4"},
     kFired},
    {"TheWhiteSpaceAfterTheWordIsErasedToo",
     [](PartialMatchTest& f) {
       f.add_genius("g1", "greeting");
       // The last word is "gre", followed by a space and a tab: 3 + 2 = 5 characters to erase. The
       // leading "x " is not counted.
       f.set_buffer("x gre \t");
     },
     true,
     {"genius g1 5"},
     kFired},
    {"ABlankBufferWithThePopupUpConfirmsItsSelection",
     [](PartialMatchTest& f) {
       // An entry is stored, yet blank text holds no word to search for, so the Tab goes to the
       // popup's selection and nothing fires.
       f.add_genius("g1", "greeting");
       f.set_buffer("   ");
       f.show_popup();
     },
     true,
     {},
     kConfirmed,
     "   "},
    {"ABlankBufferWithThePopupHiddenPassesTheTab",
     [](PartialMatchTest& f) { f.set_buffer("   "); },
     false,
     {},
     {}},
    {"NoResultWithThePopupHiddenPassesTheTab",
     [](PartialMatchTest& f) {
       f.add_genius("g1", "greeting");
       f.set_buffer("zzz");
     },
     false,
     {},
     {}},
    {"NoResultWithThePopupUpConfirmsItsSelection",
     [](PartialMatchTest& f) {
       f.set_buffer("zzz");
       f.show_popup();
     },
     true,
     {},
     kConfirmed,
     "zzz"},
    {"UnreadableSettingsTakeTheNoMatchPath",
     [](PartialMatchTest& f) {
       // The word "gre" would match this entry, so the false result comes from the failed read and
       // not from a search without results.
       f.add_genius("g1", "greeting");
       f.set_buffer("gre");
       try {
         // The exception destroys the guard while the write lock is held, and after that the store
         // can no longer be read. An ordinary end of the scope would not have this effect.
         auto guard = f.store.storage->write_lock_snippets();
         throw std::runtime_error("worker failed");
       } catch (const std::runtime_error&) {
       }
     },
     false,
     {},
     {}},
    {"AnOpenVaultsEntryFiresByTheStartOfItsAbbreviation",
     [](PartialMatchTest& f) {
       // The typed "BAN" matches the start of "bankpin" in another case, and its 3 characters are
       // the erase count at the end of the record.
       f.open_vault("Bank", "bankpin");
       f.set_buffer("BAN");
     },
     true,
     {"vault bob pin 00 3"},
     kFired},
    {"TheVaultStaysOutWhenTheSettingIsOff",
     [](PartialMatchTest& f) {
       // The same entry and word as in the firing case, apart from letter case, so the setting
       // alone makes the difference.
       f.open_vault("Bank", "bankpin");
       f.change_settings([](storage::Settings& s) { s.show_vault_in_intelli_sense = false; });
       f.set_buffer("ban");
     },
     false,
     {},
     {}},
    {"ALockedVaultStaysOut",
     [](PartialMatchTest& f) {
       f.open_vault("Bank", "bankpin");
       f.vault.lock_vault();
       f.set_buffer("ban");
     },
     false,
     {},
     {}},
    {"APowerSnippetFiresWithPowerSnippetsOn",
     [](PartialMatchTest& f) {
       f.add_power("p1", "powerup");
       f.power_on(true);
       f.set_buffer("pow");
     },
     true,
     {"elements p1 2 elements 3"},
     kFired},
    {"PowerSnippetsStayOutWhenOff",
     [](PartialMatchTest& f) {
       f.add_power("p1", "powerup");
       f.power_on(false);
       f.set_buffer("pow");
     },
     false,
     {},
     {}},
    {"APasswordFiresByTheStartOfItsAbbreviationInAnyCase",
     [](PartialMatchTest& f) {
       // The typed "wORK" begins "Work-login" when case is ignored, and 4 characters are erased.
       f.add_password("u1", "Work", "Work-login");
       f.set_buffer("wORK");
     },
     true,
     {"unprotected u1 ann s3cret 00 4"},
     kFired},
    {"APasswordFoundByItsNameDoesNotFire",
     [](PartialMatchTest& f) {
       // The search does find "acc" in "Other account", but "wk" does not start with it, so the
       // password is passed over and the Tab is not swallowed.
       f.add_password("u1", "Other account", "wk");
       f.set_buffer("acc");
     },
     false,
     {},
     {}},
    {"APasswordWithTheWordInsideItsAbbreviationDoesNotFire",
     [](PartialMatchTest& f) {
       // The word equals the name and also sits inside "mywork" from its third letter. Neither is
       // enough for a password: the abbreviation has to begin with it.
       f.add_password("u1", "Work", "mywork");
       f.set_buffer("work");
     },
     false,
     {},
     {}},
    {"AVaultEntryFoundByItsNameDoesNotFire",
     [](PartialMatchTest& f) {
       f.open_vault("Bank of the north", "bn");
       f.set_buffer("bank");
     },
     false,
     {},
     {}},
    {"TheBestMatchLeftAfterTheLeftOutPasswordsFires",
     [](PartialMatchTest& f) {
       // "mysig" holds the word in its abbreviation and so ranks above the snippet, which has it
       // only in its name. The password is dropped as "sig" does not start its abbreviation, and
       // the snippet behind it fires instead of the no-match path.
       f.add_password("u1", "Mail", "mysig");
       f.add_named_snippet("x1", "Email signature");
       f.set_buffer("sig");
     },
     true,
     {},
     // The firing hides the popup, and so does the paste's Ctrl+V (the Backspaces
     // before it, each released before the next, are no key repeats).
     {"hide-Flowfill", "hide-Flowfill", "expand-snippet"}},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Tab, TabTable, ::testing::ValuesIn(kTabCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows a match through to the editor's text, where the table above looks only at the recorded
// calls.
TEST_F(PartialMatchTest, ASnippetIsErasedWordAndWhiteSpaceAndExpanded) {
  add_snippet("signature", "Kind regards");
  type("Hi sig");
  ASSERT_TRUE(partial_match(popup));
  EXPECT_EQ(buffer(), "");
  run_workers();
  EXPECT_EQ(editor_text(), "Hi Kind regards");
  // The buffer was emptied by the first firing, so it now holds " sig ". Erasing "sig " takes 4
  // characters and leaves the space before the word, which then separates the two expansions.
  type(" sig ");
  ASSERT_TRUE(partial_match(popup));
  run_workers();
  EXPECT_EQ(editor_text(), "Hi Kind regards Kind regards");
}

TEST_F(PartialMatchTest, LogsTheSearchWithoutTheTypedWord) {
  add_password("u1", "Work", "Work-login");
  add_password("u2", "Home", "home");
  // Reads the log anew on each call and keeps the lines of this search only, so other debug lines
  // cannot disturb the exact comparison below.
  const auto lines = [this] {
    std::vector<std::string> tagged;
    for (const std::string& line : log.debug_lines()) {
      if (line.starts_with("[PartialMatch] ")) tagged.push_back(line);
    }
    return tagged;
  };
  // No stored entry contains this word, so if it turned up in a log line it could only have come
  // from the typed text. Both passwords are still listed, because the log names what is searched
  // and not what was found.
  set_buffer("xyzzy");
  EXPECT_FALSE(partial_match(popup));
  EXPECT_THAT(lines(), ElementsAre("[PartialMatch] Unprotected passwords in the search: 2",
                                   "[PartialMatch]   - id=u1, abbrev='Work-login', disabled=false",
                                   "[PartialMatch]   - id=u2, abbrev='home', disabled=false",
                                   "[PartialMatch] matches found: 0",
                                   "[PartialMatch] No matches found, returning false"));
  // "hom" starts the abbreviation "home", so the second password fires and its id, type and
  // abbreviation are logged.
  set_buffer("hom");
  EXPECT_TRUE(partial_match(popup));
  EXPECT_THAT(lines(), Contains("[PartialMatch] top_match: id='u2', type='unprotected_password', "
                                "abbrev='home'"));
  for (const std::string& line : log.debug_lines()) EXPECT_THAT(line, Not(HasSubstr("xyzzy")));
}

}  // namespace
}  // namespace quillet::keyboard
