// A producer wakes consumers only when the queue stops being empty, and a consumer producers only
// when it stops being full; each side wakes its own further waiters. The two locks are never held
// together.
//
// Every wake-up is a broadcast. Some versions of the C library can lose a wake-up of a single
// waiter when waiters come and go at the same moment: a worker of an executor would then sleep
// beside a queued task for ever, and its caller wait for ever for the task to finish. A broadcast
// is not lost that way; the waiters that find no element, or no room, wait again. A timed wait
// counts from the call to a deadline on the monotonic clock, so that waking it again and again
// does not start it anew, and setting the time of day does not move it.
#include "quietframe/foundation/blocking_queue.h"

#include <algorithm>
#include <utility>

#include "foundation/concurrent/atomic.h"
#include "foundation/concurrent/lock_guard.h"
#include "foundation/concurrent/platform.h"
#include "foundation/memory/allocate.h"

using namespace qf;

namespace {

using Node = LinkedBlockingQueueNode;

constexpr int32_t kForever = -1;

/// The dummy at the head, and one so that the next node of the ring is always free.
constexpr int kSpareNodes = 2;

/// With the condition's lock held; `timeout` in milliseconds from now, forever when negative.
/// False when the time ran out or a wait failed.
template <class Ready>
bool awaitUntil(Condition& condition, int32_t timeout, Ready ready) {
  const int64_t deadline = timeout > 0 ? monotonicNanos() + int64_t{timeout} * 1'000'000 : 0;
  while (!ready()) {
    if (timeout == 0) return false;
    const Status status =
        timeout < 0 ? Condition_await(&condition) : awaitDeadline(condition, deadline);
    if (status != RAV_OK) return false;
  }
  return true;
}

void signalOtherSide(Condition& condition, Status& status) {
  const LockGuard guard(*condition.lock, status);
  status |= Condition_signalAll(&condition);
}

bool LinkedBlockingQueue_offerTimed(LinkedBlockingQueue* queue, void* element, int32_t timeout) {
  if (!queue || !element) return false;
  Status status = RAV_OK;
  int32_t countBefore = 0;
  {
    const LockGuard guard(queue->putLock, status);
    const auto hasRoom = [&] { return atomicLoad(queue->count) < queue->capacity; };
    if (!guard.held() || !awaitUntil(queue->notFull, timeout, hasRoom)) return false;
    Node* const node = &queue->nodes[queue->ringIndex];
    queue->ringIndex = (queue->ringIndex + 1) % (queue->capacity + kSpareNodes);
    *node = {element, nullptr};
    queue->tail->next = node;
    queue->tail = node;
    countBefore = atomically(queue->count)++;
    if (countBefore + 1 < queue->capacity) status |= Condition_signalAll(&queue->notFull);
  }
  if (countBefore == 0) signalOtherSide(queue->notEmpty, status);
  return status == RAV_OK;
}

void* LinkedBlockingQueue_pollTimed(LinkedBlockingQueue* queue, int32_t timeout) {
  if (!queue) return nullptr;
  Status status = RAV_OK;
  int32_t countBefore = 0;
  void* element = nullptr;
  {
    const LockGuard guard(queue->takeLock, status);
    const auto hasElement = [&] { return atomicLoad(queue->count) > 0; };
    if (!guard.held() || !awaitUntil(queue->notEmpty, timeout, hasElement)) return nullptr;
    queue->head = queue->head->next;
    element = std::exchange(queue->head->element, nullptr);
    countBefore = atomically(queue->count)--;
    if (countBefore > 1) status |= Condition_signalAll(&queue->notEmpty);
  }
  if (countBefore == queue->capacity) signalOtherSide(queue->notFull, status);
  return status == RAV_OK ? element : nullptr;
}

Status acquireParts(LinkedBlockingQueue& queue, int32_t capacity) {
  RETURN_IF_FAILED(Lock_init(&queue.putLock, RAV_LOCK_REENTRANT));
  RETURN_IF_FAILED(Lock_init(&queue.takeLock, RAV_LOCK_REENTRANT));
  RETURN_IF_FAILED(Condition_init(&queue.notFull, &queue.putLock));
  RETURN_IF_FAILED(Condition_init(&queue.notEmpty, &queue.takeLock));
  queue.nodes = allocate<Node>(queue.env, int64_t{capacity} + kSpareNodes);
  return queue.nodes ? RAV_OK : RAV_OUT_OF_MEMORY;
}

}  // namespace

