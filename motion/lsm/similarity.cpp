// Lsm0, Lsm2, Lsm3S, Lsm4 and Lsm3R: the single-pair models that keep shapes.
#include "motion/lsm/elimination.h"

using namespace qf;

namespace {

// Counts points of positive weight; with fewer, the fits give way to the mean shift.
constexpr int kMinPoints = 5;

/// Maps (x, y) to (a x + b y + tx, -b x + a y + ty).
struct Similarity {
  Soft a, b, tx, ty;

  Mvec6F32 inQ15() const {
    // One rounded sine serves both places, so the two entries stay exact opposites. The negation
    // wraps, so that it is defined for the least integer too.
    const int32_t cosine = scaledToQ15(a), sine = scaledToQ15(b);
    return {{cosine, sine, scaledToQ15(tx), wrappingSub(0, sine), cosine, scaledToQ15(ty)}};
  }
};

// These sums wrap at 32 bits, unlike the 64-bit ones of Lsm6.
void addTo(int32_t& sum, Wrapping term) { sum = (sum + term).value; }

/// For the records that have these five sums.
template <class Sums>
void addShiftTerms(Sums& sums, Wrapping x, Wrapping y, Wrapping weight, Wrapping u, Wrapping v) {
  addTo(sums.weight, weight);
  addTo(sums.x, weight * x);
  addTo(sums.y, weight * y);
  addTo(sums.matchedX, weight * u);
  addTo(sums.matchedY, weight * v);
}

template <class Solver>
void reset(Solver& solver) {
  solver = {};
  // Set after the clearing, which would otherwise wipe the bounds.
  solver.bounds = defaultPivotBounds();
}

template <class Solver>
void addPoint(Solver& solver, Wrapping x, Wrapping y, Wrapping weight, Wrapping u, Wrapping v) {
  addShiftTerms(solver.sums, x, y, weight, u, v);
  addTo(solver.sums.squares, weight * (x * x + y * y));
  // The dot and cross sums are the right-hand sides for a and b: in the model, u takes x by a and
  // y by b, while v takes y by a and x by -b.
  addTo(solver.sums.dot, weight * (u * x + v * y));
  addTo(solver.sums.cross, weight * (u * y - v * x));
  // Other weights still enter the sums, but do not help to reach kMinPoints.
  if (weight.value > 0) addTo(solver.count, 1);
}

Mvec6F32 shiftOf(const LsmSimilaritySums& s) {
  // Both sums are converted before the subtraction, so the difference cannot wrap.
  return meanShift(Soft::of(s.matchedX) - Soft::of(s.x), Soft::of(s.matchedY) - Soft::of(s.y),
                   s.weight);
}

std::optional<Similarity> fitScale(const Lsm3S& solver) {
  if (solver.count < kMinPoints) return std::nullopt;
  const LsmSimilaritySums& s = solver.sums;
  // The unknowns are a, tx and ty, with b held at 0. The two shifts do not meet in any equation,
  // hence the zeros.
  const int64_t equations[3][4] = {
      {s.squares, s.x, s.y, s.dot}, {s.x, s.weight, 0, s.matchedX}, {s.y, 0, s.weight, s.matchedY}};
  const auto solutions = eliminate(equations, isWithin(solver.bounds));
  if (!solutions) return std::nullopt;
  const auto [a, tx, ty] = solutions->front();
  return Similarity{a, {0}, tx, ty};
}

std::optional<Similarity> fitSimilarity(const LsmSimilaritySums& s, int32_t count,
                                        LsmPivotBounds bounds) {
  if (count < kMinPoints) return std::nullopt;
  // The unknowns are a, b, tx and ty. The sum of x is widened before it is negated, because the
  // least 32-bit value has no 32-bit opposite.
  const int64_t equations[4][5] = {{s.squares, 0, s.x, s.y, s.dot},
                                   {0, s.squares, s.y, -int64_t{s.x}, s.cross},
                                   {s.x, s.y, s.weight, 0, s.matchedX},
                                   {s.y, -int64_t{s.x}, 0, s.weight, s.matchedY}};
  const auto solutions = eliminate(equations, isWithin(bounds));
  if (!solutions) return std::nullopt;
  const auto [a, b, tx, ty] = solutions->front();
  return Similarity{a, b, tx, ty};
}

/// The rotation that takes (x, y) to where the similarity does.
Similarity withoutScaleAbout(const Similarity& similarity, Soft x, Soft y) {
  const auto [a, b, tx, ty] = similarity;
  // How far the similarity moves the given point, which the new shift must reproduce once the
  // scale is gone.
  const Soft shiftX = tx + a * x + b * y - x;
  const Soft shiftY = ty - b * x + a * y - y;
  const Soft scale{Double_sqrt((a * a + b * b).bits)};
  const Soft cosine = a / scale, sine = b / scale;
  // With a = 1.2, b = 1.6 and no shift, the scale is 2, and (10, 0) goes to (12, -16). The cosine
  // 0.6 and sine 0.8 then need the shift (2 - 6 + 10, -16 + 8) = (6, -8), which takes (10, 0) to
  // (12, -16) again.
  return {cosine, sine, shiftX - cosine * x - sine * y + x, shiftY + sine * x - cosine * y + y};
}

}  // namespace

