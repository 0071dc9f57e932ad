/*
 * Gives a Lock its behaviour through function slots in the record. `Lock_init` fills them for a
 * recursive pthread mutex or for a spin lock, and the public calls then go through the slots. A
 * lock must be constructed before its first init, because init recycles what the record holds.
 */
#include <cerrno>

#include "foundation/concurrent/atomic.h"
#include "foundation/concurrent/platform.h"
#include "foundation/memory/allocate.h"
#include "quietframe/foundation/threads.h"

using namespace qf;

namespace {

Status initRecursiveMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  RETURN_IF_FAILED(platformStatus(pthread_mutexattr_init(&attributes)));
  int result = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  if (result == 0) result = pthread_mutex_init(mutex, &attributes);
  // The attributes are destroyed whether or not the mutex was made. The ORed error numbers only
  // tell zero from nonzero.
  return platformStatus(result | pthread_mutexattr_destroy(&attributes));
}

Status ReentrantLockImpl_tryLock(Lock* lock, int32_t* taken) {
  const int result = pthread_mutex_trylock(lock->handle.mutex);
  // EBUSY means that another thread holds the mutex, which is an answer and not a failure. The
  // holder itself succeeds again, as the mutex is recursive, and owes one unlock for each success.
  if (result != 0 && result != EBUSY) return RAV_SYSTEM_ERROR;
  *taken = result == 0;
  return RAV_OK;
}

Status ReentrantLockImpl_lock(Lock* lock) {
  return platformStatus(pthread_mutex_lock(lock->handle.mutex));
}

Status ReentrantLockImpl_unlock(Lock* lock) {
  return platformStatus(pthread_mutex_unlock(lock->handle.mutex));
}

Status ReentrantLockImpl_destroy(Lock* lock) {
  if (!lock->handle.mutex) return RAV_OK;
  // If the mutex can't be destroyed, its memory is kept and the handle stays valid.
  RETURN_IF_FAILED(platformStatus(pthread_mutex_destroy(lock->handle.mutex)));
  release(lock->env, lock->handle.mutex);
  return RAV_OK;
}

Status SpinLockImpl_tryLock(Lock* lock, int32_t* taken) {
  *taken = trySpinLock(lock->handle.spin);
  return RAV_OK;
}

Status SpinLockImpl_lock(Lock* lock) {
  spinLock(lock->handle.spin);
  return RAV_OK;
}

Status SpinLockImpl_unlock(Lock* lock) {
  spinUnlock(lock->handle.spin);
  return RAV_OK;
}

}  // namespace

int32_t ReentrantLockImpl_getBufferSize() { return sizeof(pthread_mutex_t); }

RavStatus ReentrantLockImpl_init(Lock* lock) {
  // The record is written only after the mutex works, so a failure leaves no slots that point to a
  // dead mutex.
  auto* mutex = allocate<pthread_mutex_t>(lock->env, 1);
  if (!mutex) return RAV_OUT_OF_MEMORY;
  if (initRecursiveMutex(mutex) != RAV_OK) {
    release(lock->env, mutex);
    return RAV_SYSTEM_ERROR;
  }
  *lock = {lock->env,
           {.mutex = mutex},
           ReentrantLockImpl_tryLock,
           ReentrantLockImpl_lock,
           ReentrantLockImpl_unlock,
           ReentrantLockImpl_destroy};
  return RAV_OK;
}

// The spin state lies in the record itself, so nothing is allocated and the destroy slot stays
// null.
int32_t SpinLockImpl_getBufferSize() { return 0; }

RavStatus SpinLockImpl_init(Lock* lock) {
  *lock = {lock->env,         {.spin = 0},         SpinLockImpl_tryLock,
           SpinLockImpl_lock, SpinLockImpl_unlock, nullptr};
  return RAV_OK;
}

int32_t Lock_getBufferSize(int32_t type) {
  if (type == RAV_LOCK_REENTRANT) return ReentrantLockImpl_getBufferSize();
  return type == RAV_LOCK_SPIN ? SpinLockImpl_getBufferSize() : -1;
}

RavStatus construct_Lock(Lock* lock, Env* env) {
  if (!lock) return RAV_INVALID_ARGUMENT;
  *lock = {};
  lock->env = env;
  return RAV_OK;
}

RavStatus Lock_init(Lock* lock, int32_t type) {
  // A lock may be initialised again, even as the other type. An unsupported type still costs it
  // the old state.
  RETURN_IF_FAILED(Lock_recycle(lock));
  if (type == RAV_LOCK_REENTRANT) return ReentrantLockImpl_init(lock);
  return type == RAV_LOCK_SPIN ? SpinLockImpl_init(lock) : RAV_UNSUPPORTED;
}

RavStatus Lock_tryLock(Lock* lock, int32_t* taken) {
  // Checked here because the slots store through `taken` unchecked.
  return taken ? callSlot(lock, &Lock::tryLock, taken) : RAV_INVALID_ARGUMENT;
}

RavStatus Lock_lock(Lock* lock) { return callSlot(lock, &Lock::lock); }

RavStatus Lock_unlock(Lock* lock) { return callSlot(lock, &Lock::unlock); }

RavStatus Lock_recycle(Lock* lock) { return recycleRecord(lock); }

RavStatus destruct_Lock(Lock* lock) {
  RETURN_IF_FAILED(Lock_recycle(lock));
  *lock = {};
  return RAV_OK;
}
