// A String that lives for a scope.
#pragma once

#include "foundation/status.h"
#include "quietframe/foundation/text.h"

namespace qf {

/// A temporary String in the arena.
struct ScopedString : String {
  explicit ScopedString(Env* arena) : String() { construct_String(this, arena); }
  ScopedString(const ScopedString&) = delete;
  ScopedString& operator=(const ScopedString&) = delete;
  ~ScopedString() { destruct_String(this); }
};

}  // namespace qf
