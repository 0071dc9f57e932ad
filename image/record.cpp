/*
 * Fills in and clears image records whose pixels lie either in one heap block that the record owns
 * or in planes that a caller keeps. Sizes come from layOut, which also decides whether an image
 * can exist, and an init changes nothing before it has agreed. No field holds the size of an owned
 * block: ownedSize works it out again from width, height and format, so these must stay as they
 * were set while the block lives.
 */
#include "quietframe/image/record.h"

#include <cstring>
#include <optional>

#include "foundation/memory/allocate.h"
#include "image/image_util.h"

using namespace qf;

namespace {

/// How the planes of an image lie in an owned block, one after the other.
struct BlockLayout {
  int32_t pitch[kMaxPlanes] = {};
  int32_t lines[kMaxPlanes] = {};
  int32_t total = 0;

  // Fits in 32 bits, because layOut checks the running total in 64 bits before it stores a plane's
  // pitch and lines.
  int32_t bytes(int plane) const { return pitch[plane] * lines[plane]; }
};

/// Nothing for an image that cannot exist.
std::optional<BlockLayout> layOut(int32_t width, int32_t height, ImageFormat format) {
  if (width < 0 || height < 0 || !isKnownFormat(format)) return std::nullopt;
  const ImageFormatLayout& layout = layoutOf(format);
  BlockLayout block;
  for (int k = 0; k < layout.planeCount(); ++k) {
    // Where both alignments are 2, a 5 by 5 image is laid out as 6 by 6, and a plane with a
    // rowShift of 1 gets 3 lines.
    const int64_t pitch = layout.planes[k].rowBytes(roundUp<int64_t>(width, layout.alignX));
    const int64_t lines = roundUp<int64_t>(height, layout.alignY) >> layout.planes[k].rowShift;
    // With both factors below 2^31, the product in the next check cannot overflow 64 bits.
    if (pitch > INT32_MAX || lines > INT32_MAX) return std::nullopt;
    if (block.total + pitch * lines > INT32_MAX) return std::nullopt;
    block.pitch[k] = static_cast<int32_t>(pitch);
    block.lines[k] = static_cast<int32_t>(lines);
    block.total += block.bytes(k);
  }
  return block;
}

/// The planes that a caller's list has; RAV_FORMAT_NONE counts as one.
int listedPlanes(ImageFormat format) { return std::max(layoutOf(format).planeCount(), 1); }

// Borrowed planes count as 0, which keeps dropPlanes from freeing a caller's memory.
int32_t ownedSize(const Image& image) {
  if (!image.plane[0] || image.external) return 0;
  return Image_getSize(image.width, image.height, image.format, RAV_SIZE_TOTAL);
}

void dropPlanes(Image& image) {
  if (ownedSize(image) != 0) Heap2_free(image.env, image.plane[0]);
  std::fill_n(image.plane, kMaxPlanes, nullptr);
  image.external = 0;
}

// Keeps the block, pixels included, when the new total equals the old one. The comparison reads
// the old width, height and format, so the caller writes the new ones only afterwards. If the
// allocation fails, the image has no planes left, and a later dropPlanes frees nothing.
Status ownPlanes(Image& image, const BlockLayout& block) {
  uint8_t* next = image.plane[0];
  if (block.total == 0 || block.total != ownedSize(image)) {
    dropPlanes(image);
    next = nullptr;
    if (block.total != 0) {
      next = image.env ? allocate<uint8_t>(image.env, block.total) : nullptr;
      if (!next) return RAV_OUT_OF_MEMORY;
    }
  }
  for (int k = 0; k < kMaxPlanes; ++k) {
    image.plane[k] = block.bytes(k) != 0 ? next : nullptr;
    image.pitch[k] = block.pitch[k];
    next += block.bytes(k);
  }
  return RAV_OK;
}

/// `list` is `count` pointers, directly followed by `count` pitches.
void borrowPlanes(Image& image, const void* list, int count) {
  // Copied out first, since dropPlanes clears the image's own pointers and the list may lie in the
  // record itself. Planes that are not listed end up null with a pitch of 0.
  Image listed{};
  std::memcpy(listed.plane, list, count * sizeof(void*));
  std::memcpy(listed.pitch, static_cast<void* const*>(list) + count, count * sizeof(int32_t));
  dropPlanes(image);
  std::copy_n(listed.plane, kMaxPlanes, image.plane);
  std::copy_n(listed.pitch, kMaxPlanes, image.pitch);
}

}  // namespace

// Overwrites the record without freeing anything, so it must not own a block at this point.
RavStatus construct_Image(Image* image, Env* env) {
  if (!image) return RAV_INVALID_ARGUMENT;
  *image = {};
  image->env = env;
  return RAV_OK;
}

// Clears env too: the record has to be constructed again before it can own planes, while a second
// destruct finds nothing to free.
RavStatus destruct_Image(Image* image) {
  if (!image) return RAV_INVALID_ARGUMENT;
  dropPlanes(*image);
  *image = {};
  return RAV_OK;
}

RavStatus Image_initWithPitch(Image* image, int32_t width, int32_t height, const void* planes,
                              ImageFormat format) {
  const std::optional<BlockLayout> block = layOut(width, height, format);
  if (!image || !block) return RAV_INVALID_ARGUMENT;
  if (planes) {
    borrowPlanes(*image, planes, listedPlanes(format));
  } else {
    RETURN_IF_FAILED(ownPlanes(*image, *block));
  }
  image->width = width;
  image->height = height;
  image->format = format;
  image->external = planes != nullptr;
  return RAV_OK;
}

RavStatus Image_init(Image* image, int32_t width, int32_t height, void* data, ImageFormat format) {
  const std::optional<BlockLayout> block = layOut(width, height, format);
  if (!image || !block) return RAV_INVALID_ARGUMENT;
  if (!data) return Image_initWithPitch(image, width, height, nullptr, format);

  // For a format of one plane `data` is the address of the pixels; for more planes it is an array
  // of plane pointers. The pitches are those that an owned block would have.
  ImagePlanes3 planes{{data}, {}};
  const int count = listedPlanes(format);
  if (count > 1) std::memcpy(planes.plane, data, count * sizeof(void*));
  std::copy_n(block->pitch, kMaxPlanes, planes.pitch);
  return initOverPlanes(*image, width, height, planes, format);
}

int32_t Image_getSize(int32_t width, int32_t height, ImageFormat format, uint32_t selector) {
  const std::optional<BlockLayout> block = layOut(width, height, format);
  if (!block) return 0;
  // The selector is an index into this table: 0 is the total, and 11 to 13 repeat plane 1 from 5
  // to 7. A selector past the end gives 0, as does an impossible image.
  const int32_t sizes[] = {
      block->total,                                                        //
      block->lines[0], block->bytes(0), block->lines[0], block->pitch[0],  //
      block->bytes(1), block->lines[1], block->pitch[1],                   //
      block->bytes(2), block->lines[2], block->pitch[2],                   //
      block->bytes(1), block->lines[1], block->pitch[1],
  };
  return selector < std::size(sizes) ? sizes[selector] : 0;
}

ImageFormat Image_getImageFormat(const char* name) {
  for (ImageFormat format = 0; name && isKnownFormat(format); ++format) {
    if (std::strcmp(name, formatInfo(format).name) == 0) return format;
  }
  return RAV_FORMAT_NONE;
}

const char* Image_getImageFormatStr(ImageFormat format) {
  return isKnownFormat(format) ? formatInfo(format).name : "(unknown)";
}
