// The C records hold plain words; those that threads share are reached through here.
#pragma once

#include <atomic>
#include <cstdint>

namespace qf {

template <class T>
std::atomic_ref<T> atomically(T& word) {
  return std::atomic_ref<T>(word);
}

template <class T>
T atomicLoad(const T& word) {
  return std::atomic_ref<T>(const_cast<T&>(word)).load();
}

/// Tells the processor that the thread spins, so that it spends less on the loop.
inline void relaxProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__arm__) || defined(__aarch64__)
  __asm__ volatile("yield");
#endif
}

// A spin lock in one word: 0 free, 1 held.

inline bool trySpinLock(uint32_t& word) {
  uint32_t expected = 0;
  return atomically(word).load(std::memory_order_relaxed) == 0 &&
         atomically(word).compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

inline void spinLock(uint32_t& word) {
  while (!trySpinLock(word)) continue;
}

inline void spinUnlock(uint32_t& word) { atomically(word).store(0, std::memory_order_release); }

class SpinGuard {
 public:
  explicit SpinGuard(uint32_t& word) : word_(word) { spinLock(word_); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;
  ~SpinGuard() { spinUnlock(word_); }

 private:
  uint32_t& word_;
};

}  // namespace qf
