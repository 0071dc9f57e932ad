/*
 * Reduces a rectangle of an image to an 8-bit brightness picture, one result pixel for each factor
 * by factor block. Image_toYUint8Shrink picks the function for the source format from kMembers;
 * that function has prepare check the arguments and set up dst, then fills the result from a few
 * samples of each block. Brightness in a plane of its own goes through decimateVectors up to
 * factor 4, interleaved brightness through decimate, and Bayer mosaics through decimateMosaic,
 * which works on their greens. Blocks carries the geometry between these steps, so prepare has to
 * succeed before fill runs.
 */
#include "quietframe/image/shrink.h"

#include <tuple>

#include "image/channels.h"
#include "image/depth_rules.h"
#include "image/image_util.h"
#include "kernels/plane.h"

using namespace qf;

namespace {

/// Which source pixels make which pixel of the result.
struct Blocks {
  // Refers to dst's own plane, so fill writes straight into the image that prepare initialised.
  Plane<uint8_t> result;
  // The top-left source pixel of the first block. With x0 = 10 and size = 3, result column 2
  // starts at source column 16.
  int x0 = 0;
  int y0 = 0;
  int size = 0;

  /// Sets each result to `valueOf(x, y)` of its block's top-left pixel.
  template <class ValueOf>
  Status fill(ValueOf valueOf) const {
    const Blocks blocks = *this;  // A copy, which the stores cannot alias.
    for (int j = 0; j < blocks.result.height; ++j) {
      uint8_t* const row = blocks.result.row(j);
      for (int i = 0; i < blocks.result.width; ++i) {
        // The store keeps the low 8 bits, so valueOf must return at most 255.
        row[i] = valueOf(blocks.x0 + blocks.size * i, blocks.y0 + blocks.size * j);
      }
    }
    return RAV_OK;
  }
};

/// Checks the arguments and initialises `dst`.
Status prepare(Blocks& blocks, Image* dst, const Image* src, const Rect* rect, int factor) {
  if (!dst || !src || !rect || factor < 1) return RAV_INVALID_ARGUMENT;
  // x1 and y1 are exclusive and may equal the source's size. Equal edges pass, so an empty rect
  // gets as far as Image_init.
  if (rect->x0 < 0 || rect->x1 < rect->x0 || rect->x1 > src->width || rect->y0 < 0 ||
      rect->y1 < rect->y0 || rect->y1 > src->height) {
    return RAV_INVALID_ARGUMENT;
  }
  // The division drops what is left over at the right and bottom: a rect 11 wide at factor 4 gives
  // 2 columns, and its last 3 are not read. Each block therefore lies wholly inside the source,
  // and the readers need no bounds check for it.
  const Status status = Image_init(dst, (rect->x1 - rect->x0) / factor,
                                   (rect->y1 - rect->y0) / factor, nullptr, RAV_FORMAT_UINT8);
  // A failure of Image_init is reported as out of memory whatever its status, and so is a success
  // that leaves no plane to write to.
  if (status != RAV_OK || !dst->plane[0]) return RAV_OUT_OF_MEMORY;
  blocks = {planeOf<uint8_t>(*dst), rect->x0, rect->y0, factor};
  return RAV_OK;
}

/// Reads one sample of every pixel of plane 0.
template <class Sample>
auto channelOf(const Image& image, int samplesPerPixel = 1, int position = 0) {
  // The lambda holds the plane by value but not its pixels, which must outlive it. Samples widen
  // to 32 bits, so adding four of them cannot overflow.
  return [=, plane = planeOf<const Sample>(image)](int x, int y) -> uint32_t {
    return plane.row(y)[x * samplesPerPixel + position];
  };
}

// The other pixels of the block have no influence. At size 1 this is a pixel by pixel copy through
// Rule.
template <class Rule, class Reader>
Status takeTopLeft(const Blocks& blocks, Reader at) {
  return blocks.fill([=](int x, int y) { return Rule::toByte(at(x, y)); });
}

// Takes the corners of a 3 by 3 square whatever the block size, so a block of 4 leaves its last
// row and column unread. The shift drops the fraction: 10, 11, 11 and 11 give 43 >> 2 = 10.
template <class Reader>
uint32_t meanOfCorners(Reader at, int x, int y) {
  return (at(x, y) + at(x + 2, y) + at(x, y + 2) + at(x + 2, y + 2)) >> 2;
}

/// For the formats whose brightness is interleaved with other samples.
template <class Reader>
Status decimate(const Blocks& blocks, Reader at) {
  // Size 2 averages one diagonal instead of all four pixels. Size 1 and sizes from 5 up reach the
  // default and keep a single pixel.
  switch (blocks.size) {
    case 2:
      return blocks.fill([=](int x, int y) { return (at(x, y) + at(x + 1, y + 1)) >> 1; });
    case 3:
    case 4:
      return blocks.fill([=](int x, int y) { return meanOfCorners(at, x, y); });
    default:
      return takeTopLeft<SameDepth>(blocks, at);
  }
}

// The same rule on vectors, for the formats whose brightness is a plane of its own.

/// Truncates. Adding the quotients and the remainders apart keeps the sums within the lanes.
template <class V, class... More>
HWY_INLINE V meanOf(V first, More... more) {
  // Two values are divided by 2. Otherwise there must be four, as the shift by 2 divides by 4.
  constexpr int kBits = sizeof...(More) == 1 ? 1 : 2;
  const V lowBits = hn::Set(hn::DFromV<V>(), (1 << kBits) - 1);
  V quotients = hn::ShiftRight<kBits>(first);
  V remainders = hn::And(first, lowBits);
  ((quotients = hn::Add(quotients, hn::ShiftRight<kBits>(more))), ...);
  ((remainders = hn::Add(remainders, hn::And(more, lowBits))), ...);
  // For the bytes 255, 255, 254 and 253 the quotients add up to 252 and the remainders to 9. The
  // result is 252 + (9 >> 2) = 254, equal to 1017 >> 2, although 1017 does not fit into a byte.
  return hn::Add(quotients, hn::ShiftRight<kBits>(remainders));
}

/// One vector for each column of the blocks that start at `from`.
template <int kSize, class Sample, class Step>
HWY_INLINE auto loadColumns(const Sample* from, Step step) {
  const Full<Sample> d;
  // Entry k collects pixel k of consecutive blocks: with kSize 3, columns[2] holds samples 2, 5, 8
  // and so on. std::apply spreads the array into the separate arguments that loadInterleaved
  // takes.
  std::array<hn::Vec<Full<Sample>>, kSize> columns;
  std::apply([&](auto&... each) QF_INLINE_LAMBDA { step.loadInterleaved(d, from, each...); },
             columns);
  return columns;
}

// Chooses the same samples as decimate does for sizes 1 to 4: the pixel itself, the diagonal, or
// the corners. kSize is a template argument because it sets the number of vectors to load.
template <int kSize, class Rule, class Sample>
Status decimateVectors(const Blocks& blocks, Plane<const Sample> src) {
  const Full<Sample> d;
  for (int j = 0; j < blocks.result.height; ++j) {
    const int y = blocks.y0 + kSize * j;
    const Sample* const upperRow = src.row(y) + blocks.x0;
    // For kSize 1 to 4 this row lies 0, 1, 2 and 2 rows below the upper one, so it never leaves
    // the block.
    const Sample* const lowerRow = src.row(y + std::min(kSize - 1, 2)) + blocks.x0;
    uint8_t* const row = blocks.result.row(j);
    forEachVector(d, blocks.result.width, [=](int i, auto step) QF_INLINE_LAMBDA {
      hn::Vec<Full<Sample>> mean;
      if constexpr (kSize == 1) {
        mean = step.load(d, upperRow + i);
      } else {
        // Result pixel i belongs to block i, whose samples begin kSize * i further along the row.
        const auto upper = loadColumns<kSize>(upperRow + kSize * i, step);
        const auto lower = loadColumns<kSize>(lowerRow + kSize * i, step);
        if constexpr (kSize == 2) {
          mean = meanOf(upper[0], lower[1]);
        } else {
          mean = meanOf(upper[0], upper[2], lower[0], lower[2]);
        }
      }
      // Rule is applied to the mean and not to the single samples, so the low bits of 16-bit
      // samples still count in the sum.
      step.storeNarrowed(Rule::lanes(mean), row + i);
    });
  }
  return RAV_OK;
}

template <class Sample, class Rule>
Status shrinkPlane(Image* dst, const Image* src, const Rect* rect, int factor) {
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  const auto plane = planeOf<const Sample>(*src);
  // Factors up to 4 have an instance each. Larger ones go pixel by pixel and take the top-left
  // sample without a mean.
  if (factor == 1) return decimateVectors<1, Rule>(blocks, plane);
  if (factor == 2) return decimateVectors<2, Rule>(blocks, plane);
  if (factor == 3) return decimateVectors<3, Rule>(blocks, plane);
  if (factor == 4) return decimateVectors<4, Rule>(blocks, plane);
  return takeTopLeft<Rule>(blocks, channelOf<Sample>(*src));
}

// Bayer mosaics

/// Where the green of pixel x is taken from at factor 1.
int nearestGreen(Mosaic mosaic, int x, int y, int imageWidth) {
  // A picture one pixel wide has no neighbour to turn to, so its own sample is used whatever its
  // colour.
  if (mosaic.isGreen(x, y) || imageWidth == 1) return x;
  // Greens alternate along a Bayer row, so both neighbours of another colour are green. The right
  // one is preferred; the last column has none, so x = 7 in a width of 8 uses x = 6.
  return x + 1 < imageWidth ? x + 1 : x - 1;
}

template <class Reader>
uint32_t meanOfGreens(Reader at, Mosaic mosaic, int x, int y, int size) {
  const int first = mosaic.isGreen(x, y) ? 0 : 1;  // The first green column of the top row.
  // The two greens of a 2 by 2 block lie on a diagonal: (0, 0) and (1, 1) when first is 0, (1, 0)
  // and (0, 1) when it is 1.
  if (size == 2) return (at(x + first, y) + at(x + 1 - first, y + 1)) >> 1;
  // A 3 by 3 block without a green corner has its greens in the middle of its four sides.
  if (size == 3 && first == 1) {
    return (at(x + 1, y) + at(x, y + 1) + at(x + 2, y + 1) + at(x + 1, y + 2)) >> 2;
  }
  // With a green corner, all corners of a 3 by 3 block are green; its green centre is left out. At
  // size 4 with first = 1 the square moves to columns 1 and 3, still inside the block.
  if (size <= 4) return meanOfCorners(at, x + first, y);

  // Full-scale 16-bit samples would overflow a 32-bit sum from size 363 on.
  uint64_t sum = 0;
  for (int dy = 0; dy < size; ++dy) {
    // The greens move by one column from row to row, so the parity of first + dy gives the start.
    for (int dx = (first + dy) & 1; dx < size; dx += 2) sum += at(x + dx, y + dy);
  }
  // The divisor is the number of greens. At size 5 it is 26 / 2 = 13 with a green corner and 25 /
  // 2 = 12 without; at size 6 it is 18 either way.
  return static_cast<uint32_t>(sum / ((int64_t{size} * size + 1 - first) / 2));
}

/// At factor 1, `run` pixels in a row share the green of the first of them.
template <class Reader>
Status decimateMosaic(const Blocks& blocks, const Image& src, Reader at, int run, int shift) {
  const Mosaic mosaic(src.format);
  if (blocks.size > 1) {
    return blocks.fill([=, size = blocks.size](int x, int y) {
      // The shift comes after the mean, so the extra bits of deep samples take part in it.
      return meanOfGreens(at, mosaic, x, y, size) >> shift;
    });
  }
  return blocks.fill([=, x0 = blocks.x0, width = src.width](int x, int y) {
    // The mask needs run to be a power of two. Runs are counted from the rect's edge, not the
    // image's: with x0 = 3 and run = 2, pixels 3 and 4 both look for their green from column 3.
    return at(nearestGreen(mosaic, x - ((x - x0) & (run - 1)), y, width), y) >> shift;
  });
}

Status shrinkUnpackedMosaic(Image* dst, const Image* src, const Rect* rect, int factor,
                            int32_t (*accepts)(ImageFormat), int shift) {
  // The format is checked before prepare, so a refused one leaves dst untouched. Null dst and rect
  // are left to prepare.
  if (!src || !accepts(src->format)) return RAV_INVALID_ARGUMENT;
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  return decimateMosaic(blocks, *src, channelOf<uint16_t>(*src), 2, shift);
}

// A range of ImageFormat values, both ends included, with the function that handles them.
struct Member {
  ImageFormat first;
  ImageFormat last;
  decltype(&Image_toYUint8Shrink) shrink;
};

// Relies on the numeric order of ImageFormat: a new value placed between the ends of a range is
// sent to that range's function.
constexpr Member kMembers[] = {
    {RAV_FORMAT_RGB565, RAV_FORMAT_RGB565, ImageRgb565_toYUint8Shrink},
    {RAV_FORMAT_RGB888, RAV_FORMAT_RGB888, ImageRgb888_toYUint8Shrink},
    {RAV_FORMAT_BGRA8888, RAV_FORMAT_ARGB8888, ImageUint8888_toYUint8Shrink},
    {RAV_FORMAT_YUV422_YUYV, RAV_FORMAT_YUV422_UVYY, ImageYuv422Interleaved_toYUint8Shrink},
    {RAV_FORMAT_YUV422_PLANAR, RAV_FORMAT_YVU420_SEMIPLANAR,
     ImageYuvPlanarSemiplanar_toYUint8Shrink},
    {RAV_FORMAT_YUV444_YUV, RAV_FORMAT_YUV444_VUY, ImageYuv444Interleaved_toYUint8Shrink},
    {RAV_FORMAT_YUV444_PLANAR, RAV_FORMAT_YUV444_PLANAR, ImageYuvPlanarSemiplanar_toYUint8Shrink},
    {RAV_FORMAT_YUV10B420_SEMIPLANAR, RAV_FORMAT_YVU10B420_SEMIPLANAR,
     ImageYuv10b420Semiplanar_toYUint8Shrink},
    {RAV_FORMAT_BAYER8_RGGB, RAV_FORMAT_BAYER8_BGGR, ImageBayer8_toYUint8Shrink},
    {RAV_FORMAT_BAYER10_UNPACKED_RGGB, RAV_FORMAT_BAYER10_UNPACKED_BGGR,
     ImageBayer10Unpacked_toYUint8Shrink},
    {RAV_FORMAT_BAYER10_M8L2PACKED_RGGB, RAV_FORMAT_BAYER10_M8L2PACKED_BGGR,
     ImageBayer10M8L2Packed_toYUint8Shrink},
    {RAV_FORMAT_BAYER12_UNPACKED_RGGB, RAV_FORMAT_BAYER12_UNPACKED_BGGR,
     ImageBayer12Unpacked_toYUint8Shrink},
    {RAV_FORMAT_BAYER16_RGGB, RAV_FORMAT_BAYER16_BGGR, ImageBayer16_toYUint8Shrink},
    {RAV_FORMAT_UINT8, RAV_FORMAT_UINT8, ImageUint8_toYUint8Shrink},
    {RAV_FORMAT_UINT16, RAV_FORMAT_UINT16, ImageUint16_toYUint8Shrink},
};

}  // namespace

