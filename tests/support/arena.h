// An arena that must end empty.
#pragma once

#include <functional>
#include <memory>

#include "quietframe/foundation/env.h"
#include "tests/support/allocation_watch.h"

namespace qf::test {

/// An arena that fails the test unless it ends empty. It converts to Env*.
class TestArena {
 public:
  explicit TestArena(size_t bytes = 64 << 20);
  ~TestArena();

  operator Env*() { return &env_; }
  uint32_t used() const { return Heap2_getUsedSize(&env_); }
  uint32_t peak() const { return Heap2_getMaxUsedSize(&env_); }
  AllocationWatch& watch() { return watch_; }

  /// Runs `operation` once for each allocation that it makes, with that one refused: it must report
  /// RAV_OUT_OF_MEMORY and leave the arena as it found it. A last run must succeed.
  void expectToSurviveEachFailedAllocation(const std::function<RavStatus()>& operation);

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  Env env_{};
  AllocationWatch watch_{&env_};
};

}  // namespace qf::test
