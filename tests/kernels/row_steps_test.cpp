#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kernels/simd.h"
#include "tests/support/random.h"

namespace qf::test {
namespace {

// The walks that may do a column twice, at every width from none to a few vectors past one, and
// from several first columns. Each writes a function of a source row into a row with guards either
// side, which must be left alone; the source row ends with the walk, so that the address sanitizer
// sees any read beyond it.

constexpr int kGuard = 64;
constexpr uint8_t kGuardValue = 0xA5;

/// A row of `width` samples with kGuard guards either side, and a source row of random samples.
template <class T>
struct GuardedRow {
  std::vector<T> samples;
  std::vector<T> source;

  GuardedRow(int width, Random& random)
      : samples(width + 2 * kGuard, static_cast<T>(kGuardValue)), source(width) {
    for (T& sample : source) sample = static_cast<T>(random.next());
  }

  T* row() { return samples.data() + kGuard; }

  /// Checks that [begin, end) holds `valueAt` of each column and the rest of the row, with the
  /// guards, still holds kGuardValue.
  template <class ValueAt>
  void expect(int begin, int end, ValueAt valueAt) const {
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
      const int x = i - kGuard;
      const int64_t expected = x >= begin && x < end ? int64_t{valueAt(x)} : int64_t{kGuardValue};
      ASSERT_EQ(int64_t{samples[i]}, expected)
          << "column " << x << " of [" << begin << ", " << end << ") in a row of " << source.size();
    }
  }
};

/// Checks a walk's steps: whole ones lie within [begin, end), and a partial one is the whole span.
template <class D>
struct StepCheck {
  int begin;
  int end;

  template <class Step>
  void operator()(int x, Step step) const {
    constexpr int kCount = kLanes<D>;
    if (step.count == kCount) {
      EXPECT_TRUE(x >= begin && x + kCount <= end) << "a whole step at " << x;
    } else {
      EXPECT_TRUE(x == begin && step.count == end - begin && step.count < kCount)
          << step.count << " lanes at " << x;
    }
  }
};

/// `walk(d, begin, end, body)` over a row of the lanes of `d`, whose body adds 1 to each source
/// sample through its step.
template <class D, class Walk>
void expectWalkCoversTheRow(D d, Walk walk, int firstBegins) {
  using T = hn::TFromD<D>;
  Random random;
  for (int begin = 0; begin < firstBegins; ++begin) {
    for (int end = begin; end <= begin + 4 * kLanes<D> + 1; ++end) {
      GuardedRow<T> row(end, random);
      T* const dst = row.row();
      const T* const src = row.source.data();
      const StepCheck<D> check{begin, end};
      walk(d, begin, end, [=](int x, auto step) {
        check(x, step);
        step.store(hn::Add(step.load(d, src + x), hn::Set(d, 1)), d, dst + x);
      });
      row.expect(begin, end, [&](int x) { return static_cast<T>(row.source[x] + 1); });
    }
  }
}

template <class D>
void expectWalksOfVectors(D d) {
  SCOPED_TRACE(testing::Message() << kLanes<D> << " lanes");
  expectWalkCoversTheRow(
      d, [](D tag, int begin, int end, auto body) { coverWithVectors(tag, begin, end, body); },
      kLanes<D> + 2);
  expectWalkCoversTheRow(
      d, [](D tag, int /*begin*/, int end, auto body) { coverInPairs(tag, end, body); }, 1);
}

TEST(RowSteps, CoveringWalksOfVectorsTouchExactlyTheirColumns) {
  expectWalksOfVectors(Full<uint8_t>());
  expectWalksOfVectors(Full<uint16_t>());
  expectWalksOfVectors(Full<uint32_t>());
}

/// coverWithSteps and walkSteps over rows of at least one step, whose body writes each of its
/// kStep columns as the sum of two source rows.
template <int kStep>
void expectSteps() {
  SCOPED_TRACE(testing::Message() << "steps of " << kStep);
  Random random;
  for (int begin = 0; begin < 3; ++begin) {
    for (int end = begin + kStep; end <= begin + 4 * kStep + 1; ++end) {
      GuardedRow<uint16_t> row(end, random);
      GuardedRow<uint16_t> other(end, random);
      const auto sum = [&](int x) {
        return static_cast<uint16_t>(row.source[x] + other.source[x]);
      };
      uint16_t* const dst = row.row();
      coverWithSteps<kStep>(begin, end, [&](int x) {
        ASSERT_TRUE(x >= begin && x + kStep <= end) << "a step at " << x;
        for (int i = x; i < x + kStep; ++i) dst[i] = sum(i);
      });
      row.expect(begin, end, sum);
      if (begin != 0) continue;
      // walkSteps takes its columns from the row's start, and moves each pointer by itself.
      GuardedRow<uint16_t> walked(end, random);
      walkSteps<kStep>(
          end,
          [&](uint16_t* to, const uint16_t* first, const uint16_t* second) {
            const ptrdiff_t x = to - walked.row();
            ASSERT_TRUE(x >= 0 && x + kStep <= end) << "a step at " << x;
            ASSERT_EQ(first - row.source.data(), x);
            ASSERT_EQ(second - other.source.data(), x);
            for (int i = 0; i < kStep; ++i) to[i] = static_cast<uint16_t>(first[i] + second[i]);
          },
          walked.row(), row.source.data(), other.source.data());
      walked.expect(0, end, sum);
    }
  }
}

TEST(RowSteps, WalksOfFixedStepsTouchExactlyTheirColumns) {
  expectSteps<1>();
  expectSteps<3>();
  expectSteps<2 * kLanes<Full<uint8_t>>>();
  expectSteps<2 * kLanes<Full<uint16_t>>>();
}

}  // namespace
}  // namespace qf::test
