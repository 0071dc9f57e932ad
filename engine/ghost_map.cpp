// Where an aligned frame still differs from the base frame, something has moved. The coarse levels
// see faint, broad motion through the noise; the fine ones give it its outline.
#include <algorithm>

#include "engine/frame.h"
#include "kernels/bands.h"
#include "quietframe/engine/image_func.h"
#include "quietframe/engine/qframe5.h"

using namespace qf;

namespace {

/// Doubles the differences, so that faint motion still lowers a pixel's merge weight.
Status amplify(Pel* pel, Plane<uint8_t> map) {
  return forEachBand(pel, map.height, [=](Rows rows) {
    for (int y : rows) {
      transformRow(
          map.row(y), map.width, [](auto v) { return hn::SaturatedAdd(v, v); }, map.row(y));
    }
  });
}

/// Mixes a level's own difference into what the coarser levels found.
Status blendLevels(Pel* pel, Plane<uint8_t> coarser, Plane<const uint8_t> own) {
  constexpr int kOwnShare = 51;  // Q7
  return forEachBand(pel, coarser.height, [=](Rows rows) {
    for (int y : rows) {
      forEachVector(Words(), coarser.width,
                    [to = coarser.row(y), from = own.row(y)](int x, auto step) QF_INLINE_LAMBDA {
                      const auto ownPart =
                          hn::Mul(loadWords(step, from + x), hn::Set(Words(), kOwnShare));
                      const auto coarserPart =
                          hn::Mul(loadWords(step, to + x), hn::Set(Words(), kQ7One - kOwnShare));
                      step.storeNarrowed(roundingShift<7>(hn::Add(ownPart, coarserPart)), to + x);
                    });
    }
  });
}

double shorterSide(const Image& image) { return std::min(image.width, image.height); }

Status measureLevel(Qframe5& engine, int level) {
  ImageProc2* const proc = &engine.imageProc;
  Image& own = engine.ghostLevelsA[level];
  Image& blended = engine.ghostLevelsB[level];
  RETURN_IF_FAILED(Qframe5ImageFunc_diff(engine.pel, &own, &engine.framePyramidA[level],
                                         &engine.framePyramidB[level]));
  RETURN_IF_FAILED(amplify(engine.pel, planeOf<uint8_t>(own)));
  RETURN_IF_FAILED(ImageProc2_pgaussBlur(proc, &own, &own, shorterSide(own) / 400));
  if (level == engine.numberOfLevels - 1) return Image_copy(&blended, &own);
  RETURN_IF_FAILED(ImageProc2_resizeImage(proc, &blended, &engine.ghostLevelsB[level + 1]));
  return blendLevels(engine.pel, planeOf<uint8_t>(blended), planeOf<const uint8_t>(own));
}

}  // namespace

RavStatus Qframe5_makeGhostMap(Qframe5* engine, Image* dst) {
  if (!engine || !dst) return RAV_INVALID_ARGUMENT;
  if (!engine->ghostLevelsB) return RAV_INVALID_STATE;
  for (int level = engine->numberOfLevels - 1; level >= 0; --level) {
    RETURN_IF_FAILED(measureLevel(*engine, level));
  }
  const Image& finest = engine->ghostLevelsB[0];
  return ImageProc2_pgaussBlur(&engine->imageProc, dst, &finest, shorterSide(finest) / 100);
}
