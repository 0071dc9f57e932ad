/*
 * Recomputes the filter in scalar code so that its bytes can be compared with the real ones.
 * prepare sums samples and their squares per block, a fit function turns the sums into a gain a
 * and an offset b per block, and apply enlarges both and computes a * sample / 128 + b. For a
 * second step, filterGuide carries the effect of the first over to the sums. Rounding and the
 * order of float operations are part of the result: columns in groups of eight use an estimated
 * reciprocal, the leftover columns a real division.
 */
#include "tests/guidedfilter/model.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/math/arm_semantics.h"
#include "image/formats.h"

namespace qf::test::model {
namespace {

constexpr int kSteps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};

int sampleBytes(const Image& image) { return layoutOf(image.format).planes[0].groupBytes; }

uint8_t* addressOf(const Image& image, int x, int y) {
  return image.plane[0] + y * image.pitch[0] + x * sampleBytes(image);
}

// count is the number of source pixels in a window, so mean and variance are in sample units even
// for sums over blocks. With exact division, variance 300 and epsilon 100 give a gain of 0.75 and
// a = 96; with a mean of 100, b is 25.5, cut to 25.
Coefficients fitWindows(const Grid& sums, const Grid& squares, int count, const Settings& s) {
  Coefficients out{sums, sums};
  const auto inverse = static_cast<float>(1.0 / count);
  for (int y = 0; y < sums.height; ++y) {
    for (int x = 0; x < sums.width; ++x) {
      const float mean = inverse * float(sums.at(x, y));
      const float variance = inverse * float(squares.at(x, y)) - mean * mean;
      const float denominator =
          variance + (s.map ? 1e-12f + s.epsilon * 0.03125f * float(s.map->at(x, y)) : s.epsilon);
      uint32_t a, b;
      // A width of 47 has 40 grouped columns and 7 leftover ones.
      if (x < sums.width / 8 * 8) {
        const float gain = variance <= 0 ? 0 : variance * reciprocalEstimate(denominator);
        // 0.00390625 * 128 = 0.5, so this rounds. The addition happens in float before the
        // scaling, and moving it could change the last bit.
        a = toUint32((gain + 0.00390625f) * 128);
        b = toUint32(0.5f + mean * (1 - gain));
      } else {
        const float gain = variance <= 0 ? 0 : variance / denominator;
        a = toUint32(double{gain * 128} + 0.5);
        b = toUint32(0.5 + (1 - double{gain}) * double{mean});
      }
      // a wraps like a byte instead of being limited: variance 1000 with epsilon -900 is a gain of
      // 10, and 1280 is stored as 0. b wraps in a first step and is limited to 255 in a second.
      out.a.at(x, y) = a & 0xFF;
      out.b.at(x, y) = s.secondStep ? std::min(b, 255u) : b & (s.max == 255 ? 0xFF : 0xFFFF);
    }
  }
  return out;
}

/// The two blocks that a pixel lies between, and their weights.
struct Tap {
  int first, second;
  uint32_t u, v;
  bool border;
};

// Weights are in half pixels between block centres. With 16 pixels in 8 blocks at shrink 1, pixel
// 5 has group 2, v = 1 and u = 3, so it takes three quarters of block 2 and one of block 3.
Tap tapAt(int pixel, int pixels, int blocks, int shrink) {
  if (shrink == 0) return {pixel, pixel, 1, 0, true};
  const int groups = (pixels - 2) >> shrink;
  const int group = (pixel - shrink) >> shrink;
  const uint32_t total = 2 << shrink;
  if (group < 0) return {0, 0, total, 0, true};
  if (group >= groups) return {std::min(groups, blocks - 1), 0, total, 0, true};
  const uint32_t v = 2 * (pixel - shrink - (group << shrink)) + 1;
  // Ten pixels at shrink 2 make just 2 blocks, so pixel 6, in group 1, has its second block held
  // at 1.
  return {std::min(group, blocks - 1), std::min(group + 1, blocks - 1), total - v, v, false};
}

}  // namespace

Grid::Grid(const Image& image, Rect rect) : Grid(rect.x1 - rect.x0, rect.y1 - rect.y0) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Fills the low bytes of a zeroed value, which needs a little-endian machine. The rectangle
      // is not clipped and must lie inside the image.
      std::memcpy(&at(x, y), addressOf(image, rect.x0 + x, rect.y0 + y), sampleBytes(image));
    }
  }
}

void Grid::writeTo(Image& image, int left, int top) const {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::memcpy(addressOf(image, left + x, top + y), &values[y * width + x], sampleBytes(image));
    }
  }
}

