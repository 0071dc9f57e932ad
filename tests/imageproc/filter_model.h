// Plain models of filters: planes as grids of numbers whose edges repeat.
#pragma once

#include <cmath>
#include <vector>

#include "tests/imageproc/test_proc.h"

namespace qf::test {

constexpr ImageFormat kU88 = RAV_FORMAT_UINT88;

struct Size {
  int width;
  int height;
};

inline std::ostream& operator<<(std::ostream& out, Size size) {
  return out << size.width << " x " << size.height;
}

/// Smaller than any window, around the first groups of eight, and wider than any vector.
constexpr Size kFilterSizes[] = {{1, 1},  {2, 3},  {3, 1},  {1, 9},  {7, 5},
                                 {15, 2}, {16, 4}, {17, 6}, {83, 21}};

struct FormatPair {
  ImageFormat dst;
  ImageFormat src;
};

/// Calls `body(src, dstFormat)` with random samples, for each pair at each of kFilterSizes.
inline void forEachCase(std::initializer_list<FormatPair> pairs,
                        const std::function<void(const TestImage&, ImageFormat)>& body) {
  Random random;
  for (const FormatPair pair : pairs) {
    for (const Size size : kFilterSizes) {
      SCOPED_TRACE(testing::Message() << nameOf(pair.dst, pair.src) << ", " << size);
      body(randomSamples(size.width, size.height, pair.src, random), pair.dst);
    }
  }
}

/// One channel of a plane.
class Grid {
 public:
  using ValueAt = std::function<double(int x, int y)>;

  Grid(Size size, const ValueAt& valueAt) : size_(size) {
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) values_.push_back(valueAt(x, y));
    }
  }

  explicit Grid(const TestImage& image)
      : Grid({image.width, image.height}, [&](int x, int y) { return sampleAt(image, x, y); }) {}

  double operator()(int x, int y) const {
    return values_[std::clamp(y, 0, height() - 1) * width() + std::clamp(x, 0, width() - 1)];
  }

  int width() const { return size_.width; }
  int height() const { return size_.height; }

  Grid map(const ValueAt& valueAt) const { return {size_, valueAt}; }

  Grid transposed() const {
    return {{height(), width()}, [&](int x, int y) { return (*this)(y, x); }};
  }

  double windowSum(int x, int y, int radiusX, int radiusY) const {
    double sum = 0;
    for (int j = -radiusY; j <= radiusY; ++j) {
      for (int i = -radiusX; i <= radiusX; ++i) sum += (*this)(x + i, y + j);
    }
    return sum;
  }

  void forEach(const std::function<void(int x, int y, double value)>& visit) const {
    for (int y = 0; y < height(); ++y) {
      for (int x = 0; x < width(); ++x) visit(x, y, (*this)(x, y));
    }
  }

 private:
  Size size_;
  std::vector<double> values_;
};

/// Drops `bits` fraction bits, toward minus infinity or to the nearest with halves going up.
inline double floorShift(double value, int bits) { return std::floor(value / (1 << bits)); }
inline double roundShift(double value, int bits) { return std::floor(value / (1 << bits) + 0.5); }

inline double toByte(double value) { return std::clamp(value, 0.0, 255.0); }

using Filter = std::function<RavStatus(ImageProc*, Image* dst, const Image* src)>;
using GridFilter = std::function<Grid(const Grid&)>;

/// What `luma` makes of each channel of plane 0, and `chroma` of the whole pairs of a semi-planar
/// destination. The rest stays as it is in `before`.
inline TestImage modelled(const TestImage& before, const TestImage& src, const GridFilter& luma,
                          const GridFilter& chroma = nullptr) {
  TestImage dst = before;
  const int channels = src.format == kRgb ? 3 : src.format == kU88 ? 2 : 1;
  for (int c = 0; c < channels; ++c) {
    const Grid in({src.width, src.height},
                  [&](int x, int y) { return sampleAt(src, x * channels + c, y); });
    luma(in).forEach([&](int x, int y, double value) {
      if (dst.format == RAV_FORMAT_RGB161616) {
        dst.at<uint16_t>(x * channels + c, y) = static_cast<int>(value);
      } else {
        setSample(dst, x * channels + c, y, value);
      }
    });
  }
  for (int c = 0; c < 2 && chroma && dst.planeCount() == 2; ++c) {
    const Grid in({src.width / 2, src.height / 2},
                  [&](int x, int y) { return src.at(2 * x + c, y, 1); });
    chroma(in).forEach(
        [&](int x, int y, double value) { dst.at(2 * x + c, y, 1) = static_cast<int>(value); });
  }
  return dst;
}

/// Holds a filter to its model on every executor, into another image and in place.
class FilterCheck {
 public:
  void operator()(const TestImage& src, ImageFormat dstFormat, const Filter& filter,
                  const GridFilter& luma, const GridFilter& chroma = nullptr) {
    const TestImage blank(src.width, src.height, dstFormat, 20);
    const TestImage expected = modelled(blank, src, luma, chroma);
    executors_.expect(expected,
                      [&](ImageProc* proc, Image* dst) { return filter(proc, dst, &src); });
    if (dstFormat != src.format) return;
    SCOPED_TRACE("in place");
    executors_.expect(src.planeCount() == 1 ? expected : modelled(src, src, luma, chroma), src,
                      [&](ImageProc* proc, Image* dst) { return filter(proc, dst, dst); });
  }

 private:
  EveryExecutor executors_;
};

/// An operation with its parameters after the images filled in.
template <class Operation, class... Parameters>
Filter with(Operation operation, Parameters... parameters) {
  return [=](ImageProc* proc, Image* dst, const Image* src) {
    return operation(proc, dst, src, parameters...);
  };
}

/// The same, with the source as its own guide.
template <class Operation, class... Parameters>
Filter selfGuided(Operation operation, Parameters... parameters) {
  return [=](ImageProc* proc, Image* dst, const Image* src) {
    return operation(proc, dst, src, src, parameters...);
  };
}

/// What a filter makes of a flat image.
inline Grid filteredFlat(const Filter& filter, ImageFormat format, int value,
                         Size size = {40, 40}) {
  TestProc proc;
  TestImage src(size.width, size.height, format);
  TestImage dst = src;
  Grid(src).forEach([&](int x, int y, double) { setSample(src, x, y, value); });
  EXPECT_EQ(filter(proc, &dst, &src), RAV_OK);
  return Grid(dst);
}

/// Running float sums along the rows.
inline Grid floatSumsAcross(const Grid& in, int radius) {
  float sum = 0;
  return in.map([&](int x, int y) {
    if (x == 0) {
      sum = float(in(0, y)) * float(radius + 1);
      for (int i = 0; i < radius; ++i) sum += float(in(i, y));
    }
    return sum = sum + float(in(x + radius, y)) - float(in(x - radius - 1, y));
  });
}

}  // namespace qf::test
