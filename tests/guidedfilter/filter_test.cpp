/*
 * Compares the guided filter with a slow model, byte for byte, and checks some properties that
 * need no model: noise falls, white stays nearly white, zero strength copies and refused calls
 * leave dst alone. A model test builds source, filter and rectangle, runs the filter, then reads
 * filter.rect back and hands the same pixels to the model. That order matters, because a run cuts
 * the rectangle to the source. dst and its expected copy start out equal, so pixels outside the
 * rectangle are compared too. The forms without a map go through run and modelOf, which number
 * them alike.
 */
#include <cmath>

#include "tests/guidedfilter/fixtures.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

using model::Grid;

constexpr ImageFormat kUint8 = RAV_FORMAT_UINT8;
constexpr ImageFormat kUint16 = RAV_FORMAT_UINT16;
constexpr ImageFormat kSemiplanar = RAV_FORMAT_YUV420_SEMIPLANAR;

// The default rectangle is larger than the widest case, 1100, so it stands for the whole image
// once it has been cut. The radius is in source pixels, before any shrinking.
struct Case {
  int width, height, radius;
  float epsilon;
  Rect rect{0, 0, 9999, 9999};
};

/// Odd sides, widths around the groups of eight and beyond a tile, the smallest images, rectangles,
/// and epsilons that drive the coefficients out of their usual range.
constexpr Case kCases[] = {
    {4, 4, 2, 50},
    {10, 10, 9, 50},
    {13, 7, 5, 400},
    {32, 12, 17, 20},
    {47, 41, 41, 90},
    {66, 54, 101, 30},
    {68, 29, 41, 1e-6f},
    {151, 22, 23, 5000},
    {534, 10, 16, 100},
    {1100, 9, 12, 60},
    {84, 24, 20, -900},
    {44, 12, 12, NAN},
    {90, 50, 24, 70, {9, 6, 77, 39}},
    {75, 35, 30, 9, {-7, 10, 80, 80}},
};

TestImage flatMap(int value = 32) {
  TestImage map(3, 2, kUint8);
  map.fill(value);
  return map;
}

// Takes the long way round: stretch the map to the whole source, cut the rectangle out, then
// resize the cut to the size of guide, of which nothing but width and height is read. It needs
// filter->rect as the run left it and borrows the filter's own resizer, so the filter must be
// initialised.
Grid shrunkMap(GuidedFilter* filter, const Image& map, const Image& src, const Grid& guide) {
  const Rect rect = filter->rect;
  TestImage full(src.width, src.height, kUint8);
  TestImage part(rect.x1 - rect.x0, rect.y1 - rect.y0, kUint8);
  TestImage shrunk(guide.width, guide.height, kUint8);
  EXPECT_EQ(ImageProc2_resizeImage(&filter->imageProc, &full, &map), RAV_OK);
  Grid(full, rect).writeTo(part);
  EXPECT_EQ(ImageProc2_resizeImage(&filter->imageProc, &shrunk, &part), RAV_OK);
  return Grid(shrunk);
}

TEST(GuidedFilter, TheEpsilonMapFormEqualsTheModel) {
  Random random;
  TestPel pel(3);
  for (const Case& c : kCases) {
    for (int i = 0; i < 6; ++i) {
      // Six runs per case: odd i takes 16-bit samples, even i 8-bit luma, and i / 2 is the shrink
      // level from 0 to 2.
      const ImageFormat format = i % 2 ? kUint16 : kSemiplanar;
      const int shrink = i / 2;
      SCOPED_TRACE(testing::Message() << c.width << " wide, format " << format << ", " << shrink);
      TestImage src = patchwork(c.width, c.height, format, random);
      TestImage map(11, 6, kUint8);
      map.generate([&](int x, int) { return x < 3 ? 0 : random.next(); });
      // With an odd radius the filter is made 8 pixels wider than the source, which covers sources
      // below the maximum size.
      TestFilter filter(c.width + c.radius % 2 * 8, c.height, format, shrink);
      GuidedFilter_setRect(filter, &c.rect);

      TestImage dst(c.width, c.height, format);
      TestImage expected = dst;
      ASSERT_EQ(
          GuidedFilter_execute_with_epsilon_map(filter, &dst, &src, c.epsilon, &map, c.radius),
          RAV_OK);
      const Grid samples(src, filter.rect);
      const model::Guide guide = model::prepare(samples, shrink);
      const Grid weights = shrunkMap(filter, map, src, guide.sums);
      // kUint16 samples reach 1023, about four times 255, so their variance is 16 times as large
      // and the model's epsilon must grow with it; the filter itself is given the unscaled one.
      // The radius is counted in blocks and made odd: 41 at shrink 2 gives 10 | 1 = 11.
      const model::Settings settings{i % 2 ? 16 * c.epsilon : c.epsilon, c.radius >> shrink | 1,
                                     &weights, uint32_t(maxOf(format))};
      const Grid result =
          model::apply(samples, model::fitLines(guide, settings), shrink, settings.max);
      result.writeTo(expected, filter.rect.x0, filter.rect.y0);
      ASSERT_TRUE(sameImages(dst, expected));

      // The second run overwrites its own input, on workers, and must still equal the result
      // computed from the untouched source.
      TestImage inPlace = src;
      GuidedFilter_setPel(filter, pel);
      ASSERT_EQ(GuidedFilter_execute_with_epsilon_map(filter, nullptr, &inPlace, c.epsilon, &map,
                                                      c.radius),
                RAV_OK);
      result.writeTo(src, filter.rect.x0, filter.rect.y0);
      ASSERT_TRUE(sameImages(inPlace, src));
    }
  }
}

