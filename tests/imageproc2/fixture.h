// What the tests of ImageProc2 share: the object, and planes as plain grids for the models.
#pragma once

#include <algorithm>
#include <vector>

#include "image/image_util.h"
#include "quietframe/imageproc2.h"
#include "tests/support/executors.h"
#include "tests/support/test_image.h"

namespace qf::test {

/// An object with an arena and, unless `workers` is 0, a Pel of its own.
struct TestProc : ImageProc2 {
  explicit TestProc(int workers = 0, size_t arenaBytes = 8 << 20)
      : ImageProc2{}, arena(arenaBytes), executor(workers) {
    EXPECT_EQ(construct_ImageProc2(this, arena), RAV_OK);
    EXPECT_EQ(ImageProc2_setPel(this, executor), RAV_OK);
  }

  TestArena arena;
  TestPel executor;
};

struct Size {
  int width;
  int height;
};

/// One channel of one plane.
struct Grid {
  int width;
  int height;
  std::vector<int64_t> values;

  template <class ValueAt>
  Grid(int gridWidth, int gridHeight, ValueAt valueAt) : width(gridWidth), height(gridHeight) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) values.push_back(valueAt(x, y));
    }
  }

  /// Beyond an edge it repeats.
  int64_t operator()(int64_t x, int64_t y) const {
    return values[std::clamp<int64_t>(y, 0, height - 1) * width +
                  std::clamp<int64_t>(x, 0, width - 1)];
  }
};

/// The plane that a model is asked for. Chroma sizes are rounded down.
struct PlaneKind : Size {
  int index;
  int sampleBytes;
  int channels;
};

inline PlaneKind kindOf(const Image& image, int index) {
  const PlaneLayout layout = layoutOf(image.format).planes[index];
  int sampleBytes = layoutOf(image.format).planes[0].groupBytes;
  if (isAnyOf(image.format, RAV_FORMAT_UINT88, RAV_FORMAT_UINT1616)) sampleBytes /= 2;
  if (sampleBytes == 3) sampleBytes = 1;
  return {{image.width / layout.groupPixels, image.height >> layout.rowShift},
          index,
          sampleBytes,
          layout.groupBytes / sampleBytes};
}

/// An image of `size` with `model(source grid, destination plane)` in each channel of each plane.
template <class Model>
TestImage modelled(const TestImage& src, Size size, Model model) {
  TestImage dst(size.width, size.height, src.format);
  const auto fill = [&]<class Sample>(Sample, PlaneKind from, PlaneKind to) {
    for (int c = 0; c < to.channels; ++c) {
      const Grid input(from.width, from.height, [&](int x, int y) {
        return src.at<Sample>(x * to.channels + c, y, to.index);
      });
      const Grid output = model(input, to);
      for (int i = 0; i < to.width * to.height; ++i) {
        dst.at<Sample>(i % to.width * to.channels + c, i / to.width, to.index) =
            static_cast<Sample>(output.values[i]);
      }
    }
  };
  for (int index = 0; index < src.planeCount(); ++index) {
    const PlaneKind to = kindOf(dst, index);
    if (to.width < 1 || to.height < 1) continue;
    if (to.sampleBytes == 1) fill(uint8_t{}, kindOf(src, index), to);
    if (to.sampleBytes == 2) fill(uint16_t{}, kindOf(src, index), to);
    if (to.sampleBytes == 4) fill(int32_t{}, kindOf(src, index), to);
  }
  return dst;
}

/// Random over the whole range of the samples, with runs of the largest value, where sums wrap
/// first.
inline TestImage noise(Size size, ImageFormat format) {
  Random random(size.width * 1000 + size.height);
  TestImage image(size.width, size.height, format);
  for (int index = 0; index < image.planeCount(); ++index) {
    image.generate([&](int x, int y) { return (x / 24 + y / 6) % 4 == 3 ? 255 : random.next(); },
                   index);
  }
  return image;
}

/// Runs `operation(proc, dst)` without a Pel and on several workers.
class ImageProc2Test : public testing::Test {
 protected:
  template <class Operation>
  void expectResult(const TestImage& expected, Operation operation) {
    for (ImageProc2* proc : {&serial, &parallel}) {
      TestImage dst(expected.width, expected.height, expected.format);
      EXPECT_EQ(operation(proc, &dst), RAV_OK);
      EXPECT_TRUE(sameImages(dst, expected)) << (proc->pel ? "on a Pel" : "without a Pel");
    }
  }

  TestProc serial;
  TestProc parallel{3};
};

}  // namespace qf::test
