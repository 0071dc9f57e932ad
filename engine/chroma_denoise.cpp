// Chroma noise reduction: each pair becomes the mean of those of its sparse neighbours that
// resemble it in luma and in both components.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/frame.h"
#include "foundation/memory/unaligned.h"
#include "kernels/bands.h"
#include "quietframe/engine/qframe5.h"

namespace qf {
namespace {

constexpr int kNeutralSaturation = 1024;
constexpr int kMaxSaturation = 32767;
constexpr int kMaxClampRange = 127;
constexpr int kMaxThresholdOffset = 255;
// Within these, a reciprocal of the count and an 8-bit sum fit signed 16-bit lanes.
constexpr int kMinCentreWeight = 2;
constexpr int kMaxCentreWeight = 107;

struct Offset {
  int dx;
  int dy;
};

/// The offsets of the neighbours that a pass weighs against a pixel.
struct NeighbourPattern {
  static constexpr int kCount = 21;

  std::array<Offset, kCount> offsets{};
  int reach;

  /// The centre, the ring at distance 2, two crosses along the axes and one along the diagonals.
  constexpr NeighbourPattern(int near, int far, int diagonal) : reach(std::max(far, diagonal)) {
    auto* next = offsets.begin() + 1;
    for (Offset arm : {Offset{2, 0}, {2, 2}, {near, 0}, {far, 0}, {diagonal, diagonal}}) {
      for (int turn = 0; turn < 4; ++turn) *next++ = arm = {-arm.dy, arm.dx};
    }
  }
};

/// The passes take turns, so that together they reach different distances.
constexpr NeighbourPattern kPatterns[] = {{6, 18, 14}, {4, 10, 16}, {6, 10, 14}};

/// One vector of pixels.
template <class Sample>
struct Pixels {
  hn::Vec<Full<Sample>> guide, threshold, first, second;
};

/// A row of chroma pairs: interleaved, or planar with all first samples before all second ones.
/// Several passes keep their chroma planar, so that a neighbour's two components load without
/// being separated each time.
template <class Sample, bool kPlanar>
struct PixelRow {
  static constexpr int kCount = kLanes<Full<Sample>>;

  /// Each threshold lies `thresholdAt` bytes from its guide sample, as in two planes of one size,
  /// format and pitch, so that a row needs one pointer for both.
  const Sample* guide;
  const Sample* chroma;  ///< Planar, its second samples start `width` samples in.

  HWY_INLINE const Sample* chromaAt(int x) const { return chroma + (kPlanar ? x : 2 * x); }

  HWY_INLINE Pixels<Sample> load(int x, int width, ptrdiff_t thresholdAt) const {
    const Full<Sample> d;
    Pixels<Sample> pixels;
    pixels.guide = hn::LoadU(d, guide + x);
    pixels.threshold = hn::LoadU(d, bytesAfter(guide + x, thresholdAt));
    if constexpr (kPlanar) {
      pixels.first = hn::LoadU(d, chroma + x);
      pixels.second = hn::LoadU(d, chroma + width + x);
    } else {
      hn::LoadInterleaved2(d, chroma + 2 * x, pixels.first, pixels.second);
    }
    return pixels;
  }

  /// Pixels beyond the ends of the row repeat them.
  HWY_INLINE Pixels<Sample> loadClamped(int x, int width, ptrdiff_t thresholdAt) const {
    if (x >= 0 && x + kCount <= width) return load(x, width, thresholdAt);
    if (width >= kCount) {
      // The vector at that end of the row, its lanes slid in registers.
      const bool before = x < 0;
      const Slide slide(before, std::min(before ? -x : x + kCount - width, kCount));
      Pixels<Sample> pixels = load(before ? 0 : width - kCount, width, thresholdAt);
      for (auto* v : {&pixels.guide, &pixels.threshold, &pixels.first, &pixels.second}) {
        *v = slide(*v);
      }
      return pixels;
    }
    Sample guides[2 * kCount], pairs[2 * kCount];
    copyClamped<sizeof(Sample)>(guides, guide, x, width);
    copyClamped<sizeof(Sample)>(guides + kCount, bytesAfter(guide, thresholdAt), x, width);
    if constexpr (kPlanar) {
      copyClamped<sizeof(Sample)>(pairs, chroma, x, width);
      copyClamped<sizeof(Sample)>(pairs + kCount, chroma + width, x, width);
    } else {
      copyClamped<2 * sizeof(Sample)>(pairs, chroma, x, width);
    }
    return PixelRow{guides, pairs}.load(0, kCount, kCount * sizeof(Sample));
  }

