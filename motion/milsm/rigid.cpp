// MILsm3R and MILsm4: motions that keep shapes, without and with a change of scale.
#include "motion/milsm/solver.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/motion/milsm_rigid.h"

namespace qf::milsm {
namespace {

/// Carries (x, y) into the base as (a x - b y + c, b x + a y + d).
using Similarity = std::array<double, 4>;

/// Weighted sums over the points of one image.
struct PointSums {
  double squares = 0;
  double x = 0;
  double y = 0;

  template <class Number>
  void add(const Sighting<Number>& p, Number weight) {
    squares += real((p.x * p.x + p.y * p.y) * weight);
    x += real(p.x * weight);
    y += real(p.y * weight);
  }
};

/// The model supplies `similarityOf` an image.
template <class Model, class Record, class Image, class Pair>
struct SimilaritySolver : Solver<Model, Record, Image, Pair> {
  using Base = Solver<Model, Record, Image, Pair>;

  /// The terms of whole pixels are formed in integers.
  static Status add(Record& r, Sighting<Wrapping> a, Sighting<Wrapping> b, Wrapping weight) {
    return Base::addPair(r, a, b, weight);
  }

  static Status outputMvecReal(const Record& r, Mvec8Real& motion, int k) {
    RETURN_IF_FAILED(Base::checkImage(r, k));
    if (k == 0) {
      setMatrix(motion, kIdentity3);
      return RAV_OK;
    }
    constexpr double kMinSquaredScale = 1e-8;
    const auto [a, b, c, d] = Model::similarityOf(Base::image(r, k));
    const double squaredScale = a * a + b * b;
    if (squaredScale < kMinSquaredScale) return RAV_FAILED;
    const double u = a * (1 / squaredScale), v = b * (1 / squaredScale);
    setMatrix(motion, {u, v, d * -v - c * u, -v, u, c * v - d * u, 0, 0, 1});
    return RAV_OK;
  }

  static Status outputMvec8(const Record& r, Mvec8F32& motion, int k) {
    Mvec8F32_setIdentity(&motion);
    return Base::outputMvec(r, motion, k);
  }

  static Status outputAffine(const Record& r, Mvec6F32& motion, int k) {
    Mvec8F32 full{};
    RETURN_IF_FAILED(Base::outputMvec(r, full, k));
    std::copy_n(full.m, std::size(motion.m), motion.m);
    return RAV_OK;
  }
};

struct RigidImage {
  /// The angle and the shift that carry the image into the base.
  std::array<double, 3> parameters{};
};

/// Weighted sums over matching points; index 0 is the lower image.
struct RigidPair {
  double weight = 0;
  double sum[2][2] = {};      ///< By image and axis.
  double squares[2][2] = {};  ///< By image and axis.
  double product[2][2] = {};  ///< By the axis in the lower and in the higher image.
};

struct Rigid : SimilaritySolver<Rigid, MILsm3R, RigidImage, RigidPair> {
  static constexpr int kUnknowns = 3;

  template <class Number>
  static void accumulate(MILsm3R& r, Sighting<Number> a, Sighting<Number> b, Number weight) {
    RigidPair& sums = pair(r, a.image, b.image);
    const Number point[2][2] = {{a.x, a.y}, {b.x, b.y}};
    sums.weight += real(weight);
    for (int i = 0; i < 2; ++i) {
      for (int j = 0; j < 2; ++j) {
        sums.sum[i][j] += real(point[i][j] * weight);
        sums.squares[i][j] += real(point[i][j] * weight * point[i][j]);
        sums.product[i][j] += real(point[0][i] * weight * point[1][j]);
      }
    }
  }

  static Similarity similarityOf(const RigidImage& own) {
    const auto [angle, x, y] = own.parameters;
    return {RawDouble_cos(angle), RawDouble_sin(angle), x, y};
  }

  /// One image of a pair at its current motion.
  struct Side {
    int first;  ///< Its first unknown; negative for the base.
    double cosine, sine, shiftX, shiftY;
    PointSums turned;  ///< Rotated, but not shifted.
  };

  static Side sideOf(const MILsm3R& r, int k, const RigidPair& sums, int index) {
    const auto [c, s, shiftX, shiftY] = k == 0 ? Similarity{1, 0, 0, 0} : similarityOf(image(r, k));
    const auto [x, y] = sums.sum[index];
    const double squares = sums.squares[index][0] + sums.squares[index][1];
    return {firstUnknown(k), c, s, shiftX, shiftY, {squares, c * x - s * y, s * x + c * y}};
  }

  /// `cross` sums the cross products of the rotated points, `own` first.
  static void addSide(const NormalEquations& h, const Side& own, const Side& other, double weight,
                      double cross) {
    const int angle = own.first, x = angle + 1, y = angle + 2;
    const PointSums& u = own.turned;
    h(angle, angle) += u.squares;
    h(angle, x) -= u.y;
    h(angle, y) += u.x;
    h(x, x) += weight;
    h(y, y) += weight;

    const double dx = own.shiftX - other.shiftX, dy = own.shiftY - other.shiftY;
    h.rhs(angle) += cross - (u.x * dy - u.y * dx);
    h.rhs(x) -= u.x - other.turned.x + weight * dx;
    h.rhs(y) -= u.y - other.turned.y + weight * dy;
  }

