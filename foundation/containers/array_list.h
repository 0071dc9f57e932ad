// The address of an ArrayList's element, and the growth by one slot that its insertions share.
#pragma once

#include "foundation/containers/elements.h"
#include "quietframe/foundation/array_list.h"

namespace qf {

inline uint8_t* elementAt(const ArrayList& list, int32_t index) {
  return elementsOf(list).at(list.data, index);
}

/// Appends a constructed slot for `incoming`. If that points into the list, it moves with the
/// array.
Status growByOne(ArrayList& list, const void*& incoming);

}  // namespace qf
