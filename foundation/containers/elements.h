// What the containers do with elements, through their functions or by default.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/memory/allocate.h"
#include "quietframe/foundation/element.h"

namespace qf {

constexpr ElementFunctions defaultFunctions(Env* env) { return {env, nullptr, nullptr, nullptr}; }

/// A null context keeps the present one.
inline Status setFunctions(ElementFunctions& functions, const ElementFunctions& wanted) {
  void* const context = wanted.context ? wanted.context : functions.context;
  functions = wanted;
  functions.context = context;
  return RAV_OK;
}

/// One kind of element. Operations on a run of them go front to back and OR the statuses.
struct Elements {
  int32_t size;
  ElementFunctions functions;

  uint8_t* at(void* array, int32_t index) const {
    return static_cast<uint8_t*>(array) + ptrdiff_t{index} * size;
  }

  /// Null when the arena has no room, and from 2 GiB on.
  uint8_t* allocateArray(Env* env, int64_t count) const {
    return count <= INT32_MAX ? allocate<uint8_t>(env, count * size) : nullptr;
  }

  Status construct(void* first, int32_t count = 1) const {
    Status status = RAV_OK;
    if (!functions.construct) return status;
    for (int32_t i = 0; i < count; ++i) {
      status |= functions.construct(at(first, i), functions.context);
    }
    return status;
  }

  Status destruct(void* first, int32_t count = 1) const {
    Status status = RAV_OK;
    if (!functions.destruct) return status;
    for (int32_t i = 0; i < count; ++i) status |= functions.destruct(at(first, i));
    return status;
  }

  /// Onto constructed elements. No copy function ever sees an element copied onto itself.
  Status copy(void* to, const void* from, int32_t count = 1) const {
    Status status = RAV_OK;
    if (to == from || count < 1) return status;
    if (functions.copy) {
      const auto* source = static_cast<const uint8_t*>(from);
      for (int32_t i = 0; i < count; ++i, source += size) {
        status |= functions.copy(at(to, i), source);
      }
    } else {
      std::memmove(to, from, static_cast<size_t>(count) * size);
    }
    return status;
  }

  Status constructCopy(void* to, const void* from, int32_t count = 1) const {
    const Status status = construct(to, count);
    return status | copy(to, from, count);
  }

  /// Into raw storage, leaving raw storage behind.
  void relocate(void* to, void* from, int32_t count) const {
    constructCopy(to, from, count);
    destruct(from, count);
  }

  int32_t compare(ElementCompare function, const void* a, const void* b) const {
    if (function) return function(a, b);
    const int32_t left = firstWord(a);
    const int32_t right = firstWord(b);
    return (left > right) - (left < right);
  }

  /// The byte at which `address` lies in the first `count` elements of `array`, or -1.
  ptrdiff_t offsetWithin(const void* array, int32_t count, const void* address) const {
    const uintptr_t offset =
        reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(array);
    return offset < static_cast<uintptr_t>(count) * size ? static_cast<ptrdiff_t>(offset) : -1;
  }

  bool operator==(const Elements& other) const {
    const ElementFunctions& theirs = other.functions;
    return size == other.size && functions.context == theirs.context &&
           functions.construct == theirs.construct && functions.destruct == theirs.destruct &&
           functions.copy == theirs.copy;
  }

 private:
  int32_t firstWord(const void* element) const {
    int32_t word = 0;
    if (size >= int{sizeof word}) {
      std::memcpy(&word, element, sizeof word);
    } else if (size > 0) {
      std::memcpy(&word, element, size);
    }
    return word;
  }
};

template <class Record>
Elements elementsOf(const Record& container) {
  return {container.elementSize, container.functions};
}

constexpr int32_t kDefaultMinCapacity = 4;

/// The smallest power of two above `count`, or the minimum.
constexpr int64_t capacityAbove(int32_t count, int32_t minimum) {
  return std::max<int64_t>(int64_t{1} << std::bit_width(static_cast<uint32_t>(count)), minimum);
}

}  // namespace qf
