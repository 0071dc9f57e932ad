/*
 * Puts a lock-free queue, a block pool and a count-down latch through single-threaded limits and
 * status codes, then through contention. The contended parts start four threads at once with
 * runTogether, which returns only when all of them have ended, so the checks after it read settled
 * results. Each object draws on a TestArena declared before it.
 */
#include "quietframe/foundation/lock_free.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quietframe/foundation/count_down_latch.h"
#include "tests/support/arena.h"

namespace qf::test {
namespace {

constexpr int kThreads = 4;

/// Few enough rounds that no link counts 4096 changes, however long a thread is held up.
constexpr int kRoundsPerRun = 400;
constexpr int kRuns = 20;

// Threads spin until all have started, so that their work overlaps. On return the vector is
// destroyed first and joins them, before `ready` and `work`, which they hold by reference, go
// away.
template <class Work>
void runTogether(Work work) {
  std::atomic<int> ready = 0;
  std::vector<std::jthread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      for (++ready; ready < kThreads;) std::this_thread::yield();
      work(thread);
    });
  }
}

TEST(ConcurrentLinkedQueue, IsBoundedAndFirstInFirstOutAcrossCounterWraps) {
  TestArena arena(4096);
  ConcurrentLinkedQueue queue;
  construct_ConcurrentLinkedQueue(&queue, arena);
  // Before init an offer is refused and a poll gives 0. As 0 also means empty later on, it cannot
  // be an element.
  EXPECT_EQ(ConcurrentLinkedQueue_offer(&queue, 1), 0);
  EXPECT_EQ(ConcurrentLinkedQueue_poll(&queue), 0u);
  EXPECT_EQ(ConcurrentLinkedQueue_getBufferSize(2), 24);
  EXPECT_EQ(ConcurrentLinkedQueue_getBufferSize(262145), -1);
  // The limit of 262144 is checked before memory is asked for: one more is an invalid argument,
  // the limit itself merely too much for this arena.
  EXPECT_EQ(ConcurrentLinkedQueue_init(&queue, 262145), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ConcurrentLinkedQueue_init(&queue, 262144), RAV_OUT_OF_MEMORY);
  ASSERT_EQ(ConcurrentLinkedQueue_init(&queue, 2), RAV_OK);
  EXPECT_EQ(ConcurrentLinkedQueue_offer(&queue, 0), 0);
  for (uint32_t value = 1; value < 7000; ++value) {
    ASSERT_TRUE(ConcurrentLinkedQueue_offer(&queue, value) &&
                ConcurrentLinkedQueue_offer(&queue, ~value));
    ASSERT_FALSE(ConcurrentLinkedQueue_offer(&queue, 9));
    ASSERT_EQ(ConcurrentLinkedQueue_size(&queue), 2);
    for (uint32_t expected : {value, ~value, 0u})
      ASSERT_EQ(ConcurrentLinkedQueue_poll(&queue), expected);
  }
  destruct_ConcurrentLinkedQueue(&queue);
}

TEST(ConcurrentLinkedQueue, LosesDuplicatesAndReordersNothingUnderContention) {
  TestArena arena(4096);
  ConcurrentLinkedQueue queue;
  construct_ConcurrentLinkedQueue(&queue, arena);
  for (int run = 0; run < kRuns; ++run) {
    ASSERT_EQ(ConcurrentLinkedQueue_init(&queue, kThreads), RAV_OK);
    std::vector<std::atomic<int>> timesPolled(kThreads * kRoundsPerRun);
    runTogether([&](int thread) {
      // The remainder by kThreads names the producer: thread 3 offers 12 in round 2, and 12 % 4 is
      // 0. Each producer's values must rise; a 0 from an empty queue fails as well.
      uint32_t latest[kThreads] = {};
      for (int round = 0; round < kRoundsPerRun; ++round) {
        // Each thread holds one node at most and offers before it polls, so neither call can fail.
        ASSERT_TRUE(ConcurrentLinkedQueue_offer(&queue, round * kThreads + thread + 1));
        const uint32_t value = ConcurrentLinkedQueue_poll(&queue);
        ASSERT_GT(value, std::exchange(latest[value % kThreads], value));
        ++timesPolled.at(value - 1);
      }
    });
    // A lost value leaves a 0 here and a duplicate a 2.
    ASSERT_EQ(std::count(timesPolled.begin(), timesPolled.end(), 1), std::ssize(timesPolled));
    ASSERT_EQ(ConcurrentLinkedQueue_size(&queue), 0);
  }
  destruct_ConcurrentLinkedQueue(&queue);
}

