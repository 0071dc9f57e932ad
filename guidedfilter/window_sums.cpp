#include "guidedfilter/window_sums.h"

#include <type_traits>

#include "image/image_util.h"
#include "kernels/box.h"
#include "kernels/plane.h"
#include "kernels/simd.h"
#include "quietframe/guidedfilter/window_sums.h"

namespace qf {
namespace {

/// The longest window, less its first sample, that sumDirectly adds up with a known count.
constexpr int kUnrolledCount = 8;

/// Calls `body(std::integral_constant<int, count>())` for a count of 1 to kMax, and with a constant
/// of 0 for any other.
template <int kMax, class Body>
HWY_INLINE void withCountUpTo(int count, const Body& body) {
  if constexpr (kMax == 0) {
    body(std::integral_constant<int, 0>());
  } else if (count == kMax) {
    body(std::integral_constant<int, kMax>());
  } else {
    withCountUpTo<kMax - 1>(count, body);
  }
}

/// Numbers of steps before and after a pixel.
struct Extent {
  int before;
  int after;
};

/// The windows that are centred in one row of a plane.
template <class Sum, class Sample>
class RowOfWindows {
 public:
  RowOfWindows(Plane<const Sample> src, int y, LineWindow window)
      : src_(src), y_(y), dx_(window.direction.dx), dy_(window.direction.dy), reach_(window.reach) {
    vertical_ = dy_ ? Extent{y, src.height - 1 - y} : Extent{src.width, src.width};
  }

  /// Adds up each window by itself.
  void sumDirectly(Sum* sums) const {
    const Extent taken{std::min(reach_, vertical_.before), std::min(reach_, vertical_.after)};
    const Rows inner = innerColumns(taken);
    for (int x = 0; x < inner.first; ++x) sums[x] = sumAt(x);
    for (int x = inner.last; x < src_.width; ++x) sums[x] = sumAt(x);
    if (inner.empty()) return;

    const Full<Sum> d;
    const Sample* first = along(inner.first, -taken.before);
    const Sample* last = along(inner.first, taken.after);
    const ptrdiff_t stride = dy_ * src_.pitch / ptrdiff_t{sizeof(Sample)} + dx_;
    const int count = taken.before + taken.after;
    const bool repeats = count / 2 < reach_;
    const auto firstRepeats = hn::Set(d, static_cast<Sum>(reach_ - taken.before));
    const auto lastRepeats = hn::Set(d, static_cast<Sum>(reach_ - taken.after));
    Sum* out = sums + inner.first;
    // Short windows, the usual ones, are added up with their count known, so the samples of a
    // window are loaded one after another rather than by a loop of their own.
    withCountUpTo<kUnrolledCount>(count, [&](auto known) QF_INLINE_LAMBDA {
      const int samples = known.value > 0 ? known.value : count;
      coverWithVectors(d, 0, inner.size(), [=](int x, auto step) QF_INLINE_LAMBDA {
        auto sum = step.loadWidened(d, first + x);
        if (repeats) {
          sum = hn::Add(sum, hn::Mul(sum, firstRepeats));
          sum = hn::Add(sum, hn::Mul(step.loadWidened(d, last + x), lastRepeats));
        }
        for (int t = 1; t <= samples; ++t) {
          sum = hn::Add(sum, step.loadWidened(d, first + x + t * stride));
        }
        step.store(sum, d, out + x);
      });
    });
  }

  /// Moves each window of the row above one step down its line.
  void slideDown(Sum* sums, const Sum* above) const {
    const Extent ends = movingEnds(vertical_);
    const Rows inner = innerColumns(ends);
    for (int x = 0; x < inner.first; ++x) sums[x] = slideTo(x, above);
    for (int x = inner.last; x < src_.width; ++x) sums[x] = slideTo(x, above);
    if (inner.empty()) return;

    const Full<Sum> d;
    const Sample* leaving = along(inner.first, -ends.before);
    const Sample* entering = along(inner.first, ends.after);
    const Sum* previous = above + inner.first - dx_;
    Sum* out = sums + inner.first;
    const auto slide = [&](auto step) QF_INLINE_LAMBDA {
      const auto change = hn::Sub(step.loadWidened(d, entering), step.loadWidened(d, leaving));
      step.store(hn::Add(step.load(d, previous), change), d, out);
    };
    constexpr int kLanesOfSums = kLanes<Full<Sum>>;
    const int count = inner.size();
    if (count < kLanesOfSums) return slide(RowStep<false>{count});
    // The pointers move along, which ARMv7 does within its loads and stores; the last vector
    // overlaps the one before it.
    Sum* const last = out + (count - kLanesOfSums);
    const auto moveOn = [&](ptrdiff_t lanes) QF_INLINE_LAMBDA {
      entering += lanes;
      leaving += lanes;
      previous += lanes;
      out += lanes;
    };
    // Two vectors a turn on x86, whose loop costs three instructions to a vector's five.
#if HWY_ARCH_X86
#pragma GCC unroll 2
#endif
    while (out < last) {
      slide(RowStep<true>{kLanesOfSums});
      moveOn(kLanesOfSums);
    }
    moveOn(last - out);
    slide(RowStep<true>{kLanesOfSums});
  }

