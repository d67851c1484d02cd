// A value behind a reader-writer lock that stays usable after a holder fails.
//
// When a writer leaves its guard because an exception is unwinding through
// it, the lock remembers that it was abandoned. Every later guard still gets
// the value, unchanged, and reports `was_abandoned()` so that its user can log
// the recovery; the lock never becomes unusable.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quillet::keyboard {

template <typename T>
class RecoveringLock {
 public:
  RecoveringLock() = default;
  explicit RecoveringLock(T value) : value_(std::move(value)) {}
  RecoveringLock(const RecoveringLock&) = delete;
  RecoveringLock& operator=(const RecoveringLock&) = delete;

  // Exclusive access; leaving it during unwinding marks the lock abandoned.
  class WriteGuard {
   public:
    explicit WriteGuard(RecoveringLock& owner)
        : owner_(&owner),
          lock_(owner.mutex_),
          abandoned_(owner.abandoned_.load()),
          exceptions_at_start_(std::uncaught_exceptions()) {}
    WriteGuard(WriteGuard&&) noexcept = default;
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_start_) {
        owner_->abandoned_.store(true);
      }
    }

    bool was_abandoned() const { return abandoned_; }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    RecoveringLock* owner_;
    std::unique_lock<std::shared_mutex> lock_;
    bool abandoned_;
    int exceptions_at_start_;
  };

  // Shared access; a failing reader changes nothing, so it abandons nothing.
  class ReadGuard {
   public:
    explicit ReadGuard(const RecoveringLock& owner)
        : owner_(&owner), lock_(owner.mutex_), abandoned_(owner.abandoned_.load()) {}

    bool was_abandoned() const { return abandoned_; }
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }

   private:
    const RecoveringLock* owner_;
    std::shared_lock<std::shared_mutex> lock_;
    bool abandoned_;
  };

  WriteGuard write() { return WriteGuard(*this); }
  ReadGuard read() const { return ReadGuard(*this); }

 private:
  mutable std::shared_mutex mutex_;
  std::atomic<bool> abandoned_{false};
  T value_{};
};

}  // namespace quillet::keyboard