 private:
  static HWY_INLINE const Sample* bytesAfter(const Sample* sample, ptrdiff_t bytes) {
    return reinterpret_cast<const Sample*>(reinterpret_cast<uintptr_t>(sample) + bytes);
  }

  using Bytes = Full<uint8_t>;
  static constexpr int kBlocks = kLanes<Bytes> / 16;
  static_assert(kBlocks == 1 || kBlocks == 2, "a slide looks up one block or the other of two");

  /// Moves the lanes of a vector `by` lanes towards its end (`up`) or its start, and repeats the
  /// first or the last lane into the lanes left uncovered. Each block of 16 bytes looks up its
  /// bytes in itself and, where there are two, in the other block.
  class Slide {
   public:
    HWY_INLINE Slide(bool up, int by) : up_(up) {
      own_ = hn::LoadU(Bytes(), kIndices[up][by][0].data());
      if constexpr (kBlocks == 2) other_ = hn::LoadU(Bytes(), kIndices[up][by][1].data());
    }

    HWY_INLINE hn::Vec<Full<Sample>> operator()(hn::Vec<Full<Sample>> v) const {
      const Bytes d;
      const auto bytes = hn::BitCast(d, v);
      auto slid = hn::TableLookupBytesOr0(bytes, own_);
      if constexpr (kBlocks == 2) {
        const auto block =
            up_ ? hn::ConcatLowerLower(d, bytes, bytes) : hn::ConcatUpperUpper(d, bytes, bytes);
        slid = hn::Or(slid, hn::TableLookupBytesOr0(block, other_));
      }
      return hn::BitCast(Full<Sample>(), slid);
    }

   private:
    using Indices = std::array<std::array<std::array<uint8_t, kLanes<Bytes>>, kBlocks>, kCount + 1>;

    /// For each direction and distance, the byte that each byte of a vector takes, within its own
    /// block or within the other one; 0x80 takes none.
    static constexpr std::array<Indices, 2> kIndices = [] {
      std::array<Indices, 2> all{};
      for (int up = 0; up < 2; ++up) {
        for (int by = 0; by <= kCount; ++by) {
          for (int byte = 0; byte < kLanes<Bytes>; ++byte) {
            const int lane = byte / static_cast<int>(sizeof(Sample));
            const int from = (up ? std::max(lane - by, 0) : std::min(lane + by, kCount - 1)) *
                                 static_cast<int>(sizeof(Sample)) +
                             byte % static_cast<int>(sizeof(Sample));
            const bool own = from / 16 == byte / 16;
            for (int block = 0; block < kBlocks; ++block) {
              all[up][by][block][byte] = own == (block == 0) ? from % 16 : 0x80;
            }
          }
        }
      }
      return all;
    }();

    bool up_;
    hn::Vec<Bytes> own_;
    hn::Vec<Bytes> other_;
  };

