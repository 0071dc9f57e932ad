// The least-squares terms of two homographies g and h that should carry matching points P and Q to
// the same place. With (X1, Y1, W1) = g (Px, Py, 1) and (X2, Y2, W2) = h (Qx, Qy, 1), the residuals
// are X1 W2 - X2 W1 and Y1 W2 - Y2 W1, and the energy is half their weighted sum of squares.
#pragma once

#include "motion/mvec/matrix3.h"

namespace qf::milsm {

/// The entries of a homography but its last, which is 1.
constexpr int kHomographyUnknowns = 8;

/// Weighted sums of a monomial of P times one of Q, both in the order 1, x, y, xx, xy, yy.
struct HomographyMoments {
  std::array<std::array<double, 6>, 6> sum{};

  void add(double px, double py, double qx, double qy, double weight);

  /// With the roles of P and Q exchanged.
  HomographyMoments exchanged() const;
};

/// Second-order terms between the nine entries of one homography and those of the same or another.
using Block9 = std::array<std::array<double, 9>, 9>;

/// The energy as a function of g alone.
struct HomographyTerms {
  Block9 gaussNewton;
  std::array<double, 9> gradient;
  double energy;
};

HomographyTerms termsOf(const HomographyMoments& moments, const Matrix3& g, const Matrix3& h);

/// The Gauss-Newton block whose rows belong to g and whose columns belong to h.
Block9 couplingOf(const HomographyMoments& moments, const Matrix3& g, const Matrix3& h);

}  // namespace qf::milsm
