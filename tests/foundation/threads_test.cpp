/*
 * Tests the lock, the condition, the thread and the blocking queue through their C functions,
 * first by themselves and then with several threads at once. Locks, conditions and queues are
 * constructed over an arena, set up by an init call and destructed, and calls made before init
 * must fail in a defined way. TestQueue wraps that life cycle for the queue tests and demands an
 * empty queue at its end. The last two tests are about waiting: one drops the wake-ups of a single
 * waiter, the other measures how long timed calls last while others are woken.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quietframe/foundation/blocking_queue.h"
#include "tests/support/arena.h"

namespace qf::test {
namespace {

TEST(Lock, ExcludesOtherThreadsAndOnlyTheMutexIsRecursive) {
  TestArena arena(4096);
  for (int type : {RAV_LOCK_REENTRANT, RAV_LOCK_SPIN}) {
    Lock lock;
    construct_Lock(&lock, arena);
    EXPECT_EQ(Lock_lock(&lock), RAV_INVALID_STATE);
    EXPECT_EQ(Lock_init(&lock, 2), RAV_UNSUPPORTED);
    ASSERT_EQ(Lock_init(&lock, RAV_LOCK_REENTRANT), RAV_OK);
    // Init on a lock that already has a type must succeed and switch it, so the second pass turns
    // a mutex into a spin lock.
    ASSERT_EQ(Lock_init(&lock, type), RAV_OK);

    int32_t taken = -1;
    ASSERT_EQ(Lock_lock(&lock), RAV_OK);
    // The try returns RAV_OK either way and tells through taken whether it got the lock. Since
    // taken starts at -1, the 0 read after the join must have been written by the call.
    std::thread([&] { EXPECT_EQ(Lock_tryLock(&lock, &taken), RAV_OK); }).join();
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(Lock_tryLock(&lock, &taken), RAV_OK);
    EXPECT_EQ(taken, type == RAV_LOCK_REENTRANT);
    // Undoes the first lock and, if the try got it, the second: with taken at 1 the loop runs
    // twice, with 0 once. One unlock short, the mutex would stay held and the counting threads
    // below would block for good.
    for (int i = 0; i <= taken; ++i) EXPECT_EQ(Lock_unlock(&lock), RAV_OK);

    int counter = 0;
    const auto count = [&] {
      for (int i = 0; i < 2000; ++i) {
        Lock_lock(&lock);
        // A plain int, so twice 2000 increments add up to 4000 only if the lock keeps the threads
        // apart. Both are joined at the end of their block, before the sum is read.
        ++counter;
        Lock_unlock(&lock);
      }
    };
    { const std::jthread one(count), two(count); }
    EXPECT_EQ(counter, 4000);
    EXPECT_EQ(destruct_Lock(&lock), RAV_OK);
  }
  EXPECT_EQ(Lock_getBufferSize(RAV_LOCK_REENTRANT), int{sizeof(pthread_mutex_t)});
  EXPECT_EQ(Lock_getBufferSize(2), -1);
}

TEST(Condition, ATimedWaitRunsOut) {
  TestArena arena(4096);
  Lock lock;
  Condition condition;
  construct_Lock(&lock, arena);
  construct_Condition(&condition, arena);
  EXPECT_EQ(Condition_signal(&condition), RAV_INVALID_STATE);
  // Unlike signal, this gives RAV_OK on a condition that was never initialized.
  EXPECT_EQ(Condition_signalAll(&condition), RAV_OK);
  ASSERT_EQ(Lock_init(&lock, RAV_LOCK_REENTRANT) | Condition_init(&condition, &lock), RAV_OK);

  Lock_lock(&lock);
  EXPECT_EQ(Condition_awaitMillis(&condition, -5), RAV_TIMED_OUT);
  const uint64_t before = Env_getTick(nullptr);
  EXPECT_EQ(Condition_awaitMillis(&condition, 20), RAV_TIMED_OUT);
  // The tick counts nanoseconds, so the bound is 15 ms, which leaves the 20 ms wait 5 ms of
  // tolerance.
  EXPECT_GT(Env_getTick(nullptr) - before, 15'000'000u);
  Lock_unlock(&lock);
  EXPECT_EQ(destruct_Condition(&condition) | destruct_Lock(&lock), RAV_OK);
}

TEST(Thread, ItsResultShowsInTheJoin) {
  const ThreadFunction fail = [](void*) { return static_cast<uint32_t>(RAV_OUT_OF_MEMORY); };
  Thread thread;
  construct_Thread(&thread, nullptr);
  ASSERT_EQ(Thread_start(&thread, fail, nullptr), RAV_OK);
  // A thread can be started again only after a join, even if its function has returned by now.
  EXPECT_EQ(Thread_start(&thread, fail, nullptr), RAV_INVALID_STATE);
  EXPECT_EQ(Thread_join(&thread), RAV_OUT_OF_MEMORY);
  // The first join used up the result, so another one finds nothing to report.
  EXPECT_EQ(Thread_join(&thread), RAV_OK);

  uint32_t result = 0;
  ASSERT_EQ(
      Thread_start(
          &thread, [](void*) { return static_cast<uint32_t>(concurrent_test_fib(10)); }, nullptr),
      RAV_OK);
  EXPECT_EQ(Thread_join2(&thread, &result), RAV_OK);
  // The function's number comes back apart from the join's status, so 89 is no error. It is
  // element 10 of 1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, counted from 0.
  EXPECT_EQ(result, 89u);

  ASSERT_EQ(Thread_start(&thread, fail, nullptr), RAV_OK);
  // Destructing without a join waits for the thread and passes on its result, which a second
  // destruct no longer has.
  EXPECT_EQ(destruct_Thread(&thread), RAV_OUT_OF_MEMORY);
  EXPECT_EQ(destruct_Thread(&thread), RAV_OK);
}

// The arena is a member, so it is ready before the constructor's body uses it and is still there
// when the destructor's body gives the queue's memory back.
struct TestQueue : LinkedBlockingQueue {
  TestArena arena{4096};

  TestQueue() { construct_LinkedBlockingQueue(this, arena); }
  // A queue that holds elements refuses to be destructed, so each test has to drain its queue
  // before it goes out of scope.
  ~TestQueue() { EXPECT_EQ(destruct_LinkedBlockingQueue(this), RAV_OK); }
};

TEST(LinkedBlockingQueue, KeepsOrderAndGivesUpAtItsEnds) {
  TestQueue queue;
  int items[3];
  EXPECT_EQ(LinkedBlockingQueue_put(&queue, items), 0);
  EXPECT_EQ(LinkedBlockingQueue_init(&queue, INT32_MAX), RAV_OUT_OF_MEMORY);
  EXPECT_EQ(LinkedBlockingQueue_getBufferSize(INT32_MAX), -1);
  EXPECT_EQ(LinkedBlockingQueue_getBufferSize(5),
            static_cast<int>(14 * sizeof(void*) +
                             2 * (sizeof(pthread_mutex_t) + sizeof(pthread_cond_t))));
  // Ends with a successful init, and the rounds below count on its capacity of 2.
  queue.arena.expectToSurviveEachFailedAllocation(
      [&] { return LinkedBlockingQueue_init(&queue, 2); });

  for (int round = 0; round < 5; ++round) {
    // Null cannot be an element, because poll returns it for an empty queue.
    EXPECT_EQ(LinkedBlockingQueue_offer(&queue, nullptr), 0);
    EXPECT_EQ(LinkedBlockingQueue_offer(&queue, &items[0]), 1);
    EXPECT_EQ(LinkedBlockingQueue_offerMillis(&queue, &items[1], 1), 1);
    // The time-out runs through -2, -1, 0, 1 and 2 over the rounds; a full queue must refuse the
    // third element with each of them.
    EXPECT_EQ(LinkedBlockingQueue_offerMillis(&queue, &items[2], round - 2), 0);
    // The refusal must leave the queue intact: the calls after it still find both elements, in
    // order.
    EXPECT_EQ(destruct_LinkedBlockingQueue(&queue), RAV_INVALID_STATE);
    EXPECT_EQ(LinkedBlockingQueue_size(&queue), 2);
    EXPECT_EQ(LinkedBlockingQueue_poll(&queue), &items[0]);
    EXPECT_EQ(LinkedBlockingQueue_take(&queue), &items[1]);
    EXPECT_EQ(LinkedBlockingQueue_pollMillis(&queue, round - 2), nullptr);
  }
}

TEST(LinkedBlockingQueue, LosesAndDuplicatesNothingUnderContention) {
  constexpr int kThreads = 3;
  constexpr int kEach = 500;
  for (int capacity : {1, 4}) {
    TestQueue queue;
    ASSERT_EQ(LinkedBlockingQueue_init(&queue, capacity), RAV_OK);
    // Each putter sends the addresses of its own 500 slots, and whoever takes one increments it. A
    // slot left at 0 was lost, one at 2 came out twice.
    std::vector<int> seen(kThreads * kEach);
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) LinkedBlockingQueue_put(&queue, &seen[t * kEach + i]);
      });
      threads.emplace_back([&] {
        for (int i = 0; i < kEach; ++i) ++*static_cast<int*>(LinkedBlockingQueue_take(&queue));
      });
    }
    // Joins all threads, so that the slots are read only after the last increment.
    threads.clear();
    EXPECT_EQ(seen, std::vector<int>(kThreads * kEach, 1));
  }
}

/// A wake-up of one waiter that the platform loses, as the C library's can be lost when waiters
/// come and go at the same moment.
RavStatus loseTheWakeUp(Condition* /*condition*/) { return RAV_OK; }

