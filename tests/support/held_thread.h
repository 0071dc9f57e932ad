// A thread held to a few processors, as a host holds its camera thread, and what the kernel says of
// the processors of the process's threads.
#pragma once

#include <dirent.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

namespace qf::test {

/// The processors of a thread (0: the calling one), all of them, as the kernel keeps them.
inline cpu_set_t affinityOf(pid_t thread = 0) {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(thread, sizeof set, &set);
  return set;
}

inline cpu_set_t processorSet(std::initializer_list<int> processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int processor : processors) CPU_SET(processor, &set);
  return set;
}

/// The numbers of the set's processors, lowest first.
inline std::vector<int> processorsIn(const cpu_set_t& set) {
  std::vector<int> processors;
  for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (CPU_ISSET(processor, &set)) processors.push_back(processor);
  }
  return processors;
}

/// Whether `inner` has processors, all of them in `outer`.
inline bool isWithin(const cpu_set_t& inner, const cpu_set_t& outer) {
  cpu_set_t both;
  CPU_AND(&both, &inner, &outer);
  return CPU_COUNT(&inner) > 0 && CPU_EQUAL(&both, &inner);
}

/// Three processors, with others below and above them.
inline const std::vector<int> kHeld{2, 3, 4};
inline const cpu_set_t kHeldProcessors = processorSet({2, 3, 4});

/// Runs `body` on a thread of its own held to kHeldProcessors. False, and nothing runs, where the
/// process may not use all three.
inline bool runHeld(const std::function<void()>& body) {
  if (!isWithin(kHeldProcessors, affinityOf())) return false;
  std::thread([&] {
    sched_setaffinity(0, sizeof kHeldProcessors, &kHeldProcessors);
    body();
  }).join();
  return true;
}

/// The kernel's ids of the process's threads.
inline std::vector<pid_t> threadsOfProcess() {
  std::vector<pid_t> threads;
  if (DIR* const folder = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(folder)) {
      if (entry->d_name[0] != '.') threads.push_back(std::atoi(entry->d_name));
    }
    closedir(folder);
  }
  return threads;
}

}  // namespace qf::test
