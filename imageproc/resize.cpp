// Bilinear resizing: which formats take which row and column passes.
#include "quietframe/imageproc/resize.h"

#include <initializer_list>

#include "foundation/memory/allocate.h"
#include "imageproc/operation.h"
#include "kernels/resize.h"
#include "quietframe/imageproc/convert.h"

namespace qf {
namespace {

/// The two source rows of a destination row, and the Q15 weight of the lower one.
struct SourceRows {
  int upper;
  // Equals `upper` on the last source row, so the blend never reads past the image.
  int lower;
  // From 0 to kQ15One - 1: the upper row always keeps some share.
  int weight;
};

// Splits a Q15 position into a row and a fraction. A position of 81920, which is 2.5, gives upper
// 2, lower 3 and weight 16384; in a source of three rows, lower stays at 2.
SourceRows sourceRowsOf(int y, int srcHeight, int dstHeight) {
  // Positions above the first row become 0, which takes row 0 with no share of the next. Left
  // negative, they would give a negative row and a negative weight.
  const int64_t position = std::max<int64_t>(centrePosition(srcHeight, dstHeight, y), 0);
  const int upper = static_cast<int>(position >> 15);
  return {upper, std::min(upper + 1, srcHeight - 1), static_cast<int>(position % kQ15One)};
}

// Each of these says how one kind of pixel is resampled along a row, into Elements, and how two
// such rows are blended.

template <class T>
struct IntegerPixels {
  using Sample = T;
  using Element = T;
  static constexpr int kChannels = 1;

  static void resample(const RowResampler& resampler, T* dst, const T* src) {
    resampler.resample(dst, src);
  }
  static void blend(T* dst, const T* a, const T* b, int count, int weight) {
    blendRows(dst, a, b, count, weight);
  }
};

using BytePixels = IntegerPixels<uint8_t>;

// Rows keep five bits of fraction between the passes, which is why Element is wider than Sample.
// `blend` removes them together with those of the weight.
struct PairPixels {
  using Sample = uint8_t;
  using Element = uint16_t;  // Q5
  static constexpr int kChannels = 2;

  static void resample(const RowResampler& resampler, uint16_t* dst, const uint8_t* src) {
    resampler.resamplePairs(dst, src);
  }
  /// Whole groups of eight bytes take a Q14 weight.
  static void blend(uint8_t* dst, const uint16_t* a, const uint16_t* b, int count, int weight) {
    // A count of 22 gives 16 grouped bytes and leaves 6 to the loop.
    const int grouped = count & ~7;
    // Takes the Q15 weights 0 to 32767 to the Q14 weights 1 to 16384.
    blendQ5Rows(dst, a, b, grouped, (weight + 2) >> 1);
    for (int x = grouped; x < count; ++x) {
      // Q5 times Q15 is Q20, hence the shift. The two weights add up to kQ15One, so the sum is at
      // most 8160 * 32768, which fits 32 bits.
      dst[x] = roundingShift<20>(a[x] * (kQ15One - weight) + b[x] * weight);
    }
  }
};

// The channels stay interleaved. Both rows start on a pixel, so `blend` can treat them as plain
// bytes and needs no channel count.
template <int kBytes>
struct ColourPixels {
  using Sample = uint8_t;
  using Element = uint8_t;
  static constexpr int kChannels = kBytes;

  static void resample(const RowResampler& resampler, uint8_t* dst, const uint8_t* src) {
    resampler.resampleColours<kBytes>(dst, src);
  }
  static void blend(uint8_t* dst, const uint8_t* a, const uint8_t* b, int count, int weight) {
    blendRowsExactly(dst, a, b, count, weight);
  }
};

struct FloatPixels {
  using Sample = float;
  using Element = float;
  static constexpr int kChannels = 1;
  // A power of two, so scaling by it adds no rounding of its own.
  static constexpr float kFromQ15 = 0x1p-15F;

