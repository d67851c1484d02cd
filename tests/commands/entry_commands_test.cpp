// The entry commands of every kind, called by name with JSON arguments as a
// page sends them: new records and their stamps, what an update overwrites,
// the not-found, lock and save failures, and the tombstone of a single delete.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "commands/support/command_replies.h"
#include "bookkeeping/tombstones.h"

namespace quillet::commands {
namespace {

namespace fs = std::filesystem;
using testing_support::CommandFixture;
using testing_support::with_fixed_ids;

// Drives record commands through a dispatcher and compares the exact JSON text of their replies,
// then looks at the files left on disk. Two styles are mixed: tests about one kind use the fixture
// member and its helpers, while table tests build a new fixture for each row so that no store,
// file or clock carries over. Within a fixture, order matters: commands are registered first,
// stored files are written next, and only then is a command called. The clock moves only where a
// test advances it, which lets stamps be compared as fixed text.
constexpr std::string_view kStart = "2026-03-14T09:00:00.250+00:00";
// Exactly one second after the start, matching the single advance made in the overwrite test. An
// updatedAt with this value therefore comes from the update and not from the create.
constexpr std::string_view kLater = "2026-03-14T09:00:01.250+00:00";

// Error replies are JSON strings, quotes included, so an expected message has to go through the
// same encoder before it can be compared with a reply.
std::string as_json(std::string_view text) {
  return shell::json_string(text);
}

// GoogleTest builds a new object of this class for each test, so changes made through the member
// fixture never reach another test.
class EntryCommandsTest : public ::testing::Test {
 protected:
  // Registration happens in the constructor so that a test body can invoke commands from its first
  // line. Tests that create their own fixture must repeat this call for it.
  EntryCommandsTest() { add_all_commands(f.dispatcher); }

  // The reply's JSON text, expecting success.
  std::string ok(std::string_view command, std::string_view payload = "{}") {
    // The check is an EXPECT because ASSERT macros return without a value and so cannot be used in
    // a function that returns a string. After a failure the caller still gets the reply text and
    // goes on.
    const auto reply = f.invoke(command, payload);
    EXPECT_TRUE(reply->ok()) << command << " " << payload << ": " << reply->json();
    return reply->json();
  }
  // The reply's JSON text, expecting failure.
  std::string failed(std::string_view command, std::string_view payload) {
    // The returned text is the error as a JSON string, so callers compare it with as_json(...) or
    // with a prefix that begins with a quote.
    const auto reply = f.invoke(command, payload);
    EXPECT_FALSE(reply->ok()) << command << " " << payload;
    return reply->json();
  }
  // The id of a reply holding one record.
  static std::string id_of(const std::string& reply) {
    // The 6 is the length of the searched text "id":" up to the first character of the value. In
    // [{"id":"t1"} the match is at 2, the value starts at 8 and the next quote is at 10, giving
    // t1. The reply must contain an id; for a list, the first record's id is returned.
    const auto start = reply.find(R"("id":")") + 6;
    return reply.substr(start, reply.find('"', start) - start);
  }

