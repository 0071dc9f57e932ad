// A Lock held for a scope.
#pragma once

#include "foundation/concurrent/atomic.h"
#include "foundation/status.h"
#include "quietframe/foundation/threads.h"

namespace qf {

/// Holds a Lock for a scope. Failures of the platform are ORed into `status`. A lock that is held
/// elsewhere is usually free again within microseconds, as when the workers of a Pel all come for
/// a new kernel at once, so the guard tries it for a while before it sleeps on it.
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
    constexpr int kTriesBeforeSleeping = 200;
    for (int i = 0; i < kTriesBeforeSleeping; ++i) {
      int32_t taken = 0;
      if (Lock_tryLock(&lock_, &taken) != RAV_OK) break;
      if (taken) {
        held_ = true;
        return;
      }
      relaxProcessor();
    }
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
