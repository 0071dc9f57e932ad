// From a frame to level 0 of its pyramid, and from each level to the next.
#include "quietframe/image/shrink.h"

#include "image/image_util.h"
#include "kernels/plane.h"
#include "kernels/simd.h"
#include "motion/tracker/levels.h"
#include "motion/tracker/slices.h"
#include "quietframe/image/channels.h"
#include "quietframe/motion/tracker_util.h"

using namespace qf;

namespace {

/// 8-bit or not.
bool hasLumaPlane(ImageFormat format) {
  return Image_isYuvPlanar(format) || Image_isYuvSemiplanar(format) ||
         Image_isYvuSemiplanar(format) || format == RAV_FORMAT_UINT8;
}

bool hasByteLumaPlane(ImageFormat format) {
  return hasLumaPlane(format) && layoutOf(format).planes[0].groupBytes == 1;
}

/// A destination, and the source from the origin of its rectangle on.
struct Shrink {
  Plane<uint8_t> dst;
  const Image& src;
  int x0;
  int y0;

  /// Whether the source has the pixel at this distance from the origin.
  bool reaches(int64_t dx, int64_t dy) const {
    // Callers ask once for their farthest pixel, so their loops need no checks. The distances are
    // 64-bit so that large ratios do not overflow.
    return src.plane[0] && x0 >= 0 && y0 >= 0 && x0 + dx < src.width && y0 + dy < src.height;
  }

