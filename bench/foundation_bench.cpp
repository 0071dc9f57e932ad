#include "bench/support.h"
#include "foundation/concurrent/pel_kernel.h"

namespace qf::bench {
namespace {

Status doNothing(void* /*argument*/, int32_t /*item*/, const PelWorkerContext* /*context*/) {
  return RAV_OK;
}

/// What every parallel step of a burst pays before it does any work. The engine pins its workers.
void emptyPelExecute(benchmark::State& state) {
  Pel pel;
  construct_Pel(&pel, arena());
  pel.params.numberOfWorkers = 8;
  pel.params.pinEachWorker = static_cast<int32_t>(state.range(0));
  if (Pel_init(&pel) != RAV_OK) state.SkipWithError("no workers");
  for ([[maybe_unused]] auto iteration : state) {
    Pel_execute(&pel, &kPelKernel<doNothing>, nullptr, 40);
  }
  destruct_Pel(&pel);
}
BENCHMARK(emptyPelExecute)
    ->ArgName("pinned")
    ->DenseRange(0, 1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qf::bench