/// The shrunk map is the map stretched to the source and the rectangle of that resized, whichever
/// way the filter makes it: for maps smaller and larger than the source, odd sides, rectangles,
/// both shrink levels and bands on workers.
TEST(GuidedFilter, TheShrunkMapIsTheRectangleOfTheStretchedMap) {
  Random random;
  TestPel pel(3);
  for (int i = 0; i < 400; ++i) {
    const int shrink = 1 + i % 2;
    const int width = random.between(8, i % 5 == 0 ? 700 : 90);
    const int height = random.between(8, 40);
    // Every third map has a quarter of the source's sides, rounded down. The other maps have
    // random sides, up to 9 more than the source's.
    const bool quarter = i % 3 == 0;
    const int mapWidth = quarter ? std::max(width / 4, 1) : random.between(1, width + 9);
    const int mapHeight = quarter ? std::max(height / 4, 1) : random.between(1, height + 9);
    SCOPED_TRACE(testing::Message() << width << " x " << height << ", map " << mapWidth << " x "
                                    << mapHeight << ", shrink " << shrink);
    TestImage map(mapWidth, mapHeight, kUint8);
    map.generate([&](int, int) { return random.between(0, 255); });
    const TestImage src = TestImage::random(width, height, kUint8, random);
    TestFilter filter(width + i % 4, height + i % 7, kUint8, shrink);
    // Workers come with odd i and rectangles with even i, so the two are not combined here.
    if (i % 4 == 1) GuidedFilter_setPel(filter, pel);
    const int x0 = random.between(0, width / 3);
    const int y0 = random.between(0, height / 3);
    // Each side is at least 4 pixels, one block at shrink 2. The bounds stay in order because size
    // / 3 + 4 <= size for the sides of 8 and more used here.
    const Rect rect{x0, y0, random.between(x0 + 4, width), random.between(y0 + 4, height)};
    if (i % 2 == 0) GuidedFilter_setRect(filter, &rect);

    TestImage dst(width, height, kUint8);
    ASSERT_EQ(GuidedFilter_execute_with_epsilon_map(filter, &dst, &src, 30, &map, 9), RAV_OK);
    const Rect& r = filter.rect;
    const int side = 1 << shrink;
    // The same rounding to an even number of blocks as in model::prepare: 30 pixels at shrink 2
    // give 7 blocks, then (7 + 1) & ~1 = 8. The grid just carries a size.
    const Grid shrunkSize(((r.x1 - r.x0) / side + 1) & ~1, ((r.y1 - r.y0) / side + 1) & ~1);
    const Grid expected = shrunkMap(filter, map, src, shrunkSize);
    // The work image may be larger than this rectangle needs, so its top left part alone is
    // compared.
    ASSERT_EQ(Grid(filter.epsMapShrunk, {0, 0, expected.width, expected.height}).values,
              expected.values);
  }
}

// The order carries meaning. From kTwoStep on a form has a second step, kLite is last so that a
// loop can drop it, and a loop that stops at kTwoCalls covers the first three. The tests use -1
// for the form with a map.
enum Form { kPlain, kSquare, kTwoStep, kTwoCalls, kLite, kFormCount };

