// Edge-preserving averages, read out of the window's histogram of guide values.
#include "quietframe/imageproc/weighted_average.h"

#include "foundation/math/arm_semantics.h"
#include "imageproc/filter.h"
#include "imageproc/window_histogram.h"
#include "quietframe/foundation/raw_double.h"

namespace qf {
namespace {

constexpr int kMaxDifference = 256;
// Odd, so that the difference 0 has its own entry with 256 on either side. Node levels and guides
// both lie within 0 to 255, so look-ups stay between -255 and 255.
constexpr int kTableSize = 2 * kMaxDifference + 1;

/// The Gaussian's divisor for each unit of sigma.
constexpr double kWideScale = 4.315837280273438e-05;  // sqrt(2) / 32768
// Sigma is in Q15 grey levels under either scale. For a sigma of 327680, which is 10 levels, the
// wide divisor is 14.14 and a difference of 10 weighs 256 * exp(-0.5), about 155. The narrow
// divisor is 10, and the same difference weighs 256 * exp(-1), about 94.
constexpr double kNarrowScale = 0x1p-15;

/// The weight of each difference of grey levels.
template <class Weight>
class RangeTable {
 public:
  explicit RangeTable(Env* env) : entries_(env) {}

  [[nodiscard]] Status init(double width, bool smoothed) {
    // Room for two tables. Readers use the first, around centre(). The second holds the plain
    // Gaussian while smooth() sums it into the first, because summing in place would read entries
    // already replaced. Without smoothing the Gaussian goes straight into the first.
    RETURN_IF_FAILED(entries_.allocate(2 * kTableSize));
    Weight* gaussian = centre() + (smoothed ? kTableSize : 0);
    for (int d = -kMaxDifference; d <= kMaxDifference; ++d) {
      const double x = d / width;
      // The difference 0 weighs 256. Integer tables drop the fraction here, and float tables keep
      // it unless they are smoothed.
      gaussian[d] = static_cast<Weight>(256 * RawDouble_exp(-(x * x)));
    }
    if (smoothed) smooth(gaussian);
    return RAV_OK;
  }

  Weight* centre() const { return entries_.data() + kMaxDifference; }

 private:
  /// Widens the Gaussian by one node each way.
  void smooth(const Weight* gaussian) {
    for (int d = -kMaxDifference; d <= kMaxDifference; ++d) {
      int32_t sum = 0;
      // Adds up 33 neighbours without dividing, so a weight can reach 33 * 256 = 8448; the
      // averages divide by their summed weights, which cancels the factor. Past either end of the
      // table the last entry is repeated. Each term is cut to an integer, even for float tables.
      for (int near = d - kNodeSpacing; near <= d + kNodeSpacing; ++near) {
        sum += static_cast<int32_t>(gaussian[std::clamp(near, -kMaxDifference, kMaxDifference)]);
      }
      centre()[d] = static_cast<Weight>(sum);
    }
  }

  ScopedBuffer<Weight> entries_;
};

// The averages. Each says how its table is made, and reads a pixel out of a histogram. The order of
// the floating-point operations is part of the result.

constexpr int nodeLevel(int node) { return 255 * node / kNodeSpacing; }

template <class Real>
uint8_t truncateToByte(Real value) {
  return saturate<uint8_t>(toInt32(value));
}

template <class Counter>
float toFloat(Counter sum) {
  // Going through the signed type keeps the value only in the lower half of the counter's range,
  // so the limit in fitsNarrowCounters has to be INT32_MAX, not UINT32_MAX.
  return static_cast<float>(static_cast<std::make_signed_t<Counter>>(sum));
}

/// What the three averages of an ImageProc have in common.
struct FloatAverage {
  using Weight = float;
  static constexpr double kScale = kWideScale;
  static constexpr bool kSmoothed = false;
  static constexpr bool kInnerWindow = false;
  static constexpr int kMapShift = 0;
  static constexpr int kBands = 16;

  /// The centre's own weight, which decides when the window has none.
  static constexpr float kOwnWeight = 1e-9f;

  template <bool kSkipFaintNodes, class Counter>
  static float mean(const Histogram<Counter>& window, const float* table, Vote centre) {
    float values = kOwnWeight * centre.value;
    float weights = kOwnWeight;
    for (int node = 0; node < kNodes; ++node) {
      // `table` points at the entry for difference 0, so the index may be negative. Node 8 has
      // level 127; against a guide of 200 it reads table[-73].
      const float weight = table[nodeLevel(node) - centre.guide];
      // A faint node can still hold many votes: 1e-10 times a count of 1000000 is 1e-4, far more
      // than kOwnWeight. Skipping it leaves the result to the centre when no node has a real
      // weight.
      if (kSkipFaintNodes && weight <= kOwnWeight) continue;
      values += weight * toFloat(window.values[node]);
      weights += weight * toFloat(window.weights[node]);
    }
    return values / weights;
  }
};

struct NoiseReduction : FloatAverage {
  static constexpr bool kSmoothed = true;
  static constexpr int kBands = 8;

