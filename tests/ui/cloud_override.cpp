// The cloud settings of the program that the page tests run: the same program,
// but its cloud service is the fake that the test started, named by the
// environment. Linked in place of the build's settings.
#include <cstdlib>
#include <string>

#include "auth/cloud_settings.h"
#include "support/fake_cloud.h"

namespace quillet::account {

CloudSettings build_cloud_settings() {
  CloudSettings settings;
  const char* url = std::getenv("QUILLET_TEST_CLOUD_URL");
  // Without a fake, an address that can never be reached.
  settings.base_url = url && *url ? url : "http://127.0.0.1:9";
  settings.anon_key = std::string(testing_support::FakeCloud::kAnonKey);
  settings.credential_salt = "quillet.page.tests.salt!";
  settings.account_timeout = std::chrono::seconds(20);
  settings.storage_timeout = std::chrono::seconds(30);
  settings.check_timeout = std::chrono::seconds(5);
  return settings;
}

}  // namespace quillet::account