// Imitates the 8-bit reciprocal estimate of Arm's vector instructions. Zero and subnormal values
// give infinity with their sign, very large ones a signed zero.
float reciprocalEstimate(float value) {
  if (std::isnan(value)) return value;
  const auto bits = std::bit_cast<uint32_t>(value);
  const uint32_t sign = bits & 0x80000000;
  const uint32_t exponent = bits >> 23 & 0xFF;
  if (exponent == 0) return std::bit_cast<float>(sign | 0x7F800000);
  if (exponent >= 253) return std::bit_cast<float>(sign);
  // For 1.0 the fraction bits are 0, so 524288 / 513 = 1022 and q = 511. The result is
  // 0.998046875, a little below the true reciprocal.
  const uint32_t q = ((1 << 19) / (2 * (bits >> 15 & 0xFF) + 513) + 1) >> 1;
  return std::bit_cast<float>(sign | (253 - exponent) << 23 | (q - 256) << 15);
}

// Adds 2 * reach + 1 samples. A step that would leave the grid stays put, so the last sample
// inside repeats: for the row 5 6 7 at x = 0 with reach 2 the sum is 5 + 5 + 5 + 6 + 7 = 28.
Grid lineSums(const Grid& src, int dx, int dy, int reach) {
  return gridOf(src.width, src.height, [&](int x, int y) {
    uint32_t sum = src.at(x, y);
    for (int sign : {-1, 1}) {
      for (int step = 0, t = 0; step < reach; ++step) {
        if (src.contains(x + (t + sign) * dx, y + (t + sign) * dy)) t += sign;
        sum += src.at(x + t * dx, y + t * dy);
      }
    }
    return sum;
  });
}

Grid squareSums(const Grid& src, int reach) {
  return lineSums(lineSums(src, 1, 0, reach), 0, 1, reach);
}

Grid boxBlur(const Grid& src, int kw, int kh, bool deep) {
  // Divides by multiplying with a truncated reciprocal: for side 5 it is 32768 / 5 = 6553, and a
  // sum of 1275 gives 255. Row means are rounded before the columns are summed, so the passes
  // cannot be swapped.
  const auto mean = [](Grid sums, int side, int bits) {
    const uint64_t one = uint64_t{1} << bits;
    for (uint32_t& sum : sums.values) sum = (sum * (one / (side | 1)) + one / 2) >> bits;
    return sums;
  };
  return mean(lineSums(mean(lineSums(src, 1, 0, kw / 2), kw, 15), 0, 1, kh / 2), kh,
              deep ? 31 : 15);
}

Guide prepare(const Grid& src, int shrink) {
  const int side = 1 << shrink;
  // Rounds to an even number of blocks. At shrink 1, 13 pixels give 6 blocks and the last column
  // is dropped, while 7 pixels give 4 and the last block repeats the edge.
  const auto shrunk = [=](int size) { return shrink == 0 ? size : (size / side + 1) / 2 * 2; };
  const auto blockSums = [&](bool squared) {
    return gridOf(shrunk(src.width), shrunk(src.height), [&](int x, int y) {
      uint32_t sum = 0;
      for (int i = 0; i < side * side; ++i) {
        const uint32_t sample = src.clampedAt(side * x + i % side, side * y + i / side);
        sum += squared ? sample * sample : sample;
      }
      return sum;
    });
  };
  return {blockSums(false), blockSums(true), shrink};
}

Coefficients fitLines(const Guide& guide, const Settings& settings) {
  // Each window is centred h steps from the pixel, which therefore lies at its end. Radius 41
  // gives h = 10 and windows of 21; two sides of four directions make eight candidates.
  const int h = settings.radius >> 2;
  std::vector<Coefficients> fits;
  for (const auto& [dx, dy] : kSteps) {
    Grid sums = lineSums(guide.sums, dx, dy, h);
    for (uint32_t& sum : sums.values) sum &= settings.max == 255 ? 0xFFFF : UINT32_MAX;
    fits.push_back(fitWindows(sums, lineSums(guide.squares, dx, dy, h),
                              (2 * h + 1) << 2 * guide.shrink, settings));
  }
  const auto merged = [&](Grid Coefficients::*plane, uint32_t max) {
    return gridOf(guide.sums.width, guide.sums.height, [&](int x, int y) {
      uint32_t weights = 0, sum = 0;
      for (int i = 0; i < 8; ++i) {
        const int steps = i % 2 ? h : -h;
        const int cx = x + steps * kSteps[i / 2][0], cy = y + steps * kSteps[i / 2][1];
        if (!guide.sums.contains(cx, cy)) continue;
        // Flat windows win over windows that cross an edge: a = 0 weighs 128 * 128 + 128 + 1 =
        // 16513, a = 128 weighs 1.
        const uint32_t d = (128 - fits[i / 2].a.at(cx, cy)) % 256;
        weights += d * d + d + 1;
        sum += (d * d + d + 1) * (fits[i / 2].*plane).at(cx, cy);
      }
      const bool grouped = x >= h && x < h + (guide.sums.width - 2 * h) / 8 * 8;
      return std::min(max, grouped
                               ? toUint32(float(sum) * reciprocalEstimate(float(weights)) + 0.5f)
                               : (sum + weights / 2) / weights);
    });
  };
  return {merged(&Coefficients::a, 255), merged(&Coefficients::b, settings.max)};
}