  /// The mean of the nodes' own levels, which here are 15 apart.
  static uint8_t readOut(const auto& window, const float* table, Vote centre) {
    // The centre is added once more at its exact level, with the table's largest weight. Its guide
    // serves as its value, which fits because the callers pass the source as the guide too. The
    // histogram's `values` are not read.
    float values = table[0] * centre.guide;
    float weights = table[0];
    for (int node = 0; node < kNodes; ++node) {
      const int level = 15 * node;
      const float weight = table[level - centre.guide] * toFloat(window.weights[node]);
      values += weight * level;
      weights += weight;
    }
    return truncateToByte(values / weights);
  }
};

struct GuidedAverage : FloatAverage {
  static uint8_t readOut(const auto& window, const float* table, Vote centre) {
    // Rounds to nearest: 99.6 becomes 100. MappedAverage below truncates instead and gives 99.
    return static_cast<uint8_t>(toInt32(double{mean<false>(window, table, centre)} + 0.5));
  }
};

struct MappedAverage : FloatAverage {
  static uint8_t readOut(const auto& window, const float* table, Vote centre) {
    return truncateToByte(mean<true>(window, table, centre));
  }
};

// Counts the pixels within half the radius twice, as both windows add to the same histogram. The
// weights are integers and the sums doubles, unlike in the float averages.
struct NestedAverage {
  using Weight = int32_t;
  static constexpr double kScale = kNarrowScale;
  static constexpr bool kSmoothed = true;
  static constexpr bool kInnerWindow = true;
  // Brings map weights from 0 to 255 down to 0 to 31, so a map value below 8 takes its pixel out
  // of the average.
  static constexpr int kMapShift = 3;
  static constexpr double kOwnWeight = 0.001;

  static uint8_t readOut(const auto& window, const int32_t* table, Vote centre) {
    double values = kOwnWeight * centre.value;
    double weights = kOwnWeight;
    for (int node = 0; node < kNodes; ++node) {
      // Exact in double, and cheaper than converting a 64-bit product on ARMv7.
      const double weight = table[nodeLevel(node) - centre.guide];
      values += weight * static_cast<double>(window.values[node]);
      weights += weight * static_cast<double>(window.weights[node]);
    }
    // Adding half the divisor rounds to nearest: 996 over 10 becomes 1001 / 10, and so 100.
    return truncateToByte((values + 0.5 * weights) / weights);
  }
};

// The walk.

struct Inputs {
  const Image* src;
  const Image* guide;
  const Image* map = nullptr;  ///< Without one, every pixel has the weight 1.

  Status check() const { return checkSamples<uint8_t>(*src, *src, *guide, map ? *map : *src); }
};

/// The votes of the rows that a window spans. They are copies, so that the destination may replace
/// a source row before the window has left it.
class VoteRing {
 public:
  VoteRing(Env* env, Rect strip) : votes_(env), strip_(strip) {}

  [[nodiscard]] Status init(int radius) {
    // The window's 2 * radius + 1 rows and the one that is just leaving it. With a radius of 2,
    // the step to row 10 counts row 12 and takes back row 7, so rows 7 to 12 must be held
    // together.
    const int64_t rows = 2 * int64_t{radius} + 2;
    RETURN_IF_FAILED(votes_.allocate(rows * width()));
    rows_ = static_cast<int>(rows);
    return RAV_OK;
  }

  int width() const { return strip_.x1 - strip_.x0; }

  std::span<Vote> operator()(int y) const {
    // Rows above the strip were never counted, so nothing may be taken back for them. The test
    // also keeps the remainder below from being negative.
    if (y < strip_.y0) return {};
    return votes_.span().subspan(y % rows_ * width(), width());
  }

  void load(int y, const Inputs& inputs, int mapShift) {
    const auto rowOf = [&](const Image* image) {
      // Past the bottom of the image the last row votes again for each missing one, whereas rows
      // above the top do not vote at all.
      return planeOf<const uint8_t>(*image).row(std::min(y, inputs.src->height - 1)) + strip_.x0;
    };
    const uint8_t* guide = rowOf(inputs.guide);
    const uint8_t* src = rowOf(inputs.src);
    const uint8_t* map = inputs.map ? rowOf(inputs.map) : nullptr;
    for (int x = 0; Vote & vote : (*this)(y)) {
      vote = {guide[x], src[x], static_cast<uint8_t>(map ? map[x] >> mapShift : 1)};
      ++x;
    }
  }