  CommandFixture f;
};

// One row for creating a record: the command, the list command that must show it, the file it is
// saved in, the arguments and the reply. The reply is an owning string because it is joined at run
// time with the stamps; the views point at literals.
struct CreateCase {
  std::string_view create;
  std::string_view list;
  std::string_view file;
  std::string_view payload;
  std::string expected;
};

TEST_F(EntryCommandsTest, CreateGivesANewIdOneTimeStampNoUseAndEnabled) {
  // The run of members shared by all kinds, placed between the tags and the kind's own flags. It
  // ends in a comma because at least one flag follows in each row.
  const std::string stamps = R"("createdAt":")" + std::string(kStart) + R"(","updatedAt":")" +
                             std::string(kStart) + R"(","useCount":0,)";
  // The rows also fix how input is taken over: the unknown member x is dropped, a null title is
  // left out of the reply, repeated tags keep their order and number, and blanks around a name
  // stay. The password row sends no tags and gets an empty list. Flags that are not sent come back
  // false.
  const std::vector<CreateCase> cases = {
      {"create_snippet", "get_all_snippets", "snippets.json",
       R"({"snippet":{"name":"N","abbreviation":"ab","content":"C","tags":["b","a","b"],"x":1}})",
       R"({"id":"ID","name":"N","abbreviation":"ab","content":"C","tags":["b","a","b"],)" + stamps +
           R"("disabled":false,"isRichText":false})"},
      {"create_snippet", "get_all_snippets", "snippets.json",
       R"({"snippet":{"name":" N ","abbreviation":"ab","title":null,"content":"","tags":[],)"
       R"("isRichText":true}})",
       R"({"id":"ID","name":" N ","abbreviation":"ab","content":"","tags":[],)" + stamps +
           R"("disabled":false,"isRichText":true})"},
      {"create_genius_snippet", "get_all_genius_snippets", "genius_snippets.json",
       R"({"snippet":{"abbreviation":"g","title":"T","template":"","tags":["t"]}})",
       R"({"id":"ID","abbreviation":"g","title":"T","template":"","tags":["t"],)" + stamps +
           R"("disabled":false})"},
      {"create_power_snippet", "get_all_power_snippets", "power_snippets.json",
       R"({"snippet":{"abbreviation":"p","shortcut":"Ctrl+1","elements":[],"tags":[]}})",
       R"({"id":"ID","abbreviation":"p","shortcut":"Ctrl+1","elements":[],"tags":[],)" + stamps +
           R"("disabled":false})"},
      {"create_template", "get_all_templates", "templates.json",
       R"({"template":{"name":"N","abbreviation":"t","clipboardData":{},"tags":[]}})",
       R"({"id":"ID","name":"N","abbreviation":"t","clipboardData":{},"tags":[],)" + stamps +
           R"("disabled":false})"},
      {"create_unprotected_password", "get_all_unprotected_passwords", "unprotected_passwords.json",
       R"({"data":{"name":"N","abbreviation":"pw","password":"s"}})",
       R"({"id":"ID","name":"N","abbreviation":"pw","password":"s","tags":[],)" + stamps +
           R"("autoInsertUsername":false,"autoSubmit":false,"disabled":false})"},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.payload);
    // A fixture per row keeps the list below down to the two records made here, even where two
    // rows use the same command.
    CommandFixture g;
    add_all_commands(g.dispatcher);
    // The same payload is sent twice on purpose: an equal name or abbreviation is no reason to
    // refuse, and only the id tells the two records apart.
    const auto first = g.invoke(c.create, c.payload);
    const auto second = g.invoke(c.create, c.payload);
    // Stops the test here, since the comparisons below make sense only for a reply that holds a
    // record.
    ASSERT_TRUE(first->ok()) << first->json();
    EXPECT_EQ(with_fixed_ids(first->json()), c.expected);
    EXPECT_NE(id_of(first->json()), id_of(second->json()));
    // Uses the replies with their real ids, which shows that the list repeats each record exactly
    // as its create answered it, in order of creation.
    EXPECT_EQ(g.invoke(c.list)->json(), "[" + first->json() + "," + second->json() + "]");
    EXPECT_TRUE(g.files.read(c.file));
    // A successful create also leaves the sync state file behind. The tests of failing commands
    // rely on its absence as the sign that no change was recorded.
    EXPECT_TRUE(g.files.read("sync_state.json"));
  }
}

// One row for an update: a record is created, then updated with a partial object, and the whole
// resulting record is compared, so members that should stay are checked along with those that
// change.
struct OverwriteCase {
  std::string_view create;
  std::string_view create_payload;
  std::string_view update;
  std::string_view update_payload;
  // The reply after the update, ids fixed, stamps written as C and U.
  std::string_view expected;
};

