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

/// Pinned, as in a burst, beside a load on the lowest or the highest half of the processors: on as
/// many workers as there are processors (at most the limit of a Pel), or on the free ones only.
/// The calling thread is worker 0, on the highest processor.
void emptyPelExecuteOversubscribed(benchmark::State& state) {
  const BackgroundLoad load(state.range(1) != 0);
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  const bool crowded = state.range(0) != 0;
  Pel pel;
  construct_Pel(&pel, arena());
  pel.params.numberOfWorkers =
      crowded ? std::min(processors, RAV_PEL_MAX_THREADS + 1) : load.freeProcessors();
  pel.params.processorMask = crowded ? 0 : load.freeMask();
  pel.params.pinEachWorker = 1;
  if (Pel_init(&pel) != RAV_OK) state.SkipWithError("no workers");
  for ([[maybe_unused]] auto iteration : state) {
    Pel_execute(&pel, &kPelKernel<doNothing>, nullptr, 40);
  }
  state.counters["workers"] = pel.active.numberOfWorkers;
  destruct_Pel(&pel);
}
BENCHMARK(emptyPelExecuteOversubscribed)
    ->ArgNames({"crowded", "load_on_highest"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseRealTime()
    ->MinTime(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qf::bench