// Checks just what the lookup needs and leaves dst and rect to the chosen function. A format
// outside the table gives RAV_UNSUPPORTED with dst untouched.
RavStatus Image_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect, int32_t factor) {
  if (factor < 1 || !src) return RAV_INVALID_ARGUMENT;
  for (const auto& [first, last, shrink] : kMembers) {
    if (isBetween(src->format, first, last)) return shrink(dst, src, rect, factor);
  }
  return RAV_UNSUPPORTED;
}

// Reads plane 0 alone, so the arrangement of the chroma planes makes no difference.
RavStatus ImageYuvPlanarSemiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                  int32_t factor) {
  return shrinkPlane<uint8_t, SameDepth>(dst, src, rect, factor);
}

RavStatus ImageUint8_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                    int32_t factor) {
  return shrinkPlane<uint8_t, SameDepth>(dst, src, rect, factor);
}

RavStatus ImageYuv10b420Semiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                  int32_t factor) {
  return shrinkPlane<uint16_t, Round<2>>(dst, src, rect, factor);
}

RavStatus ImageYuv16b420Semiplanar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                  int32_t factor) {
  return shrinkPlane<uint16_t, Round<8>>(dst, src, rect, factor);
}

RavStatus ImageUint16_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                     int32_t factor) {
  return shrinkPlane<uint16_t, Truncate<8>>(dst, src, rect, factor);
}

