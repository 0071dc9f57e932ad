/** Homographies. A motion maps a point of the base image to the same point in another image.
 *
 *  The caller owns every record. No function allocates or keeps state. Integer results are rounded
 *  half away from zero and saturate; a result that is not a number gives 0. */
#ifndef QUIETFRAME_MOTION_HOMOGRAPHY_H
#define QUIETFRAME_MOTION_HOMOGRAPHY_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/** Maps (x, y) to ((m0 x + m1 y + m2) / w, (m3 x + m4 y + m5) / w), w = m6 x + m7 y + m8. Any
 *  multiple of the matrix is the same motion.
 *
 *  Unless a function says otherwise, it gives RAV_INVALID_ARGUMENT for a null pointer, leaves the
 *  angles of its destination alone, and allows the destination to be one of its sources. */
typedef struct Mvec8Real {
  /** Row-major. */
  double m[9];
  /** Radians about the camera's y, x and z axes. Only the rotation solvers fill them. */
  double angle[3];
} Mvec8Real;

/** Also zeroes the angles. */
RavStatus Mvec8Real_setIdentity(Mvec8Real* motion) RAV_EXPORT(Mvec8Real_setIdentity);

/** Maps a point: in whole pixels, in Q15 pixels, or unrounded. */
RavStatus Mvec8Real_trans2D(const Mvec8Real* motion, int32_t* outX, int32_t* outY, int32_t x,
                            int32_t y) RAV_EXPORT(Mvec8Real_trans2D);
RavStatus Mvec8Real_trans2DF32(const Mvec8Real* motion, int32_t* outX, int32_t* outY, int32_t x,
                               int32_t y) RAV_EXPORT(Mvec8Real_trans2DF32);
RavStatus Mvec8Real_trans2DReal(const Mvec8Real* motion, double* outX, double* outY, double x,
                                double y) RAV_EXPORT(Mvec8Real_trans2DReal);

/** The matrix times (x, y, z), without a division. */
RavStatus Mvec8Real_trans3DReal(const Mvec8Real* motion, double* outX, double* outY, double* outZ,
                                double x, double y, double z) RAV_EXPORT(Mvec8Real_trans3DReal);

/** The inverse, not normalised. A determinant below 1e-16 in magnitude gives RAV_FAILED and the
 *  identity, with zero angles. */
RavStatus Mvec8Real_inv(Mvec8Real* dst, const Mvec8Real* src) RAV_EXPORT(Mvec8Real_inv);

/** The product a b, which applies `b` first. Not normalised. */
RavStatus Mvec8Real_mult(Mvec8Real* dst, const Mvec8Real* a, const Mvec8Real* b)
    RAV_EXPORT(Mvec8Real_mult);

/** Scales the matrix so that the squares of its diagonal add up to 1. */
RavStatus Mvec8Real_normalize(Mvec8Real* dst, const Mvec8Real* src) RAV_EXPORT(Mvec8Real_normalize);

/* The next four functions model a pinhole camera that turns about its centre. Its image has
 * `width` x `height` pixels, and `angleOfView` spans the image's diagonal, in degrees. */

/** The normalised motion of the rotation Rz(roll) Rx(tilt) Ry(pan) for `order` 0, and of its
 *  inverse for any other order. The angles are in radians. */
RavStatus Mvec8Real_setRotationAngle(Mvec8Real* motion, double pan, double tilt, double roll,
                                     int32_t width, int32_t height, double angleOfView,
                                     int32_t order) RAV_EXPORT(Mvec8Real_setRotationAngle);

/** The reverse of Mvec8Real_setRotationAngle with order 0. The sign of the matrix matters: its
 *  negative looks the other way. A singular matrix counts as the identity and gives RAV_FAILED. */
RavStatus Mvec8Real_estimateRotationAngle(double* pan, double* tilt, double* roll,
                                          const Mvec8Real* motion, int32_t width, int32_t height,
                                          double angleOfView)
    RAV_EXPORT(Mvec8Real_estimateRotationAngle);

/** The motion of a row-major rotation matrix or, when `inverse` is set, of its inverse (the
 *  identity if there is none). It is scaled so that m0^2 + m1^2 = 1. */
RavStatus Mvec8Real_setRotationMatrix(Mvec8Real* motion, const double rotation[9], int32_t width,
                                      int32_t height, double angleOfView, int32_t inverse)
    RAV_EXPORT(Mvec8Real_setRotationMatrix);

/** The row-major rotation matrix of a motion, scaled so that its third column has length 1. */
RavStatus Mvec8Real_estimateRotationMatrix(double rotation[9], const Mvec8Real* motion,
                                           int32_t width, int32_t height, double angleOfView)
    RAV_EXPORT(Mvec8Real_estimateRotationMatrix);

/** A homography in Q15, row-major. Its functions do not test their pointers. */
typedef struct Mvec8F32 {
  int32_t m[9];
} Mvec8F32;

RavStatus Mvec8F32_setIdentity(Mvec8F32* motion) RAV_EXPORT(Mvec8F32_setIdentity);

/** Maps a point: in whole pixels, in Q15 pixels, or unrounded. */
RavStatus Mvec8F32_trans2D(const Mvec8F32* motion, int32_t* outX, int32_t* outY, int32_t x,
                           int32_t y) RAV_EXPORT(Mvec8F32_trans2D);
RavStatus Mvec8F32_trans2DF32(const Mvec8F32* motion, int32_t* outX, int32_t* outY, int32_t x,
                              int32_t y) RAV_EXPORT(Mvec8F32_trans2DF32);
RavStatus Mvec8F32_trans2DReal(const Mvec8F32* motion, double* outX, double* outY, double x,
                               double y) RAV_EXPORT(Mvec8F32_trans2DReal);

/** The inverse, scaled so that m8 is 1.0; `dst` may be `src`. When m0 m4 - m1 m3 is 0 there is no
 *  such scale: RAV_FAILED, and `dst` is not written. */
RavStatus Mvec8F32_inv(Mvec8F32* dst, const Mvec8F32* src) RAV_EXPORT(Mvec8F32_inv);

RAV_END_DECLS

#endif
