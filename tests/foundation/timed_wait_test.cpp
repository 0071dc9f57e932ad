// Timed waits when the time of day is set while they sleep, and at the ends of their range.
//
// This program defines clock_gettime itself, so that the library's calls come here before they
// reach the C library; the time of day that it hands out can be put off from the one that the
// kernel keeps. That is what a wait meets when the time of day is set after it read the clock: a
// clock set back by a step looks like a reading that is a step ahead of the kernel's, and one set
// forward like a reading a step behind it. A wait that counted on the time of day would last the
// step longer, or end at once.
#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quietframe/foundation/blocking_queue.h"
#include "quietframe/foundation/count_down_latch.h"
#include "tests/support/arena.h"
#include "tests/support/executors.h"

namespace {

// With a 64-bit time on a 32-bit processor, the C library's header gives clock_gettime this name.
#ifdef __USE_TIME_BITS64
constexpr const char* kClockGettime = "__clock_gettime64";
#else
constexpr const char* kClockGettime = "clock_gettime";
#endif

std::atomic<int64_t> timeOfDayOffsetNanos = 0;

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* now) noexcept {
  using ClockGettime = int(clockid_t, timespec*);
  static std::atomic<ClockGettime*> next = nullptr;
  if (!next) next = reinterpret_cast<ClockGettime*>(dlsym(RTLD_NEXT, kClockGettime));
  const int result = next.load()(clock, now);
  const int64_t offset = timeOfDayOffsetNanos;
  if (result == 0 && clock == CLOCK_REALTIME && offset != 0) {
    constexpr int64_t kNanosPerSecond = 1'000'000'000;
    const int64_t nanos = int64_t{now->tv_sec} * kNanosPerSecond + now->tv_nsec + offset;
    now->tv_sec = static_cast<time_t>(nanos / kNanosPerSecond);
    now->tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
  }
  return result;
}

