#include "kernels/band_neighbourhood.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace qf::test {
namespace {

constexpr int kWidth = 2;

std::vector<int> imageOf(int height) {
  std::vector<int> image(height * kWidth);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<int>(i * 7 % 15);
  return image;
}

/// Each offset weighs its row by its own power of 16, so a row taken from the wrong place shows.
template <Reach kShape>
std::vector<int> model(const std::vector<int>& image, int height) {
  std::vector<int> out(image.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int k = -kShape.above; k <= kShape.below; ++k) {
        const int from = std::clamp(y + k, 0, height - 1);
        out[y * kWidth + x] += (image[from * kWidth + x] + 1) << (4 * (k + kShape.above));
      }
    }
  }
  return out;
}

/// Runs the bands from the bottom up, so that each writes before the one above it reads.
template <Reach kShape>
void expectModel(int height, int bandCount, BandRule rule) {
  using Ring = BandRing<kShape, int>;
  const std::vector<int> image = imageOf(height);
  const std::vector<int> expected = model<kShape>(image, height);
  std::vector<int> out = kShape.inPlace ? image : std::vector<int>(image.size());

  const Bands bands = Neighbourhood{.rule = rule}.bands(height, bandCount);
  std::vector<int> scratch(Ring::scratchLength(kWidth, bands.count), -1);
  const auto ringOf = [&](int index) {
    return Ring(scratch.data(), kWidth, height, {bands[index], index});
  };
  // The first pass adds one, and must see only rows that no band has written.
  const auto keep = [&](int* to, int y) {
    ASSERT_TRUE(y >= 0 && y < height) << y;
    for (int x = 0; x < kWidth; ++x) to[x] = (kShape.inPlace ? out : image)[y * kWidth + x] + 1;
  };
  const auto write = [&](int y, const typename Ring::Window& rows) {
    for (int x = 0; x < kWidth; ++x) {
      int sum = 0;
      for (int k = -kShape.above; k <= kShape.below; ++k)
        sum += rows[k][x] << (4 * (k + kShape.above));
      out[y * kWidth + x] = sum;
    }
  };
  if constexpr (kShape.inPlace) {
    for (int index = 0; index < bands.count; ++index) ringOf(index).keepEdges(keep);
  }
  for (int index = bands.count - 1; index >= 0; --index) ringOf(index).run(keep, write);
  EXPECT_EQ(out, expected) << height << " rows in " << bands.count << " bands";
}

/// The same through a BandSource, by an operation that holds the rows that it read and writes a
/// band's results when it has read all its rows, or with `kCopyOwnRows` by one that writes each
/// result where its row stands as soon as it has it.
template <Reach kShape, bool kCopyOwnRows = false>
void expectModelThroughSource(int height, int bandCount, BandRule rule) {
  using Source = BandSource<kShape, int, kCopyOwnRows>;
  std::vector<int> image = imageOf(height);
  const std::vector<int> expected = model<kShape>(image, height);
  std::vector<int> other(image.size());
  std::vector<int>& out = kShape.inPlace ? image : other;

  const Plane<int> src = packedPlane(image.data(), kWidth, height);
  const Bands bands = Neighbourhood{.rule = rule}.bands(height, bandCount);
  std::vector<int> scratch(Source::scratchLength(src, bands.count), -1);
  const auto sourceOf = [&](int index) {
    return Source(src, scratch.data(), {bands[index], index});
  };
  const auto sumOf = [](auto rowAt, int x) {
    int sum = 0;
    for (int k = -kShape.above; k <= kShape.below; ++k) {
      sum += (rowAt(k)[x] + 1) << (4 * (k + kShape.above));
    }
    return sum;
  };
  for (int index = 0; index < bands.count; ++index) sourceOf(index).keepEdges();
  for (int index = bands.count - 1; index >= 0; --index) {
    const Source source = sourceOf(index);
    if constexpr (kCopyOwnRows) {
      source.run([&](int y, const typename Source::Window& rows) {
        // The row may be written before all of it is read.
        std::fill_n(src.row(y), kWidth, -1000);
        for (int x = 0; x < kWidth; ++x) src.row(y)[x] = sumOf([&](int k) { return rows[k]; }, x);
      });
    } else {
      std::vector<int> results;
      for (const int y : bands[index]) {
        for (int x = 0; x < kWidth; ++x) {
          results.push_back(sumOf([&](int k) { return source.row(y + k); }, x));
        }
      }
      std::copy(results.begin(), results.end(), out.begin() + bands[index].first * kWidth);
    }
  }
  EXPECT_EQ(out, expected) << height << " rows in " << bands.count << " bands";
}

