// The guided filter, one pixel and one window at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/support/test_image.h"

namespace qf::test::model {

// Values lie row by row in 32 bits, wide enough for block sums of squares, and wrap on overflow.
// at does not check its coordinates; clampedAt repeats the edge samples.
struct Grid {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> values;

  Grid() = default;
  Grid(int columns, int rows) : width(columns), height(rows), values(columns * rows) {}
  /// Of plane 0, with samples of 1, 2 or 4 bytes.
  explicit Grid(const Image& image) : Grid(image, {0, 0, image.width, image.height}) {}
  Grid(const Image& image, Rect rect);

  void writeTo(Image& image, int left = 0, int top = 0) const;

  uint32_t& at(int x, int y) { return values[y * width + x]; }
  uint32_t at(int x, int y) const { return values[y * width + x]; }
  bool contains(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  uint32_t clampedAt(int x, int y) const {
    return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
  }
};

// Calls valueAt row by row from the top left, an order that callers drawing random numbers depend
// on. Negative values wrap to large ones.
template <class ValueAt>
Grid gridOf(int width, int height, ValueAt valueAt) {
  Grid grid(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) grid.at(x, y) = static_cast<uint32_t>(valueAt(x, y));
  }
  return grid;
}

float reciprocalEstimate(float value);

Grid lineSums(const Grid& src, int dx, int dy, int reach);
Grid squareSums(const Grid& src, int reach);
Grid boxBlur(const Grid& src, int kw, int kh, bool deep);

struct Guide {
  Grid sums;
  Grid squares;
  int shrink;
};

// a is a gain in units of 1/128, so 128 keeps the full contrast, and b is an offset in sample
// units.
struct Coefficients {
  Grid a;
  Grid b;
};

struct Settings {
  float epsilon;
  // Counted in blocks, after shrinking.
  int radius;
  // Weights per block, in units of epsilon / 32; null means epsilon as it is. The grid is borrowed
  // and must outlive the fit.
  const Grid* map = nullptr;
  uint32_t max = 255;
  bool secondStep = false;
};

Guide prepare(const Grid& src, int shrink);
Coefficients fitLines(const Guide& guide, const Settings& settings);
Coefficients fitSquares(const Guide& guide, const Settings& settings);
Coefficients fitBlocks(const Guide& guide, float epsilon);
Guide filterGuide(const Guide& guide, const Coefficients& coefficients);
Grid apply(const Grid& src, const Coefficients& coefficients, int shrink, uint32_t max);

}  // namespace qf::test::model
