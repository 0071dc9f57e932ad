/*
 * Manages the life of a GuidedFilterCoeff, the record that holds the scratch images for computing
 * coefficients. It is constructed once with an Env and can then be initialised repeatedly, since
 * init starts by recycling what the record held. Recycling also resets numShrink, so
 * GuidedFilterCoeff_setNumShrink has to follow init, whereas the Pel survives until destruction.
 */
#include <array>

#include "foundation/memory/allocate.h"
#include "guidedfilter/geometry.h"
#include "quietframe/guidedfilter/coefficients.h"
#include "quietframe/image/clear.h"

using namespace qf;

namespace {

// Construction and recycling both walk this list, so an image missing from it would be neither
// constructed nor released.
std::array<Image*, 14> imagesOf(GuidedFilterCoeff& c) {
  return {&c.aHori, &c.bHori,     &c.aVert,  &c.bVert,    &c.aDiag,   &c.bDiag,     &c.aAnti,
          &c.bAnti, &c.squareSum, &c.dirSum, &c.dirSumSq, &c.blurTmp, &c.squareTmp, &c.blurRow};
}

Status initZeroed(Image& image, int width, int height, ImageFormat format) {
  RETURN_IF_FAILED(Image_init(&image, width, height, nullptr, format));
  if (isEmpty(image)) return RAV_OK;
  return format == RAV_FORMAT_UINT8 ? ImageUint8_clear(&image, 0) : ImageUint16_clear(&image, 0);
}

}  // namespace

// Mirrors the images that init sets up, in bytes per pixel, plus one 16-bit row for blurRow. With
// sampleBytes 1 that is 8 + 6 + 9 = 23, so 640 by 480 takes 7065600 + 1280 bytes; with 2 it is 12
// + 8 + 9 = 29.
int32_t GuidedFilterCoeff_getBufferSize(int32_t width, int32_t height, ImageFormat format,
                                        int32_t /*windowLimit*/) {
  const int sampleBytes = filteredSampleBytes(format);
  const int gainsAndOffsets = 4 * (1 + sampleBytes);
  const int lineSums = 2 * sampleBytes + 4;
  const int squareForm = 4 + 1 + 4;
  return bufferSizeOrRefusal(pixelCount(width, height) * (gainsAndOffsets + lineSums + squareForm) +
                             pixelCount(width, 1) * 2);
}

RavStatus construct_GuidedFilterCoeff(GuidedFilterCoeff* coeff, Env* env) {
  if (!coeff || !env) return RAV_INVALID_ARGUMENT;
  *coeff = {};
  coeff->env = env;
  for (Image* image : imagesOf(*coeff)) RETURN_IF_FAILED(construct_Image(image, env));
  return RAV_OK;
}

RavStatus GuidedFilterCoeff_init(GuidedFilterCoeff* coeff, int32_t width, int32_t height,
                                 int32_t /*windowLimit*/, ImageFormat format) {
  RETURN_IF_FAILED(GuidedFilterCoeff_recycle(coeff));
  coeff->width = width;
  coeff->height = height;
  const auto init = [=](Image& image, ImageFormat imageFormat) {
    return Image_init(&image, width, height, nullptr, imageFormat);
  };

  for (Image* gain : {&coeff->aHori, &coeff->aVert, &coeff->aDiag, &coeff->aAnti}) {
    RETURN_IF_FAILED(initZeroed(*gain, width, height, RAV_FORMAT_UINT8));
  }
  RETURN_IF_FAILED(init(coeff->squareSum, RAV_FORMAT_INT32));
  // A format with 0 sample bytes leaves the offsets and dirSum without planes, and Job::checkLines
  // then refuses the line-shaped windows.
  if (const int sampleBytes = filteredSampleBytes(format)) {
    const bool deep = sampleBytes == 2;
    for (Image* offset : {&coeff->bHori, &coeff->bDiag, &coeff->bVert, &coeff->bAnti}) {
      RETURN_IF_FAILED(
          initZeroed(*offset, width, height, deep ? RAV_FORMAT_UINT16 : RAV_FORMAT_UINT8));
    }
    RETURN_IF_FAILED(init(coeff->dirSum, deep ? RAV_FORMAT_INT32 : RAV_FORMAT_UINT16));
  }
  RETURN_IF_FAILED(init(coeff->dirSumSq, RAV_FORMAT_INT32));
  RETURN_IF_FAILED(init(coeff->blurTmp, RAV_FORMAT_UINT8));
  RETURN_IF_FAILED(init(coeff->squareTmp, RAV_FORMAT_INT32));
  // Has to stay last: Job::init takes the plane of blurRow as the sign that the whole init
  // succeeded.
  return Image_init(&coeff->blurRow, width, 1, nullptr, RAV_FORMAT_UINT16);
}

RavStatus GuidedFilterCoeff_recycle(GuidedFilterCoeff* coeff) {
  if (!coeff) return RAV_INVALID_ARGUMENT;
  for (Image* image : imagesOf(*coeff)) RETURN_IF_FAILED(releasePlanes(*image));
  coeff->width = 0;
  coeff->height = 0;
  coeff->numShrink = 0;
  return RAV_OK;
}

RavStatus destruct_GuidedFilterCoeff(GuidedFilterCoeff* coeff) {
  // Also turns away a null record, before the assignment below would write through it.
  RETURN_IF_FAILED(GuidedFilterCoeff_recycle(coeff));
  *coeff = {};
  return RAV_OK;
}

RavStatus GuidedFilterCoeff_setPel(GuidedFilterCoeff* coeff, Pel* pel) {
  if (!coeff) return RAV_INVALID_ARGUMENT;
  // The pointer is only borrowed, and may be null.
  coeff->pel = pel;
  return RAV_OK;
}

RavStatus GuidedFilterCoeff_setNumShrink(GuidedFilterCoeff* coeff, uint32_t numShrink) {
  if (!coeff || numShrink > kMaxShrink) return RAV_INVALID_ARGUMENT;
  coeff->numShrink = numShrink;
  return RAV_OK;
}
