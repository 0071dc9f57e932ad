// What the multi-image solvers have in common: their arrays, checks, iteration and exported names.
#pragma once

#include <algorithm>
#include <memory>

#include "foundation/memory/allocate.h"
#include "motion/lsm/normal_equations.h"
#include "motion/mvec/matrix3.h"
#include "quietframe/motion/milsm.h"

namespace qf::milsm {

constexpr int kMaxIterations = 100;

/// An iteration that moves no parameter this far is the last.
constexpr double kStepTolerance = 1e-8;

/// What an iteration answers, instead of a failure code, to ask for another.
constexpr int32_t kIterateAgain = RAV_MILSM_NOT_CONVERGED;

/// A point as seen in one image.
template <class Number>
struct Sighting {
  int32_t image;
  Number x;
  Number y;
};

// The sums are doubles, whichever kind of number their terms are formed in.
constexpr double real(double term) { return term; }
constexpr double real(Wrapping term) { return term.value; }

/// The base of a solver type's model. It keeps an `Image` for each image and a `Pair` for each two;
/// their member initialisers are the state after a clear. The model supplies
/// - `accumulate(record, a, b, weight)`, which is handed a.image < b.image;
/// - `kUnknowns` per image, and `iterate(record, equations)`, which is handed cleared equations;
/// and hides those operations here that it does differently. Pointers are tested before it is
/// called.
template <class Model, class Record, class Image, class Pair>
struct Solver {
  static constexpr int kMinImages = 1;

  static Image& image(const Record& r, int k) { return images(r)[k]; }

  /// For a < b. Pairs are ordered by b, so that resizing only adds or drops at the end.
  static Pair& pair(const Record& r, int a, int b) { return pairs(r)[pairCount(b) + a]; }

  /// Where the unknowns of an image other than the base start.
  static int firstUnknown(int k) { return Model::kUnknowns * (k - 1); }

  static bool ready(const Record& r) { return r.sums.imageNum > 0; }

  static Status checkImage(const Record& r, int k, int first = 0) {
    if (!ready(r)) return RAV_INVALID_STATE;
    return k >= first && k < r.sums.imageNum ? RAV_OK : RAV_INVALID_ARGUMENT;
  }

  static Status checkPair(const Record& r, int a, int b) {
    RETURN_IF_FAILED(checkImage(r, a));
    return a == b ? RAV_INVALID_ARGUMENT : checkImage(r, b);
  }

  static Status construct(Record& r, Env* env) {
    r = {};
    r.sums.failureCode = RAV_MILSM_NOT_SOLVED_YET;
    r.sums.env = env;
    return RAV_OK;
  }

  static Status memClear(Record& r) {
    release(r.sums.env, r.sums.images);
    release(r.sums.env, r.sums.pairs);
    r.sums.imageNum = 0;
    return RAV_OK;
  }

  static Status init(Record& r, int imageNum) {
    memClear(r);
    RETURN_IF_FAILED(resize(r, imageNum));
    return Model::clear(r);
  }

  static Status changeImageNum(Record& r, int imageNum) { return resize(r, imageNum); }

  static Status clear(Record& r) {
    if (!ready(r)) return RAV_INVALID_STATE;
    std::ranges::fill(images(r), Image{});
    std::ranges::fill(pairs(r), Pair{});
    return RAV_OK;
  }

  static Status clearBlock(Record& r, int a, int b) {
    RETURN_IF_FAILED(checkPair(r, a, b));
    pair(r, std::min(a, b), std::max(a, b)) = {};
    return RAV_OK;
  }

  static Status copy(Record& dst, const Record& src) {
    if (!ready(src)) return RAV_INVALID_STATE;
    if (&dst == &src) return RAV_OK;
    if (dst.sums.imageNum != src.sums.imageNum) RETURN_IF_FAILED(init(dst, src.sums.imageNum));
    std::ranges::copy(images(src), images(dst).begin());
    std::ranges::copy(pairs(src), pairs(dst).begin());
    // What follows the sums in a record holds no pointers.
    const MILsmSums own = dst.sums;
    dst = src;
    dst.sums = own;
    return RAV_OK;
  }