// The two-step forms get half of epsilon for their second step, and modelOf must use the same
// half. In kTwoCalls the second call runs whatever the first returned.
RavStatus run(int form, GuidedFilter* filter, Image* dst, Image* src, float epsilon, int radius) {
  switch (form) {
    case kPlain:
      return GuidedFilter_execute(filter, dst, src, epsilon, radius);
    case kSquare:
      return GuidedFilter_execute_square(filter, dst, src, epsilon, radius);
    case kTwoStep:
      return GuidedFilter_execute_two_step(filter, dst, src, epsilon, epsilon / 2, radius);
    case kLite:
      return GuidedFilter_execute_two_step_lite(filter, dst, src, epsilon, epsilon / 2, radius);
    default:
      const RavStatus first = GuidedFilter_execute_first_step(filter, dst, src, epsilon, radius);
      return first | GuidedFilter_execute_second_step(filter, dst, src, epsilon / 2, radius);
  }
}

/// Like the filter, it replaces unshrunk samples by the result of a first step.
Grid modelOf(int form, Grid& samples, int shrink, float epsilon, int radius) {
  model::Guide guide = model::prepare(samples, shrink);
  const int r = radius >> shrink | 1;
  // kTwoStep and kTwoCalls share one model, so the single call and the pair of calls must give the
  // same bytes.
  model::Coefficients fit = form == kSquare ? model::fitSquares(guide, {epsilon, r})
                            : form == kLite ? model::fitBlocks(guide, epsilon)
                                            : model::fitLines(guide, {epsilon, r});
  if (form >= kTwoStep) {
    guide = model::filterGuide(guide, fit);
    // Unshrunk, the guide's sums are the filtered samples themselves, and the second step applies
    // its coefficients to them. With shrinking just the block statistics move on, and the second
    // coefficients are applied to the original samples.
    if (shrink == 0) samples = guide.sums;
    fit = model::fitLines(guide, {.epsilon = epsilon / 2, .radius = r, .secondStep = true});
  }
  return model::apply(samples, fit, shrink, 255);
}

TEST(GuidedFilter, TheOtherFormsEqualTheModel) {
  Random random;
  TestPel pel(3);
  for (const Case& c : kCases) {
    for (int shrink = 0; shrink <= 2; ++shrink) {
      // One filter serves all forms of a level, so what one form leaves in the work images must
      // not show in the next.
      TestFilter filter(c.width, c.height, kUint8, shrink,
                        c.radius % 2 ? static_cast<Pel*>(pel) : nullptr);
      GuidedFilter_setRect(filter, &c.rect);
      // At shrink 0 kLite is skipped. A block is then a single pixel, whose own variance is 0.
      for (int form = 0; form < kFormCount - (shrink == 0); ++form) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, form " << form << ", " << shrink);
        TestImage src = patchwork(c.width, c.height, RAV_FORMAT_YUV422_PLANAR, random);
        // dst is one column wider than the source, and that column must keep its content.
        TestImage dst(c.width + 1, c.height, kUint8);
        TestImage expectedSrc = src;
        TestImage expectedDst = dst;
        ASSERT_EQ(run(form, filter, &dst, &src, c.epsilon, c.radius), RAV_OK);

        const Rect rect = filter.rect;
        Grid samples(expectedSrc, rect);
        // modelOf must come before the next line because it may change samples. An unshrunk
        // two-step run is expected to leave its first result in src; after the other runs src must
        // be unchanged.
        modelOf(form, samples, shrink, c.epsilon, c.radius).writeTo(expectedDst, rect.x0, rect.y0);
        samples.writeTo(expectedSrc, rect.x0, rect.y0);
        ASSERT_TRUE(sameImages(dst, expectedDst));
        ASSERT_TRUE(sameImages(src, expectedSrc));
      }
    }
  }
}