TEST_F(EntryCommandsTest, UpdateOverwritesWhatItsKindSays) {
  // The starting records set optional members such as title, so that a row can show whether
  // leaving one out of an update keeps it or clears it.
  const std::string_view snippet =
      R"({"snippet":{"name":"N","abbreviation":"ab","title":"T","content":"C","tags":["x"]}})";
  const std::string_view genius =
      R"({"snippet":{"abbreviation":"g","title":"T","template":"{{a}}","tags":["x"]}})";
  // Both the title and the shortcut are set here, because an update of a power snippet clears each
  // of them when it is not sent, while elements and tags stay.
  const std::string_view power =
      R"({"snippet":{"abbreviation":"p","title":"T","shortcut":"Ctrl+1",)"
      R"("elements":[{"type":"tab"}],"tags":["x"]}})";
  // Two clipboard formats are stored so that replacement can be told from merging: sending only
  // plainText makes html disappear.
  const std::string_view templ =
      R"({"template":{"name":"N","abbreviation":"t","clipboardData":{"plainText":"p","html":"h"},)"
      R"("tags":["x"]}})";
  // Username and website behave differently from a title: sent as null or left out, they keep
  // their stored values u and w.
  const std::string_view password =
      R"({"data":{"name":"N","abbreviation":"pw","username":"u","password":"s",)"
      R"("website":"w","tags":["x"]}})";
  // Required members, tags and flags that are absent keep their values, and null tags count as
  // absent. An absent title is cleared: updating a snippet with {} drops T but still moves
  // updatedAt. An id or useCount inside the update is ignored, so "other" and 9 leave no trace.
  const std::vector<OverwriteCase> cases = {
      {"create_snippet", snippet, "update_snippet", R"({})",
       R"({"id":"ID","name":"N","abbreviation":"ab","content":"C","tags":["x"],"createdAt":"C",)"
       R"("updatedAt":"U","useCount":0,"disabled":false,"isRichText":false})"},
      {"create_snippet", snippet, "update_snippet", R"({"disabled":true,"tags":null})",
       R"({"id":"ID","name":"N","abbreviation":"ab","content":"C","tags":["x"],"createdAt":"C",)"
       R"("updatedAt":"U","useCount":0,"disabled":true,"isRichText":false})"},
      {"create_snippet", snippet, "update_snippet",
       R"({"name":"M","abbreviation":"cd","title":"S","content":"D","tags":[],"isRichText":true,)"
       R"("id":"other","useCount":9})",
       R"({"id":"ID","name":"M","abbreviation":"cd","title":"S","content":"D","tags":[],)"
       R"("createdAt":"C","updatedAt":"U","useCount":0,"disabled":false,"isRichText":true})"},
      {"create_genius_snippet", genius, "update_genius_snippet", R"({"title":"x"})",
       R"({"id":"ID","abbreviation":"g","title":"x","template":"{{a}}","tags":["x"],)"
       R"("createdAt":"C","updatedAt":"U","useCount":0,"disabled":false})"},
      {"create_genius_snippet", genius, "update_genius_snippet",
       R"({"template":"t","tags":["y"],"disabled":true})",
       R"({"id":"ID","abbreviation":"g","template":"t","tags":["y"],)"
       R"("createdAt":"C","updatedAt":"U","useCount":0,"disabled":true})"},
      {"create_power_snippet", power, "update_power_snippet", R"({"elements":[{"type":"enter"}]})",
       R"({"id":"ID","abbreviation":"p","elements":[{"type":"enter"}],"tags":["x"],)"
       R"("createdAt":"C","updatedAt":"U","useCount":0,"disabled":false})"},
      {"create_power_snippet", power, "update_power_snippet", R"({"shortcut":"Alt+2"})",
       R"({"id":"ID","abbreviation":"p","shortcut":"Alt+2","elements":[{"type":"tab"}],)"
       R"("tags":["x"],"createdAt":"C","updatedAt":"U","useCount":0,"disabled":false})"},
      {"create_template", templ, "update_template", R"({"clipboardData":{"plainText":"y"}})",
       R"({"id":"ID","name":"N","abbreviation":"t","clipboardData":{"plainText":"y"},)"
       R"("tags":["x"],"createdAt":"C","updatedAt":"U","useCount":0,"disabled":false})"},
      {"create_template", templ, "update_template", R"({"disabled":true,"name":"M"})",
       R"({"id":"ID","name":"M","abbreviation":"t","clipboardData":{"plainText":"p","html":"h"},)"
       R"("tags":["x"],"createdAt":"C","updatedAt":"U","useCount":0,"disabled":true})"},
      {"create_unprotected_password", password, "update_unprotected_password",
       R"({"username":null,"website":null})",
       R"({"id":"ID","name":"N","abbreviation":"pw","username":"u","password":"s",)"
       R"("website":"w","tags":["x"],"createdAt":"C","updatedAt":"U","useCount":0,)"
       R"("autoInsertUsername":false,"autoSubmit":false,"disabled":false})"},
      {"create_unprotected_password", password, "update_unprotected_password",
       R"({"username":"a","autoSubmit":true})",
       R"({"id":"ID","name":"N","abbreviation":"pw","username":"a","password":"s",)"
       R"("website":"w","tags":["x"],"createdAt":"C","updatedAt":"U","useCount":0,)"
       R"("autoInsertUsername":false,"autoSubmit":true,"disabled":false})"},
      {"create_unprotected_password", password, "update_unprotected_password",
       R"({"name":"M","abbreviation":"q","password":"t","tags":[],"autoInsertUsername":true,)"
       R"("disabled":true})",
       R"({"id":"ID","name":"M","abbreviation":"q","username":"u","password":"t",)"
       R"("website":"w","tags":[],"createdAt":"C","updatedAt":"U","useCount":0,)"
       R"("autoInsertUsername":true,"autoSubmit":false,"disabled":true})"},
  };
  for (const OverwriteCase& c : cases) {
    // Several rows share an update command, so the payload is added to tell them apart in a
    // failure message.
    SCOPED_TRACE(std::string(c.update) + " " + std::string(c.update_payload));
    CommandFixture g;
    add_all_commands(g.dispatcher);
    const auto created = g.invoke(c.create, c.create_payload);
    ASSERT_TRUE(created->ok()) << created->json();
    const std::string id = id_of(created->json());
    // Without this step both stamps would read 09:00:00.250, and the test could not see whether
    // the update renewed updatedAt and left createdAt alone.
    g.files.clock.advance(std::chrono::seconds(1));

    std::string payload(c.update_payload);
    payload.pop_back();
    // The name of the argument that holds the changes depends on the kind: template, data, or
    // snippet for the three snippet kinds. A new kind with another name needs its own branch here.
    const std::string argument = c.update == "update_template"               ? "template"
                                 : c.update == "update_unprotected_password" ? "data"
                                                                             : "snippet";
    // The id stands beside the changes and not inside them, as in
    // {"id":"...","snippet":{"disabled":true,"tags":null}}.
    const auto updated = g.invoke(c.update, R"({"id":")" + id + R"(",")" + argument + R"(":)" +
                                                std::string(c.update_payload) + "}");
    ASSERT_TRUE(updated->ok()) << updated->json();
    std::string expected(c.expected);
    // The 15 is the length of "createdAt":"C" with its quotes, and "updatedAt":"U" is as long. The
    // member name is part of the search because a snippet's content is also C. Each expected text
    // must contain both placeholders, or replace throws.
    expected.replace(expected.find(R"("createdAt":"C")"), 15,
                     R"("createdAt":")" + std::string(kStart) + R"(")");
    expected.replace(expected.find(R"("updatedAt":"U")"), 15,
                     R"("updatedAt":")" + std::string(kLater) + R"(")");
    EXPECT_EQ(with_fixed_ids(updated->json()), expected);
  }
}

