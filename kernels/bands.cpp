/*
 * Puts the tasks of a TaskRunner onto a Pel or a ParallelExecutor, and picks the band counts that
 * suit each. On a Pel, one call takes the whole count and runItem passes on the worker's index. On
 * an executor, runTasks forks in batches, and its tasks share one TaskRun that counts those that
 * began.
 */
#include "kernels/bands.h"

#include <atomic>

#include "foundation/concurrent/pel_kernel.h"

namespace qf {
namespace {

Status runItem(void* task, int32_t item, const PelWorkerContext* context) {
  return (*static_cast<TaskRunner::Task*>(task))(item, context->index);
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
  // Counted before the body runs, so a task that fails still counts as run.
  ++task.run->started;
  return task.run->body(task.index);
}

}  // namespace

Status TaskRunner::runOnPel(const TaskRunner& runner, int count, Task task) {
  return Pel_execute(static_cast<Pel*>(runner.context_), &kPelKernel<runItem>, &task, count);
}

Status TaskRunner::runOnExecutor(const TaskRunner& runner, int count, Task task) {
  auto* const executor = static_cast<ParallelExecutor*>(runner.context_);
  return runTasks(
             executor, count, [&](int index) { return task(index, 0); }, runner.afterFailure_)
      .combined();
}

Bands TaskRunner::balancedOnPel(const TaskRunner& runner, int height) {
  return {height, balancedBandCount(static_cast<const Pel*>(runner.context_), height)};
}

Bands TaskRunner::onePerTask(const TaskRunner& runner, int height) {
  return {height,
          ParallelExecutor_getTaskCapacity(static_cast<const ParallelExecutor*>(runner.context_))};
}

ForkJoinStatus runTasks(ParallelExecutor* executor, int count, FunctionRef<Status(int index)> body,
                        AfterFailedFork afterFailure) {
  // On a Pel each task holds one of the events until it is joined.
  const int batch = std::min<int>(ParallelExecutor_getTaskCapacity(executor), RAV_PEL_EVENTS);
  // A batch of zero would also divide by zero in the loop's remainder.
  if (batch < 1) return {.forks = RAV_INVALID_STATE};

  TaskRun run{body};
  ForkJoinStatus status;
  for (int index = 0; index < count; ++index) {
    // With a batch of 4 and 10 tasks, this joins before tasks 4 and 8.
    if (index > 0 && index % batch == 0) status.joins |= ParallelExecutor_join(executor);
    Task task{&run, index};
    status.forks |= ParallelExecutor_fork(executor, runTask, &task, sizeof task);
    if (status.forks != RAV_OK && afterFailure == AfterFailedFork::kStop) break;
  }
  // Also reached after the break, since forked tasks point to `run` on this stack frame.
  status.joins |= ParallelExecutor_join(executor);
  // Read after the join, and only when no other failure is reported.
  if (status.combined() == RAV_OK && run.started < count) status.joins = RAV_INVALID_STATE;
  return status;
}

}  // namespace qf
