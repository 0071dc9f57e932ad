// All of it is single precision, and the order of the operations is part of the result.
#include "engine/finishing/chroma_model.h"

#include <algorithm>
#include <cmath>

#include "engine/frame.h"
#include "kernels/bands.h"

namespace qf {
namespace {

enum Statistic { kY, kU, kV, kYY, kUU, kVV, kUY, kVY, kUV, kStatistics };

/// The widest window whose sums fit 31 bits. Wider ones are summed in doubles.
constexpr int kMaxIntegerRadius = 44;

/// A value, or each lane of a vector, times `factor`; a factor of 1 costs nothing.
template <class V, class T>
HWY_INLINE V times(V v, T factor) {
  if (factor == 1) return v;
  if constexpr (std::is_arithmetic_v<V>) {
    return v * factor;
  } else {
    return v * hn::Set(hn::DFromV<V>(), factor);
  }
}

/// The walk of a window of `radius` positions to either side along `length` positions, where
/// positions beyond the ends repeat them. The window's sum starts with `begin(i, weight)`, which
/// sets it to `weight` times position i, and `add(i, weight)`, which adds as much; then
/// `step(i, leaving, entering)` moves the window's centre to i, letting go of one position and
/// taking in another. Windows that reach past neither end take the plain step.
template <class Begin, class Add, class Step>
HWY_INLINE void walkWindow(int length, int radius, const Begin& begin, const Add& add,
                           const Step& step) {
  const int inside = std::min(radius, length);
  begin(0, radius + 1);
  for (int i = 0; i < inside; ++i) add(i, 1);
  if (inside < radius) add(length - 1, radius - inside);
  int i = 0;
  for (; i < std::min(inside + 1, length); ++i) {
    step(i, std::max(i - inside - 1, 0), std::min(i + inside, length - 1));
  }
  for (; i < length - inside; ++i) step(i, i - inside - 1, i + inside);
  for (; i < length; ++i) step(i, i - inside - 1, length - 1);
}

/// Running sums along a row of `length` positions of kChannels values each, over the window of
/// `radius` positions to either side. `out` is laid out as `in`. A vector of values goes at a time
/// where T has vectors, the rest one by one.
template <int kChannels, class T>
void sumAlongRow(T* out, const T* in, int length, int radius) {
  const auto slide = [&](int first, auto load, auto store) QF_INLINE_LAMBDA {
    const auto at = [&](int i) QF_INLINE_LAMBDA { return load(in + i * kChannels + first); };
    decltype(at(0)) sum{};
    walkWindow(
        length, radius,
        [&](int i, int weight) QF_INLINE_LAMBDA { sum = times(at(i), static_cast<T>(weight)); },
        [&](int i, int weight)
            QF_INLINE_LAMBDA { sum = sum + times(at(i), static_cast<T>(weight)); },
        [&](int i, int leaving, int entering) QF_INLINE_LAMBDA {
          sum = sum - at(leaving) + at(entering);
          store(out + i * kChannels + first, sum);
        });
  };
  // Doubles are not vectors on every target.
  constexpr int kLanesOfT = std::is_same_v<T, double> ? 1 : kLanes<Full<T>>;
  constexpr int kInVectors = kLanesOfT > 1 ? kChannels / kLanesOfT * kLanesOfT : 0;
  if constexpr (kInVectors > 0) {
    const Full<T> d;
    for (int first = 0; first < kInVectors; first += kLanesOfT) {
      slide(
          first, [d](const T* from) QF_INLINE_LAMBDA { return hn::LoadU(d, from); },
          [d](T* to, hn::Vec<Full<T>> sum) QF_INLINE_LAMBDA { hn::StoreU(sum, d, to); });
    }
  }
  if constexpr (kInVectors < kChannels) {
    for (int first = kInVectors; first < kChannels; ++first) {
      slide(
          first, [](const T* from) QF_INLINE_LAMBDA { return *from; },
          [](T* to, T sum) QF_INLINE_LAMBDA { *to = sum; });
    }
  }
}

/// Fills `cells` with `scale` times the sums, over the square window around each cell, of the
/// values that `makeRow(row, y)` gives. Both passes work in place.
template <int kChannels, class T, class MakeRow>
Status sumWindows(Qframe5& engine, Plane<T> cells, int radius, T scale, const MakeRow& makeRow) {
  const int values = cells.width * kChannels;
  const int workers = Pel_getNumberOfWorkers(engine.pel);
  const int length = cells.height;
  // A window that spans the column lets go of its first row only.
  const int kept = std::min(std::min(radius, length) + 1, length);
  // Each worker's made row, and then the ring of kept rows and the sums.
  ScopedBuffer<T> scratch(engine.env);
  RETURN_IF_FAILED(scratch.allocate(int64_t{values} * std::max(workers, kept + 1)));
  RETURN_IF_FAILED(forEachBand(engine.pel, cells.height, [&](Band band) {
    T* const row = &scratch[int64_t{values} * band.worker];
    for (int y : band) {
      makeRow(row, y);
      sumAlongRow<kChannels>(cells.row(y), row, cells.width, radius);
    }
  }));

  // Down the columns, each row is kept aside before it is overwritten, in a ring of the rows that
  // windows are still to let go of; one more row holds the sums. Here the bands are of columns.
  T* const ring = scratch.data();
  return forEachBand(
      engine.pel, Bands{values, workers, equalHeightSplit<16>}, [&](Columns columns) {
        const int count = columns.size();
        const auto rowAt = [&](int y) { return cells.row(y) + columns.first; };
        const auto keptAt = [&](int y) {
          return &ring[int64_t{values} * (y % kept)] + columns.first;
        };
        T* const sums = &ring[int64_t{values} * kept] + columns.first;
        walkWindow(
            length, radius,
            [&](int y, int weight) {
              for (int k = 0; k < count; ++k) sums[k] = times(rowAt(y)[k], static_cast<T>(weight));
            },
            [&](int y, int weight) {
              for (int k = 0; k < count; ++k) sums[k] += times(rowAt(y)[k], static_cast<T>(weight));
            },
            [&](int y, int leavingRow, int enteringRow) {
              // Only the first row lets go of itself, before it is overwritten.
              const T* const leaving = leavingRow == y ? rowAt(y) : keptAt(leavingRow);
              const T* const entering = rowAt(enteringRow);
              for (int k = 0; k < count; ++k) sums[k] = sums[k] - leaving[k] + entering[k];
              T* const row = rowAt(y);
              std::copy_n(row, count, keptAt(y));
              std::transform(sums, sums + count, row, [=](T sum) { return sum * scale; });
            });
      });
}

/// Eight cells' statistics, each kind in a vector of them, stored cell by cell: the first eight
/// kinds transposed in registers.
template <class V>
HWY_INLINE void storeCells(uint32_t* cells, const V (&sums)[kStatistics]) {
  const hn::DFromV<V> d;
  constexpr int kCells = kStatistics - 1;
  V rows[kCells];
  std::copy_n(sums, kCells, rows);
  transposeEightByEight(rows);
  uint32_t last[kCells];
  hn::StoreU(sums[kCells], d, last);
  for (int i = 0; i < kCells; ++i) {
    hn::StoreU(rows[i], d, cells + i * kStatistics);
    cells[i * kStatistics + kCells] = last[i];
  }
}

/// The statistics of each cell of a row: a vector of cells at a time, and the rest one by one.
template <class Sample, class Sum>
void gatherStatistics(Sum* cells, int count, const Image& luma, const Image& chroma, int cellRow) {
  constexpr int kTo8Bits = kSampleBits<Sample> - 8;
  constexpr int kBits = 8 * sizeof(Sample);
  const Sample* const lumaRows[] = {planeOf<const Sample>(luma).row(2 * cellRow),
                                    planeOf<const Sample>(luma).row(2 * cellRow + 1)};
  const Sample* const chromaRows[] = {planeOf<const Sample>(chroma).row(2 * cellRow),
                                      planeOf<const Sample>(chroma).row(2 * cellRow + 1)};

  // A lane holds a cell: the two samples of a luma row, and a chroma pair of two.
  const Full<uint32_t> d;
  using V = hn::Vec<decltype(d)>;
  constexpr int kCells = kLanes<decltype(d)>;
  const V low = hn::Set(d, (1u << kBits) - 1);
  // Two samples of a row, as one lane of their own size, and widened to a cell's.
  using PairLanes = hn::Rebind<hwy::UnsignedFromSize<2 * sizeof(Sample)>, decltype(d)>;
  const hn::Repartition<Sample, PairLanes> samples;
  const auto widened = [=](hn::Vec<PairLanes> lanes) QF_INLINE_LAMBDA {
    if constexpr (sizeof(Sample) == 1) {
      return hn::PromoteTo(d, lanes);
    } else {
      return lanes;
    }
  };
  const auto to8Bits = [](V lanes) QF_INLINE_LAMBDA { return hn::ShiftRight<kTo8Bits>(lanes); };
  int first = 0;
  for (; first + kCells <= count; first += kCells) {
    V sums[kStatistics];
    for (V& sum : sums) sum = hn::Zero(d);
    for (int row = 0; row < 2; ++row) {
      const V lumas =
          widened(hn::BitCast(PairLanes(), hn::LoadU(samples, lumaRows[row] + 2 * first)));
      V pairs[2];
      if constexpr (sizeof(Sample) == 1) {
        const V both = hn::BitCast(d, hn::LoadU(Full<uint8_t>(), chromaRows[row] + 4 * first));
        pairs[0] = hn::And(both, hn::Set(d, 0xFFFF));
        pairs[1] = hn::ShiftRight<16>(both);
      } else {
        // Two lanes for a cell's four samples.
        const Sample* const from = chromaRows[row] + 4 * first;
        const V lower = hn::BitCast(d, hn::LoadU(samples, from));
        const V upper = hn::BitCast(d, hn::LoadU(samples, from + kLanes<decltype(samples)>));
        pairs[0] = hn::ConcatEven(d, upper, lower);
        pairs[1] = hn::ConcatOdd(d, upper, lower);
      }
      for (int column = 0; column < 2; ++column) {
        const V y = to8Bits(column == 0 ? hn::And(lumas, low) : hn::ShiftRight<kBits>(lumas));
        const V u = to8Bits(hn::And(pairs[column], low));
        const V v = to8Bits(hn::ShiftRight<kBits>(pairs[column]));
        const V terms[kStatistics] = {y, u, v, y * y, u * u, v * v, u * y, v * y, u * v};
        for (int k = 0; k < kStatistics; ++k) sums[k] = hn::Add(sums[k], terms[k]);
      }
    }
    if constexpr (kCells == kStatistics - 1 && std::is_same_v<Sum, uint32_t>) {
      storeCells(cells + first * kStatistics, sums);
    } else {
      uint32_t lanes[kStatistics][kCells];
      for (int k = 0; k < kStatistics; ++k) hn::StoreU(sums[k], d, lanes[k]);
      for (int i = 0; i < kCells; ++i) {
        for (int k = 0; k < kStatistics; ++k) cells[(first + i) * kStatistics + k] = lanes[k][i];
      }
    }
  }
  for (int cell = first; cell < count; ++cell) {
    uint32_t sums[kStatistics] = {};
    for (int pixel = 0; pixel < 4; ++pixel) {
      const int x = 2 * cell + pixel % 2;
      const uint32_t y = lumaRows[pixel / 2][x] >> kTo8Bits;
      const uint32_t u = chromaRows[pixel / 2][2 * x] >> kTo8Bits;
      const uint32_t v = chromaRows[pixel / 2][2 * x + 1] >> kTo8Bits;
      const uint32_t terms[kStatistics] = {y, u, v, y * y, u * u, v * v, u * y, v * y, u * v};
      for (int k = 0; k < kStatistics; ++k) sums[k] += terms[k];
    }
    std::copy_n(sums, kStatistics, cells + cell * kStatistics);
  }
}

/// Solves the regression for a run of cells at a time, so that the compiler can put them in lanes.
class Regression {
 public:
  Regression(const WeakUvNrSettings& settings, double windowCells) {
    const auto pixels = static_cast<float>(4 * windowCells);
    perPixel_ = 1 / pixels;
    for (int k = 0; k < 3; ++k) {
      ridge_[k] = settings.refWeights[k] * settings.refWeights[k] * pixels * 0x1p-10f;
    }
  }

