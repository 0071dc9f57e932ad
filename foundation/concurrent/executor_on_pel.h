// A ParallelExecutor whose tasks run on a Pel.
#pragma once

#include "foundation/status.h"
#include "quietframe/foundation/parallel_executor.h"

namespace qf::on_pel {

/// One block of the arena, or null.
ParallelPelTable* createTable(Env* env, Pel* pel, int64_t capacity);

Status fork(ParallelExecutor& executor, ParallelTaskFunction function, const void* argument,
            int32_t argumentSize);
Status join(ParallelExecutor& executor, Status& taskStatus);
Status execute(ParallelExecutor& executor, ParallelLoopFunction function, void* argument,
               int32_t count, Status& loopStatus);

}  // namespace qf::on_pel