 private:
  const Sample* along(int x, int steps) const {
    return src_.row(y_ + steps * dy_) + x + steps * dx_;
  }

  /// How far the line through column `x` goes on inside the plane.
  Extent lineAt(int x) const {
    if (dx_ == 0) return vertical_;
    const int right = src_.width - 1 - x;
    return {std::min(vertical_.before, dx_ > 0 ? x : right),
            std::min(vertical_.after, dx_ > 0 ? right : x)};
  }

  /// Where the samples lie that left and entered the window when it moved to its pixel.
  Extent movingEnds(Extent line) const {
    return {std::min(reach_, line.before - 1) + 1, std::min(reach_, line.after)};
  }

  /// The columns from which these steps do not cross the left or the right edge.
  Rows innerColumns(Extent steps) const {
    if (dx_ == 0) return {0, src_.width};
    const int first = std::min(dx_ > 0 ? steps.before : steps.after, src_.width);
    return {first, std::max(first, src_.width - (dx_ > 0 ? steps.after : steps.before))};
  }

  Sum sumAt(int x) const {
    const Extent line = lineAt(x);
    const int before = std::min(reach_, line.before);
    const int after = std::min(reach_, line.after);
    uint32_t sum = uint32_t{*along(x, -before)} * (reach_ - before) +
                   uint32_t{*along(x, after)} * (reach_ - after);
    for (int t = -before; t <= after; ++t) sum += *along(x, t);
    return static_cast<Sum>(sum);
  }

  Sum slideTo(int x, const Sum* above) const {
    const Extent line = lineAt(x);
    if (line.before == 0) return sumAt(x);
    const Extent ends = movingEnds(line);
    return static_cast<Sum>(above[x - dx_] + *along(x, ends.after) - *along(x, -ends.before));
  }

  Plane<const Sample> src_;
  int y_;
  int dx_;
  int dy_;
  int reach_;
  Extent vertical_;  ///< The steps that the top and the bottom allow.
};

template <class Sum, class Sample>
void sumRowOf(Sum* sums, const Sum* above, Plane<const Sample> src, int y, LineWindow window) {
  const RowOfWindows<Sum, Sample> windows(src, y, window);
  if (window.direction.dy != 0) {
    return above ? windows.slideDown(sums, above) : windows.sumDirectly(sums);
  }
  // A running sum along the row takes three passes, so it pays only for long windows.
  if (window.reach <= kLanes<Full<Sum>>) return windows.sumDirectly(sums);
  slideAlongRow<uint32_t>(sums, src.row(y), src.width, 1, window.reach,
                          [](uint32_t sum) { return static_cast<Sum>(sum); });
}

/// Rows are shared out for horizontal windows and strips of columns for vertical ones.
template <class Sum, class Sample>
Status sumPlane(Image* dst, const Image* src, LineWindow window, Pel* pel) {
  if (!dst || !src || window.reach < 0) return RAV_INVALID_ARGUMENT;
  const int width = std::min(dst->width, src->width);
  const int height = std::min(dst->height, src->height);
  if (width < 1 || height < 1) return RAV_OK;

  const auto sumArea = [&](int x, int y, int areaWidth, int areaHeight) {
    const auto sums = planeOf<Sum>(*dst).crop(x, y, areaWidth, areaHeight);
    const auto samples = planeOf<const Sample>(*src).crop(x, y, areaWidth, areaHeight);
    for (int row = 0; row < areaHeight; ++row) {
      sumRowOf<Sum>(sums.row(row), row > 0 ? sums.row(row - 1) : nullptr, samples, row, window);
    }
  };
  if (window.direction.dy == 0) {
    return forEachBand(pel, height, [&](Rows rows) { sumArea(0, rows.first, width, rows.size()); });
  }
  if (window.direction.dx == 0) {
    return forEachStrip(pel, width, [&](int x, int count) { sumArea(x, 0, count, height); });
  }
  sumArea(0, 0, width, height);
  return RAV_OK;
}

template <class Sum, class Sample>
Status sumSquares(Image* dst, const Image* src, Image* tmp, int reach, Pel* pel) {
  if (!dst) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(sumPlane<Sum, Sample>(tmp, src, {kHorizontal, reach}, pel));
  return sumPlane<Sum, Sum>(dst, tmp, {kVertical, reach}, pel);
}

/// Calls `run(Sum(), Sample())` with the types of the two formats.
template <class Run>
Status withTypesOf(const Image* dst, const Image* src, Run run) {
  if (!dst || !src) return RAV_INVALID_ARGUMENT;
  if (dst->format == RAV_FORMAT_UINT16) {
    if (src->format == RAV_FORMAT_UINT8) return run(uint16_t(), uint8_t());
    if (src->format == RAV_FORMAT_UINT16) return run(uint16_t(), uint16_t());
  } else if (dst->format == RAV_FORMAT_INT32) {
    if (src->format == RAV_FORMAT_UINT8) return run(uint32_t(), uint8_t());
    if (src->format == RAV_FORMAT_UINT16) return run(uint32_t(), uint16_t());
    if (src->format == RAV_FORMAT_INT32) return run(uint32_t(), uint32_t());
  }
  return RAV_UNSUPPORTED;
}

Status sumByFormats(Image* dst, const Image* src, LineWindow window, Pel* pel) {
  return withTypesOf(dst, src, [&]<class Sum, class Sample>(Sum, Sample) {
    const bool diagonal = window.direction.dx != 0 && window.direction.dy != 0;
    if (sizeof(Sum) == 4 && sizeof(Sample) == 1 && !diagonal) return RAV_UNSUPPORTED;
    return sumPlane<Sum, Sample>(dst, src, window, pel);
  });
}

}  // namespace

void sumRow(uint16_t* sums, const uint16_t* above, const Image& src, int y, LineWindow window) {
  if (src.format == RAV_FORMAT_UINT8) {
    sumRowOf(sums, above, planeOf<const uint8_t>(src), y, window);
  } else {
    sumRowOf(sums, above, planeOf<const uint16_t>(src), y, window);
  }
}

void sumRow(uint32_t* sums, const uint32_t* above, const Image& src, int y, LineWindow window) {
  if (src.format == RAV_FORMAT_UINT8) {
    sumRowOf(sums, above, planeOf<const uint8_t>(src), y, window);
  } else if (src.format == RAV_FORMAT_UINT16) {
    sumRowOf(sums, above, planeOf<const uint16_t>(src), y, window);
  } else {
    sumRowOf(sums, above, planeOf<const uint32_t>(src), y, window);
  }
}

}  // namespace qf

