// MILsm8 and MILsm8St: a homography per image, plain and restrained.
#include "motion/milsm/homography_terms.h"
#include "motion/milsm/solver.h"
#include "quietframe/motion/milsm_homography.h"

namespace qf::milsm {
namespace {

// The limit handed to both factorisations; when one reports failure, the iteration ends with
// RAV_MILSM_SMALL_PIVOT.
constexpr double kMinPivot = 1e-8;

struct PlainImage {
  /// Carries the image into the base. The last entry stays 1.
  Matrix3 parameters = kIdentity3;
};

struct RestrainedImage {
  Matrix3 parameters = kIdentity3;
  // Where the restraint pulls the parameters. It starts at the identity and moves when an initial
  // motion is set.
  Matrix3 centre = kIdentity3;
  // How far each unknown may stray from its centre before the restraint bites. The third and sixth
  // entries are shifts, and 1e10 leaves them practically free; the last two, the perspective
  // terms, are held tightly.
  std::array<double, kHomographyUnknowns> width = {1, 1, 1e10, 1, 1, 1e10, 0.001, 0.001};
};

/// The model supplies `restrain`, which adds what it needs to the terms of a pair.
template <class Model, class Record, class Image>
struct HomographySolver : Solver<Model, Record, Image, HomographyMoments> {
  using Base = Solver<Model, Record, Image, HomographyMoments>;
  using Base::checkImage, Base::firstUnknown, Base::image, Base::pair;

  static constexpr int kUnknowns = kHomographyUnknowns;

  /// One image of a pair, and the pair's energy as a function of that image's parameters.
  struct Side {
    int image;
    HomographyTerms terms;
  };

  /// P is the point of the first image that has unknowns.
  static void accumulate(Record& r, Sighting<double> a, Sighting<double> b, double weight) {
    // The pair is looked up before the swap, while the images are still in the order in which they
    // came.
    HomographyMoments& moments = pair(r, a.image, b.image);
    // The base has no unknowns, so its point becomes Q. With (3, 4) in image 0 and (5, 6) in image
    // 2, P is (5, 6) and Q is (3, 4), which is what `assemble` expects when it passes the identity
    // as h.
    if (a.image == 0) std::swap(a, b);
    moments.add(a.x, a.y, b.x, b.y, weight);
  }

  // Adds one image's diagonal block, upper triangle only, and the negated gradient, so that
  // solving yields a descent step. The terms have nine entries, but the last parameter is fixed at
  // 1, so its row and column are left out.
  static void addSide(const NormalEquations& equations, const Side& side) {
    const int first = firstUnknown(side.image);
    for (int k = 0; k < kUnknowns; ++k) {
      equations.rhs(first + k) -= side.terms.gradient[k];
      for (int l = k; l < kUnknowns; ++l) {
        equations(first + k, first + l) += side.terms.gaussNewton[k][l];
      }
    }
  }

  static void addFurtherPair(const Record& r, const NormalEquations& equations, int a, int b) {
    const HomographyMoments& moments = pair(r, a, b);
    const Matrix3& g = image(r, a).parameters;
    const Matrix3& h = image(r, b).parameters;
    // Each side sees itself as g, hence the exchanged moments for b. Swapping the roles only flips
    // the signs of the residuals, so both sides carry the same energy.
    const std::array sides = {Side{a, termsOf(moments, g, h)},
                              Side{b, termsOf(moments.exchanged(), h, g)}};
    for (const Side& side : sides) addSide(equations, side);

    // Since a < b, this block lies wholly above the diagonal. It is therefore filled in full,
    // unlike the blocks of `addSide`.
    const Block9 coupling = couplingOf(moments, g, h);
    for (int k = 0; k < kUnknowns; ++k) {
      for (int l = 0; l < kUnknowns; ++l) {
        equations(firstUnknown(a) + k, firstUnknown(b) + l) += coupling[k][l];
      }
    }
    Model::restrain(r, equations, sides);
  }

  /// The equations for a step from the current parameters.
  static void assemble(const Record& r, const NormalEquations& equations) {
    for (int a = 1; a < r.sums.imageNum; ++a) {
      // The base is the identity and contributes no unknowns, so a pair with it needs one side and
      // no coupling.
      const Side side{a, termsOf(pair(r, 0, a), image(r, a).parameters, kIdentity3)};
      addSide(equations, side);
      Model::restrain(r, equations, {&side, 1});
      for (int b = a + 1; b < r.sums.imageNum; ++b) addFurtherPair(r, equations, a, b);
    }
  }

  static Status outputMvecReal(const Record& r, Mvec8Real& motion, int k) {
    RETURN_IF_FAILED(checkImage(r, k));
    motion = {};
    // The parameters lead from the image to the base, while the motion handed out leads the other
    // way. A matrix without an inverse yields the identity instead of an error.
    setMatrix(motion, inverseEndingIn(1, image(r, k).parameters).value_or(kIdentity3));
    return RAV_OK;
  }

  static Status setInitialMvecReal(Record& r, const Mvec8Real& motion, int k) {
    RETURN_IF_FAILED(checkImage(r, k, 1));
    Matrix3 forward = matrixOf(motion);
    forward[8] = 1;
    // If the motion cannot be inverted, the current parameters stay and the call still succeeds.
    // Only eight entries are copied, which keeps the last one at 1.
    if (const std::optional<Matrix3> inverse = inverseEndingIn(1, forward)) {
      std::copy_n(inverse->begin(), kUnknowns, image(r, k).parameters.begin());
    }
    return RAV_OK;
  }

