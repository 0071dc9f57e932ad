#include "engine/warp_line.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_image.h"

namespace qf::test {
namespace {

/// What a fetch gave for each sample of a strip.
struct Fetched {
  std::vector<int16_t> value = std::vector<int16_t>(kStripWidth);
  std::vector<int16_t> unrounded = std::vector<int16_t>(kStripWidth);
  std::vector<int16_t> coverage = std::vector<int16_t>(kStripWidth, -1);
};

/// Records the vectors handed on; lanes that came straight from a run are interior.
struct Record {
  Fetched* fetched;

  template <bool kFromRow, class Step>
  void vector(int x, Step step, WordVector value, WordVector unrounded,
              const WarpedRow& row) const {
    int16_t values[kLanes<Words>];
    int16_t unroundeds[kLanes<Words>];
    hn::StoreU(value, Words(), values);
    hn::StoreU(unrounded, Words(), unroundeds);
    for (int i = 0; i < std::min(step.count, kLanes<Words>); ++i) {
      fetched->value[x + i] = values[i];
      fetched->unrounded[x + i] = unroundeds[i];
      fetched->coverage[x + i] = kFromRow && row.clipped ? row.coverage[x + i] : int16_t{kInterior};
    }
  }
};

struct Expected {
  Coverage coverage;
  int value;
  int unrounded;  ///< Luma only: the Q7 value, before its rounding.
};

int weight(int32_t position) { return ((position & 0x7FFF) + 128) >> 8; }

/// A luma pixel, by the rules for one pixel.
template <class Sample>
Expected lumaAt(const TestImage& frame, int32_t x, int32_t y) {
  const int xi = x >> 15, yi = y >> 15;
  if (x < 0 || y < 0 || xi >= frame.width || yi >= frame.height) return {kOutside, 0, 0};
  const auto s = [&](int column, int row) { return int{frame.at<Sample>(column, row)}; };
  if (xi == frame.width - 1 || yi == frame.height - 1) {
    return {kBorder, s(xi, yi), s(xi, yi) * 128};
  }
  const int fx = weight(x), fy = weight(y);
  const auto across = [&](int row) {
    return ((128 - fx) * s(xi, row) + fx * s(xi + 1, row) + 64) >> 7;
  };
  const int v = across(yi) * (128 - fy) + across(yi + 1) * fy;
  return {kInterior, (v + 64) >> 7, v};
}

/// One sample of a chroma pair, at a position in luma pixels.
template <class Sample>
Expected chromaAt(const TestImage& frame, int32_t x, int32_t y, int channel) {
  const int xi = x >> 15, yi = y >> 15;
  if (x < 0 || y < 0 || xi > frame.width - 2 || yi > frame.height - 2) return {kOutside, 0, 0};
  const auto s = [&](int pair, int row) {
    return int{frame.at<Sample>(2 * pair + channel, row, 1)};
  };
  if (xi == frame.width - 2 || yi == frame.height - 2) return {kBorder, s(xi >> 1, y >> 16), 0};
  const int fx = weight(x), fy = weight(y);
  const auto across = [&](int row) {
    return ((128 - fx) * s(xi >> 1, row) + fx * s((xi >> 1) + 1, row) + 64) >> 7;
  };
  return {kInterior, (across(y >> 16) * (128 - fy) + across((yi + 1) >> 1) * fy + 64) >> 7, 0};
}

/// Blocks whose lines stray as hand shake does, or wildly, or off the frame.
std::vector<WarpBlock> randomBlocks(Random& random, int width, int height) {
  std::vector<WarpBlock> blocks(kStripWidth / kWarpBlockSide);
  const auto coordinate = [&](int side) {
    return random.between(1, 4) == 1 ? random.between(-3 << 15, (side + 3) << 15)
                                     : random.between(0, (side - 1) << 15);
  };
  for (WarpBlock& block : blocks) {
    const int drift = random.between(1, 3) == 1 ? 40000 : 900;
    block.corner = {coordinate(width), coordinate(height)};
    block.right = {32768 + random.between(-drift, drift), random.between(-drift, drift)};
    block.down = {random.between(-drift, drift), 32768 + random.between(-drift, drift)};
    block.cross = {random.between(-60, 60), random.between(-60, 60)};
  }
  return blocks;
}

/// Fetches `count` samples of row `row` of the blocks (of the pair from there, for chroma), planned
/// from the lines of the pair that starts at `pair`, and compares each with the rules for one
/// pixel.
template <class Sample, int kChannels>
void checkLines(const TestImage& frame, const std::vector<WarpBlock>& blocks, int row, int count,
                int trial, int pair) {
  const WarpSource<Sample, kChannels> source(frame);
  Fetched fetched;
  WarpedRow spill;
  StripLines lines;
  lineStrip(lines, blocks.data(), pair, divideRoundingUp(count, kWarpBlockSide));
  StripRuns runs;
  source.planRuns(runs, kChannels == 2 ? lines.chroma : row == pair ? lines.even : lines.odd);
  source.fetchInto(spill, count, blocks.data(), row, runs, Record{&fetched});
  for (int x = 0; x < count; ++x) {
    const WarpBlock& block = blocks[x / kWarpBlockSide];
    const int i = x % kWarpBlockSide / kChannels;
    const WarpLine even = block.line(row);
    WarpLine line = even;
    if (kChannels == 2) {
      const WarpLine odd = block.line(row + 1);
      line = {{(even.start.x + odd.start.x + 1) >> 1, (even.start.y + odd.start.y + 1) >> 1},
              {(even.step.x + odd.step.x + 1) & ~1, (even.step.y + odd.step.y + 1) & ~1}};
    }
    const WarpPoint at = line.at(i);
    const Expected expected = kChannels == 1 ? lumaAt<Sample>(frame, at.x, at.y)
                                             : chromaAt<Sample>(frame, at.x, at.y, x % 2);
    ASSERT_EQ(fetched.coverage[x], expected.coverage) << "trial " << trial << ", sample " << x;
    if (expected.coverage == kOutside) continue;
    ASSERT_EQ(fetched.value[x], expected.value) << "trial " << trial << ", sample " << x;
    if (kChannels == 1) {
      ASSERT_EQ(fetched.unrounded[x], static_cast<int16_t>(expected.unrounded))
          << "trial " << trial << ", sample " << x;
    }
  }
}

/// Fetches random lines of a random frame, in strips of every length.
template <class Sample, int kChannels>
void checkRandomLines(ImageFormat format, int max) {
  Random random(kChannels * 10 + int{sizeof(Sample)});
  for (int trial = 0; trial < 300; ++trial) {
    const int width = 2 * random.between(20, 60), height = 2 * random.between(4, 24);
    const TestImage frame = TestImage::random(width, height, format, random, max);
    const std::vector<WarpBlock> blocks = randomBlocks(random, width, height);
    const int pair = random.between(0, kWarpBlockSide - 2);
    const int count = kChannels * random.between(1, kStripWidth / kChannels);
    checkLines<Sample, kChannels>(frame, blocks, pair, count, trial, pair);
    if (kChannels == 1) checkLines<Sample, 1>(frame, blocks, pair + 1, count, trial, pair);
  }
}

/// Lines that start at every pixel near an edge of the frame and run out of it or along it, in
/// each direction: their short runs then hold a last pixel of the frame, or none of it.
template <class Sample, int kChannels>
void checkLinesAcrossEdges(ImageFormat format) {
  Random random(7);
  const int width = 64, height = 40;
  const TestImage frame = TestImage::random(width, height, format, random, 0);
  for (int shift = -12; shift < 12; ++shift) {
    std::vector<WarpBlock> blocks(kStripWidth / kWarpBlockSide);
    for (int i = 0; i < static_cast<int>(blocks.size()); ++i) {
      const int slope = i / 4 * 80 - 40;
      const int inside = (i + 2) << 15;
      const WarpLine lines[] = {{{(width - 1 + shift) << 15, inside}, {32768 + slope, slope}},
                                {{shift << 15, inside}, {-32768 + slope, slope}},
                                {{inside, (height - 1 + shift) << 15}, {slope, 32768 + slope}},
                                {{inside, shift << 15}, {slope, -32768 + slope}}};
      blocks[i] = {lines[i % 4].start, lines[i % 4].step, {0, 32768}, {0, 0}};
    }
    checkLines<Sample, kChannels>(frame, blocks, 0, kStripWidth, shift, 0);
  }
}

TEST(WarpLine, EverySamplerGivesThePlainBilinearSampleOnRandomLines) {
  checkRandomLines<uint8_t, 1>(RAV_FORMAT_YUV420_SEMIPLANAR, 0);
  checkRandomLines<uint8_t, 2>(RAV_FORMAT_YUV420_SEMIPLANAR, 0);
  checkRandomLines<uint16_t, 1>(RAV_FORMAT_YUV10B420_SEMIPLANAR, 1023);
  checkRandomLines<uint16_t, 2>(RAV_FORMAT_YUV10B420_SEMIPLANAR, 1023);
}

TEST(WarpLine, LinesAcrossTheEdgesKeepTheirLastPixels) {
  checkLinesAcrossEdges<uint8_t, 1>(RAV_FORMAT_YUV420_SEMIPLANAR);
  checkLinesAcrossEdges<uint8_t, 2>(RAV_FORMAT_YUV420_SEMIPLANAR);
}

}  // namespace
}  // namespace qf::test
