/*
 * Fills images from the host's plane descriptors and descriptors from images, and answers
 * questions about sizes, lines and display modes. The calls that take a format name go through
 * sizeByName, which looks the name up and leaves the arithmetic to Image_getSize under a selector.
 * The display mode calls share a table whose falling order gives a mode its number. No state is
 * kept between calls.
 */
#include "quietframe/engine/descriptors.h"

#include <algorithm>

#include "image/image_util.h"

using namespace qf;

namespace {

/// Pixel counts, from the most down.
constexpr int32_t kDisplayModes[] = {33177600, 12000000, 10077696, 7990272, 7680000, 5038848,
                                     3981312,  3145728,  2073600,  1920000, 1470000, 1310720,
                                     1228800,  1049088,  995328,   921600,  786432,  480000,
                                     307200,   76800,    57600,    25344,   12288};
constexpr int kDisplayModeCount = std::size(kDisplayModes);
// The table's length, 23, already stands for fewer pixels than the smallest mode, so this answer
// is the number after it.
constexpr int kAboveAllDisplayModes = kDisplayModeCount + 1;

constexpr uint32_t kPitchSelectors[kMaxPlanes] = {RAV_SIZE_PITCH0, RAV_SIZE_PITCH1,
                                                  RAV_SIZE_PITCH2};

/// The planes that a descriptor has in use; RAV_FORMAT_NONE counts as one.
int describedPlanes(ImageFormat format) { return std::max(layoutOf(format).planeCount(), 1); }

int32_t sizeByName(int32_t width, int32_t height, const char* format, uint32_t selector) {
  return Image_getSize(width, height, Image_getImageFormat(format), selector);
}

}  // namespace

RavStatus IF_initImage(Image* image, const ImageData* data, ImageFormat format) {
  if (!data) return RAV_INVALID_ARGUMENT;
  // One argument serves both cases: the array of plane pointers when the format has several
  // planes, else the only plane itself.
  void* const planes =
      describedPlanes(format) > 1 ? const_cast<void**>(data->plane) : data->plane[0];
  return Image_init(image, data->width, data->height, planes, format);
}

RavStatus IF_initImageEx(Image* image, const ImageDataEx* data, ImageFormat format) {
  if (!image || !data) return RAV_INVALID_ARGUMENT;
  ImagePlanes3 planes{};
  // Entries past the planes in use stay null with a pitch of 0, whatever the host left in them.
  std::copy_n(data->plane, describedPlanes(format), planes.plane);
  std::copy_n(data->pitch, describedPlanes(format), planes.pitch);
  return initOverPlanes(*image, data->width, data->height, planes, format);
}

RavStatus IF_initImageData(ImageData* data, const Image* image) {
  if (!data || !image) return RAV_INVALID_ARGUMENT;
  data->width = image->width;
  data->height = image->height;
  // Pointers are copied, not pixels, so the descriptor refers to the image's own memory.
  std::copy_n(image->plane, describedPlanes(image->format), data->plane);
  return RAV_OK;
}

int32_t IF_isAvailableImage() { return 1; }

int32_t IF_isAvailableImageEx(const ImageDataEx* data, ImageFormat format) {
  if (!data) return 0;
  // The test rests on the order of the format constants. A format outside the range passes without
  // a look at its pitches.
  if (!isBetween(format, RAV_FORMAT_YUV422_PLANAR, RAV_FORMAT_YVU420_SEMIPLANAR)) return 1;
  for (int k = 0; k < describedPlanes(format); ++k) {
    // A pitch above the least one passes, so rows may be padded.
    if (data->pitch[k] < Image_getSize(data->width, 1, format, kPitchSelectors[k])) return 0;
  }
  return 1;
}

int32_t IF_getImageSize(int32_t width, int32_t height, const char* format) {
  return sizeByName(width, height, format, RAV_SIZE_TOTAL);
}

int32_t IF_getImageSizeY(int32_t width, int32_t height, const char* format) {
  return sizeByName(width, height, format, RAV_SIZE_BYTES0);
}

int32_t IF_getImageSizeU(int32_t width, int32_t height, const char* format) {
  return sizeByName(width, height, format, RAV_SIZE_BYTES1);
}

int32_t IF_getImageSizeUV(int32_t width, int32_t height, const char* format) {
  return sizeByName(width, height, format, RAV_SIZE_BYTES1);
}

int32_t IF_getImageSizeV(int32_t width, int32_t height, const char* format) {
  return sizeByName(width, height, format, RAV_SIZE_BYTES2);
}

int32_t IF_getImageLines(int32_t height, const char* format) {
  return sizeByName(0, height, format, RAV_SIZE_LINES0);
}

int32_t IF_getImageLinesY(int32_t height, const char* format) {
  return sizeByName(0, height, format, RAV_SIZE_LINES0);
}

int32_t IF_getImageLinesU(int32_t height, const char* format) {
  return sizeByName(0, height, format, RAV_SIZE_LINES1);
}

int32_t IF_getImageLinesUV(int32_t height, const char* format) {
  return sizeByName(0, height, format, RAV_SIZE_LINES1);
}

int32_t IF_getImageLinesV(int32_t height, const char* format) {
  return sizeByName(0, height, format, RAV_SIZE_LINES2);
}

int32_t IF_getDisplayMode(int32_t width, int32_t height) {
  const int64_t pixels = int64_t{width} * height;
  // The count below would be 0 here too, the same as for an exact match with the largest mode.
  if (pixels > kDisplayModes[0]) return kAboveAllDisplayModes;
  // 1920 x 1080 is 2073600 pixels; eight modes are larger, so the answer is 8, the index of
  // 2073600 itself. A size between two modes gets the smaller one.
  return static_cast<int32_t>(
      std::ranges::count_if(kDisplayModes, [=](int32_t mode) { return mode > pixels; }));
}

int32_t IF_getPixelSize(int32_t mode) {
  return mode >= 0 && mode < kDisplayModeCount ? kDisplayModes[mode] : 0;
}
