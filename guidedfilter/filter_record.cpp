/*
 * Sizes, sets up and takes down the record that the filter works from. GuidedFilter_init() needs a
 * constructed filter and begins by recycling it, so it can be called again for another size; it
 * then makes the images and selects the whole picture as the rectangle. selectRect() reads the
 * shrink level, so the parameters must be in place before it. A recycled filter has an empty
 * rectangle, which execution refuses.
 */
#include <array>

#include "foundation/memory/allocate.h"
#include "guidedfilter/geometry.h"
#include "quietframe/guidedfilter/filter.h"

using namespace qf;

namespace {

// Construction and recycling both walk this list, so an image added to the filter has to be added
// here; GuidedFilter_init() names its images one by one.
std::array<Image*, 6> imagesOf(GuidedFilter& f) {
  return {&f.sumGuide, &f.sumGuideSq, &f.coeffA, &f.coeffB, &f.epsMapFull, &f.epsMapShrunk};
}

// Cut and made odd just as filterRect() does with a radius, so no accepted radius exceeds it.
int windowLimit(int shrink) { return shiftRight(RAV_GUIDED_FILTER_MAX_RADIUS, shrink) | 1; }

/// The squares of single bytes are the only ones that fit a word.
bool squaresFitWords(int sampleBytes, int shrink) { return sampleBytes == 1 && shrink == 0; }

void selectRect(GuidedFilter& filter, Rect rect) {
  const auto shrunk = [&](int32_t value) { return shiftRight(value, shrinkOf(filter.param)); };
  filter.rect = rect;
  filter.shrunkRect = {shrunk(rect.x0), shrunk(rect.y0), shrunk(rect.x1), shrunk(rect.y1)};
}

}  // namespace

RavStatus GuidedFilterParam_setDefault(GuidedFilterParam* param) {
  if (!param) return RAV_INVALID_ARGUMENT;
  *param = {.useEpsilonMap = 1, .numShrink = 2};
  return RAV_OK;
}

// For 640 x 480 samples of one byte at level 2, the shrunk size is 160 x 120, or 19200 pixels:
// each takes 1 byte for its gain and 2 + 4 + 1 for sum, square and offset. The maps add 307200 +
// 19200 and the resizer's scratch.
int32_t GuidedFilter_getBufferSize(int32_t width, int32_t height, ImageFormat format,
                                   const GuidedFilterParam* param) {
  if (!param) return -1;
  const int shrink = shrinkOf(*param);
  const int shrunkWidth = shrunkSide(width, shrink);
  const int shrunkHeight = shrunkSide(height, shrink);
  const int64_t shrunkPixels = pixelCount(shrunkWidth, shrunkHeight);

  int64_t bytes =
      GuidedFilterCoeff_getBufferSize(shrunkWidth, shrunkHeight, format, windowLimit(shrink));
  if (bytes < 0) return -1;
  bytes += shrunkPixels;  // the gains
  if (const int sampleBytes = filteredSampleBytes(format)) {
    const int sums = shrink > 0 ? 2 : 0;
    // The largest square of a byte, 255 * 255 = 65025, still fits two bytes.
    const int squares = squaresFitWords(sampleBytes, shrink) ? 2 : 4;
    bytes += shrunkPixels * (sums + squares + sampleBytes);
  }
  if (param->useEpsilonMap) {
    const int32_t scratch = ImageProc2_getBufferSize(width, height, RAV_IMAGEPROC2_RESIZE);
    if (scratch < 0) return -1;
    bytes += pixelCount(width, height) + shrunkPixels + scratch;
  }
  return bufferSizeOrRefusal(bytes);
}

// Blanks the record without releasing anything, so it must not be given a filter that still holds
// images.
RavStatus construct_GuidedFilter(GuidedFilter* filter, Env* env) {
  if (!filter || !env) return RAV_INVALID_ARGUMENT;
  *filter = {};
  filter->env = env;
  RETURN_IF_FAILED(construct_GuidedFilterCoeff(&filter->coeff, env));
  for (Image* image : imagesOf(*filter)) RETURN_IF_FAILED(construct_Image(image, env));
  return construct_ImageProc2(&filter->imageProc, env);
}

