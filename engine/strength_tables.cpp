// The host gives denoising strengths by the number of merged frames. The chain looks them up by a
// pixel's share of the burst, 0 to 128.
#include <algorithm>
#include <limits>

#include "engine/burst_sizes.h"
#include "engine/frame.h"
#include "foundation/math/arm_semantics.h"

using namespace qf;

namespace {

/// The largest epsilon whose 255 multiple is a float; about 1.33e36.
constexpr float kLargestEpsilon = std::numeric_limits<float>::max() / 255;

/// Interpolates between `knot(1)` to `knot(count)`, flat below the first, and adds a half.
template <class Knot>
float interpolate(int share, int count, Knot knot) {
  const float position = static_cast<float>(share * count) / kQ7One;
  const int below = static_cast<int>(position);
  const float fraction = position - static_cast<float>(below);
  const auto at = [&](int index) { return count > 0 ? knot(std::clamp(index, 1, count)) : 0.0f; };
  return fraction * at(below + 1) + (1 - fraction) * at(below) + 0.5f;
}

}  // namespace

RavStatus Qframe5_setEpsilonValues(Qframe5* engine, const float* values, int32_t count) {
  if (!engine || !values || count > RAV_QFRAME5_MAX_IMAGES) return RAV_INVALID_ARGUMENT;
  float largest = 0;
  for (int k = 1; k <= count; ++k) {
    // Beyond kLargestEpsilon the table's entries, values[k] * 255 / largest, overflow, and the
    // scale times those gives NaN, which blacks the luma out.
    if (!(values[k] >= 0 && values[k] <= kLargestEpsilon)) return RAV_INVALID_ARGUMENT;
    largest = std::max(largest, values[k]);
  }

  // The table spends its whole range: 255 stands for the largest value.
  engine->epsilonScale = largest * 32 / 255;
  for (int share = 0; share < RAV_QFRAME5_TABLE_SIZE; ++share) {
    const float entry = interpolate(share, largest > 0 ? count : 0,
                                    [&](int k) { return values[k] * 255 / largest; });
    engine->epsilonTable[share] = static_cast<uint8_t>(toUint32(entry));
  }
  return RAV_OK;
}

RavStatus Qframe5_setUvnrThresholdValues(Qframe5* engine, const int32_t* values, int32_t count,
                                         ImageFormat format) {
  if (!engine || !values || count < 0 || count > RAV_QFRAME5_MAX_IMAGES) {
    return RAV_INVALID_ARGUMENT;
  }
  if (!isSemiplanar8(format) && !isDeep(format)) return RAV_UNSUPPORTED;
  const int ceiling = isDeep(format) ? kMaxSample<uint16_t> : kMaxSample<uint8_t>;
  for (int share = 0; share < RAV_QFRAME5_TABLE_SIZE; ++share) {
    const float entry =
        interpolate(share, count, [&](int k) { return static_cast<float>(values[k]); });
    engine->thresholdTable[share] = std::clamp(toInt32(entry), 0, ceiling);
  }
  return RAV_OK;
}
