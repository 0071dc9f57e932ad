// A block starts with two 32-bit words: a copy of the previous block's size word (that block's
// footer), and its own size word, whose bit 0 is set while it is in use. The payload follows,
// aligned to 16. A free block keeps its two list links in the first words of its payload. The list
// is a ring through a sentinel, which is the pair freeHead, freeTail in the record.
#include <time.h>

#include <algorithm>
#include <utility>

#include "foundation/concurrent/atomic.h"
#include "foundation/memory/unaligned.h"
#include "quietframe/foundation/env.h"

using namespace qf;

namespace {

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kAlignment = 16;
constexpr uint32_t kInUse = 1;

alignas(kAlignment) constexpr uint32_t kZeroSizeBlock = 0;

uint8_t* zeroSizeAddress() {
  return reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(&kZeroSizeBlock));
}

uintptr_t addressOf(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

[[noreturn]] void Heap2_abort() { __builtin_trap(); }

void require(bool rule) {
  if (!rule) Heap2_abort();
}

struct Block {
  uint8_t* header;

  static Block ofPayload(uint8_t* payload) { return {payload - kHeaderSize}; }

  uint8_t* payload() const { return header + kHeaderSize; }
  uint32_t sizeWord() const { return loadUnaligned<uint32_t>(header + 4); }
  uint32_t previousSizeWord() const { return loadUnaligned<uint32_t>(header); }
  uint32_t size() const { return sizeWord() & ~kInUse; }
  bool inUse() const { return sizeWord() & kInUse; }
  Block following() const { return {header + size()}; }

  void setTags(uint32_t size, uint32_t inUse) const {
    storeUnaligned(header + 4, size | inUse);
    storeUnaligned(header + size, size | inUse);
  }
};

void checkBlock(const Heap2& heap, Block block) {
  const uintptr_t header = addressOf(block.header);
  require((header + kHeaderSize) % kAlignment == 0);
  require(header >= addressOf(heap.start) && header < addressOf(heap.end));
  require(block.size() >= kAlignment && block.size() % kAlignment == 0);
  require(block.size() <= addressOf(heap.end) - header);
  require(block.following().previousSizeWord() == block.sizeWord());
}

/// The ring of free blocks. A node is the payload of a free block, or the sentinel.
class FreeList {
 public:
  enum Link { kNext, kPrevious };

  explicit FreeList(Heap2& heap) : heap_(heap) {}

  uint8_t* sentinel() const { return reinterpret_cast<uint8_t*>(&heap_.freeHead); }

  uint8_t* link(uint8_t* node, Link which) const {
    if (node == sentinel()) return which == kNext ? heap_.freeHead : heap_.freeTail;
    return decode(loadUnaligned<uint32_t>(node + 4 * which));
  }

  void setLink(uint8_t* node, Link which, uint8_t* target) const {
    if (node == sentinel()) {
      (which == kNext ? heap_.freeHead : heap_.freeTail) = target;
    } else {
      storeUnaligned(node + 4 * which, encode(target));
    }
  }

  void clear() const { heap_.freeHead = heap_.freeTail = sentinel(); }

  void pushFront(Block block) const {
    uint8_t* const first = heap_.freeHead;
    join(block.payload(), first);
    join(sentinel(), block.payload());
  }

  void unlink(Block block) const {
    join(link(block.payload(), kPrevious), link(block.payload(), kNext));
  }

  void checkNode(Block block) const {
    checkBlock(heap_, block);
    for (Link which : {kNext, kPrevious}) {
      uint8_t* const neighbour = link(block.payload(), which);
      require(neighbour == sentinel() || isPayload(neighbour));
      require(link(neighbour, which == kNext ? kPrevious : kNext) == block.payload());
    }
  }

  /// The first free block that `accept` takes, or one with a null header. Tests each on the way.
  template <class Accept>
  Block find(Accept accept) const {
    for (uint8_t* node = heap_.freeHead; node != sentinel(); node = link(node, kNext)) {
      require(isPayload(node));
      const Block block = Block::ofPayload(node);
      checkNode(block);
      if (accept(block)) return block;
    }
    return {nullptr};
  }

  /// Closes the ring again after the record was moved here from `formerSentinel`.
  void adoptFrom(const uint8_t* formerSentinel) const {
    if (heap_.freeHead == formerSentinel) return clear();
    if (!heap_.start) return;  // a destructed arena has no ring
    setLink(heap_.freeHead, kPrevious, sentinel());
    setLink(heap_.freeTail, kNext, sentinel());
  }

 private:
  // Links are 32 bits wide everywhere: addresses where they fit, else offsets from the start.
  static constexpr bool kLinksAreAddresses = sizeof(void*) == sizeof(uint32_t);

  uint32_t encode(uint8_t* node) const {
    if (kLinksAreAddresses) return static_cast<uint32_t>(addressOf(node));
    return node == sentinel() ? 0 : static_cast<uint32_t>(node - heap_.start);
  }

  uint8_t* decode(uint32_t word) const {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the word is an address
    if (kLinksAreAddresses) return reinterpret_cast<uint8_t*>(uintptr_t{word});
    return word == 0 ? sentinel() : heap_.start + word;
  }

  bool isPayload(const uint8_t* node) const {
    const uintptr_t header = addressOf(node) - kHeaderSize;
    return addressOf(node) % kAlignment == 0 && header >= addressOf(heap_.start) &&
           header < addressOf(heap_.end);
  }

  void join(uint8_t* front, uint8_t* back) const {
    setLink(front, kNext, back);
    setLink(back, kPrevious, front);
  }

  Heap2& heap_;
};

/// Tests the whole arena, and says whether any block is in use.
bool checkAllBlocks(Heap2& heap) {
  bool anyInUse = false;
  for (Block block{heap.start}; block.header != heap.end; block = block.following()) {
    checkBlock(heap, block);
    if (block.inUse()) {
      anyInUse = true;
    } else {
      require(FreeList(heap).find([&](Block free) { return free.header == block.header; }).header);
    }
  }
  return anyInUse;
}

/// The counters are read without the lock.
void setUsed(Heap2& heap, uint32_t used) {
  atomically(heap.used).store(used, std::memory_order_relaxed);
  if (used > heap.peak) atomically(heap.peak).store(used, std::memory_order_relaxed);
}

}  // namespace

