/** The multi-image solvers for homographies. They minimise the algebraic error of the points once
 *  these are mapped into the base. MILsmSums says what all solver types share. */
#ifndef QUIETFRAME_MOTION_MILSM_HOMOGRAPHY_H
#define QUIETFRAME_MOTION_MILSM_HOMOGRAPHY_H

#include "quietframe/motion/milsm.h"

RAV_BEGIN_DECLS

/** Unrestrained. Two images are solved directly, more by Gauss-Newton from the current motions. */
typedef struct MILsm8 {
  MILsmSums sums;
} MILsm8;

RavStatus construct_MILsm8(MILsm8* solver, Env* env) RAV_EXPORT(construct_MILsm8);
RavStatus destruct_MILsm8(MILsm8* solver) RAV_EXPORT(destruct_MILsm8);
RavStatus MILsm8_memClear(MILsm8* solver) RAV_EXPORT(MILsm8_memClear);
RavStatus MILsm8_init(MILsm8* solver, int32_t imageNum) RAV_EXPORT(MILsm8_init);
RavStatus MILsm8_changeImageNum(MILsm8* solver, int32_t imageNum) RAV_EXPORT(MILsm8_changeImageNum);
RavStatus MILsm8_clear(MILsm8* solver) RAV_EXPORT(MILsm8_clear);
RavStatus MILsm8_clearBlock(MILsm8* solver, int32_t imageA, int32_t imageB)
    RAV_EXPORT(MILsm8_clearBlock);
RavStatus MILsm8_copy(MILsm8* dst, const MILsm8* src) RAV_EXPORT(MILsm8_copy);
RavStatus MILsm8_add(MILsm8* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                     int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm8_add);
RavStatus MILsm8_addF32(MILsm8* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                        int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm8_addF32);
RavStatus MILsm8_addReal(MILsm8* solver, int32_t imageA, double xA, double yA, int32_t imageB,
                         double xB, double yB, double weight) RAV_EXPORT(MILsm8_addReal);
RavStatus MILsm8_solve(MILsm8* solver) RAV_EXPORT(MILsm8_solve);
RavStatus MILsm8_getFailureCode(const MILsm8* solver, int32_t* code)
    RAV_EXPORT(MILsm8_getFailureCode);

/** The motion from the base to `image`, with m8 = 1; the identity if it has no such form. */
RavStatus MILsm8_outputMvec(const MILsm8* solver, Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm8_outputMvec);
RavStatus MILsm8_outputMvecReal(const MILsm8* solver, Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm8_outputMvecReal);

/** For an image other than the base. m8 is taken as 1, and a motion with m0 m4 = m1 m3 is
 *  ignored. */
RavStatus MILsm8_setInitialMvec(MILsm8* solver, const Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm8_setInitialMvec);
RavStatus MILsm8_setInitialMvecReal(MILsm8* solver, const Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm8_setInitialMvecReal);

/** Restrained: the error is multiplied by exp(sum of (h - centre)^2 / width^2) over the eight
 *  entries h of each image's homography into the base. That keeps a solution from few or poor
 *  points near the initial motion. Newton's method, from the current motions. */
typedef struct MILsm8St {
  MILsmSums sums;
} MILsm8St;

RavStatus construct_MILsm8St(MILsm8St* solver, Env* env) RAV_EXPORT(construct_MILsm8St);
RavStatus destruct_MILsm8St(MILsm8St* solver) RAV_EXPORT(destruct_MILsm8St);
RavStatus MILsm8St_memClear(MILsm8St* solver) RAV_EXPORT(MILsm8St_memClear);
RavStatus MILsm8St_init(MILsm8St* solver, int32_t imageNum) RAV_EXPORT(MILsm8St_init);
RavStatus MILsm8St_changeImageNum(MILsm8St* solver, int32_t imageNum)
    RAV_EXPORT(MILsm8St_changeImageNum);
RavStatus MILsm8St_clear(MILsm8St* solver) RAV_EXPORT(MILsm8St_clear);
RavStatus MILsm8St_clearBlock(MILsm8St* solver, int32_t imageA, int32_t imageB)
    RAV_EXPORT(MILsm8St_clearBlock);
RavStatus MILsm8St_copy(MILsm8St* dst, const MILsm8St* src) RAV_EXPORT(MILsm8St_copy);
RavStatus MILsm8St_add(MILsm8St* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                       int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm8St_add);
RavStatus MILsm8St_addF32(MILsm8St* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                          int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm8St_addF32);
RavStatus MILsm8St_addReal(MILsm8St* solver, int32_t imageA, double xA, double yA, int32_t imageB,
                           double xB, double yB, double weight) RAV_EXPORT(MILsm8St_addReal);
RavStatus MILsm8St_solve(MILsm8St* solver) RAV_EXPORT(MILsm8St_solve);
RavStatus MILsm8St_getFailureCode(const MILsm8St* solver, int32_t* code)
    RAV_EXPORT(MILsm8St_getFailureCode);

/** As for MILsm8. */
RavStatus MILsm8St_outputMvec(const MILsm8St* solver, Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm8St_outputMvec);
RavStatus MILsm8St_outputMvecReal(const MILsm8St* solver, Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm8St_outputMvecReal);

/** As for MILsm8. The image's motion then becomes the centre of its restraint. */
RavStatus MILsm8St_setInitialMvec(MILsm8St* solver, const Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm8St_setInitialMvec);
RavStatus MILsm8St_setInitialMvecReal(MILsm8St* solver, const Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm8St_setInitialMvecReal);

/** Sets the widths for an image other than the base. Init and clear set 1 for the linear entries,
 *  1e10 (free) for the shifts, and 0.001 for the two perspective entries. */
RavStatus MILsm8St_setRestraint(MILsm8St* solver, const double widths[8], int32_t image)
    RAV_EXPORT(MILsm8St_setRestraint);

RAV_END_DECLS

#endif
