// The share that the earlier frames keep of a merged pixel.
#include "engine/kept_share.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

TEST(KeptShare, IsTheTruncatedQuotientForEverySumAndWeight) {
  const Full<uint16_t> d;
  constexpr int kLanes = static_cast<int>(hn::MaxLanes(Full<uint16_t>()));
  std::vector<uint16_t> kept(kLanes), added(kLanes), share(kLanes);
  int wrong = 0;
  // Weights reach 128; 255 is the most that a factor map holds.
  for (int weight = 0; weight <= 255; weight += weight < 130 ? 1 : 125) {
    for (int first = 0; first < 65536; first += kLanes) {
      for (int lane = 0; lane < kLanes; ++lane) {
        kept[lane] = static_cast<uint16_t>(std::min(first + lane, 65535));
        added[lane] = static_cast<uint16_t>(weight);
      }
      hn::StoreU(keptShare(hn::LoadU(d, kept.data()), hn::LoadU(d, added.data())), d, share.data());
      for (int lane = 0; lane < kLanes; ++lane) {
        const int total = std::min(kept[lane] + weight, 65535);
        const int expected = total == 0 ? 0 : 128 * kept[lane] / total;
        wrong += share[lane] != expected;
        if (share[lane] != expected && wrong < 5) {
          ADD_FAILURE() << kept[lane] << " kept, " << weight << " added: " << share[lane];
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace qf::test
