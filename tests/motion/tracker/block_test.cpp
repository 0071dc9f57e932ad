/*
 * Checks the tracker's 7 by 7 block alignment against slow models that redo the arithmetic from
 * the pixels. A Block gets its function table from a type number, init fills the state from a base
 * image, and only then can the state be aligned on a frame or packed. One model scans whole pixels
 * in spiral order, another repeats the gradient steps at 1/32 pixel, and results must match them
 * exactly. Further tests fix which blocks init refuses, how a hybrid picks its inner block, and
 * the bytes of a packed record.
 */
#include "foundation/memory/unaligned.h"
#include "tests/motion/tracker/support.h"

namespace qf::test {
namespace {

using Found = std::array<int32_t, 3>;  // x and y in Q15, and the score.

constexpr int32_t kOldScore = 77;

struct Block {
  TrackerBlockFuncTbl table{};
  TrackerBlockHybrid state{};

  // A state can only be read through the table of its own type, so the two live together and a
  // refused type fails the test here.
  explicit Block(int type) { EXPECT_EQ(TrackerBlock_getFuncTbl(&table, type), RAV_OK); }

  RavStatus init(const Image& image, int x, int y, int score = 0) {
    return table.init(&state, &image, x, y, score);
  }

  // The position arrives by value, so alignment moves local copies and the caller's prediction
  // stays as it was. The score starts at kOldScore, which shows afterwards whether alignment wrote
  // one.
  Found align(const Image& image, int32_t x, int32_t y, int radius, int secondRadius = 0) const {
    const int32_t radii[] = {radius, secondRadius};
    int32_t score = kOldScore;
    EXPECT_EQ(table.alignment(&state, &image, &x, &y, radii, &score), RAV_OK);
    return {x, y, score};
  }
};

// Sum of absolute differences after each block's mean is taken away, in units of 1/65536 grey
// level, so a uniform change of brightness costs next to nothing.
int32_t matchingCost(const TestImage& base, int bx, int by, const TestImage& frame, int x, int y) {
  const auto at = [](const TestImage& image, int u, int v, int i) {
    return image.at(u - 3 + i % 7, v - 3 + i / 7);
  };
  const auto mean = [&](const TestImage& image, int u, int v) {
    int sum = 0;
    for (int i = 0; i < 49; ++i) sum += at(image, u, v, i);
    // Divides the sum by 49 and scales it by 65536 without a division: 65536 / 49 is 1337.469, and
    // 15381 / 32768 supplies the .469. The largest sum, 49 * 255 = 12495, keeps both products
    // within 32 bits.
    return sum * 1337 + (sum * 15381 >> 15);
  };
  const int bias = mean(frame, x, y) - mean(base, bx, by);
  int32_t cost = 0;
  for (int i = 0; i < 49; ++i) {
    cost += std::abs(bias + (at(base, bx, by, i) - at(frame, x, y, i)) * 65536);
  }
  return cost;
}

// Lists the centre and then each ring of 8k offsets, starting on the right side. Ring 1 runs
// (1,0), (1,1), (0,1), (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1). The order matters because the
// first of several equal costs wins.
std::vector<std::array<int, 2>> spiral(int radius) {
  std::vector<std::array<int, 2>> offsets = {{0, 0}};
  for (int k = 1; k <= radius; ++k) {
    for (int i = 1 - k; i < k; ++i) offsets.push_back({k, i});
    for (int i = k; i > -k; --i) offsets.push_back({i, k});
    for (int i = k; i > -k; --i) offsets.push_back({-k, i});
    for (int i = -k; i <= k; ++i) offsets.push_back({i, -k});
  }
  return offsets;
}

TEST(TrackerBlock, MatchingFindsTheFirstLeastCostOnTheSpiralAndScoresItsLead) {
  Random random;
  for (int trial = 0; trial < 240; ++trial) {
    // The window fills the frame exactly. A short period makes ties, and 0 and 255 the largest
    // costs.
    const int radius = trial % 10, centre = radius + 3, side = 2 * centre + 1;
    // Two trials in three use a tile as large as the frame, so nothing repeats. The others repeat
    // every 2 to 5 pixels, and every seventh trial draws only 0 or 255.
    const int period = trial % 3 ? side : random.between(2, 5), gain = trial % 7 ? 1 : 255;
    const auto sample = [&](int, int) { return gain * random.between(0, 255 / gain); };
    const TestImage base = greyImage(7, 7, sample), tile = greyImage(period, period, sample);
    const TestImage frame =
        greyImage(side, side, [&](int x, int y) { return tile.at(x % period, y % period); });
    Block plain(RAV_BLOCK_MATCHING), scoring(RAV_BLOCK_MATCHING_WITH_REL);
    ASSERT_EQ(plain.init(base, 3, 3) | scoring.init(base, 3, 3), RAV_OK);

    // 0x31000000 is 49 * 256 * 65536. A mean absolute deviation is at most half the range of the
    // differences, here 255, so real costs stay below this start value and the first position
    // always wins over it.
    int32_t x = 0, y = 0, least = 0x31000000, second = least;
    Found stepwise = {0, 0, least};
    for (const auto [dx, dy] : spiral(radius)) {
      const int32_t cost = matchingCost(base, 3, 3, frame, centre + dx, centre + dy);
      // This must run before least changes. When the new cost wins, the maximum is the old least,
      // which becomes the runner-up; otherwise it is the new cost. A tie therefore makes second
      // equal to least.
      second = std::min(second, std::max(cost, least));
      if (cost < least) x = centre + dx, y = centre + dy, least = cost;
      // Feeds the same positions one at a time, with the best so far carried from call to call in
      // stepwise.
      TrackerBlockBM7x7_calcCost(&plain.state, &frame, centre + dx, centre + dy, &stepwise[0],
                                 &stepwise[1], &stepwise[2]);
    }
    // The largest fraction that still truncates to the centre, so the search has to start from the
    // whole pixel below.
    const int32_t predicted = (centre << 15) + 32767;
    ASSERT_EQ(stepwise, (Found{x, y, least})) << trial;
    ASSERT_EQ(plain.align(frame, predicted, predicted, radius),
              (Found{x << 15, y << 15, kOldScore}));
    // The score is the lead of the best over the runner-up in grey levels, rounded up and capped
    // at 255. A tie gives 65535 >> 16 = 0, while a lead of just one unit gives 1.
    ASSERT_EQ(scoring.align(frame, predicted, predicted, radius),
              (Found{x << 15, y << 15, std::min((second - least + 65535) >> 16, 255)}));
    // One unit more truncates to centre + 1, and 32768 less to centre - 1. Either way the window
    // leaves the frame, and the call still succeeds but leaves position and score alone.
    for (const int32_t misfit : {predicted + 1, predicted - 32768}) {
      ASSERT_EQ(scoring.align(frame, misfit, predicted, radius),
                (Found{misfit, predicted, kOldScore}));
      ASSERT_EQ(scoring.align(frame, predicted, misfit, radius),
                (Found{predicted, misfit, kOldScore}));
    }
  }
}

/// The steps, with every sum formed afresh. Positions are block centres in 1/32 pixel.
Found iciaModel(const TestImage& base, int bx, int by, const TestImage& frame, int x, int y,
                int radius) {
  // Returns one step along an axis in 1/32 pixel. The gradient comes from the base image, so it
  // does not depend on the position in the frame.
  const auto stepAlong = [&](int ax, int ay, int px, int py) {
    int sums[4] = {}, own = 0, squares = 0;
    for (int i = 0; i < 49; ++i) {
      const int u = i % 7 - 3, v = i / 7 - 3;
      const int g = base.at(bx + u - ax, by + v - ay) - base.at(bx + u + ax, by + v + ay);
      // Correlates the gradient with the frame at the four whole-pixel neighbours. Interpolating
      // these four sums later replaces interpolating 49 pixels.
      for (int n = 0; n < 4; ++n) sums[n] += g * frame.at(px / 32 + u + n % 2, py / 32 + v + n / 2);
      own += g * base.at(bx + u, by + v);
      squares += g * g;
    }
    const int fx = px % 32, fy = py % 32;
    // The weights add up to 32 in each direction and one factor of 32 is shifted out, so sampled
    // is 32 times a correlation. That is why own is multiplied by 32 before it is subtracted.
    const int sampled = (32 - fy) * (((32 - fx) * sums[0] + fx * sums[1]) >> 5) +
                        fy * (((32 - fx) * sums[2] + fx * sums[3]) >> 5);
    // g spans two pixels and is twice the slope, so the least squares step is 2 * sum / squares
    // pixels, or 32 * sum / (squares / 2) in 1/32 pixel. The clamp limits a step to one pixel.
    return std::clamp((sampled - 32 * own) / (squares >> 1), -32, 32);
  };
  // The block reaches 3 pixels either way and interpolation one more to the right or below, hence
  // 3 as the lowest and side - 5 as the highest whole position.
  const auto allowed = [&](int p, int start, int side) {
    return std::abs(p / 32 - start / 32) <= radius && p / 32 >= 3 && p / 32 <= side - 5;
  };
  std::vector<std::array<int, 2>> computed;
  for (int px = x, py = y;
       computed.size() < 20 && allowed(px, x, frame.width) && allowed(py, y, frame.height);) {
    const std::array next = {px + stepAlong(1, 0, px, py), py + stepAlong(0, 1, px, py)};
    // Repeating the last computed position means the step was zero, which is convergence. The
    // start is not in the list, so a zero first step has to be confirmed by a second one.
    if (!computed.empty() && next == computed.back()) return {px << 10, py << 10, kOldScore};
    // Returning to the position before the last means bouncing between two places, which would go
    // on until the limit of 20, so the point is given up.
    if (computed.size() >= 2 && next == computed.end()[-2]) break;
    computed.push_back(next);
    px = next[0], py = next[1];
  }
  return {RAV_POINT_NOT_FOUND, RAV_POINT_NOT_FOUND, kOldScore};
}

TEST(TrackerBlock, IciaTakesTheStepsOfItsFormulaToASubpixelShift) {
  const Stage stage{48, 40};
  const TestImage base = stage.shoot({.noise = 3, .blur = 1});
  const TestImage frame = stage.shoot({Homography::shift(0.75, -1.25), 1, 2, 1});
  Random random;
  int close = 0, notFound = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int bx = random.between(4, 43), by = random.between(4, 35), radius = trial % 4;
    const int x = 32 * bx + random.between(-48, 80), y = 32 * by + random.between(-80, 48);
    Block block(RAV_BLOCK_ICIA);
    if (block.init(base, bx, by) != RAV_OK) continue;
    // The added 1023 lies below 1/32 pixel and must be dropped, since the model starts from x
    // without it.
    const Found found = block.align(frame, (x << 10) + 1023, y << 10, radius);
    ASSERT_EQ(found, iciaModel(base, bx, by, frame, x, y, radius)) << trial;
    // The shift of (0.75, -1.25) is (24, -40) in 1/32 pixel, and a combined error below 12 counts
    // as close. Both counters must pass 50, so the exact comparison has covered successes as well
    // as failures.
    close +=
        std::abs(found[0] / 1024 - 32 * bx - 24) + std::abs(found[1] / 1024 - 32 * by + 40) < 12;
    notFound += found[0] == RAV_POINT_NOT_FOUND;
  }
  EXPECT_GT(close, 50);
  EXPECT_GT(notFound, 50);
}

TEST(TrackerBlock, UnfitBlocksAreRefused) {
  const auto corner = [](int stepX, int stepY) {
    return greyImage(9, 9, [=](int x, int y) { return (x > 4) * stepX + (y > 4) * stepY; });
  };
  // A step adds 14 times its square to the sum of its axis.
  Block icia(RAV_BLOCK_ICIA), matching(RAV_BLOCK_MATCHING);
  // Each axis has to pass by itself. A step of 2 gives 14 * 4 = 56 and is accepted, a step of 1
  // gives 14 and is not. At the upper end 14 * 56 * 56 = 43904 passes and 14 * 57 * 57 = 45486
  // does not.
  EXPECT_EQ(icia.init(corner(2, 2), 4, 4), RAV_OK);
  EXPECT_EQ(icia.init(corner(2, 1), 4, 4), RAV_FAILED);
  EXPECT_EQ(icia.init(corner(56, 10), 4, 4), RAV_OK);
  EXPECT_EQ(icia.init(corner(57, 10), 4, 4), RAV_FAILED);
  EXPECT_EQ(icia.init(corner(10, 57), 4, 4), RAV_FAILED);
  // Gradients read one pixel outside the block, so a centre at 3 would need column -1. Matching
  // needs no such border and takes centres from 3 to 5 in a 9 pixel image, even on flat ground.
  EXPECT_EQ(icia.init(corner(9, 9), 3, 4), RAV_FAILED);
  EXPECT_EQ(matching.init(corner(0, 0), 3, 5), RAV_OK);
  EXPECT_EQ(matching.init(corner(0, 0), 2, 5), RAV_FAILED);
  EXPECT_EQ(matching.init(corner(0, 0), 3, 6), RAV_FAILED);

  EXPECT_EQ(TrackerBlock_getFuncTbl(&icia.table, 5), RAV_INVALID_ARGUMENT);
  // The table was valid before, so the refused call must have cleared this entry.
  EXPECT_EQ(icia.table.unpack, nullptr);
}

TEST(TrackerBlock, HybridsChooseByScoreAndHandOnTheMatchingRadius) {
  const TestImage image = Stage{48, 40}.shoot({.noise = 8, .blur = 1});
  // Type, score given to init, and the inner type expected. Each pair sits on either side of a
  // threshold: type 2 changes over between 30 and 31, type 4 between 50 and 51.
  const int cases[][3] = {{2, 30, 1}, {2, 31, 0}, {4, 50, 3}, {4, 51, 0}};
  for (const auto [type, score, innerType] : cases) {
    Block hybrid(type), inner(innerType);
    ASSERT_EQ(hybrid.init(image, 20, 20, score) | inner.init(image, 20, 20), RAV_OK);
    // The start is one pixel off, and one radius is 0 while the other is 3, so passing on the
    // wrong radius would show. Inner type 0 uses the first radius, the others the second.
    for (const int first : {0, 3}) {
      EXPECT_EQ(hybrid.align(image, 21 << 15, 20 << 15, first, 3 - first),
                inner.align(image, 21 << 15, 20 << 15, innerType == 0 ? first : 3 - first));
    }
  }
}

TEST(TrackerBlock, PackedRecordsHaveAFixedLayoutAndRestoreTheState) {
  Random random;
  const TestImage image = TestImage::random(9, 9, RAV_FORMAT_UINT8, random);
  // One byte of offset leaves 140 for the record, and the filler shows which bytes pack did not
  // write.
  std::vector<uint8_t> buffer(141, 0xAB);
  uint8_t* const record = buffer.data() + 1;  // Unaligned.
  const auto word = [&](int offset) { return loadUnaligned<int32_t>(record + offset); };
  Block block(RAV_BLOCK_HYBRID), restored(RAV_BLOCK_HYBRID);
  Found point{};
  const auto unpack = [&] {
    return restored.table.unpack(&restored.state, &point[0], &point[1], &point[2], record);
  };

  ASSERT_EQ(block.init(image, 4, 4, 0) | block.table.pack(&block.state, record, 70000, 2, -1), 0);
  for (int i = 0; i < 49; ++i) EXPECT_EQ(record[4 + i], image.at(1 + i % 7, 1 + i / 7));
  // The 49 pixels end at byte 52, so the upper three bytes of that word are padding and must be
  // zero. 70000 does not fit in 16 bits, which proves that these coordinates are stored as full
  // words.
  EXPECT_EQ((std::array{word(0), word(52) >> 8, word(56), word(60), word(64), word(68)}),
            (std::array{1, 0, 70000, 2, -1, block.state.inner.matching.mean}));
  EXPECT_EQ(record[72], 0xAB);
  ASSERT_EQ(unpack(), RAV_OK);
  EXPECT_EQ(point, (Found{70000, 2, -1}));

  // A score of 99 makes the hybrid choose the other inner block, whose record keeps x, y and score
  // in 16 bits each: 0x20003 is y 2 above x 3.
  ASSERT_EQ(block.init(image, 4, 4, 99) | block.table.pack(&block.state, record, 3, 2, -1), 0);
  const TrackerBlockICIA7x7& icia = block.state.inner.icia;
  EXPECT_EQ((std::array{word(0), word(4), word(8) & 0xFFFF, word(16), word(20)}),
            (std::array{0, 0x20003, 0xFFFF, icia.templateSums[1], icia.halfSquaredSums[0]}));
  // Gradients need nine bits. The upper eight are stored as a signed byte and the lowest goes into
  // a bit field from byte 126, so -5 becomes -3 and 1, and -3 * 2 + 1 restores it.
  const int thirdGx = image.at(2, 1) - image.at(4, 1);
  EXPECT_EQ(static_cast<int8_t>(record[28 + 4]), thirdGx >> 1);
  EXPECT_EQ(record[126] >> 2 & 1, thirdGx & 1);
  ASSERT_EQ(unpack(), RAV_OK);
  EXPECT_EQ(point, (Found{3, 2, -1}));
  EXPECT_EQ(std::memcmp(&restored.state.inner.icia, &icia, sizeof icia), 0);

  // unpack accepts a zero here, and alignment has to answer with a point not found instead of
  // dividing.
  storeUnaligned(record + 20, 0);  // A divisor.
  ASSERT_EQ(unpack(), RAV_OK);
  EXPECT_EQ(restored.align(image, 4 << 15, 4 << 15, 3)[0], RAV_POINT_NOT_FOUND);
  // Types 2 and 4 are hybrids themselves and cannot be nested, and 5 and -1 are no types at all.
  for (const int32_t innerType : {2, 4, 5, -1}) {
    storeUnaligned(record, innerType);
    EXPECT_EQ(unpack(), RAV_INVALID_ARGUMENT);
  }
}

}  // namespace
}  // namespace qf::test
