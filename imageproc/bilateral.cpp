// Cross-bilateral filters, by layers. For each of a few grey levels, the source is weighted by the
// guide's nearness to that level and smoothed with box sums. A pixel then interpolates between the
// layers of the levels around its own guide value.
#include "quietframe/imageproc/bilateral.h"

#include <array>
#include <cfloat>
#include <cstdlib>

#include "foundation/math/arm_semantics.h"
#include "imageproc/filter.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/imageproc/box.h"
#include "quietframe/imageproc/resize.h"

namespace qf {
namespace {

constexpr int kGreyLevels = 256;

template <class T>
using ByGuideValue = std::array<T, kGreyLevels>;

/// `entryAt(distance)` for each guide value's distance from `level`.
template <class T, class EntryAt>
ByGuideValue<T> tableAround(int level, const EntryAt& entryAt) {
  ByGuideValue<T> table;
  for (int value = 0; value < kGreyLevels; ++value) {
    table[value] = static_cast<T>(entryAt(std::abs(value - level)));
  }
  return table;
}

/// 255 at a distance of 0.
double rangeWeight(int distance, double sigma) {
  // The weight is 255 * exp(-d * d / (2 * sigma * sigma)): for a sigma of 20, distance 20 gives
  // 255 * exp(-0.5), about 155. For a tiny sigma the float product underflows to 0 and its inverse
  // is infinite.
  const auto deviation = static_cast<float>(sigma);
  // An infinite factor would make the weight of distance 0 a NaN.
  const double factor = std::min(1 / ((deviation + deviation) * deviation), FLT_MAX);
  return 255 * RawDouble_exp(-(distance * distance * factor));
}

// `ratio` is a Q15 share of the image size, and the last bit is set so that the box is odd and has
// a centre. A size of 640 and a ratio of 3277 give 2097280 >> 15 = 64, hence 65.
int boxSize(int imageSize, int ratio) { return (1 + (wrappingMul(imageSize, ratio) >> 15)) | 1; }

/// Weighted values, and the weights alone.
struct Layers {
  explicit Layers(Env* env) : values(env), weights(env) {}

  // Leaves the samples unset: good for layers that are overwritten at each level, not for running
  // sums.
  [[nodiscard]] Status init(int width, int height) {
    RETURN_IF_FAILED(values.init(width, height, RAV_FORMAT_FLOAT));
    return weights.initLike(values);
  }

  [[nodiscard]] Status initZeroed(int width, int height) {
    RETURN_IF_FAILED(init(width, height));
    for (int y = 0; y < height; ++y) {
      std::fill_n(valueRow(y), width, 0.0f);
      std::fill_n(weightRow(y), width, 0.0f);
    }
    return RAV_OK;
  }

  // Works in place and treats both images alike. The box sums are not normalised; their common
  // scale cancels when values are divided by weights, so both must get the same size and number of
  // passes.
  [[nodiscard]] Status smooth(ImageProc& proc, int size, int passes) {
    for (Image* layer : {&values, &weights}) {
      for (int pass = 0; pass < passes; ++pass) {
        RETURN_IF_FAILED(ImageProc_boxSum(&proc, layer, layer, size));
      }
    }
    return RAV_OK;
  }

  float* valueRow(int y) const { return planeOf<float>(values).row(y); }
  float* weightRow(int y) const { return planeOf<float>(weights).row(y); }