TEST_F(EntryCommandsTest, ATemplateKeepsItsOlderBodyUntilNewClipboardContentComes) {
  // The record is written directly because it carries a content member next to clipboardData. It
  // has no disabled member, and its short stamps c and u make it plain which of them an update
  // rewrites.
  f.files.write("templates.json",
                R"({"templates":[{"id":"t1","name":"N","abbreviation":"t","content":"old",)"
                R"("clipboardData":{"html":"h"},"tags":[],"createdAt":"c","updatedAt":"u",)"
                R"("useCount":2}]})");
  // An update without clipboardData leaves the old content in place. Only updatedAt and disabled
  // change; createdAt and the use count of 2 stay as stored.
  EXPECT_EQ(ok("update_template", R"({"id":"t1","template":{"disabled":true}})"),
            R"({"id":"t1","name":"N","abbreviation":"t","content":"old","clipboardData":)"
            R"({"html":"h"},"tags":[],"createdAt":"c","updatedAt":")" +
                std::string(kStart) + R"(","useCount":2,"disabled":true})");
  // Sending clipboardData removes content and replaces the stored html with rtf. The disabled flag
  // is still true from the update before, so the two calls must stay in this order.
  EXPECT_EQ(ok("update_template", R"({"id":"t1","template":{"clipboardData":{"rtf":"r"}}})"),
            R"({"id":"t1","name":"N","abbreviation":"t","clipboardData":{"rtf":"r"},"tags":[],)"
            R"("createdAt":"c","updatedAt":")" +
                std::string(kStart) + R"(","useCount":2,"disabled":true})");
}

