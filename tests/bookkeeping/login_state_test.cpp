/*
 * Checks the in-memory holder of the current login: set replaces, clear empties, and questions
 * asked without a login give an empty answer or, for the fingerprint, a computed one. The threads
 * test needs the state to be created on first use without an explicit call to ensure_auth_state
 * beforehand.
 */
#include "bookkeeping/login_state.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bookkeeping/support/fixed_identity.h"

namespace quillet::auth {
namespace {

// The device fingerprint is left at its default; the test that needs one sets it itself.
AuthState login_of(std::string user_id) {
  AuthState state;
  state.user_id = std::move(user_id);
  state.email = "a@example.com";
  state.session_token = crypto::SecretBytes::from_text("token");
  state.last_verified = "2026-01-01T00:00:00+00:00";
  return state;
}

TEST(LoginState, HoldsOneLoginOrNone) {
  LoginState login;
  EXPECT_FALSE(login.current_user_id());
  EXPECT_FALSE(login.current_session_token());
  login.set_auth_state(login_of("u1"));
  EXPECT_EQ(login.current_user_id(), "u1");
  EXPECT_EQ(login.current_session_token()->text(), "token");
  login.set_auth_state(login_of("u2"));
  EXPECT_EQ(login.current_user_id(), "u2");
  login.clear_auth_state();
  EXPECT_FALSE(login.current_user_id());
}

TEST(LoginState, FirstUseFromManyThreadsCreatesOneState) {
  LoginState login;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      login.ensure_auth_state();
      (void)login.current_user_id();
    });
  }
  for (auto& t : threads) t.join();
  login.set_auth_state(login_of("u"));
  // Ensuring again must find the existing state and keep its login, not start an empty one.
  login.ensure_auth_state();
  EXPECT_EQ(login.current_user_id(), "u");
}

TEST(LoginState, DeviceFingerprintIsTheLoginsOrComputedWhenSignedOut) {
  LoginState login;
  testing_support::FixedIdentity identity;
  EXPECT_EQ(login.current_device_fingerprint(identity), device_fingerprint(identity));
  AuthState state = login_of("u1");
  state.device_fingerprint = "fingerprint-at-login";
  login.set_auth_state(std::move(state));
  // The count is taken after the login is set, so an unchanged count shows that the machine id was
  // not read again.
  const int asked = identity.asked();
  EXPECT_EQ(login.current_device_fingerprint(identity), "fingerprint-at-login");
  EXPECT_EQ(identity.asked(), asked);
}

TEST(LoginState, UpdatesReachOnlyAHeldLogin) {
  LoginState login;
  bool called = false;
  EXPECT_FALSE(login.update_auth_state([&](AuthState&) {
    called = true;
    return core::Status();
  }));
  EXPECT_FALSE(called);

  login.set_auth_state(login_of("u1"));
  // The outer optional says whether a login was held, the inner status what the callback answered.
  // A failing callback does not undo its change: the next update still sees "later".
  auto status = login.update_auth_state([](AuthState& state) {
    state.last_verified = "later";
    return core::Status(core::Error("disk full"));
  });
  ASSERT_TRUE(status);
  EXPECT_EQ(status->error().text(), "disk full");
  EXPECT_TRUE(login.update_auth_state([](AuthState& state) {
    EXPECT_EQ(state.last_verified, "later");
    return core::Status();
  }));
}

}  // namespace
}  // namespace quillet::auth
