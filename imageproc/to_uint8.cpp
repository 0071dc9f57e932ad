// Mappings to 8 bits: stretching a range of values, and the look-up table.
#include "foundation/math/arm_semantics.h"
#include "imageproc/operation.h"
#include "quietframe/imageproc/convert.h"

namespace qf {
namespace {

template <class Sample>
Status checkMapping(const Image& dst, const Image& src) {
  return checkSamples<uint8_t>(dst, dst) | checkSamples<Sample>(dst, src);
}

// Goes row by row through planeOf, so source and destination need not share a stride. Only the
// rows in `rows` are written, which lets ImageProc_table work in bands while the two stretches
// pass the whole height.
template <class Sample, class Mapping>
void mapRows(const Image& dst, const Image& src, Rows rows, Mapping mapping) {
  const int width = dst.width;
  for (const int y : rows) {
    const Sample* from = planeOf<const Sample>(src).row(y);
    std::transform(from, from + width, planeOf<uint8_t>(dst).row(y), mapping);
  }
}

template <class Sample>
struct Range {
  Sample low;
  Sample high;
};

/// The caller's range or, when that is empty, the range of the samples under `area`.
template <class Sample>
Range<Sample> rangeToStretch(const Image& area, const Image& src, int32_t min, int32_t max) {
  if (max > min) return {static_cast<Sample>(min), static_cast<Sample>(max)};
  const auto samples = planeOf<const Sample>(src, 0, area.width, area.height);
  // The first sample seeds both ends, so `area` must not be empty; both callers return early when
  // it is. As they pass the destination for `area`, source samples beyond its size have no
  // influence on the range.
  Sample low = samples.data[0];
  Sample high = low;
  for (int y = 0; y < samples.height; ++y) {
    const Sample* row = samples.row(y);
    for (int x = 0; x < samples.width; ++x) {
      low = std::min(low, row[x]);
      high = std::max(high, row[x]);
    }
  }
  return {low, high};
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_ImageInt32_toUint8(ImageProc* /*proc*/, Image* dst, const Image* src,
                                       int32_t min, int32_t max) {
  if (isEmpty(*dst)) return RAV_OK;
  RETURN_IF_FAILED(checkMapping<int32_t>(*dst, *src));
  constexpr int32_t kQ20One = 1 << 20;
  const auto range = rangeToStretch<int32_t>(*dst, *src, min, max);
  // 64 bits, because the difference of two int32_t values can need 33.
  const int64_t low = range.low;
  const int64_t span = range.high - low;
  const Rows rows{0, dst->height};
  if (span > kQ20One) {  // The reciprocal would be 0.
    // The top of the range gives 256, which saturates to 255. With a span of 1 << 21, a sample 1
    // << 20 above `low` gives 128.
    mapRows<int32_t>(*dst, *src, rows,
                     [=](int32_t v) { return saturate<uint8_t>((v - low) * 256 / span); });
  } else {
    // A Q20 reciprocal, of which the shift by 12 keeps 8 bits. A span of 1000 gives 1048, so a
    // sample 500 above `low` becomes 524000 >> 12 = 127. A flat image has a span of 0 and comes
    // out as all zeros.
    const int64_t scale = span == 0 ? 0 : kQ20One / span;
    mapRows<int32_t>(*dst, *src, rows,
                     [=](int32_t v) { return saturate<uint8_t>((v - low) * scale >> 12); });
  }
  return RAV_OK;
}

RavStatus ImageProc_ImageFloat_toUint8(ImageProc* /*proc*/, Image* dst, const Image* src,
                                       int32_t min, int32_t max) {
  if (isEmpty(*dst)) return RAV_OK;
  RETURN_IF_FAILED(checkMapping<float>(*dst, *src));
  constexpr double kLeastSpan = 1e-9;
  const auto range = rangeToStretch<float>(*dst, *src, min, max);
  const float low = range.low;
  float span = range.high - low;
  // What is left of the least span depends on `low`: at 0 it stays 1e-9, but at 100 the sum rounds
  // back to 100 and the span is 0.
  if (span < kLeastSpan) span = static_cast<float>(low + kLeastSpan) - low;
  // A span of 0 makes the scale infinite: `low` itself then gives NaN, and so 0.
  const float scale = 255.0F / span;
  mapRows<float>(*dst, *src, {0, dst->height},
                 [=](float v) { return saturate<uint8_t>(toInt32(scale * (v - low))); });
  return RAV_OK;
}

RavStatus ImageProc_table(ImageProc* proc, Image* dst, const Image* src, const uint8_t* table,
                          int32_t n) {
  constexpr int kFewestEntries = 33;
  constexpr int kMostEntries = 256;
  if (dst->format != RAV_FORMAT_UINT8 || src->format != RAV_FORMAT_UINT8) return RAV_UNSUPPORTED;
  if (n < kFewestEntries || n > kMostEntries) return RAV_INVALID_ARGUMENT;
  if (isEmpty(*dst)) return RAV_OK;
  RETURN_IF_FAILED(checkMapping<uint8_t>(*dst, *src));
  // Each output depends on one input sample and the table is only read, so the bands need no
  // particular order.
  return forEachBand(proc->executor, quadAlignedBands(*proc, dst->height), [&](Rows rows) {
    mapRows<uint8_t>(*dst, *src, rows, [table](uint8_t v) { return table[v]; });
  });
}
