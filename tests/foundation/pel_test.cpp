/*
 * Runs kernels on a Pel's workers, both through blocking executes and through enqueued kernels
 * that are followed by event handles. callBody lets one static kernel call whichever std::function
 * its argument points to, so the tests can write kernels as lambdas with captures. Only that
 * pointer is passed on, so a Body must live until its kernel has ended: execute() waits for this
 * itself, while after enqueue() a test has to wait or finish first. Params count from Pel_init on,
 * so they are set before start(). Some tests hold workers at a Gate to decide who runs what.
 */
#include <sched.h>

#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/concurrent/pel_kernel.h"
#include "tests/foundation/gate.h"
#include "tests/support/arena.h"
#include "tests/support/held_thread.h"

namespace qf::test {
namespace {

using namespace std::chrono_literals;
using Body = std::function<Status(int item, const PelWorkerContext& context)>;

Status callBody(void* body, int32_t item, const PelWorkerContext* context) {
  return (*static_cast<Body*>(body))(item, *context);
}

const PelKernel* const kKernel = &kPelKernel<callBody>;

class PelTest : public testing::Test {
 protected:
  PelTest() { construct_Pel(&pel, arena); }
  ~PelTest() override { EXPECT_EQ(destruct_Pel(&pel), RAV_OK); }

  // Also called on a Pel that is already running, which it then sets up afresh with the new
  // params.
  void start(int workers, bool useCallingThread = true) {
    pel.params.numberOfWorkers = workers;
    pel.params.useCallingThread = useCallingThread;
    ASSERT_EQ(Pel_init(&pel), RAV_OK);
  }

  Status execute(int count, Body body) { return Pel_execute(&pel, kKernel, &body, count); }

  // Takes the Body by reference, as a copy made here would be gone before the kernel runs. The
  // caller owns the returned handle, and its event stays occupied until it is released.
  PelEvent enqueue(Body& body, int count, const std::vector<PelEvent>& waitList = {}) {
    PelEvent event = UINT32_MAX;
    EXPECT_EQ(
        Pel_enqueueKernel(&pel, kKernel, &body, count, waitList.size(), waitList.data(), &event),
        RAV_OK);
    return event;
  }

  Status statusOf(PelEvent event) {
    // getEventInfo returns whether the handle is known; the kernel's own status comes through this
    // variable.
    Status status = RAV_OK;
    EXPECT_EQ(Pel_getEventInfo(&pel, event, 0, &status), RAV_OK);
    return status;
  }

  /// The counts are plain ints: the thread sanitizer checks that the Pel orders their writes.
  void expectEachItemOnce(int count) {
    std::vector<int> runs(count);
    const auto body = [&](int item, const PelWorkerContext& context) {
      ++runs[item];
      // Workers return what they find as a status instead of asserting, so a wrong context reaches
      // the calling thread as the result of execute.
      const bool told = context.pel == &pel && context.count == count && context.index >= 0 &&
                        context.index < Pel_getNumberOfWorkers(&pel);
      return told ? RAV_OK : RAV_FAILED;
    };
    ASSERT_EQ(execute(count, body), RAV_OK);
    ASSERT_EQ(runs, std::vector<int>(count, 1));
  }

