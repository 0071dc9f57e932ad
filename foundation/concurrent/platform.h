// What Lock, Condition and Thread share.
#pragma once

#include "foundation/status.h"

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

}  // namespace qf
