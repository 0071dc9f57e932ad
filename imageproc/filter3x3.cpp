// The 3x3 minimum, maximum and medians on a ParallelExecutor.
#include "kernels/filter3x3.h"

#include "imageproc/operation.h"
#include "quietframe/imageproc/filter3x3.h"

using namespace qf;

namespace {

/// Fewer rows than 256 are filtered on the calling thread.
constexpr Neighbourhood kOnExecutor = [] {
  Neighbourhood shape = kFilter3x3InPlace;
  shape.leastHeightForBands = 256;
  return shape;
}();

/// A band for each task that the executor holds. On a Pel each task holds one of its events until
/// the join, so no more bands than events can be forked there.
Bands bandsOf(const ImageProc& proc, int height) {
  const bool onPel = proc.executor && proc.executor->pelTable;
  return kOnExecutor.bands(height, taskCount(proc), onPel ? RAV_PEL_EVENTS : INT_MAX);
}

Status filterOnExecutor(Rank3x3 rank, const ImageProc* proc, const Image* dst, const Image* src) {
  if (!proc || !dst || !src) return RAV_INVALID_ARGUMENT;
  const auto run = [&](int count, TaskRunner::Task task) {
    if (count == 1) return task(0, 0);
    const auto forked = [&](int index) { return task(index, 0); };
    const ForkJoinStatus status = runTasks(proc->executor, count, forked, AfterFailedFork::kStop);
    const bool forkAlone = rank == Rank3x3::kCrossMedian && status.forks != RAV_OK;
    return forkAlone ? status.forks : status.combined();
  };
  return filter3x3(rank, proc->heap, *dst, *src, bandsOf(*proc, dst->height), run);
}

}  // namespace

RavStatus ImageProc_filterMin3x3(ImageProc* proc, Image* dst, const Image* src) {
  return filterOnExecutor(Rank3x3::kMinimum, proc, dst, src);
}

RavStatus ImageProc_filterMax3x3(ImageProc* proc, Image* dst, const Image* src) {
  return filterOnExecutor(Rank3x3::kMaximum, proc, dst, src);
}

RavStatus ImageProc_filterMedian3x3(ImageProc* proc, Image* dst, const Image* src) {
  return filterOnExecutor(Rank3x3::kMedian, proc, dst, src);
}

RavStatus ImageProc_filterMedianCross(ImageProc* proc, Image* dst, const Image* src) {
  return filterOnExecutor(Rank3x3::kCrossMedian, proc, dst, src);
}