  static Status setInitialMvec(Record& r, const Mvec8F32& motion, int k) {
    // Goes through Model so that the restrained solver's own version runs and moves the centre
    // too.
    return Model::setInitialMvecReal(r, realFromQ15(motion), k);
  }
};

struct Plain : HomographySolver<Plain, MILsm8, PlainImage> {
  static void restrain(const MILsm8& /*r*/, const NormalEquations& /*equations*/,
                       std::span<const Side> /*sides*/) {}

  static int32_t iterate(MILsm8& r, const NormalEquations& equations) {
    // Against the base alone the residuals are linear: a step from all zeros is the solution.
    const bool linear = r.sums.imageNum == 2;
    if (linear) {
      // With g all zeros but its last entry, the gradient is the last column of the Gauss-Newton
      // block, and solving gives the eight entries themselves, whatever the current parameters
      // are.
      addSide(equations, {1, termsOf(pair(r, 0, 1), {0, 0, 0, 0, 0, 0, 0, 0, 1}, kIdentity3)});
    } else {
      assemble(r, equations);
    }
    if (!equations.solveCholesky(kMinPivot)) return RAV_MILSM_SMALL_PIVOT;
    // The right-hand side holds different things in the two cases: finished parameters in the
    // linear one, otherwise a change to the current parameters.
    return linear ? takeSolution(r, equations) : takeStep(r, equations);
  }
};

struct Restrained : HomographySolver<Restrained, MILsm8St, RestrainedImage> {
  /// Turns a pair's terms into those of its energy times exp(sum of ((p - centre) / width)^2),
  /// divided by that factor.
  static void restrain(const MILsm8St& r, const NormalEquations& equations,
                       std::span<const Side> sides) {
    struct Unknown {
      int index;
      double gradient;  ///< Of the energy.
      double pull;      ///< The gradient of the exponent.
    };
    // Room for the two sides of a pair, eight unknowns each.
    std::array<Unknown, 2 * size_t{kUnknowns}> unknowns;
    int count = 0;
    const double energy = sides.front().terms.energy;
    for (const Side& side : sides) {
      const RestrainedImage& own = image(r, side.image);
      for (int t = 0; t < kUnknowns; ++t) {
        // For a width of 0.001 and a parameter 0.0005 off its centre, the variance is 1e-6, the
        // pull 1000 and the exponent's second derivative 2e6.
        const double variance = own.width[t] * own.width[t];
        const Unknown l{firstUnknown(side.image) + t, side.terms.gradient[t],
                        2 * (own.parameters[t] - own.centre[t]) / variance};
        // By the product rule the gradient gains energy times pull. The energy's own gradient is
        // already in, from `addSide`, which must not be repeated here.
        equations.rhs(l.index) -= energy * l.pull;
        equations(l.index, l.index) +=
            energy * (2 / variance + l.pull * l.pull) + 2 * l.gradient * l.pull;
        // Only unknowns gathered earlier are paired with l. Their indices are lower, so the terms
        // land in the upper triangle, including those that couple the two images.
        for (const Unknown& k : std::span(unknowns).first(count)) {
          equations(k.index, l.index) +=
              k.gradient * l.pull + k.pull * l.gradient + energy * k.pull * l.pull;
        }
        unknowns[count++] = l;
      }
    }
  }

  static int32_t iterate(MILsm8St& r, const NormalEquations& equations) {
    assemble(r, equations);
    // The products of gradient and pull can make the matrix indefinite, which rules out the
    // Cholesky factorisation that the plain solver uses.
    return equations.solveLdlt(kMinPivot) ? takeStep(r, equations) : RAV_MILSM_SMALL_PIVOT;
  }

  static Status setInitialMvecReal(MILsm8St& r, const Mvec8Real& motion, int k) {
    RETURN_IF_FAILED(HomographySolver::setInitialMvecReal(r, motion, k));
    // Restrains later solves towards the motion just given rather than towards the identity.
    image(r, k).centre = image(r, k).parameters;
    return RAV_OK;
  }
};

}  // namespace
}  // namespace qf::milsm

using namespace qf::milsm;

#define DEFINE_HOMOGRAPHY_SOLVER(T, Model)                                 \
  MILSM_DEFINE_COMMON(T, Model)                                            \
  MILSM_DEFINE_OUTPUT(T, outputMvec, Mvec8F32, Model::outputMvec)          \
  MILSM_DEFINE_OUTPUT(T, outputMvecReal, Mvec8Real, Model::outputMvecReal) \
  MILSM_DEFINE_SETTER(T, setInitialMvec, Mvec8F32, Model::setInitialMvec)  \
  MILSM_DEFINE_SETTER(T, setInitialMvecReal, Mvec8Real, Model::setInitialMvecReal)

DEFINE_HOMOGRAPHY_SOLVER(MILsm8, Plain)
DEFINE_HOMOGRAPHY_SOLVER(MILsm8St, Restrained)

RavStatus MILsm8St_setRestraint(MILsm8St* solver, const double widths[8], int32_t image) {
  if (!solver || !widths || Restrained::checkImage(*solver, image, 1) != RAV_OK) {
    return RAV_INVALID_ARGUMENT;
  }
  // The widths are copied, so the caller's array need not outlive the call. `restrain` divides by
  // their squares: the sign has no effect, but a width must not be zero.
  std::copy_n(widths, kHomographyUnknowns, Restrained::image(*solver, image).width.begin());
  return RAV_OK;
}
