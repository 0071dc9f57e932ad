/*
 * Puts the sequence containers and the node factory through long runs of random operations beside
 * standard containers as models, then pins single rules with fixed inputs. The fixture supplies
 * the arena, the step count and the random draws, and beginStep decides whether a step adds an
 * element. Allocations can fail on the way, so a model gains an element only when the call
 * succeeded, and the comparison that follows also shows that a refused insertion changed nothing.
 * The contents helpers turn a container into plain values for that comparison.
 */
#include <algorithm>
#include <deque>
#include <vector>

#include "quietframe/foundation/linked_list.h"
#include "quietframe/foundation/set_and_list.h"
#include "tests/foundation/tracked.h"

namespace qf::test {
namespace {

using Sequences = ContainerTest;
using Values = std::vector<int32_t>;

Values contents(const ArrayList& list) {
  Values values;
  for (int i = 0; i < list.size; ++i) values.push_back(valueAt(list.data + i * list.elementSize));
  return values;
}

Values contents(const ArrayDeque& deque) {
  Values values;
  // Head and tail are positions that may run past the capacity; only the slot index wraps. With
  // capacity 4, head 3 and tail 6 the slots read are 3, 0 and 1. An empty deque skips the loop, so
  // a capacity of zero is not used as a divisor.
  for (int i = deque.head; i < deque.tail; ++i) {
    values.push_back(valueAt(deque.data + i % deque.capacity * deque.elementSize));
  }
  return values;
}

Values contents(LinkedList& list) {
  Values values;
  LinkedListIterator iterator;
  LinkedList_first(&list, &iterator);
  while (LinkedListIterator_hasNext(&iterator)) {
    values.push_back(valueAt(LinkedListIterator_next(&iterator)));
  }
  // Stepping past the end has to give null, and the number of nodes walked has to match the stored
  // count, so a broken link shows up in every test that reads the list.
  EXPECT_EQ(LinkedListIterator_next(&iterator), nullptr);
  EXPECT_EQ(std::ssize(values), list.count);
  return values;
}

TEST_F(Sequences, ArrayListAgreesWithAVectorAndSurvivesAFullArena) {
  for (bool tracked : {false, true}) {
    ArrayList list, copy;
    for (ArrayList* each : {&list, &copy}) {
      construct_ArrayList(each, arena, sizeof(Tracked));
      if (tracked) {
        ArrayList_setElementFunc(each, nullptr, Tracked::construct, Tracked::destruct,
                                 Tracked::copy);
      }
    }
    Values model, copied;
    for (int step = 0; step < kSteps; ++step) {
      // An empty model forces an insertion, which keeps the random index of the erase branch
      // within a non-empty range.
      if (beginStep(step) || model.empty()) {
        const Tracked fresh(step);
        // On steps divisible by 3 the source is an element of the list itself. An insertion that
        // moves or shifts the storage must still store the value that element had before the call.
        const void* element = model.empty() || step % 3
                                  ? static_cast<const void*>(&fresh)
                                  : list.data + below(model.size()) * sizeof fresh;
        // Read before the call, because the element may lie in storage that the insertion moves.
        const int32_t value = valueAt(element);
        const int index = step % 2 ? list.size : below(model.size() + 1);
        const RavStatus status =
            step % 2 ? ArrayList_add(&list, element) : ArrayList_insert(&list, index, element);
        // The model has not been updated yet, so equal sizes mean that nothing was inserted.
        // Status and size must tell the same story: out of memory with the old size, or success
        // with a new one.
        EXPECT_EQ(status, std::ssize(model) == list.size ? RAV_OUT_OF_MEMORY : RAV_OK);
        if (status == RAV_OK) model.insert(model.begin() + index, value);
      } else if (step % 16 == 0) {
        // A failed copy must leave the target with its former contents, so the expected values
        // change only on success while the check runs either way.
        if (ArrayList_copy(&copy, &list) == RAV_OK) copied = model;
        ASSERT_EQ(contents(copy), copied);
      } else {
        const int index = below(model.size());
        ASSERT_EQ(ArrayList_erase(&list, index), RAV_OK);
        model.erase(model.begin() + index);
      }
      ASSERT_EQ(contents(list), model);
    }
    destruct_ArrayList(&list);
    destruct_ArrayList(&copy);
  }
}

TEST_F(Sequences, ArrayListFollowsItsCapacityRuleAndRefusesBadRequests) {
  ArrayList list, other;
  construct_ArrayList(&list, arena, 65536 / 8);
  // Pairs of requested size and expected capacity; their order matters, since the result depends
  // on the capacity before. Size 2 keeps the 8 reached by size 5, size 1 then drops it to 4, and
  // size 8 coming from 4 gives 16.
  const int steps[][2] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {2, 8}, {1, 4}, {8, 16}, {0, 4}, {3, 4}};
  for (const auto [size, capacity] : steps) {
    ASSERT_EQ(ArrayList_resize(&list, size), RAV_OK);
    EXPECT_EQ(list.capacity, capacity) << size;
  }
  // With elements of 8192 bytes, 2^18 of them take 2^31 bytes, one more than a signed 32-bit size
  // can hold.
  for (int size : {1 << 18, INT32_MAX}) EXPECT_EQ(ArrayList_resize(&list, size), RAV_OUT_OF_MEMORY);
  EXPECT_EQ(ArrayList_resize(&list, -1), RAV_INVALID_ARGUMENT);
  // The size is 3 here. Index 3 would be a valid place to append, so 4 is the first bad index for
  // an insertion, while for an erase it is already 3.
  for (int index : {-1, 4})
    EXPECT_EQ(ArrayList_insert(&list, index, list.data), RAV_INVALID_ARGUMENT);
  for (int index : {-1, 3}) EXPECT_EQ(ArrayList_erase(&list, index), RAV_INVALID_ARGUMENT);
  // The element sizes agree, so this refusal shows that a matching size alone is not enough for a
  // copy.
  construct_ArrayList(&other, arena, list.elementSize);
  ArrayList_setElementFunc(&other, &other, nullptr, nullptr, nullptr);
  EXPECT_EQ(ArrayList_copy(&list, &other), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(list.size, 3);
  ArrayList_recycle(&list);
}

TEST_F(Sequences, ArrayDequeAgreesWithADequeAndSurvivesAFullArena) {
  for (bool tracked : {false, true}) {
    ArrayDeque deque, copy;
    for (ArrayDeque* each : {&deque, &copy}) {
      construct_ArrayDeque(each, arena, sizeof(Tracked));
      if (tracked) {
        ArrayDeque_setElementFunc(each, nullptr, Tracked::construct, Tracked::destruct,
                                  Tracked::copy);
      }
    }
    std::deque<int32_t> model;
    Values copied;
    for (int step = 0; step < kSteps; ++step) {
      const bool front = below(2);
      if (beginStep(step)) {
        const Tracked fresh(step);
        const void* element = model.empty() || step % 3 ? &fresh : ArrayDeque_getFirst(&deque);
        const int32_t value = valueAt(element);
        if (succeeded((front ? ArrayDeque_addFirst : ArrayDeque_addLast)(&deque, element))) {
          model.insert(front ? model.begin() : model.end(), value);
        }
      } else if (step % 16 == 0) {
        if (succeeded(ArrayDeque_copy(&copy, &deque))) copied = contents(deque);
        ASSERT_EQ(contents(copy), copied);
        // Copying a deque onto itself must succeed and, by the comparison at the end of the step,
        // keep its elements.
        ASSERT_EQ(ArrayDeque_copy(&deque, &deque), RAV_OK);
      } else {
        // Unlike the list test, this branch is also reached with an empty deque: both getters then
        // give null and both pops give RAV_INVALID_STATE.
        const void* const end = (front ? ArrayDeque_getFirst : ArrayDeque_getLast)(&deque);
        ASSERT_EQ(end == nullptr, model.empty());
        const int32_t value = end ? valueAt(end) : 0;
        ASSERT_EQ((front ? ArrayDeque_popFirst : ArrayDeque_popLast)(&deque),
                  end ? RAV_OK : RAV_INVALID_STATE);
        if (end) {
          ASSERT_EQ(value, front ? model.front() : model.back());
          front ? model.pop_front() : model.pop_back();
        } else {
          ArrayDeque_clear(&deque);
        }
      }
      ASSERT_EQ(contents(deque), Values(model.begin(), model.end()));
    }
    destruct_ArrayDeque(&deque);
    destruct_ArrayDeque(&copy);
  }
}

TEST_F(Sequences, LinkedListAgreesWithAVectorAndSurvivesAFullArena) {
  LinkedList list;
  construct_LinkedList(&list, arena, sizeof(Tracked) + 1);  // Leaves the slots unaligned.
  ASSERT_EQ(LinkedList_init(&list), RAV_OK);
  LinkedList_setElementFunc(&list, nullptr, Tracked::construct, Tracked::destruct, Tracked::copy);
  Values model;
  for (int step = 0; step < kSteps; ++step) {
    const int index = below(model.size() + 1);
    const bool onElement = index < list.count;
    LinkedListIterator iterator;
    LinkedList_last(&list, &iterator);
    // From the position LinkedList_last sets, one step forward lands on the first element, so
    // index 0 takes one step and index 2 takes three. An index equal to the count takes none and
    // stays at the end, where an insertion appends and an erase is refused.
    for (int i = 0; onElement && i <= index; ++i) LinkedListIterator_next(&iterator);
    ASSERT_EQ(LinkedListIterator_hasPrev(&iterator), index > 0);
    if (beginStep(step)) {
      const Tracked fresh(step);
      if (succeeded(LinkedList_insert(&list, &iterator, &fresh))) {
        model.insert(model.begin() + index, step);
      }
    } else if (onElement) {
      // The status is not checked, because the element leaves the list even when the erase reports
      // a failure. The model therefore drops it in both cases.
      succeeded(LinkedList_erase(&list, &iterator));
      model.erase(model.begin() + index);
      // After an erase the iterator must go on with the element that followed the erased one, or
      // give null if that was the last.
      const void* const next = LinkedListIterator_next(&iterator);
      ASSERT_TRUE(index < list.count ? valueAt(next) == model[index] : !next);
    } else {
      ASSERT_EQ(LinkedList_erase(&list, &iterator), RAV_INVALID_STATE);
    }
    ASSERT_EQ(contents(list), model);
    ASSERT_EQ(Tracked::alive.size(), model.size());
  }
  destruct_LinkedList(&list);
}

TEST_F(Sequences, LinkedListGrowsPastALostSlotWhileAddingItsOwnElement) {
  LinkedList list;
  construct_LinkedList(&list, arena, sizeof(Tracked));
  ASSERT_EQ(LinkedList_init(&list), RAV_OK);
  LinkedList_setElementFunc(&list, nullptr, Tracked::construct, Tracked::destruct, Tracked::copy);
  for (int32_t value : {1, 2, 3, 4}) {
    const Tracked element(value);
    ASSERT_EQ(LinkedList_add(&list, &element), RAV_OK);
  }
  LinkedListIterator iterator;
  LinkedList_first(&list, &iterator);
  LinkedListIterator_next(&iterator);
  // Makes the erase fail to allocate. The element still goes, but its slot is lost for reuse.
  arena.watch().failAfter(0);
  ASSERT_EQ(LinkedList_erase(&list, &iterator), RAV_OUT_OF_MEMORY);
  arena.watch().stopFailing();

  // The source is the list's own element 2. Three live elements and the lost slot fill four, so
  // this addition needs a fifth slot and has to grow the storage it is reading from.
  ASSERT_EQ(LinkedList_add(&list, LinkedListIterator_next(&iterator)), RAV_OK);
  EXPECT_EQ(list.nodes.capacity, 8);
  EXPECT_EQ(contents(list), (Values{2, 3, 4, 2}));
  EXPECT_EQ(Tracked::alive.size(), 4u);
  destruct_LinkedList(&list);
}

TEST_F(Sequences, LinkedListReusesSlotsAndFinishesAnEraseWhoseDestructFails) {
  LinkedList list;
  construct_LinkedList(&list, arena, sizeof(int32_t));
  Values out(3);
  EXPECT_EQ(LinkedList_add(&list, out.data()), RAV_INVALID_STATE);
  EXPECT_EQ(contents(list), Values{});
  ASSERT_EQ(LinkedList_init(&list), RAV_OK);
  EXPECT_EQ(LinkedList_toArray(&list, out.data()), RAV_INVALID_STATE);
  LinkedList_setElementFunc(
      &list, nullptr, nullptr, [](void*) { return RAV_FAILED; }, nullptr);
  for (int32_t value : {1, 2, 3}) ASSERT_EQ(LinkedList_add(&list, &value), RAV_OK);

  LinkedListIterator iterator;
  LinkedList_first(&list, &iterator);
  LinkedListIterator_next(&iterator);
  // The failing destruct function is reported, yet the erase is completed: the next addition takes
  // the freed slot, and the node storage stays at 3.
  EXPECT_EQ(LinkedList_erase(&list, &iterator), RAV_FAILED);
  ASSERT_EQ(LinkedList_add(&list, LinkedListIterator_next(&iterator)), RAV_OK);
  EXPECT_EQ(list.nodes.size, 3);
  ASSERT_EQ(LinkedList_toArray(&list, out.data()), RAV_OK);
  EXPECT_EQ(out, (Values{2, 3, 2}));

  ASSERT_EQ(LinkedList_clear(&list), RAV_OK);
  EXPECT_EQ(list.destruct, nullptr);
  LinkedList_recycle(&list);
}

TEST_F(Sequences, FactoryHandsOutNodesInItsOrderAndDoublesWhenDry) {
  Factory factory;
  construct_Factory(&factory, arena);
  EXPECT_EQ(Factory_init(&factory, 1, 0, 1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(Factory_init(&factory, 1, 8, -1), RAV_INVALID_ARGUMENT);
  // The product of count and size is 2^32, which does not fit in 32 bits.
  EXPECT_EQ(Factory_init(&factory, 0, 65536, 65536), RAV_OUT_OF_MEMORY);
  ASSERT_EQ(Factory_init(&factory, 0, 13, 3), RAV_OK);
  char* nodes[3];
  for (char*& node : nodes) node = static_cast<char*>(Factory_alloc(&factory));
  // Nodes are handed out from the highest address down. A size of 13 is rounded up to 16, so the
  // first and third lie 32 bytes apart.
  EXPECT_EQ(nodes[0] - nodes[2], 2 * 16);
  EXPECT_EQ(Factory_alloc(&factory), nullptr);
  EXPECT_EQ(Factory_init(&factory, 1, 8, 0), RAV_INVALID_STATE);
  for (char* node : nodes) Factory_free(&factory, node);
  // The node freed last comes out first. It has to go back before the next Factory_init, which is
  // refused while nodes are out.
  EXPECT_EQ(Factory_alloc(&factory), nodes[2]);
  Factory_free(&factory, nodes[2]);

  ASSERT_EQ(Factory_init(&factory, 1, 1, 0), RAV_OK);
  for (int taken = 1; taken <= 33; ++taken) {
    ASSERT_NE(Factory_alloc(&factory), nullptr);
    // With 1 as the second argument the factory doubles when dry: the 9th node brings 16, the 17th
    // 32 and the 33rd 64.
    EXPECT_EQ(factory.capacity, taken <= 8 ? 8 : taken <= 16 ? 16 : taken <= 32 ? 32 : 64);
  }
  EXPECT_EQ(destruct_Factory(&factory), RAV_OK);
}

TEST_F(Sequences, ContainerKeepsItsOwnFactoryWhenGivenItAgain) {
  Container container;
  construct_Container(&container, arena);
  ASSERT_EQ(Container_init(&container, 0, 8, 1), RAV_OK);
  // Setting the factory the container already owns must neither release it nor give up ownership.
  ASSERT_EQ(Container_setFactory(&container, container.factory), RAV_OK);
  ASSERT_TRUE(container.ownsFactory);
  EXPECT_NE(Factory_alloc(container.factory), nullptr);
  destruct_Container(&container);
}

TEST_F(Sequences, ListAgreesWithAVectorOnASharedFactory) {
  Factory factory;
  construct_ListFactory(&factory, arena);
  ASSERT_EQ(Factory_init(&factory, 1, sizeof(ListNode), 0), RAV_OK);
  List list, other;
  for (List* each : {&list, &other}) {
    construct_List(each, arena);
    EXPECT_EQ(List_insert(each, 1, nullptr), nullptr);
    Container_setFactory(&each->container, &factory);
  }
  std::vector<ListNode*> model;
  for (int step = 0; step < kSteps; ++step) {
    const int value = below(40);
    const auto found = std::ranges::find(model, value, &ListNode::value);
    ListNode* const node = List_find(&list, value);
    ASSERT_EQ(node, found == model.end() ? nullptr : *found);
    if (beginStep(step)) {
      // The new node goes in front of the found one, or at the end when node is null, which is
      // where found points in the model too. Only 40 values occur, so duplicates are common and
      // the first match must win.
      ListNode* const added = List_insert(&list, below(40), node);
      ASSERT_EQ(!added, arena.watch().hasFailed());
      if (added) model.insert(found, added);
    } else if (node) {
      List_erase(&list, node);
      model.erase(found);
    }
  }
  List_swap(&list, &other);
  EXPECT_EQ(list.head, nullptr);
  ASSERT_EQ(other.count, std::ssize(model));
  const ListNode* node = other.tail;
  // Walks backwards from the tail, since the searches above do not show whether the previous links
  // are right.
  for (; !model.empty(); model.pop_back(), node = node->previous) ASSERT_EQ(node, model.back());
  EXPECT_EQ(node, nullptr);

  destruct_List(&list);
  // Refused while the other list still uses the shared factory; both lists have to go first.
  EXPECT_EQ(destruct_Factory(&factory), RAV_INVALID_STATE);
  destruct_List(&other);
  EXPECT_EQ(factory.inUse, 0);
  EXPECT_EQ(destruct_Factory(&factory), RAV_OK);
}

}  // namespace
}  // namespace qf::test