  static void addTerms(const MILsm3R& r, const NormalEquations& h, int lower, int higher) {
    const RigidPair& sums = pair(r, lower, higher);
    const Side a = sideOf(r, lower, sums, 0), b = sideOf(r, higher, sums, 1);
    const double dot = sums.product[0][0] + sums.product[1][1];
    const double cross = sums.product[0][1] - sums.product[1][0];
    // Of the angle from a to b.
    const double cosine = a.cosine * b.cosine + a.sine * b.sine;
    const double sine = a.cosine * b.sine - a.sine * b.cosine;
    const double turnedCross = cosine * cross + sine * dot;

    addSide(h, b, a, sums.weight, -turnedCross);
    if (lower == 0) return;
    addSide(h, a, b, sums.weight, turnedCross);
    h(a.first, b.first) = sine * cross - cosine * dot;
    h(a.first, b.first + 1) = a.turned.y;
    h(a.first, b.first + 2) = -a.turned.x;
    h(a.first + 1, b.first) = b.turned.y;
    h(a.first + 2, b.first) = -b.turned.x;
    h(a.first + 1, b.first + 1) = h(a.first + 2, b.first + 2) = -sums.weight;
  }

  static int32_t iterate(MILsm3R& r, const NormalEquations& equations) {
    for (int a = 0; a < r.sums.imageNum; ++a) {
      for (int b = a + 1; b < r.sums.imageNum; ++b) addTerms(r, equations, a, b);
    }
    return equations.solveLdlt(kNegligible) ? takeStep(r, equations) : RAV_MILSM_SMALL_PIVOT;
  }

  static Status solve(MILsm3R& r) {
    for (int k = 1; k < r.sums.imageNum; ++k) image(r, k) = {};
    return SimilaritySolver::solve(r);
  }
};

struct ScaledImage {
  Similarity parameters = {1, 0, 0, 0};
  /// Over all of the image's points.
  PointSums own;
  double weight = 0;
};

/// Weighted sums over matching points.
struct ScaledPair {
  PointSums lower;
  PointSums higher;
  double dot = 0;
  double cross = 0;  ///< The higher image's point first.
  double weight = 0;
};

struct Scaled : SimilaritySolver<Scaled, MILsm4, ScaledImage, ScaledPair> {
  static constexpr int kUnknowns = 4;

  template <class Number>
  static void accumulate(MILsm4& r, Sighting<Number> a, Sighting<Number> b, Number weight) {
    for (const Sighting<Number>& seen : {a, b}) {
      image(r, seen.image).own.add(seen, weight);
      image(r, seen.image).weight += real(weight);
    }
    ScaledPair& sums = pair(r, a.image, b.image);
    sums.lower.add(a, weight);
    sums.higher.add(b, weight);
    sums.dot += real((a.x * b.x + a.y * b.y) * weight);
    sums.cross += real((b.x * a.y - a.x * b.y) * weight);
    sums.weight += real(weight);
  }

  static Similarity similarityOf(const ScaledImage& own) { return own.parameters; }

  /// The products of the derivatives of image a's points with those of image b's, times `sign`.
  static void setBlock(const NormalEquations& h, int a, int b, const ScaledPair& s, double sign) {
    const double block[4][4] = {{s.dot, s.cross, s.lower.x, s.lower.y},
                                {-s.cross, s.dot, -s.lower.y, s.lower.x},
                                {s.higher.x, -s.higher.y, s.weight, 0},
                                {s.higher.y, s.higher.x, 0, s.weight}};
    for (int i = 0; i < kUnknowns; ++i) {
      for (int j = 0; j < kUnknowns; ++j) {
        h(firstUnknown(a) + i, firstUnknown(b) + j) = sign * block[i][j];
      }
    }
  }

  static int32_t iterate(MILsm4& r, const NormalEquations& equations) {
    for (int a = 1; a < r.sums.imageNum; ++a) {
      const PointSums& own = image(r, a).own;
      setBlock(equations, a, a, {own, own, own.squares, 0, image(r, a).weight}, 1);
      for (int b = a + 1; b < r.sums.imageNum; ++b) setBlock(equations, a, b, pair(r, a, b), -1);

      const ScaledPair& base = pair(r, 0, a);
      int row = firstUnknown(a);
      for (const double sum : {base.dot, base.cross, base.lower.x, base.lower.y}) {
        equations.rhs(row++) = sum;
      }
    }
    return equations.solveLdlt(kNegligible) ? takeSolution(r, equations) : RAV_MILSM_SMALL_PIVOT;
  }

  static Status clear(MILsm4& r) {
    for (int b = 0; b < r.sums.imageNum; ++b) {
      image(r, b) = {image(r, b).parameters, {}, 0};
      for (int a = 0; a < b; ++a) pair(r, a, b) = {};
    }
    return ready(r) ? RAV_OK : RAV_INVALID_STATE;
  }

  static Status clearBlock(MILsm4& /*r*/, int /*a*/, int /*b*/) { return RAV_UNSUPPORTED; }
};

}  // namespace
}  // namespace qf::milsm

using namespace qf::milsm;

#define DEFINE_SIMILARITY_SOLVER(T, Model)                          \
  MILSM_DEFINE_COMMON(T, Model)                                     \
  MILSM_DEFINE_OUTPUT(T, outputMvec, Mvec6F32, Model::outputAffine) \
  MILSM_DEFINE_OUTPUT(T, outputMvec8, Mvec8F32, Model::outputMvec8) \
  MILSM_DEFINE_OUTPUT(T, outputMvec8Real, Mvec8Real, Model::outputMvecReal)

DEFINE_SIMILARITY_SOLVER(MILsm3R, Rigid)
DEFINE_SIMILARITY_SOLVER(MILsm4, Scaled)
MILSM_DEFINE_IGNORED_SETTER(MILsm3R, setInitialMvec, Mvec8F32)
MILSM_DEFINE_IGNORED_SETTER(MILsm3R, setInitialMvecReal, Mvec8Real)
