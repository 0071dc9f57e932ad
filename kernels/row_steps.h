// Highway, and the walk along a row a vector at a time. Include it through simd.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <hwy/highway.h>

/// For the lambda of a row walk, where the compiler would otherwise call it once per vector.
#define QF_INLINE_LAMBDA __attribute__((always_inline))

namespace qf {

namespace hn = hwy::HWY_NAMESPACE;

/// The tag of a full vector of T.
template <class T>
using Full = hn::ScalableTag<T>;

template <class D>
constexpr int kLanes = static_cast<int>(hn::MaxLanes(D()));

/// The memory access of one step along a row. In the last step only `count` lanes lie inside the
/// row: loads give 0 for the others, and stores leave their memory alone.
template <bool kWhole>
struct RowStep {
  int count;

  /// The same step, for a row that has `factor` elements to each of this one's.
  HWY_INLINE RowStep times(int factor) const { return {count * factor}; }

  /// The same step, for a further vector that starts `lanes` elements into it.
  HWY_INLINE RowStep after(int lanes) const { return {count - lanes}; }

  template <class D>
  HWY_INLINE hn::Vec<D> load(D d, const hn::TFromD<D>* from) const {
    hn::Vec<D> v;
    read<1>(d, from, [&](auto* lanes) QF_INLINE_LAMBDA { v = hn::LoadU(d, lanes); });
    return v;
  }

  template <class D>
  HWY_INLINE void store(hn::Vec<D> v, D d, hn::TFromD<D>* to) const {
    write<1>(d, to, [&](auto* lanes) QF_INLINE_LAMBDA { hn::StoreU(v, d, lanes); });
  }

  /// Loads samples of the lanes' size or narrower into the lanes of `d`.
  template <class D, class Sample>
  HWY_INLINE hn::Vec<D> loadWidened(D d, const Sample* from) const {
    const auto samples = load(hn::Rebind<Sample, D>(), from);
    if constexpr (sizeof(Sample) == sizeof(hn::TFromD<D>)) {
      return hn::BitCast(d, samples);
    } else {
      return hn::PromoteTo(d, samples);
    }
  }

  /// Stores integer lanes as samples. Into narrower samples the lanes are read as signed, and
  /// saturate; into samples of their own size they go as they are.
  template <class V, class Sample>
  HWY_INLINE void storeNarrowed(V v, Sample* to) const {
    using D = hn::DFromV<V>;
    const hn::Rebind<Sample, D> samples;
    if constexpr (sizeof(Sample) == sizeof(hn::TFromD<D>)) {
      store(hn::BitCast(samples, v), samples, to);
    } else {
      store(hn::DemoteTo(samples, hn::BitCast(hn::RebindToSigned<D>(), v)), samples, to);
    }
  }

  /// Stores the low bits of unsigned lanes as samples. Not by TruncateTo, which in Highway
  /// 1.0.3 scrambles bytes on some AVX-512 processors.
  template <class V, class Sample>
  HWY_INLINE void storeLowBits(V v, Sample* to) const {
    storeNarrowed(hn::And(v, hn::Set(hn::DFromV<V>(), hwy::LimitsMax<Sample>())), to);
  }

  /// Loads pixels of two, three or four samples into one vector per channel.
  template <class D, class... V>
  HWY_INLINE void loadInterleaved(D d, const hn::TFromD<D>* from, V&... channels) const {
    read<sizeof...(V)>(d, from, [&](auto* lanes) QF_INLINE_LAMBDA {
      if constexpr (sizeof...(V) == 2) hn::LoadInterleaved2(d, lanes, channels...);
      if constexpr (sizeof...(V) == 3) hn::LoadInterleaved3(d, lanes, channels...);
      if constexpr (sizeof...(V) == 4) hn::LoadInterleaved4(d, lanes, channels...);
    });
  }

  template <class D, class... V>
  HWY_INLINE void storeInterleaved(D d, hn::TFromD<D>* to, V... channels) const {
    write<sizeof...(V)>(d, to, [&](auto* lanes) QF_INLINE_LAMBDA {
      if constexpr (sizeof...(V) == 2) hn::StoreInterleaved2(channels..., d, lanes);
      if constexpr (sizeof...(V) == 3) hn::StoreInterleaved3(channels..., d, lanes);
      if constexpr (sizeof...(V) == 4) hn::StoreInterleaved4(channels..., d, lanes);
    });
  }

