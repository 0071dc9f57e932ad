/*
 * Checks least-squares solvers that recover one motion for each image from weighted point matches
 * between pairs of images, with image 0 as the base. Most tests make exact matches from known
 * motions, solve, and compare the output with those motions at the image corners. The noisy tests
 * have no known answer, so they rebuild the objective from the matches and check that it is flat
 * where the solver stopped. A few tests compare integer sums, angles or matrix entries bit for
 * bit. A solver has to be initialised and given its camera before the matches go in.
 */
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "quietframe/foundation/raw_double.h"
#include "quietframe/motion/milsm_homography.h"
#include "quietframe/motion/milsm_rigid.h"
#include "quietframe/motion/milsm_rotation.h"
#include "tests/support/arena.h"
#include "tests/support/random.h"

namespace qf::test {
namespace {

// Loops run over the type numbers 0 to 5, and kCodes and kObjectives are indexed by them.
// Comparisons such as `type >= RAV_MILSM_ROTATION` rely on the order of the numbers too, so a new
// type in the middle shifts all of these.
constexpr int kTypeCount = 6;
constexpr int kWidth = 1000, kHeight = 750;
constexpr double kAngleOfView = 70;
constexpr Mvec8Real kIdentity = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {}};

struct Point {
  double x, y;
};

// `p` is a copy that serves as input and output at once: its coordinates are passed by value
// before the call writes through the pointers.
Point map(const Mvec8Real& motion, Point p) {
  Mvec8Real_trans2DReal(&motion, &p.x, &p.y, p.x, p.y);
  return p;
}

// Fixed point with 15 fractional bits: 1.0 becomes 32768 and 0.5 becomes 16384. The magnitude has
// to stay below 65536, or the result no longer fits 32 bits.
int32_t q15(double value) { return static_cast<int32_t>(std::lround(value * 32768)); }

/// A motion from the base to image k that needs all the freedom of the type.
Mvec8Real trueMotion(int type, int k, int width = kWidth, int height = kHeight) {
  // For k = 0 the angles, shifts and perspective terms below are zero and the scale is 1, which is
  // what makes image 0 the base.
  Mvec8Real motion = kIdentity;
  if (type >= RAV_MILSM_ROTATION) {
    Mvec8Real_setRotationAngle(&motion, 0.05 * k, -0.03 * k, 0.07 * k, width, height, kAngleOfView,
                               0);
    return motion;
  }
  // A rigid motion must keep its size, while the other matrix types grow by 2 % for each image, so
  // image 2 has a scale of 1.04.
  const double scale = type == RAV_MILSM_RIGID ? 1 : 1 + 0.02 * k;
  const double a = scale * std::cos(0.05 * k), b = scale * std::sin(0.05 * k);
  motion = {{a, -b, 7.0 * k, b, a, -4.0 * k, 0, 0, 1}, {}};
  // The change to m[1] breaks the similarity and the last row adds perspective. The divisor stays
  // well away from zero over the image: for k = 3 it is smallest at the corner (0, 750), where it
  // is 1 - 6e-5 * 750 = 0.955.
  if (type >= RAV_MILSM_HOMOGRAPHY) {
    motion.m[1] += 0.01 * k;
    motion.m[6] = 1e-5 * k;
    motion.m[7] = -2e-5 * k;
  }
  return motion;
}

// Ties the C-style construct and destruct calls to a C++ lifetime. Because it derives from MILsm,
// its address can be passed straight to the MILsm functions.
struct Solver : MILsm {
  explicit Solver(Env* arena) { construct_MILsm(this, arena); }
  Solver(Env* arena, int solverType, int count) : Solver(arena) {
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
    // GoogleTest does not allow that in a constructor.
    EXPECT_EQ(MILsm_init(this, solverType, count), RAV_OK);
    EXPECT_EQ(MILsm_setCameraParam(this, kWidth, kHeight, kAngleOfView), RAV_OK);
  }
  // A memberwise copy would share `implementation`, and both destructors would then act on it.
  // Copies go through MILsm_copy.
  Solver(const Solver&) = delete;
  ~Solver() { destruct_MILsm(this); }

  /// Adds points that follow the true motions, but for `error` pixels to the right in image b.
  void link(int a, int b, double error = 0) {
    // The seed depends on the ordered pair, so link(1, 0) uses 10 and link(0, 1) uses 1. Pairs get
    // different points, yet a run can be repeated exactly.
    Random random(a * 10 + b);
    for (int i = 0; i < 20; ++i) {
      const Point base{random.real(0, kWidth), random.real(0, kHeight)};
      // Both points come from one base point, so matches between two images that are not the base
      // still agree with the motions of both.
      const Point p = map(trueMotion(type, a), base), q = map(trueMotion(type, b), base);
      ASSERT_EQ(MILsm_addReal(this, a, p.x, p.y, b, q.x + error, q.y, random.real(1, 4)), RAV_OK);
    }
  }

  /// The failure code.
  int32_t solve() {
    // The fixed-point rotation type gets six calls to come close enough, while the other types
    // have to finish within one.
    const int steps = type == RAV_MILSM_ROTATION_FIXED_POINT ? 6 : 1;
    // RAV_OK does not mean that a solution was found: a solve that fails to converge returns it
    // too, and only the failure code tells the difference.
    for (int i = 0; i < steps; ++i) EXPECT_EQ(MILsm_solve(this), RAV_OK);
    int32_t code = -1;
    EXPECT_EQ(MILsm_getFailureCode(this, &code), RAV_OK);
    return code;
  }

  Mvec8Real motion(int k) const {
    Mvec8Real result{};
    EXPECT_EQ(MILsm_outputMvecReal(this, &result, k), RAV_OK);
    return result;
  }

