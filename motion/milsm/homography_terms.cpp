#include "motion/milsm/homography_terms.h"

#include <numeric>

namespace qf::milsm {
namespace {

/// One number for each monomial.
using Quadratic = std::array<double, 6>;

/// The monomial that is the product of two coordinates of (x, y, 1).
constexpr int kMonomial[3][3] = {{3, 4, 1}, {4, 5, 2}, {1, 2, 0}};

// Where a homography's rows start.
constexpr int kX = 0, kY = 3, kW = 6;

/// The sums of each monomial of P times two of X2, Y2 and W2.
Quadratic sumsWith(const HomographyMoments& moments, const Matrix3& h, int first, int second) {
  Quadratic coefficients{};
  for (int c = 0; c < 3; ++c) {
    for (int d = 0; d < 3; ++d) coefficients[kMonomial[c][d]] += h[first + c] * h[second + d];
  }
  Quadratic sums;
  for (int i = 0; i < 6; ++i) {
    sums[i] =
        std::inner_product(coefficients.begin(), coefficients.end(), moments.sum[i].begin(), 0.0);
  }
  return sums;
}

}  // namespace

void HomographyMoments::add(double px, double py, double qx, double qy, double weight) {
  const double wx = weight * px, wy = weight * py;
  const Quadratic p = {weight, wx, wy, wx * px, wx * py, wy * py};
  const Quadratic q = {1, qx, qy, qx * qx, qx * qy, qy * qy};
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) sum[i][j] += p[i] * q[j];
  }
}

HomographyMoments HomographyMoments::exchanged() const {
  HomographyMoments other;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) other.sum[j][i] = sum[i][j];
  }
  return other;
}

HomographyTerms termsOf(const HomographyMoments& moments, const Matrix3& g, const Matrix3& h) {
  const Quadratic ww = sumsWith(moments, h, kW, kW);
  const Quadratic xw = sumsWith(moments, h, kX, kW);
  const Quadratic yw = sumsWith(moments, h, kY, kW);
  const Quadratic xx = sumsWith(moments, h, kX, kX);
  const Quadratic yy = sumsWith(moments, h, kY, kY);

  HomographyTerms terms{};
  Block9& j = terms.gaussNewton;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      const int m = kMonomial[a][b];
      j[kX + a][kX + b] = j[kY + a][kY + b] = ww[m];
      j[kX + a][kW + b] = j[kW + a][kX + b] = -xw[m];
      j[kY + a][kW + b] = j[kW + a][kY + b] = -yw[m];
      j[kW + a][kW + b] = xx[m] + yy[m];
    }
  }
  // The residuals are linear in the nine entries of g, so the energy is exactly g^T J g / 2.
  for (int i = 0; i < 9; ++i) {
    terms.gradient[i] = std::inner_product(g.begin(), g.end(), j[i].begin(), 0.0);
  }
  terms.energy = 0.5 * std::inner_product(g.begin(), g.end(), terms.gradient.begin(), 0.0);
  return terms;
}

Block9 couplingOf(const HomographyMoments& moments, const Matrix3& g, const Matrix3& h) {
  Block9 j{};
  for (int a = 0; a < 3; ++a) {
    for (int c = 0; c < 3; ++c) {
      // The sum of coordinate a of P, coordinate c of Q, one of X1, Y1, W1 and one of X2, Y2, W2.
      const auto sumWith = [&](int rowOfG, int rowOfH) {
        double sum = 0;
        for (int b = 0; b < 3; ++b) {
          for (int d = 0; d < 3; ++d) {
            sum += g[rowOfG + b] * h[rowOfH + d] * moments.sum[kMonomial[a][b]][kMonomial[c][d]];
          }
        }
        return sum;
      };
      for (const int row : {kX, kY}) {
        j[row + a][row + c] = -sumWith(kW, kW);
        j[row + a][kW + c] = sumWith(row, kW);
        j[kW + a][row + c] = sumWith(kW, row);
        j[kW + a][kW + c] -= sumWith(row, row);
      }
    }
  }
  return j;
}

}  // namespace qf::milsm