// What differs between the kinds for update and delete, so that one test body can serve them all.
// The not_found text ends in a blank because the id is appended directly, and file_type is the
// name a tombstone carries for the kind.
struct KindNames {
  std::string_view update;
  std::string_view remove;
  std::string_view argument;
  std::string_view not_found;
  std::string_view file_type;
  std::string_view file;
  std::string_view list_key;
  std::string_view record;  // a stored record with the id "r1"
};

// Built once on the first call and then shared by reference. The views stay valid because they
// point at string literals.
const std::vector<KindNames>& kinds() {
  static const std::vector<KindNames> names = {
      {"update_snippet", "delete_snippet", "snippet", "Snippet not found: ", "Snippets",
       "snippets.json", "snippets",
       R"({"id":"r1","name":"n","abbreviation":"a","content":"c","tags":[],"createdAt":"c",)"
       R"("updatedAt":"u","useCount":0})"},
      {"update_genius_snippet", "delete_genius_snippet", "snippet",
       "Genius snippet not found: ", "GeniusSnippets", "genius_snippets.json", "snippets",
       R"({"id":"r1","abbreviation":"a","template":"t","tags":[],"createdAt":"c",)"
       R"("updatedAt":"u","useCount":0})"},
      {"update_power_snippet", "delete_power_snippet", "snippet",
       "Power snippet not found: ", "PowerSnippets", "power_snippets.json", "snippets",
       R"({"id":"r1","abbreviation":"a","elements":[],"tags":[],"createdAt":"c",)"
       R"("updatedAt":"u","useCount":0})"},
      {"update_template", "delete_template", "template", "Template not found: ", "Templates",
       "templates.json", "templates",
       R"({"id":"r1","name":"n","abbreviation":"a","clipboardData":{},"tags":[],"createdAt":"c",)"
       R"("updatedAt":"u","useCount":0})"},
      {"update_unprotected_password", "delete_unprotected_password", "data",
       "Unprotected password not found: ", "UnprotectedPasswords", "unprotected_passwords.json",
       "passwords",
       R"({"id":"r1","name":"n","abbreviation":"a","password":"p","tags":[],"createdAt":"c",)"
       R"("updatedAt":"u","useCount":0})"},
  };
  return names;
}

TEST_F(EntryCommandsTest, UpdateAndDeleteOfAnUnknownIdNameItAndChangeNothing) {
  for (const KindNames& kind : kinds()) {
    SCOPED_TRACE(kind.update);
    CommandFixture g;
    add_all_commands(g.dispatcher);
    // Builds the stored file around one record under the kind's list key, with a settings member
    // beside it. The text is kept for the comparison after the loop.
    const std::string file = R"({")" + std::string(kind.list_key) + R"(":[)" +
                             std::string(kind.record) + "]," + testing_support::kSettingsMember +
                             "}";
    g.files.write(kind.file, file);
    // Each id is a near or plain miss of r1: other case, a trailing blank, and a different text.
    // Ids are compared exactly, and the message repeats the requested id unchanged, blank
    // included.
    for (std::string_view id : {"R1", "r1 ", "x"}) {
      const auto updated = g.invoke(kind.update, R"({"id":")" + std::string(id) + R"(",")" +
                                                     std::string(kind.argument) + R"(":{}})");
      EXPECT_EQ(updated->json(), as_json(std::string(kind.not_found) + std::string(id)));
      const auto deleted = g.invoke(kind.remove, R"({"id":")" + std::string(id) + R"("})");
      EXPECT_EQ(deleted->json(), as_json(std::string(kind.not_found) + std::string(id)));
    }
    // Compares the whole text, so a save that merely laid out the same data differently would fail
    // here too.
    EXPECT_EQ(g.files.read(kind.file), file);
    EXPECT_FALSE(g.files.read("tombstones.json"));
    EXPECT_FALSE(g.files.read("sync_state.json"));
  }
}

