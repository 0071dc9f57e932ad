/*
 * Wraps two Linux calls: a count of configured processors, which is 1 even when sysconf fails with
 * -1, and an affinity mask for the calling thread.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/concurrent/platform.h"
#include "quietframe/foundation/threads.h"

int32_t Syscall_getNumberOfProcessors(Env* /*env*/) {
  return static_cast<int32_t>(std::max(sysconf(_SC_NPROCESSORS_CONF), 1L));
}

RavStatus Syscall_setThreadAffinityMask(Env* /*env*/, uint32_t mask) {
  constexpr long kCallingThread = 0;
  const unsigned long processors = mask;  // the kernel reads whole longs
  return qf::platformStatus(
      syscall(SYS_sched_setaffinity, kCallingThread, sizeof processors, &processors));
}
