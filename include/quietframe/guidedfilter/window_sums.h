/** For each pixel, the sum of the window that reaches `r` samples to either side of it. Beyond the
 *  image the last sample of the line is repeated. Sums wrap in the width of `dst`.
 *
 *  The images are of one size and must not overlap. The first function of each group picks one of
 *  the others by the formats (u8 is UINT8, u16 UINT16, u32 INT32), and returns RAV_UNSUPPORTED when
 *  there is none; the others trust the formats. RAV_INVALID_ARGUMENT for a null image or a negative
 *  `r`. `pel` may be NULL. Nothing is allocated, and the symbols carry no prefix. */
#ifndef QUIETFRAME_GUIDEDFILTER_WINDOW_SUMS_H
#define QUIETFRAME_GUIDEDFILTER_WINDOW_SUMS_H

#include "quietframe/foundation/pel.h"
#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** Along the row. */
RavStatus sum_hori(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_hori_u8_to_u16(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_hori_u16_to_u16(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_hori_u16_to_u32(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_hori_u32_to_u32(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;

/** Along the column. */
RavStatus sum_vert(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_vert_u8_to_u16(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_vert_u16_to_u16(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_vert_u16_to_u32(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_vert_u32_to_u32(Image* dst, const Image* src, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;

/** Over the square. `tmp` is like `dst`, and receives the sums along the rows. */
RavStatus sum_sqre(Image* dst, const Image* src, Image* tmp, int32_t r, Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_sqre_u8_to_u16(Image* dst, const Image* src, Image* tmp, int32_t r,
                             Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_sqre_u16_to_u16(Image* dst, const Image* src, Image* tmp, int32_t r,
                              Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_sqre_u8_to_u32(Image* dst, const Image* src, Image* tmp, int32_t r,
                             Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_sqre_u16_to_u32(Image* dst, const Image* src, Image* tmp, int32_t r,
                              Pel* pel) RAV_EXPORT_PLAIN;
RavStatus sum_sqre_u32_to_u32(Image* dst, const Image* src, Image* tmp, int32_t r,
                              Pel* pel) RAV_EXPORT_PLAIN;

/** Along the diagonal from the upper left to the lower right. */
RavStatus sum_diag(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_diag_u8_to_u16(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_diag_u16_to_u16(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_diag_u8_to_u32(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_diag_u16_to_u32(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_diag_u32_to_u32(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;

/** Along the diagonal from the upper right to the lower left. */
RavStatus sum_anti(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_anti_u8_to_u16(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_anti_u16_to_u16(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_anti_u8_to_u32(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_anti_u16_to_u32(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;
RavStatus sum_anti_u32_to_u32(Image* dst, const Image* src, int32_t r) RAV_EXPORT_PLAIN;

RAV_END_DECLS

#endif