TEST(MemPool, HandsOutEachBlockOnceAndFindsItAgainByItsAddress) {
  TestArena arena(4 << 20);
  MemPool pool;
  construct_MemPool(&pool, arena);
  // A block takes at least four bytes, so three blocks of 2 need 12. 65536 * 65536 does not fit an
  // int.
  EXPECT_EQ(MemPool_getBufferSize(2, 3), 12);
  EXPECT_EQ(MemPool_getBufferSize(65536, 65536), -1);
  EXPECT_EQ(MemPool_init(&pool, 65536, 65536), RAV_OUT_OF_MEMORY);
  EXPECT_EQ(MemPool_init(&pool, 0, 1), RAV_INVALID_ARGUMENT);
  const int shapes[][2] = {{2, 3}, {7, RAV_LOCK_FREE_MAX_CAPACITY}, {65536, 40}, {100003, 30}};
  // The last two shapes need 2621440 and 3000090 bytes, together more than the arena's 4194304, so
  // an init must give up the buffer before it.
  for (const auto [blockSize, count] : shapes) {
    ASSERT_EQ(MemPool_init(&pool, blockSize, count), RAV_OK);
    const int stride = std::max(blockSize, 4);
    for (int i = 0; i < count; ++i) ASSERT_EQ(MemPool_pop(&pool), pool.buffer + i * stride);
    for (int i : {0, 1, count / 2, count - 1}) {
      ASSERT_EQ(MemPool_pop(&pool), nullptr);
      ASSERT_EQ(MemPool_push(&pool, pool.buffer + i * stride), RAV_OK);
      ASSERT_EQ(MemPool_pop(&pool), pool.buffer + i * stride);
    }
  }
  MemPool_push(&pool, pool.buffer);
  MemPool_recycle(&pool);
  EXPECT_EQ(MemPool_pop(&pool), nullptr);
  EXPECT_EQ(MemPool_push(&pool, &pool), RAV_INVALID_STATE);
  destruct_MemPool(&pool);
}

TEST(MemPool, NeverGivesOneBlockToTwoThreads) {
  TestArena arena(4096);
  MemPool pool;
  construct_MemPool(&pool, arena);
  ASSERT_EQ(MemPool_init(&pool, 5, kThreads), RAV_OK);
  std::atomic<bool> held[kThreads] = {};
  for (int run = 0; run < kRuns; ++run) {
    runTogether([&](int) {
      for (int round = 0; round < kRoundsPerRun; ++round) {
        auto* const block = static_cast<uint8_t*>(MemPool_pop(&pool));
        ASSERT_NE(block, nullptr);
        // A set flag means that another thread still holds the block. It is cleared before the
        // push, since the block may be popped again at once.
        ASSERT_FALSE(held[(block - pool.buffer) / 5].exchange(true));
        std::fill_n(block, 5, 0x55);
        held[(block - pool.buffer) / 5] = false;
        MemPool_push(&pool, block);
      }
    });
  }
  destruct_MemPool(&pool);
}

TEST(CountDownLatch, ReleasesEveryWaiterAtZeroAndCountsNoFurther) {
  TestArena arena(4096);
  CountDownLatch latch;
  construct_CountDownLatch(&latch, arena);
  EXPECT_EQ(CountDownLatch_init(&latch, -1), RAV_INVALID_ARGUMENT);
  arena.expectToSurviveEachFailedAllocation([&] {
    const RavStatus status = CountDownLatch_init(&latch, 1);
    // The or lets a failed init show through, and recycling after one must work too.
    return status | CountDownLatch_recycle(&latch);
  });
  ASSERT_EQ(CountDownLatch_init(&latch, 2), RAV_OK);
  EXPECT_EQ(CountDownLatch_countDown(&latch), RAV_OK);
  EXPECT_EQ(CountDownLatch_awaitMillis(&latch, 1), RAV_TIMED_OUT);

  for (int run = 0; run < kRuns; ++run) {
    ASSERT_EQ(CountDownLatch_init(&latch, kThreads), RAV_OK);
    std::atomic<int> arrived = 0;
    runTogether([&](int) {
      ++arrived;
      EXPECT_EQ(CountDownLatch_countDown(&latch), RAV_OK);
      EXPECT_EQ(CountDownLatch_await(&latch), RAV_OK);
      EXPECT_EQ(arrived, kThreads);
      // Runs after the await, when the count is already 0, so these four extra calls would take it
      // to -4 if it went on.
      EXPECT_EQ(CountDownLatch_countDown(&latch), RAV_OK);
    });
    int32_t count = -1;
    CountDownLatch_getCount(&latch, &count);
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(destruct_CountDownLatch(&latch), RAV_OK);
}

}  // namespace
}  // namespace qf::test
