// Loads and stores of values at addresses of any alignment, through copies of their bytes.
#pragma once

#include <cstring>

namespace qf {

template <class T>
T loadUnaligned(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

template <class T>
void storeUnaligned(void* address, const T& value) {
  std::memcpy(address, &value, sizeof value);
}

}  // namespace qf
