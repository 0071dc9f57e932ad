/*
 * Mixes two 8-bit images by a plane of Q7 weights, where 128 takes the first image alone and 0 the
 * second. Each row is reduced to four pointers, and all the formats end in the same vector
 * formula. Semiplanar images, and RGB through the parameter block, run in bands and round; the
 * other formats run row by row on the calling thread and truncate. Both ways check the images
 * before a pixel is written.
 */
#include "quietframe/imageproc/blend.h"

#include "imageproc/operation.h"
#include "kernels/simd.h"

namespace qf {
namespace {

/// What is added before the Q7 fraction is dropped.
enum Bias : int16_t { kTruncate = 0, kRound = kQ7One / 2 };

constexpr Full<int16_t> kWords;
// Has as many lanes as kWords, so a vector of bytes widens to exactly one of words.
constexpr hn::Rebind<uint8_t, Full<int16_t>> kBytes;
using Bytes = hn::Vec<decltype(kBytes)>;

HWY_INLINE Bytes mix(Bytes first, Bytes second, Bytes weight, Bias bias) {
  const auto share = hn::PromoteTo(kWords, hn::Min(weight, hn::Set(kBytes, kQ7One)));
  const auto base = hn::PromoteTo(kWords, second);
  // Weights above 128 count as 128, so the product stays within 255 * 128 = 32640 and has room for
  // the bias in 16 bits. The shift rounds down: for 10 and 13 at weight 64, -192 >> 7 = -2 gives
  // 11, while with the bias -128 >> 7 = -1 gives 12.
  const auto change = (hn::PromoteTo(kWords, first) - base) * share + hn::Set(kWords, bias);
  return hn::DemoteTo(kBytes, base + hn::ShiftRight<7>(change));
}

struct BlendRow {
  uint8_t* dst;
  const uint8_t* first;
  const uint8_t* second;
  const uint8_t* weight;

  /// With one weight for each byte.
  void blendBytes(int count, Bias bias) const {
    forEachVector(kBytes, count, [*this, bias](int x, auto step) QF_INLINE_LAMBDA {
      const auto load = [=](const uint8_t* row) { return step.load(kBytes, row + x); };
      step.store(mix(load(first), load(second), load(weight), bias), kBytes, dst + x);
    });
  }

  /// With one weight for each pixel of three bytes.
  void blendPixels(int count, Bias bias) const {
    forEachVector(kBytes, count, [*this, bias](int x, auto step) QF_INLINE_LAMBDA {
      Bytes a[3];
      Bytes b[3];
      step.loadInterleaved(kBytes, first + 3 * x, a[0], a[1], a[2]);
      step.loadInterleaved(kBytes, second + 3 * x, b[0], b[1], b[2]);
      const Bytes w = step.load(kBytes, weight + x);
      step.storeInterleaved(kBytes, dst + 3 * x, mix(a[0], b[0], w, bias), mix(a[1], b[1], w, bias),
                            mix(a[2], b[2], w, bias));
    });
  }
};

/// What row `y` of the image has in `plane`: plane 1 has a row for every second one.
BlendRow blendRowOf(const ImageProcBlendParam& p, int plane, int y) {
  const auto row = [=](const Image* image) { return rowOf<uint8_t>(*image, plane, y >> plane); };
  // The weights come from row `y` itself for either plane, so plane 1 uses those of the even rows.
  return {row(p.dst), row(p.src1), row(p.src2), rowOf<uint8_t>(*p.weight, 0, y)};
}

template <int kWeightsPerPixel = 1>
Status checkBlend(const ImageProcBlendParam& p) {
  return checkLayout(p.dst->format, *p.dst, *p.dst, *p.src1, *p.src2) |
         checkSamples<uint8_t, kWeightsPerPixel>(*p.dst, *p.weight);
}

void blendSemiplanarRow(const ImageProcBlendParam& p, int y) {
  const int width = p.dst->width;
  // Each chroma row is blended once, with its first luma row: a height of 5 does chroma rows 0, 1
  // and 2 at rows 0, 2 and 4.
  if (y % 2 == 0) {
    const BlendRow row = blendRowOf(p, 1, y);
    row.blendBytes(width, kRound);
    if (width % 2 != 0) {
      // The last pair's second byte has no column, and so no weight, of its own.
      BlendRow{row.dst + width, row.first + width, row.second + width, row.weight + width - 1}
          .blendBytes(1, kRound);
    }
  }
  blendRowOf(p, 0, y).blendBytes(width, kRound);
}

Status blendInBands(ImageProcBlendParam& p) {
  const bool rgb = p.dst->format == RAV_FORMAT_RGB888;
  // RGB needs three weights per pixel here, one for each byte, whereas ImageProc_blend takes one
  // per pixel.
  RETURN_IF_FAILED(rgb ? checkBlend<3>(p) : checkBlend(p));
  const Bands bands = eighthBands(p.dst->height);
  // The blending does not read these fields. They are left holding the last band that has rows,
  // which a caller that passed its own parameter block can see.
  for (int index = 0; index < bands.count && !bands[index].empty(); ++index) {
    p.x0 = 0;
    p.y0 = bands[index].first;
    p.x1 = p.dst->width;
    p.y1 = bands[index].last;
  }
  if (isEmpty(*p.dst)) return RAV_OK;
  return forEachBand(p.proc->executor, bands, [&](Rows rows) {
    for (const int y : rows) {
      rgb ? blendRowOf(p, 0, y).blendBytes(3 * p.dst->width, kRound) : blendSemiplanarRow(p, y);
    }
  });
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_blend(ImageProc* proc, Image* dst, const Image* src1, const Image* src2,
                          const Image* weight) {
  if (dst->format != src1->format) return RAV_INVALID_ARGUMENT;
  ImageProcBlendParam param{proc, dst, src1, src2, weight, 0, 0, 0, 0};
  if (isSemiplanar8(dst->format)) return blendInBands(param);

  const bool rgb = isAnyOf(dst->format, RAV_FORMAT_RGB888, RAV_FORMAT_BGR888);
  if (!rgb && dst->format != RAV_FORMAT_UINT8) return RAV_INVALID_ARGUMENT;
  // An empty image succeeds before its layout is checked, unlike in blendInBands.
  if (isEmpty(*dst)) return RAV_OK;
  RETURN_IF_FAILED(checkBlend(param));
  for (int y = 0; y < dst->height; ++y) {
    const BlendRow row = blendRowOf(param, 0, y);
    rgb ? row.blendPixels(dst->width, kTruncate) : row.blendBytes(dst->width, kTruncate);
  }
  return RAV_OK;
}

RavStatus ImageProc_blendImageWrapper(ImageProcBlendParam* param) {
  const ImageFormat format = param->dst->format;
  // Plain bytes and BGR are refused here, though ImageProc_blend accepts them.
  if (format != RAV_FORMAT_RGB888 && !isSemiplanar8(format)) return RAV_INVALID_ARGUMENT;
  return blendInBands(*param);
}