  static void resample(const RowResampler& resampler, float* dst, const float* src) {
    resampler.forEachPixel([=](int x, int left, int right, int weight) {
      const auto share = static_cast<float>(weight);
      // Where both neighbours are the same pixel, its value is copied exactly; the two products
      // and their sum could round it.
      dst[x] = left == right ? src[left]
                             : (src[left] * (kQ15One - share) + src[right] * share) * kFromQ15;
    });
  }
  static void blend(float* dst, const float* a, const float* b, int count, int weight) {
    // A multiple of 2^-15 below one, so 1 - share is exact too and the shares add up to one.
    const float share = static_cast<float>(weight) * kFromQ15;
    for (int x = 0; x < count; ++x) dst[x] = a[x] * (1 - share) + b[x] * share;
  }
};

// Emptiness is tested first and has its own status. `pixelBytes` is 64 bits wide so that the row
// sizes are multiplied in 64 bits. Both planes are checked, whatever the first check finds.
Status checkResize(const Image& dst, const Image& src, int64_t pixelBytes) {
  if (isEmpty(dst) || isEmpty(src)) return RAV_FAILED;
  if (!canResize(src.width, src.height, dst.width, dst.height)) return RAV_UNSUPPORTED;
  return checkPlane(0, pixelBytes * dst.width, dst.height, dst) |
         checkPlane(0, pixelBytes * src.width, src.height, src);
}

template <class Pixels>
Status resizePlane(const ImageProc& proc, const Image& dst, const Image& src) {
  using Sample = typename Pixels::Sample;
  using Element = typename Pixels::Element;
  RETURN_IF_FAILED(checkResize(dst, src, sizeof(Sample) * Pixels::kChannels));
  const int length = dst.width * Pixels::kChannels;
  // Each band works alone, with its own part of the scratch and its own destination rows, so bands
  // need no locking.
  const Bands bands{dst.height, taskCount(proc), ceilingSplit};
  ScopedBuffer<Element> scratch(proc.heap);
  // Two resampled rows for each band. Four bands of 1920 four-channel pixels take 2 * 7680 * 4 =
  // 61440 elements.
  RETURN_IF_FAILED(scratch.allocate(int64_t{2} * length * bands.count));

  const RowResampler resampler(src.width, dst.width, Pixels::kChannels);
  const auto resample = [&](Element* to, int y) {
    Pixels::resample(resampler, to, rowOf<const Sample>(src, 0, y));
  };
  const auto resampleBoth = [&](Element* upper, Element* lower, int upperY, int lowerY) {
    // Only bytes have a call that resamples two rows at once; the other kinds go through their own
    // `resample`, row by row.
    if constexpr (std::is_same_v<Pixels, BytePixels>) {
      resampler.resample(upper, lower, rowOf<const Sample>(src, 0, upperY),
                         rowOf<const Sample>(src, 0, lowerY));
    } else {
      resample(upper, upperY);
      resample(lower, lowerY);
    }
  };
  return forEachBand(bands.count == 1 ? nullptr : proc.executor, bands, [&](Band band) {
    // The band with index 3 in the example above starts at element 46080. The cache lives as long
    // as the band, not just for one row, and is not shared with other bands.
    RowCache<Element> cache(&scratch[2 * length * band.index], length);
    for (const int y : band) {
      const SourceRows rows = sourceRowsOf(y, src.height, dst.height);
      const auto [a, b] = cache.rows(rows.upper, rows.lower, resample, resampleBoth);
      Pixels::blend(rowOf<Sample>(dst, 0, y), a, b, length, rows.weight);
    }
  });
}

using View = Status (*)(Image& view, const Image& image);

/// Resizes the luma and then each of the chroma `views`. Chroma that either image lacks, or that is
/// less than a sample wide or high, is skipped.
template <class ChromaPixels>
Status resizeYuv(const ImageProc& proc, const Image& dst, const Image& src,
                 std::initializer_list<View> views) {
  // Runs twice, first to check and then to resize, so both passes choose the same views. The first
  // failing action ends it.
  const auto forEachChroma = [&](auto action) -> Status {
    for (const View view : views) {
      Image to{};
      Image from{};
      if (view(to, dst) != RAV_OK || view(from, src) != RAV_OK) continue;
      // `checkResize` would report an empty view as a failure.
      if (!isEmpty(to) && !isEmpty(from)) RETURN_IF_FAILED(action(to, from));
    }
    return RAV_OK;
  };
  // Luma and chroma are all checked before the first write, so chroma that does not fit leaves the
  // destination's luma untouched.
  RETURN_IF_FAILED(checkResize(dst, src, 1));
  RETURN_IF_FAILED(forEachChroma([](const Image& to, const Image& from) {
    return checkResize(to, from, ChromaPixels::kChannels);
  }));
  RETURN_IF_FAILED(resizePlane<BytePixels>(proc, dst, src));
  return forEachChroma([&](const Image& to, const Image& from) {
    return resizePlane<ChromaPixels>(proc, to, from);
  });
}

/// Four-byte pixels without scratch: down the columns first, to Q5, and truncating.
Status resizeColumnsFirst(const Image& dst, const Image& src) {
  constexpr int kBytes = 4;
  RETURN_IF_FAILED(checkResize(dst, src, kBytes));
  // Counts in whole pixels; the loop below multiplies by kBytes itself.
  const RowResampler resampler(src.width, dst.width);
  for (int y = 0; y < dst.height; ++y) {
    const SourceRows rows = sourceRowsOf(y, src.height, dst.height);
    const auto* upper = rowOf<const uint8_t>(src, 0, rows.upper);
    const auto* lower = rowOf<const uint8_t>(src, 0, rows.lower);
    auto* to = rowOf<uint8_t>(dst, 0, y);
    // Computed only for the columns that a destination pixel asks for, which is why no row has to
    // be stored. Dropping ten of fifteen bits leaves Q5: 100 and 103 at weight 16384 give 3248,
    // which is 101.5.
    const auto column = [=](int i) {
      return (upper[i] * (kQ15One - rows.weight) + lower[i] * rows.weight) >> 10;
    };
    resampler.forEachPixel([=](int x, int left, int right, int weight) {
      for (int c = 0; c < kBytes; ++c) {
        const int a = column(kBytes * left + c);
        const int b = column(kBytes * right + c);
        // Q5 times Q15, cut without rounding: 3248 at weight 0 ends as 101, not 102.
        to[kBytes * x + c] = (a * (kQ15One - weight) + b * weight) >> 20;
      }
    });
  }
  return RAV_OK;
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_resizeImage(ImageProc* proc, Image* dst, const Image* src) {
  // Equal sizes need no resampling, only a copy or a format conversion. Past this point the
  // destination's format picks the kind of pixel.
  if (haveSameSize(*dst, *src)) {
    return dst->format == src->format ? Image_copy(dst, src) : ImageProc_cvt(proc, dst, src);
  }
  switch (dst->format) {
    case RAV_FORMAT_UINT8:
      return resizePlane<BytePixels>(*proc, *dst, *src);
    case RAV_FORMAT_UINT88:
      return resizePlane<PairPixels>(*proc, *dst, *src);
    case RAV_FORMAT_UINT16:
      return resizePlane<IntegerPixels<uint16_t>>(*proc, *dst, *src);
    case RAV_FORMAT_INT32:
      return resizePlane<IntegerPixels<int32_t>>(*proc, *dst, *src);
    case RAV_FORMAT_FLOAT:
      return resizePlane<FloatPixels>(*proc, *dst, *src);
    // The channel order does not matter, since each byte mixes only with the same byte of other
    // pixels.
    case RAV_FORMAT_RGB888:
    case RAV_FORMAT_BGR888:
      return resizePlane<ColourPixels<3>>(*proc, *dst, *src);
    case RAV_FORMAT_RGBA8888:
      return resizePlane<ColourPixels<4>>(*proc, *dst, *src);
    case RAV_FORMAT_YUV422_PLANAR:
    case RAV_FORMAT_YUV420_PLANAR:
      return resizeYuv<BytePixels>(*proc, *dst, *src, {viewU, viewV});
    case RAV_FORMAT_YUV420_SEMIPLANAR:
    case RAV_FORMAT_YVU420_SEMIPLANAR:
      // Without matching chroma in the source, only the luma is resized and the destination's
      // chroma is not written.
      if (!isSemiplanar8(src->format)) return resizePlane<BytePixels>(*proc, *dst, *src);
      return resizeYuv<PairPixels>(*proc, *dst, *src, {viewChromaPairs});
    default:
      // RGBA8888 has its own case above, so it never takes this path, which rounds differently.
      return Image_isUint8888(dst->format) ? resizeColumnsFirst(*dst, *src) : RAV_UNSUPPORTED;
  }
}
