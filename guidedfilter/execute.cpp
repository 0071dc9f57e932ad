/*
 * Runs the guided filter over one plane. Each entry point binds a coefficient function to its
 * epsilons and describes its variant in a Form for execute(), which checks the arguments, clips
 * the rectangle and picks the sample type. filterRect() then prepares the shrunk guide, finds the
 * coefficients and applies them to the source. The images between these steps live in the
 * GuidedFilter, so calls on one filter must not overlap, and the second step reads what an earlier
 * call left there.
 */
#include "foundation/function_ref.h"
#include "guidedfilter/epsilon_map.h"
#include "guidedfilter/filtered_rows.h"
#include "guidedfilter/geometry.h"
#include "guidedfilter/stages.h"
#include "quietframe/guidedfilter/filter.h"

using namespace qf;

namespace {

/// Variances of 10-bit samples are this much larger than those of the same 8-bit picture.
constexpr float kTenBitVarianceScale = 16;

/// What a form's coefficient function works on: views of the size of the shrunk rectangle.
struct Shrunk {
  Image a{};
  Image b{};
  Image guide{};
  Image guideSq{};
  int radius = 0;
};

/// What sets one form of the filter apart.
struct Form {
  bool changesNothing;
  FunctionRef<Status(Shrunk&)> findCoefficients;
  const Image* epsilonMap = nullptr;  ///< Only the form that has one serves 10-bit samples.
  // Without this, the coefficients come from the sums that an earlier call left in the filter.
  bool prepares = true;
  // Without this, the call ends once the coefficients are found, and no sample is written.
  bool applies = true;
  /// Takes the rows in place of the plane, where the filter covers the whole source at
  /// FilteredRows::kShrink.
  const FilteredRowsTaker* taker = nullptr;
  bool* taken = nullptr;
};

// A band about 0, not a lower bound: -0.01 still goes to the coefficient function, and so does
// NaN, which fails both comparisons.
bool isNegligible(float epsilon) { return epsilon >= -1e-12f && epsilon <= 1e-12f; }

bool isEmpty(const Rect& rect) { return rect.x0 >= rect.x1 || rect.y0 >= rect.y1; }

Status viewRect(Image& view, const Image& image, const Rect& rect) {
  return Image_initSubImage(&view, &image, rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
}

/// The rectangle of the plane that is filtered. `image` must be as large as `src`.
template <class Sample>
Status viewSamples(Image& view, const Image& image, const Image& src, const Rect& rect) {
  const auto viewPlane = sizeof(Sample) == 1 ? Image_initSubImageY : Image_initSubImage;
  Image whole{};
  RETURN_IF_FAILED(viewPlane(&whole, &image, 0, 0, src.width, src.height));
  // Forms without a map get here with no look at the source's format, so a plane of anything but
  // bytes is refused here.
  if (sizeof(Sample) == 1 && whole.format != RAV_FORMAT_UINT8) return RAV_UNSUPPORTED;
  return viewRect(view, whole, rect);
}

// `src` is the view of the rectangle, and the views start at the top left of the filter's images
// wherever that rectangle lies. At level 2 a width of 101 gives 25, rounded up to 26, and a width
// of 3 gives 0, which is refused; at level 0 the width stays 101.
Status viewShrunk(Shrunk& shrunk, const GuidedFilter& filter, const Image& src, int shrink) {
  const int width = shrink > 0 ? shrunkSide(src.width, shrink) : src.width;
  const int height = shrink > 0 ? shrunkSide(src.height, shrink) : src.height;
  if (width < 1 || height < 1) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(viewTopLeft(shrunk.a, filter.coeffA, width, height));
  RETURN_IF_FAILED(viewTopLeft(shrunk.b, filter.coeffB, width, height));
  RETURN_IF_FAILED(viewTopLeft(shrunk.guide, shrink > 0 ? filter.sumGuide : src, width, height));
  return viewTopLeft(shrunk.guideSq, filter.sumGuideSq, width, height);
}

/// Whether the shrunk map is made straight from the caller's map, which then is never stretched to
/// the full size whole.
bool shrinksMapDirectly(const GuidedFilter& filter, const Image& src, const Image& map) {
  // execute() asks this to decide whether to fill epsMapFull, and the coefficient function to
  // decide whether to read it. Both ask after the rectangle is clipped, so the answers agree.
  const int shrink = shrinkOf(filter.param);
  if (shrink < 1 || shrink > kMaxShrink) return false;
  const Rect& rect = filter.rect;
  return qf::shrinksMapDirectly(filter, src, map, shrunkSide(rect.x1 - rect.x0, shrink),
                                shrunkSide(rect.y1 - rect.y0, shrink));
}

template <class Sample>
Status filterRect(GuidedFilter& filter, const Image& dst, const Image& src, int radius,
                  const Form& form) {
  Image in{};
  Image out{};
  RETURN_IF_FAILED(viewSamples<Sample>(in, src, src, filter.rect));
  if (layoutOf(dst.format).planes[0].groupBytes != sizeof(Sample)) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(viewSamples<Sample>(out, dst, src, filter.rect));

  const int shrink = shrinkOf(filter.param);
  // The level can be as large as 255, and the plain shift below needs one smaller than the width
  // of an int.
  if (shrink > kMaxShrink) return RAV_UNSUPPORTED;
  // Made odd, and at least 1: a radius of 24 at level 2 gives 6 | 1 = 7.
  Shrunk shrunk{.radius = (radius >> shrink) | 1};
  RETURN_IF_FAILED(viewShrunk(shrunk, filter, in, shrink));

  const auto samples = planeOf<const Sample>(in);
  if (form.prepares) {
    RETURN_IF_FAILED(prepareGuide(filter.pel, shrunk.guide, shrunk.guideSq, samples, shrink));
  }
  RETURN_IF_FAILED(form.findCoefficients(shrunk));
  if (!form.applies) return RAV_OK;
  const auto coefficients = coefficientsOf<Sample>(shrunk.a, shrunk.b);
  if (form.taker && shrink == FilteredRows<Sample>::kShrink && haveSameSize(in, src)) {
    *form.taken = true;
    // A local, so the taker must be done with the rows before it returns.
    const FilteredRows<Sample> rows{samples, coefficients};
    Status status = RAV_OK;
    if constexpr (sizeof(Sample) == 1) {
      status = form.taker->bytes(rows);
    } else {
      status = form.taker->words(rows);
    }
    // If the taker has cleared the flag, its status is dropped and the plane is written below.
    if (*form.taken) return status;
  }
  return applyCoefficients(filter.pel, planeOf<Sample>(out), samples, coefficients, shrink);
}

Status execute(GuidedFilter* filter, Image* dst, const Image* src, int radius, const Form& form) {
  if (!filter || !src || radius > RAV_GUIDED_FILTER_MAX_RADIUS || isEmpty(filter->rect)) {
    return RAV_INVALID_ARGUMENT;
  }
  // The copy covers the whole source, not only the rectangle, and a negative radius ends here too.
  // Without `dst` the source already is the result.
  if (form.changesNothing || radius < 2) return dst ? Image_copy(dst, src) : RAV_OK;

  // A reference, so that the clip stays in the filter, where filterRect() and the coefficient
  // function read it. A later call starts from the clipped rectangle unless it is set anew.
  Rect& rect = filter->rect;
  rect = {std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, src->width),
          std::min(rect.y1, src->height)};
  if (isEmpty(rect)) return RAV_INVALID_ARGUMENT;

  const Image& out = dst ? *dst : *src;
  if (form.epsilonMap) {
    Image stretched{};
    RETURN_IF_FAILED(viewTopLeft(stretched, filter->epsMapFull, src->width, src->height));
    if (!shrinksMapDirectly(*filter, *src, *form.epsilonMap)) {
      RETURN_IF_FAILED(ImageProc2_resizeImage(&filter->imageProc, &stretched, form.epsilonMap));
    }
    const int sampleBytes = filteredSampleBytes(src->format);
    if (sampleBytes == 0) return RAV_UNSUPPORTED;
    if (sampleBytes == 2) return filterRect<uint16_t>(*filter, out, *src, radius, form);
  }
  return filterRect<uint8_t>(*filter, out, *src, radius, form);
}

/// Binds a GuidedFilterCoeff_calcCoeff function to its epsilons.
template <class Function, class... Epsilons>
auto coefficientsBy(Function calculate, GuidedFilter* filter, Epsilons... epsilons) {
  // The epsilons go between the images and the radius, in the order given. `filter` is read only
  // when the function runs, after execute() has refused a null one, so it may be bound unchecked.
  return [=](Shrunk& s) {
    return calculate(&filter->coeff, &s.a, &s.b, &s.guide, &s.guideSq, epsilons..., s.radius);
  };
}

Status executeWithEpsilonMap(GuidedFilter* filter, Image* dst, const Image* src, float epsilon,
                             const Image* epsilonMap, int32_t radius,
                             const FilteredRowsTaker* taker, bool* taken) {
  // execute() takes a null map for a form without one, so it has to be refused before.
  if (!epsilonMap) return RAV_INVALID_ARGUMENT;
  const auto findCoefficients = [=](Shrunk& s) {
    Image stretched{};
    Image map{};
    RETURN_IF_FAILED(viewRect(stretched, filter->epsMapFull, filter->rect));
    RETURN_IF_FAILED(viewTopLeft(map, filter->epsMapShrunk, s.a.width, s.a.height));
    if (shrinksMapDirectly(*filter, *src, *epsilonMap)) {
      RETURN_IF_FAILED(shrinkMapDirectly(*filter, map, *src, *epsilonMap));
    } else {
      RETURN_IF_FAILED(ImageProc2_resizeImage(&filter->imageProc, &map, &stretched));
    }
    if (src->format == RAV_FORMAT_UINT16) {
      // Samples four times as large have variances 16 times as large: an epsilon of 0.5 becomes 8,
      // which keeps variance / (variance + epsilon) the same.
      return coefficientsBy(GuidedFilterCoeff_calcCoeff_with_epsilon_map_10bit, filter,
                            epsilon * kTenBitVarianceScale, &map)(s);
    }
    return coefficientsBy(GuidedFilterCoeff_calcCoeff_with_epsilon_map, filter, epsilon, &map)(s);
  };
  return execute(filter, dst, src, radius,
                 {.changesNothing = isNegligible(epsilon),
                  .findCoefficients = findCoefficients,
                  .epsilonMap = epsilonMap,
                  .taker = taker,
                  .taken = taken});
}

}  // namespace

