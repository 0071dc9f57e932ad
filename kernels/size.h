// The width and height of an image or a plane, in pixels.
#pragma once

#include <cstdint>

namespace qf {

/// In pixels.
struct Size {
  int width = 0;
  int height = 0;

  int64_t area() const { return int64_t{width} * height; }
};

}  // namespace qf
