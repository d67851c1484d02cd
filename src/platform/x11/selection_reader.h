// The requestor side of the CLIPBOARD selection: asks the owner to convert the
// selection to a target and waits for the answer at most a time limit, reading
// INCR answers chunk by chunk (the limit counts from each chunk).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace quillet::platform::x11 {

// An answer: its type's name and its items (bytes, or 32-bit items such as atoms).
struct SelectionAnswer {
  std::string type{};
  std::vector<std::uint8_t> bytes{};
  std::vector<unsigned long> items{};
};

class SelectionReader {
 public:
  static SysResult<std::unique_ptr<SelectionReader>> open(const std::string& display_name);
  ~SelectionReader();
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  // The window that owns CLIPBOARD now (0: none).
  unsigned long owner();
  // The owner's answer for `target`; fails when there is no owner, it refuses
  // the target, or it does not answer within `limit`.
  SysResult<SelectionAnswer> convert(std::string_view target, std::chrono::milliseconds limit);
  // The targets the owner offers (TARGETS); empty when it does not answer.
  std::vector<std::string> targets(std::chrono::milliseconds limit);

 private:
  struct Impl;
  explicit SelectionReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::platform::x11
