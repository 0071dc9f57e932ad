// What Lock, Condition and Thread share, and the clock that the waits above them count on.
#pragma once

#include <time.h>

#include <cstdint>

#include "foundation/status.h"
#include "quietframe/foundation/threads.h"

namespace qf {

/// For the result of a POSIX call that returns 0 on success.
inline Status platformStatus(long result) { return result == 0 ? RAV_OK : RAV_SYSTEM_ERROR; }

/// Calls an operation slot of a record, which is null until the record is initialised.
template <class Record, class Slot, class... Args>
Status callSlot(Record* record, Slot Record::*slot, Args... args) {
  if (!record) return RAV_INVALID_ARGUMENT;
  return record->*slot ? (record->*slot)(record, args...) : RAV_INVALID_STATE;
}

/// Destroys the platform's object, if there is one, and leaves the record as constructed.
template <class Record>
Status recycleRecord(Record* record) {
  if (!record) return RAV_INVALID_ARGUMENT;
  if (!record->destroy) return RAV_OK;
  RETURN_IF_FAILED(record->destroy(record));
  auto* const env = record->env;
  *record = {};
  record->env = env;
  return RAV_OK;
}

/// The clock of every condition and of the deadlines of its timed waits: setting the time of day
/// does not move it, so it neither stretches nor cuts a wait.
constexpr clockid_t kWaitClock = CLOCK_MONOTONIC;

/// Nanoseconds on kWaitClock.
inline int64_t monotonicNanos() {
  timespec now{};
  clock_gettime(kWaitClock, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

/// Sleeps on `condition`, whose lock the caller holds, until it is signalled or `deadline` (of
/// monotonicNanos) has passed, when it gives RAV_TIMED_OUT. Like Condition_await, it may also
/// return RAV_OK early.
Status awaitDeadline(Condition& condition, int64_t deadline);

}  // namespace qf
