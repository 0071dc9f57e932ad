/*
 * Solves small symmetric systems inside the caller's array. The two factorisations read the upper
 * triangle, write their factor into the lower triangle and the diagonal, and then run a forward
 * and a backward substitution over the right-hand sides. Three equations can instead be solved
 * directly, without a factor. A failed factorisation leaves the right-hand sides alone but may
 * have overwritten part of the matrix, so the system must be filled again before another attempt.
 */
#include "motion/lsm/normal_equations.h"

#include "motion/mvec/matrix3.h"
#include "quietframe/foundation/raw_double.h"

namespace qf {
namespace {

// With kOnes the factor's diagonal is an implied 1, because those places hold D; with kStored they
// hold the factor's own diagonal.
enum class Diagonal { kOnes, kStored };

/// Solves L y = b in place.
void substituteForward(const NormalEquations& a, Diagonal diagonal) {
  for (int i = 0; i < a.size; ++i) {
    double y = a.rhs(i);
    for (int k = 0; k < i; ++k) y -= a(i, k) * a.rhs(k);
    a.rhs(i) = diagonal == Diagonal::kStored ? y / a(i, i) : y;
  }
}

/// Solves L^T x = y in place.
void substituteBackward(const NormalEquations& a, Diagonal diagonal) {
  for (int i = a.size - 1; i >= 0; --i) {
    double x = a.rhs(i);
    // The transposed factor is read from the lower triangle with its indices swapped.
    for (int k = i + 1; k < a.size; ++k) x -= a(k, i) * a.rhs(k);
    a.rhs(i) = diagonal == Diagonal::kStored ? x / a(i, i) : x;
  }
}

}  // namespace

void NormalEquations::clear() const { std::fill_n(rows, ptrdiff_t{size} * (size + 1), 0.0); }

bool NormalEquations::solveLdlt(double minPivot) const {
  const NormalEquations& a = *this;
  for (int j = 0; j < size; ++j) {
    int first = 0;
    // Where a column starts with zeros, the factor's row does too. Those zeros are stored because
    // the substitutions read them, and the loops below start after them.
    for (; first < j && a(first, j) == 0; ++first) a(j, first) = 0;

    double pivot = a(j, j);
    for (int i = first; i < j; ++i) {
      double entry = a(i, j);
      for (int k = first; k < i; ++k) entry -= a(k, k) * a(i, k) * a(j, k);
      a(j, i) = entry / a(i, i);
      pivot -= a(j, i) * a(j, i) * a(i, i);
    }
    // Negative pivots are accepted, unlike in solveCholesky. For {4, 2; 2, 3} the factor's entry
    // is 2 / 4 = 0.5 and the second pivot 3 - 0.5 * 0.5 * 4 = 2.
    if (std::abs(pivot) < minPivot) return false;
    a(j, j) = pivot;
  }
  substituteForward(a, Diagonal::kOnes);
  for (int i = 0; i < size; ++i) rhs(i) /= a(i, i);
  substituteBackward(a, Diagonal::kOnes);
  return true;
}

bool NormalEquations::solveCholesky(double minSquare) const {
  const NormalEquations& a = *this;
  for (int i = 0; i < size; ++i) {
    double square = a(i, i);
    for (int j = 0; j < i; ++j) {
      double entry = a(j, i);
      for (int k = 0; k < j; ++k) entry -= a(i, k) * a(j, k);
      a(i, j) = entry / a(j, j);
      square -= a(i, j) * a(i, j);
    }
    // Tested before the root, and with its sign, so a positive `minSquare` also refuses negative
    // values.
    if (square < minSquare) return false;
    a(i, i) = RawDouble_sqrt(square);
  }
  substituteForward(a, Diagonal::kStored);
  substituteBackward(a, Diagonal::kStored);
  return true;
}

bool NormalEquations::solveThree(double minDeterminant) const {
  const NormalEquations& a = *this;
  const double xx = a(0, 0), xy = a(0, 1), xz = a(0, 2), yy = a(1, 1), yz = a(1, 2), zz = a(2, 2);
  const double determinant =
      2 * xy * yz * xz + xx * yy * zz - yz * yz * xx - xz * xz * yy - xy * xy * zz;
  if (std::abs(determinant) < minDeterminant) return false;

  const Matrix3 c = adjugate({xx, xy, xz, xy, yy, yz, xz, yz, zz});
  // Copied first, since the loop overwrites the right-hand sides while every row still needs all
  // three.
  const double x = rhs(0), y = rhs(1), z = rhs(2);
  for (int i = 0; i < 3; ++i) {
    rhs(i) = (c[3 * i] * x + c[3 * i + 1] * y + c[3 * i + 2] * z) / determinant;
  }
  return true;
}

}  // namespace qf
