/*
 * Hands out nodes of one size from arena blocks, and lets containers share the factory that does
 * so. Each block is cut into nodes that join a free list; a freed node returns to that list, and
 * the blocks go back to the arena only when the factory is set up again or destroyed. A Container
 * refers to a factory, either its own or one lent to it, and a reference count keeps
 * destruct_Factory from emptying a factory in use.
 */
#include "quietframe/foundation/factory.h"

#include <algorithm>
#include <utility>

#include "foundation/math/integer.h"
#include "foundation/memory/allocate.h"
#include "foundation/memory/unaligned.h"

using namespace qf;

/// The head of an arena block; the nodes follow it.
struct FactoryChunk {
  uint8_t* firstNode;
  FactoryChunk* next;
};

namespace {

constexpr int32_t kMinGrowth = 8;

/// Free nodes are linked through their first word.
void pushFree(Factory& factory, void* node) {
  storeUnaligned(node, std::exchange(factory.freeList, node));
}

Status addChunk(Factory& factory, int32_t nodes) {
  const int64_t bytes = int64_t{sizeof(FactoryChunk)} + int64_t{factory.nodeSize} * nodes;
  uint8_t* const block = allocate<uint8_t>(factory.env, bytes);
  if (!block) return RAV_OUT_OF_MEMORY;
  auto* const chunk = reinterpret_cast<FactoryChunk*>(block);
  *chunk = {block + sizeof(FactoryChunk), factory.chunks};
  factory.chunks = chunk;
  factory.capacity += nodes;
  for (int32_t i = 0; i < nodes; ++i) pushFree(factory, chunk->firstNode + i * factory.nodeSize);
  return RAV_OK;
}

void freeChunks(Factory& factory) {
  // `next` lies inside the block, so it is read before the block is freed.
  while (factory.chunks) {
    Heap2_free(factory.env, std::exchange(factory.chunks, factory.chunks->next));
  }
  factory.inUse = factory.capacity = 0;
  factory.freeList = nullptr;
}

}  // namespace

RavStatus construct_Factory(Factory* factory, Env* env) {
  *factory = {};
  factory->env = env;
  return RAV_OK;
}

RavStatus Factory_init(Factory* factory, int32_t growable, int32_t nodeSize, int32_t initialNodes) {
  // Setting up anew frees the blocks, which would pull the memory from under nodes still in use.
  if (factory->inUse > 0) return RAV_INVALID_STATE;
  if (nodeSize < 1 || initialNodes < 0) return RAV_INVALID_ARGUMENT;
  freeChunks(*factory);
  factory->growable = growable;
  // A free node must hold a pointer. With 8-byte pointers, size 1 becomes 8 and size 20 becomes
  // 24.
  factory->nodeSize = saturate<int32_t>(roundUp<int64_t>(nodeSize, sizeof(void*)));
  return initialNodes > 0 ? addChunk(*factory, initialNodes) : RAV_OK;
}

void* Factory_alloc(Factory* factory) {
  if (!factory->freeList && factory->growable) {
    // Doubles the capacity: from nothing to 8, then 16, then 32. A failure shows in the free list,
    // which is still empty.
    addChunk(*factory, std::max(factory->capacity, kMinGrowth));
  }
  if (!factory->freeList) return nullptr;
  ++factory->inUse;
  return std::exchange(factory->freeList, loadUnaligned<void*>(factory->freeList));
}

RavStatus Factory_free(Factory* factory, void* node) {
  if (node) {
    pushFree(*factory, node);
    --factory->inUse;
  }
  return RAV_OK;
}

RavStatus destruct_Factory(Factory* factory) {
  if (factory->references > 0) return RAV_INVALID_STATE;
  freeChunks(*factory);
  return RAV_OK;
}

RavStatus construct_Container(Container* container, Env* env) {
  *container = {nullptr, false, env};
  return RAV_OK;
}

RavStatus Container_init(Container* container, int32_t growable, int32_t nodeSize,
                         int32_t initialNodes) {
  Container_recycle(container);
  // A fixed factory without nodes could never serve one, so the container does without.
  if (!growable && (nodeSize == 0 || initialNodes == 0)) return RAV_OK;
  auto* const factory = allocate<Factory>(container->env, 1);
  if (!factory) return RAV_OUT_OF_MEMORY;
  construct_Factory(factory, container->env);
  Container_setFactory(container, factory);
  // Only now, since Container_setFactory recycles the container and so resets this flag.
  container->ownsFactory = true;
  return Factory_init(factory, growable, nodeSize, initialNodes);
}

RavStatus Container_setFactory(Container* container, Factory* factory) {
  // Recycling first would free a factory of the container's own and then attach it again.
  if (factory == container->factory) return RAV_OK;
  Container_recycle(container);
  if (factory) ++factory->references;
  container->factory = factory;
  return RAV_OK;
}

RavStatus Container_recycle(Container* container) {
  if (Factory* const factory = container->factory) {
    // Dropped first, because destruct_Factory refuses while references remain.
    --factory->references;
    if (container->ownsFactory) {
      destruct_Factory(factory);
      Heap2_free(container->env, factory);
    }
  }
  return construct_Container(container, container->env);
}

RavStatus destruct_Container(Container* container) {
  Container_recycle(container);
  *container = {};
  return RAV_OK;
}
