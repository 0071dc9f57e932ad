/** The multi-image solvers for a pinhole camera that turns about its centre. They minimise the
 *  squared distance between matching viewing rays, from the current angles.
 *  MILsmSums says what all solver types share.
 *
 *  These two need at least two images (RAV_INVALID_ARGUMENT), copy only between equal numbers of
 *  images (RAV_INVALID_STATE), and have no clearBlock (RAV_UNSUPPORTED). Call setCameraParam before
 *  the first point, initial motion or output. */
#ifndef QUIETFRAME_MOTION_MILSM_ROTATION_H
#define QUIETFRAME_MOTION_MILSM_ROTATION_H

#include "quietframe/motion/milsm.h"

RAV_BEGIN_DECLS

/** Read-only. */
typedef struct MILsmCamera {
  int32_t width;
  int32_t height;
  /** Over the diagonal, in degrees. */
  double angleOfView;
  /** The focal length and the principal point, in pixels. */
  double f;
  double cx;
  double cy;
} MILsmCamera;

/** In doubles. Ry(a1) Rx(a2) Rz(a3), with an image's three angles, turns its rays into the
 *  base's. */
typedef struct MILsm8R {
  MILsmSums sums;
  MILsmCamera camera;
  Mvec8Real baseMotion;
} MILsm8R;

RavStatus construct_MILsm8R(MILsm8R* solver, Env* env) RAV_EXPORT(construct_MILsm8R);
RavStatus destruct_MILsm8R(MILsm8R* solver) RAV_EXPORT(destruct_MILsm8R);
RavStatus MILsm8R_memClear(MILsm8R* solver) RAV_EXPORT(MILsm8R_memClear);
RavStatus MILsm8R_init(MILsm8R* solver, int32_t imageNum) RAV_EXPORT(MILsm8R_init);
RavStatus MILsm8R_changeImageNum(MILsm8R* solver, int32_t imageNum)
    RAV_EXPORT(MILsm8R_changeImageNum);
RavStatus MILsm8R_clear(MILsm8R* solver) RAV_EXPORT(MILsm8R_clear);
RavStatus MILsm8R_clearBlock(MILsm8R* solver, int32_t imageA, int32_t imageB)
    RAV_EXPORT(MILsm8R_clearBlock);
RavStatus MILsm8R_copy(MILsm8R* dst, const MILsm8R* src) RAV_EXPORT(MILsm8R_copy);
RavStatus MILsm8R_add(MILsm8R* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                      int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm8R_add);
RavStatus MILsm8R_addF32(MILsm8R* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                         int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm8R_addF32);
RavStatus MILsm8R_addReal(MILsm8R* solver, int32_t imageA, double xA, double yA, int32_t imageB,
                          double xB, double yB, double weight) RAV_EXPORT(MILsm8R_addReal);
RavStatus MILsm8R_solve(MILsm8R* solver) RAV_EXPORT(MILsm8R_solve);
RavStatus MILsm8R_getFailureCode(const MILsm8R* solver, int32_t* code)
    RAV_EXPORT(MILsm8R_getFailureCode);
RavStatus MILsm8R_setCameraParam(MILsm8R* solver, int32_t width, int32_t height, double angleOfView)
    RAV_EXPORT(MILsm8R_setCameraParam);

/** Adds two viewing rays, of any length: x to the right, y down, z along the optical axis. */
RavStatus MILsm8R_addRealOnSphere(MILsm8R* solver, int32_t imageA, double xA, double yA, double zA,
                                  int32_t imageB, double xB, double yB, double zB, double weight)
    RAV_EXPORT(MILsm8R_addRealOnSphere);

/** The normalised motion from the base to `image`; its angles are the image's, negated. */
RavStatus MILsm8R_outputMvec(const MILsm8R* solver, Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm8R_outputMvec);
RavStatus MILsm8R_outputMvecReal(const MILsm8R* solver, Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm8R_outputMvecReal);

/** Ry(-a1) Rx(-a2) Rz(-a3), row-major: the motion's rotation to first order only. */
RavStatus MILsm8R_outputRotationMatrix(const MILsm8R* solver, double rotation[9], int32_t image)
    RAV_EXPORT(MILsm8R_outputRotationMatrix);

/** The Q15 form does nothing. The other takes its motion relative to the last one that was given
 *  for image 0; the outputs do not undo that. */
RavStatus MILsm8R_setInitialMvec(MILsm8R* solver, const Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm8R_setInitialMvec);
RavStatus MILsm8R_setInitialMvecReal(MILsm8R* solver, const Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm8R_setInitialMvecReal);

/** K^-1 M K / f for the camera matrix K: the motion's rotation matrix, not normalised. */
RavStatus MILsm8R_calcRotMat(const MILsm8R* solver, double rotation[9], const Mvec8Real* motion)
    RAV_EXPORT(MILsm8R_calcRotMat);

/** With rotations in Q15, composed as Rz(a3) Rx(a2) Ry(a1). A solve is one Gauss-Newton step, which
 *  the caller repeats.
 *
 *  Until the camera is given a side above 80 pixels, the sums are wrapping 32-bit integers. Only
 *  addF32 serves those: add and addReal give RAV_INVALID_STATE. */
