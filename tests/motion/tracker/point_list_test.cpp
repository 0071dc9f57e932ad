/*
 * Checks how a list of feature points is filled, followed into a frame, copied and reloaded. The
 * points go in through set, a motion predicts where each one lies, and the update calls leave the
 * tracked positions in the list, where the statistics and the expectations read them. Positions
 * are fixed point with 15 fractional bits, so column 30 reads 30 << 15. A list has to be set
 * before it is followed, and the statistics judge the positions of the latest update.
 */
#include "tests/motion/tracker/support.h"
#include "tests/support/arena.h"

namespace qf::test {
namespace {

using Words = std::vector<int32_t>;

constexpr int32_t kRadii[] = {2, 1};

struct List : TrackerFPList {
  explicit List(Env* arena) { construct_TrackerFPList(this, arena); }
  List(const List&) = delete;
  ~List() { destruct_TrackerFPList(this); }

  /// Points along row 16, with the scores 20, 40, 60...
  RavStatus set(const Image& image, const Words& columns, int type) {
    std::vector<FeatPnt> entries;
    for (const int x : columns) {
      // The score depends on the place in `columns`, not on what is kept: when columns 3 and 60
      // are dropped, their scores 20 and 80 go with them.
      entries.push_back({{}, x, 16, 0, 0, 20 * static_cast<int>(entries.size() + 1), 0, 0});
    }
    const int size = static_cast<int>(entries.size());
    const FeatPntList points{entries.data(), size, size, nullptr};
    return TrackerFPList_set(this, &points, &image, type);
  }

  Words all(const int32_t* array) const { return {array, array + count}; }

