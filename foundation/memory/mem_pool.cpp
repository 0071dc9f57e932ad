#include <algorithm>

#include "foundation/concurrent/tagged_index.h"
#include "foundation/memory/allocate.h"
#include "foundation/memory/unaligned.h"

using namespace qf;

namespace {

/// A free block holds the index of the next one.
constexpr int32_t kMinBlockSize = sizeof(int32_t);

struct Blocks {
  const MemPool& pool;

  uint8_t* at(int32_t index) const { return pool.buffer + size_t{pool.blockSize} * index; }

  /// ARMv7 cannot divide. The reciprocal falls short by less than the rounding up makes good.
  int32_t indexOf(const void* block) const {
    const auto offset = static_cast<uint32_t>(static_cast<const uint8_t*>(block) - pool.buffer);
    return static_cast<int32_t>((UINT32_MAX + uint64_t{offset} * pool.reciprocal) >> 32);
  }

  /// Another thread may just have popped the block and be writing to it. The head has then changed
  /// too, so what is read here is thrown away.
  __attribute__((no_sanitize("thread"))) int32_t get(int32_t index) const {
    int32_t below;
    __builtin_memcpy(&below, at(index), sizeof below);
    return below;
  }

  void set(int32_t index, int32_t below) const { storeUnaligned(at(index), below); }
};

bool isValidShape(int32_t blockSize, int32_t count) {
  return blockSize >= 1 && tagged::isValidCapacity(count);
}

}  // namespace

int32_t MemPool_getBufferSize(int32_t blockSize, int32_t count) {
  if (!isValidShape(blockSize, count)) return -1;
  return bufferSizeOrRefusal(int64_t{std::max(blockSize, kMinBlockSize)} * count);
}

RavStatus construct_MemPool(MemPool* pool, Env* env) {
  if (!pool) return RAV_INVALID_ARGUMENT;
  *pool = {};
  pool->env = env;
  return RAV_OK;
}

RavStatus MemPool_init(MemPool* pool, int32_t blockSize, int32_t count) {
  if (!isValidShape(blockSize, count)) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(MemPool_recycle(pool));
  pool->buffer = allocate<uint8_t>(pool->env, MemPool_getBufferSize(blockSize, count));
  if (!pool->buffer) return RAV_OUT_OF_MEMORY;
  pool->blockSize = std::max(blockSize, kMinBlockSize);
  pool->reciprocal = UINT32_MAX / pool->blockSize;
  tagged::fill(pool->head, Blocks{*pool}, count);
  return RAV_OK;
}

RavStatus MemPool_recycle(MemPool* pool) {
  if (!pool) return RAV_INVALID_ARGUMENT;
  release(pool->env, pool->buffer);
  return construct_MemPool(pool, pool->env);
}

RavStatus destruct_MemPool(MemPool* pool) {
  RETURN_IF_FAILED(MemPool_recycle(pool));
  *pool = {};
  return RAV_OK;
}

void* MemPool_pop(MemPool* pool) {
  if (!pool || !pool->buffer) return nullptr;
  const Blocks blocks{*pool};
  const int32_t index = tagged::pop(pool->head, blocks);
  return index == tagged::kNone ? nullptr : blocks.at(index);
}

RavStatus MemPool_push(MemPool* pool, void* block) {
  if (!pool || !block) return RAV_INVALID_ARGUMENT;
  if (!pool->buffer) return RAV_INVALID_STATE;
  const Blocks blocks{*pool};
  tagged::push(pool->head, blocks, blocks.indexOf(block));
  return RAV_OK;
}
