// Models that the tests of several operations need, pixel by pixel and in 64 bits.
#pragma once

#include <cstdlib>

#include "tests/imageproc2/fixture.h"

namespace qf::test {

inline Grid halved(const Grid& src, Size size) {
  return {size.width, size.height, [&](int x, int y) {
            const auto column = [&](int k) { return src(k, 2 * y) + src(k, 2 * y + 1); };
            // An odd source width leaves the last block one column wide, so it averages two
            // samples and not four: 3 columns give 2 blocks, and block 1 is column 2 alone.
            if (2 * x + 1 == src.width) return (column(2 * x) + 1) >> 1;
            return (column(2 * x) + column(2 * x + 1) + 2) >> 2;
          }};
}

inline Grid resampledRows(const Grid& src, const PlaneKind& to) {
  const int64_t step = int64_t{src.width} * 32768 / to.width;
  const int64_t start = int64_t{src.width - to.width} * 32768 / (2 * to.width);
  // Two-channel rows keep five fraction bits for the vertical pass: 100 is stored as 3200.
  const int shift = to.channels == 2 ? 10 : 15;
  const bool hasGroups = to.channels == 1 && to.sampleBytes < 4 && src.width <= to.width;
  int firstInside = 0;
  while (start + firstInside * step < 0) ++firstInside;
  return {
      to.width, src.height, [&](int x, int y) {
        // Eight lanes share a base position cut to 7 fraction bits, and their offsets are rounded
        // apart from it, so the lanes must be counted from the first position inside the source.
        const int lane = (x - firstInside) % 8;
        // 0x40000 is eight source pixels in Q15. With a step of 16384, groups that start in the
        // last 16 columns take the 15-bit path below.
        if (hasGroups && x >= firstInside && x - lane < to.width - 0x40000 / step) {
          const int64_t p = ((start + (x - lane) * step) >> 8) + ((lane * step + 128) >> 8);
          const int64_t w = p & 127;
          return (src(p >> 7, y) * (128 - w) + src((p >> 7) + 1, y) * w + 64) >> 7;
        }
        const int64_t p = start + x * step;
        const int64_t f = p & 0x7FFF;
        return (src(p >> 15, y) * (32768 - f) + src((p >> 15) + 1, y) * f + (1 << (shift - 1))) >>
               shift;
      }};
}

inline Grid interpolated(const Grid& src, const PlaneKind& to) {
  const Grid rows = resampledRows(src, to);
  return {to.width, to.height, [&](int x, int y) {
            const int64_t p =
                (int64_t{2} * y * src.height + src.height - to.height) * 32768 / (2 * to.height);
            const int64_t a = rows(x, p >> 15);
            const int64_t b = rows(x, (p >> 15) + 1);
            const int64_t f = p & 0x7FFF;
            if (to.channels == 2) {
              // Each product is cut before the sum: for a = b = 3200 and w = 8192 both give 800,
              // and (1600 + 8) >> 4 is 100.
              const int64_t w = (f + 1) >> 1;
              return ((a * (16384 - w) >> 15) + (b * w >> 15) + 8) >> 4;
            }
            // Bytes past the last whole group of eight columns keep the 15-bit weight.
            if (to.sampleBytes == 1 && x < to.width / 8 * 8) {
              const int64_t w = (f + 128) >> 8;
              return (a * (128 - w) + b * w + 64) >> 7;
            }
            return (a * (32768 - f) + b * f + 16384) >> 15;
          }};
}

}  // namespace qf::test
