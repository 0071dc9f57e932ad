// Bilinear resizing with aligned pixel centres: source rows are resampled to the new width, and
// pairs of them blended. Positions and weights are Q15; see centrePosition for those of the rows.
#pragma once

#include <cstdint>
#include <utility>

#include "kernels/row_walk.h"

namespace qf {

/// Whether positions fit 32 bits and the step is at least 1. All sides are positive.
constexpr bool canResize(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  return std::max({srcWidth, srcHeight, dstWidth, dstHeight}) < 65536 &&
         scaleStep(srcWidth, dstWidth) > 0;
}

/// Whether a side is resized by averaging pairs rather than by interpolation. One less than half
/// counts too, and drops the end of the source: pyramids keep their sides even.
constexpr bool isAboutHalf(int64_t dstSide, int64_t srcSide) {
  return dstSide >= (srcSide >> 1) - 1 && 2 * dstSide <= srcSide + 1;
}

/// Resamples rows from one width to another. It is made once for a plane, and may be shared.
class RowResampler {
 public:
  /// `channels` is the samples to a pixel of the rows to come.
  RowResampler(int srcWidth, int dstWidth, int channels = 1);

  /// Unless the row shrinks, all but its ends are done in groups of eight pixels whose weights are
  /// truncated to Q7.
  void resample(uint8_t* dst, const uint8_t* src) const;
  /// Two rows at once, which can be quicker.
  void resample(uint8_t* first, uint8_t* second, const uint8_t* firstSrc,
                const uint8_t* secondSrc) const;
  void resample(uint16_t* dst, const uint16_t* src) const;
  void resample(int32_t* dst, const int32_t* src) const;

  /// Pixels of three or four bytes, with Q15 weights throughout.
  template <int kChannels>
  void resampleColours(uint8_t* dst, const uint8_t* src) const;

  /// The results are Q5.
  void resamplePairs(uint16_t* dst, const uint8_t* src) const;
  void resamplePairs(uint32_t* dst, const uint16_t* src) const;

  /// Rows of one width are copied: every position then falls on a sample.
  bool keepsWidth() const { return srcWidth_ == dstWidth_; }

  /// For other pixel types: calls `body(x, left, right, weight)` for each destination pixel, with
  /// its two source pixels and the weight of the right one. At the edges they are the same pixel.
  template <class Body>
  void forEachPixel(Body body) const {
    for (int x = 0; x < dstWidth_; ++x) {
      const int64_t position = positionOf(x);
      const int left = static_cast<int>(position >> 15);
      if (left < 0 || left >= srcWidth_ - 1) {
        const int edge = left < 0 ? 0 : srcWidth_ - 1;
        body(x, edge, edge, 0);
      } else {
        body(x, left, left + 1, static_cast<int>(position & (kQ15One - 1)));
      }
    }
  }

 private:
  int64_t positionOf(int x) const { return start_ + int64_t{x} * step_; }
  RowWalk::Span span(int begin, int end) const {
    return {begin, end, dstWidth_, positionOf(begin)};
  }

  template <class Sample>
  void resampleSingles(Sample* dst, const Sample* src) const;
  /// Whether positions lie so far apart that reading their samples one by one is quicker.
  bool isFarApart() const;
  /// Whether the row shrinks to a quarter of its width exactly.
  bool isQuarter() const;
  template <int kRows>
  void resampleFarApart(uint8_t* const (&dst)[kRows], const uint8_t* const (&src)[kRows]) const;
  /// Of a row that keeps its width, and then says so.
  template <class Q5, class Sample>
  bool copyPairs(Q5* dst, const Sample* src) const;
  template <class Q5, class Sample>
  void repeatFirstPair(Q5* dst, const Sample* src) const;

  int srcWidth_;
  int dstWidth_;
  int step_;
  int start_;
  int leftEnd_;    ///< The pixels before this lie left of the first source pixel.
  int groupsEnd_;  ///< The groups of eight run from leftEnd_ to here.
  RowWalk exact_;
  RowWalk grouped_;
};

/// Blends two resampled rows; `weight`, below 32768, is that of `b`. Of 8-bit rows, the whole
/// groups of eight samples use the weight rounded to Q7.
void blendRows(uint8_t* dst, const uint8_t* a, const uint8_t* b, int count, int weight);
void blendRows(uint16_t* dst, const uint16_t* a, const uint16_t* b, int count, int weight);
void blendRows(int32_t* dst, const int32_t* a, const int32_t* b, int count, int weight);
/// For 8-bit rows, with the Q15 weight in every column.
void blendRowsExactly(uint8_t* dst, const uint8_t* a, const uint8_t* b, int count, int weight);

/// Blends two Q5 rows into samples, truncating each product. `weightQ14` is at most 16384.
void blendQ5Rows(uint8_t* dst, const uint16_t* a, const uint16_t* b, int count, int weightQ14);
void blendQ5Rows(uint16_t* dst, const uint32_t* a, const uint32_t* b, int count, int weightQ14);

/// Two resampled rows, so that a band resamples each source row only once.
template <class Element>
class RowCache {
 public:
  /// `scratch` holds two rows of `length` elements.
  RowCache(Element* scratch, int length) : slots_{{scratch}, {scratch + length}} {}

  /// As the other `rows`, but `resampleBoth(upperBuffer, lowerBuffer, upper, lower)` does two
  /// different rows that are both missing.
  template <class Resample, class ResampleBoth>
  std::pair<const Element*, const Element*> rows(int upper, int lower, const Resample& resample,
                                                 const ResampleBoth& resampleBoth) {
    if (slots_[1].y == upper) std::swap(slots_[0], slots_[1]);
    if (upper == lower || slots_[0].y == upper || slots_[1].y == lower) {
      return rows(upper, lower, resample);
    }
    slots_[0].y = upper;
    slots_[1].y = lower;
    resampleBoth(slots_[0].buffer, slots_[1].buffer, upper, lower);
    return {slots_[0].buffer, slots_[1].buffer};
  }

  /// The source rows `upper` and `lower`; `resample(buffer, y)` is called for those not at hand.
  template <class Resample>
  std::pair<const Element*, const Element*> rows(int upper, int lower, const Resample& resample) {
    if (slots_[1].y == upper) std::swap(slots_[0], slots_[1]);
    const auto fetch = [&](Slot& slot, int y) {
      if (std::exchange(slot.y, y) != y) resample(slot.buffer, y);
      return slot.buffer;
    };
    const Element* const first = fetch(slots_[0], upper);
    return {first, lower == upper ? first : fetch(slots_[1], lower)};
  }

 private:
  struct Slot {
    Element* buffer;
    int y = -1;
  };
  Slot slots_[2];
};

}  // namespace qf
