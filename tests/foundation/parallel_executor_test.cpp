/*
 * Runs an executor in each way it can work: on its own threads, with the calling thread as a
 * helper, on the workers of a Pel, and without an executor at all. start() fills in the settings
 * and then calls init, which may also restart an executor already in use. Task arguments are small
 * structs that a fork copies, so only the objects they point to must live until the tasks end. A
 * Gate holds tasks where they are, which lets a test fill the queues or occupy the workers before
 * it goes on.
 */
#include <sched.h>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "tests/foundation/gate.h"
#include "tests/support/executors.h"
#include "tests/support/held_thread.h"

namespace qf::test {
namespace {

struct Job {
  int* runs = nullptr;
  RavStatus result = RAV_OK;
  Gate* gate = nullptr;
};

// Passes the gate before it counts, so a job that is held there has not been counted yet.
RavStatus runJob(void* argument) {
  const Job& job = *static_cast<Job*>(argument);
  if (job.gate) job.gate->pass();
  if (job.runs) ++*job.runs;
  return job.result;
}

RavStatus countIndex(void* runs, int32_t index, int32_t /*count*/) {
  ++static_cast<int*>(runs)[index];
  // One index fails, so a loop over three or more indexes has to report RAV_NOT_FOUND and still
  // run the others.
  return index == 2 ? RAV_NOT_FOUND : RAV_OK;
}

RavStatus recordCount(void* counts, int32_t index, int32_t count) {
  static_cast<int*>(counts)[index] = count;
  return RAV_OK;
}

/// The calling thread's processors among the first 32.
uint32_t affinity() {
  cpu_set_t set;
  sched_getaffinity(0, sizeof set, &set);
  uint32_t mask = 0;
  for (int processor = 0; processor < 32; ++processor) {
    // CPU_ISSET promises only a nonzero value, so it is made a 0 or 1 before the shift.
    mask |= uint32_t{CPU_ISSET(processor, &set) != 0} << processor;
  }
  return mask;
}

struct AffinityRecord {
  std::atomic<uint32_t>* sum;  ///< Of the masks: a processor that is used twice carries over.
  Gate* gate;
};

RavStatus recordAffinity(void* argument) {
  const AffinityRecord& record = *static_cast<AffinityRecord*>(argument);
  *record.sum += affinity();
  // Stays here until the gate opens, so a thread cannot take a second task and be counted twice.
  record.gate->pass();
  return RAV_OK;
}

struct WholeAffinityRecord {
  cpu_set_t* set;
  Gate* gate;
};

RavStatus recordWholeAffinity(void* argument) {
  const WholeAffinityRecord& record = *static_cast<WholeAffinityRecord*>(argument);
  *record.set = affinityOf();
  record.gate->pass();
  return RAV_OK;
}

class ExecutorTest : public testing::Test {
 protected:
  ExecutorTest() { construct_ParallelExecutor(&executor, arena); }
  // The body runs before the members are destroyed, so the executor ends while its arena, Pel and
  // gate still exist.
  ~ExecutorTest() override { EXPECT_EQ(destruct_ParallelExecutor(&executor), RAV_OK); }

  void start(int threads, int capacity, bool useCallingThread = false, Pel* onPel = nullptr) {
    executor.settings.numberOfThreads = threads;
    executor.settings.useCallingThread = useCallingThread;
    executor.settings.pel = onPel;
    // Init reads the settings, so they have to be in place by now.
    ASSERT_EQ(ParallelExecutor_init(&executor, 40, capacity), RAV_OK);
  }

  // `job` is gone when this returns, and the task may run later, so the executor must work on a
  // copy of its bytes.
  RavStatus fork(Job job) { return ParallelExecutor_fork(&executor, runJob, &job, sizeof job); }

  /// Returns once the task is counted; with a full queue the thread then waits for room.
  std::jthread putFromAnotherThread(Job job) {
    // Waits for the count to differ from this one, so it needs a moment when no other task is
    // being put or collected.
    const int counted = ParallelExecutor_getNumberOfTasks(&executor);
    ParallelTask* const task = ParallelExecutor_newTask(&executor, runJob, &job, sizeof job);
    std::jthread producer(ParallelExecutor_put, &executor, task);
    while (ParallelExecutor_getNumberOfTasks(&executor) == counted) std::this_thread::yield();
    // The producer may still be blocked in its put. The returned thread is joined when the
    // caller's variable is destroyed, so a join or shutdown has to make way for it first.
    return producer;
  }