  template <class Sum>
  void solveRow(float* model, const Sum* sums, const uint8_t* reference, int count) {
    // Eight cells' sums and terms are turned between cells and runs in registers where a vector
    // holds eight of them.
    constexpr bool kInOctets = kLanes<Floats> == kOctet && std::is_same_v<Sum, uint32_t>;
    for (int first = 0; first < count; first += kRun) {
      const int run = std::min(kRun, count - first);
      int i = 0;
      if constexpr (kInOctets) {
        for (; i + kOctet <= run; i += kOctet) {
          takeSums(Floats(), i, sums + (first + i) * kStatistics);
        }
      }
      for (; i < run; ++i) {
        for (int k = 0; k < kStatistics; ++k) {
          sums_[k][i] = static_cast<float>(sums[(first + i) * kStatistics + k]);
        }
      }
      for (i = 0; i < run; ++i) {
        ridgeScale_[i] =
            static_cast<float>(reference[2 * (first + i)] * reference[2 * (first + i)]);
      }
      for (i = 0; i < run; ++i) solve(i);
      i = 0;
      if constexpr (kInOctets) {
        for (; i + kOctet <= run; i += kOctet) {
          emitOctet(Floats(), i, model + (first + i) * kModelTerms);
        }
      }
      for (; i < run; ++i) emit(i, model + (first + i) * kModelTerms);
    }
  }

