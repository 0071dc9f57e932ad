// A synthetic scene to photograph: the same bytes on every target, so nothing here uses libm.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kernels/plane.h"
#include "quietframe/image/record.h"
#include "tests/support/random.h"

namespace qf::test {

struct Point {
  double x = 0;
  double y = 0;
};

/// Takes a pixel of the unmoved view to where it appears in a frame, as an Mvec8Real does.
struct Homography {
  std::array<double, 9> m = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  static Homography of(const double (&matrix)[9]) { return {std::to_array(matrix)}; }
  static Homography shift(double dx, double dy) { return {{1, 0, dx, 0, 1, dy, 0, 0, 1}}; }

  Point operator()(double x, double y) const {
    const double w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
  }

  /// Applies `first`, then this one.
  Homography operator*(const Homography& first) const {
    Homography both{{}};
    for (int i = 0; i < 9; ++i) {
      for (int k = 0; k < 3; ++k) both.m[i] += m[i / 3 * 3 + k] * first.m[3 * k + i % 3];
    }
    return both;
  }

  /// Up to a factor.
  Homography inverse() const {
    const auto at = [&](int row, int column) { return m[row % 3 * 3 + column % 3]; };
    Homography adjugate;
    for (int i = 0; i < 9; ++i) {
      const int r = i % 3, c = i / 3;
      adjugate.m[i] = at(r + 1, c + 1) * at(r + 2, c + 2) - at(r + 1, c + 2) * at(r + 2, c + 1);
    }
    return adjugate;
  }
};

/// A shaking hand: a shift of up to `pixels` along each axis, and roll, zoom and perspective that
/// together move the corners by up to as much again.
inline Homography handShake(Random& random, int width, int height, double pixels) {
  const double reach = std::max(width, height) / 2.0;
  const auto upTo = [&](double limit) { return random.real(-limit, limit); };
  const double dx = upTo(pixels), dy = upTo(pixels);
  const double roll = upTo(0.5 * pixels / reach), zoom = 1 + upTo(0.2 * pixels / reach);
  const double px = upTo(0.15 * pixels / reach / reach), py = upTo(0.15 * pixels / reach / reach);
  return Homography::shift(width / 2.0, height / 2.0) *
         Homography{{zoom, -roll, dx, roll, zoom, dy, px, py, 1}} *
         Homography::shift(-width / 2.0, -height / 2.0);
}

/// The most that two motions disagree at a corner of the frame, along either axis. NaN counts as
/// far.
inline double cornerError(const Homography& a, const Homography& b, int width, int height) {
  double worst = 0;
  for (const int y : {0, height}) {
    for (const int x : {0, width}) {
      const Point p = a(x, y), q = b(x, y);
      for (const double error : {std::abs(p.x - q.x), std::abs(p.y - q.y)}) {
        worst = std::max(worst, error < 1e9 ? error : 1e9);
      }
    }
  }
  return worst;
}

/// How one frame is taken. The default is the clean, unmoved view.
struct Shot {
  Homography motion = {};
  double noise = 0;        ///< The deviation, in 8-bit levels at any depth, of luma and chroma.
  uint32_t noiseSeed = 1;  ///< Give each frame of a burst its own.
  int blur = 0;            ///< The radius of a box blur of the luma, in pixels.
  Rect object = {};        ///< Where a bright, red, patterned object covers the frame.
};

/// Coloured patches of all sizes: flat ones, discs, stripes and fine grain, with luma from 24 to
/// 231.
class Scene {
 public:
  Scene(int width, int height, uint32_t seed = 1)
      : width_(width),
        height_(height),
        margin_(2 * (16 + std::max(width, height) / 40)),
        luma_(width + 2 * margin_, height + 2 * margin_, 1),
        chroma_(width / 2 + margin_ + 1, height / 2 + margin_ + 1, 2) {
    Random random(seed);
    for (int size = std::max(std::min(width, height) / 3, 8); size >= 6; size = size * 3 / 5) {
      const int count = luma_.width * luma_.height / (size * size) * (size > 12 ? 3 : 1) / 8;
      for (int i = 0; i < std::max(count, 1); ++i) paintRandomPatch(random, size);
    }
    const Rect flat = flatArea();
    paint({flat.x0 + margin_, flat.y0 + margin_, flat.x1 + margin_, flat.y1 + margin_}, false,
          {120, 116, 138}, [](int, int) { return 0; });
  }

  /// A part of the unmoved view that has a single colour, for measuring noise.
  Rect flatArea() const {
    const auto sixteenths = [](int side, int count) { return side * count / 32 * 2; };
    return {sixteenths(width_, 9), sixteenths(height_, 3), sixteenths(width_, 11),
            sixteenths(height_, 5)};
  }

