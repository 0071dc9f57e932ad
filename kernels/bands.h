// Running an operation's tasks, and its bands of rows, on a Pel, a ParallelExecutor or a runner
// that its caller hands it. Every runner returns only when its work is done, so bodies may capture
// by reference. A body returns a Status or nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "foundation/function_ref.h"
#include "foundation/math/integer.h"
#include "foundation/status.h"
#include "kernels/range.h"
#include "quietframe/foundation/parallel_executor.h"
#include "quietframe/foundation/pel.h"

namespace qf {

/// Calls `make.template operator()<2>(y)` for rows y and y + 1 of `rows`, pair after pair, and
/// `make.template operator()<1>(y)` for a last row left alone: for passes that read the source
/// rows of two output rows side by side.
template <class Make>
void inPairsOfRows(Rows rows, const Make& make) {
  int y = rows.first;
  for (; y + 2 <= rows.last; y += 2) make.template operator()<2>(y);
  if (y < rows.last) make.template operator()<1>(y);
}

/// One band's share of the work. Scratch is picked by `index` or, on a Pel, by `worker`.
struct Band : Rows {
  int index = 0;
  int worker = 0;
};

/// A band rule: the first row of band `index` when `height` rows are cut into `count` bands.
using BandRule = int64_t (*)(int64_t height, int64_t index, int64_t count);

constexpr int64_t floorSplit(int64_t height, int64_t index, int64_t count) {
  return height * index / count;
}

constexpr int64_t ceilingSplit(int64_t height, int64_t index, int64_t count) {
  return divideRoundingUp(height * index, count);
}

constexpr int64_t nearestSplit(int64_t height, int64_t index, int64_t count) {
  return (height * index + count / 2) / count;
}

/// Starts on even rows, so that no 4:2:0 chroma row belongs to two bands.
constexpr int64_t evenSplit(int64_t height, int64_t index, int64_t count) {
  return roundUp(floorSplit(height, index, count), 2);
}

/// Starts on multiples of four rows.
constexpr int64_t quadAlignedSplit(int64_t height, int64_t index, int64_t count) {
  return roundUp(floorSplit(height, index, count), 4);
}

/// All bands have the same height, a multiple of `kMultiple`; the last ones get what is left.
template <int kMultiple = 1>
constexpr int64_t equalHeightSplit(int64_t height, int64_t index, int64_t count) {
  return index * roundUp(divideRoundingUp(height, count), kMultiple);
}

/// `height` rows cut into `count` bands. Together they cover every row once; some may be empty.
struct Bands {
  int height;
  int count;
  BandRule rule = floorSplit;

  Rows operator[](int index) const { return {start(index), start(index + 1)}; }

  int start(int index) const {
    if (index >= count || height < 1) return std::max(height, 0);
    return static_cast<int>(std::min<int64_t>(rule(height, index, count), height));
  }
};

/// Calls `body`, and takes one that returns nothing to have succeeded.
template <class Body, class... Args>
Status statusOf(const Body& body, Args... args) {
  if constexpr (std::is_void_v<decltype(body(args...))>) {
    body(args...);
    return RAV_OK;
  } else {
    return body(args...);
  }
}

enum class AfterFailedFork { kGoOn, kStop };

/// What runs an operation's tasks: a Pel, a ParallelExecutor, or a function that its caller hands
/// it, such as `run(int count, Task task)`. It calls `task(index, worker)` for `count` tasks and
/// returns the OR of their statuses when none of them runs any more; it must not succeed unless all
/// of them ran. `worker` picks scratch on a Pel, and is 0 elsewhere. Like a FunctionRef, a runner
/// made from a function refers to it. It also knows into how many bands to cut a height.
class TaskRunner {
 public:
  using Task = FunctionRef<Status(int index, int worker)>;

  /// On the Pel's workers, or on the calling thread for a null one. One that was never initialised
  /// runs nothing and gives RAV_OK. A height is cut into enough bands for the workers to even out
  /// their shares.
  TaskRunner(Pel* pel) : context_(pel), run_(runOnPel), bandsOf_(balancedOnPel) {}

