// MILsm8RFixedPoint: a turning camera, with poses in Q15 and, for small images, sums in Q7.
#include "motion/milsm/rotation.h"
#include "quietframe/motion/fixed_math.h"

namespace qf::milsm {
namespace {

using Record = MILsm8RFixedPoint;
using FixedMatrix = std::array<int32_t, 9>;

// Longer sides switch the solver to sums in double. At 40 pixels from the centre a component is
// 1280 in Q5, and its square with weight 1 adds 1280 * 1280 * 32 >> 8 = 204800 to a Q7 sum, so
// some ten thousand such terms fill 32 bits.
constexpr int kMaxIntegerSide = 80;
constexpr int kQ15ToQ5 = 10;

struct FixedImage : RotationImage<int32_t> {
  std::array<int32_t, 6> integerMoments{};
};

struct FixedPair : RotationPair {
  std::array<int32_t, 9> integerMoments{};
};

/// Q5, and not normalised.
Ray<Wrapping> rayOf(const Record& r, const Sighting<Wrapping>& seen) {
  return {seen.image, {(seen.x >> kQ15ToQ5) - r.cx5, (seen.y >> kQ15ToQ5) - r.cy5, r.f5}};
}

/// Adds the product of two Q5 components and a Q15 weight to a Q7 sum.
void addTerm(int32_t& sum, Wrapping u, Wrapping v, Wrapping weight) {
  // Three factors of 1.0 give 32 * 32 * 32 = 32768, shifted to 128, which is 1.0 in Q7. A positive
  // weight below 1024 (1/32) becomes 0 and adds nothing.
  sum = (sum + ((u * v * (weight >> kQ15ToQ5)) >> 8)).value;
}

void addOwnMoments(int32_t sums[6], const Ray<Wrapping>& ray, Wrapping weight) {
  for (int i = 0; i < 6; ++i) {
    addTerm(sums[i], ray.v[kOwnAxes[i][0]], ray.v[kOwnAxes[i][1]], weight);
  }
}

// Rounds towards minus infinity: mul(-1, 1) is -1, but -mul(1, 1) is 0.
constexpr int32_t mul(int32_t a, int32_t b) { return (a * b) >> 15; }

// `integerMoments` in the record selects the sums that sightings go to: Q7 integers of
// unnormalised rays, or doubles of unit rays. Both reach `findStep` through `moments`. Their scale
// multiplies both sides of the equations alike, so it cancels out of the step.
struct FixedRotation : RotationSolver<FixedRotation, Record, FixedImage, FixedPair> {
  /// From Q15 to Q27.
  static constexpr double kCrossUnit = 1 << 12;

  // Each Q30 product is brought to Q27 before the sum, since three products near 2^30 would
  // overflow 32 bits.
  static FixedMatrix cross(const FixedMatrix& x, const FixedMatrix& y) {
    return transposedProduct(x, y, [](int32_t a, int32_t b) { return roundingShift<3>(a * b); });
  }

  /// The products off the diagonal count twice, and are doubled before they are rounded.
  static std::array<int32_t, 6> ownSquare(const FixedMatrix& x) {
    const FixedMatrix once = cross(x, x);
    // Shifting by 2 instead of 3 doubles the term. A product of 3 rounds to 1 here, whereas
    // rounding first and doubling afterwards would give 0.
    const FixedMatrix twice =
        transposedProduct(x, x, [](int32_t a, int32_t b) { return roundingShift<2>(a * b); });
    return {once[0], twice[1], twice[2], once[4], twice[5], once[8]};
  }

  /// Rz(a3) Rx(a2) Ry(a1). Products round down, so it matters on which side of one a minus stands.
  static Pose<int32_t> poseOf(const std::array<double, 3>& angles) {
    int32_t s1 = 0, c1 = 0, s2 = 0, c2 = 0, s3 = 0, c3 = 0;
    mi_lsm_sincos(&s1, &c1, roundToQ15(angles[0]));
    mi_lsm_sincos(&s2, &c2, roundToQ15(angles[1]));
    mi_lsm_sincos(&s3, &c3, roundToQ15(angles[2]));
    const int32_t s2s3 = mul(s2, s3), s2c3 = mul(s2, c3);
    // clang-format off
    const FixedMatrix r = {mul(c3, c1) - mul(s1, s2s3), -mul(c2, s3), mul(s1, c3) + mul(s2s3, c1),
                           mul(c1, s3) + mul(s1, s2c3), mul(c2, c3),  mul(s1, s3) - mul(s2c3, c1),
                           mul(-c2, s1),                s2,           mul(c1, c2)};
    // The derivatives reuse entries of r where they can: by a2, the first entry is -s1 c2 s3,
    // which is s1 times r[1].
    const FixedMatrix d2 = {mul(s1, r[1]), s2s3,  mul(c1, -r[1]),
                            mul(s1, r[4]), -s2c3, mul(-c1, r[4]),
                            mul(s1, s2),   c2,    mul(-s2, c1)};
    // clang-format on
    const FixedMatrix d1 = {-r[2], 0, r[0], -r[5], 0, r[3], mul(-c1, c2), 0, r[6]};
    // Turning by a3 mixes only the first two rows, so the derivative is those rows swapped, one
    // negated, and a zero row.
    const FixedMatrix d3 = {-r[3], -r[4], -r[5], r[0], r[1], r[2], 0, 0, 0};
    return {r, {d1, d2, d3}};
  }

