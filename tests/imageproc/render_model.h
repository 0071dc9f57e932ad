// The warp, pixel by pixel and with every source index clamped.
#pragma once

#include <algorithm>
#include <array>

#include "tests/imageproc/test_proc.h"

namespace qf::test {

// Predicts the warp in fixed point with 15 fraction bits. render cuts the destination into tiles
// and projects their corners, quad interpolates between the corners row by row, and the row
// functions choose for each pixel between bilinear, nearest, cleared and untouched. quad sets the
// row state (x0_, x1_, fast_, start_, end_, d_) that at and clip read, so no row function works
// before it. Both images are held by reference and must outlive the model.
class RenderModel {
 public:
  using Corners = std::array<int32_t, 4>;

  RenderModel(TestImage& dst, const TestImage& src, ImageProcRenderParam mode)
      : dst_(dst), src_(src), mode_(mode) {}

  void render(const double* m) {
    const int h = dst_.height;
    // Four bands whose inner bounds are multiples of 32: a height of 480 gives 0, 96, 224, 352,
    // 480. Tiles start afresh in each band, and as positions are interpolated within a tile, other
    // bounds would give other samples.
    const int bounds[] = {0, h / 4 & ~31, h / 2 & ~31, 3 * h / 4 & ~31, h};
    for (int band = 0; band < 4; ++band) {
      for (int top = bounds[band]; top < bounds[band + 1]; top += 128) {
        for (int left = 0; left < dst_.width; left += 128) {
          const Rect rect{left, top, std::min(left + 128, dst_.width),
                          std::min(top + 128, bounds[band + 1])};
          Corners x, y;
          for (int k = 0; k < 4; ++k) {
            // Corners run top left, bottom left, top right, bottom right; the right and bottom
            // ones lie just past the tile.
            const int u = k < 2 ? rect.x0 : rect.x1, v = k % 2 ? rect.y1 : rect.y0;
            const double w = m[6] * u + m[7] * v + m[8];
            x[k] = int32_t((m[0] * u + m[1] * v + m[2]) * 32768 / w + 0.5);
            y[k] = int32_t((m[3] * u + m[4] * v + m[5]) * 32768 / w + 0.5);
          }
          quad(rect, x, y);
        }
      }
    }
  }

  void quad(Rect rect, Corners x, Corners y) {
    x0_ = rect.x0;
    x1_ = rect.x1;
    fast_ = true;
    for (int k = 0; k < 4; ++k) {
      // With all four corners this far inside, every interpolated position is inside too, and clip
      // has nothing to cut.
      fast_ &= x[k] >= kOne && x[k] <= (src_.width - 3) * kOne && y[k] >= kOne &&
               y[k] <= (src_.height - 3) * kOne;
    }
    for (int row = rect.y0; row < rect.y1; ++row) {
      const auto edge = [&](int64_t top, int64_t bottom) {
        // The step is truncated before it is multiplied. From 0 to 1000 over 128 rows it is 7, so
        // row 127 lies at 889, not 992.
        return top + (row - rect.y0) * ((bottom - top) / (rect.y1 - rect.y0));
      };
      start_ = {edge(x[0], x[1]), edge(y[0], y[1])};
      end_ = {edge(x[2], x[3]), edge(y[2], y[3])};
      d_ = {(end_.x - start_.x) / (x1_ - x0_), (end_.y - start_.y) / (x1_ - x0_)};
      // Rows whose source position does not advance to the right leave the destination untouched.
      if (d_.x < 1) continue;
      isAnyOf(src_.format, kU8, kYuv, kYvu) ? lumaRow(row) : pixelRow(row);
      if (row % 2 == 0 && dst_.planeCount() == 2 && src_.planeCount() == 2) chromaRow(row / 2);
    }
  }

 private:
  static constexpr int64_t kOne = 32768;

  struct Point {
    int64_t x, y;
  };
  // Half-open column ranges: in [s1, e1) the nearest sample lies inside the source, and [s2, e2)
  // keeps one more sample of margin for interpolation.
  struct Zones {
    int64_t s1, e1, s2, e2;
  };

  Point at(int64_t column) const {
    return {start_.x + (column - x0_) * d_.x, start_.y + (column - x0_) * d_.y};
  }

