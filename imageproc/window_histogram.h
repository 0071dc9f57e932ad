// The histogram of a square window that slides over an image, at a cost per pixel that does not
// depend on its size: every column keeps the histogram of the window's rows, and the window gains
// and loses one column with each step.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "foundation/memory/allocate.h"

namespace qf {

/// The histogram has a node every 16 grey levels, from 0 to 256.
constexpr int kNodes = 17;
constexpr int kNodeSpacing = 16;

/// What one pixel adds to a histogram.
struct Vote {
  uint8_t guide;  ///< Splits the vote between the two nodes around it, in sixteenths.
  uint8_t value;
  uint8_t weight;
};

/// Counters are unsigned, and exact as long as a whole window's sum fits.
template <class Counter>
struct Histogram {
  std::array<Counter, kNodes> weights;
  std::array<Counter, kNodes> values;  ///< Each times its weight.

  void operator+=(const Histogram& other) {
    for (int node = 0; node < kNodes; ++node) weights[node] += other.weights[node];
    for (int node = 0; node < kNodes; ++node) values[node] += other.values[node];
  }

  void operator-=(const Histogram& other) {
    for (int node = 0; node < kNodes; ++node) weights[node] -= other.weights[node];
    for (int node = 0; node < kNodes; ++node) values[node] -= other.values[node];
  }

  /// `times` is -1 to take a vote back.
  void count(Vote vote, int times) {
    const int node = vote.guide / kNodeSpacing;
    const int upperShare = vote.guide % kNodeSpacing;
    const int upper = times * vote.weight * upperShare;
    const int lower = times * vote.weight * (kNodeSpacing - upperShare);
    weights[node] += lower;
    weights[node + 1] += upper;
    values[node] += lower * vote.value;
    values[node + 1] += upper * vote.value;
  }
};

/// A window over a strip of columns, cut at the strip's sides.
template <class Counter>
class SlidingWindow {
 public:
  SlidingWindow(Env* env, int radius) : columns_(env), radius_(radius) {}

  [[nodiscard]] Status init(int stripWidth) { return columns_.allocateZeroed(stripWidth); }

  /// Moves down to row `y`, from the row above it. `votesOf(row)` is empty for a row that never
  /// entered.
  template <class VotesOf>
  void stepDown(int y, const VotesOf& votesOf) {
    countRow(votesOf(y + radius_), 1);
    countRow(votesOf(y - radius_ - 1), -1);
  }

  /// Adds the window centred just left of column `x` to `sum`.
  void startBefore(int x, Histogram<Counter>& sum) const {
    const int end = std::min(x + radius_, columns_.size());
    for (int column = std::max(x - radius_ - 1, 0); column < end; ++column) sum += columns_[column];
  }

  /// Moves the window in `sum` to column `x`, from the column left of it.
  void stepRight(int x, Histogram<Counter>& sum) const {
    if (x + radius_ < columns_.size()) sum += columns_[x + radius_];
    if (x > radius_) sum -= columns_[x - radius_ - 1];
  }

 private:
  void countRow(std::span<const Vote> votes, int times) {
    Histogram<Counter>* column = columns_.data();
    for (const Vote vote : votes) (column++)->count(vote, times);
  }

  ScopedBuffer<Histogram<Counter>> columns_;
  int radius_;
};

}  // namespace qf