RavStatus GuidedFilter_init(GuidedFilter* filter, int32_t width, int32_t height, ImageFormat format,
                            const GuidedFilterParam* param) {
  if (!filter || !param) return RAV_INVALID_ARGUMENT;
  const GuidedFilterParam settings = *param;  // It may be the filter's own, which is about to go.
  RETURN_IF_FAILED(GuidedFilter_recycle(filter));
  filter->width = width;
  filter->height = height;
  filter->maxRadius = RAV_GUIDED_FILTER_MAX_RADIUS;

  const int shrink = shrinkOf(settings);
  const int shrunkWidth = shrunkSide(width, shrink);
  const int shrunkHeight = shrunkSide(height, shrink);
  const auto initShrunk = [=](Image& image, ImageFormat imageFormat) {
    return Image_init(&image, shrunkWidth, shrunkHeight, nullptr, imageFormat);
  };
  RETURN_IF_FAILED(GuidedFilterCoeff_init(&filter->coeff, shrunkWidth, shrunkHeight,
                                          windowLimit(shrink), format));
  if (const int sampleBytes = filteredSampleBytes(format)) {
    // At level 0 the source itself serves as the guide.
    if (shrink > 0) RETURN_IF_FAILED(initShrunk(filter->sumGuide, RAV_FORMAT_UINT16));
    const bool words = squaresFitWords(sampleBytes, shrink);
    RETURN_IF_FAILED(initShrunk(filter->sumGuideSq, words ? RAV_FORMAT_UINT16 : RAV_FORMAT_INT32));
    RETURN_IF_FAILED(
        initShrunk(filter->coeffB, sampleBytes == 1 ? RAV_FORMAT_UINT8 : RAV_FORMAT_UINT16));
  }
  RETURN_IF_FAILED(initShrunk(filter->coeffA, RAV_FORMAT_UINT8));
  RETURN_IF_FAILED(Image_init(&filter->epsMapFull, width, height, nullptr, RAV_FORMAT_UINT8));
  RETURN_IF_FAILED(initShrunk(filter->epsMapShrunk, RAV_FORMAT_UINT8));
  RETURN_IF_FAILED(ImageProc2_init(&filter->imageProc));

  // Recycling has cleared the parameters, and selectRect() below shifts by them.
  filter->param = settings;
  RETURN_IF_FAILED(GuidedFilterCoeff_setNumShrink(&filter->coeff, shrink));
  selectRect(*filter, {0, 0, width, height});
  return RAV_OK;
}

// The filter keeps its environment and pel, so GuidedFilter_init() can follow. A failure on the
// way returns with the sizes and the rectangle still set.
RavStatus GuidedFilter_recycle(GuidedFilter* filter) {
  if (!filter) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(GuidedFilterCoeff_recycle(&filter->coeff));
  for (Image* image : imagesOf(*filter)) RETURN_IF_FAILED(releasePlanes(*image));
  RETURN_IF_FAILED(ImageProc2_recycle(&filter->imageProc));
  filter->width = 0;
  filter->height = 0;
  filter->maxRadius = 0;
  filter->param = {};
  selectRect(*filter, {});
  return RAV_OK;
}

// A null filter is refused by the recycling, before the record is written.
RavStatus destruct_GuidedFilter(GuidedFilter* filter) {
  RETURN_IF_FAILED(GuidedFilter_recycle(filter));
  *filter = {};
  return RAV_OK;
}

// filterRect() passes on the filter's own pel, while the coefficient function and the resizer are
// called without one, so each is told here.
RavStatus GuidedFilter_setPel(GuidedFilter* filter, Pel* pel) {
  if (!filter) return RAV_INVALID_ARGUMENT;
  filter->pel = pel;
  RETURN_IF_FAILED(GuidedFilterCoeff_setPel(&filter->coeff, pel));
  return ImageProc2_setPel(&filter->imageProc, pel);
}

RavStatus GuidedFilter_setRect(GuidedFilter* filter, const Rect* rect) {
  if (!filter) return RAV_INVALID_ARGUMENT;
  // At level 2 this is -4, so edges 5 and 18 become 4 and 20, whole blocks of four. With a width
  // of 19 the right edge stops at 19.
  const int32_t mask = shiftLeft(-1, shrinkOf(filter->param));
  // The sum is made in 64 bits, since adding ~mask to an edge near INT32_MAX would overflow 32.
  const auto roundedUp = [=](int64_t value, int32_t limit) {
    return static_cast<int32_t>(std::min<int64_t>((value + ~mask) & mask, limit));
  };
  // A null `rect` selects nothing, and execution then refuses until another is set.
  selectRect(*filter,
             rect ? Rect{rect->x0 & mask, rect->y0 & mask, roundedUp(rect->x1, filter->width),
                         roundedUp(rect->y1, filter->height)}
                  : Rect{});
  return RAV_OK;
}
