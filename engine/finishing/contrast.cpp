/*
 * Raises contrast by pushing each luma sample away from mid-grey, by an amount set by the blurred
 * luma around it and not by the sample itself. The entry point checks the settings and picks the
 * sample type. The whole luma plane is then blurred and a small response table built before the
 * rows are handled in bands, and the chroma is copied.
 */
#include <algorithm>

#include "engine/finishing/arguments.h"
#include "engine/frame_rows.h"

using namespace qf;

namespace {

// At this strength the gain is 1: beyond the suppressed range the push equals the surroundings'
// distance from mid-grey.
constexpr int kFullStrength = 1024;
/// In 8-bit steps from mid-grey.
constexpr int kSuppressedDistances = 8;

/// The response close to mid-grey: cubic up to the suppression, linear from there. Below
/// kSuppressedDistances it is at most the distance, so that each entry fits a byte.
template <class Sample>
SmallByteTable makeSuppressionTable(const Quietframe5FilterSettings& settings) {
  const auto suppression = static_cast<float>(settings.contrastSuppression);
  const float gain = static_cast<float>(settings.contrastStrength) / kFullStrength;
  return SmallByteTable([=](int distance) {
    if (distance >= kSuppressedDistances) return 0;
    // With suppression 4 and full strength, distance 3 gives 0.75 cubed times 4, or 1.69, cut to
    // 1; distance 4 gives 4.
    const float x = 1 / suppression * static_cast<float>(distance);
    return static_cast<int>(gain * std::min(x, x * x * x) * suppression)
           << (kSampleBits<Sample> - 8);
  });
}

template <class Sample>
void pushRow(Sample* dst, const Sample* src, const Sample* blurred, int width, int strength,
             const SmallByteTable& suppressed) {
  const Words d;
  const hn::RebindToUnsigned<Words> du;
  forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    // A blur of wider samples may round a little beyond the largest; this limit only keeps the
    // lanes safe. Bytes cannot reach it.
    auto surroundings = step.loadWidened(du, blurred + x);
    if constexpr (sizeof(Sample) > 1) {
      // With 10 bits this holds the distance to 1023, and 1023 << 5 is 32736, which still fits a
      // signed lane.
      surroundings = hn::Min(surroundings, hn::Set(du, kMidSample<Sample> + kMaxSample<Sample>));
    }
    const WordVector offset = hn::Sub(hn::BitCast(d, surroundings), hn::Set(d, kMidSample<Sample>));
    const WordVector distance = hn::Abs(offset);
    const WordVector index = hn::Min(hn::ShiftRight<kSampleBits<Sample> - 8>(distance),
                                     hn::Set(d, kSuppressedDistances));
    // The shift by 5 and the Q15 product divide by 1024 together: distance 12 at strength 512
    // gives 6.
    const WordVector linear = hn::MulFixedPoint15(hn::ShiftLeft<5>(distance), hn::Set(d, strength));
    const WordVector response =
        hn::IfThenElse(hn::Lt(index, hn::Set(d, kSuppressedDistances)), suppressed[index], linear);
    // No distance gives no response.
    const WordVector push = withSignOf(response, offset);
    // Bright surroundings raise the sample and dark ones lower it, so the sum can leave the sample
    // range.
    storeClamped(step, hn::Add(loadWords(step, src + x), push), dst + x);
  });
}

template <class Sample>
Status raiseContrast(const Image& dst, const Image& src,
                     const Quietframe5FilterSettings& settings) {
  ImageProc2* const proc = &settings.engine->imageProc;
  ScopedImage luma(proc->env);
  ScopedImage blurred(proc->env);
  RETURN_IF_FAILED(viewLuma(luma, src));
  RETURN_IF_FAILED(blurred.initLike(luma));
  RETURN_IF_FAILED(ImageProc2_pgaussBlur(proc, &blurred, &luma, settings.contrastSize));

  const SmallByteTable suppressed = makeSuppressionTable<Sample>(settings);
  Pel* const pel = settings.engine->pel;
  // Bands hold row pairs because two luma rows share one row of chroma.
  return forEachBand(pel, rowPairBands(pel, dst.height), [&](Rows rows) {
    for (int y : rows) {
      pushRow(planeOf<Sample>(dst).row(y), planeOf<const Sample>(src).row(y),
              planeOf<const Sample>(blurred).row(y), dst.width, settings.contrastStrength,
              suppressed);
    }
    copyFramePlane(rowsOf(dst, rows), rowsOf(src, rows), 1);
  });
}

}  // namespace

RavStatus ravlen_Quietframe5Internal_contrast(Image* dst, const Image* src, void* settings) {
  const auto* const filter = static_cast<const Quietframe5FilterSettings*>(settings);
  // The table divides by the suppression, so 0 must not get through.
  if (!filter || !filter->engine || filter->contrastSuppression < 1 ||
      filter->contrastStrength < 0 || filter->contrastStrength > kFullStrength) {
    return RAV_INVALID_ARGUMENT;
  }
  return withFramePair(
      dst, src, [&]<class Sample>(Sample) { return raiseContrast<Sample>(*dst, *src, *filter); });
}
