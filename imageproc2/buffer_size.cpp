// The arena bounds. Hosts size their buffers by these numbers, so they are the same on every target
// and leave room beyond what the operations take.
#include <algorithm>
#include <initializer_list>

#include "foundation/memory/allocate.h"
#include "image/formats.h"
#include "imageproc2/gauss7x7.h"
#include "quietframe/foundation/threads.h"
#include "quietframe/imageproc2.h"

using namespace qf;

namespace {

constexpr int64_t kSlack = 1024;
/// Stands for any size that no arena can hold, and keeps sums far from overflowing.
constexpr int64_t kTooLarge = int64_t{1} << 31;

int64_t processors() { return Syscall_getNumberOfProcessors(nullptr); }

int64_t imageBytes(int width, int64_t height, ImageFormat format) {
  if (width < 1 || height < 1) return 0;
  const int bytes = Image_getSize(width, static_cast<int32_t>(height), format, RAV_SIZE_TOTAL);
  return bytes > 0 ? bytes : kTooLarge;
}

int64_t largestImage(int width, int height, std::initializer_list<ImageFormat> formats) {
  int64_t largest = 0;
  for (const ImageFormat format : formats) {
    largest = std::max(largest, imageBytes(width, height, format));
  }
  return largest;
}

/// Two rows for each of two bands per worker, at up to 8 bytes a pixel. The narrowest pixels count
/// only for a negative width. The height is not used.
int64_t resizeBytes(int width, int /*height*/ = 0) {
  const int64_t columns = width * processors();
  return std::max({int64_t{0}, 4 * columns + kSlack, 32 * columns + kSlack}) + kSlack;
}

int64_t convolutionBytes(int width, int /*height*/ = 0) {
  return std::max(int64_t{width}, int64_t{0}) * kGauss7x7BytesPerColumn + kSlack;
}

int64_t gaussBlurBytes(int width, int height) {
  constexpr int kBlockOverheads = 64;
  return kSlack + kBlockOverheads +
         std::max(2 * imageBytes(width, height, RAV_FORMAT_INT32), convolutionBytes(width));
}

int64_t averageShrinkBytes(int width, int height) {
  const int64_t image = largestImage(
      width, height, {RAV_FORMAT_INT32, RAV_FORMAT_YUV420_PLANAR, RAV_FORMAT_YUV420_SEMIPLANAR});
  return resizeBytes(width) + kSlack + image;
}

/// Negative for a negative side: no operation can run there.
int64_t renderBytes(int width, int height) {
  constexpr int kBlockWidth = 32;
  constexpr int kBytesPerBlock = 44;
  if (width < 0 || height < 0) return -1;
  return divideRoundingUp<int64_t>(width, kBlockWidth) * processors() * kBytesPerBlock;
}

int64_t pgaussBlurBytes(int width, int height) {
  return 2 * imageBytes(width, height, RAV_FORMAT_UINT1616) +
         std::max(resizeBytes(width), gaussBlurBytes(width, height));
}

int64_t boxBlurBytes(int width, int height) {
  return kSlack + imageBytes(width, height, RAV_FORMAT_RGB161616);
}

/// Two and three rows for each worker. Of the formats served, INT32 has the longest rows.
int64_t filter3x3Bytes(int width, int /*height*/) {
  return kSlack + imageBytes(width, (2 + 3) * processors(), RAV_FORMAT_INT32);
}

}  // namespace

int32_t ImageProc2_getBufferSizeForResizeImage(int32_t width, int32_t height) {
  return bufferSizeOrRefusal(resizeBytes(width, height));
}

int32_t ImageProc2_getBufferSizeForAverageShrink(int32_t width, int32_t height) {
  return bufferSizeOrRefusal(averageShrinkBytes(width, height));
}

int32_t ImageProc2_getBufferSizeForRender(int32_t width, int32_t height) {
  return bufferSizeOrRefusal(renderBytes(width, height));
}

int32_t ImageProc2_getBufferSizeForConvolution(int32_t width, int32_t height) {
  return bufferSizeOrRefusal(convolutionBytes(width, height));
}

int32_t ImageProc2_getBufferSizeForGaussBlur(int32_t width, int32_t height) {
  return bufferSizeOrRefusal(gaussBlurBytes(width, height));
}

int32_t ImageProc2_getBufferSizeForPgaussBlur(int32_t width, int32_t height) {
  return bufferSizeOrRefusal(pgaussBlurBytes(width, height));
}

int32_t ImageProc2_getBufferSizeForBoxBlur(int32_t width, int32_t height) {
  return bufferSizeOrRefusal(boxBlurBytes(width, height));
}

int32_t ImageProc2_getBufferSizeForFilter3x3(int32_t width, int32_t height) {
  return bufferSizeOrRefusal(filter3x3Bytes(width, height));
}

int32_t ImageProc2_getBufferSize(int32_t width, int32_t height, uint32_t operations) {
  static constexpr struct {
    uint32_t bit;
    int64_t (*bytes)(int width, int height);
  } kBounds[] = {
      {RAV_IMAGEPROC2_BOX_BLUR, boxBlurBytes},         //
      {RAV_IMAGEPROC2_CONVOLUTION, convolutionBytes},  //
      {RAV_IMAGEPROC2_FILTER_3X3, filter3x3Bytes},     //
      {RAV_IMAGEPROC2_GAUSS_BLUR, gaussBlurBytes},     //
      {RAV_IMAGEPROC2_PGAUSS_BLUR, pgaussBlurBytes},   //
      {RAV_IMAGEPROC2_RENDER, renderBytes},            //
      {RAV_IMAGEPROC2_RESIZE, resizeBytes},            //
      {RAV_IMAGEPROC2_RESIZE, averageShrinkBytes},
  };
  // The bounds are taken before they are cut to 32 bits, so that one too large for any arena makes
  // the whole too large, while one that is negative for impossible sides is passed over.
  int64_t largest = 0;
  for (const auto& [bit, bytes] : kBounds) {
    if (operations & bit) largest = std::max(largest, bytes(width, height));
  }
  return bufferSizeOrRefusal(largest + kSlack);
}