TEST(GuidedFilter, NoiseFallsWhileAStepEdgeSurvives) {
  constexpr int kWidth = 128, kHeight = 64, kEdge = 64;
  const TestImage map = flatMap();
  uint32_t hash = 0;
  for (int i = 0; i < 6; ++i) {
    const ImageFormat format = i % 2 ? kUint16 : kUint8;
    // Puts the 16-bit pictures on a scale four times as wide, with greys of 240 and 760. errorIn
    // divides by it again, so both formats meet the same limits.
    const int unit = i % 2 ? 4 : 1;
    const auto clean = [=](int x) { return unit * (x < kEdge ? 60 : 190); };
    Random random;
    TestImage image(kWidth, kHeight, format);
    model::gridOf(kWidth, kHeight, [&](int x, int) {
      return clean(x) + random.between(-7 * unit, 7 * unit);
    }).writeTo(image);
    const auto errorIn = [&](int left, int right) {
      const Grid grid(image);
      double sum = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = left; x < right; ++x) sum += std::abs(int(grid.at(x, y)) - clean(x));
      }
      return sum / (kHeight * (right - left) * unit);
    };

    const double noise = errorIn(0, kWidth);
    TestFilter filter(kWidth, kHeight, format, i / 2);
    ASSERT_EQ(GuidedFilter_execute_with_epsilon_map(filter, nullptr, &image, 200, &map, 41),
              RAV_OK);
    EXPECT_LT(errorIn(0, kEdge - 4), noise / 3) << i;
    // Enlarging the offsets spreads the edge over half a block to either side.
    EXPECT_LT(errorIn(kEdge + i / 2, kEdge + i / 2 + 1), noise) << i;
    // At shrink 2 these two checks look at columns 66 and 61, at shrink 0 at 64 and 63, which
    // touch the edge.
    EXPECT_LT(errorIn(kEdge - i / 2 - 1, kEdge - i / 2), noise) << i;
    hash = 31 * hash + checksum(image);
  }
  // The hash chains the six pictures in order, so it depends on the noise and the order of the
  // runs as well as on the filter.
  EXPECT_EQ(hash, 2929051864u) << "every target gives the same bytes";
}

TEST(GuidedFilter, WhiteStaysNearlyWhiteAtEveryRadius) {
  const TestImage map = flatMap();
  for (int shrink = 0; shrink <= 2; ++shrink) {
    for (const ImageFormat format : {kUint8, kUint16}) {
      TestFilter filter(64, 52, format, shrink);
      TestImage image(64, 52, format);
      const Grid white = model::gridOf(64, 52, [=](int, int) { return maxOf(format); });
      // A step of 4 << shrink raises the shrunk radius by 4 and the reach of the line windows by
      // 1, so each step tries another window length.
      for (int radius = 4; radius <= 101; radius += 4 << shrink) {
        // The forms without a map refuse 16-bit samples, so that format runs form -1 alone.
        for (int form = -1; form < (format == kUint8 ? kTwoCalls : 0); ++form) {
          // The run is in place, so white must be restored each time or the small losses would add
          // up.
          white.writeTo(image);
          ASSERT_EQ(form < 0 ? GuidedFilter_execute_with_epsilon_map(filter, nullptr, &image, 1,
                                                                     &map, radius)
                             : run(form, filter, nullptr, &image, 1, radius),
                    RAV_OK);
          // The least sample that passes is 250 of 255, or 1003 of 1023. Gains are kept in steps
          // of 1/128 and partly come from an estimated reciprocal, so exact white cannot be
          // expected.
          ASSERT_GE(std::ranges::min(Grid(image).values), 0.98 * maxOf(format))
              << "level " << shrink << ", radius " << radius << ", form " << form;
        }
      }
    }
  }
}

TEST(GuidedFilter, NoStrengthCopiesTheWholeSourceWhateverItsFormat) {
  Random random;
  // The source is wider than the filter's maximum and in a format that a run with real strength
  // refuses. RAV_OK therefore shows that the copy is decided before those checks.
  TestImage src = TestImage::random(16, 8, RAV_FORMAT_YUV10B420_SEMIPLANAR, random);
  TestFilter filter(8, 8, kUint8, 2);
  const TestImage map = flatMap();
  for (const auto& [epsilon, radius] : {std::pair{0.f, 41}, {-1e-12f, 41}, {9.f, 1}}) {
    for (int form = -1; form < kFormCount; ++form) {
      TestImage dst(16, 8, src.format);
      EXPECT_EQ(form < 0 ? GuidedFilter_execute_with_epsilon_map(filter, &dst, &src, epsilon, &map,
                                                                 radius)
                         : run(form, filter, &dst, &src, epsilon, radius),
                RAV_OK);
      EXPECT_TRUE(sameImages(dst, src));
    }
  }
  // One epsilon of 0 is enough to turn a two-step call into a no-op; with two real steps this
  // source would be refused.
  EXPECT_EQ(GuidedFilter_execute_two_step(filter, nullptr, &src, 9, 0, 41), RAV_OK);
  EXPECT_EQ(GuidedFilter_execute_two_step_lite(filter, nullptr, &src, 0, 9, 41), RAV_OK);
}

