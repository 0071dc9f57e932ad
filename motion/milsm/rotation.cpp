// MILsm8R: a turning camera, in doubles.
#include "motion/milsm/rotation.h"

#include <functional>

namespace qf::milsm {
namespace {

struct Rotation : RotationSolver<Rotation, MILsm8R, RotationImage<double>, RotationPair> {
  static constexpr double kCrossUnit = 1;

  static Matrix3 cross(const Matrix3& x, const Matrix3& y) {
    return transposedProduct(x, y, std::multiplies{});
  }

  // The product of a matrix's transpose with the matrix itself is symmetric, so six numbers can
  // stand for nine.
  static std::array<double, 6> ownSquare(const Matrix3& x) {
    return foldedAboutDiagonal(cross(x, x));
  }

  /// Ry(a1) Rx(a2) Rz(a3).
  static Pose<double> poseOf(const std::array<double, 3>& angles) {
    const double c1 = RawDouble_cos(angles[0]), s1 = RawDouble_sin(angles[0]);
    const double c2 = RawDouble_cos(angles[1]), s2 = RawDouble_sin(angles[1]);
    const double c3 = RawDouble_cos(angles[2]), s3 = RawDouble_sin(angles[2]);
    // clang-format off
    const Matrix3 r = {c1 * c3 + s1 * s2 * s3,  -s3 * c1 + s2 * c3 * s1, c2 * s1,
                       s3 * c2,                 c3 * c2,                 -s2,
                       -c3 * s1 + s3 * s2 * c1, s3 * s1 + s2 * c3 * c1,  c2 * c1};
    // The derivatives reuse entries of r. For example, the first entry of r changes with a2 by s1
    // * c2 * s3, which is s1 * r[3].
    const Matrix3 d2 = {s1 * r[3], s1 * r[4], -s1 * s2,
                        -s2 * s3,  -s2 * c3,  -c2,
                        c1 * r[3], c1 * r[4], -c1 * s2};
    // clang-format on
    const Matrix3 d1 = {r[6], r[7], r[8], 0, 0, 0, -r[0], -r[1], -r[2]};
    // Turning by a3 mixes the first two columns of r and leaves the third alone, hence the zeros.
    const Matrix3 d3 = {r[1], -r[0], 0, r[4], -r[3], 0, r[7], -r[6], 0};
    return {r, {d1, d2, d3}};
  }

  static int32_t iterate(MILsm8R& r, const NormalEquations& equations) {
    constexpr double kTolerance = 1e-12;
    // The damping lets an image without points pass, and stay where it is.
    const int32_t code = findStep(r, equations, kNegligible);
    if (code != RAV_MILSM_SOLVED) return code;
    bool settled = true;
    for (int i = 0; i < equations.size; ++i) {
      const double angle = parameter(r, i) += equations.rhs(i);
      // Steps are judged absolutely up to an angle of 1 and relatively above it: at an angle of 4,
      // a step of 2e-12 counts as 5e-13 and passes. One unsettled angle is enough for another
      // round.
      settled &= std::abs(equations.rhs(i)) / std::max(angle, 1.0) < kTolerance;
    }
    return settled ? RAV_MILSM_SOLVED : kIterateAgain;
  }

  static Status clear(MILsm8R& r) {
    // Clearing also forgets the base motion, so it has to be set again afterwards if it was not
    // the identity.
    Mvec8Real_setIdentity(&r.baseMotion);
    return RotationSolver::clear(r);
  }

  static Mvec8Real motionOf(const MILsm8R& r, const std::array<double, 3>& angles) {
    // The stored angles run opposite to the motion, so they are negated here, mirroring the
    // negation in setInitialMvecReal.
    return rotatedBy(r, {-angles[0], -angles[1], -angles[2]}, 0);
  }

  static Status setInitialMvecReal(MILsm8R& r, const Mvec8Real& motion, int k) {
    RETURN_IF_FAILED(checkImage(r, k));
    if (k == 0) {
      // Set the base before the other images: their angles are derived from the base motion held
      // at that moment and are not revised when it changes.
      r.baseMotion = motion;
      return RAV_OK;
    }
    Mvec8Real relative{};
    Mvec8Real_inv(&relative, &r.baseMotion);
    // Takes the base's motion out, because the angles describe an image relative to the base. A
    // motion equal to the base's leaves the identity.
    Mvec8Real_mult(&relative, &motion, &relative);
    estimateAngles(r, relative, image(r, k).parameters);
    for (double& angle : image(r, k).parameters) angle = -angle;
    return RAV_OK;
  }
};

}  // namespace
}  // namespace qf::milsm

using namespace qf;
using namespace qf::milsm;

MILSM_DEFINE_ROTATION_SOLVER(MILsm8R, Rotation)

RavStatus MILsm8R_addRealOnSphere(MILsm8R* solver, int32_t imageA, double xA, double yA, double zA,
                                  int32_t imageB, double xB, double yB, double zB, double weight) {
  if (!solver) return RAV_INVALID_ARGUMENT;
  // The directions go in as given; this function does no conversion from pixel positions.
  return Rotation::addPair(*solver, Ray<double>{imageA, {xA, yA, zA}},
                           Ray<double>{imageB, {xB, yB, zB}}, weight);
}

RavStatus MILsm8R_outputRotationMatrix(const MILsm8R* solver, double rotation[9], int32_t image) {
  if (!solver || !rotation) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(Rotation::checkImage(*solver, image));
  const auto [pan, tilt, roll] = Rotation::image(*solver, image).parameters;
  // The base yields the identity whatever its motion was set to. For other images the angles are
  // used as stored, without the negation of motionOf.
  std::ranges::copy(image == 0 ? kIdentity3 : Mvec8Real_calcRotationMatrix(1, pan, tilt, roll),
                    rotation);
  return RAV_OK;
}
