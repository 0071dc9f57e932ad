/*
 * Checks how a height is cut into bands and how those bands are run. Cuts are compared as lists of
 * starts, so that a shifted edge or an unexpected empty band shows. Running is checked by counting
 * the visits to rows and by the status that comes back. Pels, executors and a caller's own
 * function all go through forEachBand or TaskRunner, which must pass on the failure of a single
 * band as well as that of an executor that ran nothing.
 */
#include "kernels/bands.h"

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/executors.h"

namespace qf::test {
namespace {

// Gives count + 1 values, because start(count) is the end of the last band. Two equal neighbours
// mean an empty band.
std::vector<int> startsOf(Bands bands) {
  std::vector<int> starts;
  for (int i = 0; i <= bands.count; ++i) starts.push_back(bands.start(i));
  return starts;
}

TEST(Bands, EachRuleCutsWhereItSays) {
  EXPECT_EQ(startsOf({10, 4, floorSplit}), (std::vector{0, 2, 5, 7, 10}));
  EXPECT_EQ(startsOf({10, 4, ceilingSplit}), (std::vector{0, 3, 5, 8, 10}));
  EXPECT_EQ(startsOf({10, 3, nearestSplit}), (std::vector{0, 3, 7, 10}));
  EXPECT_EQ(startsOf({11, 4, evenSplit}), (std::vector{0, 2, 6, 8, 11}));
  // Starts fall on multiples of 4 or on the height itself, so bands 1 to 3 and band 5 are empty.
  EXPECT_EQ(startsOf({6, 6, quadAlignedSplit}), (std::vector{0, 4, 4, 4, 4, 6, 6}));
  EXPECT_EQ(startsOf({18, 4, equalHeightSplit<4>}), (std::vector{0, 8, 16, 18, 18}));
  // 999 * INT32_MAX does not fit in 32 bits, so this fails if the start is computed in int.
  EXPECT_EQ(Bands({INT32_MAX, 1000})[999].first, 2145336163);
}

TEST(Bands, EveryRowRunsOnceOnEveryExecutorAndFailuresComeBack) {
  const auto check = [](auto* executor, int bandCount) {
    // Bands may run on several threads at once, hence the atomic counters.
    std::vector<std::atomic<int>> visits(1000);
    const Status status = forEachBand(executor, Bands{1000, bandCount}, [&](Band band) {
      for (int y : band) ++visits[y];
      // Band 1 fails after visiting its rows, and the other bands must still run.
      return band.index == 1 ? RAV_UNSUPPORTED : RAV_OK;
    });
    EXPECT_EQ(status, RAV_UNSUPPORTED);
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), 1000);
  };
  for (int workers : {0, 1, 5}) check(static_cast<Pel*>(TestPel(workers)), 7);
  for (auto kind : {TestExecutor::kNone, TestExecutor::kThreads, TestExecutor::kOnPel}) {
    // More bands than the executor holds, and more than a Pel has events.
    for (int capacity : {1, 3, 600})
      check(static_cast<ParallelExecutor*>(TestExecutor(kind, capacity)), 600);
  }
}

TEST(Bands, AnExecutorThatRunsNothingIsReported) {
  for (auto kind : {TestExecutor::kNotInitialised, TestExecutor::kOnStoppedPel}) {
    EXPECT_EQ(
        forEachBand(static_cast<ParallelExecutor*>(TestExecutor(kind)), 100, [](Band) { FAIL(); }),
        RAV_INVALID_STATE);
  }
}

TEST(Bands, ARunnerOfACallersOwnRunsItsTasksAndCutsAsTold) {
  std::vector<int> ran;
  const auto inTurn = [&](int count, TaskRunner::Task task) {
    Status status = RAV_OK;
    for (int index = 0; index < count; ++index) {
      ran.push_back(index);
      status |= task(index, 0);
    }
    return status;
  };
  const TaskRunner run = inTurn;
  int rows = 0;
  EXPECT_EQ(forEachBand(run, 9, [&](Band band) { rows += band.size(); }), RAV_OK);
  EXPECT_EQ(ran, std::vector{0});  // One band, unless the runner is told how to cut.
  EXPECT_EQ(rows, 9);

  ran.clear();
  const TaskRunner inThirds = run.cuttingBy([](int height) { return Bands{height, 3}; });
  EXPECT_EQ(
      forEachBand(inThirds, 9, [](Band band) { return band.index == 2 ? RAV_FAILED : RAV_OK; }),
      RAV_FAILED);
  EXPECT_EQ(ran, (std::vector{0, 1, 2}));
  EXPECT_EQ(startsOf(inThirds.bands(9)), (std::vector{0, 3, 6, 9}));
}

TEST(Bands, APelCutsAHeightForItsWorkersAndAnExecutorOneBandATask) {
  TestPel pel(2);
  EXPECT_EQ(TaskRunner(static_cast<Pel*>(pel)).bands(100).count, 10);
  // Four rows allow no more than four bands.
  EXPECT_EQ(TaskRunner(static_cast<Pel*>(pel)).bands(4).count, 4);
  TestExecutor executor(TestExecutor::kThreads, 3);
  EXPECT_EQ(TaskRunner(static_cast<ParallelExecutor*>(executor)).bands(100).count, 3);
}

}  // namespace
}  // namespace qf::test
