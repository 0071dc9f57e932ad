// Typed, overflow-checked arena memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "foundation/status.h"
#include "quietframe/foundation/env.h"

namespace qf {

/// What a getBufferSize function returns for a size that was formed in 64 bits.
constexpr int32_t bufferSizeOrRefusal(int64_t bytes) {
  return bytes >= 0 && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : -1;
}

/// The most that Heap2 adds to a request: the header, and rounding up to 16 bytes.
constexpr int kMaxBlockOverhead = 8 + 15;

// NOLINTBEGIN(bugprone-sizeof-expression): the elements may be pointers.

/// Uninitialised room for `count` elements. Null without an arena that has it, and when the count
/// is negative or the size reaches 2 GiB.
template <class T>
[[nodiscard]] T* allocate(Env* env, int64_t count) {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 16);
  if (!env || count < 0 || count > int64_t{INT32_MAX / sizeof(T)}) return nullptr;
  return static_cast<T*>(Heap2_malloc(env, static_cast<uint32_t>(count * sizeof(T))));
}

template <class T>
[[nodiscard]] T* allocateZeroed(Env* env, int64_t count) {
  T* elements = allocate<T>(env, count);
  if (elements && count > 0) std::memset(static_cast<void*>(elements), 0, count * sizeof(T));
  return elements;
}

// NOLINTEND(bugprone-sizeof-expression)

/// Frees a block, if there is one, and forgets it.
template <class T>
void release(Env* env, T*& block) {
  Heap2_free(env, block);
  block = nullptr;
}

/// An array in the arena that is freed when its scope ends.
template <class T>
class ScopedBuffer {
 public:
  explicit ScopedBuffer(Env* env) : env_(env) {}
  ScopedBuffer(const ScopedBuffer&) = delete;
  ScopedBuffer& operator=(const ScopedBuffer&) = delete;
  ~ScopedBuffer() { reset(); }

  /// RAV_OK or RAV_OUT_OF_MEMORY. Earlier contents are freed first.
  [[nodiscard]] Status allocate(int64_t count) {
    reset();
    return adopt(qf::allocate<T>(env_, count), count);
  }

  [[nodiscard]] Status allocateZeroed(int64_t count) {
    reset();
    return adopt(qf::allocateZeroed<T>(env_, count), count);
  }

  void reset() {
    release(env_, data_);
    size_ = 0;
  }

  T* data() const { return data_; }
  int size() const { return size_; }
  std::span<T> span() const { return {data_, static_cast<size_t>(size_)}; }
  T& operator[](ptrdiff_t index) const { return data_[index]; }

 private:
  Status adopt(T* data, int64_t count) {
    if (!data) return RAV_OUT_OF_MEMORY;
    data_ = data;
    size_ = static_cast<int>(count);
    return RAV_OK;
  }

  Env* env_;
  T* data_ = nullptr;
  int size_ = 0;
};

}  // namespace qf