  // Starts at column 0 of the image: callers add x0 themselves, since the bytes per pixel depend
  // on the format.
  const uint8_t* srcRow(int dy) const { return planeOf<const uint8_t>(src).row(y0 + dy); }
};

// Fractional ratios

int64_t nearest(int index, int32_t ratio) { return int64_t{index} * ratio >> 15; }

/// `byteOf(x)` places output x within a source row; `lastPixel` is the farthest that it reaches.
template <class ByteOf>
Status takeNearest(const Shrink& shrink, int32_t ratio, int64_t lastPixel, ByteOf byteOf) {
  const Plane<uint8_t> dst = shrink.dst;
  if (dst.empty()) return RAV_OK;
  if (!shrink.reaches(lastPixel, nearest(dst.height - 1, ratio))) return RAV_INVALID_ARGUMENT;
  for (int y = 0; y < dst.height; ++y) {
    const uint8_t* const from = shrink.srcRow(static_cast<int>(nearest(y, ratio)));
    uint8_t* const to = dst.row(y);
    for (int x = 0; x < dst.width; ++x) to[x] = from[byteOf(x)];
  }
  return RAV_OK;
}

/// Takes both lumas of a pixel pair, but for the last three or four outputs of a row.
Status takeNearestPairs(Shrink shrink, int32_t ratio) {
  int32_t lumaAt[2], u = 0, v = 0;
  if (ImageYuv422Interleaved_getYuvIndex(&lumaAt[0], &lumaAt[1], &u, &v, shrink.src.format)) {
    return RAV_UNSUPPORTED;
  }
  // A byte group holds two pixels, so the origin has to be even: 5 becomes 4.
  shrink.x0 &= ~1;
  // Width 10 gives 6 outputs in pairs and 4 single ones, width 9 gives 6 and 3.
  const int inPairs = std::max(shrink.dst.width - 3, 0) & ~1;
  // Both outputs of a pair use the position of the even one. At a ratio of 1.5, outputs 2 and 3
  // both land on source pixel 3, which is in pair 1, and take that pair's first and second luma.
  const auto pairOf = [=](int x) { return nearest(x < inPairs ? x & ~1 : x, ratio) >> 1; };
  return takeNearest(shrink, ratio, 2 * pairOf(shrink.dst.width - 1), [&](int x) {
    return 2 * shrink.x0 + 4 * pairOf(x) + lumaAt[x < inPairs ? x & 1 : 0];
  });
}

Status shrinkByFraction(const Shrink& shrink, int32_t ratio) {
  const ImageFormat format = shrink.src.format;
  if (Image_isYuv422Interleaved(format)) return takeNearestPairs(shrink, ratio);
  if (!hasByteLumaPlane(format) && format != RAV_FORMAT_YUV444_YUV) return RAV_UNSUPPORTED;
  const int pixelBytes = layoutOf(format).planes[0].groupBytes;
  return takeNearest(shrink, ratio, nearest(shrink.dst.width - 1, ratio),
                     [=, x0 = shrink.x0](int x) { return pixelBytes * (x0 + nearest(x, ratio)); });
}

// Whole ratios, with an executor

/// The rules of Image_toYUint8Shrink.
template <int kFactor>
void decimateRows(const Shrink& shrink, Rows rows) {
  const int width = shrink.dst.width;
  for (int y : rows) {
    const uint8_t* const upper = shrink.srcRow(kFactor * y) + shrink.x0;
    // The second row is 1 below for factor 2 and 2 below for factors 3 and 4, and the second
    // column lies as far to the right. A block of 4 thus leaves its last row and column unread.
    const uint8_t* const lower = shrink.srcRow(kFactor * y + std::min(kFactor - 1, 2)) + shrink.x0;
    uint8_t* const to = shrink.dst.row(y);
    for (int x = 0; x < width; ++x) {
      const int c = kFactor * x;
      to[x] = kFactor == 2 ? (upper[c] + lower[c + 1]) >> 1
                           : (upper[c] + upper[c + 2] + lower[c] + lower[c + 2]) >> 2;
    }
  }
}

/// The reciprocal is truncated, so a flat block may come out one low.
void averageBlocks(const Shrink& shrink, int factor) {
  // For factor 5 it is 167772, and a flat 100 gives 2500 * 167772 >> 22 = 99. The product stays
  // within 255 * 2^22, which fits 32 bits.
  const auto reciprocal = static_cast<uint32_t>((1 << 22) / (int64_t{factor} * factor));
  for (int y = 0; y < shrink.dst.height; ++y) {
    for (int x = 0; x < shrink.dst.width; ++x) {
      uint32_t sum = 0;
      for (int dy = 0; dy < factor; ++dy) {
        const uint8_t* const from = shrink.srcRow(factor * y + dy) + shrink.x0 + factor * x;
        for (int dx = 0; dx < factor; ++dx) sum += from[dx];
      }
      shrink.dst.row(y)[x] = sum * reciprocal >> 22;
    }
  }
}

Status shrinkByFactor(const Shrink& shrink, int factor, ParallelExecutor* executor) {
  if (!hasByteLumaPlane(shrink.src.format)) return RAV_UNSUPPORTED;
  if (shrink.dst.empty()) return RAV_OK;
  // The farthest offset that is read in a block. With factor 4 and 10 outputs the last column is 4
  // * 9 + 2 = 38, so a source of 39 columns is enough.
  const int lastInBlock = factor == 4 ? 2 : factor - 1;
  if (!shrink.reaches(int64_t{factor} * (shrink.dst.width - 1) + lastInBlock,
                      int64_t{factor} * (shrink.dst.height - 1) + lastInBlock)) {
    return RAV_INVALID_ARGUMENT;
  }
  if (factor > 4) {
    averageBlocks(shrink, factor);
    return RAV_OK;
  }
  constexpr decltype(&decimateRows<2>) kByFactor[] = {decimateRows<2>, decimateRows<3>,
                                                      decimateRows<4>};
  // The factor is 2 to 4 here, as TrackerUtil_shrinkImage hands factor 1 to Image_toYUint8Shrink.
  return forEachSlice(executor, shrink.dst.height,
                      [&](Rows rows) { kByFactor[factor - 2](shrink, rows); });
}

// Halving

/// Each output has a window of 4x4 pixels, and these weights in eighths:
///
///     even x:  . . 1 .      odd x:  . 1 . .
///              . 2 . 1              1 . 2 .
///              1 . 2 .              . 2 . 1
///              . 1 . .              . . 1 .
///
/// A 16-bit lane holds two neighbours of one row. Of each weight's two samples one is a left and
/// one a right byte, so a byte select between two rows brings them into one lane.
void halveRow(uint8_t* to, int width, const uint8_t* top, ptrdiff_t pitch) {
  const Full<uint16_t> d;
  const Full<uint8_t> bytes;
  // Four bytes hold the lanes of an even and an odd output, and the mask covers the middle two.
  // The first row gives the right byte of the even lane and the left byte of the odd one, the
  // second row the other two.
  const auto rightOfEvenLeftOfOdd =
      hn::MaskFromVec(hn::BitCast(bytes, hn::Set(Full<uint32_t>(), 0x00FFFF00)));
  forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    // Output x sees source columns 2x to 2x + 3, so a row of `width` outputs needs 2 * width + 2
    // columns and four rows.
    const auto pairAt = [=](int row, int column) QF_INLINE_LAMBDA {
      return step.times(2).load(bytes, top + row * pitch + 2 * x + column);
    };
    const auto inner = [=](int row) QF_INLINE_LAMBDA { return pairAt(row, 1); };
    // Puts columns 0 and 3 of the window in one lane, as `inner` has columns 1 and 2.
    const auto outer = [=](int row)
                           QF_INLINE_LAMBDA { return hn::OddEven(pairAt(row, 2), pairAt(row, 0)); };
    const auto across = [=](auto a, auto b) QF_INLINE_LAMBDA {
      return sumOfPairs(hn::IfThenElse(rightOfEvenLeftOfOdd, a, b));
    };
    const auto ends = hn::Add(across(inner(0), inner(3)), across(outer(1), outer(2)));
    // The lower row comes first because the doubled samples lie on the other diagonal: for an even
    // x, column 1 of row 1 and column 2 of row 2.
    const auto middles = across(inner(2), inner(1));
    // The weights add up to 8, so the sum is at most 2040 and a flat area keeps its value.
    step.storeNarrowed(hn::ShiftRight<3>(hn::Add(ends, hn::Add(middles, middles))), to + x);
  });
}

}  // namespace

