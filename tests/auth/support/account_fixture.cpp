#include "auth/support/account_fixture.h"

namespace quillet::testing_support {

core::Status RecordingSync::start_sync(const std::string& user_id,
                                       const crypto::SecretBytes& session_token,
                                       const std::string& device_fingerprint) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back("start " + user_id + " " + device_fingerprint);
    token_ = session_token;
  }
  // Called after the lock is released, so the hook may use events or started_token; the mutex is
  // not recursive and would otherwise block.
  if (on_start) on_start();
  if (start_error) return core::Error(*start_error);
  return {};
}

core::Status RecordingSync::run_sync() {
  {
    std::lock_guard lock(mutex_);
    events_.push_back("run");
  }
  // The run is recorded before the error is returned, so failed attempts count as events too.
  if (run_error) return core::Error(*run_error);
  return {};
}

void RecordingSync::stop_background_sync() {
  std::lock_guard lock(mutex_);
  events_.push_back("stop");
}

std::vector<std::string> RecordingSync::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::optional<crypto::SecretBytes> RecordingSync::started_token() const {
  std::lock_guard lock(mutex_);
  return token_;
}

// The vault takes data_dir and clock while being built, so they must be declared before it. The
// users are added before rebuild, which needs the cloud's address.
AccountTest::AccountTest()
    : data_dir(store.dir_.path()),
      clock(store.clock),
      login(store.login),
      storage(*store.storage),
      vault(storage::VaultServices{data_dir, clock, store.random, executor, [] { return false; },
                                   [] {}}) {
  cloud.add_user("user-ann", kAnnEmail, kAnnPassword);
  cloud.add_user("user-bob", kBobEmail, kBobPassword);
  rebuild(settings());
}

account::CloudSettings AccountTest::settings() const {
  account::CloudSettings s;
  s.base_url = cloud.base_url();
  s.anon_key = std::string(FakeCloud::kAnonKey);
  s.credential_salt = kSalt;
  s.account_timeout = std::chrono::seconds(30);
  return s;
}

void AccountTest::rebuild(account::CloudSettings s) {
  // The proxy is captured through this and read when the account asks for it, so later changes to
  // the field are seen.
  account = std::make_unique<account::Account>(
      account::AccountServices{clock, executor, login, identity, storage, vault,
                               [this] { return proxy; }, sync, std::move(s)});
}

void AccountTest::set_account_timeout(std::chrono::milliseconds limit) {
  auto s = settings();
  s.account_timeout = limit;
  rebuild(std::move(s));
}

void AccountTest::inject_case(const std::string& function, const FaultCase& c) {
  // A delayed fault gets a short limit so the test times out quickly, for example 300 ms against 2
  // s. Others get 30 s, so a slow machine does not cause a false timeout.
  set_account_timeout(c.fault.delay.count() > 0 ? std::chrono::milliseconds(300)
                                                : std::chrono::seconds(30));
  cloud.inject(FakeCloud::Target::function(function), c.fault);
}

void AccountTest::expect_text(const std::string& text, const FaultCase& c) {
  if (c.prefix_only) {
    EXPECT_TRUE(text.starts_with(c.text)) << text;
  } else {
    EXPECT_EQ(text, c.text);
  }
}

core::Result<account::LoginResult> AccountTest::sign_in(const char* email, const char* password,
                                                        std::optional<bool> force) {
  return note(account->auth_login(email, crypto::SecretBytes::from_text(password), force));
}

void AccountTest::sign_in_ann() {
  auto result = sign_in(kAnnEmail, kAnnPassword);
  // A failed ASSERT leaves only this helper, not the calling test, and the queued sync is then not
  // run.
  ASSERT_TRUE(result) << result.error().text();
  ASSERT_TRUE(result->success) << result->message;
  executor.run_all();
}

void AccountTest::write(std::string_view name, std::string_view text) const {
  // Creates missing folders, so names such as profiles/p1/snippets.json work.
  std::filesystem::create_directories(file(name).parent_path());
  store.write(name, text);
}

std::optional<auth::AuthState> AccountTest::stored_login() {
  auto loaded = account->credentials().load(auth::device_fingerprint(identity));
  // A load error becomes an empty result, so callers cannot tell its cause.
  if (!loaded) return std::nullopt;
  return std::move(*loaded);
}

bool AccountTest::logged(std::string_view line) const {
  for (const auto& l : log.err_lines()) {
    // Compares the whole line; part of a line does not count.
    if (l == line) return true;
  }
  return false;
}

void AccountTest::TearDown() {
  // The message is evaluated only if the check fails, so front is not called on an empty list.
  EXPECT_TRUE(cloud.violations().empty()) << cloud.violations().front();
  std::vector<std::string> secrets{kAnnPassword, kBobPassword};
  // Includes tokens of sessions that have already ended.
  for (const auto& token : cloud.issued_tokens()) secrets.push_back(token);
  std::vector<std::string> texts = texts_;
  for (const auto& line : log.out_lines()) texts.push_back(line);
  for (const auto& line : log.err_lines()) texts.push_back(line);
  for (const auto& text : texts) {
    for (const auto& secret : secrets) {
      EXPECT_EQ(text.find(secret), std::string::npos) << "a secret in: " << text;
    }
  }
}

}  // namespace quillet::testing_support
