// The 3x3 minimum and maximum on a Pel.
#include "kernels/filter3x3.h"

#include "quietframe/imageproc2.h"

using namespace qf;

namespace {

Status filterOnPel(Rank3x3 rank, const ImageProc2* proc, const Image* dst, const Image* src) {
  if (!proc || !dst || !src) return RAV_INVALID_ARGUMENT;
  // In place every band costs scratch, so each worker gets only one.
  const bool inPlace = isInPlace(*dst, *src);
  const Bands bands =
      kFilter3x3InPlace.bands(dst->height, inPlace ? Pel_getNumberOfWorkers(proc->pel)
                                                   : balancedBandCount(proc->pel, dst->height));
  const auto run = [&](int count, TaskRunner::Task task) {
    return inPlace && count == 1 ? task(0, 0) : TaskRunner(proc->pel)(count, task);
  };
  return filter3x3(rank, proc->env, *dst, *src, bands, run);
}

}  // namespace

RavStatus ImageProc2_filterMin3x3(ImageProc2* proc, Image* dst, const Image* src) {
  return filterOnPel(Rank3x3::kMinimum, proc, dst, src);
}

RavStatus ImageProc2_filterMax3x3(ImageProc2* proc, Image* dst, const Image* src) {
  return filterOnPel(Rank3x3::kMaximum, proc, dst, src);
}