  template <size_t kBytes>
  static void copyClamped(void* to, const void* row, int x, int width) {
    using Pixel = hwy::UnsignedFromSize<kBytes>;
    const auto at = [=](int i) { return static_cast<const uint8_t*>(row) + i * kBytes; };
    const int before = std::clamp(-x, 0, kCount);
    const int inside = std::clamp(width - x, before, kCount) - before;
    const auto left = loadUnaligned<Pixel>(at(0));
    const auto right = loadUnaligned<Pixel>(at(width - 1));
    Pixel pixels[kCount];
    for (int i = 0; i < kCount; ++i) pixels[i] = i < before ? left : right;
    std::memcpy(to, pixels, sizeof pixels);
    if (inside > 0) {
      std::memcpy(static_cast<uint8_t*>(to) + before * kBytes, at(x + before), inside * kBytes);
    }
  }
};

/// A vector of bytes is worked on as two of words: its even lanes and its odd ones.
template <class Sample>
constexpr int kParts = 2 / sizeof(Sample);

/// A 16-bit sum for each lane of a vector of samples.
template <class Sample>
class LaneSums {
 public:
  LaneSums() = default;
  HWY_INLINE explicit LaneSums(hn::Vec<Full<Sample>> samples) { add(samples); }

  HWY_INLINE void add(hn::Vec<Full<Sample>> samples) {
    const auto words = hn::BitCast(Full<uint16_t>(), samples);
    words_ = hn::Add(words_, words);
    if constexpr (kParts<Sample> == 2) odd_ = hn::Add(odd_, hn::ShiftRight<8>(words));
  }

  HWY_INLINE WordVector part(int index) const {
    return hn::BitCast(Words(), index == 0 ? hn::Sub(words_, hn::ShiftLeft<8>(odd_)) : odd_);
  }

 private:
  hn::Vec<Full<uint16_t>> words_ = hn::Zero(Full<uint16_t>());
  hn::Vec<Full<uint16_t>> odd_ = hn::Zero(Full<uint16_t>());
};

/// Reads planar chroma if kPlanarSource, and writes it planar if kPlanarResult.
template <class Sample, bool kPlanarSource, bool kPlanarResult>
struct Pass {
  using D = Full<Sample>;
  using V = hn::Vec<D>;
  using Row = PixelRow<Sample, kPlanarSource>;
  /// The row of each of the pattern's offsets; the centre's comes first.
  using PatternRows = std::array<Row, NeighbourPattern::kCount>;

  Plane<Sample> dst;
  Plane<const Sample> src;
  Plane<const Sample> guide;
  /// Of the guide's size, format and pitch, so that each of its rows lies as far from the guide's
  /// row as the first one does.
  Plane<const Sample> threshold;
  int variant;  ///< Of kPatterns.
  const Qframe5Param& param;
  const WordTable& reciprocals;  ///< Of the count, by the number of accepted neighbours.

  void filterRow(int y) const {
    switch (variant) {
      case 0:
        return filterRow<0>(y);
      case 1:
        return filterRow<1>(y);
      default:
        return filterRow<2>(y);
    }
  }

  /// The offsets are constants, so that each neighbour's columns are an address's displacement.
  template <int kVariant>
  void filterRow(int y) const {
    constexpr const NeighbourPattern& kShape = kPatterns[kVariant];
    // For the middle columns, from `reach` on, each row starts at the neighbour's column.
    const Rows middle = middleColumns(kShape.reach);
    PatternRows rows, shifted;
    for (size_t i = 0; i < rows.size(); ++i) {
      const int dy = kShape.offsets[i].dy;
      const int dx = kShape.offsets[i].dx + kShape.reach;
      rows[i] = {guide.clampedRow(y + dy), src.clampedRow(y + dy)};
      if (middle.last > middle.first) shifted[i] = {rows[i].guide + dx, rows[i].chromaAt(dx)};
    }
    Sample* const out = dst.row(y);
    constexpr int kCount = Row::kCount;
    const RowStep<true> whole{kCount};
    if (middle.last - middle.first < kCount) {
      for (int x = 0; x < dst.width; x += kCount) {
        filter<true, kVariant>(out, rows, x, RowStep<false>{dst.width - x});
      }
      return;
    }
    // A lane's result depends on its column only, so vectors may overlap: the last middle one
    // ends where the middle columns do, and the last one of the row where the row does.
    int x = 0;
    for (; x < middle.first; x += kCount) filter<true, kVariant>(out, rows, x, whole);
    for (; x < middle.last - kCount; x += kCount) filter<false, kVariant>(out, shifted, x, whole);
    filter<false, kVariant>(out, shifted, middle.last - kCount, whole);
    for (x = middle.last; x < dst.width - kCount; x += kCount) {
      filter<true, kVariant>(out, rows, x, whole);
    }
    filter<true, kVariant>(out, rows, dst.width - kCount, whole);
  }