// Keeps the top-left sample from factor 3 up, where ImageYuvPlanarSemiplanar_toYUint8Shrink
// averages corners at 3 and 4. The table sends RAV_FORMAT_YUV444_PLANAR to that function, so a
// direct call here can give other values.
RavStatus ImageYuv444Planar_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                           int32_t factor) {
  if (factor < 3) return ImageUint8_toYUint8Shrink(dst, src, rect, factor);
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  return takeTopLeft<SameDepth>(blocks, channelOf<uint8_t>(*src));
}

RavStatus ImageRgb888_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                     int32_t factor) {
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  return decimate(blocks, channelOf<uint8_t>(*src, 3, rgb888Order(src->format)[1]));
}

RavStatus ImageRgb565_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                     int32_t factor) {
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  const auto pixelAt = channelOf<uint16_t>(*src);
  // Green, the middle 6 bits, stands for brightness. Times 4 it spans 0 to 252, so full green does
  // not reach 255.
  return decimate(blocks, [=](int x, int y) { return (pixelAt(x, y) >> 5 & 63) * 4; });
}

RavStatus ImageUint8888_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                       int32_t factor) {
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  return decimate(blocks, channelOf<uint8_t>(*src, 4, uint8888Order(src->format)[1]));
}

RavStatus ImageYuv422Interleaved_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                int32_t factor) {
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  if (!Image_isYuv422Interleaved(src->format)) return RAV_INVALID_ARGUMENT;
  // Moves the start to the left pixel of its pair, so 5 becomes 4. The result's width was set by
  // prepare and stays as it is.
  blocks.x0 &= ~1;
  const PairOrder order = yuv422Order(src->format);
  const auto byteAt = channelOf<uint8_t>(*src);
  return decimate(blocks, [=](int x, int y) {
    // Two pixels share 4 bytes. Pixel 5 is the right one of pair 2, so its Y is at byte 8 +
    // order.rightY.
    return byteAt(4 * (x >> 1) + (x & 1 ? order.rightY : order.leftY), y);
  });
}

