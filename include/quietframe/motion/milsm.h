/** Least-squares motions between several images, from weighted pairs of matching points.
 *
 *  Image 0 is the base. Points are not kept: each is reduced to sums for its pair of images, so a
 *  solve costs the same however many were added. One thread at a time may use a solver. */
#ifndef QUIETFRAME_MOTION_MILSM_H
#define QUIETFRAME_MOTION_MILSM_H

#include "quietframe/foundation/env.h"
#include "quietframe/motion/homography.h"

RAV_BEGIN_DECLS

/** Solver types. Each can also be used by itself, through its own header. */
enum {
  /** MILsm3R: rotation and shift in the image plane. */
  RAV_MILSM_RIGID = 0,
  /** MILsm4: rotation, scale and shift. */
  RAV_MILSM_SIMILARITY = 1,
  /** MILsm8: a homography. */
  RAV_MILSM_HOMOGRAPHY = 2,
  /** MILsm8St: a homography that is held near its initial motion. */
  RAV_MILSM_RESTRAINED = 3,
  /** MILsm8R: a camera that turns about its centre. */
  RAV_MILSM_ROTATION = 4,
  /** MILsm8RFixedPoint: the same in fixed point, one step per solve. */
  RAV_MILSM_ROTATION_FIXED_POINT = 5
};

/** Failure codes: how the last solve ended. After a failure the motions are those of the last
 *  iteration that was completed. */
enum {
  RAV_MILSM_SOLVED = 0,
  /** The factorisation met a pivot that is too small: the points do not determine the motions. */
  RAV_MILSM_SMALL_PIVOT = 1,
  /** The 3x3 system of a rotation solver with two images is singular. */
  RAV_MILSM_SINGULAR = 2,
  /** 100 iterations were not enough. */
  RAV_MILSM_NOT_CONVERGED = 3,
  RAV_MILSM_NOT_SOLVED_YET = 4,
  RAV_MILSM_OUT_OF_MEMORY = 5
};

/** A solver whose type is chosen at run time. Until an init succeeds, every operation that needs
 *  the solver gives RAV_INVALID_STATE. An image number out of range, or the same image twice, gives
 *  RAV_INVALID_ARGUMENT. The fields are read-only. */
typedef struct MILsm {
  /** The type's own record (a MILsm8St, say), which this one owns; or NULL. */
  void* implementation;
  int32_t type;
  /** The base included. */
  int32_t imageNum;
  Env* env;
} MILsm;

RavStatus construct_MILsm(MILsm* solver, Env* env) RAV_EXPORT(construct_MILsm);

/** Both release the memory and leave the solver constructed. */
RavStatus destruct_MILsm(MILsm* solver) RAV_EXPORT(destruct_MILsm);
RavStatus MILsm_memClear(MILsm* solver) RAV_EXPORT(MILsm_memClear);

/** Starts afresh. RAV_INVALID_ARGUMENT for an unknown type, or a rotation type with fewer than two
 *  images; RAV_OUT_OF_MEMORY. After a failure the solver holds no memory. */
RavStatus MILsm_init(MILsm* solver, int32_t type, int32_t imageNum) RAV_EXPORT(MILsm_init);

/** Keeps the points and motions of the images that remain. After a failure the solver works on as
 *  it was, although `imageNum` holds the new count. */
RavStatus MILsm_changeImageNum(MILsm* solver, int32_t imageNum) RAV_EXPORT(MILsm_changeImageNum);

/** Discards all points and initial motions. */
RavStatus MILsm_clear(MILsm* solver) RAV_EXPORT(MILsm_clear);

/** Discards the points of one pair. RAV_UNSUPPORTED for the similarity and rotation types. */
RavStatus MILsm_clearBlock(MILsm* solver, int32_t imageA, int32_t imageB)
    RAV_EXPORT(MILsm_clearBlock);

/** Initialises `dst` like `src`, in its own Env, and copies all but the failure code. Gives the
 *  init's status, ORed with RAV_INVALID_STATE when either is then without a solver. */
RavStatus MILsm_copy(MILsm* dst, const MILsm* src) RAV_EXPORT(MILsm_copy);

/** Records that (xA, yA) of one image is (xB, yB) of another; the images come in either order.
 *  Keep the weight times any two coordinates below 2^30. */
RavStatus MILsm_add(MILsm* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                    int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm_add);

/** The same without that limit: with the coordinates and the weight in Q15, or as doubles. */
RavStatus MILsm_addF32(MILsm* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                       int32_t xB, int32_t yB, int32_t weight) RAV_EXPORT(MILsm_addF32);
RavStatus MILsm_addReal(MILsm* solver, int32_t imageA, double xA, double yA, int32_t imageB,
                        double xB, double yB, double weight) RAV_EXPORT(MILsm_addReal);

/** Computes a motion for every image. Gives RAV_OUT_OF_MEMORY without room for the equations; a
 *  numerical failure gives RAV_OK and shows only in the failure code. */
RavStatus MILsm_solve(MILsm* solver) RAV_EXPORT(MILsm_solve);

RavStatus MILsm_getFailureCode(const MILsm* solver, int32_t* code) RAV_EXPORT(MILsm_getFailureCode);

/** The motion from the base to `image`. */
RavStatus MILsm_outputMvec(const MILsm* solver, Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm_outputMvec);
RavStatus MILsm_outputMvecReal(const MILsm* solver, Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm_outputMvecReal);

/** Where the next solve starts for `image`. The rigid and similarity types ignore both forms, and
 *  the rotation types the Q15 one. */
RavStatus MILsm_setInitialMvec(MILsm* solver, const Mvec8F32* motion, int32_t image)
    RAV_EXPORT(MILsm_setInitialMvec);
RavStatus MILsm_setInitialMvecReal(MILsm* solver, const Mvec8Real* motion, int32_t image)
    RAV_EXPORT(MILsm_setInitialMvecReal);

/** The rotation types need this before the first point; the others ignore it. `angleOfView` spans
 *  the diagonal, in degrees. */
RavStatus MILsm_setCameraParam(MILsm* solver, int32_t width, int32_t height, double angleOfView)
    RAV_EXPORT(MILsm_setCameraParam);

/** The start of every solver type's own record; the fields are private.
 *
 *  A type's operations mean what those of MILsm with the same names do, and give the same statuses;
 *  a null pointer gives RAV_INVALID_ARGUMENT. Its copy initialises the destination only when the
 *  numbers of images differ, and no init resets the failure code. */
typedef struct MILsmSums {
  int32_t imageNum;
  int32_t failureCode;
  void* images;
  void* pairs;
  Env* env;
} MILsmSums;

RAV_END_DECLS

#endif