  Zones clip(int64_t width, int64_t height) const {
    const int64_t count = x1_ - x0_, w = width * kOne, h = height * kOne;
    const auto [x, y] = start_;
    Zones z{0, count, 0, count};
    if (fast_) return {x0_, x1_, x0_, x1_};
    // Rounds up to the first column at or past zero: from -100 in steps of 30 that is (29 + 100) /
    // 30 = 4, at position 20.
    if (x < 0) z.s1 = (d_.x - 1 - x) / d_.x;
    if (x < kOne) z.s2 = (kOne - 1 - x + d_.x) / d_.x;
    if (end_.x > w) z.e1 = std::min(count, (w - 1 - x) / d_.x);
    if (end_.x > w - kOne) z.e2 = std::min(count, (w - kOne - 1 - x) / d_.x);
    const int64_t a = std::abs(d_.y);
    if (d_.y > 0) {
      // All zeros is an empty zone, so the whole row counts as outside.
      if (end_.y < 0 || y >= h) return {};
      if (y < 0) z.s1 = std::max(z.s1, (a - 1 - y) / a);
      if (y < kOne) z.s2 = std::max(z.s2, (kOne - 1 - y + a) / a);
      if (end_.y > h) z.e1 = std::min(z.e1, (h - 1 - y) / a);
      if (end_.y > h - kOne) z.e2 = std::min(z.e2, (h - kOne - 1 - y) / a);
    } else if (d_.y < 0) {
      if (y < 0 || end_.y >= h) return {};
      // With y falling, this finds the first column strictly below h: from h + 100 in steps of 30
      // it is 130 / 30 = 4, at h - 20.
      if (y >= h) z.s1 = std::max(z.s1, (y - h + a) / a);
      if (y >= h - kOne) z.s2 = std::max(z.s2, (y - h + kOne + a) / a);
      if (end_.y < 0) z.e1 = std::min(z.e1, y / a);
      if (end_.y < kOne) z.e2 = std::min(z.e2, (y - kOne) / a);
    } else {
      if (y < 0 || y >= h) return {};
      if (y < kOne || y >= h - kOne) z.e2 = 0;
    }
    // An empty inner zone moves to s1, so that lumaRow treats the outer zone as one stretch and
    // counts its groups of eight from there.
    if (z.e2 <= z.s2) z.s2 = z.e2 = z.s1;
    return {x0_ + z.s1, x0_ + z.e1, x0_ + z.s2, x0_ + z.e2};
  }

  int64_t sample(int plane, int channel, int64_t column, int64_t row) const {
    const int channels = plane == 1 ? 2 : Image_isUint8888(src_.format) ? 4 : 1;
    // Clamping comes before the channel is added, so an edge pixel repeats its own channel.
    const int x =
        int(std::clamp<int64_t>(column, 0, (src_.width - 1) >> plane)) * channels + channel;
    const int y = int(std::clamp<int64_t>(row, 0, src_.rows(plane) - 1));
    return plane == 1 ? src_.at(x, y, 1) : int64_t(sampleAt(src_, x, y));
  }

  int64_t nearest(int plane, int channel, Point p) const {
    return sample(plane, channel, p.x >> 15, p.y >> 15);
  }

  /// The two samples around `p` in the row `down` below it, with weights that add up to `one`.
  int64_t along(int plane, int channel, Point p, int down, int64_t weight, int64_t one) const {
    const int64_t k = p.x >> 15, j = (p.y >> 15) + down;
    return sample(plane, channel, k, j) * (one - weight) +
           sample(plane, channel, k + 1, j) * weight;
  }

  int64_t bilinear(int plane, int channel, Point p, int shift) const {
    // The first step drops `shift` bits and the last one the rest of 30, both without rounding.
    const int64_t a = along(plane, channel, p, 0, p.x & 0x7FFF, kOne) >> shift;
    const int64_t b = along(plane, channel, p, 1, p.x & 0x7FFF, kOne) >> shift;
    return (a * (kOne - (p.y & 0x7FFF)) + b * (p.y & 0x7FFF)) >> (30 - shift);
  }

  void pixelRow(int y) {
    const Zones z = clip(src_.width, src_.height);
    const int channels = Image_isUint8888(src_.format) ? 4 : 1;
    for (int i = x0_ * channels; i < x1_ * channels; ++i) {
      const int x = i / channels, c = i % channels;
      if (x < z.s1 || x >= z.e1) {
        if (mode_.clearOutside) setSample(dst_, i, y, 0);
      } else {
        const bool inner = mode_.bilinear && x >= z.s2 && x < z.e2;
        setSample(dst_, i, y, inner ? bilinear(0, c, at(x), 15) : nearest(0, c, at(x)));
      }
    }
  }

