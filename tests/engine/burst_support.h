// Bursts, engines and measures of their results that the engine's tests share.
#pragma once

#include <cmath>
#include <deque>

#include "quietframe/engine.h"
#include "tests/engine/instance.h"
#include "tests/support/arena.h"
#include "tests/support/scene.h"
#include "tests/support/test_image.h"

namespace qf::test {

constexpr ImageFormat kYuv8 = RAV_FORMAT_YUV420_SEMIPLANAR;
constexpr ImageFormat kYvu8 = RAV_FORMAT_YVU420_SEMIPLANAR;
constexpr ImageFormat kYuv10 = RAV_FORMAT_YUV10B420_SEMIPLANAR;
constexpr ImageFormat kYvu10 = RAV_FORMAT_YVU10B420_SEMIPLANAR;

/// Frames of one scene, taken by a shaking hand.
struct Burst {
  Burst(int burstWidth, int burstHeight, ImageFormat burstFormat, int count, double noise = 6)
      : width(burstWidth), height(burstHeight), format(burstFormat), scene(width, height) {
    Random random;
    for (int i = 0; i < count; ++i) {
      take({.motion = handShake(random, width, height, width / 200.0), .noise = noise});
    }
  }

  void take(Shot shot) {
    shot.noiseSeed = static_cast<uint32_t>(frames.size()) + 1;
    scene.render(frames.emplace_back(width, height, format), shots.emplace_back(shot));
  }

  /// A frame as it would be without noise.
  TestImage clean(int index) const {
    Shot shot = shots[index];
    shot.noise = 0;
    TestImage image(width, height, format);
    scene.render(image, shot);
    return image;
  }

  int width;
  int height;
  ImageFormat format;
  Scene scene;
  std::deque<Shot> shots;
  std::deque<TestImage> frames;
};

/// Of one plane, in decibels; the depths may differ. `rows` are luma rows, all by default.
inline double psnr(const TestImage& a, const TestImage& b, int plane = 0, int firstRow = 0,
                   int lastRow = INT32_MAX) {
  const auto sample = [=](const TestImage& image, int x, int y) {
    if (image.format == kYuv8 || image.format == kYvu8) return 1.0 * image.at(x, y, plane);
    return image.at<uint16_t>(x, y, plane) /
           (Image_isYuv16b420Semiplanar(image.format) ? 256.0 : 4.0);
  };
  const int width = plane == 0 ? a.width : (a.width + 1) / 2 * 2;
  const int last = std::min(a.rows(plane), lastRow >> plane);
  double sum = 0;
  for (int y = firstRow >> plane; y < last; ++y) {
    for (int x = 0; x < width; ++x) {
      const double error = sample(a, x, y) - sample(b, x, y);
      sum += error * error;
    }
  }
  return 10 * std::log10(255.0 * 255 * width * (last - (firstRow >> plane)) / sum);
}

/// The frame whose view the result shows.
inline int baseFrameOf(const TestImage& result, const Burst& burst) {
  std::vector<double> likeness;
  for (const TestImage& frame : burst.frames) likeness.push_back(psnr(result, frame, 0, 0, 200));
  return static_cast<int>(std::ranges::max_element(likeness) - likeness.begin());
}

/// A constructed engine with an arena of its own.
struct TestEngine : Qframe5 {
  explicit TestEngine(size_t arenaBytes = 16 << 20) : arena(arenaBytes) {
    construct_Qframe5(this, arena);
  }
  ~TestEngine() { EXPECT_EQ(destruct_Qframe5(this), RAV_OK); }

  TestArena arena;
};

}  // namespace qf::test
