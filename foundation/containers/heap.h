// Moving a hole through a binary max-heap until it is where a waiting element belongs. The heap
// says how to `move(to, from)` and how the waiting element compares; ties are its business.
#pragma once

#include <cstdint>

namespace qf {

/// Returns where the hole stopped.
template <class Heap>
int32_t raiseHole(const Heap& heap, int32_t hole) {
  while (hole > 0) {
    const int32_t parent = (hole - 1) / 2;
    if (!heap.belongsAbove(parent)) break;
    heap.move(hole, parent);
    hole = parent;
  }
  return hole;
}

/// Among the first `size` elements. Returns where the hole stopped.
template <class Heap>
int32_t sinkHole(const Heap& heap, int32_t hole, int32_t size) {
  while (hole < size / 2) {
    int32_t child = 2 * hole + 1;
    if (child + 1 < size && heap.prefersRightSiblingOf(child)) ++child;
    if (!heap.belongsBelow(child)) break;
    heap.move(hole, child);
    hole = child;
  }
  return hole;
}

}  // namespace qf