// This model keeps no sums: whatever points are added, both solving functions give the identity.
void Lsm0_init(Lsm0* /*solver*/) {}

void Lsm0_add(Lsm0* /*solver*/, int32_t /*x*/, int32_t /*y*/, int32_t /*weight*/,
              int32_t /*matchedX*/, int32_t /*matchedY*/) {}

void Lsm0_solve(const Lsm0* /*solver*/, Mvec6F32* motion) { Mvec6F32_setIdentity(motion); }

void Lsm0_solveLowerDOF(const Lsm0* /*solver*/, Mvec6F32* motion) { Mvec6F32_setIdentity(motion); }

void Lsm2_init(Lsm2* solver) { *solver = {}; }

void Lsm2_add(Lsm2* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
              int32_t matchedY) {
  // The solver record holds the five sums itself, so it is passed where the others pass their
  // `sums`.
  addShiftTerms(*solver, x, y, weight, matchedX, matchedY);
}

void Lsm2_solve(const Lsm2* solver, Mvec6F32* motion) {
  *motion = meanShift(Soft::of(wrappingSub(solver->matchedX, solver->x)),
                      Soft::of(wrappingSub(solver->matchedY, solver->y)), solver->weight);
}

// Below a pure shift there is nothing left to fit but the identity.
void Lsm2_solveLowerDOF(const Lsm2* /*solver*/, Mvec6F32* motion) { Mvec6F32_setIdentity(motion); }

void Lsm3S_init(Lsm3S* solver) { reset(*solver); }

void Lsm3S_add(Lsm3S* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
               int32_t matchedY) {
  addPoint(*solver, x, y, weight, matchedX, matchedY);
}

void Lsm3S_solve(const Lsm3S* solver, Mvec6F32* motion) {
  // Too few points or a pivot within the bounds leave no fit, and the mean shift of the same sums
  // takes over.
  const std::optional<Similarity> fit = fitScale(*solver);
  *motion = fit ? fit->inQ15() : shiftOf(solver->sums);
}

void Lsm3S_solveLowerDOF(const Lsm3S* solver, Mvec6F32* motion) { *motion = shiftOf(solver->sums); }

void Lsm4_init(Lsm4* solver) { reset(*solver); }

void Lsm4_add(Lsm4* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
              int32_t matchedY) {
  addPoint(*solver, x, y, weight, matchedX, matchedY);
}

void Lsm4_solve(const Lsm4* solver, Mvec6F32* motion) {
  // Unlike Lsm3S, this also fits the sine term, from the cross sum.
  const std::optional<Similarity> fit = fitSimilarity(solver->sums, solver->count, solver->bounds);
  *motion = fit ? fit->inQ15() : shiftOf(solver->sums);
}

void Lsm4_solveLowerDOF(const Lsm4* solver, Mvec6F32* motion) { *motion = shiftOf(solver->sums); }

void Lsm3R_init(Lsm3R* solver) { reset(*solver); }

void Lsm3R_add(Lsm3R* solver, int32_t x, int32_t y, int32_t weight, int32_t matchedX,
               int32_t matchedY) {
  addPoint(*solver, x, y, weight, matchedX, matchedY);
  // The same condition as for the count, so that plainX and plainY divided by it are a true mean.
  // The weight is left out: points at 0 with weight 9 and at 10 with weight 1 have their centre at
  // 5, not 1.
  if (weight > 0) {
    addTo(solver->plainX, x);
    addTo(solver->plainY, y);
  }
}

void Lsm3R_solve(const Lsm3R* solver, Mvec6F32* motion) {
  const std::optional<Similarity> fit = fitSimilarity(solver->sums, solver->count, solver->bounds);
  if (!fit) return Lsm3R_solveLowerDOF(solver, motion);
  // Not zero here, since a fit needs at least kMinPoints points.
  const Soft count = Soft::of(solver->count);
  const Soft centroidX = Soft::of(solver->plainX) / count;
  const Soft centroidY = Soft::of(solver->plainY) / count;
  *motion = withoutScaleAbout(*fit, centroidX, centroidY).inQ15();
}

// Also the way out of Lsm3R_solve when there is no fit; it needs neither the count nor the plain
// sums.
void Lsm3R_solveLowerDOF(const Lsm3R* solver, Mvec6F32* motion) { *motion = shiftOf(solver->sums); }
