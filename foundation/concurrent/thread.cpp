/*
 * Runs a function on a POSIX thread and hands back its 32-bit result. The thread writes that
 * result into the record, so the record must stay at its address until the join. A filled `join`
 * slot marks a started thread: it refuses a second start, and a successful join empties it.
 */
#include "foundation/concurrent/platform.h"
#include "quietframe/foundation/threads.h"

using namespace qf;

namespace {

void* ThreadImpl_entry(void* record) {
  auto* thread = static_cast<Thread*>(record);
  thread->result = thread->function(thread->argument);
  return nullptr;
}

Status ThreadImpl_join(Thread* thread, uint32_t* result) {
  if (!thread->thread) {
    if (result) *result = 0;
    return RAV_OK;
  }
  const Status status = platformStatus(pthread_join(thread->thread, nullptr));
  // Without `result`, a failure code from the function can fail this call, and Thread_join2 then
  // leaves the slot set. The cleared handle keeps the next call from joining the same thread
  // twice.
  if (status == RAV_OK) thread->thread = {};
  if (!result) return status | static_cast<Status>(thread->result);
  *result = thread->result;
  return status;
}

}  // namespace

int32_t ThreadImpl_getBufferSize() { return 0; }

RavStatus ThreadImpl_start(Thread* thread, ThreadFunction function, void* argument) {
  thread->result = 0;
  thread->function = function;
  thread->argument = argument;
  RETURN_IF_FAILED(
      platformStatus(pthread_create(&thread->thread, nullptr, ThreadImpl_entry, thread)));
  // Set only once the thread exists, so that a failed start leaves nothing to join.
  thread->join = ThreadImpl_join;
  return RAV_OK;
}

uintptr_t ThreadImpl_getId() { return static_cast<uintptr_t>(pthread_self()); }

int32_t Thread_getBufferSize() { return ThreadImpl_getBufferSize(); }

RavStatus construct_Thread(Thread* thread, Env* env) {
  if (!thread) return RAV_INVALID_ARGUMENT;
  *thread = {};
  thread->env = env;
  return RAV_OK;
}

RavStatus Thread_start(Thread* thread, ThreadFunction function, void* argument) {
  if (!thread || !function) return RAV_INVALID_ARGUMENT;
  return thread->join ? RAV_INVALID_STATE : ThreadImpl_start(thread, function, argument);
}

RavStatus Thread_join2(Thread* thread, uint32_t* result) {
  if (!thread) return RAV_INVALID_ARGUMENT;
  if (!thread->join) return RAV_OK;
  RETURN_IF_FAILED(thread->join(thread, result));
  thread->join = nullptr;
  return RAV_OK;
}

RavStatus Thread_join(Thread* thread) {
  uint32_t result = 0;
  // Taking the result separately lets Thread_join2 empty the slot even when the function returned
  // a failure code.
  const Status status = Thread_join2(thread, &result);
  return status | static_cast<Status>(result);
}

RavStatus destruct_Thread(Thread* thread) {
  RETURN_IF_FAILED(Thread_join(thread));
  *thread = {};
  return RAV_OK;
}

uintptr_t Thread_getId() { return ThreadImpl_getId(); }