  // Compares where the corners land instead of the matrix entries, since an error of 1e-6 means
  // little in a shift but a lot in a perspective term. Four corners also determine a homography
  // completely. A NaN fails the comparison, so it cannot pass unnoticed.
  void expectMotion(int k, const Mvec8Real& expected, double pixels = 1e-6) const {
    for (const Point corner : {Point{0, 0}, {kWidth, 0}, {0, kHeight}, {kWidth, kHeight}}) {
      const Point p = map(motion(k), corner), q = map(expected, corner);
      EXPECT_LT(std::hypot(p.x - q.x, p.y - q.y), pixels) << "type " << type << ", image " << k;
    }
  }

  void expectToSolveTruly(int count) {
    EXPECT_EQ(solve(), RAV_MILSM_SOLVED) << "type " << type;
    for (int k = 0; k < count; ++k) {
      expectMotion(k, trueMotion(type, k), type == RAV_MILSM_ROTATION_FIXED_POINT ? 0.2 : 1e-6);
      Mvec8F32 fixed;
      ASSERT_EQ(MILsm_outputMvec(this, &fixed, k), RAV_OK);
      // The Q15 output has to be the double output rounded to the nearest step, with no tolerance,
      // whatever the accuracy of the solution itself.
      for (int i = 0; i < 9; ++i) EXPECT_EQ(fixed.m[i], q15(motion(k).m[i]));
    }
  }
};

TEST(MILsm, EveryTypeRecoversKnownMotionsAcrossResizesAndACopy) {
  TestArena arena;
  for (int type = 0; type < kTypeCount; ++type) {
    Solver solver(arena, type, 2);
    solver.link(1, 0);
    solver.expectToSolveTruly(2);

    ASSERT_EQ(MILsm_changeImageNum(&solver, 4), RAV_OK);
    solver.link(0, 2);
    solver.link(2, 1);
    solver.link(2, 3);  // Image 3 meets the base only through image 2.
    // The copy starts with another type and another image count, so MILsm_copy has to replace
    // both. The remainder wraps type 5 round to type 0.
    Solver copy(arena, (type + 1) % kTypeCount, 3);
    ASSERT_EQ(MILsm_copy(&copy, &solver), RAV_OK);
    // Copying a solver onto itself must leave it as it was; the solve that follows would show lost
    // points.
    ASSERT_EQ(MILsm_copy(&copy, &copy), RAV_OK);
    copy.expectToSolveTruly(4);

    // Image 4 gets no points and is gone again before the next solve, so the detour must not
    // change the result for the four images that stay.
    ASSERT_EQ(MILsm_changeImageNum(&solver, 5), RAV_OK);
    ASSERT_EQ(MILsm_changeImageNum(&solver, 4), RAV_OK);
    solver.expectToSolveTruly(4);
  }
}

TEST(MILsm, ShrinkingDropsThePointsOfTheImagesThatGo) {
  TestArena arena;
  for (int type = 0; type < kTypeCount; ++type) {
    Solver solver(arena, type, 3);
    solver.link(0, 1);
    // These points contradict the true motion by 30 pixels, so if they leaked into the solve of
    // the two images left, the result would miss its tolerance.
    solver.link(0, 2, 30);
    ASSERT_EQ(MILsm_changeImageNum(&solver, 2), RAV_OK);
    solver.expectToSolveTruly(2);
  }
}

TEST(MILsm, WholePixelsQ15AndDoublesCountAlike) {
  TestArena arena;
  for (int type = 0; type < kTypeCount; ++type) {
    Solver whole(arena, type, 2), fixed(arena, type, 2), real(arena, type, 2),
        mixed(arena, type, 2);
    Random random;
    for (int i = 0; i < 30; ++i) {
      const int x = random.between(0, kWidth), y = random.between(0, kHeight);
      // The shifts scatter from match to match, so the solution is a weighted compromise. A weight
      // or coordinate read on a different scale would move it.
      const int u = x + random.between(3, 6), v = y - random.between(0, 3),
                w = random.between(1, 9);
      for (Solver* s : {&whole, i % 2 ? &mixed : nullptr}) MILsm_add(s, 0, x, y, 1, u, v, w);
      // `mixed` takes the odd rounds in whole pixels and the even ones in Q15, so both must add to
      // the same sums in the same units. The Q15 calls also name image 1 first, which must not
      // matter.
      for (Solver* s : {&fixed, i % 2 ? nullptr : &mixed}) {
        MILsm_addF32(s, 1, q15(u), q15(v), 0, q15(x), q15(y), q15(w));
      }
      MILsm_addReal(&real, 0, x, y, 1, u, v, w);
    }
    ASSERT_EQ(real.solve(), RAV_MILSM_SOLVED);
    for (Solver* other : {&whole, &fixed, &mixed}) {
      other->solve();
      other->expectMotion(1, real.motion(1), 1e-9);
    }
  }
}

TEST(MILsm, WithoutPointsEachTypeGivesItsFailureCodeAndTheIdentity) {
  // The row is the type and the column is the image count less 2: a floating-point rotation
  // solver, type 4, gives 2 for two images and 0 for three.
  constexpr int kCodes[kTypeCount][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {2, 0}, {2, 1}};
  TestArena arena;
  for (int type = 0; type < kTypeCount; ++type) {
    for (const int count : {2, 3}) {
      Solver solver(arena, type, count);
      int32_t code;
      MILsm_getFailureCode(&solver, &code);
      EXPECT_EQ(code, RAV_MILSM_NOT_SOLVED_YET);
      solver.link(0, 1);
      // The empty state is reached by adding points and clearing them, so a sum that outlived the
      // clear would change the code or the motion.
      ASSERT_EQ(MILsm_clear(&solver), RAV_OK);
      EXPECT_EQ(solver.solve(), kCodes[type][count - 2]) << type;
      solver.expectMotion(1, kIdentity);
    }
    // With the base alone there is nothing to determine, which these types report as solved and
    // not as a lack of points.
    if (type < RAV_MILSM_ROTATION) {
      EXPECT_EQ(Solver(arena, type, 1).solve(), RAV_MILSM_SOLVED);
    }
  }
}

TEST(MILsm, AnIterationOnNonNumbersDoesNotCountAsConverged) {
  TestArena arena;
  for (const int type : {RAV_MILSM_RIGID, RAV_MILSM_RESTRAINED, RAV_MILSM_ROTATION}) {
    Solver solver(arena, type, 2);
    // The NaN enters through the x coordinate in image 1 and spreads through the sums. Comparisons
    // with NaN are false, so a stopping test that looks for a change above the limit would take
    // the iteration for finished.
    solver.link(0, 1, NAN);
    EXPECT_EQ(solver.solve(), RAV_MILSM_NOT_CONVERGED);
  }
}

TEST(MILsm, ClearBlockDropsOnePairWhereTheTypeCan) {
  TestArena arena;
  for (int type = 0; type < kTypeCount; ++type) {
    Solver solver(arena, type, 3);
    solver.link(0, 1);
    solver.link(0, 2);
    solver.link(1, 2, 30);
    const bool can = type != RAV_MILSM_SIMILARITY && type < RAV_MILSM_ROTATION;
    // The points were added as (1, 2) and are cleared as (2, 1), so the order of the pair must not
    // matter. Only this pair is off by 30 pixels; the two that remain agree with the true motions.
    EXPECT_EQ(MILsm_clearBlock(&solver, 2, 1), can ? RAV_OK : RAV_UNSUPPORTED);
    if (can) solver.expectToSolveTruly(3);
  }
}

TEST(MILsm, InitialMotionIsOutputUntilASolveWhereTheTypeTakesOne) {
  TestArena arena;
  for (int type = 0; type < kTypeCount; ++type) {
    Solver solver(arena, type, 3);
    const Mvec8Real initial = trueMotion(type, 2);
    EXPECT_EQ(MILsm_setInitialMvecReal(&solver, &initial, 1), RAV_OK);
    // Setting the motion returns RAV_OK for each type, even for the rigid and similarity types,
    // which do not use it and go on giving the identity.
    solver.expectMotion(1, type >= RAV_MILSM_HOMOGRAPHY ? initial : kIdentity);

    // m8 is taken as 1, and a motion without an inverse changes nothing.
    for (const Mvec8F32& fixed : {Mvec8F32{{32768, 0, 65536, 0, 32768, 0, 0, 0, 5}}, Mvec8F32{}}) {
      EXPECT_EQ(MILsm_setInitialMvec(&solver, &fixed, 2), RAV_OK);
      const bool takes = type == RAV_MILSM_HOMOGRAPHY || type == RAV_MILSM_RESTRAINED;
      // The shift of 65536 in Q15 is 2 pixels. The second round passes a matrix of zeros and still
      // expects that 2, left over from the first. The rotation types accept a Q15 matrix without
      // using it.
      solver.expectMotion(2, {{1, 0, takes ? 2.0 : 0.0, 0, 1, 0, 0, 0, 1}, {}});
    }
  }
}

TEST(MILsm, RefusesBadImagesTypesAndCallsBeforeInit) {
  Solver withoutArena(nullptr);
  EXPECT_EQ(MILsm_init(&withoutArena, RAV_MILSM_RIGID, 2), RAV_OUT_OF_MEMORY);

  TestArena arena;
  Mvec8Real motion = kIdentity;
  for (int type = 0; type < kTypeCount; ++type) {
    Solver solver(arena, type, 2);
    // One image number past the end, one below zero, and one image paired with itself.
    for (const auto& [a, b] : {std::pair{0, 2}, {-1, 1}, {1, 1}}) {
      EXPECT_EQ(MILsm_add(&solver, a, 1, 1, b, 1, 1, 1), RAV_INVALID_ARGUMENT);
    }
    EXPECT_EQ(MILsm_outputMvecReal(&solver, &motion, 2), RAV_INVALID_ARGUMENT);
    // The types that do not use an initial motion return RAV_OK even for an image number out of
    // range.
    EXPECT_EQ(MILsm_setInitialMvecReal(&solver, &motion, 2),
              type >= RAV_MILSM_HOMOGRAPHY ? RAV_INVALID_ARGUMENT : RAV_OK);

    EXPECT_EQ(MILsm_changeImageNum(&solver, INT32_MAX), RAV_OUT_OF_MEMORY);
    // The failed resize leaves the requested count in `imageNum`, yet the two images from before
    // still take points and solve, so this field is no proof of what is allocated.
    EXPECT_EQ(solver.imageNum, INT32_MAX);
    solver.link(0, 1);
    solver.expectToSolveTruly(2);

    // A failed init does not fall back to the earlier solver: its memory is returned to the arena,
    // and later calls report RAV_INVALID_STATE.
    EXPECT_EQ(MILsm_init(&solver, type, 0),
              type >= RAV_MILSM_ROTATION ? RAV_INVALID_ARGUMENT : RAV_OUT_OF_MEMORY);
    EXPECT_EQ(MILsm_solve(&solver), RAV_INVALID_STATE);
    EXPECT_EQ(arena.used(), 0U);
  }
  Solver solver(arena, 0, 2);
  EXPECT_EQ(MILsm_init(&solver, kTypeCount, 2), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(MILsm_setCameraParam(&solver, 1, 1, 1), RAV_INVALID_STATE);
}

TEST(MILsm, SurvivesEachFailedAllocation) {
  TestArena arena, other;
  for (int type = 0; type < kTypeCount; ++type) {
    // The source lives in an arena of its own, so the failures set up in `arena` strike only the
    // copy, the resize and the solve.
    const Solver source(other, type, 3);
    arena.expectToSurviveEachFailedAllocation([&] {
      Solver solver(arena);
      if (const RavStatus status = MILsm_copy(&solver, &source)) {
        // The status is a set of flags: the copy reports the failed allocation together with the
        // state it leaves behind. The lambda passes on the memory flag alone.
        EXPECT_EQ(status, RAV_OUT_OF_MEMORY | RAV_INVALID_STATE);
        return RAV_OUT_OF_MEMORY;
      }
      if (const RavStatus status = MILsm_changeImageNum(&solver, 4)) return status;
      const RavStatus status = MILsm_solve(&solver);
      int32_t code;
      MILsm_getFailureCode(&solver, &code);
      // The source has no points, so a solve can end with some other failure code and still return
      // RAV_OK. The out-of-memory code has to go with a failed status, and with nothing else.
      EXPECT_EQ(code == RAV_MILSM_OUT_OF_MEMORY, status != RAV_OK);
      return status;
    });
  }
}

struct Match {
  int a, b;
  Point p, q;
};

/// The restrained energy, summed point by point. `g` carries each image into the base.
double restrainedEnergy(const std::vector<Match>& matches, const std::array<Mvec8Real, 3>& g,
                        const Mvec8Real& centre, const double (&widths)[8], int a, int b) {
  double energy = 0;
  for (const Match& match : matches) {
    if (match.a != a || match.b != b) continue;
    double x1, y1, w1, x2, y2, w2;
    Mvec8Real_trans3DReal(&g[a], &x1, &y1, &w1, match.p.x, match.p.y, 1);
    Mvec8Real_trans3DReal(&g[b], &x2, &y2, &w2, match.q.x, match.q.y, 1);
    // Multiplying crosswise avoids the division: the term is x1 / w1 - x2 / w2 times w1 * w2, and
    // so it is weighted by both divisors.
    energy += std::pow(x1 * w2 - x2 * w1, 2) + std::pow(y1 * w2 - y2 * w1, 2);
  }
  for (const int k : {a, b}) {
    for (int t = 0; t < 8 && k > 0; ++t) {
      // An entry one width away from the centre multiplies the energy by e, about 2.7, and one two
      // widths away by e^4, about 55. The base has no restraint, hence the test for k > 0.
      energy *= std::exp(std::pow((g[k].m[t] - centre.m[t]) / widths[t], 2));
    }
  }
  return energy;
}

Mvec8Real inverseEndingInOne(Mvec8Real motion) {
  Mvec8Real_inv(&motion, &motion);
  // m[8] is the last entry, so it is still the undivided value while the others are scaled, and it
  // becomes 1 at the end.
  for (double& entry : motion.m) entry /= motion.m[8];
  return motion;
}

// Each pair enters with its restraint factor divided out, so at the solution the gradients of the
// pairs' logarithms, each weighted by the pair's bare energy, cancel.
TEST(MILsm8St, NoisyPointsEndWhereTheRestrainedGradientVanishes) {
  constexpr double kWidths[8] = {0.1, 0.2, 30, 0.3, 0.1, 50, 1e-4, 2e-4};
  // Widths this large make the restraint factor practically 1, which leaves the bare energy.
  constexpr double kFree[8] = {1e10, 1e10, 1e10, 1e10, 1e10, 1e10, 1e10, 1e10};
  constexpr std::pair<int, int> kPairs[] = {{0, 1}, {0, 2}, {1, 2}};
  TestArena arena;
  Solver solver(arena, RAV_MILSM_RESTRAINED, 3);
  auto* own = static_cast<MILsm8St*>(solver.implementation);
  // Both images start from the motion of image 1. For image 2 the centre of the restraint is
  // therefore away from the true motion, and the restraint really pulls.
  const Mvec8Real initial = trueMotion(solver.type, 1);
  for (const int k : {1, 2}) {
    ASSERT_EQ(MILsm8St_setInitialMvecReal(own, &initial, k), RAV_OK);
    ASSERT_EQ(MILsm8St_setRestraint(own, kWidths, k), RAV_OK);
  }
  EXPECT_EQ(MILsm8St_setRestraint(own, kWidths, 0), RAV_INVALID_ARGUMENT);

  Random random;
  std::vector<Match> matches;
  for (const auto& [a, b] : kPairs) {
    for (int i = 0; i < 12; ++i) {
      const Point base{random.real(0, kWidth), random.real(0, kHeight)};
      const Point p = map(trueMotion(solver.type, a), base);
      const Point q = map(trueMotion(solver.type, b), {base.x + 2 * random.normal(), base.y});
      matches.push_back({a, b, p, q});
      MILsm_addReal(&solver, a, p.x, p.y, b, q.x, q.y, 1);
    }
  }
  ASSERT_EQ(solver.solve(), RAV_MILSM_SOLVED);

  const Mvec8Real centre = inverseEndingInOne(initial);
  const std::array g = {kIdentity, inverseEndingInOne(solver.motion(1)),
                        inverseEndingInOne(solver.motion(2))};
  // Eight entries for each of images 1 and 2: unknown 11 is entry 3 of image 2. The steps are a
  // fixed fraction of the widths, because the entries differ greatly in size.
  for (int unknown = 0; unknown < 16; ++unknown) {
    auto up = g, down = g;
    up[1 + unknown / 8].m[unknown % 8] += 1e-7 * kWidths[unknown % 8];
    down[1 + unknown / 8].m[unknown % 8] -= 1e-7 * kWidths[unknown % 8];
    double sum = 0, size = 0;
    for (const auto& [a, b] : kPairs) {
      // The logarithm of the ratio is a central difference without its division by the step, which
      // is the same for each pair and does not affect whether the sum cancels. A pair that does
      // not contain the moved image gives log 1 = 0.
      const double term = restrainedEnergy(matches, g, centre, kFree, a, b) *
                          std::log(restrainedEnergy(matches, up, centre, kWidths, a, b) /
                                   restrainedEnergy(matches, down, centre, kWidths, a, b));
      sum += term;
      size += std::abs(term);
    }
    EXPECT_LT(std::abs(sum), 1e-4 * size) << "unknown " << unknown;
  }
}

/// The unknowns that carry one image into the base, and the part of the objective that one
/// correspondence adds, as each iterating type defines them.
struct Objective {
  std::vector<double> steps;  ///< For differences, one for each unknown.
  std::vector<double> (*unknownsOf)(const Mvec8Real& output);
  double (*squaredResidual)(const std::vector<double>& a, Point p, const std::vector<double>& b,
                            Point q);
};

std::array<double, 9> inverseOf(const Mvec8Real& motion) {
  Mvec8Real inverse;
  Mvec8Real_inv(&inverse, &motion);
  std::array<double, 9> m = std::to_array(inverse.m);
  for (double& entry : m) entry /= m[8];
  return m;
}

/// (x, y) turned by `angle` and shifted by (x', y') of u = (angle, x', y').
Point turned(const std::vector<double>& u, Point p) {
  // A quarter turn carries (1, 0) to (0, 1) before the shift is added.
  const double c = std::cos(u[0]), s = std::sin(u[0]);
  return {c * p.x - s * p.y + u[1], s * p.x + c * p.y + u[2]};
}

using Vector = std::array<double, 3>;

/// The unit viewing ray of a pixel, turned into the base camera by Ry(u0) Rx(u1) Rz(u2).
Vector turnedRay(const std::vector<double>& u, Point p) {
  // The angle of view spans the diagonal, and dividing by 360 instead of 180 takes half of it.
  // Here half the diagonal is 625 and tan 35° is about 0.700, so f is about 893 pixels.
  const double f =
      std::hypot(kWidth, kHeight) * 0.5 / std::tan(kAngleOfView * std::numbers::pi / 360);
  Vector v = {p.x - kWidth * 0.5, p.y - kHeight * 0.5, f};
  const double length = std::hypot(v[0], v[1], v[2]);
  for (double& component : v) component /= length;
  const auto rotate = [&](int i, int j, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), vi = v[i], vj = v[j];
    v[i] = c * vi - s * vj;
    v[j] = s * vi + c * vj;
  };
  // The rightmost factor of the product acts first, so the order of these calls matters. The index
  // order (2, 0) in the last one gives the turn about y its usual sign.
  rotate(0, 1, u[2]);
  rotate(1, 2, u[1]);
  rotate(2, 0, u[0]);
  return v;
}

// Indexed by type. The empty entry keeps the place of the restrained type, which has its own test,
// so that the rotation entry stays at its number. Steps follow the size of each unknown: 1e-4 for
// angles and matrix entries near 1, 1e-2 for pixels, 1e-7 for perspective.
const Objective kObjectives[] = {
    {{1e-4, 1e-2, 1e-2},
     [](const Mvec8Real& output) {
       const std::array<double, 9> t = inverseOf(output);
       return std::vector{std::atan2(t[3], t[0]), t[2], t[5]};
     },
     [](const std::vector<double>& a, Point p, const std::vector<double>& b, Point q) {
       const Point pa = turned(a, p), qb = turned(b, q);
       return std::pow(pa.x - qb.x, 2) + std::pow(pa.y - qb.y, 2);
     }},
    {{1e-4, 1e-4, 1e-2, 1e-2},
     [](const Mvec8Real& output) {
       const std::array<double, 9> t = inverseOf(output);
       return std::vector{t[0], t[3], t[2], t[5]};
     },
     [](const std::vector<double>& a, Point p, const std::vector<double>& b, Point q) {
       const auto carry = [](const std::vector<double>& u, Point r) {
         return Point{u[0] * r.x - u[1] * r.y + u[2], u[1] * r.x + u[0] * r.y + u[3]};
       };
       const Point pa = carry(a, p), qb = carry(b, q);
       return std::pow(pa.x - qb.x, 2) + std::pow(pa.y - qb.y, 2);
     }},
    {{1e-4, 1e-4, 1e-2, 1e-4, 1e-4, 1e-2, 1e-7, 1e-7},
     [](const Mvec8Real& output) {
       const std::array<double, 9> g = inverseOf(output);
       return std::vector(g.begin(), g.begin() + 8);
     },
     [](const std::vector<double>& g, Point p, const std::vector<double>& h, Point q) {
       const auto row = [](const std::vector<double>& m, int first, Point r) {
         // The vector holds eight entries, so the constant of the last row, which is 1, has to be
         // supplied here instead of being read.
         return (first < 6 ? m[first + 2] : 1.0) + m[first] * r.x + m[first + 1] * r.y;
       };
       const double w1 = row(g, 6, p), w2 = row(h, 6, q);
       return std::pow(row(g, 0, p) * w2 - row(h, 0, q) * w1, 2) +
              std::pow(row(g, 3, p) * w2 - row(h, 3, q) * w1, 2);
     }},
    {},
    {{1e-4, 1e-4, 1e-4},
     [](const Mvec8Real& output) {
       // The output angles lead from the base to the image, while turnedRay needs those that lead
       // back, hence the signs.
       return std::vector{-output.angle[0], -output.angle[1], -output.angle[2]};
     },
     [](const std::vector<double>& a, Point p, const std::vector<double>& b, Point q) {
       const Vector pa = turnedRay(a, p), qb = turnedRay(b, q);
       return std::pow(pa[0] - qb[0], 2) + std::pow(pa[1] - qb[1], 2) + std::pow(pa[2] - qb[2], 2);
     }},
};

// With noise the points do not agree, and only the gradient of the objective tells whether the
// iteration stopped at its minimum. It is taken by differences, from the correspondences
// themselves.
TEST(MILsm, NoisyPointsEndWhereTheObjectiveIsFlat) {
  TestArena arena;
  for (const int type :
       {RAV_MILSM_RIGID, RAV_MILSM_SIMILARITY, RAV_MILSM_HOMOGRAPHY, RAV_MILSM_ROTATION}) {
    Solver solver(arena, type, 3);
    Random random(type);
    std::vector<std::pair<Match, double>> matches;
    for (const auto& [a, b] : {std::pair{0, 1}, {2, 0}, {1, 2}}) {
      for (int i = 0; i < 15; ++i) {
        const Point base{random.real(0, kWidth), random.real(0, kHeight)};
        const Point p = map(trueMotion(type, a), base), exact = map(trueMotion(type, b), base);
        const Point q = {exact.x + 1.5 * random.normal(), exact.y + 1.5 * random.normal()};
        const double weight = random.real(1, 4);
        matches.push_back({{a, b, p, q}, weight});
        ASSERT_EQ(MILsm_addReal(&solver, a, p.x, p.y, b, q.x, q.y, weight), RAV_OK);
      }
    }
    ASSERT_EQ(solver.solve(), RAV_MILSM_SOLVED) << "type " << type;

    const Objective& objective = kObjectives[type];
    std::array<std::vector<double>, 3> unknowns;
    for (int k = 0; k < 3; ++k) unknowns[k] = objective.unknownsOf(solver.motion(k));
    const auto energyOf = [&](const std::array<std::vector<double>, 3>& u) {
      double energy = 0;
      for (const auto& [match, weight] : matches) {
        energy += weight * objective.squaredResidual(u[match.a], match.p, u[match.b], match.q);
      }
      return energy;
    };
    const double energy = energyOf(unknowns);
    // The base stays fixed. Moving its unknowns would change the energy without saying anything
    // about the solution.
    for (const int k : {1, 2}) {
      for (size_t t = 0; t < objective.steps.size(); ++t) {
        const double step = objective.steps[t];
        auto up = unknowns, down = unknowns;
        up[k][t] += step;
        down[k][t] -= step;
        // Slope over curvature gives the distance to the minimum, with its sign reversed. For an
        // energy of (u - 1)^2 at u = 0 and a step of 0.1, above is 0.81 and below 1.21, so the
        // result is -0.4 / 0.02 * 0.05 = -1.
        const double above = energyOf(up), below = energyOf(down);
        // The Newton step along this unknown that is left to take.
        const double left = (above - below) / (above + below - 2 * energy) * step / 2;
        EXPECT_LT(std::abs(left), 1e-3 * step) << "type " << type << ", image " << k << ", " << t;
      }
    }
  }
}

TEST(MILsm4, KeepsItsMotionOverAClearAndRefusesAScaleOfZero) {
  TestArena arena;
  Solver solver(arena, RAV_MILSM_SIMILARITY, 2);
  const auto* own = static_cast<MILsm4*>(solver.implementation);
  // Two points are enough for a similarity: the scale is 2 and the shift (3, 1), which in Q15 are
  // 65536, 98304 and 32768.
  for (const int x : {0, 8}) MILsm_add(&solver, 0, x, 0, 1, 2 * x + 3, 1, 1);
  solver.solve();
  MILsm_clear(&solver);
  Mvec6F32 affine;
  ASSERT_EQ(MILsm4_outputMvec(own, &affine, 1), RAV_OK);
  EXPECT_EQ(std::to_array(affine.m), (std::array{65536, 0, 98304, 0, 65536, 32768}));

  // Two different points of image 1 meet the same base point, so the best motion into the base
  // shrinks image 1 to that point. The solve succeeds, but such a motion has no inverse to output,
  // and the entry checked below keeps its earlier value.
  for (const int x : {0, 8}) MILsm_add(&solver, 0, 5, 5, 1, x, 0, 1);
  EXPECT_EQ(solver.solve(), RAV_MILSM_SOLVED);
  EXPECT_EQ(MILsm4_outputMvec(own, &affine, 1), RAV_FAILED);
  EXPECT_EQ(affine.m[0], 65536);
}

TEST(MILsm8R, TakesRaysAndMotionsRelativeToTheBaseAndGivesRotationMatrices) {
  TestArena arena;
  Solver solver(arena, RAV_MILSM_ROTATION, 2);
  auto* own = static_cast<MILsm8R*>(solver.implementation);
  const Mvec8Real turn = trueMotion(solver.type, 1);
  // The base gets the same turn as image 1, so relative to the base nothing is left but the
  // identity.
  for (const int k : {0, 1}) MILsm_setInitialMvecReal(&solver, &turn, k);
  solver.expectMotion(1, kIdentity);

  const double c = std::cos(0.2), s = std::sin(0.2);
  // Both matches describe a turn by 0.2 about y, and two rays in different directions are needed
  // to fix a rotation. The lengths 3 and 2 must not matter, and the second match names the images
  // in reverse.
  MILsm8R_addRealOnSphere(own, 0, 0, 0, 3, 1, s, 0, c, 1);
  MILsm8R_addRealOnSphere(own, 1, 2 * c, 0, -2 * s, 0, 1, 0, 0, 1);
  ASSERT_EQ(solver.solve(), RAV_MILSM_SOLVED);
  const Mvec8Real motion = solver.motion(1);
  EXPECT_NEAR(motion.angle[0], 0.2, 1e-12);

  const double expected[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  double rotation[9], unscaled[9];
  ASSERT_EQ(MILsm8R_outputRotationMatrix(own, rotation, 1), RAV_OK);
  ASSERT_EQ(MILsm8R_calcRotMat(own, unscaled, &motion), RAV_OK);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(rotation[i], expected[i], 1e-12);
    // This matrix is compared only up to a common factor, which the middle entry, expected to be
    // 1, divides out.
    EXPECT_NEAR(unscaled[i] / unscaled[4], expected[i], 1e-12);
  }
}

TEST(MILsm8RFixedPoint, SmallImagesAreSummedInIntegersAndOnlyFromQ15) {
  TestArena arena;
  Solver solver(arena);
  ASSERT_EQ(MILsm_init(&solver, RAV_MILSM_ROTATION_FIXED_POINT, 3), RAV_OK);
  MILsm_setCameraParam(&solver, 80, 60, kAngleOfView);
  EXPECT_EQ(MILsm_add(&solver, 0, 1, 1, 1, 1, 1, 1), RAV_INVALID_STATE);
  Random random;
  for (int i = 0; i < 60; ++i) {
    const Point base{random.real(0, 80), random.real(0, 60)};
    // The matches form a chain from 0 to 1 and from 1 to 2, so image 2 meets the base only through
    // image 1.
    const int a = i % 2, b = a + 1;
    const Point p = map(trueMotion(solver.type, a, 80, 60), base);
    const Point q = map(trueMotion(solver.type, b, 80, 60), base);
    MILsm_addF32(&solver, b, q15(q.x), q15(q.y), a, q15(p.x), q15(p.y), q15(1));
  }
  ASSERT_EQ(solver.solve(), RAV_MILSM_SOLVED);
  // The rays are not normalised, which costs accuracy.
  const Point p = map(solver.motion(2), {20, 20});
  const Point q = map(trueMotion(solver.type, 2, 80, 60), {20, 20});
  EXPECT_LT(std::hypot(p.x - q.x, p.y - q.y), 0.5);

  MILsm_setCameraParam(&solver, 80, 60, 90);  // f = 50
  // The point (42, 27) lies at (2, -3) from the centre, so its ray is (2, -3, 50). With a weight
  // of 0.5 each product is added 64 times over: 2 * 2 gives 256 and 50 * 50 gives 160000. The
  // first sum starts at 1 to show that the call adds and does not overwrite.
  int32_t sums[6] = {1, 0, 0, 0, 0, 0};
  MILsm8RFixedPoint_accumDiagF32(static_cast<MILsm8RFixedPoint*>(solver.implementation), sums,
                                 q15(42), q15(27), q15(0.5));
  EXPECT_EQ(std::to_array(sums), (std::array{257, -384, 6400, 576, -9600, 160000}));

  // Whole pixels were refused at 80 by 60. After a size of 60 by 81 they are accepted, and going
  // back to a small image does not undo that.
  MILsm_setCameraParam(&solver, 60, 81, 90);
  MILsm_setCameraParam(&solver, 60, 60, 90);
  EXPECT_EQ(MILsm_add(&solver, 0, 1, 1, 1, 1, 1, 1), RAV_OK);
}

TEST(MILsm8RFixedPoint, IntegerStepsAreExactToTheBit) {
  TestArena arena;
  Solver solver(arena);
  ASSERT_EQ(MILsm_init(&solver, RAV_MILSM_ROTATION_FIXED_POINT, 3), RAV_OK);
  MILsm_setCameraParam(&solver, 80, 60, 90);
  for (int i = 0; i < 12; ++i) {
    const int32_t x = q15(i * 37 % 80), y = q15(i * 23 % 60);
    // Everything here is integer arithmetic: a slight turn and scaling through the eighths, then a
    // shift of about 1.5 and 2.7 pixels, with weights from 0.25 to 0.59.
    MILsm_addF32(&solver, i % 2, x, y, i % 2 + 1, x + y / 8 + 50000, y - x / 8 + 90000,
                 8192 + 1024 * i);
  }
  // The number of steps is part of the expected values, since these are the angles after exactly
  // three steps. Calling solve() would take six.
  for (int step = 0; step < 3; ++step) ASSERT_EQ(MILsm_solve(&solver), RAV_OK);
  // Hexadecimal literals state the doubles exactly, so even a changed rounding or order of
  // operations shows up.
  EXPECT_EQ(std::to_array(solver.motion(1).angle),
            (std::array{0x1.57e1625415544p-4, 0x1.5f55835caa5b1p-5, -0x1.e3f475fae29a1p-4}));
  EXPECT_EQ(std::to_array(solver.motion(2).angle),
            (std::array{0x1.54938cef1f244p-3, 0x1.7d365f840bc11p-4, -0x1.d8eeb0da09b86p-3}));
}

// Whole pixels make every moment exact but for its last rounding, so the fit against the base,
// which is linear, is fixed to the bit by its normal equations.
TEST(MILsm8, AgainstTheBaseTheFitIsExactToTheBit) {
  // The moments, as products of the point (X, Y) of the further image and (U, V) of the base.
  constexpr const char* kMoments[36] = {
      "",    "X",   "Y",   "U",    "V",    "XX",   "XY",   "YY",   "UU",   "VV",   "UV",   "XU",
      "XV",  "YU",  "YV",  "XXU",  "XXV",  "XYU",  "XYV",  "YYU",  "YYV",  "XUU",  "XVV",  "XUV",
      "YUU", "YVV", "YUV", "XXUU", "XXVV", "XXUV", "XYUU", "XYVV", "XYUV", "YYUU", "YYVV", "YYUV"};
  TestArena arena;
  MILsm8 solver;
  ASSERT_EQ(construct_MILsm8(&solver, arena), RAV_OK);
  ASSERT_EQ(MILsm8_init(&solver, 2), RAV_OK);
  const Mvec8Real truth = trueMotion(RAV_MILSM_HOMOGRAPHY, 1);
  double m[36] = {};
  Random random;
  for (int i = 0; i < 40; ++i) {
    // Large enough that the products of four coordinates round, small enough for 32-bit terms.
    const int64_t u = random.between(0, 20000), v = random.between(0, 15000);
    const Point p = map(truth, {double(u), double(v)});
    const int64_t x = std::lround(p.x) + random.between(-3, 3), y = std::lround(p.y);
    const int64_t w = random.between(1, 2);
    ASSERT_EQ(MILsm8_add(&solver, 0, int32_t(u), int32_t(v), 1, int32_t(x), int32_t(y), int32_t(w)),
              RAV_OK);
    for (int k = 0; k < 36; ++k) {
      int64_t term = w;
      // Each letter multiplies one coordinate in, so "XXU" gives w * x * x * u. The product fits
      // 64 bits exactly and is rounded once, when it becomes a double.
      for (const char* c = kMoments[k]; *c; ++c) {
        term *= *c == 'X' ? x : *c == 'Y' ? y : *c == 'U' ? u : v;
      }
      m[k] += double(term);
    }
  }
  ASSERT_EQ(MILsm8_solve(&solver), RAV_OK);
  int32_t code = -1;
  MILsm8_getFailureCode(&solver, &code);
  EXPECT_EQ(code, RAV_MILSM_SOLVED);

  // clang-format off
  double n[8][8] = {
      {m[5], m[6], m[1], 0, 0, 0, -m[15], -m[17]},
      {0, m[7], m[2], 0, 0, 0, -m[17], -m[19]},
      {0, 0, m[0], 0, 0, 0, -m[11], -m[13]},
      {0, 0, 0, m[5], m[6], m[1], -m[16], -m[18]},
      {0, 0, 0, 0, m[7], m[2], -m[18], -m[20]},
      {0, 0, 0, 0, 0, m[0], -m[12], -m[14]},
      {0, 0, 0, 0, 0, 0, m[27] + m[28], m[30] + m[31]},
      {0, 0, 0, 0, 0, 0, 0, m[33] + m[34]}};
  // Starts as the right-hand side and ends as the solution. A match has the residual h0 X + h1 Y +
  // h2 - U (1 + h6 X + h7 Y), and a second one with h3 to h5 and V. Row 0 therefore gets XU, and
  // row 6 gets -XUU - XVV.
  double h[8] = {m[11], m[13], m[3], m[12], m[14], m[4], -m[21] - m[22], -m[24] - m[25]};
  // clang-format on
  double l[8][8] = {};
  // Cholesky factorisation, which reads only the upper triangle of `n`. The products are
  // subtracted one at a time, since summing them first would round differently and break the exact
  // comparison.
  for (int i = 0; i < 8; ++i) {
    double d = n[i][i];
    for (int j = 0; j < i; ++j) {
      double entry = n[j][i];
      for (int k = 0; k < j; ++k) entry -= l[i][k] * l[j][k];
      l[i][j] = entry / l[j][j];
      d -= l[i][j] * l[i][j];
    }
    ASSERT_GE(d, 1e-8);
    l[i][i] = RawDouble_sqrt(d);
  }
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < i; ++k) h[i] -= l[i][k] * h[k];
    h[i] /= l[i][i];
  }
  // Back substitution with the transposed factor, hence l[k][i]. It runs downwards because each
  // unknown needs the ones after it.
  for (int i = 7; i >= 0; --i) {
    for (int k = i + 1; k < 8; ++k) h[i] -= l[k][i] * h[k];
    h[i] /= l[i][i];
  }
  // `h` carries the image into the base, but the output goes the other way, so the matrix is
  // inverted through its cofactors. Dividing by `det`, the last cofactor, brings the last entry to
  // 1 except for rounding, which is why it is written as det * r and not as 1.
  const double det = h[0] * h[4] - h[1] * h[3], r = 1 / det;
  const std::array expected = {r * (h[4] - h[5] * h[7]),
                               r * (h[2] * h[7] - h[1]),
                               r * (h[1] * h[5] - h[2] * h[4]),
                               r * (h[5] * h[6] - h[3]),
                               r * (h[0] - h[2] * h[6]),
                               r * (h[2] * h[3] - h[0] * h[5]),
                               r * (h[3] * h[7] - h[4] * h[6]),
                               r * (h[1] * h[6] - h[0] * h[7]),
                               det * r};
  Mvec8Real motion{};
  ASSERT_EQ(MILsm8_outputMvecReal(&solver, &motion, 1), RAV_OK);
  EXPECT_EQ(std::to_array(motion.m), expected);
  // The x coordinates were disturbed by up to 3 pixels, so the fit can only come near the true
  // motion.
  for (const Point corner : {Point{0, 0}, {20000, 0}, {0, 15000}, {20000, 15000}}) {
    const Point p = map(motion, corner), q = map(truth, corner);
    EXPECT_LT(std::hypot(p.x - q.x, p.y - q.y), 3);
  }
  destruct_MILsm8(&solver);
}

}  // namespace
}  // namespace qf::test
