/*
 * Puts itself between the library and its arena allocator: Heap2_malloc and Heap2_free take the
 * calls, consult the live watches in one registry and pass the calls on to the definitions that
 * dlsym finds. Watches register on construction and leave on destruction. One mutex guards the
 * list, the watches' countdowns and the block map.
 */
#include "tests/support/allocation_watch.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "tests/support/sanitizers.h"

namespace qf::test {
namespace {

constexpr uint8_t kGarbage = 0xA5;

struct Registry {
  std::mutex mutex;
  std::vector<AllocationWatch*> watches;
  std::unordered_map<void*, void*> arenaBlockOf;  // by the separate block handed out for it
};

Registry& registry() {
  static Registry instance;
  return instance;
}

// RTLD_NEXT skips the object that holds this code, so a replacement reaches the real function
// instead of calling itself.
template <class Function>
Function* fromLibrary(const char* symbol) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

AllocationWatch::AllocationWatch(const Env* only) : only_(only) {
  const std::lock_guard guard(registry().mutex);
  registry().watches.push_back(this);
}

AllocationWatch::~AllocationWatch() {
  const std::lock_guard guard(registry().mutex);
  std::erase(registry().watches, this);
}

void AllocationWatch::failAfter(int count) {
  const std::lock_guard guard(registry().mutex);
  untilFailure_ = count;
  failed_ = false;
}

bool AllocationWatch::hasFailed() const {
  const std::lock_guard guard(registry().mutex);
  return failed_;
}

// The caller must hold the registry's mutex, which is not recursive, so nothing is locked here.
// After failAfter(2) the counter goes 2, 1, 0 over two admitted calls; the third is refused and
// leaves -1, which admits everything after it.
bool AllocationWatch::admitsAllocation() {
  if (untilFailure_ < 0 || untilFailure_-- > 0) return true;
  failed_ = true;
  return false;
}

}  // namespace qf::test

using namespace qf::test;

void* Heap2_malloc(Heap2* heap, uint32_t size) {
  static auto* const real = fromLibrary<decltype(Heap2_malloc)>("rav_dravik_10bit_Heap2_malloc");
  bool watched = false;
  if (size > 0) {
    const std::lock_guard guard(registry().mutex);
    for (AllocationWatch* watch : registry().watches) {
      if (!watch->watches(heap)) continue;
      // Returning before the real call leaves the arena's accounting untouched. Requests of size 0
      // are neither counted nor refused.
      if (!watch->admitsAllocation()) return nullptr;
      watched = true;
    }
  }
  void* block = real(heap, size);
  if (!block || !watched) return block;
  if (kAddressSanitizer) {
    void* const separate = std::malloc(size);
    const std::lock_guard guard(registry().mutex);
    registry().arenaBlockOf[separate] = block;
    block = separate;
  }
  return std::memset(block, kGarbage, size);
}

RavStatus Heap2_free(Heap2* heap, void* block) {
  static auto* const real = fromLibrary<decltype(Heap2_free)>("rav_dravik_10bit_Heap2_free");
  if (kAddressSanitizer) {
    const std::lock_guard guard(registry().mutex);
    // The entry must go before std::free, since malloc may hand the same address out again. Blocks
    // without an entry reach the arena unchanged.
    if (const auto entry = registry().arenaBlockOf.extract(block)) {
      std::free(block);
      block = entry.mapped();
    }
  }
  return real(heap, block);
}
