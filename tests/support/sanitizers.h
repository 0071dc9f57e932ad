// Whether the tests run under the address sanitizer.
#pragma once

// GCC says so with a macro, Clang with a feature test.
#ifdef __has_feature
#define QF_HAS_FEATURE(name) __has_feature(name)
#else
#define QF_HAS_FEATURE(name) 0
#endif

namespace qf::test {

#if defined(__SANITIZE_ADDRESS__) || QF_HAS_FEATURE(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace qf::test
