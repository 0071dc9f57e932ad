// The clipped zones keep every position, and the samples next to an inner one, in the source. Only
// the groups, whose lanes round their positions or run ahead of them, can reach beyond a row.
#include "imageproc/render_rows.h"

#include <array>

#include "foundation/memory/unaligned.h"
#include "image/channels.h"
#include "kernels/plane.h"
#include "kernels/simd.h"

namespace qf {
namespace {

LineZones zonesOf(const RenderLine& line, bool wellInside, int width, int height) {
  return wellInside ? LineZones{line.columns, line.columns} : clipLine(line, width, height);
}

/// Without interpolation, all that is inside counts as the right border.
LineZones forSampling(LineZones zones, bool bilinear) {
  if (!bilinear) zones.inner = {zones.inside.first, zones.inside.first};
  return zones;
}

Columns leftBorder(const LineZones& zones) { return {zones.inside.first, zones.inner.first}; }
Columns rightBorder(const LineZones& zones) { return {zones.inner.last, zones.inside.last}; }

template <class Sample>
void fillAround(Sample* row, Columns line, Columns kept, std::type_identity_t<Sample> value) {
  std::fill(row + line.first, row + kept.first, value);
  std::fill(row + kept.last, row + line.last, value);
}

/// row[x] = sample(position of x).
template <class Pixel, class Sampler>
HWY_INLINE void sampleEach(Pixel* row, const RenderLine& line, Columns columns, Sampler sample) {
  const SourcePoint step = line.step;
  SourcePoint p = line.at(columns.first);
  for (int x = columns.first; x < columns.last; ++x, p = p + step) row[x] = sample(p);
}

template <class Pixel>
void sampleNearest(Pixel* row, Plane<const Pixel> src, const RenderLine& line, Columns columns) {
  sampleEach(row, line, columns, [=](SourcePoint p) { return src.row(p.row())[p.column()]; });
}

/// The result is Q15.
template <class T>
constexpr T weighed(T a, T b, int weightOfB) {
  return a * kQ15One + (b - a) * weightOfB;
}

/// Interpolates one channel with Q15 weights, truncating to `kKeptBits` of fraction after the rows
/// and to none after the column.
template <int kKeptBits, int kChannels, class Sample>
HWY_INLINE Sample interpolate(Plane<const Sample> src, SourcePoint p, int channel = 0) {
  using Sum = std::conditional_t<sizeof(Sample) == 4, int64_t, int32_t>;
  const auto along = [&](int y) {
    const Sample* left = src.row(y) + kChannels * p.column() + channel;
    return weighed<Sum>(left[0], left[kChannels], p.fractionX()) >> (15 - kKeptBits);
  };
  const Sum sum = weighed(along(p.row()), along(p.row() + 1), p.fractionY());
  return static_cast<Sample>(sum >> (15 + kKeptBits));
}

template <class Sample, int kChannels>
void renderPixelRow(const RenderJob& job, int y, const RenderLine& line, bool wellInside) {
  using Pixel = std::array<Sample, kChannels>;
  const LineZones zones =
      forSampling(zonesOf(line, wellInside, job.src.width, job.src.height), job.mode.bilinear);
  auto* row = rowOf<Pixel>(job.dst, 0, y);
  if (job.mode.clearOutside) fillAround(row, line.columns, zones.inside, {});
  sampleNearest(row, planeOf<const Pixel>(job.src), line, leftBorder(zones));
  sampleNearest(row, planeOf<const Pixel>(job.src), line, rightBorder(zones));
  sampleEach(row, line, zones.inner, [src = planeOf<const Sample>(job.src)](SourcePoint p) {
    Pixel pixel;
    for (int c = 0; c < kChannels; ++c) pixel[c] = interpolate<0, kChannels>(src, p, c);
    return pixel;
  });
}

// 8-bit samples go in groups of eight, which read from a window of sixteen bytes in each row.

constexpr int kGroup = 8;
constexpr int kWindowBytes = 16;
constexpr hn::FixedTag<int16_t, kGroup> kLanesOfGroup;
constexpr hn::FixedTag<uint8_t, kWindowBytes> kWindow;
using Lanes = hn::Vec<decltype(kLanesOfGroup)>;

HWY_INLINE Lanes lanes(int value) { return hn::Set(kLanesOfGroup, static_cast<int16_t>(value)); }

HWY_INLINE void storeGroup(Lanes samples, uint8_t* to) {
  RowStep<true>{kGroup}.storeNarrowed(samples, to);
}

/// Each lane's sample and the same channel of the next pixel.
struct Neighbours {
  Lanes left;
  Lanes right;