 private:
  using Floats = Full<float>;
  static constexpr int kRun = 64;
  static constexpr int kOctet = 8;
  static_assert(kModelTerms == kOctet && kStatistics == kOctet + 1 && kRun % kOctet == 0);

  /// The sums of eight cells from `i` on, which fit 31 bits and so convert as signed lanes.
  template <class D>
  HWY_INLINE void takeSums(D d, int i, const uint32_t* cells) {
    const hn::RebindToSigned<D> di;
    const hn::RebindToUnsigned<D> du;
    hn::Vec<D> statistics[kOctet];
    for (int c = 0; c < kOctet; ++c) {
      statistics[c] = hn::ConvertTo(d, hn::BitCast(di, hn::LoadU(du, cells + c * kStatistics)));
    }
    transposeEightByEight(statistics);
    for (int k = 0; k < kOctet; ++k) hn::StoreU(statistics[k], d, sums_[k] + i);
    for (int c = 0; c < kOctet; ++c) {
      sums_[kOctet][i + c] = static_cast<float>(cells[c * kStatistics + kOctet]);
    }
  }

  /// emit() for eight cells from `i` on.
  template <class D>
  HWY_INLINE void emitOctet(D d, int i, float* cells) const {
    hn::Vec<D> terms[kOctet];
    for (int k = 0; k < kOctet; ++k) terms[k] = hn::LoadU(d, terms_[k] + i);
    const bool finite = hn::AllTrue(
        d, hn::And(hn::IsFinite(terms[kOffset]), hn::IsFinite(terms[kTermsPerChannel + kOffset])));
    if (!finite) {
      for (int c = 0; c < kOctet; ++c) emit(i + c, cells + c * kModelTerms);
      return;
    }
    transposeEightByEight(terms);
    for (int c = 0; c < kOctet; ++c) hn::StoreU(terms[c], d, cells + c * kModelTerms);
  }