  TestArena arena{4096};
  Pel pel;
  Gate gate;
  Body succeed = [](int, auto&) { return RAV_OK; };
  Body waitAtGate = [this](int, auto&) { return gate.pass(), RAV_OK; };
};

TEST_F(PelTest, RunsEveryItemOnceHoweverItIsSetUp) {
  constexpr uint32_t kNoSuchProcessor = 1u << 31;
  for (int workers : {1, 3, 16}) {
    for (int variant = 0; variant < 8; ++variant) {
      // The three bits of `variant` choose the distribution, the mask and whether the caller
      // helps, which makes eight setups for each number of workers.
      pel.params.distribution = variant & 1;
      // Bit 31 names a processor that is assumed not to exist, so pinning to it must not keep the
      // workers from running.
      pel.params.processorMask = variant & 2 ? kNoSuchProcessor : 0;
      start(workers, variant & 4);
      // Counts below, at and above the number of workers, with small kernels again after the one
      // of 1000 items.
      for (int count : {1, 2, 7, 40, 1000, 3, 17}) expectEachItemOnce(count);
    }
  }
}

Status recordCount(void* calls, const PelWorkerContext* context) {
  // The vector has no lock, so this kernel is for serial use only, as is recordRange.
  static_cast<std::vector<int>*>(calls)->push_back(context->count);
  return RAV_OK;
}

Status recordRange(void* calls, int32_t begin, int32_t end, const PelWorkerContext* /*context*/) {
  for (int bound : {begin, end}) static_cast<std::vector<int>*>(calls)->push_back(bound);
  return RAV_OK;
}

// Idle workers spin for a while before they sleep, and after a little of it they yield between
// their looks. The caller does not help here, so a kernel that comes as a worker goes from the one
// to the other and is missed would never finish.
TEST_F(PelTest, IdleWorkersTakeUpKernelsAfterAnyPause) {
  start(2, false);
  for (auto pause : {0us, 5us, 15us, 25us, 40us, 150us, 450us, 550us, 2000us}) {
    for (int round = 0; round < 50; ++round) {
      expectEachItemOnce(3);
      std::this_thread::sleep_for(pause);
    }
  }
}

// The signature of the function decides how a kernel is called: for each item, once with the
// count, or once with a range. The expected calls are 10, 11, 12 for the items, 5 for the count, 0
// and 6 for the range, and 0 for the task, which has no items.
TEST_F(PelTest, WithoutAPelTheSerialEntryRunsByItsKind) {
  std::vector<int> calls;
  Body perItem = [&](int item, auto&) { return calls.push_back(10 + item), 1 << item; };
  // The statuses of the items are joined by or: 1 | 2 | 4 = 7.
  EXPECT_EQ(Pel_execute(nullptr, kKernel, &perItem, 3), 7);
  EXPECT_EQ(Pel_execute(nullptr, &kPelKernel<recordCount>, &calls, 5), RAV_OK);
  EXPECT_EQ(Pel_execute(nullptr, &kPelKernel<recordRange>, &calls, 6), RAV_OK);
  EXPECT_EQ(Pel_enqueueTask(nullptr, &kPelKernel<recordCount>, &calls, 0, nullptr, nullptr),
            RAV_OK);
  EXPECT_EQ(Pel_execute(&pel, kKernel, &perItem, 3), RAV_OK);  // not initialised: runs nothing
  EXPECT_EQ(Pel_execute(nullptr, kKernel, &perItem, -1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(calls, (std::vector{10, 11, 12, 5, 0, 6, 0}));
}

TEST_F(PelTest, InitKeepsToTheThreadLimitAndLeaksNothing) {
  pel.params.numberOfWorkers = 18;
  EXPECT_EQ(Pel_init(&pel), RAV_INVALID_ARGUMENT);
  // After the refused init the Pel counts as one worker, the caller.
  EXPECT_EQ(Pel_getNumberOfWorkers(&pel), 1);

  static std::atomic<int> started, ended;
  // The callbacks are plain function pointers and need static counters, which would keep their
  // values if the test ran again in one process.
  started = ended = 0;
  // The caller is one of the 17, which leaves 16 threads, the most allowed. Without its help the
  // same number needs 17 and is refused below.
  pel.params.numberOfWorkers = 17;
  pel.params.onWorkerStart = [](void*) { ++started; };
  pel.params.onWorkerEnd = [](void*) { ++ended; };
  arena.expectToSurviveEachFailedAllocation([&] { return Pel_init(&pel); });
  EXPECT_EQ(Pel_recycle(&pel), RAV_OK);
  // Init also went through attempts with failed allocations. The total of 16 shows that those
  // started no worker, or the count would be higher.
  EXPECT_TRUE(started == 16 && ended == 16);

  pel.params.useCallingThread = 0;
  EXPECT_EQ(Pel_init(&pel), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Pel_getBufferSize(),
            static_cast<int>(4 * sizeof(pthread_mutex_t) + 2 * sizeof(pthread_cond_t)));
}

TEST_F(PelTest, ParamsTellTheWorkersInForce) {
  const auto expectParams = [&](int workers, void* callbackArgument) {
    PelParams params{};
    // Points to the struct itself as a mark, so that it shows whether the call left this field
    // alone.
    params.callbackArgument = &params;
    ASSERT_EQ(Pel_getParams(&pel, &params), RAV_OK);
    EXPECT_EQ(params.numberOfWorkers, workers);
    EXPECT_TRUE(params.processorMask == 0 && params.restoreMask == 0 && params.useCallingThread &&
                !params.pinEachWorker && params.distribution == 0 &&
                params.waitSliceMillis == 3000);
    EXPECT_EQ(params.callbackArgument, callbackArgument ? callbackArgument : &params);
    EXPECT_EQ(Pel_getNumberOfWorkers(&pel), workers);
  };
  expectParams(1, nullptr);  // not running: the defaults with one worker, the callbacks left
  pel.params.callbackArgument = &pel;
  start(0);
  // Asking for 0 workers gives one per processor, up to the thread limit plus the caller. The
  // params then tell the number in force, not the 0.
  expectParams(std::min(Syscall_getNumberOfProcessors(nullptr), 1 + RAV_PEL_MAX_THREADS), &pel);
  EXPECT_EQ(Pel_getParams(&pel, nullptr), RAV_INVALID_ARGUMENT);
}

TEST_F(PelTest, ExecuteOutlastsTheWaitSliceAndReportsFailedItems) {
  pel.params.waitSliceMillis = 1;
  for (bool useCallingThread : {false, true}) {
    start(3, useCallingThread);
    std::atomic<int> done = 0;
    const auto slow = [&](int item, auto&) {
      // Items take 0, 10 and 20 ms against a slice of 1 ms, so execute has to wait slice after
      // slice. The failing item must not cut the others short.
      std::this_thread::sleep_for(item * 10ms);
      ++done;
      return item == 1 ? RAV_UNSUPPORTED : RAV_OK;
    };
    EXPECT_EQ(execute(3, slow), RAV_UNSUPPORTED);
    EXPECT_EQ(done, 3);
  }
}

TEST_F(PelTest, PinsFromTheHighestProcessorDownAndRestoresTheCaller) {
  const auto affinity = [] {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return CPU_ISSET(0, &set) | CPU_ISSET(1, &set) << 1;
  };
  // The lambda makes bit 0 of processor 0 and bit 1 of processor 1, so 3 means both.
  if (affinity() != 3) GTEST_SKIP() << "needs processors 0 and 1";
  pel.params.processorMask = 3;
  pel.params.pinEachWorker = 1;
  start(3);
  std::vector<int> masks(3);
  const auto record = [&](int, const PelWorkerContext& context) {
    masks[context.index] = affinity();
    // Each worker stays at the gate until three have come, so none can take two items and each
    // writes its own entry.
    return gate.pass(), RAV_OK;
  };
  const std::jthread opener([&] { gate.awaitArrivals(3), gate.open(); });
  EXPECT_EQ(execute(3, record), RAV_OK);
  // Worker 0, the caller, gets processor 1, worker 1 gets processor 0, and worker 2 starts over at
  // processor 1, which gives the masks 2, 1, 2.
  EXPECT_EQ(masks, (std::vector{2, 1, 2}));
  EXPECT_EQ(affinity(), 3);
}

// A host holds its thread to three processors and starts the workers from it. Whatever the mask
// (the lowest processors, one that names others too, one that names none of them), each worker
// keeps to those three, and after each wait the caller has exactly those again.
TEST_F(PelTest, WorkersKeepToTheStartersProcessorsAndTheCallerGetsItsOwnBack) {
  constexpr int kWorkers = 5;
  const bool held = runHeld([&] {
    for (const uint32_t mask : {0u, 0xFFu, 0x3u}) {
      SCOPED_TRACE(mask);
      pel.params.processorMask = mask;
      pel.params.pinEachWorker = 1;
      start(kWorkers);
      std::vector<cpu_set_t> seen(kWorkers);
      Gate allThere;
      const auto record = [&](int, const PelWorkerContext& context) {
        seen[context.index] = affinityOf();
        return allThere.pass(), RAV_OK;
      };
      // The caller is held at the gate as one of the workers, so a separate thread has to open it.
      std::jthread opener([&] { allThere.awaitArrivals(kWorkers), allThere.open(); });
      EXPECT_EQ(execute(kWorkers, record), RAV_OK);
      for (const cpu_set_t& set : seen) EXPECT_TRUE(isWithin(set, kHeldProcessors));
      EXPECT_EQ(processorsIn(affinityOf()), kHeld);

      Body busy = [](int, auto&) { return RAV_OK; };
      // Covers the other way to wait: the caller may help in waitForEvents too and must get its
      // processors back there as well.
      const PelEvent event = enqueue(busy, 400);
      EXPECT_EQ(Pel_waitForEvents(&pel, 1, &event), RAV_OK);
      EXPECT_EQ(Pel_releaseEvent(&pel, event), RAV_OK);
      EXPECT_EQ(processorsIn(affinityOf()), kHeld);
    }
  });
  if (!held) GTEST_SKIP() << "needs processors 2, 3 and 4";
}

// The caller helps on processor 1, where a busy thread takes turns with it, so that it waits for
// its processor and for a while leaves the items to the worker, through executes and enqueues. It
// is a thread of its own, which takes its note of the crowded processor with it.
TEST_F(PelTest, RunsEveryItemOnceWhileAnotherThreadCrowdsTheCaller) {
  constexpr int kCallersProcessor = 1;
  cpu_set_t set;
  sched_getaffinity(0, sizeof set, &set);
  if (!CPU_ISSET(kCallersProcessor, &set)) GTEST_SKIP() << "needs processor 1";
  pel.params.pinEachWorker = 1;
  start(2);
  const std::jthread busy([](const std::stop_token& stop) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(kCallersProcessor, &one);
    // Pins the calling thread alone. Its endless loop ends when the jthread is destroyed at the
    // end of the test, which requests the stop.
    sched_setaffinity(0, sizeof one, &one);
    while (!stop.stop_requested()) relaxProcessor();
  });
  // This temporary is joined at the end of its statement, so all rounds are over before the busy
  // thread is told to stop.
  std::jthread([&] {
    for (int round = 0; round < 1000; ++round) {
      for (int count : {1, 2, 40}) expectEachItemOnce(count);
    }
    std::atomic<int> done = 0;
    Body count = [&](int, auto&) { return ++done, RAV_OK; };
    // Releases each handle at once, even if its kernel has not run. The kernel still runs, and its
    // event can be used again, without which twice RAV_PEL_EVENTS enqueues would not fit.
    for (int i = 0; i < 2 * RAV_PEL_EVENTS; ++i) Pel_releaseEvent(&pel, enqueue(count, 1));
    // Must come before `count` and `done` go out of scope, as the kernels still use them.
    EXPECT_EQ(Pel_finish(&pel), RAV_OK);
    EXPECT_EQ(done, 2 * RAV_PEL_EVENTS);
  });
}

TEST_F(PelTest, AFailureCancelsWhatWaitsForIt) {
  start(2, false);
  Body fail = [this](int, auto&) { return gate.pass(), RAV_OUT_OF_MEMORY; };
  Body never = [](int, auto&) { return RAV_FILE_ERROR; };
  const PelEvent failing = enqueue(fail, 1);
  // A kernel without items that names the same event twice: it must wait for it just once and pass
  // the failure on.
  const PelEvent marker = enqueue(never, 0, {failing, failing});
  const PelEvent behind = enqueue(never, 4, {marker});
  EXPECT_EQ(statusOf(behind), RAV_PENDING);
  gate.open();
  // The wait succeeds although the event was cancelled, as it tells only that the event has ended.
  EXPECT_EQ(Pel_waitForEvents(&pel, 1, &behind), RAV_OK);
  // The failure lies in the past by now, but the handle is still held, so its status cancels this
  // kernel too.
  const PelEvent late = enqueue(never, 1, {failing});
  EXPECT_EQ(Pel_finish(&pel), RAV_OK);
  EXPECT_EQ(statusOf(failing), RAV_OUT_OF_MEMORY);
  // Each gets the first failure plus RAV_CANCELLED, however long the chain. RAV_FILE_ERROR would
  // show that a cancelled body had run.
  for (PelEvent event : {marker, behind, late})
    EXPECT_EQ(statusOf(event), RAV_OUT_OF_MEMORY | RAV_CANCELLED);
}

TEST_F(PelTest, AStaleHandleDoesNotMatchTheNextUserOfItsSlot) {
  start(2);
  const PelEvent old = enqueue(succeed, 1);
  const PelEvent held = enqueue(succeed, 1);
  // One retain and one release cancel out, so `held` keeps its event while `old` loses its last
  // reference.
  EXPECT_EQ(
      Pel_retainEvent(&pel, held) | Pel_releaseEvent(&pel, held) | Pel_releaseEvent(&pel, old),
      RAV_OK);
  EXPECT_EQ(Pel_finish(&pel), RAV_OK);
  // Takes the handles 2 to 255, so that the next one, 256, comes back to the slot of handle 0.
  for (int i = 2; i < 256; ++i) execute(1, succeed);

  // The stale handle counts as finished, so the kernel does not wait for it, not even though the
  // handle's slot is now its own.
  const PelEvent reuse = enqueue(succeed, 1, {old});
  EXPECT_EQ(reuse, 256u);
  EXPECT_EQ(enqueue(succeed, 1), 258u);  // the slot of `held` is skipped
  EXPECT_EQ(Pel_waitForEvents(&pel, 1, &reuse), RAV_OK);
  Status status = RAV_OK;
  EXPECT_EQ(Pel_getEventInfo(&pel, old, 0, &status), RAV_INVALID_STATE);
  EXPECT_EQ(Pel_releaseEvent(&pel, old), RAV_INVALID_STATE);
  EXPECT_EQ(Pel_finish(&pel), RAV_OK);
}

TEST_F(PelTest, AnEnqueueHelpsWhenEventsOrDependenciesRunOut) {
  start(1);  // the caller alone, so nothing runs unless it helps
  std::vector<PelEvent> order;
  Body record = [&](int, const PelWorkerContext& context) {
    return order.push_back(context.event), RAV_OK;
  };
  std::vector<PelEvent> events;
  for (int i = 0; i < 700; ++i) {
    // At first 60 dependencies each, later one.
    const int waits = std::min(i, i < 100 ? 60 : 1);
    events.push_back(enqueue(record, 1, {events.end() - waits, events.end()}));
    Pel_releaseEvent(&pel, events.back());
  }
  EXPECT_EQ(Pel_finish(&pel), RAV_OK);
  EXPECT_EQ(order, events);
}

// A wait slice of no time, or of less, lets the enqueue give up at once.
TEST_F(PelTest, AnEnqueueTimesOutWhenAllEventsAreHeld) {
  for (const int slice : {5, 0, -1}) {
    SCOPED_TRACE(slice);
    pel.params.waitSliceMillis = slice;
    start(1);
    // The handles are dropped without a release, so each kernel may end but its event stays taken.
    for (int i = 0; i < RAV_PEL_EVENTS; ++i) enqueue(succeed, 1);
    EXPECT_EQ(execute(1, succeed), RAV_TIMED_OUT);
    // The new start numbers its events from 0 again, so handle 7 is valid in each round. One free
    // event is enough for the execute that follows.
    EXPECT_EQ(Pel_releaseEvent(&pel, 7), RAV_OK);
    expectEachItemOnce(5);
  }
}

TEST_F(PelTest, AKernelWithoutARangeBlockStillRuns) {
  start(17);  // 15 blocks
  for (int i = 1; i <= 15; ++i) {
    enqueue(waitAtGate, 1);
    // Waits until a worker has taken the kernel, so that after the loop 15 kernels are in progress
    // and hold the 15 blocks.
    gate.awaitArrivals(i);
  }
  // Has to run its 100 items without a block while the gate still holds 15 workers.
  expectEachItemOnce(100);
  gate.open();
  EXPECT_EQ(Pel_finish(&pel), RAV_OK);
}

TEST_F(PelTest, ItemsMayRunKernelsThemselves) {
  start(3);
  // All three workers may be inside an outer item at once, so each must help with the inner
  // kernels while it waits, or none would be left to run them.
  EXPECT_EQ(execute(6, [&](int, auto&) { return expectEachItemOnce(9), RAV_OK; }), RAV_OK);
}

}  // namespace
}  // namespace qf::test
