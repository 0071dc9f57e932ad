/*
 * Pure functions: the identity, a recursive Fibonacci that begins 1, 1, 2, and a nonzero test.
 */
#include "quietframe/foundation/threads.h"

int32_t concurrent_test_stub(int32_t value) { return value; }

uint64_t concurrent_test_fib(int32_t n) {
  return n <= 1 ? 1 : concurrent_test_fib(n - 2) + concurrent_test_fib(n - 1);
}

int32_t concurrent_test_getTestCancelled(int32_t value) { return value != 0; }
