/** The ImageProc object, the size of its arena, and sizes that keep an aspect.
 *
 *  What holds for every ImageProc operation, unless it says otherwise:
 *  - The object and the images are not NULL. The caller gives the destination its size and format,
 *    and that size is the area processed. Sources may be larger.
 *  - An image with a missing plane, too few rows or too few bytes in a row for that area gives
 *    RAV_INVALID_ARGUMENT. Arguments are refused before anything is written.
 *  - Each image is addressed by its own pitches, and the bytes between its rows are left alone.
 *  - Scratch memory is released, and tasks are joined, before the operation returns.
 *  - An operation that runs in bands returns the OR of the statuses of its forks, joins and tasks.
 *    An executor that cannot run them, such as one that was not initialised, gives
 *    RAV_INVALID_STATE. */
#ifndef QUIETFRAME_IMAGEPROC_OBJECT_H
#define QUIETFRAME_IMAGEPROC_OBJECT_H

#include "quietframe/foundation/parallel_executor.h"
#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** Owns nothing, and keeps no state between operations. */
typedef struct ImageProc {
  Env* heap;                  /**< Where scratch memory comes from. */
  ParallelExecutor* executor; /**< NULL: everything runs on the calling thread. */
} ImageProc;

/** Makes an object without an executor. */
RavStatus construct_ImageProc(ImageProc* proc, Env* heap) RAV_EXPORT(construct_ImageProc);

/** Forgets the executor. The object still works, on the calling thread. */
RavStatus destruct_ImageProc(ImageProc* proc) RAV_EXPORT(destruct_ImageProc);

/** Does nothing: a constructed object is ready. */
RavStatus ImageProc_init(ImageProc* proc) RAV_EXPORT(ImageProc_init);

/** `executor` may be NULL. A join waits for all tasks of an executor, so operations that share one
 *  wait for each other. */
RavStatus ImageProc_setParallelExecutor(ImageProc* proc, ParallelExecutor* executor)
    RAV_EXPORT(ImageProc_setParallelExecutor);

/** A place for a debugger's breakpoint; does nothing. */
void ImageProc_debugDumpImage(ImageProc* proc) RAV_EXPORT(ImageProc_debugDumpImage);

/** The arena for operations on images up to this size, modulo 2^32. Filters that keep several
 *  temporary images, such as the cross-bilateral ones, need more. */
uint32_t ImageProc_getBufferSize(int32_t width, int32_t height, ImageFormat format)
    RAV_EXPORT(ImageProc_getBufferSize);

/** The scratch memory of the rank filters. */
int32_t ImageProc_filterRank_getBufferSize(int32_t width, int32_t height, ImageFormat format)
    RAV_EXPORT(ImageProc_filterRank_getBufferSize);

/* Sizes with the aspect of `width` by `height`. An argument of 0 gives RAV_FAILED, and nothing is
 * written. */

/** The largest size inside the target. The derived side is rounded down. */
RavStatus ImageProc_getSizeFit(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                               int32_t targetWidth, int32_t targetHeight)
    RAV_EXPORT(ImageProc_getSizeFit);

/** The smallest size that covers the target. The derived side is rounded down. */
RavStatus ImageProc_getSizeMax(int32_t* outWidth, int32_t* outHeight, int32_t width, int32_t height,
                               int32_t targetWidth, int32_t targetHeight)
    RAV_EXPORT(ImageProc_getSizeMax);

/** The smallest size of at least `area` pixels, for scales in steps of 2^-15 up to 32. Both sides
 *  are rounded up. */
RavStatus ImageProc_getSizeArea(int32_t* outWidth, int32_t* outHeight, int32_t width,
                                int32_t height, int32_t area) RAV_EXPORT(ImageProc_getSizeArea);

RAV_END_DECLS

#endif
