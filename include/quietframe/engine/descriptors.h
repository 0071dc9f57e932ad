/** Helpers around the public API's image descriptors. A null pointer gives RAV_INVALID_ARGUMENT. */
#ifndef QUIETFRAME_ENGINE_DESCRIPTORS_H
#define QUIETFRAME_ENGINE_DESCRIPTORS_H

#include "quietframe/image/record.h"
#include "quietframe/quietframe.h"

RAV_BEGIN_DECLS

/** Makes `image` a view of the described planes, as Image_init and Image_initWithPitch do. */
RavStatus IF_initImage(Image* image, const ImageData* data, ImageFormat format)
    RAV_EXPORT(IF_initImage);
RavStatus IF_initImageEx(Image* image, const ImageDataEx* data, ImageFormat format)
    RAV_EXPORT(IF_initImageEx);

/** Describes an image. The pointers of planes that its format lacks are left as they are. */
RavStatus IF_initImageData(ImageData* data, const Image* image) RAV_EXPORT(IF_initImageData);

/** 1: an ImageData has no pitch that could be wrong. */
int32_t IF_isAvailableImage(void) RAV_EXPORT(IF_isAvailableImage);

/** 0 for NULL, and when a pitch of an 8-bit 4:2:2 or 4:2:0 format with several planes is below that
 *  of Image_getSize; else 1. */
int32_t IF_isAvailableImageEx(const ImageDataEx* data, ImageFormat format)
    RAV_EXPORT(IF_isAvailableImageEx);

/** The bytes of an image with an ImageData's pitches, and of its planes; 0 for an unknown name. */
int32_t IF_getImageSize(int32_t width, int32_t height, const char* format)
    RAV_EXPORT(IF_getImageSize);
int32_t IF_getImageSizeY(int32_t width, int32_t height, const char* format)
    RAV_EXPORT(IF_getImageSizeY);
int32_t IF_getImageSizeU(int32_t width, int32_t height, const char* format)
    RAV_EXPORT(IF_getImageSizeU);
int32_t IF_getImageSizeUV(int32_t width, int32_t height, const char* format)
    RAV_EXPORT(IF_getImageSizeUV);
int32_t IF_getImageSizeV(int32_t width, int32_t height, const char* format)
    RAV_EXPORT(IF_getImageSizeV);

/** The rows of its planes; without a suffix, of the first. */
int32_t IF_getImageLines(int32_t height, const char* format) RAV_EXPORT(IF_getImageLines);
int32_t IF_getImageLinesY(int32_t height, const char* format) RAV_EXPORT(IF_getImageLinesY);
int32_t IF_getImageLinesU(int32_t height, const char* format) RAV_EXPORT(IF_getImageLinesU);
int32_t IF_getImageLinesUV(int32_t height, const char* format) RAV_EXPORT(IF_getImageLinesUV);
int32_t IF_getImageLinesV(int32_t height, const char* format) RAV_EXPORT(IF_getImageLinesV);

/** The largest of 23 standard sizes that has no more pixels than this, from 0 (7680 x 4320) to 22
 *  (128 x 96). 23 stands for fewer pixels than the last, 24 for more than the first. */
int32_t IF_getDisplayMode(int32_t width, int32_t height) RAV_EXPORT(IF_getDisplayMode);

/** The pixel count of the modes 0 to 22; else 0. */
int32_t IF_getPixelSize(int32_t mode) RAV_EXPORT(IF_getPixelSize);

RAV_END_DECLS

#endif