 private:
  template <int kChannels, class D, class T, class Load>
  HWY_INLINE void read(D /*d*/, const T* from, Load loadFrom) const {
    if constexpr (kWhole) {
      loadFrom(from);
    } else {
      T lanes[kChannels * kLanes<D>] = {};
      if (count > 0) std::memcpy(lanes, from, sizeof(T) * kChannels * std::min(count, kLanes<D>));
      loadFrom(static_cast<const T*>(lanes));
    }
  }

  template <int kChannels, class D, class T, class Store>
  HWY_INLINE void write(D /*d*/, T* to, Store storeTo) const {
    if constexpr (kWhole) {
      storeTo(to);
    } else {
      T lanes[kChannels * kLanes<D>];
      storeTo(static_cast<T*>(lanes));
      if (count > 0) std::memcpy(to, lanes, sizeof(T) * kChannels * std::min(count, kLanes<D>));
    }
  }
};

/// Calls `body(x, step)` for each vector of the columns [begin, end). A body that loads and stores
/// through `step` touches nothing outside them, and may work in place. Capture by value: a byte
/// store could alias whatever is captured by reference, which is then reloaded in every step.
template <class D, class Body>
HWY_INLINE void forEachVector(D /*d*/, int begin, int end, Body body) {
  int x = begin;
  for (; x <= end - kLanes<D>; x += kLanes<D>) body(x, RowStep<true>{kLanes<D>});
  if (x < end) body(x, RowStep<false>{end - x});
}

template <class D, class Body>
HWY_INLINE void forEachVector(D d, int width, Body body) {
  forEachVector(d, 0, width, body);
}

/// forEachVector for a body that may do a column twice, as one that does not work in place may: the
/// last step overlaps the one before it, which is quicker than a partial step.
template <class D, class Body>
HWY_INLINE void coverWithVectors(D /*d*/, int begin, int end, Body body) {
  const int last = end - kLanes<D>;
  if (last >= begin) {
    for (int x = begin; x < last; x += kLanes<D>) body(x, RowStep<true>{kLanes<D>});
    body(last, RowStep<true>{kLanes<D>});
  } else if (begin < end) {
    body(begin, RowStep<false>{end - begin});
  }
}

/// coverWithVectors over [0, count) with two vectors to a turn of the loop, which halves its
/// bookkeeping; the rest may overlap them.
template <class D, class Body>
HWY_INLINE void coverInPairs(D d, int count, Body body) {
  constexpr int kLanesOf = kLanes<D>;
  int x = 0;
  for (; x + 2 * kLanesOf <= count; x += 2 * kLanesOf) {
    body(x, RowStep<true>{kLanesOf});
    body(x + kLanesOf, RowStep<true>{kLanesOf});
  }
  coverWithVectors(d, std::min(x, std::max(count - kLanesOf, 0)), count, body);
}

/// Calls `body(x)` for steps of kStep columns that cover [begin, end), which holds at least one
/// step; the last step overlaps the one before, as coverWithVectors' does.
template <int kStep, class Body>
HWY_INLINE void coverWithSteps(int begin, int end, Body body) {
  for (int x = begin; x < end - kStep; x += kStep) body(x);
  body(end - kStep);
}

/// Calls `body(to, from)` for steps of kStep columns that cover [0, count), which holds at least
/// one step, with `to` and each of `from` moved on to the step's first column; the last step
/// overlaps the one before. Each pointer moves on by itself, so that NEON, which cannot load from
/// a pointer plus an offset, moves it in the load or store that uses it.
template <int kStep, class Body, class To, class... From>
HWY_INLINE void walkSteps(int count, Body body, To* to, From*... from) {
  for (int left = count; left > kStep; left -= kStep) {
    body(to, from...);
    to += kStep;
    ((from += kStep), ...);
  }
  const int back = (kStep - count % kStep) % kStep;
  body(to - back, (from - back)...);
}

/// dst[x] = operation(sources[x]...), a vector at a time.
template <class T, class Operation, class... Sources>
HWY_INLINE void transformRow(T* dst, int width, Operation operation, const Sources*... sources) {
  const Full<T> d;
  forEachVector(d, width, [=](int x, auto step) QF_INLINE_LAMBDA {
    step.store(operation(step.load(d, sources + x)...), d, dst + x);
  });
}

}  // namespace qf
