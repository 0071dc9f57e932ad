// Fits the chroma model to a reduced copy, enlarges it bilinearly, and replaces each chroma pair by
// its prediction.
#include <algorithm>
#include <utility>

#include "engine/finishing/arguments.h"
#include "engine/finishing/chroma_model.h"
#include "foundation/math/arm_semantics.h"
#include "kernels/bands.h"
#include "quietframe/image.h"

using namespace qf;

namespace {

constexpr int kNeutralReference = 32;

using Floats = Full<float>;
using FloatVector = hn::Vec<Floats>;

float fractionOf(int64_t positionQ15) {
  return static_cast<float>(positionQ15 & (kQ15One - 1)) / kQ15One;
}

/// Columns go in blocks of a vector's width: a block holds each term of its columns in a vector,
/// so that a vector of columns finds its terms at fixed distances.
constexpr int kBlock = kLanes<Floats>;

/// Where the term `k` of column `x` lies in an expanded row.
constexpr int placeOf(int x, int k) {
  return x / kBlock * kBlock * kModelTerms + k * kBlock + x % kBlock;
}

/// placeOf() for the first column of a block.
constexpr int blockPlaceOf(int x, int k) { return x * kModelTerms + k * kBlock; }

/// Two rows of the model at the chroma's width.
class ExpandedRows {
 public:
  static int64_t floatsNeeded(int width) {
    return int64_t{2} * kModelTerms * roundUp(width, kBlock);
  }

  ExpandedRows(Plane<const float> model, float* scratch, int width)
      : model_(model), scratch_(scratch), width_(width) {}

  /// Stays valid while only the row next to it is asked for.
  const float* row(int index) {
    float* const slot = scratch_ + index % 2 * kModelTerms * roundUp(width_, kBlock);
    if (std::exchange(held_[index % 2], index) != index) expand(slot, model_.row(index));
    return slot;
  }

 private:
  /// The interpolation stops one cell before the right edge. Positions rise along the row, so the
  /// columns left of the first cell, those between cells and those past the last are three runs;
  /// the middle one goes column by column to a block's start, then a block of columns at a time
  /// (eight with a cell's terms in one vector, four with them in two), and the rest column by
  /// column.
  void expand(float* dst, const float* cells) const {
    const int count = model_.width;
    const auto step = static_cast<int>(int64_t{count} * kQ15One / width_);
    const int end = (count - 2) * kQ15One;
    int position = (count - width_) * kQ15One / (2 * width_);
    int x = 0;
    for (; x < width_ && position < 0; ++x, position += step) copyCell(dst, x, cells);
    for (; x % kBlock != 0 && x < width_ && position < end; ++x, position += step) {
      lerpColumn(dst, x, cells, position);
    }
    for (; x + kBlock <= width_ && position + (kBlock - 1) * step < end;
         x += kBlock, position += kBlock * step) {
      if constexpr (kBlock == 4 || kBlock == 8) {
        lerpBlock(Floats(), dst, x, cells, position, step);
      } else {
        for (int i = 0; i < kBlock; ++i) lerpColumn(dst, x + i, cells, position + i * step);
      }
    }
    for (; x < width_ && position < end; ++x, position += step) {
      lerpColumn(dst, x, cells, position);
    }
    for (; x < width_; ++x) copyCell(dst, x, cells + (count - 1) * kModelTerms);
  }

  static void copyCell(float* dst, int x, const float* cell) {
    for (int k = 0; k < kModelTerms; ++k) dst[placeOf(x, k)] = cell[k];
  }

  static void lerpColumn(float* dst, int x, const float* cells, int position) {
    const float* const left = cells + (position >> 15) * kModelTerms;
    const float t = fractionOf(position);
    for (int k = 0; k < kModelTerms; ++k) {
      dst[placeOf(x, k)] = (1 - t) * left[k] + t * left[kModelTerms + k];
    }
  }

  /// The block of columns from `x`, each between two cells, each column's terms in vectors of the
  /// block's width (one with eight lanes, two with four); they are transposed into the block's
  /// vectors of terms.
  template <class D>
  HWY_INLINE void lerpBlock(D d, float* dst, int x, const float* cells, int position,
                            int step) const {
    constexpr int kParts = kModelTerms / kBlock;
    hn::Vec<D> columns[kParts][kBlock];
    for (int i = 0; i < kBlock; ++i, position += step) {
      const float* const left = cells + (position >> 15) * kModelTerms;
      const float t = fractionOf(position);
      const hn::Vec<D> fromLeft = hn::Set(d, 1 - t), fromRight = hn::Set(d, t);
      for (int part = 0; part < kParts; ++part) {
        const float* const from = left + part * kBlock;
        columns[part][i] =
            fromLeft * hn::LoadU(d, from) + fromRight * hn::LoadU(d, from + kModelTerms);
      }
    }
    for (int part = 0; part < kParts; ++part) {
      if constexpr (kBlock == 8) {
        transposeEightByEight(columns[part]);
      } else {
        transposeFourByFour(columns[part]);
      }
      for (int i = 0; i < kBlock; ++i) {
        hn::StoreU(columns[part][i], d, dst + blockPlaceOf(x, part * kBlock + i));
      }
    }
  }