using namespace qf;

RavStatus sum_hori(Image* dst, const Image* src, int32_t r, Pel* pel) {
  return sumByFormats(dst, src, {kHorizontal, r}, pel);
}

RavStatus sum_vert(Image* dst, const Image* src, int32_t r, Pel* pel) {
  return sumByFormats(dst, src, {kVertical, r}, pel);
}

RavStatus sum_diag(Image* dst, const Image* src, int32_t r) {
  return sumByFormats(dst, src, {kDiagonal, r}, nullptr);
}

RavStatus sum_anti(Image* dst, const Image* src, int32_t r) {
  return sumByFormats(dst, src, {kAntiDiagonal, r}, nullptr);
}

RavStatus sum_sqre(Image* dst, const Image* src, Image* tmp, int32_t r, Pel* pel) {
  if (!tmp) return RAV_INVALID_ARGUMENT;
  return withTypesOf(dst, src, [&]<class Sum, class Sample>(Sum, Sample) {
    return sumSquares<Sum, Sample>(dst, src, tmp, r, pel);
  });
}

#define DEFINE_ROW_AND_COLUMN_SUMS(from, to)                                                 \
  RavStatus sum_hori_u##from##_to_u##to(Image* dst, const Image* src, int32_t r, Pel* pel) { \
    return sumPlane<uint##to##_t, uint##from##_t>(dst, src, {kHorizontal, r}, pel);          \
  }                                                                                          \
  RavStatus sum_vert_u##from##_to_u##to(Image* dst, const Image* src, int32_t r, Pel* pel) { \
    return sumPlane<uint##to##_t, uint##from##_t>(dst, src, {kVertical, r}, pel);            \
  }

#define DEFINE_SQUARE_AND_DIAGONAL_SUMS(from, to)                                            \
  RavStatus sum_sqre_u##from##_to_u##to(Image* dst, const Image* src, Image* tmp, int32_t r, \
                                        Pel* pel) {                                          \
    return sumSquares<uint##to##_t, uint##from##_t>(dst, src, tmp, r, pel);                  \
  }                                                                                          \
  RavStatus sum_diag_u##from##_to_u##to(Image* dst, const Image* src, int32_t r) {           \
    return sumPlane<uint##to##_t, uint##from##_t>(dst, src, {kDiagonal, r}, nullptr);        \
  }                                                                                          \
  RavStatus sum_anti_u##from##_to_u##to(Image* dst, const Image* src, int32_t r) {           \
    return sumPlane<uint##to##_t, uint##from##_t>(dst, src, {kAntiDiagonal, r}, nullptr);    \
  }

DEFINE_ROW_AND_COLUMN_SUMS(8, 16)
DEFINE_ROW_AND_COLUMN_SUMS(16, 16)
DEFINE_ROW_AND_COLUMN_SUMS(16, 32)
DEFINE_ROW_AND_COLUMN_SUMS(32, 32)

DEFINE_SQUARE_AND_DIAGONAL_SUMS(8, 16)
DEFINE_SQUARE_AND_DIAGONAL_SUMS(16, 16)
DEFINE_SQUARE_AND_DIAGONAL_SUMS(8, 32)
DEFINE_SQUARE_AND_DIAGONAL_SUMS(16, 32)
DEFINE_SQUARE_AND_DIAGONAL_SUMS(32, 32)