  /// Their neighbours all lie in the row. At 8 bits their tolerance stops at 255.
  Rows middleColumns(int reach) const {
    const int count = dst.width - 2 * reach;
    return {reach, reach + (sizeof(Sample) == 1 ? (count - 16) & ~15 : count)};
  }

  /// For each lane, the highest threshold that does not accept every difference.
  HWY_INLINE V highestBoundedThresholds(int x, int reach) const {
    const D d;
    const Rows middle = middleColumns(reach);
    const auto lanesBefore = [=](int end) {
      return hn::FirstN(d, std::clamp(end - x, 0, Row::kCount));
    };
    const auto isMiddle = hn::AndNot(lanesBefore(middle.first), lanesBefore(middle.last));
    return hn::IfThenElse(isMiddle, hn::Set(d, 255),
                          hn::Set(d, 255 - param.chromaDenoiseThresholdOffset));
  }

  /// In the middle columns `rows` start at their neighbour's column from `reach` on.
  template <bool kAtEdge, int kVariant, bool kWhole>
  HWY_INLINE void filter(Sample* out, const PatternRows& rows, int x, RowStep<kWhole> step) const {
    constexpr const NeighbourPattern& kShape = kPatterns[kVariant];
    const D d;
    const int width = src.width;
    const ptrdiff_t thresholdAt =
        reinterpret_cast<uintptr_t>(threshold.data) - reinterpret_cast<uintptr_t>(guide.data);
    const auto load = [&](size_t i) QF_INLINE_LAMBDA {
      return kAtEdge ? rows[i].loadClamped(x + kShape.offsets[i].dx, width, thresholdAt)
                     : rows[i].load(x - kShape.reach, width, thresholdAt);
    };
    const V offset = hn::Set(d, param.chromaDenoiseThresholdOffset);
    const Pixels<Sample> centre = load(0);
    // The centre differs from itself by 0, so only its tolerance decides.
    auto isOther = hn::Eq(hn::SaturatedAdd(centre.threshold, offset), hn::Zero(d));
    LaneSums<Sample> firsts(hn::IfThenZeroElse(isOther, centre.first));
    LaneSums<Sample> seconds(hn::IfThenZeroElse(isOther, centre.second));
    V accepted = hn::Add(hn::Set(d, NeighbourPattern::kCount), hn::VecFromMask(d, isOther));
    for (size_t i = 1; i < rows.size(); ++i) {
      const Pixels<Sample> other = load(i);
      const V distance = hn::Max(
          absDiff(other.guide, centre.guide),
          hn::Max(absDiff(other.first, centre.first), absDiff(other.second, centre.second)));
      isOther = atLeast(distance, hn::SaturatedAdd(other.threshold, offset));
      if constexpr (kAtEdge && sizeof(Sample) == 1) {
        isOther =
            hn::AndNot(hn::Gt(other.threshold, highestBoundedThresholds(x, kShape.reach)), isOther);
      }
      firsts.add(hn::IfThenZeroElse(isOther, other.first));
      seconds.add(hn::IfThenZeroElse(isOther, other.second));
      accepted = hn::Add(accepted, hn::VecFromMask(d, isOther));
    }
    const V first = average(centre.first, firsts, accepted);
    const V second = average(centre.second, seconds, accepted);
    if constexpr (kPlanarResult) {
      step.store(first, d, out + x);
      step.store(second, d, out + dst.width + x);
    } else {
      step.storeInterleaved(d, out + 2 * x, first, second);
    }
  }