 private:
  ScopedBuffer<Vote> votes_;
  Rect strip_;
  int rows_ = 0;
};

template <class Average, class Counter>
Status slideOver(Env* env, const Image& dst, Rect rect, const Inputs& inputs, int radius,
                 const typename Average::Weight* table) {
  // The rectangle widened by the radius and cut at the image's sides. Comparing the radius with
  // the columns left over avoids the sum x1 + radius, which could overflow.
  const Rect strip{std::max(rect.x0 - radius, 0), std::max(rect.y0 - radius, 0),
                   rect.x1 + std::min(radius, inputs.src->width - rect.x1), rect.y1};
  VoteRing ring(env, strip);
  SlidingWindow<Counter> outer(env, radius);
  SlidingWindow<Counter> inner(env, radius / 2);
  const auto forEachWindow = [&](const auto& action) {
    action(outer);
    if (Average::kInnerWindow) action(inner);
  };
  RETURN_IF_FAILED(ring.init(radius));
  RETURN_IF_FAILED(outer.init(ring.width()));
  if (Average::kInnerWindow) RETURN_IF_FAILED(inner.init(ring.width()));

  const int first = rect.x0 - strip.x0;
  const int last = rect.x1 - strip.x0;
  // Starts early enough to fill the columns before the first output. For y0 = 100 and a radius of
  // 5, the strip starts at row 95 and y at 90, whose step loads row 95. By y = 100 the columns
  // hold rows 95 to 105.
  for (int y = strip.y0 - radius; y < rect.y1; ++y) {
    // Must come before stepDown, which counts this row. It replaces row y - radius - 2, which the
    // previous step has already taken back.
    ring.load(y + radius, inputs, Average::kMapShift);
    forEachWindow([&](auto& window) { window.stepDown(y, ring); });
    if (y < rect.y0) continue;

    // Columns count from the strip's left side from here on, so the output pointer is shifted to
    // match.
    uint8_t* out = planeOf<uint8_t>(dst).row(y) + strip.x0;
    const std::span<const Vote> centres = ring(y);
    // Rebuilt for each row. startBefore gives the window centred one column to the left of
    // `first`, so that the first stepRight lands on `first` itself.
    Histogram<Counter> sum{};
    forEachWindow([&](auto& window) { window.startBefore(first, sum); });
    for (int x = first; x < last; ++x) {
      forEachWindow([&](auto& window) { window.stepRight(x, sum); });
      out[x] = Average::readOut(sum, table, centres[x]);
    }
  }
  return RAV_OK;
}

template <class Average>
bool fitsNarrowCounters(int radius, bool mapped) {
  // In double, since the area of a large radius would overflow an int. Without a map a vote adds
  // at most 16 * 255 = 4080, so a float average fits up to a radius of 362. With a map it adds up
  // to 1040400, and the limit is 22.
  const auto area = [](int reach) { return (2.0 * reach + 1) * (2.0 * reach + 1); };
  const double pixels = area(radius) + (Average::kInnerWindow ? area(radius / 2) : 0);
  const int largestVote = kNodeSpacing * 255 * (mapped ? 255 >> Average::kMapShift : 1);
  return pixels * largestVote <= INT32_MAX;
}

template <class Average>
Status averageRect(Env* env, const Image& dst, Rect rect, const Inputs& inputs, int radius,
                   const typename Average::Weight* table) {
  const Image& src = *inputs.src;
  if (radius < 0) return RAV_INVALID_ARGUMENT;
  if (isEmpty(src)) return RAV_OK;
  if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 > src.width || rect.y1 > src.height) {
    return RAV_INVALID_ARGUMENT;
  }
  // An empty or inverted rectangle inside the image counts as success with nothing written, and
  // the image checks below are not reached.
  if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) return RAV_OK;
  RETURN_IF_FAILED(inputs.check() | checkPlane(0, rect.x1, rect.y1, dst));
  return fitsNarrowCounters<Average>(radius, inputs.map != nullptr)
             ? slideOver<Average, uint32_t>(env, dst, rect, inputs, radius, table)
             : slideOver<Average, uint64_t>(env, dst, rect, inputs, radius, table);
}

/// Checks the arguments of a whole-image average, and calls `run(radius, table)`.
template <class Average, class Run>
Status withRangeTable(Env* env, const Image& dst, const Inputs& inputs, int sigma, int ratio,
                      const Run& run) {
  const Image& src = *inputs.src;
  // The ratio is in 1024ths of the image's diagonal: 51 with a diagonal of 1000 gives 51000 >> 10
  // = 49. A negative ratio gives a negative radius, which the next line refuses.
  const int radius = wrappingMul(ratio, diagonalOf(src)) >> 10;
  if (sigma < 1 || radius < 0) return RAV_INVALID_ARGUMENT;
  if (isEmpty(src)) return RAV_OK;
  RETURN_IF_FAILED(inputs.check() | checkSamples<uint8_t>(src, dst));

  RangeTable<typename Average::Weight> table(env);
  RETURN_IF_FAILED(table.init(sigma * Average::kScale, Average::kSmoothed));
  // The table is freed on return, so `run` must have finished all its bands by then.
  return run(radius, table.centre());
}

