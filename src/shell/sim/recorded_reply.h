// A command call's reply channel that keeps what it was answered, for tests:
// how many answers came (the program must give exactly one), and the first.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "shell/command_call.h"

namespace quillet::shell::sim {

class RecordedReply final : public CommandReply {
 public:
  void resolve(std::string json) override;
  void reject(std::string json) override;

  std::size_t answers() const;
  bool answered() const { return answers() > 0; }
  // Whether the first answer was a success; false before any answer.
  bool ok() const;
  // The first answer's JSON text; empty before any answer.
  std::string json() const;

 private:
  void record(bool ok, std::string json);

  mutable std::mutex mutex_;
  std::size_t answers_ = 0;
  bool ok_ = false;
  std::string json_;
};

}  // namespace quillet::shell::sim