  /// Checks and orders two sightings, and hands them to the model.
  template <class Seen, class Number>
  static Status addPair(Record& r, Seen a, Seen b, Number weight) {
    RETURN_IF_FAILED(checkPair(r, a.image, b.image));
    if (a.image > b.image) std::swap(a, b);
    Model::accumulate(r, a, b, weight);
    return RAV_OK;
  }

  static Status addReal(Record& r, Sighting<double> a, Sighting<double> b, double weight) {
    return addPair(r, a, b, weight);
  }

  static Status add(Record& r, Sighting<Wrapping> a, Sighting<Wrapping> b, Wrapping weight) {
    return addScaled(r, a, b, weight, 1);
  }

  static Status addF32(Record& r, Sighting<Wrapping> a, Sighting<Wrapping> b, Wrapping weight) {
    return addScaled(r, a, b, weight, realFromQ15(1));
  }

  static Status solve(Record& r) {
    if (!ready(r)) return RAV_INVALID_STATE;
    const int size = firstUnknown(r.sums.imageNum);
    ScopedBuffer<double> rows(r.sums.env);
    if (rows.allocate(int64_t{size} * (size + 1)) != RAV_OK) {
      r.sums.failureCode = RAV_MILSM_OUT_OF_MEMORY;
      return RAV_OUT_OF_MEMORY;
    }
    const NormalEquations equations{size, rows.data()};
    int32_t outcome = kIterateAgain;
    for (int i = 0; i < kMaxIterations && outcome == kIterateAgain; ++i) {
      equations.clear();
      outcome = Model::iterate(r, equations);
    }
    r.sums.failureCode = outcome;
    return RAV_OK;
  }

  /// Adds the solved step to the images' `parameters`, and says whether that was the last one.
  static int32_t takeStep(Record& r, const NormalEquations& step) {
    bool settled = true;
    for (int i = 0; i < step.size; ++i) {
      double& value = parameter(r, i);
      const double before = value;
      value += step.rhs(i);
      settled &= std::abs(value - before) < kStepTolerance;
    }
    return settled ? RAV_MILSM_SOLVED : kIterateAgain;
  }

  /// For a linear model, whose equations give the `parameters` themselves.
  static int32_t takeSolution(Record& r, const NormalEquations& solution) {
    for (int i = 0; i < solution.size; ++i) parameter(r, i) = solution.rhs(i);
    return RAV_MILSM_SOLVED;
  }

  static double& parameter(Record& r, int unknown) {
    return image(r, 1 + unknown / Model::kUnknowns).parameters[unknown % Model::kUnknowns];
  }

  /// The model's `outputMvecReal` in Q15.
  static Status outputMvec(const Record& r, Mvec8F32& motion, int k) {
    Mvec8Real precise{};
    RETURN_IF_FAILED(Model::outputMvecReal(r, precise, k));
    motion = roundToQ15(precise);
    return RAV_OK;
  }

 private:
  static int64_t pairCount(int imageNum) { return int64_t{imageNum} * (imageNum - 1) / 2; }

  static std::span<Image> images(const Record& r) {
    return {static_cast<Image*>(r.sums.images), static_cast<size_t>(r.sums.imageNum)};
  }

  static std::span<Pair> pairs(const Record& r) {
    return {static_cast<Pair*>(r.sums.pairs), static_cast<size_t>(pairCount(r.sums.imageNum))};
  }

  template <class T>
  static void carryOver(std::span<T> from, std::span<T> to) {
    std::ranges::uninitialized_fill(to, T{});
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
  }

  static Status resize(Record& r, int imageNum) {
    // Without a base, the number of further images is negative, and so is the size of their room.
    if (imageNum < Model::kMinImages) {
      return Model::kMinImages > 1 ? RAV_INVALID_ARGUMENT : RAV_OUT_OF_MEMORY;
    }
    if (imageNum == r.sums.imageNum) return RAV_OK;
    Record next = r;
    next.sums.imageNum = imageNum;
    next.sums.images = allocate<Image>(r.sums.env, imageNum);
    next.sums.pairs = allocate<Pair>(r.sums.env, pairCount(imageNum));
    if (!next.sums.images || !next.sums.pairs) {
      memClear(next);
      return RAV_OUT_OF_MEMORY;
    }
    carryOver(images(r), images(next));
    carryOver(pairs(r), pairs(next));
    memClear(r);
    r = next;
    return RAV_OK;
  }