  HWY_INLINE V average(V centre, const LaneSums<Sample>& sums, V accepted) const {
    const Words d;
    const WordVector weight = hn::Set(d, param.chromaDenoiseCenterWeight);
    WordVector parts[kParts<Sample>];
    for (int i = 0; i < kParts<Sample>; ++i) {
      const WordVector own = LaneSums<Sample>(centre).part(i);
      const WordVector neighbours = LaneSums<Sample>(accepted).part(i);
      const WordVector reciprocal = reciprocals[neighbours];
      const WordVector half = hn::ShiftRight<1>(hn::Add(neighbours, weight));
      // One share of the centre goes with the sum, so that the weight of the rest stays below 1.
      const WordVector ownWeight = hn::Mul(hn::Sub(weight, hn::Set(d, 1)), reciprocal);
      ProductSums<Words> total(0);
      total.add(hn::Add(hn::Add(sums.part(i), half), own), own, {reciprocal, ownWeight});
      parts[i] = total.shiftedRight<15>();
      // A weighted mean of bytes is a byte. Saturation, or words above the range, may leave it.
      if (param.saturationLevel != kNeutralSaturation || sizeof(Sample) == 2) {
        if (param.saturationLevel != kNeutralSaturation) parts[i] = saturated(parts[i]);
        parts[i] = hn::Clamp(parts[i], hn::Zero(d), hn::Set(d, kMaxSample<Sample>));
      }
    }
    if constexpr (kParts<Sample> == 2) parts[0] = hn::Or(parts[0], hn::ShiftLeft<8>(parts[1]));
    return hn::BitCast(D(), parts[0]);
  }

  /// Scales the deviation from grey; within the clamp range, twice as strongly.
  HWY_INLINE WordVector saturated(WordVector value) const {
    const Words d;
    const WordVector grey = hn::Set(d, (kMaxSample<Sample> + 1) / 2);
    const WordVector range = hn::Set(d, param.saturationClampRange);
    const WordVector deviation = hn::Clamp(hn::Sub(value, grey), hn::Neg(range), range);
    ProductSums<Words> total(kNeutralSaturation / 2);
    total.add(value, hn::Sub(grey, deviation),
              {param.saturationLevel, kNeutralSaturation - param.saturationLevel});
    return total.shiftedRight<10>();
  }
};

/// Makes interleaved chroma planar (kToPlanes), or puts planar chroma back in pairs, row by row
/// through `spare`, whose rows hold what is overwritten: a whole row of pairs to separate, the
/// first samples to interleave. Separating saves the whole row of pairs, which it overwrites
/// before reading. Interleaving left to right only overwrites first samples, which
/// are saved, and second ones already read.
template <bool kToPlanes, class Sample>
Status rearrange(Pel* pel, Plane<Sample> chroma, Plane<Sample> spare) {
  return forEachBand(pel, chroma.height, [=](Rows rows) {
    const Full<Sample> d;
    const int width = chroma.width;
    for (int y : rows) {
      Sample* const row = chroma.row(y);
      Sample* const saved = spare.row(y);
      std::memcpy(saved, row, (kToPlanes ? 2 : 1) * width * sizeof(Sample));
      forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
        if constexpr (kToPlanes) {
          hn::Vec<decltype(d)> first, second;
          step.loadInterleaved(d, saved + 2 * x, first, second);
          step.store(first, d, row + x);
          step.store(second, d, row + width + x);
        } else {
          step.storeInterleaved(d, row + 2 * x, step.load(d, saved + x),
                                step.load(d, row + width + x));
        }
      });
    }
  });
}

/// The guide or the thresholds, at the size of the chroma.
template <class Sample>
Status resizeToChroma(Qframe5& engine, ScopedImage& plane, const Image& source) {
  RETURN_IF_FAILED(plane.init((engine.output->width + 1) / 2, (engine.output->height + 1) / 2,
                              kPlaneFormat<Sample>));
  return ImageProc2_resizeImage(&engine.imageProc, &plane, &source);
}

