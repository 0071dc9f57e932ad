// A watch over the library's allocations, which can make them fail.
#pragma once

#include <cstdint>

#include "quietframe/foundation/env.h"

namespace qf::test {

/// Sees the allocations that the library makes while it lives, and can make them fail. Test
/// programs define Heap2_malloc and Heap2_free themselves and pass the calls on, so the library
/// needs no hook.
///
/// Watched blocks start out filled with garbage. Under the address sanitizer each also gets memory
/// of its own, so that overruns inside an arena are caught; the arena still accounts for it.
class AllocationWatch {
 public:
  /// Watches one arena, or all of them.
  explicit AllocationWatch(const Env* only = nullptr);
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  ~AllocationWatch();

  /// Lets `count` more allocations succeed and refuses the one after them.
  void failAfter(int count);
  void stopFailing() { failAfter(-1); }
  /// Whether the refusal asked for by the last failAfter has happened.
  bool hasFailed() const;

  /// For the replacement of Heap2_malloc.
  bool watches(const Env* env) const { return !only_ || only_ == env; }
  bool admitsAllocation();

 private:
  const Env* only_;
  int untilFailure_ = -1;
  bool failed_ = false;
};

}  // namespace qf::test