namespace qf::test {
namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

constexpr int32_t kTimeoutMillis = 100;
constexpr auto kStep = 4s;
/// What a loaded machine or an emulator may add to a wait: well short of a step.
constexpr auto kLateness = 1500ms;

/// The processor time that the calling thread has used.
Millis threadBusyTime() {
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

/// Whether the library's calls of clock_gettime reach the one above.
bool timeOfDayCanBeOffset() { return dlsym(RTLD_DEFAULT, kClockGettime) == &clock_gettime; }

struct TimedWait {
  const char* name;
  /// Waits kTimeoutMillis for what never comes, and says whether it gave the time-out's result.
  std::function<bool()> runOut;
};

struct Fixtures {
  TestArena arena{1 << 16};
  LinkedBlockingQueue empty, full;
  Lock lock;
  Condition condition;
  CountDownLatch latch;
  TestExecutor executor{TestExecutor::kThreads};
  int item = 0;

  Fixtures() {
    for (LinkedBlockingQueue* queue : {&empty, &full}) {
      construct_LinkedBlockingQueue(queue, arena);
      EXPECT_EQ(LinkedBlockingQueue_init(queue, 1), RAV_OK);
    }
    EXPECT_EQ(LinkedBlockingQueue_offer(&full, &item), 1);
    construct_Lock(&lock, arena);
    construct_Condition(&condition, arena);
    EXPECT_EQ(Lock_init(&lock, RAV_LOCK_REENTRANT) | Condition_init(&condition, &lock), RAV_OK);
    construct_CountDownLatch(&latch, arena);
    EXPECT_EQ(CountDownLatch_init(&latch, 1), RAV_OK);
  }
  ~Fixtures() {
    EXPECT_EQ(LinkedBlockingQueue_poll(&full), &item);
    EXPECT_EQ(destruct_LinkedBlockingQueue(&empty) | destruct_LinkedBlockingQueue(&full) |
                  destruct_Condition(&condition) | destruct_Lock(&lock) |
                  destruct_CountDownLatch(&latch),
              RAV_OK);
  }

  std::vector<TimedWait> waits() {
    return {
        {"Condition_awaitMillis",
         [this] {
           Lock_lock(&lock);
           RavStatus status = RAV_OK;
           // The condition may wake by itself; the time-out is what this looks for.
           for (const Clock::time_point start = Clock::now();
                status == RAV_OK && Clock::now() - start < 2 * kLateness;) {
             status = Condition_awaitMillis(&condition, kTimeoutMillis);
           }
           Lock_unlock(&lock);
           return status == RAV_TIMED_OUT;
         }},
        {"LinkedBlockingQueue_pollMillis",
         [this] { return LinkedBlockingQueue_pollMillis(&empty, kTimeoutMillis) == nullptr; }},
        {"LinkedBlockingQueue_offerMillis",
         [this] { return LinkedBlockingQueue_offerMillis(&full, &item, kTimeoutMillis) == 0; }},
        {"ParallelExecutor_pollMillis",
         [this] { return ParallelExecutor_pollMillis(executor, kTimeoutMillis) == nullptr; }},
        {"CountDownLatch_awaitMillis",
         [this] { return CountDownLatch_awaitMillis(&latch, kTimeoutMillis) == RAV_TIMED_OUT; }},
    };
  }
};

TEST(TimedWait, LastsItsTimeWhenTheTimeOfDayIsSetEitherWay) {
  ASSERT_TRUE(timeOfDayCanBeOffset())
      << "the library's calls of clock_gettime no longer reach the test's own";
  Fixtures fixtures;
  for (const auto step : {kStep, -kStep}) {
    SCOPED_TRACE(step > 0s ? "time of day set back" : "time of day set forward");
    for (const TimedWait& wait : fixtures.waits()) {
      SCOPED_TRACE(wait.name);
      timeOfDayOffsetNanos = std::chrono::nanoseconds(step).count();
      const Clock::time_point start = Clock::now();
      const Millis busyBefore = threadBusyTime();
      const bool ranOut = wait.runOut();
      const Millis busy = threadBusyTime() - busyBefore;
      const Millis waited = Clock::now() - start;
      timeOfDayOffsetNanos = 0;
      EXPECT_TRUE(ranOut);
      EXPECT_GE(waited.count(), kTimeoutMillis);
      EXPECT_LT(waited.count(), Millis(kTimeoutMillis * 1ms + kLateness).count());
      // A wait that woke again and again until its deadline would keep the processor busy.
      EXPECT_LT(busy.count(), kTimeoutMillis / 2) << "spins";
    }
  }
}

TEST(TimedWait, ALatchCountsItsTimeFromTheCallHoweverOftenItWakes) {
  TestArena arena(4096);
  CountDownLatch latch;
  construct_CountDownLatch(&latch, arena);
  ASSERT_EQ(CountDownLatch_init(&latch, 1), RAV_OK);
  std::atomic<bool> waiting = true;
  // Wakes the waiter more often than its time-out, as a condition that wakes by itself would,
  // until well past the longest wait allowed: a wait that began anew at each wake-up ends only
  // then.
  std::jthread waker([&] {
    for (const Clock::time_point start = Clock::now();
         waiting && Clock::now() - start < kTimeoutMillis * 1ms + 2 * kLateness;) {
      std::this_thread::sleep_for(20ms);
      Lock_lock(&latch.lock);
      Condition_signalAll(&latch.condition);
      Lock_unlock(&latch.lock);
    }
  });
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(CountDownLatch_awaitMillis(&latch, kTimeoutMillis), RAV_TIMED_OUT);
  const Millis waited = Clock::now() - start;
  waiting = false;
  waker.join();
  EXPECT_GE(waited.count(), kTimeoutMillis);
  EXPECT_LT(waited.count(), Millis(kTimeoutMillis * 1ms + kLateness).count());
  EXPECT_EQ(destruct_CountDownLatch(&latch), RAV_OK);
}

TEST(TimedWait, TheLongestTimeWaitsForItsSignalAndANegativeOneNotAtAll) {
  TestArena arena(4096);
  CountDownLatch latch;
  construct_CountDownLatch(&latch, arena);
  ASSERT_EQ(CountDownLatch_init(&latch, 1), RAV_OK);
  for (const int32_t millis : {-1, INT32_MIN, 0}) {
    EXPECT_EQ(CountDownLatch_awaitMillis(&latch, millis), RAV_TIMED_OUT);
    Lock_lock(&latch.lock);
    EXPECT_EQ(Condition_awaitMillis(&latch.condition, millis), RAV_TIMED_OUT);
    Lock_unlock(&latch.lock);
  }

  // A deadline that overflowed would lie in the past, and the waits would time out at once.
  std::atomic<bool> conditionWaiting = false;
  std::jthread signaller([&] {
    while (!conditionWaiting) std::this_thread::sleep_for(1ms);
    Lock_lock(&latch.lock);  // taken once the waiter sleeps
    Condition_signalAll(&latch.condition);
    Lock_unlock(&latch.lock);
    std::this_thread::sleep_for(50ms);
    CountDownLatch_countDown(&latch);
  });
  Lock_lock(&latch.lock);
  conditionWaiting = true;
  EXPECT_EQ(Condition_awaitMillis(&latch.condition, INT32_MAX), RAV_OK);
  Lock_unlock(&latch.lock);
  EXPECT_EQ(CountDownLatch_awaitMillis(&latch, INT32_MAX), RAV_OK);
  signaller.join();
  EXPECT_EQ(CountDownLatch_awaitMillis(&latch, -1), RAV_OK);
  EXPECT_EQ(destruct_CountDownLatch(&latch), RAV_OK);
}

}  // namespace
}  // namespace qf::test