typedef struct MILsm8RFixedPoint {
  MILsmSums sums;
  MILsmCamera camera;
  int32_t integerMoments;
  /** The camera's f, cx and cy in Q5. */
  int32_t f5;
  int32_t cx5;
  int32_t cy5;
} MILsm8RFixedPoint;

RavStatus construct_MILsm8RFixedPoint(MILsm8RFixedPoint* solver, Env* env)
    RAV_EXPORT(construct_MILsm8RFixedPoint);
RavStatus destruct_MILsm8RFixedPoint(MILsm8RFixedPoint* solver)
    RAV_EXPORT(destruct_MILsm8RFixedPoint);
RavStatus MILsm8RFixedPoint_memClear(MILsm8RFixedPoint* solver)
    RAV_EXPORT(MILsm8RFixedPoint_memClear);
RavStatus MILsm8RFixedPoint_init(MILsm8RFixedPoint* solver, int32_t imageNum)
    RAV_EXPORT(MILsm8RFixedPoint_init);
RavStatus MILsm8RFixedPoint_changeImageNum(MILsm8RFixedPoint* solver, int32_t imageNum)
    RAV_EXPORT(MILsm8RFixedPoint_changeImageNum);
RavStatus MILsm8RFixedPoint_clear(MILsm8RFixedPoint* solver) RAV_EXPORT(MILsm8RFixedPoint_clear);
RavStatus MILsm8RFixedPoint_clearBlock(MILsm8RFixedPoint* solver, int32_t imageA, int32_t imageB)
    RAV_EXPORT(MILsm8RFixedPoint_clearBlock);
RavStatus MILsm8RFixedPoint_copy(MILsm8RFixedPoint* dst, const MILsm8RFixedPoint* src)
    RAV_EXPORT(MILsm8RFixedPoint_copy);
RavStatus MILsm8RFixedPoint_add(MILsm8RFixedPoint* solver, int32_t imageA, int32_t xA, int32_t yA,
                                int32_t imageB, int32_t xB, int32_t yB, int32_t weight)
    RAV_EXPORT(MILsm8RFixedPoint_add);
RavStatus MILsm8RFixedPoint_addF32(MILsm8RFixedPoint* solver, int32_t imageA, int32_t xA,
                                   int32_t yA, int32_t imageB, int32_t xB, int32_t yB,
                                   int32_t weight) RAV_EXPORT(MILsm8RFixedPoint_addF32);
RavStatus MILsm8RFixedPoint_addReal(MILsm8RFixedPoint* solver, int32_t imageA, double xA, double yA,
                                    int32_t imageB, double xB, double yB, double weight)
    RAV_EXPORT(MILsm8RFixedPoint_addReal);
RavStatus MILsm8RFixedPoint_solve(MILsm8RFixedPoint* solver) RAV_EXPORT(MILsm8RFixedPoint_solve);
RavStatus MILsm8RFixedPoint_getFailureCode(const MILsm8RFixedPoint* solver, int32_t* code)
    RAV_EXPORT(MILsm8RFixedPoint_getFailureCode);
RavStatus MILsm8RFixedPoint_setCameraParam(MILsm8RFixedPoint* solver, int32_t width, int32_t height,
                                           double angleOfView)
    RAV_EXPORT(MILsm8RFixedPoint_setCameraParam);

/** As for MILsm8R, but an initial motion for image 0 is ignored. */
RavStatus MILsm8RFixedPoint_outputMvec(const MILsm8RFixedPoint* solver, Mvec8F32* motion,
                                       int32_t image) RAV_EXPORT(MILsm8RFixedPoint_outputMvec);
RavStatus MILsm8RFixedPoint_outputMvecReal(const MILsm8RFixedPoint* solver, Mvec8Real* motion,
                                           int32_t image)
    RAV_EXPORT(MILsm8RFixedPoint_outputMvecReal);
RavStatus MILsm8RFixedPoint_setInitialMvec(MILsm8RFixedPoint* solver, const Mvec8F32* motion,
                                           int32_t image)
    RAV_EXPORT(MILsm8RFixedPoint_setInitialMvec);
RavStatus MILsm8RFixedPoint_setInitialMvecReal(MILsm8RFixedPoint* solver, const Mvec8Real* motion,
                                               int32_t image)
    RAV_EXPORT(MILsm8RFixedPoint_setInitialMvecReal);
RavStatus MILsm8RFixedPoint_calcRotMat(const MILsm8RFixedPoint* solver, double rotation[9],
                                       const Mvec8Real* motion)
    RAV_EXPORT(MILsm8RFixedPoint_calcRotMat);

/** Adds a Q15 point's weighted XX, XY, XZ, YY, YZ and ZZ to `sums`, in Q7. */
RavStatus MILsm8RFixedPoint_accumDiagF32(const MILsm8RFixedPoint* solver, int32_t sums[6],
                                         int32_t x, int32_t y, int32_t weight)
    RAV_EXPORT(MILsm8RFixedPoint_accumDiagF32);

RAV_END_DECLS

#endif