TEST_F(EntryCommandsTest, ADeleteRemovesEveryRecordOfTheIdAndWritesOneTombstone) {
  for (const KindNames& kind : kinds()) {
    SCOPED_TRACE(kind.remove);
    CommandFixture g;
    add_all_commands(g.dispatcher);
    // The same record is stored twice, since a file can hold duplicates of an id even though
    // creates give new ones.
    g.files.write(kind.file, R"({")" + std::string(kind.list_key) + R"(":[)" +
                                 std::string(kind.record) + "," + std::string(kind.record) + "]," +
                                 testing_support::kSettingsMember + "}");
    EXPECT_EQ(g.invoke(kind.remove, R"({"id":"r1"})")->json(), "null");
    // The quotes in the search keep it to the id as a complete JSON string. Finding none means
    // that both copies are gone.
    EXPECT_EQ(g.files.read(kind.file)->find(R"("r1")"), std::string::npos);
    const auto tombstones = sync::load_tombstones(g.files.dir_.path());
    // Comparing the whole list proves that two removed records leave one tombstone, holding the
    // id, the time of the delete and the kind's file type.
    EXPECT_EQ(
        tombstones,
        (std::vector<sync::Tombstone>{{"r1", std::string(kStart), std::string(kind.file_type)}}));
  }
}

