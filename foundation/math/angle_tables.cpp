#include "foundation/math/integer.h"
#include "foundation/math/table_math.h"
#include "quietframe/foundation/soft_double.h"

using namespace qf;

namespace {

/// Keeps the entries that are exactly whole from being rounded down by the error of the series.
constexpr double kSlack = 1e-9;

/// A quarter turn in steps of 1 / 2048 of a turn.
constexpr int kQuarter = 512;
constexpr auto kCosine = table::generate<uint16_t, kQuarter + 1>(
    [](int i) { return kQ15One * table::cos(i * std::numbers::pi / 2 / kQuarter) + kSlack; });

constexpr auto kArcSine = table::generate<int16_t, 1025>(
    [](int i) { return table::asin(i / 1024.0) * 1800 / std::numbers::pi + kSlack; });

}  // namespace

int32_t getCOS(int32_t angle) {
  // Q32, and a little below 2 / pi.
  constexpr uint64_t kQuartersPerRadian = 0xA2F96525;
  const auto size = static_cast<uint64_t>(angle < 0 ? -int64_t{angle} : angle);
  int phase = static_cast<int>(size * kQuartersPerRadian >> 38) % (4 * kQuarter);
  if (phase > 2 * kQuarter) phase = 4 * kQuarter - phase;
  return phase > kQuarter ? -kCosine[2 * kQuarter - phase] : kCosine[phase];
}

int32_t getASIN(uint32_t i) { return i < kArcSine.size() ? kArcSine[i] : 0; }
