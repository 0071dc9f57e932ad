// The position of each channel in an interleaved pixel, read off the letters of the format's name.
#pragma once

#include <array>

#include "image/formats.h"

namespace qf {

/// The 8-bit U and V of every grey.
constexpr uint8_t kNeutralChroma = 128;

/// Red, green and blue, or Y, U and V.
using PixelOrder = std::array<int, 3>;

/// The four samples of a 4:2:2 pixel pair.
struct PairOrder {
  int leftY, rightY, u, v;
};

/// The first position of `letter`, from `start` on, in the last word of the name. It must be there.
constexpr int positionOf(char letter, ImageFormat format, int start = 0) {
  const char* word = formatInfo(format).name;
  for (const char* c = word; *c != '\0'; ++c) {
    if (*c == '_') word = c + 1;
  }
  int position = start;
  while (word[position] != letter) ++position;
  return position;
}

/// Any format other than RGB888 and BGR888 has all its channels at byte 0.
constexpr PixelOrder rgb888Order(ImageFormat format) {
  if (!isAnyOf(format, RAV_FORMAT_RGB888, RAV_FORMAT_BGR888)) return {};
  return {positionOf('R', format), positionOf('G', format), positionOf('B', format)};
}

/// Any format other than the four-byte orders counts as BGRA8888.
constexpr PixelOrder uint8888Order(ImageFormat format) {
  if (!isBetween(format, RAV_FORMAT_BGRA8888, RAV_FORMAT_ARGB8888)) format = RAV_FORMAT_BGRA8888;
  return {positionOf('R', format), positionOf('G', format), positionOf('B', format)};
}

/// For interleaved 4:4:4 formats only.
constexpr PixelOrder yuv444Order(ImageFormat format) {
  return {positionOf('Y', format), positionOf('U', format), positionOf('V', format)};
}

/// For interleaved 4:2:2 formats only, 8-bit or packed.
constexpr PairOrder yuv422Order(ImageFormat format) {
  const int leftY = positionOf('Y', format);
  return {leftY, positionOf('Y', format, leftY + 1), positionOf('U', format),
          positionOf('V', format)};
}

/// The colours of a Bayer mosaic, as indices into a PixelOrder.
class Mosaic {
 public:
  static constexpr int kRed = 0;
  static constexpr int kGreen = 1;
  static constexpr int kBlue = 2;

  /// For Bayer formats only.
  constexpr explicit Mosaic(ImageFormat format) : redSite_(positionOf('R', format)) {}

  constexpr bool isRedRow(int y) const { return (y & 1) == redSite_ >> 1; }

  constexpr int colourAt(int x, int y) const {
    const bool redColumn = (x & 1) == (redSite_ & 1);
    if (redColumn != isRedRow(y)) return kGreen;
    return redColumn ? kRed : kBlue;
  }

  constexpr bool isGreen(int x, int y) const { return colourAt(x, y) == kGreen; }

 private:
  int redSite_;  ///< In the top-left 2 x 2 block, row by row.
};

}  // namespace qf