RavStatus construct_Heap2(Heap2* heap, void* buffer, uint32_t size) {
  *heap = {};
  const SpinGuard guard(heap->lock);
  const FreeList freeList(*heap);
  freeList.clear();

  constexpr uint64_t kAlignDown = ~uint64_t{kAlignment - 1};
  const uint64_t base = addressOf(buffer);
  const uint64_t firstPayload = (base + kHeaderSize + kAlignment - 1) & kAlignDown;
  const uint64_t endPayload = (base + size - kHeaderSize) & kAlignDown;
  if (!buffer || size < kHeaderSize || firstPayload >= endPayload) return RAV_OK;

  heap->start = static_cast<uint8_t*>(buffer) + (firstPayload - base - kHeaderSize);
  heap->end = heap->start + (endPayload - firstPayload);
  // Both ends look like blocks in use, so nothing merges past them.
  storeUnaligned(heap->start, kInUse);
  storeUnaligned(heap->end + 4, kInUse);
  const Block everything{heap->start};
  everything.setTags(static_cast<uint32_t>(endPayload - firstPayload), 0);
  freeList.pushFront(everything);
  return RAV_OK;
}

RavStatus destruct_Heap2(Heap2* heap) {
  const SpinGuard guard(heap->lock);
  const bool leaked = checkAllBlocks(*heap);
  heap->start = heap->end = heap->freeTail = nullptr;
  heap->used = heap->peak = 0;
  heap->freeHead = zeroSizeAddress();  // no node of this arena, so any later use traps
  return leaked ? RAV_INVALID_STATE : RAV_OK;
}

void* Heap2_malloc(Heap2* heap, uint32_t size) {
  if (size == 0) return zeroSizeAddress();
  if (size > UINT32_MAX - (kHeaderSize + kAlignment - 1)) return nullptr;
  const uint32_t need = (size + kHeaderSize + kAlignment - 1) & ~(kAlignment - 1);

  const SpinGuard guard(heap->lock);
  const FreeList freeList(*heap);
  const Block block = freeList.find([&](Block free) { return free.size() >= need; });
  if (!block.header) return nullptr;

  freeList.unlink(block);
  if (const uint32_t spare = block.size() - need; spare > 0) {
    const Block rest{block.header + need};
    rest.setTags(spare, 0);
    freeList.pushFront(rest);
  }
  block.setTags(need, kInUse);
  setUsed(*heap, heap->used + need);
  return block.payload();
}

RavStatus Heap2_free(Heap2* heap, void* block) {
  if (!block || block == zeroSizeAddress()) return RAV_OK;

  const SpinGuard guard(heap->lock);
  const FreeList freeList(*heap);
  Block freed = Block::ofPayload(static_cast<uint8_t*>(block));
  checkBlock(*heap, freed);
  require(freed.inUse());
  uint32_t size = freed.size();
  freed.setTags(size, 0);  // also when it is merged away, so that a second release traps
  setUsed(*heap, heap->used - size);

  const auto absorb = [&](Block neighbour) {
    freeList.checkNode(neighbour);
    freeList.unlink(neighbour);
    size += neighbour.size();
  };
  const Block following = freed.following();
  if (!(freed.previousSizeWord() & kInUse)) {
    freed = {freed.header - freed.previousSizeWord()};
    absorb(freed);
  }
  if (!following.inUse()) absorb(following);
  freed.setTags(size, 0);
  freeList.pushFront(freed);
  return RAV_OK;
}

uint32_t Heap2_getUsedSize(const Heap2* heap) { return atomicLoad(heap->used); }

uint32_t Heap2_getMaxUsedSize(const Heap2* heap) { return atomicLoad(heap->peak); }

uint32_t Heap2_getFreeSize(Heap2* heap) {
  const SpinGuard guard(heap->lock);
  uint32_t largest = 0;
  FreeList(*heap).find([&](Block free) {
    largest = std::max(largest, free.size() - kHeaderSize);
    return false;
  });
  return largest;
}

int32_t Heap2_checks(Heap2* heap) {
  const SpinGuard guard(heap->lock);
  checkAllBlocks(*heap);
  return 1;
}

RavStatus Heap2_dump(Heap2* heap) {
  Heap2_checks(heap);
  return RAV_OK;
}

RavStatus construct_Env(Env* env, void* buffer, uint32_t size) {
  return construct_Heap2(env, buffer, size);
}

RavStatus destruct_Env(Env* env) { return destruct_Heap2(env); }

void swap_Env(Env* a, Env* b) {
  std::swap(*a, *b);
  FreeList(*a).adoptFrom(FreeList(*b).sentinel());
  FreeList(*b).adoptFrom(FreeList(*a).sentinel());
}

uint64_t Env_getTick(Env* /*env*/) {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
