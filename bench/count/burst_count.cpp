// One burst of six 4000 x 3000 frames on one worker, with default settings, bracketed by the
// markers that the instruction-count plugin listens for. Exits non-zero unless every frame was
// merged.
#include <cstdio>

#include "bench/burst.h"

#if defined(__arm__) || defined(__aarch64__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

/// The system call that marks where the count starts (1) and stops (2). No ARM kernel knows it:
/// it returns ENOSYS and does nothing else. Elsewhere nothing is called.
[[maybe_unused]] constexpr long kMarker = 4242;

void mark([[maybe_unused]] long which) {
#if defined(__arm__) || defined(__aarch64__)
  syscall(kMarker, which);
#endif
}

/// Out of line, so that a profiler on any target can be told to count this function alone.
[[gnu::noinline]] RavStatus countedMerge(qf::bench::Burst& burst) {
  mark(1);
  const RavStatus status = burst.instance().merge(burst.frames());
  mark(2);
  return status;
}

}  // namespace

int main() {
  qf::bench::Burst burst(1, RAV_FORMAT_YUV420_SEMIPLANAR);
  const int frames = static_cast<int>(burst.frames().size());
  const RavStatus status = countedMerge(burst);
  if (status != RAV_OK || burst.context().engine.numberOfMergedImages != frames) {
    std::fprintf(stderr, "the burst failed or skipped a frame (status %d)\n",
                 static_cast<int>(status));
    return 1;
  }
  std::printf("merged %d frames of %d x %d\n", burst.context().engine.numberOfMergedImages,
              qf::bench::kBurstWidth, qf::bench::kBurstHeight);
  return 0;
}
