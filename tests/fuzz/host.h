// The host that the fuzzer plays, and how many results it has reached.
#pragma once

#include <cstddef>
#include <cstdint>

/// Plays a host of the public API or of the glue whose every decision comes from `data`, and stops
/// the process when the library breaks a promise.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace qf::fuzz {

/// The result calls that have succeeded in this process.
inline int resultCount = 0;

}  // namespace qf::fuzz
