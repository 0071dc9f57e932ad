// Links for lock-free structures: an index into an array and a count of changes, in one word. The
// count makes a compare-and-swap fail when the index has been taken away and has come back.
#pragma once

#include <cstdint>

#include "foundation/concurrent/atomic.h"
#include "quietframe/foundation/lock_free.h"

namespace qf::tagged {

constexpr int32_t kNone = -1;
constexpr int kCounterBits = 12;
constexpr uint32_t kCounterMask = (1u << kCounterBits) - 1;

constexpr bool isValidCapacity(int32_t capacity) {
  return capacity >= 1 && capacity <= RAV_LOCK_FREE_MAX_CAPACITY;
}

constexpr uint32_t make(int32_t index, uint32_t counter) {
  return static_cast<uint32_t>(index) << kCounterBits | (counter & kCounterMask);
}

constexpr int32_t indexOf(uint32_t word) { return static_cast<int32_t>(word) >> kCounterBits; }

/// Points `word` at `index`, unless it has changed since it was `seen`.
inline bool swing(uint32_t& word, uint32_t seen, int32_t index) {
  return atomically(word).compare_exchange_strong(seen, make(index, seen + 1));
}

// A stack of indices. `links` has get(index) and set(index, below).

template <class Links>
void push(uint32_t& head, const Links& links, int32_t index) {
  for (;;) {
    const uint32_t top = atomicLoad(head);
    links.set(index, indexOf(top));
    if (swing(head, top, index)) return;
  }
}

/// kNone when the stack is empty.
template <class Links>
int32_t pop(uint32_t& head, const Links& links) {
  for (;;) {
    const uint32_t top = atomicLoad(head);
    const int32_t index = indexOf(top);
    if (index == kNone || swing(head, top, links.get(index))) return index;
  }
}

/// Makes a stack of the indices below `count`, with 0 on top.
template <class Links>
void fill(uint32_t& head, const Links& links, int32_t count) {
  head = make(kNone, 0);
  for (int32_t index = count - 1; index >= 0; --index) push(head, links, index);
}

}  // namespace qf::tagged
