/*
 * Counts the answers to a command call and keeps the first, under one mutex so that another thread
 * may read them.
 */
#include "shell/sim/recorded_reply.h"

#include <utility>

namespace quillet::shell::sim {

void RecordedReply::resolve(std::string json) {
  record(true, std::move(json));
}

void RecordedReply::reject(std::string json) {
  record(false, std::move(json));
}

void RecordedReply::record(bool ok, std::string json) {
  std::lock_guard lock(mutex_);
  // The first answer sees 0 and is stored; a second sees 1, so it is counted but its text is
  // dropped.
  if (answers_++ > 0) return;
  ok_ = ok;
  json_ = std::move(json);
}

std::size_t RecordedReply::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

bool RecordedReply::ok() const {
  std::lock_guard lock(mutex_);
  return answers_ > 0 && ok_;
}

std::string RecordedReply::json() const {
  std::lock_guard lock(mutex_);
  return json_;
}

}  // namespace quillet::shell::sim