int32_t LinkedBlockingQueue_getBufferSize(int32_t capacity) {
  const int handles = 2 * (Condition_getBufferSize() + Lock_getBufferSize(RAV_LOCK_REENTRANT));
  return bufferSizeOrRefusal((int64_t{capacity} + kSpareNodes) * int{sizeof(Node)} + handles);
}

RavStatus construct_LinkedBlockingQueue(LinkedBlockingQueue* queue, Env* env) {
  if (!queue) return RAV_INVALID_ARGUMENT;
  *queue = {};
  queue->env = env;
  return construct_Lock(&queue->putLock, env) | construct_Lock(&queue->takeLock, env) |
         construct_Condition(&queue->notFull, env) | construct_Condition(&queue->notEmpty, env);
}

RavStatus LinkedBlockingQueue_init(LinkedBlockingQueue* queue, int32_t capacity) {
  if (capacity < 1) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(LinkedBlockingQueue_recycle(queue));
  if (const Status status = acquireParts(*queue, capacity); status != RAV_OK) {
    return status | LinkedBlockingQueue_recycle(queue);
  }
  queue->nodes[0] = {};
  queue->head = queue->tail = queue->nodes;
  queue->ringIndex = 1;
  queue->capacity = capacity;
  return RAV_OK;
}

RavStatus LinkedBlockingQueue_recycle(LinkedBlockingQueue* queue) {
  if (!queue) return RAV_INVALID_ARGUMENT;
  Env* const env = queue->env;
  RETURN_IF_FAILED(destruct_LinkedBlockingQueue(queue));
  return construct_LinkedBlockingQueue(queue, env);
}

RavStatus destruct_LinkedBlockingQueue(LinkedBlockingQueue* queue) {
  if (!queue) return RAV_INVALID_ARGUMENT;
  if (queue->head != queue->tail) return RAV_INVALID_STATE;
  release(queue->env, queue->nodes);
  RETURN_IF_FAILED(destruct_Lock(&queue->putLock));
  RETURN_IF_FAILED(destruct_Lock(&queue->takeLock));
  RETURN_IF_FAILED(destruct_Condition(&queue->notFull));
  RETURN_IF_FAILED(destruct_Condition(&queue->notEmpty));
  *queue = {};
  return RAV_OK;
}

int32_t LinkedBlockingQueue_getCapacity(const LinkedBlockingQueue* queue) {
  return queue ? queue->capacity : -1;
}

int32_t LinkedBlockingQueue_size(const LinkedBlockingQueue* queue) {
  return queue ? atomicLoad(queue->count) : -1;
}

int32_t LinkedBlockingQueue_put(LinkedBlockingQueue* queue, void* element) {
  return LinkedBlockingQueue_offerTimed(queue, element, kForever);
}

int32_t LinkedBlockingQueue_offer(LinkedBlockingQueue* queue, void* element) {
  return LinkedBlockingQueue_offerTimed(queue, element, 0);
}

int32_t LinkedBlockingQueue_offerMillis(LinkedBlockingQueue* queue, void* element,
                                        int32_t milliseconds) {
  return LinkedBlockingQueue_offerTimed(queue, element, std::max(milliseconds, 0));
}

void* LinkedBlockingQueue_take(LinkedBlockingQueue* queue) {
  return LinkedBlockingQueue_pollTimed(queue, kForever);
}

void* LinkedBlockingQueue_poll(LinkedBlockingQueue* queue) {
  return LinkedBlockingQueue_pollTimed(queue, 0);
}

void* LinkedBlockingQueue_pollMillis(LinkedBlockingQueue* queue, int32_t milliseconds) {
  return LinkedBlockingQueue_pollTimed(queue, std::max(milliseconds, 0));
}