namespace qf {

Status executeWithEpsilonMapByRows(GuidedFilter* filter, Image* dst, const Image* src,
                                   float epsilon, const Image* epsilonMap, int32_t radius,
                                   const FilteredRowsTaker& take, bool& taken) {
  // Cleared first, since a refusal or a plain copy returns without reaching the taker.
  taken = false;
  return executeWithEpsilonMap(filter, dst, src, epsilon, epsilonMap, radius, &take, &taken);
}

}  // namespace qf

RavStatus GuidedFilter_execute_with_epsilon_map(GuidedFilter* filter, Image* dst, const Image* src,
                                                float epsilon, const Image* epsilonMap,
                                                int32_t radius) {
  return executeWithEpsilonMap(filter, dst, src, epsilon, epsilonMap, radius, nullptr, nullptr);
}

RavStatus GuidedFilter_execute(GuidedFilter* filter, Image* dst, const Image* src, float epsilon,
                               int32_t radius) {
  const auto find = coefficientsBy(GuidedFilterCoeff_calcCoeff, filter, epsilon);
  return execute(filter, dst, src, radius, {isNegligible(epsilon), find});
}

RavStatus GuidedFilter_execute_square(GuidedFilter* filter, Image* dst, const Image* src,
                                      float epsilon, int32_t radius) {
  const auto find = coefficientsBy(GuidedFilterCoeff_calcCoeff_square, filter, epsilon);
  return execute(filter, dst, src, radius, {isNegligible(epsilon), find});
}

