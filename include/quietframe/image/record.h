/** The Image record: creating it over owned or caller memory, viewing it and copying it.
 *
 *  Records take no lock. Different records over one Env may be used from different threads. */
#ifndef QUIETFRAME_IMAGE_RECORD_H
#define QUIETFRAME_IMAGE_RECORD_H

#include "quietframe/foundation/env.h"
#include "quietframe/image/format.h"

RAV_BEGIN_DECLS

typedef struct Image {
  int32_t width;
  int32_t height;
  ImageFormat format;
  int32_t external;  /**< 1 when the planes are the caller's, 0 when they are owned or absent. */
  uint8_t* plane[3]; /**< NULL for a plane that the format lacks, and for an empty image. */
  int32_t pitch[3];  /**< Bytes from the start of one row to the start of the next. */
  Env* env;          /**< Where owned planes come from. */
} Image;

/** The pixels from (x0, y0) up to, but without, column x1 and row y1. */
typedef struct Rect {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
} Rect;

/** The caller's planes for Image_initWithPitch, for formats of one, two and three planes. Planes
 *  and pitches are aligned to the size of the format's samples. */
typedef struct ImagePlanes1 {
  void* plane[1];
  int32_t pitch[1];
} ImagePlanes1;

typedef struct ImagePlanes2 {
  void* plane[2];
  int32_t pitch[2];
} ImagePlanes2;

typedef struct ImagePlanes3 {
  void* plane[3];
  int32_t pitch[3];
} ImagePlanes3;

/** Makes an image without pixels. */
RavStatus construct_Image(Image* image, Env* env) RAV_EXPORT(construct_Image);

/** Releases owned planes and clears the record. */
RavStatus destruct_Image(Image* image) RAV_EXPORT(destruct_Image);

/** Gives the image its size, format and planes, with the pitches of Image_getSize.
 *
 *  With `data` NULL the planes are one owned block, not cleared; an owned block of the same total
 *  size is kept as it is. Otherwise they are the caller's: `data` is the plane itself, or for a
 *  format of several planes an array of their pointers. A size of 0 x 0 releases an owned block.
 *
 *  RAV_INVALID_ARGUMENT (a negative side, an unknown format, 2 GiB or more) leaves the record
 *  unchanged. RAV_OUT_OF_MEMORY leaves it without planes. */
RavStatus Image_init(Image* image, int32_t width, int32_t height, void* data, ImageFormat format)
    RAV_EXPORT(Image_init);

/** The same with the caller's pitches: `planes` is NULL or the ImagePlanes record that has as many
 *  planes as the format. */
RavStatus Image_initWithPitch(Image* image, int32_t width, int32_t height, const void* planes,
                              ImageFormat format) RAV_EXPORT(Image_initWithPitch);

/* Views. `dst` comes to point into the rectangle (x, y, width, height) of `src`, counted in the
 * pixels of `src`, and is valid as long as those planes are. RAV_INVALID_ARGUMENT for a rectangle
 * outside `src` or a missing plane, RAV_UNSUPPORTED for a format without such a view. An empty
 * rectangle gives a view without planes, whatever the format. Chroma views round their size down.
 */

/** All planes, in the format of `src`. Not for RGB10B, PACKED_LE, 10B and 16B PLANAR, or YUV9. */
RavStatus Image_initSubImage(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                             int32_t height) RAV_EXPORT(Image_initSubImage);
/** The luma as UINT8 or UINT16: of 8-bit planar and semi-planar YUV, of 10-bit unpacked YUV, of
 *  YUV16B422_PLANAR, and UINT8 itself. */
RavStatus Image_initSubImageY(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                              int32_t height) RAV_EXPORT(Image_initSubImageY);
/** One chroma plane as UINT8 or UINT16: of planar YUV other than YUV16B444_PLANAR. */
RavStatus Image_initSubImageU(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                              int32_t height) RAV_EXPORT(Image_initSubImageU);
RavStatus Image_initSubImageV(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                              int32_t height) RAV_EXPORT(Image_initSubImageV);
/** The chroma pairs as UINT88 or UINT1616: of 8-bit and unpacked 10-bit semi-planar YUV. */
RavStatus Image_initSubImageUV(Image* dst, const Image* src, int32_t x, int32_t y, int32_t width,
                               int32_t height) RAV_EXPORT(Image_initSubImageUV);

/** Copies all pixels. An external `dst` must have the size and format of `src`; any other is
 *  initialised to them. Images with the same plane 0 are taken to be one, and nothing is done;
 *  otherwise they must not overlap. */
RavStatus Image_copy(Image* dst, const Image* src) RAV_EXPORT(Image_copy);

/** Copies `rect` of `src` to (x, y) of `dst`, which has the same format. Both origins must lie on
 *  the grid of the format's chroma blocks, and the rectangle inside both images. */
RavStatus Image_partialCopy(Image* dst, const Image* src, int32_t x, int32_t y, const Rect* rect)
    RAV_EXPORT(Image_partialCopy);

RAV_END_DECLS

#endif