template <class Sample>
Status denoise(Qframe5& engine, const Image& dst, const Image& src) {
  const Qframe5Param& param = engine.param;
  const int width = (engine.output->width + 1) / 2;
  const int height = (engine.output->height + 1) / 2;
  if (!holdsFrame<Sample>(dst, engine.output->width, engine.output->height) ||
      !holdsFrame<Sample>(src, engine.output->width, engine.output->height)) {
    return RAV_INVALID_ARGUMENT;
  }
  if (param.chromaNoiseReductionIteration < 1) return RAV_OK;
  if (param.chromaDenoiseCenterWeight < kMinCentreWeight ||
      param.chromaDenoiseCenterWeight > kMaxCentreWeight ||
      param.chromaDenoiseThresholdOffset < 0 ||
      param.chromaDenoiseThresholdOffset > kMaxThresholdOffset) {
    return RAV_INVALID_ARGUMENT;
  }

  // Made alike, so that the passes reach a threshold from its guide sample.
  ScopedImage guide(engine.env);
  ScopedImage threshold(engine.env);
  RETURN_IF_FAILED(resizeToChroma<Sample>(engine, guide, engine.stageImage1));
  RETURN_IF_FAILED(resizeToChroma<Sample>(engine, threshold, engine.thresholdMap));
  if (threshold.pitch[0] != guide.pitch[0]) return RAV_FAILED;
  const WordTable reciprocals(
      [&](int accepted) { return kQ15One / (param.chromaDenoiseCenterWeight + accepted); });

  Plane<Sample> to = planeOf<Sample>(dst, 1, width, height);
  Plane<Sample> from = planeOf<Sample>(src, 1, width, height);
  // With more than one pass the chroma is worked on planar, and only the last pass writes pairs.
  // Before the first, the destination is free to hold a row of pairs while it is separated.
  const int passes = param.chromaNoiseReductionIteration;
  if (passes > 1) RETURN_IF_FAILED(rearrange<true>(engine.pel, from, to));
  Status status = RAV_OK;
  int k = 0;
  for (; k < passes; ++k) {
    const auto run = [&]<bool kPlanarSource, bool kPlanarResult>() {
      const Pass<Sample, kPlanarSource, kPlanarResult> pass{
          to,
          from,
          planeOf<const Sample>(guide),
          planeOf<const Sample>(threshold),
          k % static_cast<int>(std::size(kPatterns)),
          param,
          reciprocals};
      return forEachBand(engine.pel, height, [&](Rows rows) {
        for (int y : rows) pass.filterRow(y);
      });
    };
    status = passes == 1      ? run.template operator()<false, false>()
             : k < passes - 1 ? run.template operator()<true, true>()
                              : run.template operator()<true, false>();
    if (status != RAV_OK) break;
    std::swap(to, from);
  }
  if (passes == 1) return status;
  // Both frames go back in pairs, the thresholds being no longer needed: the result of the last
  // pass but one, or after a failed pass, the source of that pass and what it wrote if planar.
  const Plane<Sample> spare = planeOf<Sample>(threshold);
  status |= rearrange<false>(engine.pel, status == RAV_OK ? to : from, spare);
  if (status != RAV_OK && k < passes - 1) status |= rearrange<false>(engine.pel, to, spare);
  return status;
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus Qframe5_denoiseC(Qframe5* engine, Image* dst, Image* src) {
  if (!engine || !engine->output || !dst || !src) return RAV_INVALID_ARGUMENT;
  if (static_cast<uint32_t>(engine->param.saturationLevel) > kMaxSaturation ||
      static_cast<uint32_t>(engine->param.saturationClampRange) > kMaxClampRange) {
    return RAV_INVALID_ARGUMENT;
  }
  return withFrameSample(
      dst->format, [&]<class Sample>(Sample) { return denoise<Sample>(*engine, *dst, *src); });
}
