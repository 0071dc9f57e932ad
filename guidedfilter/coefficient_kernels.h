// The row kernels behind the GuidedFilterCoeff_calcCoeff family.
#pragma once

#include <array>
#include <cstdint>

#include "guidedfilter/window_sums.h"
#include "kernels/plane.h"

namespace qf {

/// Whole groups of eight columns multiply by the reciprocal estimate, and the rest divide. The
/// results differ, so the groups are the same whatever the width of the vectors.
constexpr int groupedColumns(int columns) { return columns & ~7; }

/// A gain (Q7) and an offset for each pixel.
template <class Offset>
struct Coefficients {
  Plane<uint8_t> a;
  Plane<Offset> b;
};

template <class Offset>
Coefficients<Offset> coefficientsOf(const Image& a, const Image& b) {
  return {planeOf<uint8_t>(a), planeOf<Offset>(b, 0, a.width, a.height)};
}

/// How the sums of a window turn into its coefficients.
struct WindowRule {
  float epsilon = 0;
  Plane<const uint8_t> epsilonMap{};  ///< Scales epsilon, with 32 for 1.0; may be absent.
  uint32_t offsetLimit = UINT32_MAX;  ///< Without one, an offset keeps its low bits.
};

/// Row `y` of `out`, from the sums of windows of `sampleCount` samples and of their squares.
template <class Offset, class Sum>
void fitWindows(const Coefficients<Offset>& out, int y, const Sum* sums, const uint32_t* squares,
                int64_t sampleCount, const WindowRule& rule);

constexpr std::array kDirections{kHorizontal, kVertical, kDiagonal, kAntiDiagonal};

/// The coefficients of the windows along each of kDirections, stored at their centres.
template <class Offset>
using DirectionalCoefficients = std::array<Coefficients<Offset>, kDirections.size()>;

/// Gives each pixel the mean of the windows that start or end at it, the flattest weighing most.
/// Both sides are at least twice the reach, so that every pixel has such a window.
template <class Offset>
Status mergeDirections(Pel* pel, const Coefficients<Offset>& out,
                       const DirectionalCoefficients<Offset>& directions, int reach);

/// Takes each block of 4^shrink samples as a window of its own. UINT16 sums and INT32 squares.
Status fitBlocks(Pel* pel, const Coefficients<uint8_t>& out, const Image& guide,
                 const Image& guideSq, float epsilon, int shrink);

/// Replaces the guide and its squares by those of the filtered samples.
Status filterGuide(Pel* pel, const Image& guide, const Image& guideSq,
                   const Coefficients<uint8_t>& coefficients, int shrink);

}  // namespace qf