  Plane<const float> model_;
  float* scratch_;
  int width_;
  int held_[2] = {-1, -1};
};

/// The model for one row of chroma: a share `t` of the way from one expanded row to the next.
struct ModelRow {
  const float* above;
  const float* below;
  float t;
  int width;

  /// At 8 bits the terms are interpolated, at 10 the two predictions.
  template <class Sample, class Step>
  HWY_INLINE FloatVector predict(Step step, int x, int channel, FloatVector y, FloatVector u,
                                 FloatVector v) const {
    const Floats d;
    const auto term = [&](const float* row, int k) QF_INLINE_LAMBDA {
      return step.load(d, row + blockPlaceOf(x, channel + k));
    };
    const auto mix = [&](FloatVector a, FloatVector b)
                         QF_INLINE_LAMBDA { return hn::Set(d, 1 - t) * a + hn::Set(d, t) * b; };
    if constexpr (sizeof(Sample) == 1) {
      const auto mixed = [&](int k)
                             QF_INLINE_LAMBDA { return mix(term(above, k), term(below, k)); };
      return (y * mixed(kPerY) + u * mixed(kPerU)) + (v * mixed(kPerV) + mixed(kOffset));
    } else {
      const auto from = [&](const float* row) QF_INLINE_LAMBDA {
        return u * term(row, kPerU) + y * term(row, kPerY) + v * term(row, kPerV) +
               hn::Set(d, 4) * term(row, kOffset);
      };
      return mix(from(above), from(below));
    }
  }
};

/// NEON flushes subnormal floats, but those are far too small to move a rounded sample. Each chroma
/// pair is one lane of 32 bits, its first sample in the low half.
template <class Sample>
void predictRow(Sample* dst, const Sample* chroma, const Sample* luma, ModelRow model,
                float strength) {
  constexpr int kBits = 8 * sizeof(Sample);
  const Floats d;
  const Full<int32_t> integers;
  const Full<uint32_t> pairs;
  // The samples of a vector of pairs, and the pairs as lanes of their own size.
  const hn::Rebind<hwy::UnsignedFromSize<2 * sizeof(Sample)>, decltype(pairs)> pairLanes;
  const hn::Repartition<Sample, decltype(pairLanes)> samples;
  const auto toFloats = [=](auto lanes) QF_INLINE_LAMBDA {
    return hn::ConvertTo(d, hn::BitCast(integers, lanes));
  };
  const auto toSamples = [=](FloatVector prediction) QF_INLINE_LAMBDA {
    const FloatVector scaled = hn::Set(d, kMidSample<Sample> + 0.5f) +
                               hn::Set(d, strength) * (prediction - hn::Set(d, kMidSample<Sample>));
    return hn::BitCast(pairs, truncatedWithin(scaled, kMaxSample<Sample>));
  };
  forEachVector(d, model.width, [=](int x, auto step) QF_INLINE_LAMBDA {
    const auto loaded = hn::BitCast(pairLanes, step.times(2).load(samples, chroma + 2 * x));
    hn::Vec<decltype(pairs)> both;
    if constexpr (sizeof(Sample) == 1) {
      both = hn::PromoteTo(pairs, loaded);
    } else {
      both = loaded;
    }
    const FloatVector y = toFloats(step.loadWidened(pairs, luma + x));
    const FloatVector u = toFloats(hn::And(both, hn::Set(pairs, (1u << kBits) - 1)));
    const FloatVector v = toFloats(hn::ShiftRight<kBits>(both));
    const auto first = toSamples(model.predict<Sample>(step, x, 0, y, u, v));
    const auto second = toSamples(model.predict<Sample>(step, x, kTermsPerChannel, y, u, v));
    const auto joined = hn::Or(first, hn::ShiftLeft<kBits>(second));
    hn::Vec<decltype(pairLanes)> stored;
    if constexpr (sizeof(Sample) == 1) {
      stored = hn::DemoteTo(pairLanes, hn::BitCast(integers, joined));
    } else {
      stored = joined;
    }
    step.times(2).store(hn::BitCast(samples, stored), samples, dst + 2 * x);
  });
}

/// `luma` has the size of the chroma.
template <class Sample>
Status applyModel(Qframe5& engine, const Image& dst, const Image& src, const Image& luma,
                  Plane<const float> model, float strength) {
  const int64_t floatsPerWorker = ExpandedRows::floatsNeeded(luma.width);
  ScopedBuffer<float> scratch(engine.env);
  RETURN_IF_FAILED(scratch.allocate(floatsPerWorker * Pel_getNumberOfWorkers(engine.pel)));
  return forEachBand(engine.pel, luma.height, [&](Band band) {
    ExpandedRows expanded(model, &scratch[band.worker * floatsPerWorker], luma.width);
    const auto rowAt = [&](int64_t index) {
      return expanded.row(static_cast<int>(std::clamp<int64_t>(index, 0, model.height - 1)));
    };
    for (int y : band) {
      const int64_t position =
          (int64_t{model.height} * (2 * y + 1) - luma.height) * kQ15One / (2 * luma.height);
      const ModelRow row{rowAt(position >> 15), rowAt((position >> 15) + 1), fractionOf(position),
                         luma.width};
      predictRow(chroma420Of<Sample>(dst).row(y), chroma420Of<const Sample>(src).row(y),
                 planeOf<const Sample>(luma).row(y), row, strength);
    }
  });
}

Status shrinkTo(Qframe5& engine, ScopedImage& dst, const Image& src, int width, int height) {
  RETURN_IF_FAILED(dst.init(width, height, src.format));
  return ImageProc2_averageShrink(&engine.imageProc, &dst, &src);
}

/// To the size of `luma`. At half size that is the chroma plane itself.
Status reduceChroma(Qframe5& engine, ScopedImage& dst, const Image& frame, const Image& luma) {
  ScopedImage pairs(engine.env);
  RETURN_IF_FAILED(viewChromaPairs(pairs, frame));
  if (luma.width != (frame.width + 1) / 2 || luma.height != (frame.height + 1) / 2) {
    return shrinkTo(engine, dst, pairs, luma.width, luma.height);
  }
  return initOverPlanes(dst, luma.width, luma.height, {{pairs.plane[0]}, {pairs.pitch[0]}},
                        pairs.format);
}

Status fitToReducedCopy(Qframe5& engine, ScopedBuffer<float>& model, const Image& reducedLuma,
                        const Image& guide, const Image* reference,
                        const WeakUvNrSettings& settings) {
  ScopedImage chroma(engine.env);
  ScopedImage factors(engine.env);
  RETURN_IF_FAILED(reduceChroma(engine, chroma, guide, reducedLuma));
  RETURN_IF_FAILED(factors.init(reducedLuma.width, reducedLuma.height, RAV_FORMAT_UINT8));
  RETURN_IF_FAILED(reference ? ImageProc2_averageShrink(&engine.imageProc, &factors, reference)
                             : ImageUint8_clear(&factors, kNeutralReference));
  return fitChromaModel(engine, model, reducedLuma, chroma, factors, settings);
}

template <class Sample>
Status reduceChromaNoise(Qframe5& engine, const Image& image, const Image& guide,
                         const Image* reference, const WeakUvNrSettings& settings) {
  const auto reduced = [&](int side) {
    return toInt32(static_cast<float>(side) / static_cast<float>(settings.scale) + 0.5f);
  };
  const int width = reduced(guide.width);
  const int height = reduced(guide.height);
  if (width < 2 || height < 2) return RAV_INVALID_ARGUMENT;

  // The model is applied at half size. Where that is an exact halving and the reduced size is
  // smaller still, the shrink to the reduced size begins with the same halving, so it starts from
  // the half-size luma instead of making it twice.
  const int halfWidth = guide.width / 2;
  const int halfHeight = guide.height / 2;
  const bool fromHalf =
      guide.width % 2 == 0 && guide.height % 2 == 0 && width < halfWidth && height < halfHeight;
  ScopedImage fullLuma(engine.env);
  ScopedImage halfLuma(engine.env);
  ScopedImage luma(engine.env);
  ScopedBuffer<float> model(engine.env);
  RETURN_IF_FAILED(viewLuma(fullLuma, guide));
  if (fromHalf) RETURN_IF_FAILED(shrinkTo(engine, halfLuma, fullLuma, halfWidth, halfHeight));
  RETURN_IF_FAILED(shrinkTo(engine, luma, fromHalf ? halfLuma : fullLuma, width, height));
  RETURN_IF_FAILED(fitToReducedCopy(engine, model, luma, guide, reference, settings));
  // The reduced luma is let go of before the chroma-size one is made or used.
  if (fromHalf) {
    RETURN_IF_FAILED(luma.init(0, 0, RAV_FORMAT_NONE));
  } else if (width != halfWidth || height != halfHeight) {
    RETURN_IF_FAILED(shrinkTo(engine, luma, fullLuma, halfWidth, halfHeight));
  }
  const Image& atHalf = fromHalf ? halfLuma : luma;
  return applyModel<Sample>(engine, image, sizeof(Sample) == 1 ? image : guide, atHalf,
                            packedPlane(model.data(), width / 2, height / 2, kModelTerms),
                            settings.strength);
}

}  // namespace

RavStatus ravlen_Quietframe5Internal_weakUvNr(Qframe5* engine, Image* image, const Image* guide,
                                              const Image* reference,
                                              const WeakUvNrSettings* settings) {
  if (!engine || !settings || settings->scale < 1 || settings->blurSize < 1) {
    return RAV_INVALID_ARGUMENT;
  }
  return withFramePair(image, guide, [&]<class Sample>(Sample) {
    // Positions along a row are Q15 in 32 bits.
    if (guide->width / 2 >= kQ15One) return RAV_INVALID_ARGUMENT;
    return reduceChromaNoise<Sample>(*engine, *image, *guide, reference, *settings);
  });
}
