// ImageProc_cvt: which pair of formats is converted how.
#include "quietframe/imageproc/convert.h"

#include "foundation/math/arm_semantics.h"
#include "imageproc/sample_rules.h"
#include "kernels/simd.h"

namespace qf {
namespace {

using namespace sample_formats;
using enum Schedule;

constexpr auto kSame = [](auto sample) { return sample; };

// Going through int32_t makes the range check an integer one, since casting an out-of-range float
// straight to a narrow type is undefined. For uint8_t, 300.7 ends as 255 and -2.5 as 0.
template <class Sample>
constexpr auto kTruncated = [](float sample) { return saturate<Sample>(toInt32(sample)); };

// Writes the grey sample to all three channels, so the order of red and blue does not matter and
// both RGB888 and BGR888 use it. The unnamed parameters are there to fit the signature of a rule's
// row function.
void greyToRgbRow(void* dst, const void* src, const void* /*second*/, int width,
                  Constant /*constant*/) {
  const Full<uint8_t> d;
  forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto grey = step.load(d, static_cast<const uint8_t*>(src) + x);
    step.storeInterleaved(d, static_cast<uint8_t*>(dst) + 3 * x, grey, grey, grey);
  });
}

/// The rules that also serve the luma of the YUV layouts, in the place of UINT8.
constexpr SampleRule kFromLumaRules[] = {
    rule<kU8, kU8>(kSame, kQuadAlignedBands),
    rule<kI32, kU8>(kSame, kQuadAlignedBands),
    rule<kFloat, kU8>(kSame, kQuadAlignedBands),
};

constexpr SampleRule kToLumaRules[] = {
    rule<kU8, kI32>([](int32_t sample) { return saturate<uint8_t>(sample); }),
    rule<kU8, kFloat>(kTruncated<uint8_t>, kQuadAlignedBands),
};

// These rules match exact pairs only. UINT16 therefore accepts luma from the two semi-planar
// formats listed here, but not from the planar or 4:2:2 ones.
constexpr SampleRule kOtherRules[] = {
    rule<kU8, kU16>(kSame, kQuadAlignedBands),
    rule<kU16, kU8>(kSame, kQuadAlignedBands),
    rule<kU16, kYuv>(kSame, kQuadAlignedBands),
    rule<kU16, kYvu>(kSame, kQuadAlignedBands),
    rule<kU16, kU16>(kSame, kQuadAlignedBands),
    rule<kU16, kFloat>(kTruncated<uint16_t>, kQuadAlignedBands),
    rule<kI32, kU16>(kSame),
    rule<kI32, kI32>(kSame, kQuadAlignedBands),
    rule<kI32, kFloat>(kTruncated<int32_t>, kQuadAlignedBands),
    rule<kFloat, kU16>(kSame, kQuadAlignedBands),
    rule<kFloat, kI32>(kSame, kQuadAlignedBands),
    rule<kFloat, kFloat>(kSame),
    {greyToRgbRow, RAV_FORMAT_RGB888, kU8, kQuadAlignedBands},
    {greyToRgbRow, RAV_FORMAT_BGR888, kU8, kQuadAlignedBands},
};

// The first plane of these formats can be read as UINT8, as 8-bit luma.
bool servesAsLuma(ImageFormat format) {
  return isAnyOf(format, kU8, kYuv, kYvu, RAV_FORMAT_YUV420_PLANAR, RAV_FORMAT_YUV422_PLANAR,
                 RAV_FORMAT_YUV422_SEMIPLANAR);
}

// An exact pair wins. After that the source, and then the destination, may stand in as UINT8 luma,
// but not both at once: FLOAT to YUV finds the UINT8 from FLOAT rule, while YUV to YUV finds none
// and is left to copySemiplanar.
const SampleRule* findConversion(ImageFormat dst, ImageFormat src) {
  const SampleRule* found = findRule(kOtherRules, dst, src);
  if (!found && servesAsLuma(src)) found = findRule(kFromLumaRules, dst, kU8);
  if (!found && servesAsLuma(dst)) found = findRule(kToLumaRules, kU8, src);
  return found;
}

Status copySemiplanar(const ImageProc& proc, const Image& dst, const Image& src) {
  if (isEmpty(dst)) return RAV_OK;
  RETURN_IF_FAILED(checkLayout(dst.format, dst, dst, src));
  return forEachBand(proc.executor, quadAlignedBands(proc, dst.height), [&](Rows rows) {
    const auto copyRow = [&](int plane, int y, int bytes) {
      // The images may be the same memory, which memmove allows.
      std::memmove(rowOf<uint8_t>(dst, plane, y), rowOf<uint8_t>(src, plane, y), bytes);
    };
    for (const int y : rows) {
      copyRow(0, y, dst.width);
      // A chroma row goes with the even one of its two luma rows, so it is copied once. A width of
      // 5 needs 6 chroma bytes, three whole pairs.
      if (y % 2 == 0) copyRow(1, y / 2, roundUp(dst.width, 2));
    }
  });
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_cvt(ImageProc* proc, Image* dst, const Image* src) {
  // This has to come first, because the conversions below report success for an empty image.
  if (src->width == 0 || src->height == 0 || dst->width == 0 || dst->height == 0) return RAV_FAILED;
  if (const SampleRule* rule = findConversion(dst->format, src->format)) {
    // Rules for the calling thread cover the size of the source, the others that of the
    // destination. The source also fills the slot of the second operand.
    const Image& area = rule->schedule == kCallingThread ? *src : *dst;
    return applyRule(*proc, *rule, area, {*dst, *src, *src});
  }
  if (isSemiplanar8(src->format) && dst->format == src->format) {
    return copySemiplanar(*proc, *dst, *src);
  }
  Status status = RAV_UNSUPPORTED;
  if (src->format == kYuv) status = ImageProc_cvtImageYuv420(proc, dst, src);
  if (src->format == kYvu) status = ImageProc_cvtImageYvu420(proc, dst, src);
  if (isAnyOf(src->format, RAV_FORMAT_RGB888, RAV_FORMAT_BGR888)) {
    status = ImageProc_cvtImageRgb888(proc, dst, src);
  }
  // Only a missing conversion is renamed; other failures pass through unchanged.
  return status == RAV_UNSUPPORTED ? RAV_INVALID_ARGUMENT : status;
}
