// The exact abbreviation match through the snapshots' indexes: a case table per
// rule (each case also checked against the plain reference of the rules), and
// a seeded differential test on generated stores and typed texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/match_lists.h"

namespace quillet::keyboard {
namespace {

using testing_support::MatchLists;
using testing_support::MatchSnapshots;
using testing_support::reference_exact_match;

// Sets just the fields these tests vary and leaves the others at their defaults. The same holds
// for the builders below.
storage::Snippet snippet(std::string id, std::string abbreviation, bool disabled = false) {
  storage::Snippet s;
  s.id = std::move(id);
  s.abbreviation = std::move(abbreviation);
  s.disabled = disabled;
  return s;
}

storage::GeniusSnippet genius(std::string id, std::string abbreviation, bool disabled = false) {
  storage::GeniusSnippet g;
  g.id = std::move(id);
  g.abbreviation = std::move(abbreviation);
  g.disabled = disabled;
  return g;
}

storage::Template templ(std::string id, std::string abbreviation, bool disabled = false) {
  storage::Template t;
  t.id = std::move(id);
  t.abbreviation = std::move(abbreviation);
  t.disabled = disabled;
  return t;
}

// An absent shortcut and an empty one are different values here, and the tables below use both.
// There is no disabled parameter, so a caller sets that field afterwards.
storage::PowerSnippet power(std::string id, std::string abbreviation,
                            std::optional<std::string> shortcut = std::nullopt) {
  storage::PowerSnippet p;
  p.id = std::move(id);
  p.abbreviation = std::move(abbreviation);
  p.shortcut = std::move(shortcut);
  return p;
}

storage::UnprotectedPassword password(std::string id, std::string abbreviation,
                                      bool disabled = false) {
  storage::UnprotectedPassword p;
  p.id = std::move(id);
  p.abbreviation = std::move(abbreviation);
  p.disabled = disabled;
  return p;
}

// Takes no disabled flag: whether a vault entry can match is steered by vault_unlocked on the
// whole list.
storage::VaultEntry vault_entry(std::string id, std::string abbreviation) {
  storage::VaultEntry v;
  v.id = std::move(id);
  v.abbreviation = std::move(abbreviation);
  return v;
}

// What fired: "<kind>:<id>:<erase count>", or "" for nothing.
std::string describe(const MatchLists& lists, const std::optional<ExactMatch>& m) {
  // No match becomes the empty string, so a table row can state "nothing fires" as plain text.
  if (!m) return "";
  // The position is an index into the list of the matched kind, so the lists must be the ones the
  // snapshots were built from. A vault match is named through its own entry instead.
  const auto pos = m->position;
  const std::string n = ":" + std::to_string(m->chars_to_delete);
  switch (m->kind) {
    case EntryKind::genius:
      return "genius:" + lists.genius[pos].id + n;
    case EntryKind::unprotected_password:
      return "password:" + lists.unprotected[pos].id + n;
    case EntryKind::vault_entry:
      return "vault:" + m->vault_entry->id + n;
    case EntryKind::power:
      return "power:" + lists.power[pos].id + n;
    case EntryKind::template_entry:
      return "template:" + lists.templates[pos].id + n;
    case EntryKind::snippet:
      return "snippet:" + lists.snippets[pos].id + n;
  }
  // Reached only by a kind the switch does not name, and since no case expects "?", such a match
  // fails the test.
  return "?";
}

// typed is the text in front of the caret. while_typing is true when the match is tried on an
// ordinary key, with more letters possibly to come, and false when it is tried on Space.
struct Case {
  const char* name;
  MatchLists lists;
  std::string typed;
  bool while_typing;
  std::string expected;
};

// Both matchers must give the expected text. If the two differ, the index is at odds with the
// rules; if both miss it in the same way, the case and the rules disagree.
void check(const Case& c) {
  const MatchSnapshots snapshots(c.lists);
  EXPECT_EQ(describe(c.lists, snapshots.match(c.typed, c.while_typing)), c.expected) << c.name;
  EXPECT_EQ(describe(c.lists, reference_exact_match(c.lists, c.typed, c.while_typing)), c.expected)
      << c.name << " (reference)";
}

// The erase count is the abbreviation's length in characters plus the white space after it: "sig"
// followed by Space, tab and a wide space gives 3 + 3 = 6, and "café " gives 5 although é takes
// two bytes.
TEST(ExactMatchTest, SnippetWorkingList) {
  // List order decides some cases. For "a.sig " with "sig" first, the longer ".sig" beats it and
  // then fails itself on the letter before it, so nothing fires. With ".sig" first, it fails and
  // leaves the list before "sig" is tried, and "sig" fires. A disabled longer snippet still blocks
  // a shorter one, but a disabled snippet of equal length lets the next one fire.
  const Case cases[] = {
      {"empty buffer", {.snippets = {snippet("s", "sig")}}, "", false, ""},
      {"word boundary",
       {.snippets = {snippet("s", "sig"), snippet("x", "xsig")}},
       "xsig ",
       false,
       "snippet:x:5"},
      {"word character before", {.snippets = {snippet("s", "sig")}}, "xsig ", false, ""},
      {"underscore is no word character",
       {.snippets = {snippet("s", "sig")}},
       "_sig ",
       false,
       "snippet:s:4"},
      {"hyphen is no word character",
       {.snippets = {snippet("s", "sig")}},
       "a-sig",
       false,
       "snippet:s:3"},
      {"case-sensitive", {.snippets = {snippet("s", "Sig")}}, "sig ", false, ""},
      {"shorter first loses to the longer",
       {.snippets = {snippet("s", "sig"), snippet("d", ".sig")}},
       "a.sig ",
       false,
       ""},
      {"longer first leaves the list, the shorter fires",
       {.snippets = {snippet("d", ".sig"), snippet("s", "sig")}},
       "a.sig ",
       false,
       "snippet:s:4"},
      {"a disabled longer one still counts",
       {.snippets = {snippet("d", "xy.sig", true), snippet("s", "sig")}},
       "xy.sig ",
       false,
       ""},
      {"equal abbreviations: the first fires",
       {.snippets = {snippet("a", "sig"), snippet("b", "sig")}},
       "sig ",
       false,
       "snippet:a:4"},
      {"a disabled first with the same abbreviation",
       {.snippets = {snippet("a", "sig", true), snippet("b", "sig")}},
       "sig ",
       false,
       "snippet:b:4"},
      {"trailing white space counts",
       {.snippets = {snippet("s", "sig")}},
       "sig \t\u3000",
       false,
       "snippet:s:6"},
      {"characters, not bytes",
       {.snippets = {snippet("c", "café")}},
       "café ",
       false,
       "snippet:c:5"},
      {"prefix hold while typing",
       {.snippets = {snippet("s", "sig"), snippet("s2", "sig2")}},
       "sig",
       true,
       ""},
      {"prefix hold by a disabled one",
       {.snippets = {snippet("s", "sig"), snippet("s2", "sig2", true)}},
       "sig",
       true,
       ""},
      {"no hold on Space",
       {.snippets = {snippet("s", "sig"), snippet("s2", "sig2")}},
       "sig ",
       false,
       "snippet:s:4"},
      {"empty abbreviation never matches", {.snippets = {snippet("e", "")}}, " ", false, ""},
      {"id removal takes every snippet of the id",
       {.snippets = {snippet("a", "sig"), snippet("a", "g"), snippet("b", "ig")}},
       "xsig",
       false,
       ""},
  };
  for (const Case& c : cases) check(c);
}

// Any Unicode letter or number before the abbreviation blocks it, including ² and Ⅻ, while
// punctuation and emoji do not. The character before must therefore be decoded whole and not
// judged by its last byte.
TEST(ExactMatchTest, WordBoundariesInSeveralScripts) {
  // The Arabic word has four letters, so with the Space five characters are erased, although its
  // UTF-8 form is eight bytes long.
  const Case cases[] = {
      {"Cyrillic letter before", {.snippets = {snippet("s", "sig")}}, "жsig ", false, ""},
      {"Greek letter before", {.snippets = {snippet("s", "sig")}}, "λsig ", false, ""},
      {"CJK ideograph before", {.snippets = {snippet("s", "sig")}}, "中sig ", false, ""},
      {"superscript digit before", {.snippets = {snippet("s", "sig")}}, "²sig ", false, ""},
      {"Roman numeral before", {.snippets = {snippet("s", "sig")}}, "Ⅻsig ", false, ""},
      {"punctuation before", {.snippets = {snippet("s", "sig")}}, "«sig ", false, "snippet:s:4"},
      {"emoji before", {.snippets = {snippet("s", "sig")}}, "🙂sig ", false, "snippet:s:4"},
      {"Arabic abbreviation",
       {.snippets = {snippet("a", "سلام")}},
       "x سلام ",
       false,
       "snippet:a:5"},
  };
  for (const Case& c : cases) check(c);
}

// These kinds differ from snippets in what blocks and what holds, so a rule must not be carried
// over from one to another. Where two kinds share an abbreviation, genius and template entries
// both win over a snippet.
TEST(ExactMatchTest, GeniusPowerAndTemplates) {
  // For "a.sig " a longer genius entry blocks the shorter one even when listed first, where a
  // snippet would have left the list. A disabled genius entry blocks nothing, and "gen" fires at
  // once although "gen2" exists. A template that waits for "sig2" also keeps the snippet "sig"
  // from firing, as the whole call ends there, but a disabled template does not wait.
  const Case cases[] = {
      {"genius: longer after a word character blocks",
       {.genius = {genius(".", ".sig"), genius("s", "sig")}},
       "a.sig ",
       false,
       ""},
      {"genius: disabled longer does not count",
       {.genius = {genius("d", "xy.sig", true), genius("s", "sig")}},
       "xy.sig ",
       false,
       "genius:s:4"},
      {"genius: no prefix hold",
       {.genius = {genius("g", "gen"), genius("g2", "gen2")}},
       "gen",
       true,
       "genius:g:3"},
      {"genius before snippet",
       {.genius = {genius("g", "sig")}, .snippets = {snippet("s", "sig")}},
       "sig ",
       false,
       "genius:g:4"},
      {"power with a shortcut never fires",
       {.power = {power("p", "go", "ctrl+g")}},
       "go ",
       false,
       ""},
      {"power with a shortcut still beats a shorter one",
       {.power = {power("short", "go"), power("long", "ygo", "ctrl+g")}},
       "ygo ",
       false,
       ""},
      {"power with an empty shortcut fires",
       {.power = {power("p", "go", "")}},
       "go ",
       false,
       "power:p:3"},
      {"power off", {.power = {power("p", "go")}, .power_snippets_on = false}, "go ", false, ""},
      {"template prefix hold ends the whole call",
       {.templates = {templ("t", "sig"), templ("t2", "sig2")}, .snippets = {snippet("s", "sig")}},
       "sig",
       true,
       ""},
      {"disabled template does not hold",
       {.templates = {templ("t", "sig"), templ("t2", "sig2", true)}},
       "sig",
       true,
       "template:t:3"},
      {"template on Space",
       {.templates = {templ("t", "sig"), templ("t2", "sig2")}},
       "sig ",
       false,
       "template:t:4"},
      {"template before snippet",
       {.templates = {templ("t", "sig")}, .snippets = {snippet("s", "sig")}},
       "sig ",
       false,
       "template:t:4"},
  };
  for (const Case& c : cases) check(c);
}

// Passwords are compared with the last typed word: "my pw " ends in "pw" and erases 2 + 1 = 3
// characters, while "mypw " is another word and gives nothing.
TEST(ExactMatchTest, PasswordWordRule) {
  // A disabled first password ends its stage, so the second one with the same abbreviation is not
  // tried, unlike with snippets; the unlocked vault still gets its turn. A lone Space holds no
  // word, and that must not count as equal to an empty abbreviation.
  const Case cases[] = {
      {"whole word only", {.unprotected = {password("p", "pw")}}, "mypw ", false, ""},
      {"last word", {.unprotected = {password("p", "pw")}}, "my pw ", false, "password:p:3"},
      {"a disabled first ends the stage; the vault runs next",
       {.unprotected = {password("a", "pw", true), password("b", "pw")},
        .vault = {vault_entry("v", "pw")},
        .vault_unlocked = true},
       "pw ",
       false,
       "vault:v:3"},
      {"locked vault never matches",
       {.vault = {vault_entry("v", "pw")}, .vault_unlocked = false},
       "pw ",
       false,
       ""},
      {"password before snippet",
       {.unprotected = {password("p", "pw")}, .snippets = {snippet("s", "pw")}},
       "pw ",
       false,
       "password:p:3"},
      {"a lone Space never matches an empty abbreviation",
       {.unprotected = {password("e", "")},
        .vault = {vault_entry("v", "")},
        .vault_unlocked = true},
       " ",
       false,
       ""},
  };
  for (const Case& c : cases) check(c);
}

// Abbreviations and texts from a small alphabet (with a word character, a
// non-word character, white space and a multi-byte letter) so that suffixes,
// boundaries and extensions meet often.
TEST(ExactMatchTest, IndexedMatchEqualsTheReferenceOnGeneratedStores) {
  // Each run draws a new seed, and the trace prints it with a failure. To repeat a failing run,
  // put that number here.
  const std::uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  // All draws come from this one generator, so adding or moving a draw changes every later store
  // for the same seed. The standard leaves both the distribution's algorithm and the order of
  // argument evaluation open, so a seed is sure to repeat only with the same toolchain.
  std::mt19937 random(seed);
  const std::vector<std::string> alphabet = {"a", "b", ".", "é", "_", "1"};
  // Gives 0 to n - 1. n must be at least 1, because 0 - 1 wraps around in an unsigned type.
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  // The length runs from 0 to max inclusive, so empty abbreviations and empty texts occur too. It
  // counts letters of the alphabet, and é adds two bytes.
  const auto word = [&](std::size_t max) {
    std::string w;
    const std::size_t length = pick(max + 1);
    for (std::size_t i = 0; i < length; ++i) w += alphabet[pick(alphabet.size())];
    return w;
  };
  const auto id = [&] { return std::to_string(pick(12)); };  // ids repeat on purpose
  // True in about one draw of four, which keeps disabled entries present but in the minority.
  const auto flag = [&] { return pick(4) == 0; };
  // 300 stores with 40 texts each make 12,000 comparisons.
  for (int store = 0; store < 300; ++store) {
    MatchLists lists;
    for (std::size_t i = pick(4); i > 0; --i) lists.genius.push_back(genius(id(), word(3), flag()));
    for (std::size_t i = pick(3); i > 0; --i) {
      lists.unprotected.push_back(password(id(), word(3), flag()));
    }
    for (std::size_t i = pick(3); i > 0; --i) {
      lists.power.push_back(
          power(id(), word(3), flag() ? std::optional<std::string>("alt+q") : std::nullopt));
      // Set apart from the builder call, which has no parameter for it.
      lists.power.back().disabled = flag();
    }
    for (std::size_t i = pick(4); i > 0; --i)
      lists.templates.push_back(templ(id(), word(3), flag()));
    // Snippets get the longest list, up to 7, and the longest words, up to 4 letters, so that one
    // abbreviation often ends or extends another.
    for (std::size_t i = pick(8); i > 0; --i)
      lists.snippets.push_back(snippet(id(), word(4), flag()));
    for (std::size_t i = pick(2); i > 0; --i) lists.vault.push_back(vault_entry(id(), word(2)));
    // The vault is open in about a quarter of the stores, and power snippets are on in about three
    // quarters.
    lists.vault_unlocked = flag();
    lists.power_snippets_on = !flag();
    // Built once per store and used for all its texts, so a match that changed the snapshots would
    // show up in a later text.
    const MatchSnapshots snapshots(lists);
    for (int text = 0; text < 40; ++text) {
      std::string typed = word(6);
      // About a third of the texts end in a Space, and about a quarter get another word in front,
      // which gives the password rule a last word to find.
      if (pick(3) == 0) typed += " ";
      if (pick(4) == 0) typed = word(3) + " " + typed;
      // Drawn apart from the trailing Space, so mixtures that the tables above leave out are
      // compared as well.
      const bool while_typing = flag();
      // Compares kind, id and erase count, and stops the test at the first difference, with the
      // text and store that led to it.
      ASSERT_EQ(describe(lists, snapshots.match(typed, while_typing)),
                describe(lists, reference_exact_match(lists, typed, while_typing)))
          << "typed '" << typed << "' while_typing " << while_typing << " store " << store;
    }
  }
}

}  // namespace
}  // namespace quillet::keyboard