  /// `frame` has the scene's size, and is UINT8, or 8-bit or unpacked 10-bit 4:2:0 semi-planar.
  void render(const Image& frame, const Shot& shot = {}) const {
    switch (frame.format) {
      case RAV_FORMAT_UINT8:
      case RAV_FORMAT_YUV420_SEMIPLANAR:
      case RAV_FORMAT_YVU420_SEMIPLANAR:
        return renderAs<uint8_t>(frame, shot, frame.format == RAV_FORMAT_YVU420_SEMIPLANAR);
      case RAV_FORMAT_YUV10B420_SEMIPLANAR:
      case RAV_FORMAT_YVU10B420_SEMIPLANAR:
        return renderAs<uint16_t>(frame, shot, frame.format == RAV_FORMAT_YVU10B420_SEMIPLANAR);
      default:
        std::abort();
    }
  }

 private:
  template <class Sample>
  struct Canvas {
    Canvas(int canvasWidth, int canvasHeight, int canvasChannels)
        : width(canvasWidth),
          height(canvasHeight),
          channels(canvasChannels),
          samples(static_cast<size_t>(width) * height * channels, 128) {}

    Sample* row(int y) { return samples.data() + y * width * channels; }
    const Sample* row(int y) const { return samples.data() + y * width * channels; }

    int width, height, channels;
    std::vector<Sample> samples;
  };
  using Exposure = Canvas<uint16_t>;  // Q8.

  struct Colour {
    int y, u, v;
  };

  /// From -32 to 31, the same within each square of 2^`log2Size` pixels.
  static int grain(int x, int y, int log2Size) {
    uint32_t hash = static_cast<uint32_t>(x >> log2Size) * 0x9E3779B1u +
                    static_cast<uint32_t>(y >> log2Size) * 0x85EBCA77u;
    hash = (hash ^ hash >> 15) * 0x2C1B3C6Du;
    return static_cast<int>(hash >> 26) - 32;
  }

  void paintRandomPatch(Random& random, int size) {
    const int x = random.between(-size / 2, luma_.width);
    const int y = random.between(-size / 2, luma_.height);
    const Rect box{x, y, x + random.between(size / 2, size), y + random.between(size / 2, size)};
    const Colour colour{random.between(56, 200), random.between(96, 160), random.between(96, 160)};
    const int kind = random.between(0, 7);
    const int detail = random.between(1, 2);
    if (kind == 0) {
      paint(box, false, colour, [=](int u, int v) { return grain(u, v, detail); });
    } else if (kind == 1 && size > 16) {
      paint(box, true, colour, [=](int u, int v) { return (u + v / 2) >> detail & 2 ? 12 : -12; });
    } else {
      paint(box, kind < 4, colour, [](int, int) { return 0; });
    }
  }

