#include "kernels/bands.h"

#include <atomic>

#include "foundation/concurrent/pel_kernel.h"

namespace qf {
namespace {

using ItemBody = FunctionRef<Status(int item, int worker)>;

/// Failures are collected here and not by the Pel, which would add RAV_CANCELLED whenever a worker
/// happens to arrive after one: an operation's status must not depend on timing.
struct ItemRun {
  ItemBody body;
  std::atomic<Status> status = RAV_OK;
};

Status runItem(void* argument, int32_t item, const PelWorkerContext* context) {
  auto& run = *static_cast<ItemRun*>(argument);
  if (const Status status = run.body(item, context->index); status != RAV_OK) run.status |= status;
  return RAV_OK;
}

struct TaskRun {
  FunctionRef<Status(int index)> body;
  std::atomic<int> started = 0;
};

struct Task {
  TaskRun* run;
  int index;
};

Status runTask(void* argument) {
  const Task& task = *static_cast<Task*>(argument);
  ++task.run->started;
  return task.run->body(task.index);
}

}  // namespace

Status runItems(Pel* pel, int count, ItemBody body) {
  ItemRun run{body};
  const Status status = Pel_execute(pel, &kPelKernel<runItem>, &run, count);
  return status | run.status;
}

ForkJoinStatus runTasks(ParallelExecutor* executor, int count, FunctionRef<Status(int index)> body,
                        AfterFailedFork afterFailure) {
  // On a Pel each task holds one of the events until it is joined.
  const int batch = std::min<int>(ParallelExecutor_getTaskCapacity(executor), RAV_PEL_EVENTS);
  if (batch < 1) return {.forks = RAV_INVALID_STATE};

  TaskRun run{body};
  ForkJoinStatus status;
  for (int index = 0; index < count; ++index) {
    if (index > 0 && index % batch == 0) status.joins |= ParallelExecutor_join(executor);
    Task task{&run, index};
    status.forks |= ParallelExecutor_fork(executor, runTask, &task, sizeof task);
    if (status.forks != RAV_OK && afterFailure == AfterFailedFork::kStop) break;
  }
  status.joins |= ParallelExecutor_join(executor);
  if (status.combined() == RAV_OK && run.started < count) status.joins = RAV_INVALID_STATE;
  return status;
}

}  // namespace qf
