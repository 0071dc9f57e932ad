// Running an operation in bands of rows, on a Pel or on a ParallelExecutor. Every runner returns
// only when its work is done, so bodies may capture by reference. A body returns a Status or
// nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "foundation/function_ref.h"
#include "foundation/math/integer.h"
#include "foundation/status.h"
#include "quietframe/foundation/parallel_executor.h"
#include "quietframe/foundation/pel.h"

namespace qf {

/// The rows from `first` up to, but without, `last`: `for (int y : rows)`.
struct Rows {
  int first = 0;
  int last = 0;

  struct Iterator {
    int y;
    int operator*() const { return y; }
    void operator++() { ++y; }
    bool operator!=(Iterator end) const { return y < end.y; }
  };

  Iterator begin() const { return {first}; }
  Iterator end() const { return {last}; }
  int size() const { return last - first; }
  bool empty() const { return last <= first; }
};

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

// On a Pel. One that was never initialised runs nothing and gives RAV_OK.

Status runItems(Pel* pel, int count, FunctionRef<Status(int item, int worker)> body);

/// Runs `body(item, worker)` for `count` items, and returns the OR of their statuses.
template <class Body>
Status forEachItem(Pel* pel, int count, const Body& body) {
  return runItems(pel, count, [&](int item, int worker) { return statusOf(body, item, worker); });
}

/// Runs `body(Band)` for each band that is not empty.
template <class Body>
Status forEachBand(Pel* pel, Bands bands, const Body& body) {
  return forEachItem(pel, bands.count, [&](int index, int worker) {
    const Band band{bands[index], index, worker};
    return band.empty() ? RAV_OK : statusOf(body, band);
  });
}

/// Enough bands for the workers to even out their shares.
inline int balancedBandCount(const Pel* pel, int height) {
  return std::clamp(height, 0, 5 * Pel_getNumberOfWorkers(pel));
}

/// For work whose result does not depend on where the bands are cut.
template <class Body>
Status forEachBand(Pel* pel, int height, const Body& body) {
  return forEachBand(pel, Bands{height, balancedBandCount(pel, height)}, body);
}

// On a runner of tasks, which an operation is handed where its caller picks the executor.

/// Calls `task(index)` for `count` tasks, and returns when none of them runs any more. It must not
/// succeed unless all of them ran, when the work is in place.
using TaskRunner = FunctionRef<Status(int count, FunctionRef<Status(int index)> task)>;

/// Runs `body(Band)` for each band that is not empty.
template <class Body>
Status forEachBand(TaskRunner run, Bands bands, const Body& body) {
  return run(bands.count, [&](int index) {
    const Band band{bands[index], index};
    return band.empty() ? RAV_OK : statusOf(body, band);
  });
}

// On a ParallelExecutor.

enum class AfterFailedFork { kGoOn, kStop };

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

template <class Body>
Status forEachTask(ParallelExecutor* executor, int count, const Body& body,
                   AfterFailedFork afterFailure = AfterFailedFork::kGoOn) {
  return runTasks(
             executor, count, [&](int index) { return statusOf(body, index); }, afterFailure)
      .combined();
}

/// Runs `body(Band)` for each band that is not empty.
template <class Body>
Status forEachBand(ParallelExecutor* executor, Bands bands, const Body& body,
                   AfterFailedFork afterFailure = AfterFailedFork::kGoOn) {
  const auto task = [&](int index) {
    const Band band{bands[index], index};
    return band.empty() ? RAV_OK : statusOf(body, band);
  };
  return forEachTask(executor, bands.count, task, afterFailure);
}

/// One band for each task that the executor can hold.
template <class Body>
Status forEachBand(ParallelExecutor* executor, int height, const Body& body) {
  return forEachBand(executor, Bands{height, ParallelExecutor_getTaskCapacity(executor)}, body);
}

}  // namespace qf