  static Status construct(Record& r, Env* env) {
    RotationSolver::construct(r, env);
    // Must follow the base's construct, which resets the whole record.
    r.integerMoments = 1;
    return RAV_OK;
  }

  static Status changeImageNum(Record& r, int imageNum) {
    // Only `init` can create the arrays; this merely resizes them. Counts below the minimum pass
    // on to the base, which rejects them as an invalid argument.
    if (imageNum >= kMinImages && !ready(r)) return RAV_INVALID_STATE;
    return RotationSolver::changeImageNum(r, imageNum);
  }

  // Call this before adding sightings: rays are formed with the Q5 camera of the moment, and the
  // size decides which sums they enter.
  static Status setCameraParam(Record& r, int32_t width, int32_t height, double angleOfView) {
    RotationSolver::setCameraParam(r, width, height, angleOfView);
    const auto toQ5 = [](double value) { return toInt32(value * 32 + 0.5); };
    r.f5 = toQ5(r.camera.f);
    r.cx5 = toQ5(r.camera.cx);
    r.cy5 = toQ5(r.camera.cy);
    // The flag is only ever cleared here, so a smaller size set later does not bring the integer
    // sums back.
    if (width > kMaxIntegerSide || height > kMaxIntegerSide) r.integerMoments = 0;
    return RAV_OK;
  }

  static Status addReal(Record& r, Sighting<double> a, Sighting<double> b, double weight) {
    // While integer sums are in use, `iterate` overwrites `moments` with them, and anything added
    // here would be lost. `add` also arrives here and is refused likewise.
    return r.integerMoments ? RAV_INVALID_STATE : RotationSolver::addReal(r, a, b, weight);
  }

  static Status addF32(Record& r, Sighting<Wrapping> a, Sighting<Wrapping> b, Wrapping weight) {
    if (!r.integerMoments) return RotationSolver::addF32(r, a, b, weight);
    return addPair(r, rayOf(r, a), rayOf(r, b), weight);
  }

  using RotationSolver::accumulate;

  // Chosen over the base's overload by the type of the rays. The lower image's ray supplies the
  // rows, as in the double sums.
  static void accumulate(Record& r, const Ray<Wrapping>& a, const Ray<Wrapping>& b,
                         Wrapping weight) {
    addOwnMoments(image(r, a.image).integerMoments.data(), a, weight);
    addOwnMoments(image(r, b.image).integerMoments.data(), b, weight);
    FixedPair& sums = pair(r, a.image, b.image);
    sums.linked = true;
    for (int i = 0; i < 9; ++i) addTerm(sums.integerMoments[i], a.v[i / 3], b.v[i % 3], weight);
  }

  static void convertIntegerMoments(Record& r) {
    const auto convert = [](auto& sums) {
      std::ranges::copy(sums.integerMoments, sums.moments.begin());
    };
    // The base's own moments are skipped because no equation reads them, but its pairs are needed
    // for the right-hand sides. Copying rather than adding lets a repeated solve start from the
    // same sums.
    for (int b = 1; b < r.sums.imageNum; ++b) {
      convert(image(r, b));
      for (int a = 0; a < b; ++a) convert(pair(r, a, b));
    }
  }

  /// Never asks for another iteration.
  static int32_t iterate(Record& r, const NormalEquations& equations) {
    if (r.integerMoments) convertIntegerMoments(r);
    const int32_t code = findStep(r, equations, 0);
    // The answer of `takeStep` is dropped, so `solve` ends after one pass. On a failure the angles
    // stay as they were.
    if (code == RAV_MILSM_SOLVED) takeStep(r, equations);
    return code;
  }

  static Mvec8Real motionOf(const Record& r, const std::array<double, 3>& angles) {
    return rotatedBy(r, angles, 1);
  }

  /// The image's angles are those of the motion's inverse.
  static Status setInitialMvecReal(Record& r, const Mvec8Real& motion, int k) {
    RETURN_IF_FAILED(checkImage(r, k));
    if (k == 0) return RAV_OK;
    std::array<double, 3>& angles = image(r, k).parameters;
    const Status status = estimateAngles(r, motion, angles);
    // The angles are estimated again from the motion they produce. This second pass runs even if
    // the first failed, and the two statuses are merged bitwise. As `solve` takes a single step,
    // these angles fix the point where it linearises.
    return status | estimateAngles(r, motionOf(r, angles), angles);
  }
};

}  // namespace
}  // namespace qf::milsm

using namespace qf::milsm;

// The exported `setInitialMvec` only checks its pointers; starting angles enter through
// `setInitialMvecReal`.
MILSM_DEFINE_ROTATION_SOLVER(MILsm8RFixedPoint, FixedRotation)

RavStatus MILsm8RFixedPoint_accumDiagF32(const MILsm8RFixedPoint* solver, int32_t sums[6],
                                         int32_t x, int32_t y, int32_t weight) {
  if (!solver || !sums) return RAV_INVALID_ARGUMENT;
  // Adds to the caller's sums without clearing them, and leaves the solver's own moments alone.
  // The image number 0 is a filler that is not read.
  addOwnMoments(sums, rayOf(*solver, {0, x, y}), weight);
  return RAV_OK;
}
