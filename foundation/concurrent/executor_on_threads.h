// A ParallelExecutor with threads of its own. An item of its queues is a task block, the executor
// itself (one index of a parallel for), or the stop marker.
#pragma once

#include "foundation/status.h"
#include "quietframe/foundation/parallel_executor.h"

namespace qf::on_threads {

/// Whatever it returns, `stop` undoes it.
Status start(ParallelExecutor& executor, int32_t maxThreads, int32_t queueCapacity);
/// Cancels and collects all tasks, ends the threads and frees their array.
Status stop(ParallelExecutor& executor);

/// Starts the threads that the settings still ask for.
Status topUp(ParallelExecutor& executor);
void cancelWaitingItems(ParallelExecutor& executor);

Status join(ParallelExecutor& executor, Status& taskStatus);
Status execute(ParallelExecutor& executor, ParallelLoopFunction function, void* argument,
               int32_t count, Status& loopStatus);

}  // namespace qf::on_threads