RavStatus GuidedFilter_execute_two_step(GuidedFilter* filter, Image* dst, const Image* src,
                                        float epsilon1, float epsilon2, int32_t radius) {
  const auto find =
      coefficientsBy(GuidedFilterCoeff_calcCoeff_two_step, filter, epsilon1, epsilon2);
  // One negligible epsilon is enough to make the whole call a copy, as with 0.02 and 0.
  return execute(filter, dst, src, radius,
                 {isNegligible(epsilon1) || isNegligible(epsilon2), find});
}

// Leaves its results in the filter and writes no filtered samples. A negligible epsilon or a
// radius below 2 returns before the sums are made, so the filter then still holds older ones.
RavStatus GuidedFilter_execute_first_step(GuidedFilter* filter, Image* dst, const Image* src,
                                          float epsilon, int32_t radius) {
  const auto find = coefficientsBy(GuidedFilterCoeff_calcCoeff_first_step, filter, epsilon);
  return execute(
      filter, dst, src, radius,
      {.changesNothing = isNegligible(epsilon), .findCoefficients = find, .applies = false});
}

// Needs an earlier call that made the sums for the same source, rectangle and shrink level. At
// level 0 the guide is `src` itself, so its samples must not have changed in between.
RavStatus GuidedFilter_execute_second_step(GuidedFilter* filter, Image* dst, const Image* src,
                                           float epsilon, int32_t radius) {
  const auto find = coefficientsBy(GuidedFilterCoeff_calcCoeff_second_step, filter, epsilon);
  return execute(
      filter, dst, src, radius,
      {.changesNothing = isNegligible(epsilon), .findCoefficients = find, .prepares = false});
}

RavStatus GuidedFilter_execute_two_step_lite(GuidedFilter* filter, Image* dst, const Image* src,
                                             float epsilon1, float epsilon2, int32_t radius) {
  const auto find =
      coefficientsBy(GuidedFilterCoeff_calcCoeff_two_step_lite, filter, epsilon1, epsilon2);
  return execute(filter, dst, src, radius,
                 {isNegligible(epsilon1) || isNegligible(epsilon2), find});
}
