#pragma once

#include "foundation/status.h"
#include "quietframe/foundation/threads.h"

namespace qf {

/// Holds a Lock for a scope. Failures of the platform are ORed into `status`.
class LockGuard {
 public:
  LockGuard(Lock& lock, Status& status) : lock_(lock), status_(status) { acquire(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
  ~LockGuard() { release(); }

  bool held() const { return held_; }

  /// Runs `work` without the lock.
  template <class Work>
  void unlockedDo(Work work) {
    release();
    work();
    acquire();
  }

 private:
  void acquire() {
    const Status status = Lock_lock(&lock_);
    held_ = status == RAV_OK;
    status_ |= status;
  }

  void release() {
    if (held_) status_ |= Lock_unlock(&lock_);
  }

  Lock& lock_;
  Status& status_;
  bool held_ = false;
};

}  // namespace qf
