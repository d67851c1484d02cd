// Error values and results.
//
// `Error` carries the display text that callers show unchanged (often after a
// prefix of their own, e.g. "Save error: "). `Result<T>` holds either a value or
// an Error; `Status` is the result of an operation without a value.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillet::core {

class Error {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }

  // The same error with `prefix` put in front of its text, e.g.
  // Error("disk full").prefixed("Save error: ") reads "Save error: disk full".
  Error prefixed(std::string_view prefix) const {
    std::string text(prefix);
    text += text_;
    return Error(std::move(text));
  }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string text_;
};

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>);

 public:
  using value_type = T;

  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(data_); }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  const Error& error() const { return error_; }

 private:
  Error error_{std::string()};
  bool failed_ = false;
};

using Status = Result<void>;

// Puts `prefix` in front of the error text of a failed result; a success passes
// through unchanged.
template <class T>
Result<T> with_prefix(std::string_view prefix, Result<T> result) {
  if (result.ok()) return result;
  return result.error().prefixed(prefix);
}

}  // namespace quillet::core