TEST(GuidedFilter, ARefusedCallWritesNothing) {
  constexpr RavStatus kInvalid = RAV_INVALID_ARGUMENT;
  constexpr ImageFormat kDeepYuv = RAV_FORMAT_YUV10B420_SEMIPLANAR;
  // withMap is the status expected from the epsilon map form, withoutMap the one from
  // GuidedFilter_execute. The defaults describe a valid 32 x 32 call, so a case names what it
  // changes.
  const struct {
    const char* what;
    RavStatus withMap = kInvalid, withoutMap = kInvalid;
    ImageFormat filter = kUint8, src = kUint8, dst = kUint8;
    int radius = 41, dstWidth = 32;
    Rect rect{0, 0, 32, 32};
  } cases[] = {
      {.what = "radius", .radius = 102},
      {.what = "narrow dst", .dstWidth = 31},
      {.what = "no rectangle", .rect = {}},
      {.what = "rectangle beside the source", .rect = {32, 0, 40, 32}},
      {.what = "rectangle below a window", .rect = {0, 0, 8, 8}},
      {"deeper dst", kInvalid, kInvalid, kUint8, kUint8, kUint16},
      {"shallower dst", kInvalid, RAV_UNSUPPORTED, kUint16, kUint16, kUint8},
      {"deep samples", RAV_UNSUPPORTED, RAV_UNSUPPORTED, kUint8, kUint16, kUint16},
      {"deep luma", RAV_UNSUPPORTED, RAV_UNSUPPORTED, kUint8, kDeepYuv, kDeepYuv},
      {"no luma", RAV_UNSUPPORTED, RAV_UNSUPPORTED, kUint8, RAV_FORMAT_RGB888, RAV_FORMAT_RGB888},
      {"filter without work images", kInvalid, kInvalid, kDeepYuv},
      {"deep filter", RAV_UNSUPPORTED, RAV_OK, kUint16},
  };
  const TestImage map = flatMap();
  for (const auto& c : cases) {
    for (int shrink = 0; shrink <= 2; ++shrink) {
      SCOPED_TRACE(testing::Message() << c.what << ", level " << shrink);
      // The filter is 40 wide and the source 32, so a rectangle from 32 to 40 fits the filter and
      // still misses the source.
      TestFilter filter(40, 32, c.filter, shrink);
      GuidedFilter_setRect(filter, &c.rect);
      const TestImage src(32, 32, c.src);
      TestImage dst(c.dstWidth, 32, c.dst);
      dst.fill(1);
      const TestImage before = dst;
      EXPECT_EQ(GuidedFilter_execute_with_epsilon_map(filter, &dst, &src, 9, &map, c.radius),
                c.withMap);
      // The one case that succeeds without a map would write to dst, so that call is left out.
      if (c.withoutMap != RAV_OK) {
        EXPECT_EQ(GuidedFilter_execute(filter, &dst, &src, 9, c.radius), c.withoutMap);
      }
      EXPECT_TRUE(sameImages(dst, before));
    }
  }

  TestFilter filter(8, 8, kUint8, 2);
  TestImage narrow(3, 8, kUint8), large(9, 8, kUint8);
  // Nine pixels exceed the filter's maximum width of 8, which is refused once epsilon and radius
  // ask for real filtering.
  EXPECT_EQ(GuidedFilter_execute_with_epsilon_map(filter, nullptr, &large, 9, &map, 2), kInvalid);
  EXPECT_EQ(GuidedFilter_execute_with_epsilon_map(filter, nullptr, &narrow, 0, nullptr, 2),
            kInvalid);
  EXPECT_EQ(GuidedFilter_execute(nullptr, nullptr, &narrow, 9, 2), kInvalid);
  EXPECT_EQ(GuidedFilter_execute(filter, &narrow, nullptr, 9, 2), kInvalid);
  EXPECT_EQ(GuidedFilter_execute(filter, nullptr, &narrow, 9, 2), kInvalid);
  // A refused call may still change the record: the rectangle has been cut from 8 to the 3 columns
  // of the source, less than one block of 4.
  EXPECT_EQ(filter.rect.x1, 3);
}

}  // namespace
}  // namespace qf::test
