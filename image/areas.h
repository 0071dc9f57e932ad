// The rectangles that conversions work on.
#pragma once

#include "quietframe/image/record.h"

namespace qf {

inline Rect wholeOf(const Image& image) { return {0, 0, image.width, image.height}; }

/// The whole-image form of a conversion that takes a rectangle.
template <class Conversion>
RavStatus onWholeImage(Conversion convert, Image* dst, const Image* src) {
  Rect whole = wholeOf(*src);
  return convert(dst, src, &whole);
}

// Rounding a caller's rectangle, in place, to whole chroma blocks. A block that the border of the
// image cuts through counts as whole.

inline const Rect& snapColumns(Rect& rect, const Image& image) {
  rect.x0 &= ~1;
  if (rect.x1 != image.width) rect.x1 &= ~1;
  return rect;
}

inline const Rect& snapToBlocks(Rect& rect, const Image& image) {
  rect.y0 &= ~1;
  if (rect.y1 != image.height) rect.y1 &= ~1;
  return snapColumns(rect, image);
}

}  // namespace qf
