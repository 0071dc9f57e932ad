/*
 * Copies, fills and byte-swaps raw memory of any alignment; of these only the swaps, which work in
 * place, refuse a null pointer.
 */
#include "quietframe/foundation/bytes.h"

#include <algorithm>
#include <cstring>

namespace {

RavStatus reverseBytes(void* bytes, int count) {
  if (!bytes) return RAV_INVALID_ARGUMENT;
  auto* const first = static_cast<uint8_t*>(bytes);
  std::reverse(first, first + count);
  return RAV_OK;
}

}  // namespace

RavStatus memcpy_8bit(void* destination, const void* source, int32_t count) {
  if (count < 1) return RAV_OK;
  // Unsigned, so a destination below the source wraps to a huge distance; only one 0 to count - 1
  // bytes ahead takes the loop.
  const uintptr_t ahead =
      reinterpret_cast<uintptr_t>(destination) - reinterpret_cast<uintptr_t>(source);
  if (ahead >= static_cast<uintptr_t>(count)) {
    // No byte is read after it was written, so the order does not show.
    std::memmove(destination, source, count);
  } else {
    auto* const to = static_cast<uint8_t*>(destination);
    const auto* const from = static_cast<const uint8_t*>(source);
    // Ascending order repeats the leading bytes: 2 ahead with count 3, 1 2 3 4 5 becomes 1 2 1 2
    // 1.
    for (int32_t i = 0; i < count; ++i) to[i] = from[i];
  }
  return RAV_OK;
}

// A count below 1 succeeds without touching the destination.
RavStatus memset_8bit(void* destination, int32_t value, int32_t count) {
  if (count > 0) std::memset(destination, value, count);
  return RAV_OK;
}

RavStatus swapbo2(void* bytes) { return reverseBytes(bytes, 2); }
RavStatus swapbo4(void* bytes) { return reverseBytes(bytes, 4); }
RavStatus swapbo8(void* bytes) { return reverseBytes(bytes, 8); }
