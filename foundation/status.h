// The status that every internal function returns, and the macro that passes a failure on.
#pragma once

#include "quietframe/base.h"

namespace qf {
using Status = RavStatus;
}

/// Leaves the enclosing function with the expression's status unless that is RAV_OK.
#define RETURN_IF_FAILED(...)                                           \
  do {                                                                  \
    if (const RavStatus failure_ = (__VA_ARGS__); failure_ != RAV_OK) { \
      return failure_;                                                  \
    }                                                                   \
  } while (false)
