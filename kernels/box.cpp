/*
 * Blurs a plane with a square box in two passes. The first slides a window sum along each source
 * row into a temporary plane, and the second slides sums down that plane, strip by strip, into the
 * destination. Both scale their sums with functions made by meanOf. For integer rows,
 * slideAlongRow comes back to accumulateChunk, which turns the changes from one window to the next
 * into sums.
 */
#include "kernels/box.h"

#include "kernels/simd.h"

namespace qf {
namespace {

/// The second pass slides down this many columns at once.
constexpr int kStripWidth = 512;

using Words = Full<uint32_t>;

/// Adds to each lane those that lie multiples of `kDistance` below it.
template <int kDistance>
HWY_INLINE hn::Vec<Words> prefixSums(hn::Vec<Words> v) {
  // The distance doubles at each level. With four lanes and a distance of 1, {a, b, c, d} becomes
  // {a, a+b, b+c, c+d}, then at distance 2 {a, a+b, a+b+c, a+b+c+d}.
  const Words d;
  if constexpr (kDistance >= kLanes<Words>) {
    return v;
  } else if constexpr (kLanes<Words> == 4) {
    return prefixSums<2 * kDistance>(hn::Add(v, hn::ShiftLeftLanes<kDistance>(d, v)));
  } else {
    const auto distance = hn::Set(d, kDistance);
    // Eight lanes at distance 3 give the indices 0 0 0 0 1 2 3 4. The first three lanes have
    // nothing below them and are zeroed next.
    const auto from = hn::IndicesFromVec(d, hn::Sub(hn::Max(hn::Iota(d, 0), distance), distance));
    const auto below = hn::IfThenZeroElse(hn::FirstN(d, kDistance), hn::TableLookupLanes(v, from));
    return prefixSums<2 * kDistance>(hn::Add(v, below));
  }
}

template <int kChannels>
void accumulate(uint32_t* values, int count, uint32_t* carried) {
  const Words d;
  uint32_t first[kLanes<Words>];
  uint32_t lastOfChannel[kLanes<Words>];
  for (int lane = 0; lane < kLanes<Words>; ++lane) {
    first[lane] = carried[lane % kChannels];
    // The lanes need not be a multiple of the channels. Eight lanes of three channels give 5 6 7 5
    // 6 7 5 6, since the next vector starts with channel 8 % 3 = 2, which is that of lane 5.
    lastOfChannel[lane] = kLanes<Words> - kChannels + lane % kChannels;
  }
  const auto carryFrom = hn::SetTableIndices(d, lastOfChannel);
  auto carry = hn::LoadU(d, first);
  for (int i = 0; i < count; i += kLanes<Words>) {
    const auto sums = hn::Add(prefixSums<kChannels>(hn::LoadU(d, values + i)), carry);
    hn::StoreU(sums, d, values + i);
    carry = hn::TableLookupLanes(sums, carryFrom);
  }
  // `carry` will not do here, as it may include lanes past `count`.
  std::copy_n(values + count - kChannels, kChannels, carried);
}

template <class Sample>
using SumOf = std::conditional_t<std::is_floating_point_v<Sample>, float, uint32_t>;

template <class Sample>
auto meanOf(int size, int bits, bool rounds) {
  if constexpr (std::is_floating_point_v<Sample>) {
    return [reciprocal = 1.0f / static_cast<float>(size)](float sum) { return sum * reciprocal; };
  } else {
    using Product = std::conditional_t<std::is_signed_v<Sample>, int64_t, uint32_t>;
    using Total = std::conditional_t<std::is_signed_v<Sample>, int32_t, uint32_t>;
    // For size 5 and 15 bits this is 6553. Five samples of 100 give 500 * 6553 = 3276500, just
    // short of 100 * 32768, so the mean is 100 with the half and 99 without.
    const Product reciprocal = (1 << bits) / size;
    const Product half = rounds ? 1 << (bits - 1) : 0;
    // Signed samples are summed as wrapping unsigned numbers, and the cast to `Total` brings back
    // the sign.
    return [=](uint32_t sum) {
      return static_cast<Sample>((static_cast<Total>(sum) * reciprocal + half) >> bits);
    };
  }
}

}  // namespace

void accumulateChunk(uint32_t* changes, int count, int channels, uint32_t* carried) {
  if (channels == 1) accumulate<1>(changes, count, carried);
  if (channels == 2) accumulate<2>(changes, count, carried);
  if (channels == 3) accumulate<3>(changes, count, carried);
}

template <class Sample>
Status boxBlurPlane(Env* env, TaskRunner run, Plane<Sample> dst, Plane<const Sample> src,
                    int channels, int size, BoxScaling scaling) {
  const int radius = size / 2;
  const int length = src.width * channels;
  const auto first = meanOf<Sample>(size, scaling.firstBits, scaling.rounds);
  const auto second = meanOf<Sample>(size, scaling.secondBits, scaling.rounds);
  return runTwoPasses<Sample>(
      env, run, length, src.height, divideRoundingUp(length, kStripWidth),
      [&](Sample* row, int y) {
        slideAlongRow<SumOf<Sample>>(row, src.row(y), src.width, channels, radius, first);
      },
      [&](Plane<const Sample> temp, Rows strips) {
        SumOf<Sample> sums[kStripWidth];
        for (const int strip : strips) {
          const int left = strip * kStripWidth;
          // A length of 1300 makes three strips, the last of them 276 wide.
          const int width = std::min(kStripWidth, length - left);
          slideDownStrip(dst.crop(left, 0, width, temp.height),
                         temp.crop(left, 0, width, temp.height), sums, radius, second);
        }
      });
}

template Status boxBlurPlane(Env*, TaskRunner, Plane<uint8_t>, Plane<const uint8_t>, int, int,
                             BoxScaling);
template Status boxBlurPlane(Env*, TaskRunner, Plane<uint16_t>, Plane<const uint16_t>, int, int,
                             BoxScaling);
template Status boxBlurPlane(Env*, TaskRunner, Plane<int32_t>, Plane<const int32_t>, int, int,
                             BoxScaling);
template Status boxBlurPlane(Env*, TaskRunner, Plane<float>, Plane<const float>, int, int,
                             BoxScaling);

}  // namespace qf
