/*
 * Sets up an arena in a buffer of its own, checks that it ends empty, and reruns an operation with
 * a later allocation refused each time.
 */
#include "tests/support/arena.h"

#include <gtest/gtest.h>

namespace qf::test {

TestArena::TestArena(size_t bytes) : buffer_(new uint8_t[bytes]) {
  construct_Env(&env_, buffer_.get(), static_cast<uint32_t>(bytes));
}

TestArena::~TestArena() {
  EXPECT_EQ(used(), 0u) << "bytes were left in the arena";
  destruct_Env(&env_);
}

void TestArena::expectToSurviveEachFailedAllocation(const std::function<RavStatus()>& operation) {
  const uint32_t usedBefore = used();
  // An operation with two allocations runs three times: allowances 0 and 1 end in a refusal, 2 in
  // success.
  for (int allowed = 0;; ++allowed) {
    watch_.failAfter(allowed);
    const RavStatus status = operation();
    // Must be read before stopFailing, which clears the flag.
    const bool refused = watch_.hasFailed();
    watch_.stopFailing();
    ASSERT_EQ(status, refused ? RAV_OUT_OF_MEMORY : RAV_OK)
        << "after " << allowed << " allocations";
    if (!refused) return;
    ASSERT_EQ(used(), usedBefore) << "after " << allowed << " allocations";
  }
}

}  // namespace qf::test
