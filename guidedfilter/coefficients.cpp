/*
 * Computes a gain and an offset per pixel from the sums of a guide and of its squares. Each
 * exported function checks its arguments into a Job, whose views all have the size of the gains,
 * and then takes one of two routes. The line route fits windows in four directions band by band
 * and merges them; the square route sums, fits and then blurs the coefficients. The two-step forms
 * use the first coefficients to filter the guide in place, then fit lines again on the result.
 * Intermediate results live in the record, so one record serves one computation at a time.
 */
#include "quietframe/guidedfilter/coefficients.h"

#include "guidedfilter/coefficient_kernels.h"
#include "guidedfilter/geometry.h"
#include "quietframe/guidedfilter/box_blur.h"
#include "quietframe/guidedfilter/window_sums.h"

using namespace qf;

namespace {

/// The longest side that box_blur_u8 can average over.
constexpr int kMaxSquareSide = 257;

/// The checked arguments of one computation. The images are views of the size of the gains.
struct Job {
  const GuidedFilterCoeff* coeff = nullptr;
  Image a{};
  Image b{};
  Image guide{};
  Image guideSq{};
  int radius = 0;

  Status init(const GuidedFilterCoeff* record, const Image* gains, const Image* offsets,
              const Image* sums, const Image* squares, int oddRadius) {
    if (!record || !gains || !offsets || !sums || !squares) return RAV_INVALID_ARGUMENT;
    if (oddRadius < 0) return RAV_INVALID_ARGUMENT;
    coeff = record;
    radius = oddRadius;
    // The gains come first because view() crops the other images to the size of a.
    RETURN_IF_FAILED(viewTopLeft(a, *gains, gains->width, gains->height));
    RETURN_IF_FAILED(view(b, *offsets));
    RETURN_IF_FAILED(view(guide, *sums));
    RETURN_IF_FAILED(view(guideSq, *squares));
    // The record has all its images if it has the last of them.
    Image work{};
    // The view itself is dropped; only its status matters, as a test of squareTmp against the size
    // of the gains.
    RETURN_IF_FAILED(view(work, coeff->squareTmp));
    return coeff->blurRow.plane[0] ? RAV_OK : RAV_INVALID_ARGUMENT;
  }

  Status view(Image& out, const Image& image) const {
    return viewTopLeft(out, image, a.width, a.height);
  }

  template <class Offset = uint8_t>
  Coefficients<Offset> output() const {
    return coefficientsOf<Offset>(a, b);
  }

  template <class Offset>
  Coefficients<Offset> work(const Image& gains, const Image& offsets) const {
    return {planeOf<uint8_t>(gains, 0, a.width, a.height),
            planeOf<Offset>(offsets, 0, a.width, a.height)};
  }

  /// Of the line-shaped windows.
  int reach() const { return radius >> 2; }

  /// The samples behind a window of so many pixels of the guide.
  int64_t samplesIn(int pixels) const { return int64_t{pixels} << 2 * shrinkOf(*coeff); }

