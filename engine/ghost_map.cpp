// Where an aligned frame still differs from the base frame, something has moved. The coarse levels
// see faint, broad motion through the noise; the fine ones give it its outline.
#include <algorithm>

#include "engine/frame.h"
#include "engine/frame_difference.h"
#include "image/image_util.h"
#include "imageproc2/gauss7x7.h"
#include "imageproc2/resized_rows.h"
#include "kernels/bands.h"
#include "kernels/gauss.h"
#include "quietframe/engine/image_func.h"
#include "quietframe/engine/qframe5.h"

using namespace qf;

namespace {

/// Mixes a level's own difference into what the coarser levels found, row `y` of both. NEON mixes
/// the bytes in their own lanes.
void blendLevelRow(Plane<uint8_t> coarser, Plane<const uint8_t> own, int y) {
  constexpr int kOwnShare = 51;  // Q7
  if constexpr (HWY_TARGET == HWY_NEON) {
    const Full<uint8_t> d;
    return forEachVector(
        d, coarser.width,
        [d, to = coarser.row(y), from = own.row(y)](int x, auto step) QF_INLINE_LAMBDA {
          const auto mixed = mixQ7(step.load(d, to + x), step.load(d, from + x), kOwnShare);
          step.store(mixed, d, to + x);
        });
  }
  forEachVector(Words(), coarser.width,
                [to = coarser.row(y), from = own.row(y)](int x, auto step) QF_INLINE_LAMBDA {
                  const auto ownPart =
                      hn::Mul(loadWords(step, from + x), hn::Set(Words(), kOwnShare));
                  const auto coarserPart =
                      hn::Mul(loadWords(step, to + x), hn::Set(Words(), kQ7One - kOwnShare));
                  step.storeNarrowed(roundingShift<7>(hn::Add(ownPart, coarserPart)), to + x);
                });
}

double shorterSide(const Image& image) { return std::min(image.width, image.height); }

/// The level's doubled difference, blurred. A blur of the 7x7 filter takes the difference rows as
/// they are made.
Status measureOwn(Qframe5& engine, int level) {
  ImageProc2* const proc = &engine.imageProc;
  Image& own = engine.ghostLevelsA[level];
  const Image& base = engine.framePyramidA[level];
  const Image& frame = engine.framePyramidB[level];
  const double sigma = shorterSide(own) / 400;
  if (!isSmallGauss(sigma) || own.format != RAV_FORMAT_UINT8) {
    RETURN_IF_FAILED(writeDoubledDifference(engine.pel, own, base, frame));
    return ImageProc2_pgaussBlur(proc, &own, &own, sigma);
  }
  const auto map = planeOf<uint8_t>(own);
  if (!map.empty() && !holdsLuma<uint8_t>(own, map.width, map.height)) return RAV_INVALID_ARGUMENT;
  return withDoubledDifferenceRows(
      base, frame, own.width, own.height,
      [&](const RowSource<uint8_t>& rows) { return gauss7x7(*proc, map, rows, 1, sigma); });
}

Status measureLevel(Qframe5& engine, int level) {
  RETURN_IF_FAILED(measureOwn(engine, level));
  const Image& own = engine.ghostLevelsA[level];
  Image& blended = engine.ghostLevelsB[level];
  if (level == engine.numberOfLevels - 1) return Image_copy(&blended, &own);
  const Image& coarser = engine.ghostLevelsB[level + 1];
  const auto to = planeOf<uint8_t>(blended);
  const auto from = planeOf<const uint8_t>(own);
  const bool plain = blended.format == RAV_FORMAT_UINT8 && coarser.format == RAV_FORMAT_UINT8 &&
                     own.format == RAV_FORMAT_UINT8 && haveSameSize(blended, own) &&
                     !haveSameSize(blended, coarser) && blended.plane[0] && coarser.plane[0];
  if (!plain) {
    RETURN_IF_FAILED(ImageProc2_resizeImage(&engine.imageProc, &blended, &coarser));
    return forEachBand(engine.pel, to.height, [&](Rows rows) {
      for (const int y : rows) blendLevelRow(to, from, y);
    });
  }
  // The coarser map enlarged to this level, each row mixed as soon as it is made.
  return withResizedRows<1>(planeOf<const uint8_t>(coarser), to.width, to.height,
                            resizesByHalf(blended, coarser), [&](const RowSource<uint8_t>& rows) {
                              return writeRows(engine.imageProc, to, rows,
                                               [&](int y) { blendLevelRow(to, from, y); });
                            });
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
