/** Least-squares motions between two images, one solver for each model.
 *
 *  A solver is a record of sums, owned by the caller; its fields are private. `init` clears it,
 *  `add` records that (x, y) of the base is (matchedX, matchedY) of the other image, and `solve`
 *  writes the motion. Nothing fails: where the points do not determine the model, `solve` falls
 *  back on `solveLowerDOF`, the best pure shift, and without any weight both give the identity.
 *
 *  The weight times two coordinates wraps at 32 bits, and so do the sums that are int32_t. */
#ifndef QUIETFRAME_MOTION_LSM_H
#define QUIETFRAME_MOTION_LSM_H

#include "quietframe/motion/affine.h"
#include "quietframe/motion/homography.h"

RAV_BEGIN_DECLS

/** A pivot strictly between these, -1/256 and 1/256, counts as zero. */
typedef struct LsmPivotBounds {
  Double low;
  Double high;
} LsmPivotBounds;

/** Weighted sums. */
typedef struct LsmSimilaritySums {
  int32_t squares;
  int32_t x;
  int32_t y;
  int32_t weight;
  int32_t dot;
  int32_t cross;
  int32_t matchedX;
  int32_t matchedY;
} LsmSimilaritySums;

/** No motion: always the identity. */
typedef struct Lsm0 {
  int32_t unused;
} Lsm0;

void Lsm0_init(Lsm0* solver) RAV_EXPORT(Lsm0_init);
void Lsm0_add(Lsm0* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
              int32_t matchedY) RAV_EXPORT(Lsm0_add);
void Lsm0_solve(const Lsm0* solver, Mvec6F32* motion) RAV_EXPORT(Lsm0_solve);
void Lsm0_solveLowerDOF(const Lsm0* solver, Mvec6F32* motion) RAV_EXPORT(Lsm0_solveLowerDOF);

/** A shift. Its solveLowerDOF gives the identity. */
typedef struct Lsm2 {
  int32_t weight;
  int32_t x;
  int32_t y;
  int32_t matchedX;
  int32_t matchedY;
} Lsm2;

void Lsm2_init(Lsm2* solver) RAV_EXPORT(Lsm2_init);
void Lsm2_add(Lsm2* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
              int32_t matchedY) RAV_EXPORT(Lsm2_add);
void Lsm2_solve(const Lsm2* solver, Mvec6F32* motion) RAV_EXPORT(Lsm2_solve);
void Lsm2_solveLowerDOF(const Lsm2* solver, Mvec6F32* motion) RAV_EXPORT(Lsm2_solveLowerDOF);

/** Scale and shift. Like the next two, it needs five points of positive weight. */
typedef struct Lsm3S {
  LsmSimilaritySums sums;
  int32_t count;
  LsmPivotBounds bounds;
} Lsm3S;

void Lsm3S_init(Lsm3S* solver) RAV_EXPORT(Lsm3S_init);
void Lsm3S_add(Lsm3S* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
               int32_t matchedY) RAV_EXPORT(Lsm3S_add);
void Lsm3S_solve(const Lsm3S* solver, Mvec6F32* motion) RAV_EXPORT(Lsm3S_solve);
void Lsm3S_solveLowerDOF(const Lsm3S* solver, Mvec6F32* motion) RAV_EXPORT(Lsm3S_solveLowerDOF);

/** Rotation, scale and shift. */
typedef struct Lsm4 {
  LsmSimilaritySums sums;
  int32_t count;
  LsmPivotBounds bounds;
} Lsm4;

void Lsm4_init(Lsm4* solver) RAV_EXPORT(Lsm4_init);
void Lsm4_add(Lsm4* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
              int32_t matchedY) RAV_EXPORT(Lsm4_add);
void Lsm4_solve(const Lsm4* solver, Mvec6F32* motion) RAV_EXPORT(Lsm4_solve);
void Lsm4_solveLowerDOF(const Lsm4* solver, Mvec6F32* motion) RAV_EXPORT(Lsm4_solveLowerDOF);

/** Rotation and shift: the motion of Lsm4, with its scale taken out about the points' centroid. */
typedef struct Lsm3R {
  LsmSimilaritySums sums;
  int32_t plainX;
  int32_t plainY;
  int32_t count;
  LsmPivotBounds bounds;
} Lsm3R;

void Lsm3R_init(Lsm3R* solver) RAV_EXPORT(Lsm3R_init);
void Lsm3R_add(Lsm3R* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
               int32_t matchedY) RAV_EXPORT(Lsm3R_add);
void Lsm3R_solve(const Lsm3R* solver, Mvec6F32* motion) RAV_EXPORT(Lsm3R_solve);
void Lsm3R_solveLowerDOF(const Lsm3R* solver, Mvec6F32* motion) RAV_EXPORT(Lsm3R_solveLowerDOF);

/** An affine motion. Points on one line fall back for certain only while their coordinates and
 *  weights are small; beyond, rounding may hide that they determine nothing. */
typedef struct Lsm6 {
  int64_t xx;
  int64_t yy;
  int64_t weight;
  int64_t xy;
  int64_t y;
  int64_t x;
  int64_t matchedX[3];
  int64_t matchedY[3];
  LsmPivotBounds bounds;
} Lsm6;

void Lsm6_init(Lsm6* solver) RAV_EXPORT(Lsm6_init);
void Lsm6_add(Lsm6* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
              int32_t matchedY) RAV_EXPORT(Lsm6_add);
void Lsm6_solve(const Lsm6* solver, Mvec6F32* motion) RAV_EXPORT(Lsm6_solve);
void Lsm6_solveLowerDOF(const Lsm6* solver, Mvec6F32* motion) RAV_EXPORT(Lsm6_solveLowerDOF);

/** The motion of a rolling shutter. */
typedef struct LsmRolling {
  int64_t powers[5];
  int64_t shiftX[3];
  int64_t matchedY[3];
} LsmRolling;

void LsmRolling_init(LsmRolling* solver) RAV_EXPORT(LsmRolling_init);
void LsmRolling_add(LsmRolling* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
                    int32_t matchedY) RAV_EXPORT(LsmRolling_add);
void LsmRolling_solve(const LsmRolling* solver, MvecRolling* motion) RAV_EXPORT(LsmRolling_solve);
void LsmRolling_solveLowerDOF(const LsmRolling* solver, MvecRolling* motion)
    RAV_EXPORT(LsmRolling_solveLowerDOF);

/** A homography, by its algebraic error. All four operations return RAV_OK. */
typedef struct Lsm8 {
  double sums[23];
  double solution[8];
} Lsm8;

RavStatus Lsm8_init(Lsm8* solver) RAV_EXPORT(Lsm8_init);

/** Here the weight comes last. */
RavStatus Lsm8_add(Lsm8* solver, int32_t x, int32_t y, int32_t matchedX, int32_t matchedY,
                   int32_t weight) RAV_EXPORT(Lsm8_add);

/** Keeps the solution in the record; the identity when the equations are singular. */
RavStatus Lsm8_solve(Lsm8* solver) RAV_EXPORT(Lsm8_solve);

/** The last solution, with m8 = 1.0; the identity before the first. */
RavStatus Lsm8_outputMvec(const Lsm8* solver, Mvec8F32* motion) RAV_EXPORT(Lsm8_outputMvec);

RAV_END_DECLS

#endif
