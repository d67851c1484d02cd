// get_unreadable_files: the entry files that could not be read in this run,
// each with the path it was moved aside to; none when every file reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"
#include "core/log.h"

namespace quillet::commands {
namespace {

namespace fs = std::filesystem;
using testing_support::CommandFixture;

nlohmann::json files_of(CommandFixture& f) {
  const auto reply = f.invoke("get_unreadable_files");
  EXPECT_TRUE(reply->ok()) << reply->json();
  return nlohmann::json::parse(reply->json());
}

TEST(UnreadableFileCommandTest, NamesNoFileWhenEveryFileReads) {
  CommandFixture f;
  add_all_commands(f.dispatcher);
  // A stored snippet makes sure there is an entry file to speak of; the answer must still be an
  // empty array, not null.
  ASSERT_TRUE(f.invoke("create_snippet",
                       R"({"snippet":{"name":"a","abbreviation":"a","content":"x","tags":[]}})")
                  ->ok());
  EXPECT_EQ(files_of(f), nlohmann::json::array());
}

TEST(UnreadableFileCommandTest, NamesEachUnreadableFileWithWhereItWasKept) {
  core::LogCapture log;
  CommandFixture f;
  add_all_commands(f.dispatcher);
  // The fixture already exists here, yet both files are reported, so the stores read them after
  // construction. They have to be written before the first command.
  f.files.write("snippets.json", "{ not json");
  f.files.write("templates.json", "[1, 2");
  const nlohmann::json files = files_of(f);
  ASSERT_EQ(files.size(), 2u) << files.dump();
  EXPECT_EQ(files[0]["file"], "snippets.json");
  EXPECT_EQ(files[1]["file"], "templates.json");
  for (const nlohmann::json& file : files) {
    // The file is kept in the same data folder, as "snippets.json.unreadable-" plus an ending the
    // test leaves open.
    const fs::path kept = file["kept_as"].get<std::string>();
    EXPECT_EQ(kept.parent_path(), f.files.dir_.path());
    EXPECT_TRUE(
        kept.filename().string().starts_with(file["file"].get<std::string>() + ".unreadable-"))
        << kept;
    EXPECT_TRUE(fs::exists(kept));
  }
  // Asked again, the same.
  EXPECT_EQ(files_of(f), files);
}

}  // namespace
}  // namespace quillet::commands
