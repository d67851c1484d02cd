// Outcome of a call into the desktop: a value, or the error code the system gave
// (the last-error code of the failed call) with its message text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace quillet::platform {

struct SystemError {
  std::uint32_t code = 0;
  std::string message{};
};

// A value of type T, or the SystemError of the call that failed.
template <class T>
class SysResult {
 public:
  SysResult(T value) : state_(std::move(value)) {}
  SysResult(SystemError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const SystemError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, SystemError> state_;
};

// Success, or the SystemError of the call that failed.
class SysStatus {
 public:
  SysStatus() = default;
  SysStatus(SystemError error) : failed_(true), error_(std::move(error)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const SystemError& error() const { return error_; }

 private:
  bool failed_ = false;
  SystemError error_;
};

}  // namespace quillet::platform