  /// Forked on the executor, which joins whenever it is full, and at the end (see runTasks). A
  /// height is cut into one band for each task that the executor can hold.
  TaskRunner(ParallelExecutor* executor, AfterFailedFork afterFailure = AfterFailedFork::kGoOn)
      : context_(executor),
        run_(runOnExecutor),
        bandsOf_(onePerTask),
        afterFailure_(afterFailure) {}

  /// By `run(count, task)`, which cuts a height into one band.
  template <class Run>
  requires std::is_invocable_r_v<Status, const Run&, int, Task> TaskRunner(const Run& run)
      : context_(const_cast<Run*>(&run)), run_(runWith<Run>), bandsOf_(oneBand) {}

  Status operator()(int count, Task task) const { return run_(*this, count, task); }

  /// The bands that a height is cut into when the operation leaves that to the runner.
  Bands bands(int height) const { return cut_ ? cut_(height) : bandsOf_(*this, height); }

  /// The same runner, which cuts `height` rows into `cut(height)`.
  TaskRunner cuttingBy(Bands (*cut)(int height)) const {
    TaskRunner runner = *this;
    runner.cut_ = cut;
    return runner;
  }

 private:
  static Status runOnPel(const TaskRunner& runner, int count, Task task);
  static Status runOnExecutor(const TaskRunner& runner, int count, Task task);
  static Bands balancedOnPel(const TaskRunner& runner, int height);
  static Bands onePerTask(const TaskRunner& runner, int height);
  static Bands oneBand(const TaskRunner& /*runner*/, int height) { return {height, 1}; }

  template <class Run>
  static Status runWith(const TaskRunner& runner, int count, Task task) {
    return (*static_cast<const Run*>(runner.context_))(count, task);
  }

  void* context_;
  Status (*run_)(const TaskRunner&, int, Task);
  Bands (*bandsOf_)(const TaskRunner&, int);
  Bands (*cut_)(int) = nullptr;
  AfterFailedFork afterFailure_ = AfterFailedFork::kGoOn;
};

/// Runs `body(index, worker)` or `body(index)` for `count` tasks, and returns the OR of their
/// statuses.
template <class Body>
Status forEachTask(TaskRunner run, int count, const Body& body) {
  return run(count, [&](int index, int worker) {
    if constexpr (std::is_invocable_v<const Body&, int, int>) {
      return statusOf(body, index, worker);
    } else {
      return statusOf(body, index);
    }
  });
}

/// Runs `body(Band)` for each band that is not empty.
template <class Body>
Status forEachBand(TaskRunner run, Bands bands, const Body& body) {
  return run(bands.count, [&](int index, int worker) {
    const Band band{bands[index], index, worker};
    return band.empty() ? RAV_OK : statusOf(body, band);
  });
}

/// The same for `height` rows, cut as the runner cuts them: for work whose result does not depend
/// on where the bands are cut.
template <class Body>
Status forEachBand(TaskRunner run, int height, const Body& body) {
  return forEachBand(run, run.bands(height), body);
}

// The executors' own ways, under the runner.

/// Enough bands for the workers to even out their shares.
inline int balancedBandCount(const Pel* pel, int height) {
  return std::clamp(height, 0, 5 * Pel_getNumberOfWorkers(pel));
}

struct ForkJoinStatus {
  Status forks = RAV_OK;  ///< Without an executor, the tasks' statuses are in here.
  Status joins = RAV_OK;

  Status combined() const { return forks | joins; }
};

/// Forks `body(index)` for `count` tasks, joining whenever the executor is full, and at the end.
/// Work is never lost silently: an executor that can hold no task, or that reports success for a
/// task that did not run, gives RAV_INVALID_STATE.
ForkJoinStatus runTasks(ParallelExecutor* executor, int count, FunctionRef<Status(int index)> body,
                        AfterFailedFork afterFailure = AfterFailedFork::kGoOn);

}  // namespace qf
