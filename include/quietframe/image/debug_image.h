/** Images on the C heap, for keeping intermediate results where no Env is at hand.
 *
 *  One registry serves the whole process, from any thread. It exists from the first assignment
 *  until the last image is released. */
#ifndef QUIETFRAME_IMAGE_DEBUG_IMAGE_H
#define QUIETFRAME_IMAGE_DEBUG_IMAGE_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** An image with uninitialised pixels of its own, which belongs to the registry. NULL when the heap
 *  is exhausted, and for a size or format that has no pixels. */
Image* DebugImage_assign(int32_t width, int32_t height, ImageFormat format)
    RAV_EXPORT(DebugImage_assign);

/** Takes back the image that has the same plane 0 as `image`; its record must not be used again.
 *  NULL is ignored. RAV_INVALID_ARGUMENT when the registry has handed out no such image. */
RavStatus DebugImage_release_(Image* image) RAV_EXPORT(DebugImage_release_);

/** Takes back all images. */
RavStatus DebugImage_cleanup(void) RAV_EXPORT(DebugImage_cleanup);

RAV_END_DECLS

#endif