Coefficients fitSquares(const Guide& guide, const Settings& settings) {
  // Must be odd, so that a reach of r / 2 covers exactly r samples and r * r matches the window.
  const int r = settings.radius;
  const Coefficients fit =
      fitWindows(squareSums(guide.sums, r / 2), squareSums(guide.squares, r / 2),
                 r * r << 2 * guide.shrink, settings);
  return {boxBlur(fit.a, r, r, false), boxBlur(fit.b, r, r, false)};
}

Coefficients fitBlocks(const Guide& guide, float epsilon) {
  const uint32_t n = 1 << 2 * guide.shrink;
  const Grid& sums = guide.sums;
  const Grid a = gridOf(sums.width, sums.height, [&](int x, int y) {
    // This is n * n times the variance, all in integers. A block of 10, 10, 20, 20 has sums 60 and
    // 1000, so v = 4000 - 3600 = 400 = 16 * 25.
    const auto v = float(n * guide.squares.at(x, y) - sums.at(x, y) * sums.at(x, y));
    const float denominator = v + epsilon * float(n * n);
    const bool grouped = x < sums.width / 8 * 8;
    return toUint32((grouped ? v * reciprocalEstimate(denominator) : v / denominator) * 128) & 0xFF;
  });
  return {a, gridOf(sums.width, sums.height, [&](int x, int y) {
            const int mean = int((sums.at(x, y) + n / 2) / n);
            return std::clamp(((128 - int(a.at(x, y))) * mean + 64) >> 7, 0, 255);
          })};
}

Guide filterGuide(const Guide& guide, const Coefficients& coefficients) {
  if (guide.shrink == 0) return prepare(apply(guide.sums, coefficients, 0, 255), 0);
  const uint32_t n = 1 << 2 * guide.shrink;
  Guide out = guide;
  for (size_t i = 0; i < out.sums.values.size(); ++i) {
    const uint32_t a = coefficients.a.values[i], b = coefficients.b.values[i];
    const uint32_t s1 = guide.sums.values[i], s2 = guide.squares.values[i];
    // Sums of a * x + b follow from the old sums, without touching pixels. With n = 4, s1 = 60, s2
    // = 1000, a = 64 and b = 10 the new sums are 70 and 1250.
    out.sums.values[i] = (((a * s1 + 64) >> 7) + b * n) & 0xFFFF;
    out.squares.values[i] = n * b * b + ((((a * a + 64) >> 7) * s2 + 2 * a * b * s1 + 64) >> 7);
  }
  return out;
}

Grid apply(const Grid& src, const Coefficients& coefficients, int shrink, uint32_t max) {
  return gridOf(src.width, src.height, [&](int x, int y) {
    const Tap column = tapAt(x, src.width, coefficients.a.width, shrink);
    const Tap row = tapAt(y, src.height, coefficients.a.height, shrink);
    const auto weighed = [&](const Grid& grid) {
      const auto inRow = [&](int k) {
        return column.u * grid.at(column.first, k) + column.v * grid.at(column.second, k);
      };
      return row.u * inRow(row.first) + row.v * inRow(row.second);
    };
    const uint32_t total = (column.u + column.v) * (row.u + row.v);
    const uint32_t a = weighed(coefficients.a), b = weighed(coefficients.b), sample = src.at(x, y);
    // Here b, a and the product are rounded one by one; elsewhere there is a single rounding at
    // the end. Unshrunk pixels always come this way, with a total of 1.
    if (row.border || (column.border && shrink == 1)) {
      return std::min(max, (b + total / 2) / total + ((a + total / 2) / total * sample + 64) / 128);
    }
    return std::min(max, (a * sample + 128 * b + 64 * total) / (128 * total));
  });
}

}  // namespace qf::test::model
