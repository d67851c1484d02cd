// A device killed while its upload is on its way: the upload lands later, over
// a newer one of another device. The device whose copy it replaced finds that
// out at its next pass and merges again, and the killed device, started
// again, gets every entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/rfc3339.h"
#include "sync/support/program_device.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

TEST_F(ProgramTest, AKilledDevicesLateUploadIsFoundAndMergedAgain) {
  ASSERT_TRUE(program.start());
  ASSERT_TRUE(program.sign_in(kEmail, kPassword));
  const std::string first = create_snippet("first");
  ASSERT_TRUE(program.value("sync_now")["success"]);
  ASSERT_TRUE(a->sign_in());
  ASSERT_TRUE(a->synced().success);

  const std::string on_program = create_snippet("on-program");
  cloud.inject(FakeCloud::Target::storage("upload", "snippets.json"),
               FakeCloud::Fault::held(FakeCloud::Fault{}).only(1));
  program.send("sync_now");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (cloud.held() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(cloud.held(), 1);
  program.kill();

  a->put_snippet("on-a", core::to_rfc3339(a->store.clock.utc_now()));
  ASSERT_TRUE(a->synced().success);
  cloud.release();
  while (cloud_file("snippets.json")->find(on_program) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(cloud_file("snippets.json")->find("on-a"), std::string::npos)
      << "the late upload did not land over the newer one";

  ASSERT_TRUE(a->synced().success);
  EXPECT_NE(cloud_file("snippets.json")->find("on-a"), std::string::npos);

  ASSERT_TRUE(program.start());
  ASSERT_TRUE(program.invoke("auth_init")["ok"]);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(program.value("sync_now")["success"]);
    ASSERT_TRUE(a->synced().success);
  }
  expect_everywhere({first, on_program, "on-a"});
}

}  // namespace
}  // namespace quillet::testing_support
