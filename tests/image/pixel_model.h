// A plain model of where every format keeps its samples, and what the conversion tests share.
#pragma once

#include <array>
#include <string>

#include "quietframe/image.h"
#include "tests/support/test_image.h"

namespace qf::test {

/// R, G and B, or Y, U and V. A format of one channel has the same value in all three.
using Pixel = std::array<int, 3>;

/// Reads and writes an image by pixel. Pixels that share a sample overwrite each other's.
class PixelModel {
 public:
  explicit PixelModel(const Image& image);

  Pixel at(int x, int y) const;
  void set(int x, int y, const Pixel& pixel) const;
  void set(int x, int y, int channel, int value) const;

 private:
  /// Counted in bits from the start of a row.
  struct Field {
    int plane, row, bit, bits;
  };

  Field locate(int x, int y, int channel) const;
  Field locateYuv(int x, int y, int channel) const;

  const Image& image_;
  std::string name_;
  std::string order_;
};

/// The formats from `first` to `last`.
struct FormatRange {
  FormatRange(ImageFormat only) : FormatRange(only, only) {}
  FormatRange(ImageFormat from, ImageFormat to) : first(from), last(to) {}

  std::vector<ImageFormat> all() const;
  bool holds(ImageFormat format) const { return format >= first && format <= last; }

  ImageFormat first, last;
};

inline const FormatRange kUint8888{RAV_FORMAT_BGRA8888, RAV_FORMAT_ARGB8888};
inline const FormatRange kYuv422{RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_YUV422_UVYY};
inline const FormatRange kYuv444{RAV_FORMAT_YUV444_YUV, RAV_FORMAT_YUV444_VUY};

struct Size {
  int width, height;
};

/// Odd and even; below, at and beyond whole vectors; with every remainder of a packed group.
inline constexpr Size kSizes[] = {{1, 1},  {2, 3},  {3, 2},   {5, 3},
                                  {64, 2}, {82, 1}, {133, 3}, {0, 2}};

/// Random samples within the format's range, many of them at its ends.
TestImage noiseImage(Size size, ImageFormat format, Random& random);

}  // namespace qf::test