  HWY_INLINE void solve(int i) {
    const float sy = sums_[kY][i], su = sums_[kU][i], sv = sums_[kV][i];
    const float meanY = perPixel_ * sy, meanU = perPixel_ * su, meanV = perPixel_ * sv;
    const float yy = sums_[kYY][i] - meanY * sy, uu = sums_[kUU][i] - meanU * su,
                vv = sums_[kVV][i] - meanV * sv;
    const float uy = sums_[kUY][i] - meanY * su, vy = sums_[kVY][i] - meanY * sv,
                uv = sums_[kUV][i] - meanU * sv;

    // The diagonal of the regularised covariance matrix, its adjugate, and its determinant.
    const float a = yy + ridge_[0] * ridgeScale_[i], d = uu + ridge_[1] * ridgeScale_[i],
                f = vv + ridge_[2] * ridgeScale_[i];
    const float a11 = d * f - uv * uv, a12 = vy * uv - uy * f, a13 = uy * uv - vy * d;
    const float a22 = a * f - vy * vy, a23 = uy * vy - a * uv, a33 = a * d - uy * uy;
    const float inverse =
        1 / (a * d * f + 2 * uy * vy * uv - d * (vy * vy) - f * (uy * uy) - a * (uv * uv));

    const auto regress = [&](int channel, float withY, float withU, float withV,
                             float sum) QF_INLINE_LAMBDA {
      const float perY = terms_[channel + kPerY][i] =
          (a11 * withY + a12 * withU + a13 * withV) * inverse;
      const float perU = terms_[channel + kPerU][i] =
          (a12 * withY + a22 * withU + a23 * withV) * inverse;
      const float perV = terms_[channel + kPerV][i] =
          (a13 * withY + a23 * withU + a33 * withV) * inverse;
      terms_[channel + kOffset][i] = perPixel_ * (sum - (perY * sy + perU * su + perV * sv));
    };
    regress(0, uy, uu, uv, su);
    regress(kTermsPerChannel, vy, uv, vv, sv);
  }