TEST(LinkedBlockingQueue, AWakeUpOfOneWaiterThatIsLostStrandsNobody) {
  using namespace std::chrono_literals;
  int item = 0;
  for (const bool waiterTakes : {true, false}) {
    SCOPED_TRACE(waiterTakes ? "a taker waits" : "a putter waits");
    TestQueue queue;
    ASSERT_EQ(LinkedBlockingQueue_init(&queue, 1), RAV_OK);
    // Only the function that wakes one waiter is replaced. Waking all still works, so a queue that
    // relies on that passes.
    queue.notEmpty.signal = queue.notFull.signal = loseTheWakeUp;
    if (!waiterTakes) LinkedBlockingQueue_put(&queue, &item);
    std::atomic<bool> done = false;
    // The waiter and this thread make one exchange: one of them takes what the other puts.
    const auto exchange = [&](bool takes) {
      if (takes) {
        EXPECT_EQ(LinkedBlockingQueue_take(&queue), &item);
      } else {
        LinkedBlockingQueue_put(&queue, &item);
      }
    };
    std::jthread waiter([&] {
      exchange(waiterTakes);
      done = true;
    });
    std::this_thread::sleep_for(50ms);  // long enough, as a rule, for it to be waiting
    exchange(!waiterTakes);
    // Waits up to 500 times 10 ms, about 5 s, before the waiter counts as stranded.
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(done);
    if (!done) {  // wakes it for good, so that the test can end
      Condition& condition = waiterTakes ? queue.notEmpty : queue.notFull;
      Lock_lock(condition.lock);
      Condition_signalAll(&condition);
      Lock_unlock(condition.lock);
    }
    waiter.join();
    // When a putter waited, two items went in and one came out, so one is left that would make the
    // destructor fail. When a taker waited, the queue is already empty.
    LinkedBlockingQueue_poll(&queue);
  }
}