  TestArena arena{1 << 20};
  TestPel pel{3};
  ParallelExecutor executor;
  Gate gate;
};

TEST_F(ExecutorTest, RunsEveryTaskAndIndexOnceInEveryMode) {
  struct Mode {
    int threads;
    bool useCallingThread;
    Pel* pel;
  };
  // 34 threads: more than there are processors, or bits in a mask.
  for (Mode mode :
       {Mode{0, true, nullptr}, {2, true, nullptr}, {34, false, nullptr}, {-1, false, pel}}) {
    start(mode.threads, 50, mode.useCallingThread, mode.pel);
    for (int round = 0; round < 5; ++round) {
      std::vector<int> runs(50);
      for (int i = 0; i < 50; ++i) {
        // The seventh index stands for a failing task among good ones: it must not stop the
        // others, and its status must reach the join.
        ASSERT_EQ(fork({&runs[i], i == 7 ? RAV_UNSUPPORTED : RAV_OK}), RAV_OK);
      }
      RavStatus results = RAV_OK;
      // The join itself succeeds; what the tasks returned goes to `results`.
      EXPECT_EQ(ParallelExecutor_join2(&executor, &results), RAV_OK);
      EXPECT_EQ(results, RAV_UNSUPPORTED);
      EXPECT_EQ(ParallelExecutor_execute(&executor, countIndex, runs.data(), 50, &results), RAV_OK);
      // The loop's status replaces the one from the join before it, so RAV_UNSUPPORTED must not
      // linger. Each index has by now run once as a task and once in the loop.
      EXPECT_EQ(results, RAV_NOT_FOUND);
      EXPECT_EQ(runs, std::vector<int>(50, 2));
    }
  }
}

TEST_F(ExecutorTest, WithoutOneWorkRunsAtOnceAndBeforeInitItIsRefused) {
  int runs = 0;
  Job job{&runs, RAV_FAILED};
  // Without an executor the job runs within the call, which returns the job's own status.
  EXPECT_EQ(ParallelExecutor_fork(nullptr, runJob, &job, sizeof job), RAV_FAILED);
  // A count of 0 without an executor means one call with index 0, which brings `runs` to 2. The
  // refused calls below must not add to it.
  EXPECT_EQ(ParallelExecutor_execute(nullptr, countIndex, &runs, 0, nullptr), RAV_OK);
  EXPECT_EQ(ParallelExecutor_fork(nullptr, runJob, &job, -1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(fork(job), RAV_INVALID_STATE);
  EXPECT_EQ(ParallelExecutor_join(&executor), RAV_OK);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(ParallelExecutor_getBufferSize(1, 1, 65536, 65536), -1);
}

TEST_F(ExecutorTest, ALoopWithoutACountRunsOncePerWorker) {
  struct Case {
    int threads, maxThreads, capacity;
    bool useCallingThread;
    Pel* pel;
    int workers;
  };
  const Case cases[] = {
      {6, 4, 8, false, nullptr, 4},  // as many threads as maxThreads allows
      {6, 8, 3, true, nullptr, 3},   // two threads, as the queue leaves room for the caller too
      {2, 8, 8, false, nullptr, 2},  // the threads asked for
      {0, 8, 8, true, nullptr, 1},   // the caller alone
      {-1, 8, 8, false, pel, 3},     // the Pel's workers
  };
  for (const Case& c : cases) {
    executor.settings.numberOfThreads = c.threads;
    executor.settings.useCallingThread = c.useCallingThread;
    executor.settings.pel = c.pel;
    ASSERT_EQ(ParallelExecutor_init(&executor, c.maxThreads, c.capacity), RAV_OK);
    std::vector<int> counts(8);
    EXPECT_EQ(ParallelExecutor_execute(&executor, recordCount, counts.data(), 0, nullptr), RAV_OK);
    std::vector<int> expected(8);
    // Each worker writes the number of workers at its own index, so with three workers the result
    // is 3, 3, 3 and then zeros.
    std::fill_n(expected.begin(), c.workers, c.workers);
    EXPECT_EQ(counts, expected) << "case " << &c - cases;
  }
}

TEST_F(ExecutorTest, WorkersPinThemselvesInTurnAndTheHelperGetsItsMaskBack) {
  cpu_set_t before;
  sched_getaffinity(0, sizeof before, &before);
  // The mask 0xF1 is processor 0, to which the caller is restored, and 4 to 7, on which the
  // workers are pinned.
  if ((affinity() & 0xF1) != 0xF1) GTEST_SKIP() << "needs processors 0 and 4 to 7";
  executor.settings.affinityMask = 0xF0;
  executor.settings.restoreMask = 1;
  start(3, 4, true);  // the caller is worker 0, so the threads are 1, 2 and 3
  std::atomic<uint32_t> sum = 0;
  AffinityRecord record{&sum, &gate};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ParallelExecutor_fork(&executor, recordAffinity, &record, sizeof record), RAV_OK);
  }
  // The caller has not joined yet and so cannot help: the three tasks sit on the three threads,
  // one each.
  gate.awaitArrivals(3);
  gate.open();
  EXPECT_EQ(ParallelExecutor_join(&executor), RAV_OK);
  // Processors 5, 6 and 7 add up to 0x20 + 0x40 + 0x80 = 0xE0. Two threads on processor 5 and one
  // on 6 would give 0x80.
  EXPECT_EQ(sum, 0xE0u);
  // The join leaves the caller on restoreMask, not on the mask it had before.
  EXPECT_EQ(affinity(), 1u);
  // Ending the threads joins once more, which would leave the caller on processor 0 again.
  EXPECT_EQ(ParallelExecutor_recycle(&executor), RAV_OK);
  sched_setaffinity(0, sizeof before, &before);
}

// A host holds its thread to three processors and starts the executor from it. Whatever the mask
// (none, one that names others too, one that names none of them), each task runs within those
// three, and a join, and the stop, leave the caller with exactly those.
TEST_F(ExecutorTest, WorkersKeepToTheStartersProcessorsAndAJoinGivesTheCallerItsOwnBack) {
  constexpr int kTasks = 4;  // three threads and the caller
  const bool held = runHeld([&] {
    for (const uint32_t mask : {0u, 0xFFu, 0x3u}) {
      SCOPED_TRACE(mask);
      executor.settings.affinityMask = mask;
      start(3, kTasks, true);
      std::vector<cpu_set_t> seen(kTasks);
      Gate allThere;
      for (cpu_set_t& set : seen) {
        WholeAffinityRecord record{&set, &allThere};
        ASSERT_EQ(ParallelExecutor_fork(&executor, recordWholeAffinity, &record, sizeof record),
                  RAV_OK);
      }
      // The caller runs the fourth task inside the join and is held at the gate itself, so another
      // thread has to open it.
      const std::jthread opener([&] { allThere.awaitArrivals(kTasks), allThere.open(); });
      EXPECT_EQ(ParallelExecutor_join(&executor), RAV_OK);
      for (const cpu_set_t& set : seen) EXPECT_TRUE(isWithin(set, kHeldProcessors));
      EXPECT_EQ(processorsIn(affinityOf()), kHeld);
      EXPECT_EQ(ParallelExecutor_recycle(&executor), RAV_OK);
      // Stopping the threads joins once more, and that must not change the caller's processors
      // either.
      EXPECT_EQ(processorsIn(affinityOf()), kHeld);
    }
  });
  if (!held) GTEST_SKIP() << "needs processors 2, 3 and 4";
}

TEST_F(ExecutorTest, AFailedInitLeavesItConstructed) {
  // No threads and no helping caller would leave nobody to run a task.
  executor.settings.numberOfThreads = 0;
  EXPECT_EQ(ParallelExecutor_init(&executor, 2, 2), RAV_INVALID_ARGUMENT);
  executor.settings.numberOfThreads = 2;
  arena.expectToSurviveEachFailedAllocation([&] {
    const RavStatus status = ParallelExecutor_init(&executor, 2, 2);
    if (status == RAV_OK) return status;
    // After a failed init it behaves as if newly constructed: forks are refused, and a join has
    // nothing to wait for.
    EXPECT_EQ(fork({}), RAV_INVALID_STATE);
    return status | ParallelExecutor_join(&executor);
  });
}

TEST_F(ExecutorTest, AHelpingJoinCollectsMoreThanTheFinishedQueueHolds) {
  start(1, 2, true);
  int runs[5] = {};
  // These two finish and stay uncollected, which fills the finished queue of capacity 2.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(fork({&runs[i]}), RAV_OK);
  while (ParallelExecutor_getNumberOfFinishedTasks(&executor) < 2) std::this_thread::yield();
  ASSERT_EQ(fork({&runs[2], RAV_OK, &gate}), RAV_OK);
  // Once the worker holds the third task, the waiting queue is empty and takes two more. The next
  // fork then finds it full and is refused at once.
  gate.awaitArrivals(1);
  for (int i = 3; i < 5; ++i) ASSERT_EQ(fork({&runs[i]}), RAV_OK);
  EXPECT_EQ(fork({}), RAV_INVALID_STATE);
  EXPECT_EQ(ParallelExecutor_execute(&executor, countIndex, runs, 1, nullptr), RAV_INVALID_STATE);
  gate.open();
  // The caller must collect finished tasks as it goes, since five results do not fit in a queue of
  // two.
  EXPECT_EQ(ParallelExecutor_join(&executor), RAV_OK);
  EXPECT_EQ(std::count(runs, runs + 5, 1), 5);
}

TEST_F(ExecutorTest, AJoinWithoutWorkersRunsATaskThatArrivesLate) {
  start(0, 1, true);
  for (int round = 0; round < 10; ++round) {
    int runs = 0;
    ASSERT_EQ(fork({&runs}), RAV_OK);
    // The queue has room for one task, so this put waits until the join has run the first. No
    // other thread runs tasks, so `runs` can be a plain int.
    const std::jthread producer = putFromAnotherThread({&runs});
    EXPECT_EQ(ParallelExecutor_join(&executor), RAV_OK);
    EXPECT_EQ(runs, 2);
  }
}

TEST_F(ExecutorTest, ALoopTooLongForTheQueueFinishesWhatWasQueued) {
  start(0, 4, true);
  std::vector<int> runs(6);
  EXPECT_EQ(ParallelExecutor_execute(&executor, countIndex, runs.data(), 6, nullptr),
            RAV_INVALID_STATE);
  // The fifth index finds the queue full. The call reports that, but only after the four queued
  // ones have run.
  EXPECT_EQ(runs, (std::vector{1, 1, 1, 1, 0, 0}));

  ParallelExecutor_shutdown(&executor);
  RavStatus results = RAV_OK;
  // After a shutdown the call succeeds, and the cancellation shows in the results alone.
  EXPECT_EQ(ParallelExecutor_execute(&executor, countIndex, runs.data(), 4, &results), RAV_OK);
  EXPECT_EQ(results, RAV_CANCELLED);
  EXPECT_EQ(executor.env, static_cast<Env*>(arena));
}

TEST_F(ExecutorTest, ShutdownCancelsWaitingTasksEvenWhenTheFinishedQueueIsFull) {
  start(1, 1);
  int runs = 0;
  ASSERT_EQ(fork({&runs}), RAV_OK);
  while (ParallelExecutor_getNumberOfFinishedTasks(&executor) < 1) std::this_thread::yield();
  ASSERT_EQ(fork({&runs, RAV_OK, &gate}), RAV_OK);
  gate.awaitArrivals(1);
  ASSERT_EQ(fork({&runs}), RAV_OK);
  const std::jthread producer = putFromAnotherThread({&runs});
  EXPECT_EQ(ParallelExecutor_shutdown(&executor), RAV_OK);
  EXPECT_EQ(fork({&runs}), RAV_CANCELLED);
  gate.open();
  // Only the finished task and the one at the gate have run, hence 2. The two that waited are
  // cancelled and still collected, or the join would not return.
  EXPECT_EQ(ParallelExecutor_join(&executor), RAV_CANCELLED);
  EXPECT_EQ(runs, 2);
}

TEST_F(ExecutorTest, TaskBlocksComeBackOneByOne) {
  start(1, 2);
  const Job job{nullptr, RAV_NOT_FOUND};
  // A new task is not counted until it is put: the poll finds nothing, and the put returns 1.
  ParallelTask* const task = ParallelExecutor_newTask(&executor, runJob, &job, sizeof job);
  EXPECT_EQ(ParallelExecutor_pollMillis(&executor, 1), nullptr);
  ASSERT_EQ(ParallelExecutor_put(&executor, task), 1);
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&executor), 1);
  // The very block that was put comes back with its status filled in. The taker then owns it and
  // gives it back with deleteTask.
  EXPECT_EQ(ParallelExecutor_take(&executor), task);
  EXPECT_EQ(task->status, RAV_NOT_FOUND);
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&executor), 0);
  EXPECT_EQ(ParallelExecutor_deleteTask(&executor, task), RAV_OK);

  start(1, 2, false, pel);
  // On a Pel there are no task blocks to hand out and no count of tasks to report.
  EXPECT_EQ(ParallelExecutor_newTask_v1(&executor, runJob, 4), nullptr);
  EXPECT_EQ(ParallelExecutor_getNumberOfTasks(&executor), -1);
}

TEST_F(ExecutorTest, OnAPelAFailedForkIsForgottenAndRecycleJoins) {
  Pel* const shared = pel;
  // Keeps the wait short in which the surplus fork hopes for a free event. It must be set before
  // Pel_init.
  shared->params.waitSliceMillis = 5;
  ASSERT_EQ(Pel_init(shared), RAV_OK);
  start(-1, 200, false, shared);
  std::vector<int> runs(RAV_PEL_EVENTS);
  for (int& count : runs) ASSERT_EQ(fork({&count}), RAV_OK);
  // Forks that are not joined hold their events, so with all RAV_PEL_EVENTS taken the next one
  // times out. The recycle must neither wait for it nor report it.
  EXPECT_EQ(fork({}), RAV_TIMED_OUT);
  EXPECT_EQ(ParallelExecutor_recycle(&executor), RAV_OK);
  EXPECT_EQ(runs, std::vector<int>(RAV_PEL_EVENTS, 1));
}

}  // namespace
}  // namespace qf::test