  /// Of lanes that hold both as bytes.
  static HWY_INLINE Neighbours of(Lanes both) {
    return {hn::And(both, lanes(0xFF)), hn::And(hn::ShiftRight<8>(both), lanes(0xFF))};
  }
};

/// `index` counts bytes from pixel `column` on. The last pixel of the row repeats.
template <int kChannels>
HWY_INLINE Neighbours gather(Plane<const uint8_t> src, int column, int y, Lanes index) {
  const uint8_t* from = src.row(y) + kChannels * column;
  const int available = kChannels * (src.width - column);
  uint8_t padded[kWindowBytes];
  if (available < kWindowBytes) [[unlikely]] {
    for (int i = 0; i < kWindowBytes; ++i) {
      padded[i] = from[std::min(i, available - kChannels + i % kChannels)];
    }
    from = padded;
  }
  const auto both = hn::BitCast(kWindow, index * lanes(0x0101) + lanes(kChannels << 8));
  return Neighbours::of(
      hn::BitCast(kLanesOfGroup, hn::TableLookupBytes(hn::LoadU(kWindow, from), both)));
}

/// Whether `steps` steps on, the position is still between the same two source rows.
HWY_INLINE bool keepsRow(SourcePoint p, SourcePoint step, int steps) {
  return static_cast<uint64_t>(p.fractionY() + steps * step.y) < kQ15One;
}

/// The Q7 offsets of a group's lanes from its first.
HWY_INLINE Lanes laneOffsets(int64_t step) {
  const Lanes k = hn::Iota(kLanesOfGroup, 0);
  const Lanes whole = k * lanes(static_cast<int>(step >> 8));
  return whole + roundingShift<8>(k * lanes(static_cast<int>(step & 0xFF)));
}

/// Fills the whole groups of `columns` and returns the rest. `inLanes(p, xQ7, yQ7)` serves a group
/// that keeps its row, given the lanes' positions from the sample at `p`; `acrossRows(x, p)` fills
/// the others.
template <class InLanes, class AcrossRows>
HWY_INLINE Columns sampleLumaGroups(uint8_t* row, const RenderLine& line, Columns columns,
                                    InLanes inLanes, AcrossRows acrossRows) {
  constexpr int kLongestStep = 0xFFFE;  // For the lanes to stay within the window.
  const SourcePoint step = line.step;
  if (step.x > kLongestStep) return columns;
  const Lanes offsetsX = laneOffsets(step.x);
  const Lanes offsetsY = laneOffsets(step.y);
  int x = columns.first;
  for (SourcePoint p = line.at(x); x + kGroup <= columns.last; x += kGroup, p = p + step * kGroup) {
    if (keepsRow(p, step, kGroup)) {
      const Lanes xQ7 = offsetsX + lanes(p.fractionX() >> 8);
      const Lanes yQ7 = offsetsY + lanes(p.fractionY() >> 8);
      storeGroup(inLanes(p, xQ7, yQ7), row + x);
    } else {
      acrossRows(x, p);
    }
  }
  return {x, columns.last};
}

void sampleLumaNearest(uint8_t* row, Plane<const uint8_t> src, const RenderLine& line,
                       Columns columns) {
  const auto inLanes = [=](SourcePoint p, Lanes xQ7, Lanes /*yQ7*/) QF_INLINE_LAMBDA {
    return gather<1>(src, p.column(), p.row(), hn::ShiftRight<7>(xQ7)).left;
  };
  const auto acrossRows = [&](int x, SourcePoint /*p*/) {
    sampleNearest(row, src, line, {x, x + kGroup});
  };
  sampleNearest(row, src, line, sampleLumaGroups(row, line, columns, inLanes, acrossRows));
}

/// A group whose lanes each fetch their own four samples, at exact positions, and round only once.
HWY_INLINE Lanes interpolateAcrossRows(Plane<const uint8_t> src, SourcePoint first,
                                       SourcePoint step) {
  Lanes upperPairs = lanes(0);
  Lanes lowerPairs = lanes(0);
  SourcePoint p = first;
  HWY_UNROLL(8)
  for (int k = 0; k < kGroup; ++k, p = p + step) {
    const uint8_t* from = src.row(p.row()) + p.column();
    upperPairs = hn::InsertLane(upperPairs, k, loadUnaligned<int16_t>(from));
    lowerPairs = hn::InsertLane(lowerPairs, k, loadUnaligned<int16_t>(from + src.pitch));
  }
  const Lanes lowBits = lanes(kQ7One - 1);
  const auto weightsOf = [=](int64_t start, int64_t stride) QF_INLINE_LAMBDA {
    const Lanes positions = lanes(static_cast<int>(start)) +
                            hn::Iota(kLanesOfGroup, 0) * lanes(static_cast<int>(stride));
    return hn::And(hn::ShiftRight<8>(positions), lowBits);
  };
  const auto along = [weight = weightsOf(first.x, step.x)](Neighbours n) QF_INLINE_LAMBDA {
    return hn::ShiftLeft<7>(n.left) + (n.right - n.left) * weight;
  };
  const Lanes upper = along(Neighbours::of(upperPairs));
  const Lanes rise = along(Neighbours::of(lowerPairs)) - upper;
  // (rise * weight) >> 7, in two parts that fit the lanes.
  const Lanes weight = weightsOf(first.y, step.y);
  return roundingShift<7>(upper + hn::ShiftRight<7>(rise) * weight +
                          hn::ShiftRight<7>(hn::And(rise, lowBits) * weight));
}

void sampleLumaBilinear(uint8_t* row, Plane<const uint8_t> src, const RenderLine& line,
                        Columns columns) {
  // Rounded offsets can take yQ7 to -1, and the result just out of range: the store saturates.
  const auto inLanes = [=](SourcePoint p, Lanes xQ7, Lanes yQ7) QF_INLINE_LAMBDA {
    const auto along = [=](int y) QF_INLINE_LAMBDA {
      const auto [left, right] = gather<1>(src, p.column(), y, hn::ShiftRight<7>(xQ7));
      return left + hn::ShiftRight<7>((right - left) * hn::And(xQ7, lanes(kQ7One - 1)));
    };
    const Lanes upper = along(p.row());
    return upper + roundingShift<7>((along(p.row() + 1) - upper) * yQ7);
  };
  const auto acrossRows = [=, step = line.step](int x, SourcePoint p) QF_INLINE_LAMBDA {
    storeGroup(interpolateAcrossRows(src, p, step), row + x);
  };
  sampleEach(row, line, sampleLumaGroups(row, line, columns, inLanes, acrossRows),
             [=](SourcePoint p) { return interpolate<5, 1>(src, p); });
}

// Chroma. A pair belongs to the even column of its two, and here Columns count pairs.

using ChromaPair = std::array<uint8_t, 2>;
constexpr int kPairsPerGroup = kGroup / 2;

/// Four consecutive source pairs, all with the Q5 weights of the first.
HWY_INLINE Lanes interpolateChromaGroup(Plane<const uint8_t> src, SourcePoint p) {
  const Lanes index = hn::Iota(kLanesOfGroup, 0);
  const Neighbours upper = gather<2>(src, p.column(), p.row(), index);
  const Neighbours lower = gather<2>(src, p.column(), p.row() + 1, index);
  const auto mix = [](Lanes a, Lanes b, int fraction) QF_INLINE_LAMBDA {
    return hn::ShiftLeft<5>(b) + (a - b) * lanes((kQ15One - fraction) >> 10);
  };
  const Lanes left = roundingShift<3>(mix(upper.left, lower.left, p.fractionY()));
  const Lanes right = roundingShift<3>(mix(upper.right, lower.right, p.fractionY()));
  return roundingShift<7>(mix(left, right, p.fractionX()));
}

void sampleChromaBilinear(ChromaPair* row, Plane<const uint8_t> src, const RenderLine& line,
                          Columns pairs) {
  int x = pairs.first;
  while (pairs.last - x > kPairsPerGroup) {
    const SourcePoint p = line.at(x);
    storeGroup(interpolateChromaGroup(src, p), reinterpret_cast<uint8_t*>(row + x));
    // Unless the source advanced in step, only the first pair was right.
    const bool inStep = (p.fractionX() + kPairsPerGroup * line.step.x) >> 15 == kPairsPerGroup &&
                        keepsRow(p, line.step, kPairsPerGroup);
    x += inStep ? kPairsPerGroup : 1;
  }
  sampleEach(row, line, {x, pairs.last}, [=](SourcePoint p) {
    return ChromaPair{interpolate<5, 2>(src, p, 0), interpolate<5, 2>(src, p, 1)};
  });
}

void renderChromaRow(const RenderJob& job, int y, const RenderLine& luma, bool wellInside) {
  const Columns pairs{(luma.columns.first + 1) / 2, (luma.columns.last + 1) / 2};
  // Half the position at twice the distance: the step stays as it is.
  const SourcePoint first = luma.at(2 * pairs.first);
  const RenderLine line{{{first.x >> 1, first.y >> 1}, luma.step}, pairs, {}};

  auto* row = rowOf<ChromaPair>(job.dst, 1, y / 2);
  LineZones zones{pairs, pairs};
  if (!wellInside) {
    const auto clipToWholePairs = [&](int margin) {
      const Columns columns = clipLine(luma, job.src.width - 2, job.src.height - 2, margin);
      return Columns{(columns.first + 1) / 2, columns.last / 2};
    };
    zones = LineZones::of(pairs, clipToWholePairs(0), clipToWholePairs(1));
    if (job.mode.clearOutside) {
      fillAround(row, {luma.columns.first / 2, pairs.last}, zones.inside,
                 {kNeutralChroma, kNeutralChroma});
    }
  }
  zones = forSampling(zones, job.mode.bilinearChroma);
  sampleNearest(row, chroma420Of<const ChromaPair>(job.src), line, leftBorder(zones));
  sampleNearest(row, chroma420Of<const ChromaPair>(job.src), line, rightBorder(zones));
  sampleChromaBilinear(row, chroma420Of<const uint8_t>(job.src), line, zones.inner);
}

}  // namespace

void renderLumaRow(const RenderJob& job, int y, const RenderLine& line, bool wellInside) {
  const auto src = planeOf<const uint8_t>(job.src);
  LineZones zones =
      forSampling(zonesOf(line, wellInside, src.width, src.height), job.mode.bilinear);
  if (job.mode.noBorderCopy) zones.inside = zones.inner;
  auto* row = rowOf<uint8_t>(job.dst, 0, y);
  if (job.mode.clearOutside) fillAround(row, line.columns, zones.inside, 0);
  sampleNearest(row, src, line, leftBorder(zones));
  if (!zones.inner.empty()) sampleLumaBilinear(row, src, line, zones.inner);
  if (!rightBorder(zones).empty()) sampleLumaNearest(row, src, line, rightBorder(zones));
}

void renderSemiplanarRow(const RenderJob& job, int y, const RenderLine& line, bool wellInside) {
  renderLumaRow(job, y, line, wellInside);
  if (y % 2 == 0) renderChromaRow(job, y, line, wellInside);
}

void renderUint16Row(const RenderJob& job, int y, const RenderLine& line, bool wellInside) {
  renderPixelRow<uint16_t, 1>(job, y, line, wellInside);
}

void renderInt32Row(const RenderJob& job, int y, const RenderLine& line, bool wellInside) {
  renderPixelRow<int32_t, 1>(job, y, line, wellInside);
}

void renderUint8888Row(const RenderJob& job, int y, const RenderLine& line, bool wellInside) {
  renderPixelRow<uint8_t, 4>(job, y, line, wellInside);
}

}  // namespace qf
