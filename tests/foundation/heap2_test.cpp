/*
 * Compares the heap's placement and accounting with a simple model, then tries small, odd,
 * swapped, shared and misused arenas. The model works on offsets into the buffer, so its answers
 * can be checked against real addresses after each step. The other tests look for writes outside
 * the buffer, sizes that overflow, and blocks that overlap between threads.
 */
#include <algorithm>
#include <list>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/memory/allocate.h"
#include "tests/support/arena.h"
#include "tests/support/random.h"

namespace qf::test {
namespace {

// The alignment makes offsets in the buffer agree with the heap's rounding of addresses to 16.
struct alignas(16) Buffer {
  uint8_t bytes[4096];
};

/// First fit over a list of free blocks, the most recently freed or split one first.
struct FirstFitModel {
  struct Block {
    int offset, size;
  };
  std::list<Block> free;
  uint32_t used = 0;
  uint32_t peak = 0;

  /// A size of 0 when nothing fits.
  Block allocate(int request) {
    // Eight bytes are added for bookkeeping and the sum is rounded up to 16: a request of 24 takes
    // 32 bytes, one of 25 takes 48.
    const int need = (std::max(request + 8, 16) + 15) & ~15;
    // First means first in the list, not lowest in memory, so the order of the list decides the
    // address.
    const auto fit = std::ranges::find_if(free, [&](Block block) { return block.size >= need; });
    if (fit == free.end()) return {0, 0};
    const Block whole = *fit;
    free.erase(fit);
    if (whole.size > need) free.push_front({whole.offset + need, whole.size - need});
    peak = std::max(peak, used += need);
    return {whole.offset, need};
  }

  void release(Block block) {
    used -= block.size;
    // Absorbs the free neighbours on either side, so that no two free blocks touch. The merged
    // block goes to the front of the list even if its parts were further back.
    free.remove_if([&](Block other) {
      if (other.offset + other.size != block.offset && block.offset + block.size != other.offset) {
        return false;
      }
      block = {std::min(block.offset, other.offset), block.size + other.size};
      return true;
    });
    free.push_front(block);
  }