  ScopedImage values;
  ScopedImage weights;
};

struct Inputs {
  Plane<const uint8_t> src;
  Plane<const uint8_t> guide;
};

// The bands go to the executor, so `work` may write only to its own row and must not rely on the
// order of the rows.
template <class RowWork>
Status forEachRow(const ImageProc& proc, int height, const RowWork& work) {
  return forEachBand(proc.executor, eighthBands(height), [&](Band band) {
    for (const int y : band) work(y);
  });
}

// Expects a weight above 0. filterExactly ensures it with a floor under the weights,
// filterByBlocks by testing before the call.
uint8_t quotientByte(float value, float weight) {
  return saturate<uint8_t>(toInt32(value / weight));
}

// At full resolution.

Status addLevel(ImageProc& proc, Layers& sums, Layers& layers, Inputs in, int level, int spacing,
                int size, double sigma) {
  // Keeps every sum of weights above 0.
  constexpr double kFloor = 1e-9;
  const auto range = tableAround<float>(
      level, [&](int distance) { return kFloor + rangeWeight(distance, sigma); });
  // A guide value of 70 is 6 from level 64 and 26 from level 96, so the two layers count 26 and 6,
  // together 32. Values and weights are blended apart and divided once at the end, which gives a
  // level with little support little say.
  const auto tent = tableAround<float>(
      level, [&](int distance) { return distance < spacing ? spacing - distance : kFloor; });

  RETURN_IF_FAILED(forEachRow(proc, in.src.height, [&](int y) {
    const uint8_t* src = in.src.row(y);
    const uint8_t* guide = in.guide.row(y);
    float* values = layers.valueRow(y);
    float* weights = layers.weightRow(y);
    for (int x = 0; x < in.src.width; ++x) {
      const float weight = range[guide[x]];
      values[x] = weight * src[x];
      weights[x] = weight;
    }
  }));
  RETURN_IF_FAILED(layers.smooth(proc, size, 2));
  return forEachRow(proc, in.src.height, [&](int y) {
    const uint8_t* guide = in.guide.row(y);
    const auto accumulate = [&](float* sum, const float* layer) {
      for (int x = 0; x < in.src.width; ++x) sum[x] += tent[guide[x]] * layer[x];
    };
    accumulate(sums.valueRow(y), layers.valueRow(y));
    accumulate(sums.weightRow(y), layers.weightRow(y));
  });
}

// Writes `dst` only after the last level has read the source and the guide, so `dst` may be the
// source itself; filterShrunken relies on this.
Status filterExactly(ImageProc& proc, Plane<uint8_t> dst, Inputs in, int ratio, double sigma) {
  constexpr int kSpacing = 32;
  const int width = in.src.width;
  const int height = in.src.height;
  Layers sums(proc.heap);
  Layers layers(proc.heap);
  RETURN_IF_FAILED(layers.init(width, height));
  RETURN_IF_FAILED(sums.initZeroed(width, height));

  const int size = boxSize(isqrt(width * height), ratio);
  // Includes level 256, which is no guide value, so that guide values from 225 to 255 also lie
  // between two levels.
  for (int level = 0; level <= kGreyLevels; level += kSpacing) {
    RETURN_IF_FAILED(addLevel(proc, sums, layers, in, level, kSpacing, size, sigma));
  }
  return forEachRow(proc, height, [&](int y) {
    std::transform(sums.valueRow(y), sums.valueRow(y) + width, sums.weightRow(y), dst.row(y),
                   quotientByte);
  });
}

// With one sample of the layers for each block of 4 x 4 pixels.

constexpr int kBlock = 4;

/// The range weights in Q5, up to 64: a Gaussian that is linear between every eighth distance.
class CoarseRange {
 public:
  explicit CoarseRange(double sigma) {
    // The 33 knots stand at distances 0, 8, up to 256. The last one is needed because distances
    // from 248 on interpolate towards it.
    for (int i = 0; int& knot : knots_) knot = toInt32(rangeWeight(8 * i++, sigma));
  }

  // The shares add up to 8, so the result is at most 8 * 255 = 2040, or 63.75 in Q5. Distance 12
  // gives 4 * knots_[1] + 4 * knots_[2].
  int operator()(int distance) const {
    const int fraction = distance & 7;
    return (8 - fraction) * knots_[distance >> 3] + fraction * knots_[(distance >> 3) + 1];
  }

