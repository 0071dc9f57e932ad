/** Box blurs in the caller's memory: the rounded mean along the rows into `tmp`, then the rounded
 *  mean of that along the columns. Beyond the image the edge is repeated.
 *
 *  The window is `kw` by `kh`; an even side counts as one more. The means multiply by truncated
 *  reciprocals, so a flat 65535 becomes 65531 in a 3 by 3 window.
 *
 *  The images are of one size and in the function's layout, which is not checked. `dst` may be
 *  `src`; `tmp` is apart from both. Row 0 of `columnSums` is scratch with one sum per sample of a
 *  row. `pel` may be NULL. RAV_INVALID_ARGUMENT for a null image, a negative side, or a `kw`
 *  above 32767. The symbols carry no prefix. */
#ifndef QUIETFRAME_GUIDEDFILTER_BOX_BLUR_H
#define QUIETFRAME_GUIDEDFILTER_BOX_BLUR_H

#include "quietframe/foundation/pel.h"
#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** One and two 8-bit channels, with 16-bit column sums: RAV_INVALID_ARGUMENT for `kh` above 257. */
RavStatus box_blur_u8(Image* dst, const Image* src, Image* tmp, Image* columnSums, int32_t kw,
                      int32_t kh, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus box_blur_u88(Image* dst, const Image* src, Image* tmp, Image* columnSums, int32_t kw,
                       int32_t kh, Pel* pel) RAV_EXPORT_PLAIN;

/** 16-bit samples, with 32-bit column sums: RAV_INVALID_ARGUMENT for `kh` above 65537. */
RavStatus box_blur_u16(Image* dst, const Image* src, Image* tmp, Image* columnSums, int32_t kw,
                       int32_t kh, Pel* pel) RAV_EXPORT_PLAIN;

RAV_END_DECLS

#endif
