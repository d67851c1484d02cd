// open_data_folder: whatever path the page names, only the data folder is
// shown, through the file manager and never through a command shell; the
// argument error stays; a failed start still answers null.
#include <gtest/gtest.h>

#include <filesystem>

#include "commands/command_families.h"
#include "commands/support/command_fixture.h"

namespace quillet::commands {
namespace {

using platform::sim::ProcessStart;
using testing_support::CommandFixture;

// Registers the real command bodies over simulated processes, so a test reads from starts() what
// would have been launched.
class DataFolderCommandTest : public ::testing::Test {
 protected:
  DataFolderCommandTest() { add_all_commands(f.dispatcher); }

  // The one start expected of the command: the kind, the program's name and the data folder as
  // sole argument.
  ProcessStart folder_start() const {
    return {ProcessStart::Kind::folder, "file manager", {f.files.dir_.path().string()}};
  }

  CommandFixture f;
};

TEST_F(DataFolderCommandTest, OpensTheDataFolderWhateverThePathSays) {
  for (std::string_view payload : {R"({"path":"C:\\Users\\me\\AppData\\Roaming\\quillet"})",
                                   R"({"path":"/tmp/payload.desktop"})", R"({"path":"; rm -rf ~"})",
                                   R"({"path":"https://example.com/run.exe"})", R"({"path":""})"}) {
    SCOPED_TRACE(payload);
    // starts() gathers every launch of a fixture, so each payload gets a new one and the list must
    // hold exactly one entry. The folder differs between fixtures, hence g's own path below.
    CommandFixture g;
    add_all_commands(g.dispatcher);
    const auto reply = g.invoke("open_data_folder", payload);
    EXPECT_TRUE(reply->ok());
    EXPECT_EQ(reply->json(), "null");
    EXPECT_EQ(g.processes.starts(),
              (std::vector<ProcessStart>{
                  {ProcessStart::Kind::folder, "file manager", {g.files.dir_.path().string()}}}));
  }
}

TEST_F(DataFolderCommandTest, AMissingFolderIsMadeFirst) {
  // The command has to create the folder again before it starts the file manager, which would
  // otherwise be given a path that does not exist.
  std::filesystem::remove_all(f.files.dir_.path());
  EXPECT_EQ(f.invoke("open_data_folder", R"({"path":"x"})")->json(), "null");
  EXPECT_TRUE(std::filesystem::is_directory(f.files.dir_.path()));
  EXPECT_EQ(f.processes.starts(), (std::vector<ProcessStart>{folder_start()}));
}

// The path is ignored but still has to be present and a string, as it is read before the body
// runs.
TEST_F(DataFolderCommandTest, ArgumentErrorsStartNothing) {
  EXPECT_EQ(f.invoke("open_data_folder", "{}")->json(),
            R"("invalid args `path` for command `open_data_folder`: command open_data_folder )"
            R"(missing required key path")");
  EXPECT_EQ(f.invoke("open_data_folder", R"({"path":["a"]})")->json(),
            R"("invalid args `path` for command `open_data_folder`: invalid type: sequence, )"
            R"(expected a string")");
  EXPECT_TRUE(f.processes.starts().empty());
}

TEST_F(DataFolderCommandTest, AFailedStartStillAnswersNull) {
  // Failures are set by program name, so this text must equal the one in folder_start().
  f.processes.fail_start("file manager");
  const auto reply = f.invoke("open_data_folder", R"({"path":"x"})");
  EXPECT_TRUE(reply->ok());
  EXPECT_EQ(reply->json(), "null");
}

}  // namespace
}  // namespace quillet::commands