RavStatus TrackerUtil_calcShrinkRatio(int32_t* ratio, int32_t pixelTarget, int32_t width,
                                      int32_t height) {
  if (!ratio) return RAV_INVALID_ARGUMENT;
  *ratio = 1;
  if (pixelTarget < 1) return RAV_INVALID_ARGUMENT;
  // For 1920x1080 and a target of 100000, ratio 4 leaves 480 * 270 = 129600 pixels and 5 leaves
  // 384 * 216 = 82944, so the result is 4. An image already below the target gets 1.
  for (int next = 2; next < INT32_MAX && wrappingMul(width / next, height / next) >= pixelTarget;
       ++next) {
    *ratio = next;
  }
  return RAV_OK;
}

RavStatus TrackerUtil_calcResoNum(int32_t* levelCount, int32_t minPixels, int32_t width,
                                  int32_t height) {
  if (!levelCount) return RAV_INVALID_ARGUMENT;
  for (int halvings = 0; halvings <= 32; ++halvings) {
    // A shift by 32 is undefined for an int32_t, so that step counts as 0 pixels, where a positive
    // minPixels ends the loop at the latest.
    const int32_t pixels = halvings < 32 ? wrappingMul(width >> halvings, height >> halvings) : 0;
    // 480x270 with minPixels 1000 gives 129600, 32400, 8040, 1980 and then 480 pixels, so 4
    // levels.
    if (pixels < minPixels) {
      *levelCount = halvings;
      return RAV_OK;
    }
  }
  return RAV_INVALID_ARGUMENT;
}

RavStatus TrackerUtil_shrinkImage(Image* dst, const Image* src, const Rect* rect, int32_t ratio,
                                  ParallelExecutor* executor) {
  if (!dst || !src || !rect || ratio < 1) return RAV_INVALID_ARGUMENT;
  const bool whole = ratio % kQ15One == 0;
  const int factor = ratio / kQ15One;
  if (whole && (!executor || factor == 1 || !hasLumaPlane(src->format))) {
    return Image_toYUint8Shrink(dst, src, rect, factor);
  }
  // The paths below write into the size that `dst` already has, and take just the origin from
  // `rect`.
  if (!planeHolds(*dst, 0, dst->width, dst->height)) return RAV_INVALID_ARGUMENT;
  const Shrink shrink{planeOf<uint8_t>(*dst), *src, rect->x0, rect->y0};
  return whole ? shrinkByFactor(shrink, factor, executor) : shrinkByFraction(shrink, ratio);
}

RavStatus TrackerUtil_shrink2ForMvecDetect(Image* dst, const Image* src,
                                           ParallelExecutor* executor) {
  if (!dst || !src || dst == src || src->format != RAV_FORMAT_UINT8 ||
      !planeHolds(*src, 0, src->width, src->height)) {
    return RAV_INVALID_ARGUMENT;
  }
  constexpr int kMinRowsToFork = 31;
  const bool worthForking = dst->height >= kMinRowsToFork;
  const auto [width, height] = coarserSize(sizeOf(*src));
  RETURN_IF_FAILED(Image_init(dst, width, height, nullptr, RAV_FORMAT_UINT8));
  if (isEmpty(*dst)) return RAV_OK;

  const auto from = planeOf<const uint8_t>(*src);
  const auto to = planeOf<uint8_t>(*dst);
  // Output row y reads source rows 2y to 2y + 3 and writes row y alone, so slices may run side by
  // side.
  return forEachSlice(worthForking ? executor : nullptr, to.height, [=](Rows rows) {
    for (int y : rows) halveRow(to.row(y), to.width, from.row(2 * y), from.pitch);
  });
}