  int largestRequest() const {
    int largest = 0;
    for (Block block : free) largest = std::max(largest, block.size - 8);
    return largest;
  }
};

TEST(Heap2, PlacesEveryBlockWhereFirstFitDoes) {
  Buffer buffer;
  Env env;
  construct_Env(&env, &buffer, sizeof buffer);
  EXPECT_EQ(Heap2_getFreeSize(&env), 4056u);

  // The first payload is at offset 16. The 4064 bytes, less 8 for bookkeeping, give the 4056
  // expected above.
  FirstFitModel model{{{16, 4064}}};
  std::vector<FirstFitModel::Block> held;
  Random random;
  for (int step = 0; step < 5000; ++step) {
    if (held.empty() || random.between(0, 99) < 55) {
      // Every third step may ask for up to 500 bytes, which mixes large blocks with small ones and
      // breaks up the free space.
      const int request = random.between(1, step % 3 ? 40 : 500);
      const FirstFitModel::Block block = model.allocate(request);
      void* const payload = Heap2_malloc(&env, request);
      ASSERT_EQ(payload, block.size ? buffer.bytes + block.offset : nullptr);
      if (!payload) continue;
      // Fills all that was asked for, so that bookkeeping lying inside a payload would be damaged
      // and noticed by the checks below.
      std::memset(payload, 0xFF, request);
      held.push_back(block);
    } else {
      const auto victim = held.begin() + random.between(0, static_cast<int>(held.size()) - 1);
      Heap2_free(&env, buffer.bytes + victim->offset);
      model.release(*victim);
      held.erase(victim);
    }
    ASSERT_EQ(Heap2_checks(&env), 1);
    ASSERT_EQ(Heap2_getUsedSize(&env), model.used);
    ASSERT_EQ(Heap2_getMaxUsedSize(&env), model.peak);
    ASSERT_EQ(Heap2_getFreeSize(&env), static_cast<uint32_t>(model.largestRequest()));
  }
  // Blocks are still held, which the destructor must report.
  EXPECT_EQ(destruct_Env(&env), RAV_INVALID_STATE);
}

TEST(Heap2, StaysInsideABufferOfAnySizeAndAlignment) {
  for (int offset = 0; offset < 16; ++offset) {
    for (int size = 0; size < 80; ++size) {
      Buffer buffer{};
      Env env;
      construct_Env(&env, buffer.bytes + 32 + offset, size);
      // Both ends are rounded to 16 after space for bookkeeping is set aside: at offset 0, 40
      // bytes leave 32 - 16 = 16, room for a request of 8.
      const int room = ((offset + size - 8) & ~15) - ((offset + 23) & ~15);
      ASSERT_EQ(Heap2_getFreeSize(&env), room > 0 ? room - 8u : 0u);
      Heap2_free(&env, Heap2_malloc(&env, 1));
      ASSERT_EQ(destruct_Env(&env), RAV_OK);
      // With the heap's own bytes cleared, a value other than zero must have been written outside
      // them.
      std::fill_n(buffer.bytes + 32 + offset, size, 0);
      ASSERT_EQ(std::count(buffer.bytes, buffer.bytes + 160, 0), 160);
    }
  }
}

TEST(Heap2, ZeroAndImpossibleSizesTakeNothing) {
  TestArena arena(4096);
  Env empty;
  construct_Env(&empty, nullptr, 100);
  // A size of 0 gives one shared address, even from an arena without memory, and freeing it is
  // accepted.
  EXPECT_NE(Heap2_malloc(&empty, 0), nullptr);
  EXPECT_EQ(Heap2_malloc(&empty, 0), Heap2_malloc(arena, 0));
  EXPECT_EQ(Heap2_free(arena, Heap2_malloc(arena, 0)), RAV_OK);
  EXPECT_EQ(Heap2_malloc(&empty, 1), nullptr);
  // Adding the 8 bytes of bookkeeping makes exactly 2^32, which is 0 in 32 bits.
  EXPECT_EQ(Heap2_malloc(arena, UINT32_MAX - 7), nullptr);
  // 2^30 + 1 elements of four bytes are 2^32 + 4 bytes, which would pass for 4 if cut to 32 bits.
  EXPECT_EQ(allocate<int32_t>(arena, (int64_t{1} << 30) + 1), nullptr);
  EXPECT_EQ(allocate<int32_t>(arena, -1), nullptr);
}

TEST(Heap2, SwappedEnvironmentsServeEachOthersBuffers) {
  Buffer first, second;
  Env a, b;
  construct_Env(&a, &first, sizeof first);
  construct_Env(&b, &second, sizeof second);
  void* const hole = Heap2_malloc(&a, 100);
  void* const kept = Heap2_malloc(&a, 100);
  Heap2_free(&a, hole);
  void* const everything = Heap2_malloc(&b, 4056);

  swap_Env(&a, &b);
  // `a` now manages the second buffer, which one block fills. `b` has the first, where the hole is
  // the most recently freed block.
  EXPECT_EQ(Heap2_malloc(&a, 1), nullptr);
  EXPECT_EQ(Heap2_malloc(&b, 100), hole);
  Heap2_free(&a, everything);
  Heap2_free(&b, hole);
  Heap2_free(&b, kept);
  EXPECT_EQ(destruct_Env(&a) | destruct_Env(&b), RAV_OK);
}

TEST(Heap2, ThreadsShareOneArena) {
  Buffer buffer;
  Env env;
  construct_Env(&env, &buffer, sizeof buffer);
  const auto churn = [&](uint8_t mark) {
    for (int size = 1; size < 300; ++size) {
      auto* const block = static_cast<uint8_t*>(Heap2_malloc(&env, size));
      ASSERT_NE(block, nullptr);
      std::fill_n(block, size, mark);
      ASSERT_GT(Heap2_getUsedSize(&env), 0u);
      // Another thread's mark in here would mean that two blocks overlap.
      ASSERT_EQ(std::count(block, block + size, mark), size);
      Heap2_free(&env, block);
    }
  };
  { const std::jthread one(churn, 1), two(churn, 2), three(churn, 3); }
  // The threads are joined at the brace above, so all their blocks have been returned by now.
  EXPECT_EQ(destruct_Env(&env), RAV_OK);
}

TEST(Heap2DeathTest, MisuseStopsTheProcess) {
  Buffer buffer{};
  Env env;
  construct_Env(&env, &buffer, sizeof buffer);
  auto* const first = static_cast<uint8_t*>(Heap2_malloc(&env, 24));
  auto* const second = static_cast<uint8_t*>(Heap2_malloc(&env, 24));
  EXPECT_DEATH(Heap2_free(&env, first + 4), "");
  // 24 bytes and 8 of bookkeeping fill 32, so this byte is just past the payload. The change
  // happens in the death test's child process, and the parent can go on using the heap.
  EXPECT_DEATH((first[24] ^= 0x10, Heap2_checks(&env)), "");
  Heap2_free(&env, first);
  Heap2_free(&env, second);
  EXPECT_DEATH(Heap2_free(&env, second), "");
  destruct_Env(&env);
  EXPECT_DEATH(Heap2_malloc(&env, 1), "");
}

}  // namespace
}  // namespace qf::test
