// A device identity with parts the test sets, counting how often the
// fingerprint's parts were asked for.
#pragma once

#include <atomic>
#include <string>

#include "bookkeeping/device_identity.h"

namespace quillet::testing_support {

class FixedIdentity final : public auth::DeviceIdentity {
 public:
  explicit FixedIdentity(std::string machine = "machine-1", std::string name = "desk-1")
      : machine_(std::move(machine)), name_(std::move(name)) {}

  std::string machine_id() override {
    ++asked_;
    return machine_;
  }
  std::string device_name() override { return name_; }
  std::string_view system_word() const override { return "linux"; }
  std::string_view processor_word() const override { return "x86_64"; }

  // As after a reinstalled system or a new host name.
  void change(std::string machine, std::string name) {
    machine_ = std::move(machine);
    name_ = std::move(name);
  }
  int asked() const { return asked_; }

 private:
  std::string machine_;
  std::string name_;
  std::atomic<int> asked_{0};
};

}  // namespace quillet::testing_support
