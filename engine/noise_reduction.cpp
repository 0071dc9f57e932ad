// The steps from the merged image to the result. Where motion kept frames out of the merge, more
// noise is left, so both denoisers take their strength from each pixel's share of the burst.
#include <algorithm>
#include <array>

#include "engine/burst_sizes.h"
#include "engine/frame.h"
#include "engine/unsharp.h"
#include "kernels/bands.h"
#include "quietframe/engine/image_func.h"

using namespace qf;

namespace {

constexpr int kLumaRadius = 41;

/// dst = mapping(src), sample by sample; the two may be one image.
template <class To, class From, class Mapping>
Status mapSamples(Pel* pel, const Image& dst, const Image& src, Mapping mapping) {
  const auto to = planeOf<To>(dst);
  const auto from = planeOf<const From>(src);
  return forEachBand(pel, to.height, [=](Rows rows) {
    for (int y : rows) std::transform(from.row(y), from.row(y) + to.width, to.row(y), mapping);
  });
}

/// The scale truncates, so ten frames at full weight give 120.
Status makeWeightMap(Qframe5& engine) {
  const int scale = kQ7One / engine.mergeCount;
  return mapSamples<uint8_t, uint16_t>(
      engine.pel, engine.weightMap, engine.weightSum,
      [=](int sum) { return std::min(roundingShift<7>(scale * sum), kQ7One); });
}

/// Bytes are looked up a vector at a time.
template <class To, class Entry>
Status lookUpWeights(Qframe5& engine, const Image& dst, const Entry* table) {
  if constexpr (!std::is_same_v<To, uint8_t>) {
    return mapSamples<To, uint8_t>(engine.pel, dst, engine.weightMap,
                                   [=](uint8_t share) { return static_cast<To>(table[share]); });
  } else {
    // The weight map holds shares of at most 128, the last entry.
    std::array<uint8_t, 256> entries{};
    for (int share = 0; share < RAV_QFRAME5_TABLE_SIZE; ++share) {
      entries[share] = static_cast<uint8_t>(table[share]);
    }
    const ByteTable bytes(entries);
    const auto to = planeOf<uint8_t>(dst);
    const auto from = planeOf<const uint8_t>(engine.weightMap);
    return forEachBand(engine.pel, to.height, [&](Rows rows) {
      const auto lookUp = [&bytes](auto share) QF_INLINE_LAMBDA { return bytes[share]; };
      for (int y : rows) transformRow(to.row(y), to.width, lookUp, from.row(y));
    });
  }
}

Status makeThresholdMap(Qframe5& engine) {
  const Image& map = engine.thresholdMap;
  const ImageFormat format = engine.output->format;
  if (isSemiplanar8(format) && map.format == RAV_FORMAT_UINT8) {
    return lookUpWeights<uint8_t>(engine, map, engine.thresholdTable);
  }
  if (isDeep(format) && map.format == RAV_FORMAT_UINT16) {
    return lookUpWeights<uint16_t>(engine, map, engine.thresholdTable);
  }
  return RAV_UNSUPPORTED;
}

/// The filter's rows for a taker, and whether it took them.
struct ByRows {
  const FilteredRowsTaker& taker;
  bool& taken;
};

/// Spends the weight map, which becomes the epsilon map. With `byRows`, where the filter covers the
/// frame at its own shrink level it hands the taker its rows instead of writing them into `dst`.
Status denoiseLuma(Qframe5& engine, const Image& dst, const Image& src,
                   const ByRows* byRows = nullptr) {
  RETURN_IF_FAILED(lookUpWeights<uint8_t>(engine, engine.weightMap, engine.epsilonTable));
  ScopedImage to(engine.env);
  ScopedImage from(engine.env);
  RETURN_IF_FAILED(viewLuma(to, dst));
  RETURN_IF_FAILED(viewLuma(from, src));
  if (byRows) {
    return executeWithEpsilonMapByRows(&engine.guidedFilter, &to, &from, engine.epsilonScale,
                                       &engine.weightMap, kLumaRadius, byRows->taker,
                                       byRows->taken);
  }
  return GuidedFilter_execute_with_epsilon_map(&engine.guidedFilter, &to, &from,
                                               engine.epsilonScale, &engine.weightMap, kLumaRadius);
}

/// On ARM the pass that makes each denoised row as the sharpening needs it takes more instructions
/// than the two passes with a plane between them.
constexpr bool kSharpensRowByRow = !HWY_ARCH_ARM;

/// Whether the luma planes of two images are one plane or share no byte.
bool oneOrApart(const Image& a, const Image& b) {
  return (a.plane[0] == b.plane[0] && a.pitch[0] == b.pitch[0]) || !planesShareBytes(a, 0, b, 0);
}

Status sharpen(Qframe5& engine, Image& dst, const Image& src) {
  const Qframe5Param& param = engine.param;
  if (param.sharpnessEnhanceLevel < 1) return RAV_OK;
  return Qframe5ImageFunc_unsharp5x5(engine.pel, &dst, &src, param.sharpnessEnhanceScaleHigh,
                                     param.sharpnessEnhanceScaleLow, param.sharpnessEnhanceLevel,
                                     param.sharpnessEnhanceThreshold);
}

/// Whether the luma may go from the denoising straight into the sharpening, a row at a time: where
/// no step between the two reads the denoised luma or may change it, the sharpening reads it where
/// the denoising writes it, the merged, the denoised and the sharpened luma are each one plane with
/// the others or apart from them, and the chroma step (which then only checks) and the sharpening
/// accept what they are given, so that a failure is reported as the steps in turn report it.
bool sharpensWhileDenoising(Qframe5& engine) {
  const Qframe5Callbacks& callbacks = engine.callbacks;
  const Qframe5Param& param = engine.param;
  const Image& merged = engine.stageImage6;
  const Image& denoised = engine.stageImage1;
  const Image& sharpened = engine.stageImage4;
  return kSharpensRowByRow && !callbacks.postLumaDenoise && !callbacks.postChromaDenoise &&
         param.chromaNoiseReductionIteration < 1 && param.sharpnessEnhanceLevel >= 1 &&
         engine.stageImage8.plane[0] == denoised.plane[0] &&
         engine.stageImage8.pitch[0] == denoised.pitch[0] && oneOrApart(merged, denoised) &&
         oneOrApart(merged, sharpened) && oneOrApart(denoised, sharpened) &&
         Qframe5_denoiseC(&engine, &engine.stageImage2, &engine.stageImage7) == RAV_OK &&
         checkSharpening(&engine.stageImage4, &engine.stageImage8, param.sharpnessEnhanceLevel,
                         param.sharpnessEnhanceThreshold) == RAV_OK;
}

/// denoiseLuma() and sharpen() in one pass, where the filter covers the frame at its own shrink
/// level and there is memory for it; else the two in turn.
Status denoiseAndSharpenLuma(Qframe5& engine) {
  const Qframe5Param& param = engine.param;
  bool taken = false;
  const auto sharpenRows = [&](const auto& rows) {
    const Status status =
        sharpenFiltered(engine.pel, &engine.stageImage4, &engine.stageImage1, rows,
                        param.sharpnessEnhanceScaleHigh, param.sharpnessEnhanceScaleLow,
                        param.sharpnessEnhanceLevel, param.sharpnessEnhanceThreshold);
    // Short of memory the one pass has made no row, and the steps run in turn instead.
    if (status != RAV_OUT_OF_MEMORY) return status;
    taken = false;
    return RAV_OK;
  };
  const FilteredRowsTaker taker{sharpenRows, sharpenRows};
  const ByRows byRows{taker, taken};
  RETURN_IF_FAILED(denoiseLuma(engine, engine.stageImage1, engine.stageImage6, &byRows));
  return taken ? RAV_OK : sharpen(engine, engine.stageImage4, engine.stageImage8);
}

/// The passes go back and forth between two stage images; this is where the last one has written.
const Image& afterChromaPasses(const Qframe5& engine) {
  return engine.param.chromaNoiseReductionIteration % 2 != 0 ? engine.stageImage2
                                                             : engine.stageImage7;
}

Status runChain(Qframe5& engine) {
  // Where a step is absent or leaves a plane out, its two stage images share that plane.
  const Qframe5Callbacks& callbacks = engine.callbacks;
  const auto call = [&](Qframe5Callback callback, Image& dst, const Image& src) {
    return callback ? callback(&dst, &src, engine.callbackUser) : RAV_OK;
  };
  RETURN_IF_FAILED(call(callbacks.postMerge, engine.stageImage6, engine.stageImage0));
  RETURN_IF_FAILED(makeWeightMap(engine));
  RETURN_IF_FAILED(makeThresholdMap(engine));
  if (sharpensWhileDenoising(engine)) {
    RETURN_IF_FAILED(denoiseAndSharpenLuma(engine));
  } else {
    RETURN_IF_FAILED(denoiseLuma(engine, engine.stageImage1, engine.stageImage6));
    RETURN_IF_FAILED(call(callbacks.postLumaDenoise, engine.stageImage7, engine.stageImage1));
    RETURN_IF_FAILED(Qframe5_denoiseC(&engine, &engine.stageImage2, &engine.stageImage7));
    RETURN_IF_FAILED(
        call(callbacks.postChromaDenoise, engine.stageImage8, afterChromaPasses(engine)));
    RETURN_IF_FAILED(sharpen(engine, engine.stageImage4, engine.stageImage8));
  }
  return call(callbacks.postSharpen, engine.stageImage9, engine.stageImage4);
}

}  // namespace

RavStatus Qframe5_noiseReduction(Qframe5* engine) {
  if (!engine) return RAV_INVALID_ARGUMENT;
  const bool merged = engine->mergeCount > 0 && engine->stageImage3;
  return merged ? runChain(*engine) : RAV_INVALID_STATE;
}
