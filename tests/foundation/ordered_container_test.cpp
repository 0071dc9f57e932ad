/*
 * Checks red-black trees, a height-balanced set and binary heaps by driving them through long
 * mixes of adds and removes beside a standard container that serves as the model. In those loops
 * beginStep chooses between adding and removing, and the model takes in a new element only when
 * the container reports success, so a failed add must leave no trace. After a step the contents
 * are compared, and blackHeight, balancedHeight or std::is_heap judge the structure where a test
 * asks for it. Shorter tests fix the exact outcome of ties, failing callbacks and refused
 * allocations.
 */
#include <algorithm>
#include <map>
#include <vector>

#include "quietframe/foundation/priority_queue.h"
#include "quietframe/foundation/set_and_list.h"
#include "quietframe/foundation/tree.h"
#include "tests/foundation/tracked.h"

namespace qf::test {
namespace {

using Ordered = ContainerTest;

/// Spread over all of int32_t, where a comparison by subtraction would wrap.
int32_t wideKey(int index) { return static_cast<int32_t>(index * 0x9E3779B9u); }

// Puts the larger value first: for 5 and 3 it gives 0 - 1 = -1. Comparing instead of subtracting
// keeps keys at both ends of int32_t in order.
int32_t descending(const void* a, const void* b) {
  return (valueAt(a) < valueAt(b)) - (valueAt(a) > valueAt(b));
}

/// The black nodes on every path down, or -1 when a link or a colour breaks the rules.
int blackHeight(const RedBlackTreeNode* node, const RedBlackTreeNode* parent = nullptr) {
  if (!node) return 0;
  // A red node needs a black parent, so a red root fails as well.
  if (node->parent != parent || (node->red && (!parent || parent->red))) return -1;
  const int left = blackHeight(node->left, node);
  // A right side of -1 differs from a valid left side, so one comparison catches both a broken
  // subtree and unequal heights. A black root over two red leaves gives 0 + 1 = 1.
  return left < 0 || left != blackHeight(node->right, node) ? -1 : left + !node->red;
}

TEST_F(Ordered, TreeSetKeepsItsOrderItsColoursAndItsElementsInPlace) {
  TreeSet set;
  construct_TreeSet(&set, arena, sizeof(Tracked));
  TreeSet_setElementFunc(&set, nullptr, Tracked::construct, Tracked::destruct, Tracked::copy,
                         nullptr);
  // Maps each value to the address of its element, so the walk below also notices an element that
  // moved while others came and went.
  std::map<int32_t, void*> model;
  for (int step = 0; step < 2 * kSteps; ++step) {
    const Tracked key(wideKey(below(120)));
    ASSERT_EQ(TreeSet_contains(&set, &key), model.contains(key.value));
    if (!beginStep(step)) {
      ASSERT_EQ(TreeSet_remove(&set, &key), model.erase(key.value) ? RAV_OK : RAV_INVALID_ARGUMENT);
    } else if (succeeded(TreeSet_add(&set, &key))) {
      // emplace leaves an existing entry alone, so adding a key twice must keep the element at its
      // first address.
      model.emplace(key.value, RedBlackTree_get(&set.tree, &key));
    }
    ASSERT_GE(blackHeight(set.tree.root), 0);
    ASSERT_EQ(set.tree.count, std::ssize(model));
    TreeSetIterator iterator;
    TreeSet_iterator(&set, &iterator);
    for (const auto& [value, address] : model) {
      ASSERT_TRUE(TreeSetIterator_next(&iterator) == address && valueAt(address) == value);
    }
    // Without this a surplus element at the end of the walk would go unnoticed.
    ASSERT_FALSE(TreeSetIterator_hasNext(&iterator));
  }
  EXPECT_EQ(destruct_TreeSet(&set), RAV_OK);
}

TEST_F(Ordered, TreeComparesShortKeysZeroExtendedAndReportsFailingFunctions) {
  RedBlackTree tree, copy;
  construct_RedBlackTree(&tree, arena, 1);
  // Constructed for elements of 100 bytes, but the copy below has to take over the element size of
  // its source, 1.
  construct_RedBlackTree(&copy, arena, 100);
  // The second 200 is accepted but adds nothing, as the three deletions at the end empty the copy.
  // The order 3, 100, 200 shows that a byte of 200 is not read as negative.
  for (uint8_t key : {200, 3, 200, 100}) ASSERT_EQ(RedBlackTree_insert(&tree, &key, 1), RAV_OK);
  RedBlackTree_setElementFunc(
      &tree, nullptr, nullptr, [](void*) { return RAV_FAILED; }, nullptr, nullptr);
  // Copying a tree onto itself reports success although the destruct function would fail for any
  // element it was called on.
  ASSERT_EQ(RedBlackTree_copy(&tree, &tree), RAV_OK);
  ASSERT_EQ(RedBlackTree_copy(&copy, &tree), RAV_OK);
  // The source goes before the copy is read, so the copy must have elements of its own.
  EXPECT_EQ(destruct_RedBlackTree(&tree), RAV_FAILED);
  for (uint8_t key : {3, 100, 200}) {
    RedBlackTreeIterator iterator;
    RedBlackTree_iterator(&copy, &iterator);
    // The element lies directly behind its node, hence the + 1 on the node pointer.
    EXPECT_EQ(loadUnaligned<uint8_t>(RedBlackTreeIterator_next(&iterator) + 1), key);
    // The copy also took over the failing destruct function. Its error is reported, yet the
    // element is gone, which the count of 0 confirms.
    EXPECT_EQ(RedBlackTree_delete(&copy, &key), RAV_FAILED);
  }
  EXPECT_EQ(copy.count, 0);
}

TEST_F(Ordered, TreeMapAgreesWithAMapAndItsCopyOutlivesIt) {
  TreeMap map, copy, narrower;
  construct_TreeMap(&map, arena, sizeof(Tracked), sizeof(Tracked));
  construct_TreeMap(&copy, arena, sizeof(Tracked), sizeof(Tracked));
  // Its values have one byte, so a copy from `map` into it has to be refused.
  construct_TreeMap(&narrower, arena, sizeof(Tracked), 1);
  TreeMap_setKeyFunc(&map, nullptr, Tracked::construct, Tracked::destruct, Tracked::copy,
                     descending);
  TreeMap_setValueFunc(&map, nullptr, Tracked::construct, Tracked::destruct, Tracked::copy);
  arena.expectToSurviveEachFailedAllocation([&] { return TreeMap_init(&map); });
  ASSERT_EQ(TreeMap_init(&map), RAV_OK);

  // std::greater matches the `descending` function given to the map, so both are walked in the
  // same order.
  std::map<int32_t, int32_t, std::greater<>> model;
  for (int step = 0; step < kSteps + 100; ++step) {
    const Tracked key(below(60)), value(step);
    const void* const found = TreeMap_get(&map, &key);
    // Stored values are step numbers from 0 up, so -1 can stand for a key that is absent on either
    // side.
    ASSERT_EQ(found ? valueAt(found) : -1, model.contains(key.value) ? model[key.value] : -1);
    if (!beginStep(step)) {
      ASSERT_EQ(TreeMap_remove(&map, &key), model.erase(key.value) ? RAV_OK : RAV_INVALID_ARGUMENT);
    } else if (succeeded(TreeMap_put(&map, &key, &value))) {
      model[key.value] = step;
    }
  }
  EXPECT_EQ(TreeMap_copy(&map, &narrower), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(TreeMap_copy(&map, &map), RAV_OK);
  arena.expectToSurviveEachFailedAllocation([&] { return TreeMap_copy(&copy, &map); });
  destruct_TreeMap(&map);

  // The copy must be a valid tree, and above 1 means that more than a single black level was
  // copied.
  EXPECT_GT(blackHeight(copy.tree.root), 1);
  TreeMapIterator iterator;
  TreeMap_iterator(&copy, &iterator);
  void *key, *value;
  for (const auto& entry : model) {
    ASSERT_EQ(TreeMapIterator_next(&iterator, &key, &value), RAV_OK);
    EXPECT_EQ(valueAt(key), entry.first);
    EXPECT_EQ(valueAt(value), entry.second);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(value) % sizeof(void*), 0u);
    // A lookup with the copy's own key must lead to the very value that the iterator handed out.
    EXPECT_EQ(TreeMap_get(&copy, key), value);
  }
  EXPECT_EQ(TreeMapIterator_next(&iterator, &key, &value), RAV_INVALID_STATE);
  // Past the end both pointers are set to null instead of keeping the last entry.
  EXPECT_TRUE(!key && !value);
  destruct_TreeMap(&copy);
}

TEST_F(Ordered, TreeMapReportsFailingFunctionsAndStillFreesEverything) {
  TreeMap map;
  construct_TreeMap(&map, arena, sizeof(int32_t), sizeof(int32_t));
  // Fails for the caller's key alone, so only on the way into a scratch entry.
  static constexpr int32_t kKey = 7;
  // Copies first and then reports failure for the address of kKey alone. The static constant needs
  // no capture, which lets the lambda pass as a plain function pointer.
  const auto copyKey = [](void* to, const void* from) {
    storeUnaligned(to, valueAt(from));
    return from == &kKey ? RAV_FAILED : RAV_OK;
  };
  TreeMap_setKeyFunc(&map, nullptr, nullptr, nullptr, copyKey, nullptr);
  EXPECT_EQ(TreeMap_put(&map, &kKey, &kKey), RAV_FAILED);
  // The failure is reported, but the entry is in the map all the same. The removal below likewise
  // reports it and still removes.
  EXPECT_EQ(map.tree.count, 1);
  EXPECT_EQ(TreeMap_remove(&map, &kKey), RAV_FAILED);
  EXPECT_EQ(map.tree.count, 0);

  const int32_t other = 8;
  ASSERT_EQ(TreeMap_put(&map, &other, &other), RAV_OK);
  // Set only after the put, so the failure arises when the map is destructed. All memory must be
  // given back even then.
  TreeMap_setValueFunc(
      &map, nullptr, nullptr, [](void*) { return RAV_FAILED; }, nullptr);
  EXPECT_EQ(destruct_TreeMap(&map), RAV_FAILED);
  EXPECT_EQ(arena.used(), 0u);
}

int32_t ascending(intptr_t a, intptr_t b) { return (a > b) - (a < b); }

/// The true height, or -1 when a stored one is wrong or a node is out of balance.
int balancedHeight(const SetNode* node) {
  if (!node) return 0;
  const int left = balancedHeight(node->left), right = balancedHeight(node->right);
  // The signs are tested on their own because heights of -1 and 0 differ by just one and would
  // pass as balanced.
  const bool sound = left >= 0 && right >= 0 && std::abs(left - right) <= 1;
  return sound && node->height == 1 + std::max(left, right) ? node->height : -1;
}

TEST_F(Ordered, SetStaysBalancedWhileItGrowsAndOrderedThroughout) {
  Set set;
  construct_Set(&set, arena);
  set.compare = ascending;
  ASSERT_EQ(Container_init(&set.container, 0, sizeof(SetNode), 0), RAV_OK);
  EXPECT_EQ(set.container.factory, nullptr);
  // Nodes of ListNode's size cannot hold a SetNode, so the insert must refuse them instead of
  // writing past their end.
  ASSERT_EQ(Container_init(&set.container, 1, sizeof(ListNode), 4), RAV_OK);
  EXPECT_EQ(Set_insert(&set, 1), nullptr) << "the nodes are too small";
  ASSERT_EQ(Container_init(&set.container, 1, sizeof(SetNode), 0), RAV_OK);
  for (int value = 1; value <= 7; ++value) Set_insert(&set, value);
  // Seven rising values would make a chain of height 7 without rotations. Balanced, they form a
  // full tree with 4 at the root and height 3.
  EXPECT_EQ(set.root->value, 4);
  EXPECT_EQ(balancedHeight(set.root), 3);
  for (int i = 0; i < 100; ++i) {
    Set_insert(&set, below(1000));
    ASSERT_GT(balancedHeight(set.root), 0);
  }
  Set_clear(&set);

  std::map<intptr_t, SetNode*> model;
  for (int step = 0; step < 2 * kSteps; ++step) {
    // Keys run from -100 to 99 units of INTPTR_MAX / 128, so two of them can be 199 units apart,
    // where a subtraction overflows.
    const intptr_t value = INTPTR_MAX / 128 * (below(200) - 100);
    SetNode* const found = Set_find(&set, value);
    // From here on order, node identity and count are checked after each step, but not the
    // heights.
    ASSERT_EQ(found != nullptr, model.contains(value));
    if (beginStep(step)) {
      if (SetNode* const node = Set_insert(&set, value)) model.emplace(value, node);
    } else if (model.erase(value)) {
      Set_erase(&set, found);
    }
    const SetNode* node = Set_getFront(&set);
    for (const auto& entry : model) {
      ASSERT_TRUE(node == entry.second && node->value == entry.first);
      node = SetIterator_getNext(node);
    }
    // The walk must end in null exactly where the model ends.
    ASSERT_TRUE(!node && set.count == std::ssize(model));
  }
  destruct_Set(&set);
}

TEST_F(Ordered, SetRotatesTwiceOnTheRightAndOnceOnTheLeftBetweenEqualGrandchildren) {
  Set set;
  construct_Set(&set, arena);
  set.compare = ascending;
  ASSERT_EQ(Container_init(&set.container, 1, sizeof(SetNode), 0), RAV_OK);
  for (int sign : {1, -1}) {
    for (int value : {2, 1, 4, 3, 5}) Set_insert(&set, sign * value);
    // Leaves 2 above 4 with children 3 and 5. The positive run must rotate twice and end with 3 on
    // top, where one rotation would give 4. The mirrored run, -2 above -4, rotates once and ends
    // with -4.
    Set_erase(&set, Set_find(&set, sign));
    EXPECT_EQ(set.root->value, sign > 0 ? 3 : -4);
    Set_clear(&set);
  }
  destruct_Set(&set);
}

TEST_F(Ordered, PriorityQueueKeepsAnEqualParentAndPromotesAnEqualRightChild) {
  const int32_t elements[][2] = {{9, 0}, {5, 1}, {5, 2}, {1, 3}, {9, 4}};  // Priority and name.
  PriorityQueue queue;
  construct_PriorityQueue(&queue, arena, sizeof elements[0]);
  for (const auto& element : elements) ASSERT_EQ(PriorityQueue_add(&queue, element), RAV_OK);
  // Name 4 rises past 1 but stops below 0, its equal. After 0 and 4 are popped, 3 lands on top of
  // 1 and 2, both of priority 5, and the right child, 2, moves up.
  for (int32_t name : {0, 4, 2, 1, 3}) {
    EXPECT_EQ(static_cast<const int32_t*>(PriorityQueue_front(&queue))[1], name);
    ASSERT_EQ(PriorityQueue_pop(&queue), RAV_OK);
  }
  destruct_PriorityQueue(&queue);
}

TEST_F(Ordered, PriorityQueuePopsInOrderAndSurvivesAFullArena) {
  for (bool custom : {false, true}) {
    PriorityQueue queue;
    construct_PriorityQueue(&queue, arena, sizeof(Tracked));
    if (custom) {
      PriorityQueue_setElementFunc(&queue, nullptr, Tracked::construct, Tracked::destruct,
                                   Tracked::copy, descending);
    }
    std::multiset<int32_t> model;
    for (int step = 0; step < kSteps; ++step) {
      if (beginStep(step)) {
        const Tracked fresh(wideKey(below(50)));
        // Every fourth step, unless the queue is empty, adds the queue's own front, so the source
        // may lie in the very storage that the add has to enlarge.
        const void* element = model.empty() || step % 4 ? &fresh : PriorityQueue_front(&queue);
        // Read before the add, after which the pointer into the queue may no longer hold.
        const int32_t value = valueAt(element);
        if (PriorityQueue_add(&queue, element) == RAV_OK) model.insert(value);
      } else if (model.empty()) {
        ASSERT_EQ(PriorityQueue_pop(&queue), RAV_INVALID_STATE);
      } else {
        // The custom order puts the smallest value on top, the default one the largest.
        const auto top = custom ? model.begin() : std::prev(model.end());
        ASSERT_EQ(valueAt(PriorityQueue_front(&queue)), *top);
        ASSERT_EQ(PriorityQueue_pop(&queue), RAV_OK);
        model.erase(top);
      }
      ASSERT_EQ(queue.list.size, std::ssize(model));
    }
    destruct_PriorityQueue(&queue);
  }
}

TEST_F(Ordered, IntegerQueueStaysAHeapWhateverIsRemoved) {
  PriorityQueueInt64 queue;
  construct_PriorityQueueInt64(&queue, arena);
  std::multiset<int64_t> model;
  for (int step = 0; step < 2 * kSteps; ++step) {
    // Multiples of 2^40 have only zeros in their low 32 bits, so values cut to 32 bits would all
    // look equal. No multiple is -1, the answer of an empty queue.
    const int64_t value = (below(50) - 25) * (int64_t{1} << 40);
    if (beginStep(step)) {
      if (succeeded(PriorityQueueInt64_add(&queue, value))) model.insert(value);
    } else if (step % 3) {
      // extract with a value takes out one of several equal entries, as removeX must.
      ASSERT_EQ(PriorityQueueInt64_removeX(&queue, value),
                model.extract(value) ? RAV_OK : RAV_NOT_FOUND);
    } else {
      ASSERT_EQ(PriorityQueueInt64_remove(&queue),
                model.empty() ? -1 : model.extract(std::prev(model.end())).value());
    }
    ASSERT_EQ(queue.size, std::ssize(model));
    ASSERT_TRUE(std::is_heap(queue.data, queue.data + queue.size));
  }
  destruct_PriorityQueueInt64(&queue);
}

TEST_F(Ordered, IntegerQueueGrowsInStepsAndKeepsItsValuesWhenItCannot) {
  PriorityQueueInt32 queue;
  construct_PriorityQueueInt32(&queue, arena);
  for (int value = 0; value < 4096; ++value) PriorityQueueInt32_add(&queue, value);
  // Counted in 32 bits, the bytes for this capacity would wrap around to 4, so the size has to be
  // checked before it is used.
  EXPECT_EQ(PriorityQueueInt32_setCapacity(&queue, (1 << 30) + 1), RAV_OUT_OF_MEMORY);
  EXPECT_EQ(PriorityQueueInt32_setCapacity(&queue, 1), RAV_OK);
  // The queue is full at 4096, so this add must allocate. An add that fails must leave the values
  // as they were, or the countdown below would meet a gap or a repeat.
  arena.expectToSurviveEachFailedAllocation([&] { return PriorityQueueInt32_add(&queue, 4096); });
  EXPECT_EQ(queue.capacity, 8192);
  // The last turn expects -1 from the queue, by then empty.
  for (int value = 4096; value >= -1; --value) ASSERT_EQ(PriorityQueueInt32_remove(&queue), value);
  EXPECT_EQ(PriorityQueueInt32_removeX(nullptr, 0), RAV_INVALID_ARGUMENT);
  PriorityQueueInt32_clear(&queue);
}

}  // namespace
}  // namespace qf::test
