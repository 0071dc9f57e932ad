// Lsm8: a homography between two images, in hardware doubles.
#include <limits>

#include "motion/lsm/normal_equations.h"
#include "motion/mvec/matrix3.h"
#include "quietframe/motion/lsm.h"

using namespace qf;

namespace {

// The ninth coefficient of the homography is fixed at 1.
constexpr int kUnknowns = 8;

/// The weighted sums, of a point (x, y) that matches (u, v), with q = u^2 + v^2.
// clang-format off
enum Sum {
  // The order is that in which Lsm8_add walks through the sums, and the first twelve names also
  // index its terms. A change here needs the same change there.
  k1, kX, kY, kU, kV, kXX, kYY, kXY, kXU, kXV, kYU, kYV,
  kXXU, kYYU, kXYU, kXXV, kYYV, kXYV,
  kXQ, kYQ, kXXQ, kXYQ, kYYQ
};
// clang-format on

}  // namespace

RavStatus Lsm8_init(Lsm8* solver) {
  *solver = {};
  // Makes Lsm8_outputMvec give the identity when nothing has been solved yet.
  std::copy_n(kIdentity3.begin(), kUnknowns, solver->solution);
  return RAV_OK;
}

RavStatus Lsm8_add(Lsm8* solver, int32_t x, int32_t y, int32_t matchedX, int32_t matchedY,
                   int32_t weight) {
  const Wrapping w = weight, u = matchedX, v = matchedY;
  const Wrapping terms[] = {w,         w * x,     w * y,     w * u,     w * v,     w * x * x,
                            w * y * y, w * x * y, w * x * u, w * x * v, w * y * u, w * y * v};
  double* sum = solver->sums;
  const auto addProducts = [&](Wrapping factor, std::initializer_list<Sum> others) {
    // The leading 1.0 turns the last product into a double, so this step cannot wrap as the
    // integer terms can. With weight 1, x = 2 and u = 4, kXXU gains 4 * 4 = 16.
    for (const Sum other : others) *sum++ += 1.0 * factor.value * terms[other].value;
  };
  for (const Wrapping term : terms) *sum++ += term.value;
  addProducts(u, {kXX, kYY, kXY});
  addProducts(v, {kXX, kYY, kXY});
  addProducts(u * u + v * v, {kX, kY, kXX, kXY, kYY});
  return RAV_OK;
}

RavStatus Lsm8_solve(Lsm8* solver) {
  // Multiplying u = (a x + b y + c) / (g x + h y + 1) by its denominator gives a x + b y + c - g x
  // u - h y u = u, and likewise for v. These are the normal equations of both. The zeros below the
  // diagonal are never read, as solveCholesky overwrites them first.
  const double* s = solver->sums;
  // clang-format off
  double rows[kUnknowns * (kUnknowns + 1)] = {
      s[kXX], s[kXY], s[kX], 0,      0,      0,     -s[kXXU], -s[kXYU], s[kXU],
      0,      s[kYY], s[kY], 0,      0,      0,     -s[kXYU], -s[kYYU], s[kYU],
      0,      0,      s[k1], 0,      0,      0,     -s[kXU],  -s[kYU],  s[kU],
      0,      0,      0,     s[kXX], s[kXY], s[kX], -s[kXXV], -s[kXYV], s[kXV],
      0,      0,      0,     0,      s[kYY], s[kY], -s[kXYV], -s[kYYV], s[kYV],
      0,      0,      0,     0,      0,      s[k1], -s[kXV],  -s[kYV],  s[kV],
      0,      0,      0,     0,      0,      0,     s[kXXQ],  s[kXYQ],  -s[kXQ],
      0,      0,      0,     0,      0,      0,     0,        s[kYYQ],  -s[kYQ]};
  // clang-format on
  const NormalEquations equations{kUnknowns, rows};
  // The limit is the least positive normal double, so zero and negative values fail but tiny
  // positive ones pass.
  const bool solved = equations.solveCholesky(std::numeric_limits<double>::min());
  for (int i = 0; i < kUnknowns; ++i) {
    // After a failure the right-hand sides hold no solution, so the identity replaces them; the
    // status is RAV_OK either way.
    solver->solution[i] = solved ? equations.rhs(i) : kIdentity3[i];
  }
  return RAV_OK;
}

RavStatus Lsm8_outputMvec(const Lsm8* solver, Mvec8F32* motion) {
  for (int i = 0; i < kUnknowns; ++i) motion->m[i] = roundToQ15(solver->solution[i]);
  motion->m[kUnknowns] = kQ15One;
  return RAV_OK;
}