/// The same by an operation that keeps its own window of the rows that it was handed, as a filter
/// keeps its filtered rows, and writes each result where its row stands. The bands run from the top
/// down, so in place each reads rows above it that the band above has written, unless it kept them.
template <Reach kShape>
void expectModelStreamed(int height, int bandCount, BandRule rule) {
  std::vector<int> image = imageOf(height);
  const std::vector<int> expected = model<kShape>(image, height);
  std::vector<int> other(image.size());
  std::vector<int>& out = kShape.inPlace ? image : other;

  const Plane<const int> src = packedPlane<const int>(image.data(), kWidth, height);
  const Bands bands = Neighbourhood{.rule = rule}.bands(height, bandCount);
  std::vector<int> scratch(BandSource<kShape, int>::scratchLength(src, bands.count), -1);
  const auto run = [&](Band band, const BandSource<kShape, int>& source) {
    std::vector<std::vector<int>> window;
    const auto push = [&](const int* row) { window.emplace_back(row, row + kWidth); };
    source.stream(push, [&](int y, const int* row) {
      push(row);
      ASSERT_EQ(window.size(), size_t{kShape.window()});
      for (int x = 0; x < kWidth; ++x) {
        int sum = 0;
        for (int k = 0; k < kShape.window(); ++k) sum += (window[k][x] + 1) << (4 * k);
        out[y * kWidth + x] = sum;
      }
      window.erase(window.begin());
    });
    EXPECT_EQ(window.size(), size_t{kShape.window() - 1}) << band.first;
  };
  ASSERT_EQ(
      runOnSource<kShape>(static_cast<ParallelExecutor*>(nullptr), bands, src, scratch.data(), run),
      RAV_OK);
  EXPECT_EQ(out, expected) << height << " rows in " << bands.count << " bands, streamed";
}

template <Reach kShape>
void expectModelForAllCuts() {
  for (const BandRule rule : {floorSplit, ceilingSplit, nearestSplit}) {
    for (int height = 1; height <= 9; ++height) {
      for (int count = 1; count <= height; ++count) {
        expectModel<kShape>(height, count, rule);
        expectModelThroughSource<kShape>(height, count, rule);
        expectModelStreamed<kShape>(height, count, rule);
        if constexpr (kShape.inPlace) expectModelThroughSource<kShape, true>(height, count, rule);
      }
    }
  }
}

TEST(BandNeighbourhood, EachRowSeesItsClampedNeighboursWhereverTheBandsAreCut) {
  expectModelForAllCuts<Reach{.above = 2, .below = 1, .inPlace = true}>();
  expectModelForAllCuts<Reach{.above = 0, .below = 3, .inPlace = true}>();
  expectModelForAllCuts<Reach{.above = 1, .below = 0, .inPlace = true}>();
  expectModelForAllCuts<Reach{.above = 3, .below = 3, .inPlace = true}>();
  expectModelForAllCuts<Reach{.above = 1, .below = 2}>();
}

TEST(BandNeighbourhood, OnlyInPlaceDoBandsKeepTheRowsOutsideThem) {
  constexpr Reach kInPlace{.above = 1, .below = 2, .inPlace = true};
  constexpr Reach kApart{.above = 1, .below = 2};
  // The band that ends the image keeps no rows below it in a ring.
  EXPECT_EQ((BandRing<kInPlace, int>::scratchLength(10, 3)), 10 * (6 + 6 + 4));
  EXPECT_EQ((BandRing<kApart, int>::scratchLength(10, 3)), 10 * 3 * 4);
  const Plane<const int> src{nullptr, 10, 100, 40};
  EXPECT_EQ((BandSource<kInPlace, int>::scratchLength(src, 3)), 10 * 3 * 3);
  EXPECT_EQ((BandSource<kInPlace, int, true>::scratchLength(src, 3)), 10 * 3 * 5);
  EXPECT_EQ((BandSource<kApart, int>::scratchLength(src, 3)), 0);
}

TEST(BandNeighbourhood, PlanesOverlapWhereTheirBytesMeetOrTheirRowsRunBackwards) {
  int samples[100];
  const Plane<int> plane{samples + 20, 4, 3, 40};  // Its rows end on samples 24, 34 and 44.
  const struct {
    Plane<const int> other;
    bool overlaps;
  } cases[] = {
      {{samples + 20, 4, 3, 40}, true},  {{samples + 44, 4, 3, 40}, false},
      {{samples + 43, 4, 3, 40}, true},  {{samples + 24, 6, 3, 40}, true},
      {{samples, 4, 5, 16}, false},      {{samples, 4, 6, 16}, true},
      {{samples + 60, 4, 3, -40}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mayOverlap(plane, c.other, 4), c.overlaps) << "case " << &c - cases;
  }
}

TEST(BandNeighbourhood, TheDeclarationLimitsTheCount) {
  constexpr Neighbourhood kPlain{};
  constexpr Neighbourhood kFixed{.rule = equalHeightSplit<4>, .fixedCuts = true};
  constexpr Neighbourhood kTall{.leastHeightForBands = 256, .leastRowsPerBand = 10};
  const struct {
    Neighbourhood shape;
    int height, wanted, most, count;
  } cases[] = {
      {kPlain, 10, 4, INT_MAX, 4},   {kPlain, 10, 40, INT_MAX, 10}, {kPlain, 10, 0, INT_MAX, 1},
      {kPlain, 0, 3, INT_MAX, 1},    {kPlain, 100, 40, 16, 16},     {kFixed, 10, 8, 2, 8},
      {kFixed, 10, 0, INT_MAX, 0},   {kTall, 255, 8, INT_MAX, 1},   {kTall, 256, 8, INT_MAX, 8},
      {kTall, 300, 40, INT_MAX, 30},
  };
  for (const auto& c : cases) {
    const Bands bands = c.shape.bands(c.height, c.wanted, c.most);
    EXPECT_EQ(bands.count, c.count) << "case " << &c - cases;
    EXPECT_EQ(bands.rule, c.shape.rule);
  }
}

}  // namespace
}  // namespace qf::test
