// Letting the saves under way finish before the program hands its data over
// to a fresh instance or ends: `SaveHold::take` waits for every entry store's
// write lock and for the sync manager's lock (held by each change-and-save and
// by each sync pass), saves the use counts each store kept aside, and keeps
// the locks, so that no new save starts while the hold lasts. Readers of the stores are not held
// up. Dropping the hold lets the waiting saves go on. The hold is dropped on the thread that took
// it, and the stores must outlive it.
#pragma once

#include <memory>

namespace quillet::storage {
class Storage;
}
namespace quillet::sync {
class PendingChangeRecorder;
}

namespace quillet::app {

class SaveHold {
 public:
  static SaveHold take(storage::Storage& storage, sync::PendingChangeRecorder& pending);

  SaveHold(SaveHold&&) noexcept;
  SaveHold& operator=(SaveHold&&) noexcept;
  ~SaveHold();

 private:
  struct Held;
  explicit SaveHold(std::unique_ptr<Held> held);
  std::unique_ptr<Held> held_;
};

}  // namespace quillet::app
