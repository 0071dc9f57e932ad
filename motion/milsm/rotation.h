// What the two solvers for a turning camera share. Their residual is the chord between two matching
// viewing rays, once both are turned into the frame of the base.
#pragma once

#include <numeric>

#include "motion/milsm/solver.h"
#include "motion/mvec/camera.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/motion/milsm_rotation.h"

namespace qf::milsm {

/// The axes that an image's own moments multiply: XX, XY, XZ, YY, YZ, ZZ.
constexpr int kOwnAxes[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};

template <class Number>
struct Ray {
  int32_t image;
  std::array<Number, 3> v;
};

/// A rotation matrix, and its derivatives by the three angles.
template <class Number>
struct Pose {
  std::array<Number, 9> rotation;
  std::array<std::array<Number, 9>, 3> derivative;
};

template <class Number>
struct RotationImage {
  /// The three angles.
  std::array<double, 3> parameters{};
  /// Over all of the image's rays.
  std::array<double, 6> moments{};
  /// Holds only during an iteration.
  Pose<Number> pose{};
};

struct RotationPair {
  bool linked = false;
  /// Row-major; the rows are the axes of the lower image's ray.
  std::array<double, 9> moments{};
};

/// X^T Y, with `multiply` for the products of entries.
template <class Number, class Multiply>
std::array<Number, 9> transposedProduct(const std::array<Number, 9>& x,
                                        const std::array<Number, 9>& y, Multiply multiply) {
  std::array<Number, 9> result{};
  for (int i = 0; i < 9; ++i) {
    for (int row = 0; row < 9; row += 3) result[i] += multiply(x[row + i / 3], y[row + i % 3]);
  }
  return result;
}

/// The coefficients of an image's own moments in the sum of v^T A v.
template <class Number>
std::array<Number, 6> foldedAboutDiagonal(const std::array<Number, 9>& a) {
  return {a[0], a[1] + a[3], a[2] + a[6], a[4], a[5] + a[7], a[8]};
}

/// The model supplies `poseOf` three angles, `cross(X, Y)` as X^T Y, `ownSquare(X)` as X^T X
/// folded, and `kCrossUnit`, the factor from an entry of a pose to the unit of those two.
template <class Model, class Record, class Image, class Pair>
struct RotationSolver : Solver<Model, Record, Image, Pair> {
  using Base = Solver<Model, Record, Image, Pair>;
  using Base::firstUnknown, Base::image, Base::pair;

  static constexpr int kMinImages = 2;
  static constexpr int kUnknowns = 3;

  static Status construct(Record& r, Env* env) {
    Base::construct(r, env);
    r.camera = {.width = 0, .height = 0, .angleOfView = 0, .f = 250, .cx = 160, .cy = 160};
    return RAV_OK;
  }

  static Status setCameraParam(Record& r, int32_t width, int32_t height, double angleOfView) {
    const auto [f, cx, cy] = Camera::of(width, height, angleOfView);
    r.camera = {width, height, angleOfView, f, cx, cy};
    return RAV_OK;
  }

  static Status copy(Record& dst, const Record& src) {
    return dst.sums.imageNum == src.sums.imageNum ? Base::copy(dst, src) : RAV_INVALID_STATE;
  }

  static Status clearBlock(Record& /*r*/, int /*a*/, int /*b*/) { return RAV_UNSUPPORTED; }

  static Status addReal(Record& r, Sighting<double> a, Sighting<double> b, double weight) {
    const MILsmCamera& c = r.camera;
    return Base::addPair(r, Ray<double>{a.image, {a.x - c.cx, a.y - c.cy, c.f}},
                         Ray<double>{b.image, {b.x - c.cx, b.y - c.cy, c.f}}, weight);
  }

  static void accumulate(Record& r, Ray<double> a, Ray<double> b, double weight) {
    for (Ray<double>* ray : {&a, &b}) {
      std::array<double, 3>& v = ray->v;
      const double length = RawDouble_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      for (double& component : v) component /= length;
      for (int i = 0; i < 6; ++i) {
        image(r, ray->image).moments[i] += weight * v[kOwnAxes[i][0]] * v[kOwnAxes[i][1]];
      }
    }
    Pair& sums = pair(r, a.image, b.image);
    sums.linked = true;
    for (int i = 0; i < 9; ++i) sums.moments[i] += weight * a.v[i / 3] * b.v[i % 3];
  }