  /// What the forms with line-shaped windows need besides.
  Status checkLines() const {
    // The merge needs sides of at least twice the reach. A radius of 9 gives a reach of 2, so
    // windows of 5 pixels and at least 4 by 4 coefficients. With a reach above 0, an empty image
    // is therefore refused here rather than accepted as nothing to do.
    const bool fits = std::min(a.width, a.height) >= 2 * reach();
    return fits && coeff->dirSum.plane[0] ? RAV_OK : RAV_INVALID_ARGUMENT;
  }
};

template <class Sum>
bool canSum(ImageFormat format) {
  return isAnyOf(format, RAV_FORMAT_UINT16, sizeof(Sum) == 2 ? RAV_FORMAT_UINT8 : RAV_FORMAT_INT32);
}

/// Sums each row and fits it at once. A band keeps the sums of this row and the one above in the
/// first two of its own rows of the sum images, where they stay in the cache.
template <class Offset, class Sum>
void fitBand(const Job& job, Rows rows, LineWindow window, const Coefficients<Offset>& out,
             const WindowRule& rule) {
  // A reach of 2 with a shrink of 1 gives 5 pixels of 4 samples each, so 20.
  const int64_t sampleCount = job.samplesIn(2 * window.reach + 1);
  // Null on the first row of a band: the row above belongs to another band, whose sums may not
  // exist yet or may already be overwritten.
  const Sum* sumsAbove = nullptr;
  const uint32_t* squaresAbove = nullptr;
  for (int y : rows) {
    // A band starting at row 40 uses slots 40, 41, 40, 41 and so on. The slots stay inside the
    // band, so bands running at once don't collide, even when a band has a single row.
    const int slot = rows.first + (y - rows.first) % 2;
    Sum* sums = planeOf<Sum>(job.coeff->dirSum).row(slot);
    uint32_t* squares = planeOf<uint32_t>(job.coeff->dirSumSq).row(slot);
    sumRow(sums, sumsAbove, job.guide, y, window);
    sumRow(squares, squaresAbove, job.guideSq, y, window);
    // Has to happen in this same pass, because the slot is reused two rows further down.
    fitWindows(out, y, sums, squares, sampleCount, rule);
    sumsAbove = sums;
    squaresAbove = squares;
  }
}

/// Fits the windows of all four directions, and merges them.
template <class Offset, class Sum>
Status fitLines(const Job& job, const WindowRule& rule) {
  const GuidedFilterCoeff& c = *job.coeff;
  RETURN_IF_FAILED(job.checkLines());
  // dirSum is accessed as rows of Sum, so its format has to match. GuidedFilterCoeff_init makes it
  // UINT16 for one-byte samples and INT32 for two-byte ones, which ties the record to the forms
  // that can use it.
  if (c.dirSum.format != kPlaneFormat<Sum> || !canSum<Sum>(job.guide.format) ||
      !canSum<uint32_t>(job.guideSq.format)) {
    return RAV_UNSUPPORTED;
  }
  // Offsets of two bytes need twice the width in bytes: 100 pixels take 200.
  if (!planeHolds(job.b, 0, job.b.width * int{sizeof(Offset)}, job.b.height)) {
    return RAV_UNSUPPORTED;
  }
  if (isEmpty(job.a)) return RAV_OK;

  // In the order of kDirections, since the loop below pairs the two by index.
  const DirectionalCoefficients<Offset> directions{
      job.work<Offset>(c.aHori, c.bHori), job.work<Offset>(c.aVert, c.bVert),
      job.work<Offset>(c.aDiag, c.bDiag), job.work<Offset>(c.aAnti, c.bAnti)};
  RETURN_IF_FAILED(forEachBand(c.pel, job.a.height, [&](Rows rows) {
    // The directions run one after another within a band because they share its two slots of sums.
    for (size_t i = 0; i < directions.size(); ++i) {
      fitBand<Offset, Sum>(job, rows, {kDirections[i], job.reach()}, directions[i], rule);
    }
  }));
  // Waits for the bands to finish: a window that starts or ends at a pixel has its centre up to
  // reach rows away, perhaps in another band.
  return mergeDirections(c.pel, job.output<Offset>(), directions, job.reach());
}

template <class Offset, class Sum>
Status fitLinesWithMap(const Job& job, float epsilon, const Image* epsilonMap) {
  Image map{};
  if (!epsilonMap) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(job.view(map, *epsilonMap));
  // A map value of 16 halves epsilon for its pixel, and 64 doubles it.
  return fitLines<Offset, Sum>(job, {epsilon, planeOf<const uint8_t>(map)});
}

Status fitLinesEvenly(const Job& job, float epsilon) {
  // The record decides the width of the sums, while the offsets stay bytes either way. A dirSum of
  // another format falls through to the 16-bit form, where fitLines refuses it.
  if (job.coeff->dirSum.format == RAV_FORMAT_INT32) {
    return fitLines<uint8_t, uint32_t>(job, {epsilon});
  }
  return fitLines<uint8_t, uint16_t>(job, {epsilon});
}

Status filterGuide(const Job& job) {
  // Reads the coefficients just stored in a and b, and writes through the views into the caller's
  // guide and squares.
  return filterGuide(job.coeff->pel, job.guide, job.guideSq, job.output(), shrinkOf(*job.coeff));
}

Status firstStep(const Job& job, float epsilon) {
  RETURN_IF_FAILED(fitLinesEvenly(job, epsilon));
  return filterGuide(job);
}

/// A filtered guide can average more than white.
Status secondStep(const Job& job, float epsilon) {
  // Without the limit an offset of 258 would be stored as its low byte, 2; with it, the offset
  // stays at 255. The 16-bit sums require a record whose dirSum is UINT16.
  return fitLines<uint8_t, uint16_t>(job, {.epsilon = epsilon, .offsetLimit = kMaxSample<uint8_t>});
}

}  // namespace

RavStatus GuidedFilterCoeff_calcCoeff_with_epsilon_map(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                                       const Image* guide, const Image* guideSq,
                                                       float epsilon, const Image* epsilonMap,
                                                       int32_t radius) {
  Job job;
  RETURN_IF_FAILED(job.init(coeff, a, b, guide, guideSq, radius));
  return fitLinesWithMap<uint8_t, uint16_t>(job, epsilon, epsilonMap);
}

// Needs two-byte offsets in b and a record initialised for two-byte samples, whose dirSum is
// INT32.
RavStatus GuidedFilterCoeff_calcCoeff_with_epsilon_map_10bit(GuidedFilterCoeff* coeff, Image* a,
                                                             Image* b, const Image* guide,
                                                             const Image* guideSq, float epsilon,
                                                             const Image* epsilonMap,
                                                             int32_t radius) {
  Job job;
  RETURN_IF_FAILED(job.init(coeff, a, b, guide, guideSq, radius));
  return fitLinesWithMap<uint16_t, uint32_t>(job, epsilon, epsilonMap);
}

RavStatus GuidedFilterCoeff_calcCoeff(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                      const Image* guide, const Image* guideSq, float epsilon,
                                      int32_t radius) {
  Job job;
  RETURN_IF_FAILED(job.init(coeff, a, b, guide, guideSq, radius));
  return fitLinesEvenly(job, epsilon);
}

