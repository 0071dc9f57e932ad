// The settings that the fuzzer changes, and the glue's block that it chooses.
#pragma once

#include "quietframe/quietframe.h"
#include "tests/fuzz/choices.h"

namespace qf::fuzz {

/// Calls one of the setters, other than those of the formats, and then its getter.
void changeASetting(Quietframe5Handle* handle, Choices& choices);

/// The glue's block, but for the sizes, the pitch and the number of frames.
LinkParameters chooseLinkSettings(Choices& choices);

}  // namespace qf::fuzz
