/*
 * Checks how search_matches ranks, filters and cuts entries of six kinds, and which of their
 * fields reach a match. Small builders make one entry each, Entries keeps them in a list per kind
 * and hands them over as SearchCollections, and ids reduces the result to an ordered list of ids.
 * Ranking is checked with a table of queries, while separate tests cover disabled entries, the
 * maximum and the serialized fields. The last test compares the search over plain lists and over
 * store snapshots with a reference search on generated data.
 */
#include "keyboard/suggestions/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "keyboard/support/reference_search.h"

namespace quillet::keyboard {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One list per kind; ids name the kind and the entry.
struct Entries {
  // The tests fill these lists with designated initializers, which must follow the order of
  // declaration. The empty default on each list lets a test name only the kinds it needs.
  std::vector<storage::Snippet> snippets{};
  std::vector<storage::GeniusSnippet> genius{};
  std::vector<storage::PowerSnippet> power{};
  std::vector<storage::VaultEntry> vault{};
  std::vector<storage::UnprotectedPassword> passwords{};
  std::vector<storage::Template> templates{};

  // Gives each source its list alone, without the cached keys that indexed_source supplies. Change
  // the lists first and then call this again, as the test of disabled entries does after clearing
  // the vault.
  SearchCollections collections() const {
    return {{snippets}, {genius}, {power}, {vault}, {passwords}, {templates}};
  }
};

storage::Snippet snippet(std::string id, std::string abbreviation, std::string name = "",
                         std::uint32_t use_count = 0) {
  storage::Snippet s;
  s.id = std::move(id);
  s.abbreviation = std::move(abbreviation);
  s.name = std::move(name);
  // Reads s.id because the parameter id has already been moved from.
  s.content = "content of " + s.id;
  s.use_count = use_count;
  return s;
}

// A missing title is not the same as a blank one: without a title the abbreviation is also tested
// in the title's place, which can raise the entry's rank.
storage::GeniusSnippet genius(std::string id, std::string abbreviation,
                              std::optional<std::string> title = std::nullopt) {
  storage::GeniusSnippet g;
  g.id = std::move(id);
  g.abbreviation = std::move(abbreviation);
  g.title = std::move(title);
  g.template_text = "Dear $(input:Name:text)";
  return g;
}

// Pass a shortcut only to keep the entry out of the results. Even an empty string counts as having
// one; only nullopt leaves the entry searchable.
storage::PowerSnippet power(std::string id, std::string abbreviation,
                            std::optional<std::string> shortcut = std::nullopt,
                            std::optional<std::string> title = std::nullopt) {
  storage::PowerSnippet p;
  p.id = std::move(id);
  p.abbreviation = std::move(abbreviation);
  p.shortcut = std::move(shortcut);
  p.title = std::move(title);
  return p;
}

storage::VaultEntry vault(std::string id, std::string abbreviation, std::string name = "") {
  storage::VaultEntry v;
  v.id = std::move(id);
  v.abbreviation = std::move(abbreviation);
  v.name = std::move(name);
  v.username = "ann@example.org";
  // This text and the one in password() both contain "secret", the word that the serialization
  // test looks for to prove that no password got into a match.
  v.password = crypto::SecretBytes::from_text("vault-secret-1");
  return v;
}

storage::UnprotectedPassword password(std::string id, std::string abbreviation,
                                      std::string name = "") {
  storage::UnprotectedPassword p;
  p.id = std::move(id);
  p.abbreviation = std::move(abbreviation);
  p.name = std::move(name);
  p.password = crypto::SecretBytes::from_text("plain-secret-2");
  return p;
}

storage::Template template_entry(std::string id, std::string abbreviation, std::string name = "") {
  storage::Template t;
  t.id = std::move(id);
  t.abbreviation = std::move(abbreviation);
  t.name = std::move(name);
  // The match's content is filled from this plain text. It uses t.id, since the parameter has been
  // moved from.
  t.clipboard_data.plain_text = "Captured text of " + t.id;
  return t;
}

// Keeps the order of the matches, so comparing the result checks the ranking as well as the
// selection.
std::vector<std::string> ids(const std::vector<SnippetMatch>& matches) {
  std::vector<std::string> out;
  for (const SnippetMatch& m : matches) out.push_back(m.id);
  return out;
}

// One query with the ids it must give, in rank order. In the short rows the outer braces build
// Entries and the inner ones its first list, so those entries are snippets.
struct RankingCase {
  const char* label;
  std::string query;
  Entries entries;
  std::vector<std::string> expected;
};

// Texts are compared in lower case, which is less than full case folding. Capital sharp s becomes
// ß, but ß does not become "ss", so "STRASSE" finds "strasse" and not "straße". The dotted capital
// İ becomes "i" and a combining dot: the query "i" therefore finds "İstanbul", while the query "İ"
// needs the dot as well and misses "istanbul".
TEST(SearchMatches, RanksAsTheTableSays) {
  // The kind of hit comes first and the use count only breaks ties. For "mail", the exact "MAIL"
  // with 0 uses precedes "mailx" with 30, then "xmail" with 40, and last a name hit with 50. When
  // those are equal too, the order of the collections decides and then the order in the list. In
  // the "x" row the untitled genius entry counts as a hit in both abbreviation and title, so it
  // passes a snippet that comes from an earlier collection.
  const std::vector<RankingCase> cases = {
      {"empty query finds nothing", "", {{snippet("s1", "a", "a")}}, {}},
      {"exact ignores case", "SIG", {{snippet("s1", "sig")}}, {"s1"}},
      {"prefix beats use count",
       "ig",
       {{snippet("s-sig", "sig", "", 9), snippet("s-igloo", "igloo", "", 0)}},
       {"s-igloo", "s-sig"}},
      {"exact, prefix, in abbreviation, in name",
       "mail",
       {{snippet("in-name", "sig", "Email signature", 50), snippet("inside", "xmail", "", 40),
         snippet("prefix", "mailx", "", 30), snippet("exact", "MAIL", "", 0),
         snippet("none", "sig", "Signature", 99)}},
       {"exact", "prefix", "inside", "in-name"}},
      {"name hit adds to an abbreviation hit",
       "mail",
       {{snippet("abbr-only", "xmail", "", 5), snippet("abbr-and-name", "xmail", "Mail", 0)}},
       {"abbr-and-name", "abbr-only"}},
      {"use count decides among equal flags",
       "no",
       {{snippet("few", "note", "", 1), snippet("many", "nota", "", 7),
         snippet("some", "nob", "", 3)}},
       {"many", "some", "few"}},
      {"collection order, then store order",
       "ad",
       {.snippets = {snippet("s1", "addr"), snippet("s2", "adx")},
        .genius = {genius("g1", "adg", "Title")},
        .power = {power("p1", "adp", std::nullopt, "Run")},
        .vault = {vault("v1", "adv")},
        .passwords = {password("u1", "adu")},
        .templates = {template_entry("t1", "adt"), template_entry("t2", "ad2")}},
       {"s1", "s2", "g1", "p1", "v1", "u1", "t1", "t2"}},
      {"a template after a snippet with equal keys",
       "q",
       {.snippets = {snippet("s1", "xq")}, .templates = {template_entry("t1", "xq")}},
       {"s1", "t1"}},
      {"genius without title tests its abbreviation twice",
       "x",
       {.snippets = {snippet("s1", "axc", "zzz")}, .genius = {genius("g1", "axb")}},
       {"g1", "s1"}},
      {"genius and power with title test the title",
       "report",
       {.genius = {genius("g1", "gr", "Weekly report")},
        .power = {power("p1", "pr"), power("p2", "pw")}},
       {"g1"}},
      {"power with a shortcut, even empty, stays out",
       "run",
       {.power = {power("p1", "run1", "Ctrl+Alt+R"), power("p2", "run2", ""), power("p3", "run3")}},
       {"p3"}},
      {"sharp s is not folded",
       "STRASSE",
       {{snippet("s1", "straße"), snippet("s2", "strasse")}},
       {"s2"}},
      {"capital sharp s lower-cases to sharp s",
       "\u1E9E",
       {{snippet("s1", "straße"), snippet("s2", "strasse")}},
       {"s1"}},
      {"dotted capital I lower-cases to i and a combining dot",
       "i",
       {{snippet("s1", "\u0130stanbul"), snippet("s2", "\u0131span")}},
       {"s1"}},
      {"a query with a dotted capital I needs the combining dot",
       "\u0130",
       {{snippet("s1", "istanbul"), snippet("s2", "\u0130zmir")}},
       {"s2"}},
      {"Greek capitals match small letters", "ΣΟΦ", {{snippet("s1", "σοφία")}}, {"s1"}},
      {"bytes that are not UTF-8 still match themselves",
       "\xFF",
       {{snippet("s1", "a\xFF"), snippet("s2", "b"), snippet("s3", "c", "\xFF")}},
       {"s1", "s3"}},
  };
  // The maximum of 100 is above the size of any row, so nothing is cut here. A failed row does not
  // stop the loop, and the label tells which one it was.
  for (const RankingCase& c : cases) {
    EXPECT_THAT(ids(search_matches(c.query, c.entries.collections(), 100)),
                ElementsAreArray(c.expected))
        << c.label;
  }
}

// The entries share one abbreviation that equals the query, so each would be an exact hit and the
// flag alone can keep it out.
TEST(SearchMatches, LeavesOutDisabledEntriesOfEveryKind) {
  Entries entries{.snippets = {snippet("s1", "dis")},
                  .genius = {genius("g1", "dis")},
                  .power = {power("p1", "dis")},
                  .vault = {vault("v1", "dis")},
                  .passwords = {password("u1", "dis")},
                  .templates = {template_entry("t1", "dis")}};
  entries.snippets[0].disabled = true;
  entries.genius[0].disabled = true;
  entries.power[0].disabled = true;
  entries.passwords[0].disabled = true;
  entries.templates[0].disabled = true;
  // A vault entry has no disabled flag: it is found whenever it is passed.
  EXPECT_THAT(ids(search_matches("dis", entries.collections(), 10)), ElementsAre("v1"));
  // With the vault list empty only disabled entries remain, and the result must then be empty.
  entries.vault.clear();
  EXPECT_TRUE(search_matches("dis", entries.collections(), 10).empty());
}

// All three abbreviations begin with "k", so the use counts 3, 2 and 1 give the order b, c, a.
TEST(SearchMatches, CutsAtTheMaximum) {
  const Entries entries{
      {snippet("a", "k1", "", 1), snippet("b", "k2", "", 3), snippet("c", "k3", "", 2)}};
  EXPECT_TRUE(search_matches("k", entries.collections(), 0).empty());
  // The cut comes after the ranking. Taking the first entry of the list before ranking would give
  // "a" here instead of "b".
  EXPECT_THAT(ids(search_matches("k", entries.collections(), 1)), ElementsAre("b"));
  EXPECT_THAT(ids(search_matches("k", entries.collections(), 2)), ElementsAre("b", "c"));
  // The largest possible maximum simply returns every match, so the limit must not be used in sums
  // that could overflow or as a size to reserve.
  EXPECT_THAT(ids(search_matches("k", entries.collections(), UINT64_MAX)),
              ElementsAre("b", "c", "a"));
}

// Each abbreviation starts with "k", no name or title contains it, and the use counts are equal.
// The matches therefore come in collection order, and the index tells the kind: 0 text, 1 genius,
// 2 power, 3 vault, 4 password, 5 template.
TEST(SearchMatches, FillsEachKindsMatchAndKeepsPasswordsOut) {
  Entries entries{.snippets = {snippet("s1", "Kx", "Snip")},
                  .genius = {genius("g1", "kg", "Form")},
                  .power = {power("p1", "kp", std::nullopt, "Run")},
                  .vault = {vault("v1", "kv", "Safe")},
                  .passwords = {password("u1", "ku", "Mail")},
                  .templates = {template_entry("t1", "kt", "Clip")}};
  // The builder takes neither title nor tags, so they are added here to get a text match with
  // these optional fields filled.
  entries.snippets[0].title = "Snippet title";
  entries.snippets[0].tags = {"work", "mail"};
  entries.passwords[0].username = "bob";
  const std::vector<SnippetMatch> matches = search_matches("k", entries.collections(), 10);
  ASSERT_EQ(matches.size(), 6u);

  const std::string json = serialize_snippet_matches(matches).dump();
  // Searches the whole serialized list, so a password leaking through any field of any kind would
  // be noticed.
  EXPECT_EQ(json.find("secret"), std::string::npos);
  // The comparison is of exact text and so fixes the order of the fields too. Fields a text match
  // does not fill, such as the user name, are left out and not written as null.
  EXPECT_EQ(serialize_snippet_matches(std::span(matches).first(1)).dump(),
            R"([{"id":"s1","name":"Snip","abbreviation":"Kx","title":"Snippet title",)"
            R"("content":"content of s1","type":"text","tags":["work","mail"]}])");
  // A genius entry has no name of its own in this test's data: the title "Form" supplies both the
  // name and the title of the match.
  EXPECT_EQ(matches[1].name, "Form");
  EXPECT_EQ(matches[1].title, "Form");
  EXPECT_EQ(matches[1].template_text, "Dear $(input:Name:text)");
  EXPECT_EQ(matches[1].type, "genius");
  EXPECT_EQ(matches[2].type, "power");
  // A power match carries no content field, but its empty tag list is still written.
  EXPECT_EQ(
      core::write_record(matches[2]).dump(),
      R"({"id":"p1","name":"Run","abbreviation":"kp","title":"Run","type":"power","tags":[]})");
  // The vault match keeps the user name and drops the password. There is no title field, since the
  // entry's name only fills "name".
  EXPECT_EQ(core::write_record(matches[3]).dump(),
            R"({"id":"v1","name":"Safe","abbreviation":"kv","type":"vault","tags":[],)"
            R"("username":"ann@example.org"})");
  EXPECT_EQ(matches[4].type, "unprotected_password");
  EXPECT_EQ(matches[4].username, "bob");
  EXPECT_EQ(matches[5].type, "template");
  EXPECT_EQ(matches[5].content, "Captured text of t1");
}

// The keys a store snapshot caches give the same matches as lists that are
// lower-cased on each call, and both the same as a stable sort of every match
// followed by a cut.
TEST(SearchMatches, IndexedSnapshotsAgreeWithThePlainSearch) {
  // With a fixed seed each run of a build tests the same entries, so a failure can be repeated.
  // The numbers are reduced with % instead of a standard distribution, whose results differ
  // between libraries.
  std::mt19937 random(7);
  // Few and short pieces make hits and equal ranks frequent. The set mixes cases and accents, and
  // İ grows from 2 to 3 bytes in lower case, which would expose a key whose positions were taken
  // from the original text.
  const std::vector<std::string> pieces = {"a", "b", "ab", "ba", "É", "é", "ß", "x", "Ab", "İ"};
  // Joins the given number of random pieces; with 0 it returns an empty string, which some of the
  // snippets below get as their name.
  auto text = [&](int parts) {
    std::string out;
    for (int i = 0; i < parts; ++i) out += pieces[random() % pieces.size()];
    return out;
  };
  storage::SnippetData snippets;
  storage::TemplateData templates;
  Entries plain;
  for (int i = 0; i < 300; ++i) {
    // Abbreviations have 1 to 3 pieces and names 0 to 3. Use counts stay within 0 to 3, so among
    // 300 snippets many tie and the result depends on the sort being stable.
    storage::Snippet s = snippet("s" + std::to_string(i), text(1 + i % 3), text(i % 4),
                                 static_cast<std::uint32_t>(random() % 4));
    // Disables about one snippet in seven, so the indexed search must skip the same entries as the
    // plain one.
    s.disabled = random() % 7 == 0;
    snippets.snippets.push_back(s);
    storage::Template t = template_entry("t" + std::to_string(i), text(1 + i % 2), text(2));
    t.use_count = static_cast<std::uint32_t>(random() % 4);
    templates.templates.push_back(t);
  }
  // Both searches must see the same entries in the same order, since ties are settled by position.
  plain.snippets = snippets.snippets;
  plain.templates = templates.templates;
  plain.genius = {genius("g1", "ab"), genius("g2", "ba", "AB title")};
  const storage::StoreSnapshot<storage::SnippetData> snippet_snapshot(snippets, 1);
  const storage::StoreSnapshot<storage::TemplateData> template_snapshot(templates, 1);

  // Starts from the plain sources and replaces two of them. The genius list stays without cached
  // keys, so a single search mixes both sorts of source.
  SearchCollections indexed = plain.collections();
  indexed.snippets = indexed_source<storage::SnippetsKind>(snippet_snapshot);
  indexed.templates = indexed_source<storage::TemplatesKind>(template_snapshot);
  // The keys are built once per snapshot.
  EXPECT_EQ(indexed_source<storage::SnippetsKind>(snippet_snapshot).keys, indexed.snippets.keys);

  // "B" and "É" depend on lower-casing, and "aba" can span two pieces, such as "ab" and "a".
  for (const std::string query : {"a", "B", "ab", "ba", "É", "e", "ss", "ß", "i", "aba", "İ"}) {
    // The limits 1 and 5 cut through groups of equal rank, where an unstable selection would show.
    // There are 602 entries in all, so 1000 cuts nothing.
    for (const std::uint64_t max : {std::uint64_t{1}, std::uint64_t{5}, std::uint64_t{1000}}) {
      // Whole matches are compared, not just ids, so a field filled differently by one of the
      // searches fails as well.
      const auto expected = testing_support::reference_search(query, plain.collections(), max);
      EXPECT_EQ(search_matches(query, plain.collections(), max), expected) << query << max;
      EXPECT_EQ(search_matches(query, indexed, max), expected) << query << max;
    }
  }
}

}  // namespace
}  // namespace quillet::keyboard