template <class Average>
Status averageInBands(const ImageProc& proc, const Image& dst, Inputs inputs, int sigma,
                      int ratio) {
  const Image& src = *inputs.src;
  const auto run = [&](int radius, const float* table) {
    // A band reads its neighbours' columns, which must still be the source's.
    ScopedImage copy(proc.heap);
    // Working in place needs the copy, since VoteRing only protects a band from its own writes. A
    // guide that shares the source's plane is redirected too, or it would change while other bands
    // read it.
    if (dst.plane[0] == src.plane[0]) {
      RETURN_IF_FAILED(copy.init(src.width, src.height, RAV_FORMAT_UINT8));
      copyPlane(planeOf<uint8_t>(copy), planeOf<const uint8_t>(src));
      inputs.src = &copy;
      if (inputs.guide->plane[0] == src.plane[0]) inputs.guide = &copy;
    }
    const Bands columns{src.width, Average::kBands, equalHeightSplit<>};
    return forEachBand(proc.executor, columns, [&](Band band) {
      const Rect rect{band.first, 0, band.last, src.height};
      return averageRect<Average>(proc.heap, dst, rect, inputs, radius, table);
    });
  };
  return withRangeTable<Average>(proc.heap, dst, inputs, sigma, ratio, run);
}

void averageNested(Env* env, const Image& dst, const Inputs& inputs, int sigma, int ratio) {
  // One rectangle for the whole image needs no copy in place: row y is written only after the ring
  // has taken in the rows down to y + radius.
  const Rect whole{0, 0, inputs.src->width, inputs.src->height};
  withRangeTable<NestedAverage>(env, dst, inputs, sigma, ratio, [&](int radius, const int* table) {
    return averageRect<NestedAverage>(env, dst, whole, inputs, radius, table);
  });
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_ImageUint8_noiseReduction(ImageProc* proc, Image* dst, const Image* src,
                                              int32_t sigma, int32_t ratio) {
  return averageInBands<NoiseReduction>(*proc, *dst, {src, src}, sigma, ratio);
}

RavStatus ImageProc_ImageUint8_weightedAveraging(ImageProc* proc, Image* dst, const Image* src,
                                                 const Image* guide, int32_t sigma, int32_t ratio) {
  return averageInBands<GuidedAverage>(*proc, *dst, {src, guide}, sigma, ratio);
}

RavStatus ImageProc_ImageUint8_weightedRefAveraging(ImageProc* proc, Image* dst, const Image* src,
                                                    const Image* guide, const Image* map,
                                                    int32_t sigma, int32_t ratio) {
  return averageInBands<MappedAverage>(*proc, *dst, {src, guide, map}, sigma, ratio);
}

RavStatus ImageProc_ImageUint8_noiseReduction_withRect(ImageProc* proc, Image* dst,
                                                       const Rect* rect, const Image* src,
                                                       int32_t radius, const float* weights) {
  // The radius and weights come from the caller, bypassing withRangeTable. `weights` must point at
  // the entry for difference 0, as RangeTable::centre() does, with 255 entries before it and at
  // least 240 after it. The other two rectangle versions need 255 on both sides.
  return averageRect<NoiseReduction>(proc->heap, *dst, *rect, {src, src}, radius, weights);
}

RavStatus ImageProc_ImageUint8_weightedAveraging_withRect(ImageProc* proc, Image* dst,
                                                          const Rect* rect, const Image* src,
                                                          const Image* guide, int32_t radius,
                                                          const float* weights) {
  return averageRect<GuidedAverage>(proc->heap, *dst, *rect, {src, guide}, radius, weights);
}

RavStatus ImageProc_ImageUint8_weightedRefAveraging_withRect(ImageProc* proc, Image* dst,
                                                             const Rect* rect, const Image* src,
                                                             const Image* guide, const Image* map,
                                                             int32_t radius, const float* weights) {
  return averageRect<MappedAverage>(proc->heap, *dst, *rect, {src, guide, map}, radius, weights);
}

void ImageUint8_weightedAverage(Image* dst, const Image* src, const Image* guide, Env* heap,
                                int32_t sigma, int32_t ratio) {
  averageNested(heap, *dst, {src, guide}, sigma, ratio);
}

void ImageUint8_weightedAverage2(Image* dst, const Image* src, const Image* guide, const Image* map,
                                 Env* heap, int32_t sigma, int32_t ratio) {
  averageNested(heap, *dst, {src, guide, map}, sigma, ratio);
}
