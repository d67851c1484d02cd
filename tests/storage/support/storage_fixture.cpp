/*
 * Builds a self-contained storage environment for tests and gives small helpers to act on it. A
 * Storage is made over the fixture's own folder, clock, login state and change recorder, so a
 * second one made later sees the same files and services.
 */
#include "storage/support/storage_fixture.h"

#include <fstream>
#include <sstream>

namespace quillet::testing_support {

namespace {

core::UtcTime start_time() {
  using namespace std::chrono;
  // This is 2026-03-14 09:00:00.250 UTC; the 250 ms give timestamps a fractional part.
  return core::UtcTime(sys_days(year(2026) / 3 / 14) + hours(9) + milliseconds(250));
}

}  // namespace

// Members are initialised in the header's declaration order, so storage has to stay last:
// fresh_storage() hands over the four members before it.
StorageFixture::StorageFixture()
    : clock(start_time()), pending(dir_.path(), clock, random), storage(fresh_storage()) {}

std::optional<std::string> StorageFixture::read(std::string_view name) const {
  std::ifstream in(file(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void StorageFixture::write(std::string_view name, std::string_view text) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << text;
}

std::unique_ptr<storage::Storage> StorageFixture::fresh_storage() {
  return std::make_unique<storage::Storage>(
      storage::StoreServices{dir_.path(), clock, login, pending});
}

void StorageFixture::sign_in(std::string user_id) {
  auth::AuthState state;
  state.user_id = std::move(user_id);
  state.email = "user@example.com";
  login.set_auth_state(std::move(state));
}

storage::Snippet make_snippet(std::string id, std::string abbreviation) {
  storage::Snippet s;
  s.id = std::move(id);
  s.name = "Name";
  s.abbreviation = std::move(abbreviation);
  s.content = "Content";
  s.created_at = "2026-01-01T00:00:00+00:00";
  s.updated_at = "2026-01-01T00:00:00+00:00";
  return s;
}

}  // namespace quillet::testing_support