RavStatus ImageYuv444Interleaved_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                int32_t factor) {
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  if (!Image_isYuv444Interleaved(src->format)) return RAV_INVALID_ARGUMENT;
  return decimate(blocks, channelOf<uint8_t>(*src, 3, yuv444Order(src->format)[0]));
}

RavStatus ImageBayer8_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                     int32_t factor) {
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  if (!Image_isBayer8(src->format)) return RAV_INVALID_ARGUMENT;
  const auto at = channelOf<uint8_t>(*src);
  // Factor 5 averages four greens instead of the 12 or 13 that meanOfGreens would sum.
  if (factor != 5) return decimateMosaic(blocks, *src, at, 2, 0);
  return blocks.fill([=, mosaic = Mosaic(src->format)](int x, int y) {
    if (mosaic.isGreen(x, y)) return meanOfCorners(at, x + 1, y + 1);
    // When the corner is not green, the greens are where the two distances from it add up to an
    // odd number, as in (0, 1), (2, 1), (2, 3) and (4, 3).
    return (at(x, y + 1) + at(x + 2, y + 1) + at(x + 2, y + 3) + at(x + 4, y + 3)) >> 2;
  });
}

RavStatus ImageBayer10M8L2Packed_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                                int32_t factor) {
  Blocks blocks;
  RETURN_IF_FAILED(prepare(blocks, dst, src, rect, factor));
  if (!Image_isBayer10M8L2Packed(src->format)) return RAV_INVALID_ARGUMENT;
  const auto byteAt = channelOf<uint8_t>(*src);
  // Four pixels take five bytes, the fifth of which is skipped: pixels 3 and 4 are at bytes 3 and
  // 5. Since these bytes are already the high 8 bits, the shift passed on is 0.
  const auto highByteAt = [=](int x, int y) { return byteAt(x + (x >> 2), y); };
  return decimateMosaic(blocks, *src, highByteAt, 1, 0);
}

// The shift takes the mean from 10 bits to 8: 1023 >> 2 = 255.
RavStatus ImageBayer10Unpacked_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                              int32_t factor) {
  return shrinkUnpackedMosaic(dst, src, rect, factor, Image_isBayer10Unpacked, 2);
}

RavStatus ImageBayer12Unpacked_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                              int32_t factor) {
  return shrinkUnpackedMosaic(dst, src, rect, factor, Image_isBayer12Unpacked, 4);
}

RavStatus ImageBayer16_toYUint8Shrink(Image* dst, const Image* src, const Rect* rect,
                                      int32_t factor) {
  return shrinkUnpackedMosaic(dst, src, rect, factor, Image_isBayer16, 8);
}