TEST(LinkedBlockingQueue, ATimedWaitEndsWithItsTimeOutHoweverOftenOthersAreWoken) {
  using Clock = std::chrono::steady_clock;
  using namespace std::chrono_literals;
  constexpr int kWaiters = 8;
  constexpr int32_t kTimeoutMillis = 200;
  constexpr int kExchanges = 5;
  // Less than the time-out: a waiter that loses every race is woken again before it runs out.
  constexpr auto kEvery = 150ms;
  int item = 0;
  for (const bool waitersTake : {true, false}) {
    SCOPED_TRACE(waitersTake ? "takers wait" : "putters wait");
    TestQueue queue;
    ASSERT_EQ(LinkedBlockingQueue_init(&queue, 1), RAV_OK);
    if (!waitersTake) LinkedBlockingQueue_put(&queue, &item);
    struct Call {
      double waitedMillis;
      bool gotThrough;
    };
    // One list for each waiter, so they record without a lock; the lists are read after the block
    // has joined the threads.
    std::vector<Call> calls[kWaiters];
    std::atomic<bool> trafficOver = false;
    {
      std::vector<std::jthread> waiters;
      for (std::vector<Call>& mine : calls) {
        waiters.emplace_back([&] {
          while (!trafficOver) {
            const Clock::time_point start = Clock::now();
            const bool gotThrough =
                waitersTake ? LinkedBlockingQueue_pollMillis(&queue, kTimeoutMillis) != nullptr
                            : LinkedBlockingQueue_offerMillis(&queue, &item, kTimeoutMillis) == 1;
            const std::chrono::duration<double, std::milli> waited = Clock::now() - start;
            mine.push_back({waited.count(), gotThrough});
          }
        });
      }
      // Each element, or each room, wakes every waiter, and one of them gets it.
      for (int i = 0; i < kExchanges; ++i) {
        std::this_thread::sleep_for(kEvery);
        if (waitersTake) {
          LinkedBlockingQueue_put(&queue, &item);
        } else {
          LinkedBlockingQueue_take(&queue);
        }
      }
      std::this_thread::sleep_for(kEvery);
      trafficOver = true;
    }
    LinkedBlockingQueue_poll(&queue);

    // Each call is timed by itself, so a thread that the machine runs late delays only its own.
    double longest = 0;
    // Starts above any expected value. Should no call give up, the count of them fails below
    // instead.
    double shortestGivingUp = kTimeoutMillis * 2;
    int gaveUp = 0;
    for (const std::vector<Call>& mine : calls) {
      for (const Call& call : mine) {
        longest = std::max(longest, call.waitedMillis);
        if (!call.gotThrough) {
          shortestGivingUp = std::min(shortestGivingUp, call.waitedMillis);
          ++gaveUp;
        }
      }
    }
    // The limit is 300 ms. A wait that began anew when woken after 150 ms would last 350 ms and
    // exceed it.
    EXPECT_LE(longest, kTimeoutMillis * 1.5);
    EXPECT_GE(shortestGivingUp, kTimeoutMillis);
    // More than one for each waiter on average, so the two limits are not met merely because
    // hardly any call ran out.
    EXPECT_GT(gaveUp, kWaiters);
  }
}

}  // namespace
}  // namespace qf::test
