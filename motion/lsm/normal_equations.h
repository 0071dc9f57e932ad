// Symmetric linear systems in hardware doubles.
#pragma once

#include <cstddef>

namespace qf {

/// A view of `size` equations, each a row of coefficients followed by its right-hand side. Only the
/// diagonal and the upper triangle need filling. Solving overwrites the system: the factors go into
/// the matrix, and the solution into the right-hand side.
struct NormalEquations {
  int size;
  double* rows;

  double& operator()(int row, int column) const {
    return rows[ptrdiff_t{row} * (size + 1) + column];
  }
  double& rhs(int row) const { return (*this)(row, size); }

  void clear() const;

  /// By L D L^T. Fails on a pivot whose magnitude is below `minPivot`. The zeros at the head of a
  /// column cost nothing, so images that share points with few others are cheap.
  [[nodiscard]] bool solveLdlt(double minPivot) const;

  /// By L L^T. Fails on a value under the root that is below `minSquare`.
  [[nodiscard]] bool solveCholesky(double minSquare) const;

  /// Three equations, by the adjugate. Fails on a determinant below `minDeterminant` in magnitude.
  [[nodiscard]] bool solveThree(double minDeterminant) const;
};

}  // namespace qf