RavStatus GuidedFilterCoeff_calcCoeff_square(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                             const Image* guide, const Image* guideSq,
                                             float epsilon, int32_t radius) {
  Job job;
  RETURN_IF_FAILED(job.init(coeff, a, b, guide, guideSq, radius));
  // box_blur_u8 would refuse a longer side too, but only after the sums and fits had been
  // computed.
  if (radius < 1 || radius > kMaxSquareSide) return RAV_INVALID_ARGUMENT;
  Image sums{};
  Image squares{};
  Image gains{};
  Image offsets{};
  // Borrows images of the line route: dirSumSq for the sums of squares, aHori and bHori for the
  // coefficients before blurring. The sums go to squareSum, which is 32 bits wide whatever the
  // format of the record.
  RETURN_IF_FAILED(job.view(sums, coeff->squareSum));
  RETURN_IF_FAILED(job.view(squares, coeff->dirSumSq));
  RETURN_IF_FAILED(job.view(gains, coeff->aHori));
  RETURN_IF_FAILED(job.view(offsets, coeff->bHori));

  Pel* pel = coeff->pel;
  // Both calls use squareTmp as scratch, so they can't run side by side. Here radius is the full
  // side of the window: 9 passes a reach of 4, and the fit below counts 81 pixels.
  RETURN_IF_FAILED(sum_sqre(&sums, &job.guide, &coeff->squareTmp, radius / 2, pel));
  RETURN_IF_FAILED(sum_sqre(&squares, &job.guideSq, &coeff->squareTmp, radius / 2, pel));
  // An empty image gets a height of 0, so no row of it is addressed.
  RETURN_IF_FAILED(forEachBand(pel, isEmpty(gains) ? 0 : gains.height, [&](Rows rows) {
    for (int y : rows) {
      fitWindows(coefficientsOf<uint8_t>(gains, offsets), y, planeOf<const uint32_t>(sums).row(y),
                 planeOf<const uint32_t>(squares).row(y), job.samplesIn(radius * radius),
                 {epsilon});
    }
  }));
  // Blurring over the same side gives a pixel the mean of the windows that cover it. The two blurs
  // share blurTmp and blurRow and have to run in turn.
  RETURN_IF_FAILED(box_blur_u8(a, &gains, &coeff->blurTmp, &coeff->blurRow, radius, radius, pel));
  return box_blur_u8(b, &offsets, &coeff->blurTmp, &coeff->blurRow, radius, radius, pel);
}

RavStatus GuidedFilterCoeff_calcCoeff_first_step(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                                 Image* guide, Image* guideSq, float epsilon,
                                                 int32_t radius) {
  Job job;
  RETURN_IF_FAILED(job.init(coeff, a, b, guide, guideSq, radius));
  return firstStep(job, epsilon);
}

// Expects guide and guideSq as GuidedFilterCoeff_calcCoeff_first_step left them, and replaces the
// coefficients of that step in a and b.
RavStatus GuidedFilterCoeff_calcCoeff_second_step(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                                  const Image* guide, const Image* guideSq,
                                                  float epsilon, int32_t radius) {
  Job job;
  RETURN_IF_FAILED(job.init(coeff, a, b, guide, guideSq, radius));
  return secondStep(job, epsilon);
}

RavStatus GuidedFilterCoeff_calcCoeff_two_step(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                               Image* guide, Image* guideSq, float epsilon1,
                                               float epsilon2, int32_t radius) {
  Job job;
  RETURN_IF_FAILED(job.init(coeff, a, b, guide, guideSq, radius));
  RETURN_IF_FAILED(firstStep(job, epsilon1));
  // The same Job still serves, as its views show the guide that firstStep has just rewritten.
  return secondStep(job, epsilon2);
}

RavStatus GuidedFilterCoeff_calcCoeff_two_step_lite(GuidedFilterCoeff* coeff, Image* a, Image* b,
                                                    Image* guide, Image* guideSq, float epsilon1,
                                                    float epsilon2, int32_t radius) {
  Job job;
  RETURN_IF_FAILED(job.init(coeff, a, b, guide, guideSq, radius));
  const int shrink = shrinkOf(*coeff);
  // The first fit here treats a block of 4^shrink samples as a window. With a shrink of 0 that
  // would be a single sample, which has no variance to fit.
  if (shrink == 0 || guide->format != RAV_FORMAT_UINT16 || guideSq->format != RAV_FORMAT_INT32) {
    return RAV_UNSUPPORTED;
  }
  // Tested before filterGuide overwrites the caller's guide, since secondStep would only refuse
  // these sizes afterwards.
  RETURN_IF_FAILED(job.checkLines());
  if (isEmpty(*a)) return RAV_OK;
  RETURN_IF_FAILED(fitBlocks(coeff->pel, job.output(), job.guide, job.guideSq, epsilon1, shrink));
  RETURN_IF_FAILED(filterGuide(job));
  return secondStep(job, epsilon2);
}
