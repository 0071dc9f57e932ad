// Running executors for tests. Each has an arena of its own, and converts to a pointer to its
// record.
#pragma once

#include <gtest/gtest.h>

#include "quietframe/foundation/parallel_executor.h"
#include "tests/support/arena.h"

namespace qf::test {

class TestPel {
 public:
  /// For a Pel that is constructed and never initialised.
  static constexpr int kNotInitialised = -1;

  /// With 0 workers it converts to null, so that one loop covers the serial run too.
  explicit TestPel(int workers) : absent_(workers == 0) {
    construct_Pel(&pel_, arena_);
    pel_.params.numberOfWorkers = workers;
    if (workers > 0) {
      EXPECT_EQ(Pel_init(&pel_), RAV_OK);
    }
  }
  ~TestPel() { EXPECT_EQ(destruct_Pel(&pel_), RAV_OK); }

  operator Pel*() { return absent_ ? nullptr : &pel_; }

 private:
  TestArena arena_{4096};
  Pel pel_;
  bool absent_;
};

class TestExecutor {
 public:
  enum Kind {
    kNone,            ///< Converts to null.
    kThreads,         ///< Up to three threads of its own.
    kOnPel,           ///< On a Pel of three workers; an odd capacity is rounded up.
    kNotInitialised,  ///< Refuses every fork.
    kOnStoppedPel,    ///< Accepts every fork and runs none.
  };

  explicit TestExecutor(Kind kind, int capacity = 4)
      : pel_(kind == kOnPel          ? 3
             : kind == kOnStoppedPel ? TestPel::kNotInitialised
                                     : 0),
        absent_(kind == kNone) {
    construct_ParallelExecutor(&executor_, arena_);
    if (kind == kNone || kind == kNotInitialised) return;
    executor_.settings.pinning = 0;
    executor_.settings.pel = pel_;
    EXPECT_EQ(
        ParallelExecutor_init(&executor_, 3, kind == kThreads ? capacity : (capacity + 1) / 2),
        RAV_OK);
  }
  ~TestExecutor() { EXPECT_EQ(destruct_ParallelExecutor(&executor_), RAV_OK); }

  operator ParallelExecutor*() { return absent_ ? nullptr : &executor_; }

 private:
  TestArena arena_{1 << 20};
  TestPel pel_;
  ParallelExecutor executor_;
  bool absent_;
};

}  // namespace qf::test
