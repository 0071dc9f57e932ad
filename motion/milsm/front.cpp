// MILsm: forwards to the solver type that was chosen at run time.
#include <cstddef>
#include <iterator>

#include "foundation/memory/allocate.h"
#include "quietframe/motion/milsm_homography.h"
#include "quietframe/motion/milsm_rigid.h"
#include "quietframe/motion/milsm_rotation.h"

using namespace qf;

namespace {

/// Becomes a pointer to whichever record an operation takes.
struct AnyRecord {
  // Borrowed, not owned. MILsm_init allocates what this points to and MILsm_memClear releases it.
  void* record;

  // Record is deduced from the parameter that the pointer is passed to, const or not, so one
  // AnyRecord suits the operations of all types. The cast is unchecked: the pointer must really
  // lead to a record of the type whose operation is called.
  template <class Record>
  operator Record*() const {
    return static_cast<Record*>(record);
  }
};

// The record comes first and is untyped, which gives the operations of different solver types one
// signature and lets them share a table.
template <class... Args>
using Slot = Status (*)(AnyRecord, Args...);

// The operation is a template argument, so each wrapper is a plain function whose address fits a
// Slot. Args is deduced from the slot being filled, and the record turns into the typed pointer at
// the call.
template <auto kOperation, class... Args>
Status slotFor(AnyRecord record, Args... args) {
  return kOperation(record, args...);
}

/// For the settings that a type has no use for.
template <class... Args>
Status ignore(AnyRecord /*record*/, Args... /*args*/) {
  return RAV_OK;
}

template <class Number>
using AddSlot = Slot<int32_t, Number, Number, int32_t, Number, Number, Number>;

// Filled by position, so the order of the fields must match COMMON_SLOTS, then INITIAL_SLOTS, then
// the camera setter. A row may stop early, and the slots left out keep `ignore`; the MILsm4 row
// does so after the common ones.
struct Operations {
  uint32_t recordSize;
  Slot<Env*> construct;
  Slot<> destruct;
  Slot<int32_t> init;
  Slot<int32_t> changeImageNum;
  Slot<> clear;
  Slot<int32_t, int32_t> clearBlock;
  Slot<AnyRecord> copy;
  AddSlot<int32_t> add;
  AddSlot<int32_t> addF32;
  AddSlot<double> addReal;
  Slot<> solve;
  Slot<int32_t*> getFailureCode;
  Slot<Mvec8F32*, int32_t> outputMvec;
  Slot<Mvec8Real*, int32_t> outputMvecReal;
  Slot<const Mvec8F32*, int32_t> setInitialMvec = ignore;
  Slot<const Mvec8Real*, int32_t> setInitialMvecReal = ignore;
  Slot<int32_t, int32_t, double> setCameraParam = ignore;
};

// `output` names the function that writes an eight-entry motion. It differs because outputMvec of
// MILsm3R and MILsm4 writes an Mvec6F32, so their rows pass outputMvec8 instead.
#define COMMON_SLOTS(T, output)                                                                    \
  sizeof(T), slotFor<construct_##T>, slotFor<destruct_##T>, slotFor<T##_init>,                     \
      slotFor<T##_changeImageNum>, slotFor<T##_clear>, slotFor<T##_clearBlock>, slotFor<T##_copy>, \
      slotFor<T##_add>, slotFor<T##_addF32>, slotFor<T##_addReal>, slotFor<T##_solve>,             \
      slotFor<T##_getFailureCode>, slotFor<T##_##output>, slotFor<T##_##output##Real>
#define INITIAL_SLOTS(T) slotFor<T##_setInitialMvec>, slotFor<T##_setInitialMvecReal>

/// By type.
constexpr Operations kOperations[] = {
    {COMMON_SLOTS(MILsm3R, outputMvec8), INITIAL_SLOTS(MILsm3R)},
    {COMMON_SLOTS(MILsm4, outputMvec8)},
    {COMMON_SLOTS(MILsm8, outputMvec), INITIAL_SLOTS(MILsm8)},
    {COMMON_SLOTS(MILsm8St, outputMvec), INITIAL_SLOTS(MILsm8St)},
    {COMMON_SLOTS(MILsm8R, outputMvec), INITIAL_SLOTS(MILsm8R), slotFor<MILsm8R_setCameraParam>},
    {COMMON_SLOTS(MILsm8RFixedPoint, outputMvec), INITIAL_SLOTS(MILsm8RFixedPoint),
     slotFor<MILsm8RFixedPoint_setCameraParam>},
};

template <class Function, class... Args>
Status forward(const MILsm* solver, Function Operations::*slot, Args... args) {
  // These checks come before the table is read, so a null or uninitialised solver is reported even
  // for a setting that its type ignores.
  if (!solver) return RAV_INVALID_ARGUMENT;
  if (!solver->implementation) return RAV_INVALID_STATE;
  // The type is the index of the row and is not checked again here, so an implementation may only
  // stand beside the type it was built for.
  return (kOperations[solver->type].*slot)({solver->implementation}, args...);
}

}  // namespace