  /// Pixel `x` of the zone [from, to), which goes in groups of eight.
  int64_t groupedLuma(int x, int64_t from, int64_t to, bool interpolate) const {
    const int64_t lane = (x - from) % 8;
    const Point p = at(x), first = at(x - lane);
    // A group that would run past the zone, or a step of nearly two samples or more, is worked out
    // pixel by pixel.
    if (d_.x > 0xFFFE || x - lane + 8 > to) {
      return interpolate ? bilinear(0, 0, p, 10) : nearest(0, 0, p);
    }
    const int64_t fractionAfter = (first.y & 0x7FFF) + 8 * d_.y;
    // Within these eight pixels y moves to another source row, so each finds its own row, with
    // weights of 7 bits and a single rounding at the end.
    if (fractionAfter < 0 || fractionAfter >= kOne) {
      if (!interpolate) return nearest(0, 0, p);
      const int64_t wx = (p.x & 0x7FFF) >> 8, wy = (p.y & 0x7FFF) >> 8;
      return (along(0, 0, p, 0, wx, 128) * (128 - wy) + along(0, 0, p, 1, wx, 128) * wy + 0x2000) >>
             14;
    }
    // Otherwise all eight share the first pixel's row, and x keeps 7 fraction bits. From 327680 in
    // steps of 20000, lane 3 gives 1280 + 234 = 1514, which is column 11 with weight 106.
    const int64_t qx = (first.x >> 8) + ((lane * d_.x + 128) >> 8);
    const int64_t wy = ((first.y & 0x7FFF) >> 8) + ((lane * d_.y + 128) >> 8);
    const Point q{qx << 8, first.y};
    if (!interpolate) return nearest(0, 0, q);
    const int64_t a = along(0, 0, q, 0, qx & 127, 128) >> 7,
                  b = along(0, 0, q, 1, qx & 127, 128) >> 7;
    return std::clamp<int64_t>((a * (128 - wy) + b * wy + 64) >> 7, 0, 255);
  }

  void lumaRow(int y) {
    Zones z = clip(src_.width, src_.height);
    // Without interpolation the whole outer zone becomes one nearest stretch, grouped from s1.
    if (!mode_.bilinear) z.s2 = z.e2 = z.s1;
    for (int x = x0_; x < x1_; ++x) {
      if (x >= z.s2 && x < z.e2) {
        dst_.at(x, y) = groupedLuma(x, z.s2, z.e2, true);
      } else if (x >= z.s1 && x < z.e1 && !mode_.noBorderCopy) {
        // The border before the inner zone goes pixel by pixel; the one after it is grouped from
        // e2.
        dst_.at(x, y) = x < z.s2 ? nearest(0, 0, at(x)) : groupedLuma(x, z.e2, z.e1, false);
      } else if (mode_.clearOutside) {
        dst_.at(x, y) = 0;
      }
    }
  }

  void chromaRow(int y) {
    const Zones luma = clip(src_.width - 2, src_.height - 2);
    const auto up = [](int64_t x) { return (x + 1) & ~1; };
    // Ends fall on whole pairs: 7 becomes 8 in a fast row and 6 in a clipped one.
    const auto end = [&](int64_t x) { return fast_ ? up(x) : x & ~1; };
    const Zones z{up(luma.s1), end(luma.e1), up(luma.s2), mode_.bilinearChroma ? end(luma.e2) : 0};
    const auto halved = [&](int64_t x) { return Point{at(x).x >> 1, at(x).y >> 1}; };
    for (int x = x0_ & ~1; x < up(x1_); ++x) {
      if (x >= z.s1 && x < z.e1) {
        // Nearest samples fill the whole zone first; the loops below then overwrite its inner
        // part. Both channels of a pair share the position of its even column.
        dst_.at(x, y, 1) = nearest(1, x % 2, halved(x & ~1));
      } else if (mode_.clearOutside && !fast_) {
        dst_.at(x, y, 1) = 0x80;
      }
    }
    int x = int(std::min(z.s2, z.e2));
    // Four pairs are read from consecutive source pairs using the first pair's weights, in 32nds.
    // The shifts of 3 and 7 together remove the 10 bits of both weights.
    while (z.e2 - x > 8) {
      const Point p = halved(x);
      const int64_t wy = (kOne - (p.y & 0x7FFF)) >> 10, wx = (kOne - (p.x & 0x7FFF)) >> 10;
      for (int i = 0; i < 8; ++i) {
        const auto column = [&](int next) {
          const int64_t k = (p.x >> 15) + i / 2 + next, j = p.y >> 15;
          return (sample(1, i % 2, k, j) * wy + sample(1, i % 2, k, j + 1) * (32 - wy) + 4) >> 3;
        };
        dst_.at(x + i, y, 1) = (column(0) * wx + column(1) * (32 - wx) + 64) >> 7;
      }
      const Point after = halved(x + 8);
      // Eight bytes stand only if the source also moved exactly four pairs along the same row.
      // Otherwise x advances by one pair and the next round overwrites the other six bytes.
      x += after.x >> 15 == (p.x >> 15) + 4 && after.y >> 15 == p.y >> 15 ? 8 : 2;
    }
    // The last eight bytes or fewer are interpolated pair by pair, without rounding.
    for (; x < z.e2; ++x) dst_.at(x, y, 1) = bilinear(1, x % 2, halved(x & ~1), 10);
  }

  TestImage& dst_;
  const TestImage& src_;
  ImageProcRenderParam mode_;
  // The row at hand.
  int x0_ = 0, x1_ = 0;
  bool fast_ = false;
  Point start_{}, end_{}, d_{};
};

}  // namespace qf::test
