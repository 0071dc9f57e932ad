// Lsm6 and LsmRolling: three coefficients for each axis, from one matrix with two right-hand sides.
#include <span>

#include "motion/lsm/elimination.h"

using namespace qf;

namespace {

/// Modulo 2^64.
void addTo(int64_t& sum, uint64_t term) { sum = static_cast<int64_t>(sum + term); }

// A negative term becomes its complement modulo 2^64, so adding it subtracts: -1 turns into 2^64 -
// 1.
void addTo(int64_t& sum, Wrapping term) { addTo(sum, static_cast<uint64_t>(term.value)); }

/// Adds term times x, y and 1.
void addAffineTerms(int64_t (&sums)[3], Wrapping term, Wrapping x, Wrapping y) {
  // The order x, y, 1 is that of the unknowns in Lsm6_solve.
  addTo(sums[0], term * x);
  addTo(sums[1], term * y);
  addTo(sums[2], term);
}

/// Adds term times falling powers of y, the last of which is 1.
void addPowers(std::span<int64_t> sums, int32_t term, int32_t y) {
  auto product = static_cast<uint64_t>(term);
  // Runs from the last sum to the first, with one more factor y each time. For three sums, a term
  // of 5 and y = 2, the last gains 5, the middle one 10 and the first 20.
  for (size_t i = sums.size(); i-- > 0; product *= static_cast<uint64_t>(y)) {
    addTo(sums[i], product);
  }
}

}  // namespace

void Lsm6_init(Lsm6* solver) {
  *solver = {};
  // Must follow the clearing. With both bounds at 0 not even a zero pivot would count as too
  // small, and the elimination would divide by it.
  solver->bounds = defaultPivotBounds();
}

void Lsm6_add(Lsm6* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
              int32_t matchedY) {
  const Wrapping w = weight;
  addTo(solver->xx, w * x * x);
  addTo(solver->yy, w * y * y);
  addTo(solver->weight, w);
  addTo(solver->xy, w * x * y);
  addTo(solver->y, w * y);
  addTo(solver->x, w * x);
  addAffineTerms(solver->matchedX, w * matchedX, x, y);
  addAffineTerms(solver->matchedY, w * matchedY, x, y);
}

void Lsm6_solve(const Lsm6* solver, Mvec6F32* motion) {
  const Lsm6& s = *solver;
  // The normal equations for the coefficients of x, y and 1. Both axes share the matrix, so one
  // elimination serves the two right-hand columns.
  const int64_t equations[3][5] = {{s.xx, s.xy, s.x, s.matchedX[0], s.matchedY[0]},
                                   {s.xy, s.yy, s.y, s.matchedX[1], s.matchedY[1]},
                                   {s.x, s.y, s.weight, s.matchedX[2], s.matchedY[2]}};
  const auto solutions = eliminate(equations, isWithin(s.bounds));
  // Without points the first pivot is 0, which leads here; the mean shift then turns into the
  // identity because the weight is 0.
  if (!solutions) return Lsm6_solveLowerDOF(solver, motion);
  // Solution 0 fills the row for x, entries 0 to 2, and solution 1 the row for y.
  for (int i = 0; i < 6; ++i) motion->m[i] = scaledToQ15((*solutions)[i / 3][i % 3]);
}

// From the low 32 bits of the sums.
void Lsm6_solveLowerDOF(const Lsm6* solver, Mvec6F32* motion) {
  // For a weight of 4, a matched sum of 20 and an x sum of 12, the shift is 8 / 4 = 2, stored as
  // 65536.
  const auto difference = [](int64_t a, int64_t b) {
    return Soft::of(wrappingSub(static_cast<int32_t>(a), static_cast<int32_t>(b)));
  };
  *motion =
      meanShift(difference(solver->matchedX[2], solver->x),
                difference(solver->matchedY[2], solver->y), static_cast<int32_t>(solver->weight));
}

void LsmRolling_init(LsmRolling* solver) { *solver = {}; }

void LsmRolling_add(LsmRolling* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
                    int32_t matchedY) {
  // Entry i gathers weight * y^(4 - i): for a weight of 1 and y = 2 the five entries gain 16, 8,
  // 4, 2 and 1.
  addPowers(std::span(solver->powers).first(4), wrappingMul(weight, y), y);
  addTo(solver->powers[4], Wrapping(weight));
  // The x axis fits the shift from x, while the y axis fits the matched position itself. Each is a
  // quadratic in y.
  addPowers(solver->shiftX, wrappingMul(weight, wrappingSub(matchedX, x)), y);
  addPowers(solver->matchedY, wrappingMul(weight, matchedY), y);
}

void LsmRolling_solve(const LsmRolling* solver, MvecRolling* motion) {
  int64_t equations[3][5];
  for (int i = 0; i < 3; ++i) {
    // Neighbouring rows overlap: row 0 takes the powers 4, 3, 2 of y, row 1 takes 3, 2, 1 and row
    // 2 takes 2, 1, 0.
    std::copy_n(solver->powers + i, 3, equations[i]);
    equations[i][3] = solver->shiftX[i];
    equations[i][4] = solver->matchedY[i];
  }
  // Only a pivot of exactly 0 is refused, as this solver has no bounds.
  const auto solutions = eliminate(equations, [](Soft pivot) { return pivot.isZero(); });
  if (!solutions) return LsmRolling_solveLowerDOF(solver, motion);
  for (int i = 0; i < 6; ++i) motion->c[i] = (*solutions)[i / 3][i % 3].bits;
}

void LsmRolling_solveLowerDOF(const LsmRolling* solver, MvecRolling* motion) {
  // Set first, so that a weight of 0 leaves the identity and otherwise only the two constant terms
  // change.
  MvecRolling_setIdentity(motion);
  const Soft weight = Soft::of(solver->powers[4]), sumY = Soft::of(solver->powers[3]);
  if (weight.isZero()) return;
  motion->c[2] = (Soft::of(solver->shiftX[2]) / weight).bits;
  // The sum of y is taken off here because matchedY holds positions, whereas shiftX already holds
  // differences.
  motion->c[5] = ((Soft::of(solver->matchedY[2]) - sumY) / weight).bits;
}