  /// Fills a box of the canvas, or the ellipse within it.
  template <class Pattern>
  void paint(Rect box, bool round, Colour colour, Pattern pattern) {
    const int64_t w = box.x1 - box.x0, h = box.y1 - box.y0;
    int inset = 0;
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, luma_.height); ++y) {
      const auto outside = [&](int column) {
        const int64_t dx = (w - 1 - 2 * column) * h, dy = (h - 1 - 2 * (y - box.y0)) * w;
        return round && 2 * column < w && dx * dx + dy * dy > w * w * h * h;
      };
      while (inset > 0 && !outside(inset - 1)) --inset;
      while (outside(inset)) ++inset;
      const int left = std::max(box.x0 + inset, 0), right = std::min(box.x1 - inset, luma_.width);
      uint8_t* const luma = luma_.row(y);
      for (int x = left; x < right; ++x) luma[x] = static_cast<uint8_t>(colour.y + pattern(x, y));
      uint8_t* const chroma = chroma_.row(y / 2);
      for (int x = left & ~1; y % 2 == 0 && x < right; x += 2) {
        chroma[x] = static_cast<uint8_t>(colour.u);
        chroma[x + 1] = static_cast<uint8_t>(colour.v);
      }
    }
  }

  /// Samples a canvas bilinearly. Positions are exact every 16 pixels, and in Q16 between.
  template <int kChannels>
  static Exposure expose(const Canvas<uint8_t>& canvas, const Homography& toCanvas, int width,
                         int height) {
    constexpr int kRun = 16;
    const auto positionOf = [&](int x, int y) {
      const Point p = toCanvas(x, y);
      return std::array{static_cast<int>(std::clamp(p.x, 0.0, canvas.width - 3.0) * 65536 + 128),
                        static_cast<int>(std::clamp(p.y, 0.0, canvas.height - 3.0) * 65536 + 128)};
    };
    Exposure exposure(width, height, kChannels);
    const uint8_t* const samples = canvas.row(0);
    const int pitch = canvas.width * kChannels;
    for (int y = 0; y < height; ++y) {
      uint16_t* to = exposure.row(y);
      auto next = positionOf(0, y);
      for (int x = 0; x < width; x += kRun) {
        int u = next[0], v = next[1];
        next = positionOf(x + kRun, y);
        const int du = (next[0] - u) / kRun, dv = (next[1] - v) / kRun;
        for (int left = std::min(kRun, width - x); left > 0; --left, u += du, v += dv) {
          const uint8_t* from = samples + (v >> 16) * pitch + (u >> 16) * kChannels;
          const int fu = u >> 8 & 255, fv = v >> 8 & 255;
          for (int c = 0; c < kChannels; ++c, ++from) {
            const int upper = from[0] * 256 + (from[kChannels] - from[0]) * fu;
            const int lower = from[pitch] * 256 + (from[pitch + kChannels] - from[pitch]) * fu;
            *to++ = static_cast<uint16_t>(upper + ((lower - upper) * fv >> 8));
          }
        }
      }
    }
    return exposure;
  }

  template <class ValueAt>
  static void cover(Exposure& exposure, Rect box, int channel, ValueAt valueAt) {
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, exposure.height); ++y) {
      for (int x = std::max(box.x0, 0); x < std::min(box.x1, exposure.width); ++x) {
        exposure.row(y)[x * exposure.channels + channel] =
            static_cast<uint16_t>(256 * valueAt(x - box.x0, y - box.y0));
      }
    }
  }

  static void blur(Exposure& image, int radius) {
    const Exposure sharp = image;
    const int width = image.width;
    const auto addRow = [&](std::vector<int64_t>& sums, int y, int sign) {
      const uint16_t* const from = sharp.row(std::clamp(y, 0, sharp.height - 1));
      for (int x = 0; x < width; ++x) sums[x] += sign * from[x];
    };
    const int64_t reciprocal = (int64_t{1} << 32) / ((2 * radius + 1) * (2 * radius + 1)) + 1;
    std::vector<int64_t> columns(width);
    for (int y = -radius; y < radius; ++y) addRow(columns, y, 1);
    for (int y = 0; y < image.height; ++y) {
      addRow(columns, y + radius, 1);
      int64_t sum = 0;
      for (int x = -radius; x < radius; ++x) sum += columns[std::clamp(x, 0, width - 1)];
      uint16_t* const to = image.row(y);
      for (int x = 0; x < width; ++x) {
        sum += columns[std::min(x + radius, width - 1)];
        to[x] = static_cast<uint16_t>(sum * reciprocal >> 32);
        sum -= columns[std::max(x - radius, 0)];
      }
      addRow(columns, y - radius, -1);
    }
  }

  /// Adds the noise and rounds to the samples' depth.
  template <class Sample>
  static void develop(Plane<Sample> plane, const Exposure& exposure, bool swapPairs, double noise,
                      Random& random) {
    constexpr int kShift = sizeof(Sample) == 1 ? 8 : 6;
    std::vector<int> offsets(4096);  // In opposite pairs, so that their mean is 0.
    for (size_t i = 0; i < offsets.size(); i += 2) {
      offsets[i] = static_cast<int>(256 * noise * random.normal());
      offsets[i + 1] = -offsets[i];
    }
    const int count = exposure.width * exposure.channels, swap = swapPairs ? 1 : 0;
    const int* const offsetOf = offsets.data();
    for (int y = 0; y < exposure.height; ++y) {
      const uint16_t* const from = exposure.row(y);
      Sample* const to = plane.row(y);
      uint32_t state = random.next();
      for (int x = 0; x < count; ++x) {
        state = state * 1664525 + 1013904223;
        const int value = from[x] + offsetOf[state >> 20] + (1 << (kShift - 1));
        to[x ^ swap] = static_cast<Sample>(std::min(std::max(value, 0), 0xFFFF) >> kShift);
      }
    }
  }

  template <class Sample>
  void renderAs(const Image& frame, const Shot& shot, bool vFirst) const {
    Random random(shot.noiseSeed);
    const Homography toCanvas = Homography::shift(margin_, margin_) * shot.motion.inverse();
    const Rect& object = shot.object;
    Exposure luma = expose<1>(luma_, toCanvas, frame.width, frame.height);
    cover(luma, object, 0, [](int x, int y) { return 200 + grain(x, y, 3); });
    if (shot.blur > 0) blur(luma, shot.blur);
    develop(planeOf<Sample>(frame), luma, false, shot.noise, random);
    if (frame.format == RAV_FORMAT_UINT8) return;

    const Homography doubling{{2, 0, 0.5, 0, 2, 0.5, 0, 0, 1}};
    const Plane<Sample> pairs = chroma420Of<Sample>(frame);
    Exposure chroma =
        expose<2>(chroma_, doubling.inverse() * toCanvas * doubling, pairs.width, pairs.height);
    const Rect halved{object.x0 >> 1, object.y0 >> 1, object.x1 >> 1, object.y1 >> 1};
    cover(chroma, halved, 0, [](int, int) { return 84; });
    cover(chroma, halved, 1, [](int, int) { return 196; });
    develop(pairs, chroma, vFirst, shot.noise, random);
  }

  int width_;
  int height_;
  int margin_;  ///< Of the canvas around the unmoved view; beyond it the edge repeats.
  Canvas<uint8_t> luma_;
  Canvas<uint8_t> chroma_;
};

}  // namespace qf::test