  Words follow(const Image& image, double dx) {
    const Mvec8Real motion = mvecOf(Homography::shift(dx, 0));
    // An ASSERT cannot stand in a function that returns a value, hence the EXPECT.
    EXPECT_EQ(TrackerFPList_updatePos(this, &image, &motion, kRadii, nullptr), RAV_OK);
    return all(trackedX);
  }
};

TestImage noise() {
  Random random;
  return TestImage::random(64, 32, RAV_FORMAT_UINT8, random);
}

TEST(TrackerFPList, PointsNearTheBorderAreDroppedOrLost) {
  TestArena arena;
  const TestImage image = noise();
  List list(arena);
  arena.expectToSurviveEachFailedAllocation([&] {
    return list.set(image, {3, 4, 30, 60, 59}, RAV_BLOCK_MATCHING);
  });
  EXPECT_EQ(list.all(list.baseX), (Words{4, 30, 59}));
  EXPECT_EQ(list.all(list.score), (Words{40, 60, 100}));
  EXPECT_EQ(list.all(list.trackedY), Words(3, RAV_POINT_NOT_FOUND));

  // Where the search window does not fit, the prediction stands.
  constexpr double kLeast = 1.0 / 32768;
  // kLeast is one unit of the fixed point. The first point is predicted at 4 - 1 = 3 and stays
  // there. The second is predicted at 29, has room to search, and is found at 30 again because the
  // frame is the base image.
  EXPECT_EQ(list.follow(image, -1), (Words{3 << 15, 30 << 15, 59 << 15}));
  EXPECT_EQ(list.follow(image, -1 - kLeast)[0], RAV_POINT_LOST);
  EXPECT_EQ(list.follow(image, 2 - kLeast)[2], (61 << 15) - 1);
  // The limit on the right is exclusive: 59 + 2 = 61 is lost, while one unit less still stood.
  EXPECT_EQ(list.follow(image, 2), (Words{4 << 15, 30 << 15, RAV_POINT_LOST}));

  const Mvec8Real motion = mvecOf(Homography::shift(1.5, -2));
  for (int i = 0; i < 2; ++i) ASSERT_EQ(TrackerFPList_updateSt(&list, &motion), RAV_OK);
  EXPECT_EQ(list.updateCount, 2);
  // Point 1 was tracked at (30, 16) and is predicted at (31.5, 14). It is off by 1.5 and 2 pixels,
  // which are 48 and 64 in units of 1/32. Two updates of 48 * 48 + 64 * 64 = 6400 over 32 give
  // 400. Point 2 was lost, so it gathers no frames.
  EXPECT_EQ(list.statistics[1].squaredResiduals, 2 * (48 * 48 + 64 * 64) / 32);
  EXPECT_EQ(list.statistics[1].frames, 2);
  EXPECT_EQ(list.statistics[2].frames, 0);

  EXPECT_EQ(list.set(image, {30}, 5), RAV_INVALID_ARGUMENT);
  // A rejected type also empties the list, so no points of the earlier set are left to follow.
  EXPECT_EQ(list.follow(image, 0), Words{});
}

TEST(TrackerFPList, AToneTableUndoesAChangeOfExposure) {
  TestArena arena;
  const TestImage image = noise();
  const TestImage inverted = greyImage(64, 32, [&](int x, int y) { return 255 - image.at(x, y); });
  Words table(256);
  for (int i = 0; i < 256; ++i) table[i] = 255 - i;
  List list(arena);
  ASSERT_EQ(list.set(image, {4, 5, 30, 58, 59}, RAV_BLOCK_HYBRID), RAV_OK);
  const Mvec8Real motion = mvecOf(Homography::shift(0.25, 0.125));
  arena.expectToSurviveEachFailedAllocation([&] {
    return TrackerFPList_updatePos2(&list, &inverted, &motion, kRadii, 0, 0, table.data());
  });
  ASSERT_EQ(list.count, 5);
  EXPECT_EQ(list.trackedX[0], RAV_POINT_LOST);
  EXPECT_EQ(list.trackedX[4], RAV_POINT_LOST);
  for (int i = 1; i < 4; ++i) {
    // 1024 is 1/32 of a pixel. The prediction is off by 1/4 and 1/8, so it would not pass if it
    // merely stood.
    EXPECT_NEAR(list.trackedX[i], list.baseX[i] << 15, 1024);
    EXPECT_NEAR(list.trackedY[i], 16 << 15, 1024);
  }
}

// Far from the origin the marker of a point that was not found, moved back from its patch, would
// read as a position.
TEST(TrackerFPList, APointNotFoundOnAPatchKeepsItsMarkerAnywhere) {
  TestArena arena;
  const TestImage tile = noise();
  constexpr int kRepeats = 515;
  const TestImage wide =
      greyImage(64 * kRepeats, 32, [&](int x, int y) { return tile.at(x % 64, y); });
  Words inverting(256);
  for (int i = 0; i < 256; ++i) inverting[i] = 255 - i;
  const int32_t still[] = {0, 0};
  const Mvec8Real motion = mvecOf({});
  List list(arena);
  // The second point lies at 20 + 64 * 514 = 32916, on the same pixels of the tile as the first,
  // so the two differ in position alone.
  ASSERT_EQ(list.set(wide, {20, 20 + 64 * (kRepeats - 1)}, RAV_BLOCK_ICIA), RAV_OK);
  ASSERT_EQ(list.count, 2);
  ASSERT_EQ(TrackerFPList_updatePos2(&list, &wide, &motion, still, 0, 0, inverting.data()), RAV_OK);
  EXPECT_EQ(list.all(list.trackedX), Words(2, RAV_POINT_NOT_FOUND));
  EXPECT_EQ(list.all(list.trackedY), Words(2, RAV_POINT_NOT_FOUND));
}

TEST(TrackerFPList, CopiedAndReloadedListsTrackAlike) {
  TestArena arena;
  const TestImage image = noise();
  const int recordSizes[] = {136, 68, 140, 68, 140};
  for (int type = 0; type <= 4; ++type) {
    List list(arena), copy(arena), loaded(arena);
    EXPECT_EQ(TrackerFPList_copy(&copy, &list), RAV_OK);
    ASSERT_EQ(list.set(image, {10, 20, 30, 40}, type), RAV_OK);
    int32_t size = 0;
    ASSERT_EQ(TrackerFPList_getDumpSize(&list, &size), RAV_OK);
    // The packed size is the number of points times a record size that depends on the block type:
    // four points of type 0 take 4 * 136 = 544 bytes.
    ASSERT_EQ(size, 4 * recordSizes[type]);
    std::vector<uint8_t> bytes(size);
    ASSERT_EQ(TrackerFPList_dumpPacked(&list, bytes.data()), RAV_OK);
    arena.expectToSurviveEachFailedAllocation([&] { return TrackerFPList_copy(&copy, &list); });
    arena.expectToSurviveEachFailedAllocation(
        [&] { return TrackerFPList_loadPacked(&loaded, 4, bytes.data(), type); });

    const Words tracked = list.follow(image, 0.4);
    for (List* other : {&copy, &loaded}) {
      EXPECT_EQ(other->blockType, type);
      EXPECT_EQ(other->follow(image, 0.4), tracked);
      EXPECT_EQ(other->all(other->score), list.all(list.score));
    }
    EXPECT_EQ(TrackerFPList_loadPacked(&loaded, -1, bytes.data(), type), RAV_INVALID_ARGUMENT);
    EXPECT_EQ(loaded.count, 0);
  }
}

}  // namespace
}  // namespace qf::test
