// The 3x3 rank filters, one sample at a time.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string_view>

#include "tests/support/test_image.h"

namespace qf::test {

// kCrossMedian looks at the centre and its four direct neighbours, the others at the whole window.
enum class Pick { kLeast, kGreatest, kMedian, kCrossMedian };

/// Row by row.
template <class T>
using Window = std::array<T, 9>;

template <class T, class Less = std::less<T>>
T pickBySorting(Pick pick, Window<T> w, Less less = {}) {
  // The assignment leaves zeros in the last four places, so the sort below must stop after five.
  if (pick == Pick::kCrossMedian) w = {w[1], w[3], w[4], w[5], w[7]};
  const int count = pick == Pick::kCrossMedian ? 5 : 9;
  std::sort(w.begin(), w.begin() + count, less);
  return w[pick == Pick::kLeast ? 0 : pick == Pick::kGreatest ? count - 1 : count / 2];
}

// The rule for float columns that are handled in groups. A NaN among the used samples decides the
// result at once, which also keeps NaNs out of the sort, where they would break the ordering.
// Subnormals become zeros of the same sign.
inline float pickInGroupOfFour(Pick pick, Window<float> w) {
  for (int i = 0; i < 9; ++i) {
    const bool used = pick != Pick::kCrossMedian || i % 2 == 1 || i == 4;
    if (used && std::isnan(w[i])) return std::bit_cast<float>(0x7FC00000);
    if (std::fpclassify(w[i]) == FP_SUBNORMAL) w[i] = std::copysign(0.0f, w[i]);
  }
  return pickBySorting(pick, w, [](float a, float b) {
    // Orders -0 before +0, so that the sign of a zero result is settled.
    return a < b || (a == b && std::signbit(a) && !std::signbit(b));
  });
}

inline float pickByComparing(Pick pick, const Window<float>& w) {
  // Comparisons with a NaN are false, so min and max then return their second operand, and on a
  // tie their first. The order of operands below is therefore part of the expected result: max3(1,
  // NaN, 2) is 2, but max3(1, 1, NaN) is NaN.
  const auto min = [](float a, float b) { return a <= b ? a : b; };
  const auto max = [](float a, float b) { return a >= b ? a : b; };
  const auto min3 = [&](float a, float b, float c) { return min(min(a, b), c); };
  const auto max3 = [&](float a, float b, float c) { return max(max(a, b), c); };
  const auto med3 = [&](float a, float b, float c) { return max(min(a, b), min(max(a, b), c)); };
  const auto low = [&](float a, float b, float c) { return min(min(a, b), min(max(a, b), c)); };
  const auto rows = [&](auto across, auto down) {
    return down(across(w[0], w[1], w[2]), across(w[3], w[4], w[5]), across(w[6], w[7], w[8]));
  };
  if (pick == Pick::kLeast) return rows(min3, min3);
  if (pick == Pick::kGreatest) return rows(max3, max3);
  // Takes the median of the least row maximum, the median of the row medians and the greatest row
  // minimum. For the rows 1 2 3, 4 5 6 and 7 8 9 these are 3, 5 and 7, which gives 5.
  if (pick == Pick::kMedian) return med3(rows(max3, min3), rows(med3, med3), rows(low, max3));
  // The outer two operands are the middle two of the four neighbours, so their median with the
  // centre is the median of all five.
  return med3(min(max(w[1], w[3]), max(w[5], w[7])), w[4], max(min(w[1], w[3]), min(w[5], w[7])));
}

/// Pixel x has its sample at `first + x * step` of a row.
struct Channel {
  int first = 0;
  int step = 1;
};

// `dst` must not share samples with `src`, or later windows would read results.
template <class T>
void modelChannel(Pick pick, TestImage& dst, Channel to, const TestImage& src, Channel from) {
  const Plane<T> in = src.samples<T>();
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      Window<T> w;
      for (int i = 0; i < 9; ++i) {
        const int column = std::clamp(x + i % 3 - 1, 0, src.width - 1);
        w[i] = in.clampedRow(y + i / 3 - 1)[from.first + column * from.step];
      }
      T& out = dst.at<T>(to.first + x * to.step, y);
      if constexpr (std::is_floating_point_v<T>) {
        // For width 6 the limit is (6 - 2) / 4 * 4 = 4, so columns 1 to 4 are grouped while 0 and
        // 5 are compared. For width 5 the limit is 0 and no column is grouped.
        const bool grouped = x >= 1 && x <= (src.width - 2) / 4 * 4;
        out = grouped ? pickInGroupOfFour(pick, w) : pickByComparing(pick, w);
      } else {
        out = pickBySorting(pick, w);
      }
    }
  }
}

/// The name of a packed format spells out its bytes: YUV422_UYVY, YUV444_UVY.
inline Channel lumaOf(ImageFormat format) {
  const std::string_view name = Image_getImageFormatStr(format);
  if (format == RAV_FORMAT_UINT8 || name.ends_with("PLANAR")) return {};
  const std::string_view order = name.substr(name.find('_') + 1);
  // UYVY gives first 1 and step 2; UVY gives first 2 and step 3.
  return {static_cast<int>(order.find('Y')), order.size() == 4 ? 2 : 3};
}

/// Leaves alone what the filter leaves alone.
inline void model3x3(Pick pick, TestImage& dst, const TestImage& src) {
  if (src.format == RAV_FORMAT_UINT16) return modelChannel<uint16_t>(pick, dst, {}, src, {});
  if (src.format == RAV_FORMAT_INT32) return modelChannel<int32_t>(pick, dst, {}, src, {});
  if (src.format == RAV_FORMAT_FLOAT) return modelChannel<float>(pick, dst, {}, src, {});
  if (src.format != RAV_FORMAT_RGB888) {
    // Each side has its own luma layout, since a packed source may be filtered into a plain byte
    // image.
    return modelChannel<uint8_t>(pick, dst, lumaOf(dst.format), src, lumaOf(src.format));
  }
  for (const int c : {0, 1, 2}) modelChannel<uint8_t>(pick, dst, {c, 3}, src, {c, 3});
}

}  // namespace qf::test
