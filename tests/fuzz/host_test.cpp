/*
 * Runs the fuzz target on 48 random inputs of 256 bytes, steering the first two bytes, and expects
 * more than 24 successful result calls, so that inputs refused early cannot pass for coverage.
 */
#include "tests/fuzz/host.h"

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "tests/support/random.h"

namespace qf::test {
namespace {

TEST(FuzzTarget, KeepsItsPromisesOnRandomInputsAndOftenReachesAResult) {
  constexpr int kInputs = 48;
  Random random;
  for (int i = 0; i < kInputs; ++i) {
    std::array<uint8_t, 256> input;
    std::ranges::generate(input, [&] { return random.next(); });
    input[0] = i % 16 == 0 ? 31 : 0;  // the glue, or the API
    input[1] %= 61;                   // no large frames
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  EXPECT_GT(fuzz::resultCount, kInputs / 2);
}

}  // namespace
}  // namespace qf::test