  /// Leaves the Gauss-Newton step in the right-hand side, and gives a failure code.
  static int32_t findStep(Record& r, const NormalEquations& equations, double damping) {
    const int count = r.sums.imageNum;
    for (int k = 1; k < count; ++k) {
      image(r, k).pose = Model::poseOf(image(r, k).parameters);
      setImageTerms(r, equations, k);
    }
    for (int a = 1; a < count; ++a) {
      for (int b = a + 1; b < count; ++b) {
        if (pair(r, a, b).linked) addPairTerms(r, equations, a, b);
      }
    }
    if (count == 2) {
      constexpr double kMinDeterminant = 1e-8;
      return equations.solveThree(kMinDeterminant) ? RAV_MILSM_SOLVED : RAV_MILSM_SINGULAR;
    }
    for (int i = 0; i < equations.size; ++i) equations(i, i) += damping;
    return equations.solveLdlt(kNegligible) ? RAV_MILSM_SOLVED : RAV_MILSM_SMALL_PIVOT;
  }

  /// The model supplies `motionOf` three angles.
  static Status outputMvecReal(const Record& r, Mvec8Real& motion, int k) {
    RETURN_IF_FAILED(Base::checkImage(r, k));
    if (k == 0) return Mvec8Real_setIdentity(&motion);
    const std::array<double, 3>& angles = image(r, k).parameters;
    motion = Model::motionOf(r, angles);
    for (int i = 0; i < 3; ++i) motion.angle[i] = -angles[i];
    return RAV_OK;
  }

  static Mvec8Real rotatedBy(const Record& r, const std::array<double, 3>& angles, int32_t order) {
    Mvec8Real motion{};
    Mvec8Real_setRotationAngle(&motion, angles[0], angles[1], angles[2], r.camera.width,
                               r.camera.height, r.camera.angleOfView, order);
    return motion;
  }

  static Status estimateAngles(const Record& r, const Mvec8Real& motion,
                               std::array<double, 3>& angles) {
    return Mvec8Real_estimateRotationAngle(&angles[0], &angles[1], &angles[2], &motion,
                                           r.camera.width, r.camera.height, r.camera.angleOfView);
  }

 private:
  static double weigh(const auto& moments, const auto& coefficients) {
    return std::inner_product(moments.begin(), moments.end(), coefficients.begin(), 0.0);
  }

  static void setImageTerms(const Record& r, const NormalEquations& equations, int k) {
    const Image& own = image(r, k);
    const auto& d = own.pose.derivative;
    const int first = firstUnknown(k);
    for (int i = 0; i < 3; ++i) {
      equations(first + i, first + i) = weigh(own.moments, Model::ownSquare(d[i]));
      for (int j = i + 1; j < 3; ++j) {
        equations(first + i, first + j) =
            weigh(own.moments, foldedAboutDiagonal(Model::cross(d[i], d[j])));
      }
      equations.rhs(first + i) =
          Model::kCrossUnit * weigh(pair(r, 0, k).moments, d[i]) -
          weigh(own.moments, foldedAboutDiagonal(Model::cross(d[i], own.pose.rotation)));
    }
  }

  static void addPairTerms(const Record& r, const NormalEquations& equations, int a, int b) {
    const auto sumWith = [&](const auto& x, const auto& y) {
      return weigh(pair(r, a, b).moments, Model::cross(x, y));
    };
    const auto& p = image(r, a).pose;
    const auto& q = image(r, b).pose;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        equations(firstUnknown(a) + i, firstUnknown(b) + j) =
            -sumWith(p.derivative[i], q.derivative[j]);
      }
      equations.rhs(firstUnknown(a) + i) += sumWith(p.derivative[i], q.rotation);
      equations.rhs(firstUnknown(b) + i) += sumWith(p.rotation, q.derivative[i]);
    }
  }
};

}  // namespace qf::milsm

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are types.

#define MILSM_DEFINE_ROTATION_SOLVER(T, Model)                                                 \
  MILSM_DEFINE_COMMON(T, Model)                                                                \
  MILSM_DEFINE_OUTPUT(T, outputMvec, Mvec8F32, Model::outputMvec)                              \
  MILSM_DEFINE_OUTPUT(T, outputMvecReal, Mvec8Real, Model::outputMvecReal)                     \
  MILSM_DEFINE_IGNORED_SETTER(T, setInitialMvec, Mvec8F32)                                     \
  MILSM_DEFINE_SETTER(T, setInitialMvecReal, Mvec8Real, Model::setInitialMvecReal)             \
  RavStatus T##_setCameraParam(T* solver, int32_t width, int32_t height, double angleOfView) { \
    if (!solver) return RAV_INVALID_ARGUMENT;                                                  \
    return Model::setCameraParam(*solver, width, height, angleOfView);                         \
  }                                                                                            \
  RavStatus T##_calcRotMat(const T* solver, double rotation[9], const Mvec8Real* motion) {     \
    if (!solver || !rotation || !motion) return RAV_INVALID_ARGUMENT;                          \
    const qf::Camera camera{solver->camera.f, solver->camera.cx, solver->camera.cy};           \
    std::ranges::copy(camera.rotationOf(qf::matrixOf(*motion)), rotation);                     \
    return RAV_OK;                                                                             \
  }

// NOLINTEND(bugprone-macro-parentheses)