  /// A cell without a solution predicts the mean of its window. Any term that is not finite shows
  /// in its channel's offset.
  void emit(int i, float* cell) const {
    for (int k = 0; k < kModelTerms; ++k) cell[k] = terms_[k][i];
    if (std::isfinite(cell[kOffset]) && std::isfinite(cell[kTermsPerChannel + kOffset])) return;
    std::fill_n(cell, kModelTerms, 0.0f);
    cell[kOffset] = perPixel_ * sums_[kU][i];
    cell[kTermsPerChannel + kOffset] = perPixel_ * sums_[kV][i];
  }

  float perPixel_;
  float ridge_[3];
  float sums_[kStatistics][kRun] = {};
  float ridgeScale_[kRun] = {};
  float terms_[kModelTerms][kRun] = {};
};

template <class Sum>
Status fit(Qframe5& engine, Plane<float> model, const Image& luma, const Image& chroma,
           const Image& reference, const WeakUvNrSettings& settings) {
  const int radius = settings.blurSize / 2;
  ScopedBuffer<Sum> buffer(engine.env);
  RETURN_IF_FAILED(buffer.allocate(int64_t{model.width} * model.height * kStatistics));
  const Plane<Sum> statistics = packedPlane(buffer.data(), model.width, model.height, kStatistics);
  const auto gather = luma.format == RAV_FORMAT_UINT8 ? gatherStatistics<uint8_t, Sum>
                                                      : gatherStatistics<uint16_t, Sum>;
  RETURN_IF_FAILED(
      sumWindows<kStatistics>(engine, statistics, radius, Sum{1},
                              [&](Sum* row, int y) { gather(row, model.width, luma, chroma, y); }));

  const double windowCells = (2.0 * radius + 1) * (2.0 * radius + 1);
  const Regression prototype(settings, windowCells);
  return sumWindows<kModelTerms>(
      engine, model, radius, 1 / static_cast<float>(windowCells), [&](float* row, int y) {
        Regression(prototype).solveRow(row, statistics.row(y),
                                       planeOf<const uint8_t>(reference).row(2 * y), model.width);
      });
}

}  // namespace

Status fitChromaModel(Qframe5& engine, ScopedBuffer<float>& model, const Image& luma,
                      const Image& chroma, const Image& reference,
                      const WeakUvNrSettings& settings) {
  RETURN_IF_FAILED(model.allocate(int64_t{luma.width / 2} * (luma.height / 2) * kModelTerms));
  const Plane<float> cells =
      packedPlane(model.data(), luma.width / 2, luma.height / 2, kModelTerms);
  const auto fitWithSums = settings.blurSize / 2 <= kMaxIntegerRadius ? fit<uint32_t> : fit<double>;
  return fitWithSums(engine, cells, luma, chroma, reference, settings);
}

}  // namespace qf
