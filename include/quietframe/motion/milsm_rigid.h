/** The multi-image solvers whose motions keep shapes.
 *  MILsmSums says what all solver types share. */
#ifndef QUIETFRAME_MOTION_MILSM_RIGID_H
#define QUIETFRAME_MOTION_MILSM_RIGID_H

#include "quietframe/motion/affine.h"
#include "quietframe/motion/milsm.h"

RAV_BEGIN_DECLS

/** Rotation and shift, by Gauss-Newton iterations that always start from no motion. */
typedef struct MILsm3R {
  MILsmSums sums;
} MILsm3R;

RavStatus construct_MILsm3R(MILsm3R* solver, Env* env) RAV_EXPORT(construct_MILsm3R);
RavStatus destruct_MILsm3R(MILsm3R* solver) RAV_EXPORT(destruct_MILsm3R);
RavStatus MILsm3R_memClear(MILsm3R* solver) RAV_EXPORT(MILsm3R_memClear);
RavStatus MILsm3R_init(MILsm3R* solver, int32_t imageNum) RAV_EXPORT(MILsm3R_init);
RavStatus MILsm3R_changeImageNum(MILsm3R* solver, int32_t imageNum)
    RAV_EXPORT(MILsm3R_changeImageNum);
RavStatus MILsm3R_clear(MILsm3R* solver) RAV_EXPORT(MILsm3R_clear);
RavStatus MILsm3R_clearBlock(MILsm3R* solver, int32_t imageA, int32_t imageB)
    RAV_EXPORT(MILsm3R_clearBlock);
RavStatus MILsm3R_copy(MILsm3R* dst, const MILsm3R* src) RAV_EXPORT(MILsm3R_copy);
RavStatus MILsm3R_add(MILsm3R* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                      int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm3R_add);
RavStatus MILsm3R_addF32(MILsm3R* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                         int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm3R_addF32);
RavStatus MILsm3R_addReal(MILsm3R* solver, int32_t imageA, double xA, double yA, int32_t imageB,
                          double xB, double yB, double weight) RAV_EXPORT(MILsm3R_addReal);
RavStatus MILsm3R_solve(MILsm3R* solver) RAV_EXPORT(MILsm3R_solve);
RavStatus MILsm3R_getFailureCode(const MILsm3R* solver, int32_t* code)
    RAV_EXPORT(MILsm3R_getFailureCode);

/** The motion from the base to `image`. The angles of an Mvec8Real are not written. */
RavStatus MILsm3R_outputMvec(const MILsm3R* solver, Mvec6F32* motion, int32_t image)
    RAV_EXPORT(MILsm3R_outputMvec);
RavStatus MILsm3R_outputMvec8(const MILsm3R* solver, Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm3R_outputMvec8);
RavStatus MILsm3R_outputMvec8Real(const MILsm3R* solver, Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm3R_outputMvec8Real);

/** Both do nothing and return RAV_OK. */
RavStatus MILsm3R_setInitialMvec(MILsm3R* solver, const Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm3R_setInitialMvec);
RavStatus MILsm3R_setInitialMvecReal(MILsm3R* solver, const Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm3R_setInitialMvecReal);

/** Rotation, scale and shift. The model is linear, so there is no iteration and no initial motion.
 *  The motions start as the identity and outlast a clear; clearBlock gives RAV_UNSUPPORTED. */
typedef struct MILsm4 {
  MILsmSums sums;
} MILsm4;

RavStatus construct_MILsm4(MILsm4* solver, Env* env) RAV_EXPORT(construct_MILsm4);
RavStatus destruct_MILsm4(MILsm4* solver) RAV_EXPORT(destruct_MILsm4);
RavStatus MILsm4_memClear(MILsm4* solver) RAV_EXPORT(MILsm4_memClear);
RavStatus MILsm4_init(MILsm4* solver, int32_t imageNum) RAV_EXPORT(MILsm4_init);
RavStatus MILsm4_changeImageNum(MILsm4* solver, int32_t imageNum) RAV_EXPORT(MILsm4_changeImageNum);
RavStatus MILsm4_clear(MILsm4* solver) RAV_EXPORT(MILsm4_clear);
RavStatus MILsm4_clearBlock(MILsm4* solver, int32_t imageA, int32_t imageB)
    RAV_EXPORT(MILsm4_clearBlock);
RavStatus MILsm4_copy(MILsm4* dst, const MILsm4* src) RAV_EXPORT(MILsm4_copy);
RavStatus MILsm4_add(MILsm4* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                     int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm4_add);
RavStatus MILsm4_addF32(MILsm4* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                        int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm4_addF32);
RavStatus MILsm4_addReal(MILsm4* solver, int32_t imageA, double xA, double yA, int32_t imageB,
                         double xB, double yB, double weight) RAV_EXPORT(MILsm4_addReal);
RavStatus MILsm4_solve(MILsm4* solver) RAV_EXPORT(MILsm4_solve);
RavStatus MILsm4_getFailureCode(const MILsm4* solver, int32_t* code)
    RAV_EXPORT(MILsm4_getFailureCode);

/** The motion from the base to `image`. The angles of an Mvec8Real are not written. A scale next to
 *  zero gives RAV_FAILED, with the identity in an Mvec8F32 and the other records as they were. */
RavStatus MILsm4_outputMvec(const MILsm4* solver, Mvec6F32* motion, int32_t image)
    RAV_EXPORT(MILsm4_outputMvec);
RavStatus MILsm4_outputMvec8(const MILsm4* solver, Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm4_outputMvec8);
RavStatus MILsm4_outputMvec8Real(const MILsm4* solver, Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm4_outputMvec8Real);

RAV_END_DECLS

#endif
