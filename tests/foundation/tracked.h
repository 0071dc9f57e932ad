// What the container tests share: elements that know whether they are alive, and a hostile arena.
#pragma once

#include <set>

#include <gtest/gtest.h>

#include "foundation/memory/unaligned.h"
#include "quietframe/foundation/element.h"
#include "tests/support/arena.h"
#include "tests/support/random.h"

namespace qf::test {

inline int32_t valueAt(const void* element) { return loadUnaligned<int32_t>(element); }

/// An int32_t element. Its functions fail the test unless each address is constructed once, used
/// only while it is alive, and destructed once.
struct Tracked {
  static constexpr int32_t kDead = 0x0DEAD000;
  static inline std::set<const void*> alive;

  static RavStatus construct(void* element, void* context) {
    EXPECT_NE(context, nullptr);
    EXPECT_TRUE(alive.insert(element).second) << "constructed twice";
    return RAV_OK;
  }

  static RavStatus destruct(void* element) {
    EXPECT_EQ(alive.erase(element), 1u) << "destructed while not alive";
    storeUnaligned(element, kDead);
    return RAV_OK;
  }

  static RavStatus copy(void* to, const void* from) {
    EXPECT_TRUE(to != from && alive.contains(to) && alive.contains(from));
    storeUnaligned(to, valueAt(from));
    return RAV_OK;
  }

  explicit Tracked(int32_t initial = 0) : value(initial) { construct(this, this); }
  Tracked(const Tracked&) = delete;
  ~Tracked() { destruct(this); }

  int32_t value;
};

/// Drives a container at random, and refuses every third step its first allocation.
class ContainerTest : public testing::Test {
 protected:
  static constexpr int kSteps = 1500;

  ~ContainerTest() override { EXPECT_TRUE(Tracked::alive.empty()); }

  /// Whether this step should add. Sizes swell and drain, so storage both grows and shrinks.
  bool beginStep(int step) {
    arena.watch().failAfter(random.between(0, 2) == 0 ? 0 : -1);
    return random.between(0, 9) < (step / 150 % 2 == 0 ? 8 : 2);
  }

  /// For an operation that must fail exactly when it was refused memory.
  bool succeeded(RavStatus status) {
    EXPECT_EQ(status, arena.watch().hasFailed() ? RAV_OUT_OF_MEMORY : RAV_OK);
    return status == RAV_OK;
  }

  int below(size_t count) { return random.between(0, static_cast<int>(count) - 1); }

  TestArena arena{1 << 20};
  Random random;
};

}  // namespace qf::test