TEST_F(EntryCommandsTest, AFailedSaveKeepsTheChangeInMemoryAndRecordsNoPendingChange) {
  // Reads the store while no file is there, so that the folder created next gets in the way of
  // saving and not of loading.
  ok("get_all_snippets");
  // A folder in place of snippets.json: the file cannot be replaced.
  fs::create_directory(f.files.file("snippets.json"));
  const std::string created = failed(
      "create_snippet", R"({"snippet":{"name":"N","abbreviation":"ab","content":"C","tags":[]}})");
  // Only the start is compared, because the rest of the message depends on the failure that was
  // met.
  EXPECT_TRUE(created.starts_with(R"("Save error: )")) << created;
  const std::string listed = ok("get_all_snippets");
  EXPECT_NE(listed, "[]");
  // The id has to come from the list, since the failed create answered with an error and not with
  // the record.
  const std::string id = id_of(listed);

  const std::string updated =
      failed("update_snippet", R"({"id":")" + id + R"(","snippet":{"content":"D"}})");
  EXPECT_TRUE(updated.starts_with(R"("Save error: )")) << updated;
  // The update failed to save as well, yet a read already answers with D: memory is changed before
  // the file is written and is not rolled back.
  EXPECT_NE(ok("get_snippet", R"({"id":")" + id + R"("})").find(R"("content":"D")"),
            std::string::npos);
  EXPECT_FALSE(f.files.read("sync_state.json"));

  // The next successful save writes the change.
  fs::remove(f.files.file("snippets.json"));
  // The update itself sends nothing. It is enough to trigger a save, and a save writes the store
  // as it stands in memory, including the D left from the failed attempt.
  ok("update_snippet", R"({"id":")" + id + R"(","snippet":{}})");
  // The search has a blank after the colon because saved files are laid out that way, unlike the
  // compact replies.
  EXPECT_NE(f.files.read("snippets.json")->find(R"("content": "D")"), std::string::npos);
  EXPECT_TRUE(f.files.read("sync_state.json"));
}

TEST_F(EntryCommandsTest, ABrokenStoreAnswersTheLockErrorToEveryCommand) {
  // Breaks only the snippet store, which is why the commands below are all snippet commands.
  testing_support::break_store(f.files.storage->write_lock_snippets());
  const std::string lock = as_json("Lock error: poisoned lock: another task failed inside");
  EXPECT_EQ(failed("get_all_snippets", "{}"), lock);
  EXPECT_EQ(failed("get_snippet", R"({"id":"a"})"), lock);
  EXPECT_EQ(failed("create_snippet",
                   R"({"snippet":{"name":"N","abbreviation":"ab","content":"C","tags":[]}})"),
            lock);
  // No snippet has the id a, but the lock error is answered and not the not-found message: the
  // store must be opened before an id can be looked up.
  EXPECT_EQ(failed("update_snippet", R"({"id":"a","snippet":{}})"), lock);
  EXPECT_EQ(failed("delete_snippet", R"({"id":"a"})"), lock);
  EXPECT_FALSE(f.files.read("snippets.json"));
}

TEST_F(EntryCommandsTest, ReadsAnswerRecordsInStoreOrderOrNull) {
  // The ids are stored as b, then a, so a list sorted by id would show up as a wrong order. The
  // second record has no disabled member and must be answered with false.
  f.files.write("genius_snippets.json",
                R"({"snippets":[{"id":"b","abbreviation":"x","template":"t","tags":[],)"
                R"("createdAt":"c","updatedAt":"u","useCount":1,"disabled":true},)"
                R"({"id":"a","abbreviation":"y","template":"t","tags":[],"createdAt":"c",)"
                R"("updatedAt":"u","useCount":0}]})");
  const std::string b =
      R"({"id":"b","abbreviation":"x","template":"t","tags":[],"createdAt":"c","updatedAt":"u",)"
      R"("useCount":1,"disabled":true})";
  const std::string a =
      R"({"id":"a","abbreviation":"y","template":"t","tags":[],"createdAt":"c","updatedAt":"u",)"
      R"("useCount":0,"disabled":false})";
  // The list command takes no arguments, so the id sent along is ignored and filters nothing.
  EXPECT_EQ(ok("get_all_genius_snippets", R"({"id":"x"})"), "[" + b + "," + a + "]");
  EXPECT_EQ(ok("get_genius_snippet", R"({"id":"b"})"), b);
  // A read that finds no record succeeds with null, where update and delete answer an error. The
  // id is matched with its case.
  EXPECT_EQ(ok("get_genius_snippet", R"({"id":"B"})"), "null");
  // The id b exists, but only among the genius snippets; each get command searches its own kind.
  EXPECT_EQ(ok("get_power_snippet", R"({"id":"b"})"), "null");
  EXPECT_EQ(ok("get_template", R"({"id":"b"})"), "null");
  EXPECT_EQ(ok("get_all_unprotected_passwords"), "[]");
}

TEST_F(EntryCommandsTest, ArgumentErrorsNameTheFirstMissingField) {
  // The second payload lacks name, abbreviation and tags, and the error names only name. The order
  // of checking is thus part of what the page sees, and reordering the fields would change the
  // message.
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {R"({"snippet":{"name":"N","abbreviation":"ab","tags":[]}})",
       "invalid args `snippet` for command `create_snippet`: missing field `content`"},
      {R"({"snippet":{"content":"c"}})",
       "invalid args `snippet` for command `create_snippet`: missing field `name`"},
  };
  for (const auto& [payload, text] : cases) {
    EXPECT_EQ(failed("create_snippet", payload), as_json(text));
  }
  // Both elements and tags are missing here; elements is the one reported.
  EXPECT_EQ(failed("create_power_snippet", R"({"snippet":{"abbreviation":"p"}})"),
            as_json("invalid args `snippet` for command `create_power_snippet`: missing field "
                    "`elements`"));
  EXPECT_EQ(failed("create_template", R"({"template":{"name":"n","abbreviation":"a","tags":[]}})"),
            as_json("invalid args `template` for command `create_template`: missing field "
                    "`clipboardData`"));
  // Tags are missing too but are optional for this kind, so password is the field named.
  EXPECT_EQ(failed("create_unprotected_password", R"({"data":{"name":"n","abbreviation":"a"}})"),
            as_json("invalid args `data` for command `create_unprotected_password`: missing "
                    "field `password`"));
  // A missing argument is worded differently from a missing field inside an argument: it names the
  // command and the required key.
  EXPECT_EQ(failed("update_snippet", R"({"snippet":{}})"),
            as_json("invalid args `id` for command `update_snippet`: command update_snippet "
                    "missing required key id"));
  // The arguments are refused before anything is saved, so none of the snippet calls above leaves
  // a file.
  EXPECT_FALSE(f.files.read("snippets.json"));
}

}  // namespace
}  // namespace quillet::commands
