/*
 * Runs the tasks and loops of a ParallelExecutor on a Pel. `fork` copies the argument, enqueues a
 * task and keeps its event in the table; `join` waits for all those events, ORs their statuses,
 * frees the copies and empties the table. `execute` uses only the table's Pel: it enqueues one
 * kernel over all indices and waits for it before it returns.
 */
#include "foundation/concurrent/executor_on_pel.h"

#include "foundation/concurrent/pel_kernel.h"
#include "foundation/memory/allocate.h"

namespace qf::on_pel {
namespace {

Status ParallelExecutor_taskKernel(void* argument, const PelWorkerContext* /*context*/) {
  const auto& task = *static_cast<ParallelPelTask*>(argument);
  return task.function(task.argument);
}

struct Loop {
  ParallelLoopFunction function;
  void* argument;
};

Status ParallelExecutor_loopKernel(void* argument, int32_t index, const PelWorkerContext* context) {
  const auto& loop = *static_cast<Loop*>(argument);
  return loop.function(loop.argument, index, context->count);
}

/// ORs the status of a completed event into `result`, and lets go of it.
Status collect(Pel* pel, PelEvent event, Status& result) {
  Status eventStatus = RAV_OK;
  const Status status = Pel_getEventInfo(pel, event, 0, &eventStatus);
  result |= eventStatus;
  // The event is released even when the query failed.
  return status | Pel_releaseEvent(pel, event);
}

}  // namespace

ParallelPelTable* createTable(Env* env, Pel* pel, int64_t capacity) {
  constexpr int kBytesPerTask = sizeof(ParallelPelTask) + sizeof(PelEvent);
  // One block holds the header, then `capacity` tasks, then `capacity` events, so a single release
  // frees them all.
  void* const block =
      allocateZeroed<uint8_t>(env, int{sizeof(ParallelPelTable)} + capacity * kBytesPerTask);
  if (!block) return nullptr;
  auto* const table = static_cast<ParallelPelTable*>(block);
  auto* const tasks = reinterpret_cast<ParallelPelTask*>(table + 1);
  *table = {pel, static_cast<int32_t>(capacity), 0, tasks,
            reinterpret_cast<PelEvent*>(tasks + capacity)};
  return table;
}

Status fork(ParallelExecutor& executor, ParallelTaskFunction function, const void* argument,
            int32_t argumentSize) {
  ParallelPelTable& table = *executor.pelTable;
  // A finished task keeps its slot until `join`. With 8 slots, the ninth fork since the last join
  // is refused.
  if (table.count >= table.capacity) return RAV_INVALID_STATE;
  ParallelPelTask& task = table.tasks[table.count];
  task = {function, allocate<uint8_t>(executor.env, argumentSize)};
  if (!task.argument) return RAV_OUT_OF_MEMORY;
  if (argumentSize > 0) std::memcpy(task.argument, argument, argumentSize);

  const Status status = Pel_enqueueTask(table.pel, &kPelKernel<ParallelExecutor_taskKernel>, &task,
                                        0, nullptr, &table.events[table.count]);
  // The slot counts only once its event exists, since `join` waits for the first `count` events.
  if (status == RAV_OK) {
    ++table.count;
  } else {
    release(executor.env, task.argument);
  }
  return status;
}

Status join(ParallelExecutor& executor, Status& taskStatus) {
  ParallelPelTable& table = *executor.pelTable;
  if (table.count == 0) return RAV_OK;
  // When the wait fails, the count and the copies stay, so a later join still finds them.
  RETURN_IF_FAILED(Pel_waitForEvents(table.pel, table.count, table.events));
  Status status = RAV_OK;
  for (int i = 0; i < table.count; ++i) {
    status |= collect(table.pel, table.events[i], taskStatus);
    release(executor.env, table.tasks[i].argument);
  }
  table.count = 0;
  return status;
}

Status execute(ParallelExecutor& executor, ParallelLoopFunction function, void* argument,
               int32_t count, Status& loopStatus) {
  Pel* const pel = executor.pelTable->pel;
  if (count < 1) count = Pel_getNumberOfWorkers(pel);
  // The kernel reads this through a pointer into the current stack frame, hence the wait below.
  Loop loop{function, argument};
  PelEvent event = 0;
  RETURN_IF_FAILED(Pel_enqueueKernel(pel, &kPelKernel<ParallelExecutor_loopKernel>, &loop, count, 0,
                                     nullptr, &event));
  const Status status = Pel_waitForEvents(pel, 1, &event);
  return status | collect(pel, event, loopStatus);
}

}  // namespace qf::on_pel
