/*
 * Computes the expected result of a colour conversion one pixel at a time in plain integer
 * arithmetic. convertByModel decodes YUV to RGB, encodes RGB to YUV, or goes from RGB to RGB
 * through 8 bits; between two YUV formats the values pass unchanged. Weights and rounding depend
 * on the pair of formats, and each shift and rounding term is part of the result, because the
 * tests compare for equality.
 */
#include "tests/image/colour_model.h"

namespace qf::test {
namespace {

Pixel operator+(const Pixel& a, const Pixel& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
int dot(const Pixel& a, const Pixel& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
int chromaByte(int signedChroma) { return std::clamp(signedChroma, -128, 127) + 128; }

// Goes by the name, because Image_isYuv does not hold for the 16-bit YUV formats, which decode
// handles apart.
bool isYuv(ImageFormat format) { return Image_getImageFormatStr(format)[0] == 'Y'; }
bool is420(ImageFormat format) { return Image_isYuv420(format) || Image_isYvu420(format); }
bool is444(ImageFormat format) {
  return Image_isYuv444(format) || format == RAV_FORMAT_YUV16B444_PLANAR;
}

Pixel clamped(Pixel pixel, int max) {
  for (int& value : pixel) value = std::clamp(value, 0, max);
  return pixel;
}

Pixel decode(const Pixel& yuv, ImageFormat format) {
  if (!Image_isYuv(format)) {
    // 32 is half of the 64 steps that make one 10-bit level: 32768 with neutral chroma gives 32800
    // * 16384 >> 20 = 512. The largest sum is about 2.03e9 and still fits a 32-bit int.
    const auto [y, u, v] = Pixel{(yuv[0] + 32) * 16384, yuv[1] - 32768, yuv[2] - 32768};
    return clamped({(y + 22970 * v) >> 20, (y - 11700 * v - 5638 * u) >> 20, (y + 29032 * u) >> 20},
                   1023);
  }
  const auto [y, u, v] = yuv + Pixel{0, -128, -128};
  // The 4:2:0 formats round 7-bit weights, while the others cut off 15-bit ones. V = 127 lowers
  // red by 1 here, as (-179 + 64) >> 7 is -1, but by 2 below, as -45941 >> 15 is -2.
  if (is420(format)) {
    return clamped(
        {y + ((179 * v + 64) >> 7), y + ((-44 * u - 91 * v + 64) >> 7), y + ((227 * u + 64) >> 7)},
        255);
  }
  return clamped(
      {y + ((45941 * v) >> 15), y - ((11272 * u + 23396 * v) >> 15), y + ((58065 * u) >> 15)}, 255);
}

Pixel toRgb888(Pixel rgb, ImageFormat format) {
  if (format == RAV_FORMAT_RGB565) return {rgb[0] << 3, rgb[1] << 2, rgb[2] << 3};
  for (int& value : rgb) {
    if (format == RAV_FORMAT_RGB161616) value >>= 8;
    // Values near the top round up past 8 bits: 1022 gives 1024 >> 2 = 256, hence the limit.
    if (format == RAV_FORMAT_RGB10B_PACKED_LE_XBGR) value = std::min((value + 2) >> 2, 255);
  }
  return rgb;
}

Pixel fromRgb888(Pixel rgb, ImageFormat format) {
  if (format == RAV_FORMAT_RGB565) return {rgb[0] >> 3, rgb[1] >> 2, rgb[2] >> 3};
  for (int& value : rgb) {
    if (format == RAV_FORMAT_RGB161616) value <<= 8;
    if (format == RAV_FORMAT_RGB10B_PACKED_LE_XBGR) value <<= 2;
  }
  return rgb;
}

/// `block` is the pixels that give their chroma to this one: one, two or four.
Pixel encode(Pixel own, const std::vector<Pixel>& block, ImageFormat from, ImageFormat to) {
  const bool deep = from == RAV_FORMAT_RGB10B_PACKED_LE_XBGR;
  const int count = static_cast<int>(block.size());
  Pixel sum{};
  for (const Pixel& pixel : block) sum = sum + (deep ? pixel : toRgb888(pixel, from));
  if (deep) {
    const auto chroma = [&](const Pixel& weights) {
      // The shift is 9 for one pixel and 10 for two, so it also takes the mean. This, like 14 +
      // count below, works for one or two pixels only; a block of four occurs just from RGB888 to
      // 4:2:0, which divides by count.
      return ((dot(sum, weights) + 256 * count) >> (8 + count)) + 32768;
    };
    return {(dot(own, {9798, 19235, 3735}) + 256) >> 9, chroma({-5529, -10855, 16384}),
            chroma({16384, -13720, -2664})};
  }
  if (from == RAV_FORMAT_RGB888 && is420(to)) {
    for (int& value : sum) value = (value + count / 2) / count;
    return {(dot(own, {77, 150, 29}) + 128) >> 8,
            chromaByte((dot(sum, {-43, -85, 128}) + 128) >> 8),
            chromaByte((dot(sum, {128, -107, -21}) + 128) >> 8)};
  }
  return {dot(toRgb888(own, from), {9798, 19235, 3735}) >> 15,
          chromaByte(dot(sum, {-5538, -10846, 16384}) >> (14 + count)),
          chromaByte(dot(sum, {16384, -13730, -2654}) >> (14 + count))};
}

std::vector<Pixel> chromaBlock(const PixelModel& src, int x, int y, Rect area, ImageFormat from,
                               ImageFormat to) {
  if (is444(to)) return {src.at(x, y)};
  const int top = is420(to) ? y & ~1 : y;
  // Only RGB888 averages both rows; from other formats the chroma comes from the upper row alone.
  const int rows = is420(to) && from == RAV_FORMAT_RGB888 ? 2 : 1;
  std::vector<Pixel> block;
  // Blocks start at even coordinates of the image and are cut off at the right and bottom edges of
  // area, so an odd last column gives its chroma alone.
  for (int j = top; j < std::min(top + rows, area.y1); ++j) {
    for (int i = x & ~1; i < std::min((x & ~1) + 2, area.x1); ++i) block.push_back(src.at(i, j));
  }
  return block;
}

}  // namespace

void convertByModel(const Image& dst, const Image& src, Rect area) {
  const PixelModel from(src);
  const PixelModel to(dst);
  for (int y = area.y0; y < area.y1; ++y) {
    for (int x = area.x0; x < area.x1; ++x) {
      Pixel pixel = from.at(x, y);
      if (isYuv(src.format) && !isYuv(dst.format)) {
        pixel = decode(pixel, src.format);
      } else if (!isYuv(src.format) && isYuv(dst.format)) {
        pixel = encode(pixel, chromaBlock(from, x, y, area, src.format, dst.format), src.format,
                       dst.format);
      } else if (!isYuv(src.format)) {
        pixel = fromRgb888(toRgb888(pixel, src.format), dst.format);
      }
      to.set(x, y, pixel);
      // Interleaved 4:2:2 stores pixels in pairs, so an odd last pixel fills both lumas. Elsewhere
      // the next step overwrites the copy.
      if (kYuv422.holds(dst.format) && x % 2 == 0) to.set(x + 1, y, pixel);
    }
  }
}

}  // namespace qf::test