 private:
  std::array<int, kGreyLevels / 8 + 1> knots_;
};

/// One row of the layers. Blocks that pass the image repeat its edge. Those behind the last whole
/// four of a row are summed from their first column alone, with truncated weights.
void sumBlocks(const Layers& layers, int blockY, Inputs in, const ByGuideValue<uint16_t>& range) {
  const int blocks = layers.values.width;
  for (int blockX = 0; blockX < blocks; ++blockX) {
    // With 6 blocks in a row, the first 4 are whole and the last 2 take the short form.
    const bool whole = blockX < (blocks & ~3);
    int value = 0;
    int weight = 0;
    for (int y = kBlock * blockY; y < kBlock * (blockY + 1); ++y) {
      const uint8_t* src = in.src.clampedRow(y);
      const uint8_t* guide = in.guide.clampedRow(y);
      for (int column = 0; column < kBlock; ++column) {
        const int x = std::min(kBlock * blockX + (whole ? column : 0), in.src.width - 1);
        // At distance 0 the table holds 2040: rounding gives (2040 + 16) >> 5 = 64, truncating
        // gives 63. Sixteen shares of 64 times 255 make 261120, which an int and a float both hold
        // exactly.
        const int share = (range[guide[x]] + (whole ? 16 : 0)) >> 5;
        value += share * src[x];
        weight += share;
      }
    }
    layers.valueRow(blockY)[blockX] = static_cast<float>(value);
    layers.weightRow(blockY)[blockX] = static_cast<float>(weight);
  }
}

/// The pixels of a row or column that lie in whole fours between the centres of two blocks.
Range betweenBlockCentres(int size) { return {2, 2 + std::max(size, 0) / kBlock * kBlock}; }

/// Between two block centres, pixel `phase` of four.
float interpolate(float first, float second, int phase) {
  // A block's centre lies between its second and third pixel, so phase 0 is half a pixel past it,
  // an eighth of the way to the next. The four shares are 0.125, 0.375, 0.625 and 0.875.
  const float share = 0.125f + 0.25f * phase;
  return first * (1 - share) + second * share;
}

/// Adds row `y` of the enlarged layer to `sum`. Near the edges a pixel takes its block's sample.
void addEnlarged(float* sum, Plane<const float> layer, int y, Plane<const uint8_t> guide,
                 const ByGuideValue<float>& tent) {
  const uint8_t* guideRow = guide.row(y);
  // The tent is looked up with the guide at full resolution, so edges of the guide stay sharp
  // although the layer is coarse.
  const auto add = [&](int x, float sample) { sum[x] += sample * tent[guideRow[x]]; };
  const auto addNearest = [&](int begin, int end) {
    for (int x = begin; x < end; ++x) add(x, layer.row(y / kBlock)[x / kBlock]);
  };
  // The limits keep block + 1 inside the layer: m steps need 4 * m + 2 columns, and that many
  // columns have at least m + 1 blocks. Rows stop earlier: a height of 18 interpolates rows 2 to
  // 13, a width of 18 columns 2 to 17.
  const Rows rows = betweenBlockCentres(guide.height - 4);
  const Columns columns = betweenBlockCentres(guide.width - 2);
  if (y < rows.first || y >= rows.last || columns.empty()) return addNearest(0, guide.width);

  const float* upper = layer.row((y - rows.first) / kBlock);
  const float* lower = layer.row((y - rows.first) / kBlock + 1);
  const int rowPhase = (y - rows.first) % kBlock;
  addNearest(0, columns.first);
  for (int x = columns.first, block = 0; x < columns.last; x += kBlock, ++block) {
    const float left = interpolate(upper[block], lower[block], rowPhase);
    const float right = interpolate(upper[block + 1], lower[block + 1], rowPhase);
    for (int phase = 0; phase < kBlock; ++phase) add(x + phase, interpolate(left, right, phase));
  }
  addNearest(columns.last, guide.width);
}

// Runs the same scheme as filterExactly on layers a sixteenth of the size, with more smoothing
// passes, and enlarges each layer while adding it to sums at full resolution.
Status filterByBlocks(ImageProc& proc, Plane<uint8_t> dst, Inputs in, int ratio, double sigma) {
  constexpr int kSpacing = 42;
  const int blocksX = divideRoundingUp(in.src.width, kBlock);
  const int blocksY = divideRoundingUp(in.src.height, kBlock);
  Layers sums(proc.heap);
  Layers layers(proc.heap);
  RETURN_IF_FAILED(sums.initZeroed(in.src.width, in.src.height));
  RETURN_IF_FAILED(layers.init(blocksX, blocksY));

  const CoarseRange coarseRange(sigma);
  // Measured on the layers, so the box is counted in blocks and not in pixels.
  const int size = boxSize(diagonalOf(layers.values), ratio);
  // The last level is 252. Guide values above it get only that layer, at 255 with a tent of 39,
  // but the factor cancels in the quotient.
  for (int level = 0; level < kGreyLevels; level += kSpacing) {
    const auto range = tableAround<uint16_t>(level, coarseRange);
    const auto tent =
        tableAround<float>(level, [](int distance) { return std::max(kSpacing - distance, 0); });
    RETURN_IF_FAILED(forEachRow(proc, blocksY, [&](int y) { sumBlocks(layers, y, in, range); }));
    RETURN_IF_FAILED(layers.smooth(proc, size, 6));
    RETURN_IF_FAILED(forEachRow(proc, in.src.height, [&](int y) {
      addEnlarged(sums.valueRow(y), planeOf<const float>(layers.values), y, in.guide, tent);
      addEnlarged(sums.weightRow(y), planeOf<const float>(layers.weights), y, in.guide, tent);
    }));
  }
  return forEachRow(proc, in.src.height, [&](int y) {
    const float* values = sums.valueRow(y);
    const float* weights = sums.weightRow(y);
    for (int x = 0; x < in.src.width; ++x) {
      // Coarse weights can all be 0 around a pixel, and repeated sums can leave the range of
      // float. Such a pixel keeps its source value, read before `dst` is written at that place.
      const bool weighted = weights[x] > 0 && __builtin_isfinite(values[x] / weights[x]);
      dst.row(y)[x] = weighted ? quotientByte(values[x], weights[x]) : in.src.row(y)[x];
    }
  });
}

Status checkArguments(const Image& dst, const Image& src, const Image& guide, double sigma) {
  // Written so that a NaN sigma fails as well.
  return sigma > 0 ? checkSamples<uint8_t>(src, dst, src, guide) : RAV_INVALID_ARGUMENT;
}

template <class Filter>
Status checkAndFilter(Filter filter, ImageProc& proc, const Image& dst, const Image& src,
                      const Image& guide, int ratio, double sigma) {
  RETURN_IF_FAILED(checkArguments(dst, src, guide, sigma));
  // Comes after the checks, so bad arguments are reported for an empty image too.
  if (isEmpty(src)) return RAV_OK;
  const Inputs inputs{planeOf<const uint8_t>(src),
                      planeOf<const uint8_t>(guide, 0, src.width, src.height)};
  return filter(proc, planeOf<uint8_t>(dst), inputs, ratio, sigma);
}

/// Plane 0 as an image of bytes.
Image bytesOf(const Image& image) {
  return {image.width,      image.height,     RAV_FORMAT_UINT8, 1,
          {image.plane[0]}, {image.pitch[0]}, nullptr};
}

// `ratio` is passed on unchanged because the box follows the image size: at 3277, an image of 1920
// x 1080 gets a box of 145, and at a third of the size one of 49, which spans 147 original pixels.
Status filterShrunken(int divisor, ImageProc& proc, Image dst, Image src, Image guide, int ratio,
                      double sigma) {
  RETURN_IF_FAILED(checkArguments(dst, src, guide, sigma));
  if (isEmpty(src)) return RAV_OK;
  ScopedImage small(proc.heap);
  ScopedImage smallGuide(proc.heap);
  RETURN_IF_FAILED(small.init(src.width / divisor, src.height / divisor, RAV_FORMAT_UINT8));
  RETURN_IF_FAILED(smallGuide.initLike(small));
  RETURN_IF_FAILED(ImageProc_resizeImage(&proc, &small, &src));
  RETURN_IF_FAILED(ImageProc_resizeImage(&proc, &smallGuide, &guide));
  RETURN_IF_FAILED(ImageProc_CrossBilateral(&proc, &small, &small, &smallGuide, ratio, sigma));
  return ImageProc_resizeImage(&proc, &dst, &small);
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_CrossBilateral(ImageProc* proc, Image* dst, const Image* src,
                                   const Image* guide, int32_t ratio, double sigma) {
  return checkAndFilter(filterExactly, *proc, *dst, *src, *guide, ratio, sigma);
}

RavStatus ImageProc_fastCrossBilateral(ImageProc* proc, Image* dst, const Image* src,
                                       const Image* guide, int32_t ratio, double sigma) {
  return checkAndFilter(filterByBlocks, *proc, *dst, *src, *guide, ratio, sigma);
}

RavStatus ImageProc_fastCrossBilateral2(ImageProc* proc, Image* dst, const Image* src,
                                        const Image* guide, int32_t ratio, double sigma) {
  // Shrinks to a third, while ImageProc_fastCrossBilateral3 shrinks to a half: the digit in the
  // name is not the divisor.
  return filterShrunken(3, *proc, bytesOf(*dst), bytesOf(*src), bytesOf(*guide), ratio, sigma);
}

RavStatus ImageProc_fastCrossBilateral3(ImageProc* proc, Image* dst, const Image* src,
                                        const Image* guide, int32_t ratio, double sigma) {
  return filterShrunken(2, *proc, bytesOf(*dst), bytesOf(*src), bytesOf(*guide), ratio, sigma);
}