  static Status addScaled(Record& r, Sighting<Wrapping> a, Sighting<Wrapping> b, Wrapping weight,
                          double unit) {
    return Model::addReal(r, {a.image, real(a.x) * unit, real(a.y) * unit},
                          {b.image, real(b.x) * unit, real(b.y) * unit}, real(weight) * unit);
  }
};

}  // namespace qf::milsm

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are types.

/// Exports T_name(solver, motion, image) as an operation of the model.
#define MILSM_DEFINE_OUTPUT(T, name, Motion, operation)                                    \
  RavStatus T##_##name(const T* solver, Motion* motion, int32_t image) {                   \
    return solver && motion ? (operation)(*solver, *motion, image) : RAV_INVALID_ARGUMENT; \
  }

#define MILSM_DEFINE_SETTER(T, name, Motion, operation)                                    \
  RavStatus T##_##name(T* solver, const Motion* motion, int32_t image) {                   \
    return solver && motion ? (operation)(*solver, *motion, image) : RAV_INVALID_ARGUMENT; \
  }

#define MILSM_DEFINE_IGNORED_SETTER(T, name, Motion)                         \
  RavStatus T##_##name(T* solver, const Motion* motion, int32_t /*image*/) { \
    return solver && motion ? RAV_OK : RAV_INVALID_ARGUMENT;                 \
  }

#define MILSM_DEFINE_ADD(T, Model, name, Number)                                                   \
  RavStatus T##_##name(T* solver, int32_t imageA, Number xA, Number yA, int32_t imageB, Number xB, \
                       Number yB, Number weight) {                                                 \
    if (!solver) return RAV_INVALID_ARGUMENT;                                                      \
    return Model::name(*solver, {imageA, xA, yA}, {imageB, xB, yB}, weight);                       \
  }

/// Exports the operations that every type has under the same names.
#define MILSM_DEFINE_COMMON(T, Model)                                                              \
  RavStatus construct_##T(T* solver, Env* env) {                                                   \
    return solver && env ? Model::construct(*solver, env) : RAV_INVALID_ARGUMENT;                  \
  }                                                                                                \
  RavStatus destruct_##T(T* solver) { return T##_memClear(solver); }                               \
  RavStatus T##_memClear(T* solver) {                                                              \
    return solver ? Model::memClear(*solver) : RAV_INVALID_ARGUMENT;                               \
  }                                                                                                \
  RavStatus T##_init(T* solver, int32_t imageNum) {                                                \
    return solver ? Model::init(*solver, imageNum) : RAV_INVALID_ARGUMENT;                         \
  }                                                                                                \
  RavStatus T##_changeImageNum(T* solver, int32_t imageNum) {                                      \
    return solver ? Model::changeImageNum(*solver, imageNum) : RAV_INVALID_ARGUMENT;               \
  }                                                                                                \
  RavStatus T##_clear(T* solver) { return solver ? Model::clear(*solver) : RAV_INVALID_ARGUMENT; } \
  RavStatus T##_clearBlock(T* solver, int32_t imageA, int32_t imageB) {                            \
    return solver ? Model::clearBlock(*solver, imageA, imageB) : RAV_INVALID_ARGUMENT;             \
  }                                                                                                \
  RavStatus T##_copy(T* dst, const T* src) {                                                       \
    return dst && src ? Model::copy(*dst, *src) : RAV_INVALID_ARGUMENT;                            \
  }                                                                                                \
  RavStatus T##_solve(T* solver) { return solver ? Model::solve(*solver) : RAV_INVALID_ARGUMENT; } \
  RavStatus T##_getFailureCode(const T* solver, int32_t* code) {                                   \
    if (!solver || !code) return RAV_INVALID_ARGUMENT;                                             \
    *code = solver->sums.failureCode;                                                              \
    return RAV_OK;                                                                                 \
  }                                                                                                \
  MILSM_DEFINE_ADD(T, Model, add, int32_t)                                                         \
  MILSM_DEFINE_ADD(T, Model, addF32, int32_t)                                                      \
  MILSM_DEFINE_ADD(T, Model, addReal, double)

// NOLINTEND(bugprone-macro-parentheses)