RavStatus construct_MILsm(MILsm* solver, Env* env) {
  // Overwrites without releasing, so it is meant for raw storage; on a solver in use the
  // implementation would be lost. The env kept here later serves both to allocate and to release.
  if (!solver) return RAV_INVALID_ARGUMENT;
  *solver = {.implementation = nullptr, .type = 0, .imageNum = 0, .env = env};
  return RAV_OK;
}

RavStatus destruct_MILsm(MILsm* solver) { return MILsm_memClear(solver); }

RavStatus MILsm_memClear(MILsm* solver) {
  if (!solver) return RAV_INVALID_ARGUMENT;
  if (solver->implementation) {
    // The record is destructed while its memory still exists, and through the type that built it,
    // so `type` must not change before this.
    forward(solver, &Operations::destruct);
    release(solver->env, solver->implementation);
  }
  return RAV_OK;
}

RavStatus MILsm_init(MILsm* solver, int32_t type, int32_t imageNum) {
  // Must precede the change of type, since the old record is destructed through the old type's
  // row.
  RETURN_IF_FAILED(MILsm_memClear(solver));
  solver->type = type;
  solver->imageNum = imageNum;
  // With six rows, types 0 to 5 pass, while -1 and 6 are refused before the table is indexed.
  if (type < 0 || type >= std::ssize(kOperations)) return RAV_INVALID_ARGUMENT;
  solver->implementation = allocate<std::byte>(solver->env, kOperations[type].recordSize);
  if (!solver->implementation) return RAV_OUT_OF_MEMORY;

  // The memory is only bytes so far; the record has to be constructed before its own init may run
  // on it.
  forward(solver, &Operations::construct, solver->env);
  const Status status = forward(solver, &Operations::init, imageNum);
  // The status is kept from before the cleanup, so the caller learns why init failed.
  if (status != RAV_OK) MILsm_memClear(solver);
  return status;
}

RavStatus MILsm_changeImageNum(MILsm* solver, int32_t imageNum) {
  // MILsm_copy sizes its destination by this number, so it has to follow the solver's. The guard
  // leaves the reporting of a null solver to `forward`.
  if (solver && solver->implementation) solver->imageNum = imageNum;
  return forward(solver, &Operations::changeImageNum, imageNum);
}

RavStatus MILsm_clear(MILsm* solver) { return forward(solver, &Operations::clear); }

RavStatus MILsm_clearBlock(MILsm* solver, int32_t imageA, int32_t imageB) {
  return forward(solver, &Operations::clearBlock, imageA, imageB);
}

RavStatus MILsm_copy(MILsm* dst, const MILsm* src) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  // Without this, MILsm_init would destroy the source before it could be copied.
  if (dst == src) return RAV_OK;
  const Status status = MILsm_init(dst, src->type, src->imageNum);
  if (!src->implementation) return status | RAV_INVALID_STATE;
  // MILsm_init gave dst the type of src, so both untyped pointers lead to the same kind of record.
  // The statuses are ORed so that a failure of either step shows in the result.
  return status | forward(dst, &Operations::copy, AnyRecord{src->implementation});
}

RavStatus MILsm_add(MILsm* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                    int32_t xB, int32_t yB, int32_t weight) {
  return forward(solver, &Operations::add, imageA, xA, yA, imageB, xB, yB, weight);
}

RavStatus MILsm_addF32(MILsm* solver, int32_t imageA, int32_t xA, int32_t yA, int32_t imageB,
                       int32_t xB, int32_t yB, int32_t weight) {
  return forward(solver, &Operations::addF32, imageA, xA, yA, imageB, xB, yB, weight);
}

RavStatus MILsm_addReal(MILsm* solver, int32_t imageA, double xA, double yA, int32_t imageB,
                        double xB, double yB, double weight) {
  return forward(solver, &Operations::addReal, imageA, xA, yA, imageB, xB, yB, weight);
}

RavStatus MILsm_solve(MILsm* solver) { return forward(solver, &Operations::solve); }

RavStatus MILsm_getFailureCode(const MILsm* solver, int32_t* code) {
  return forward(solver, &Operations::getFailureCode, code);
}

RavStatus MILsm_outputMvec(const MILsm* solver, Mvec8F32* motion, int32_t image) {
  return forward(solver, &Operations::outputMvec, motion, image);
}

RavStatus MILsm_outputMvecReal(const MILsm* solver, Mvec8Real* motion, int32_t image) {
  return forward(solver, &Operations::outputMvecReal, motion, image);
}

RavStatus MILsm_setInitialMvec(MILsm* solver, const Mvec8F32* motion, int32_t image) {
  return forward(solver, &Operations::setInitialMvec, motion, image);
}

RavStatus MILsm_setInitialMvecReal(MILsm* solver, const Mvec8Real* motion, int32_t image) {
  return forward(solver, &Operations::setInitialMvecReal, motion, image);
}

RavStatus MILsm_setCameraParam(MILsm* solver, int32_t width, int32_t height, double angleOfView) {
  return forward(solver, &Operations::setCameraParam, width, height, angleOfView);
}
