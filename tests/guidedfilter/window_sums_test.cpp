/*
 * Compares windowed sums and box blurs with direct reference models over random images, then pins
 * down overflow and argument checks. Each row of the family table names the functions for one pair
 * of formats, and each function present runs both directly and through the one that picks by
 * format, so the two must agree. The blurs run in place with two scratch images, one of them a
 * single row of column sums, whose capacity limits the height of the window.
 */
#include "tests/guidedfilter/fixtures.h"
#include "tests/support/executors.h"

namespace qf::test {
namespace {

using model::Grid;

constexpr ImageFormat kU8 = RAV_FORMAT_UINT8;
constexpr ImageFormat kU16 = RAV_FORMAT_UINT16;
constexpr ImageFormat kU32 = RAV_FORMAT_INT32;

constexpr std::pair<int, int> kSizes[] = {{1, 1},  {1, 9},   {7, 1},  {5, 12},
                                          {65, 7}, {83, 19}, {270, 2}};

// The pointers take their types from the dispatching functions, so the same code can call a typed
// function and its dispatcher. A null hori or vert means that the pair of formats has no such sum,
// and the dispatcher then answers RAV_UNSUPPORTED.
struct SumFamily {
  ImageFormat src, dst;
  decltype(&sum_hori) hori, vert;
  decltype(&sum_sqre) sqre;
  decltype(&sum_diag) diag, anti;
};

constexpr SumFamily kFamilies[] = {
    {kU8, kU16, sum_hori_u8_to_u16, sum_vert_u8_to_u16, sum_sqre_u8_to_u16, sum_diag_u8_to_u16,
     sum_anti_u8_to_u16},
    {kU16, kU16, sum_hori_u16_to_u16, sum_vert_u16_to_u16, sum_sqre_u16_to_u16, sum_diag_u16_to_u16,
     sum_anti_u16_to_u16},
    {kU8, kU32, nullptr, nullptr, sum_sqre_u8_to_u32, sum_diag_u8_to_u32, sum_anti_u8_to_u32},
    {kU16, kU32, sum_hori_u16_to_u32, sum_vert_u16_to_u32, sum_sqre_u16_to_u32, sum_diag_u16_to_u32,
     sum_anti_u16_to_u32},
    {kU32, kU32, sum_hori_u32_to_u32, sum_vert_u32_to_u32, sum_sqre_u32_to_u32, sum_diag_u32_to_u32,
     sum_anti_u32_to_u32},
};

TEST(WindowSums, EqualTheDirectSumsAlsoWhenTheWindowOutgrowsTheImage) {
  Random random;
  TestPel pel(3);
  for (const SumFamily& family : kFamilies) {
    for (const auto& [width, height] : kSizes) {
      const TestImage src = TestImage::random(width, height, family.src, random);
      const Grid samples(src);
      TestImage tmp(width, height, family.dst);
      // A radius r covers 2r + 1 samples, so 35 spans 71, wider than all sizes but 83 and 270 and
      // taller than every one of them.
      for (const int r : {0, 1, 3, 6, 35}) {
        SCOPED_TRACE(testing::Message()
                     << family.src << " to " << family.dst << ", " << width << " wide, " << r);
        // The trailing arguments differ by direction: sqre needs a scratch image, while diag and
        // anti take no executor. tmp is copied here just for its size and format.
        const auto check = [&](const Grid& sums, auto typed, auto dispatcher, auto... rest) {
          TestImage expected = tmp;
          sums.writeTo(expected);
          for (const auto sum : {typed, dispatcher}) {
            TestImage dst(src.width, src.height, family.dst, 4);
            EXPECT_EQ(sum(&dst, &src, rest...), RAV_OK);
            EXPECT_TRUE(sameImages(dst, expected));
          }
        };
        // Odd radii, 1, 3 and 35, run on the executor, while 0 and 6 run without one.
        Pel* executor = r % 2 ? static_cast<Pel*>(pel) : nullptr;
        if (family.hori) {
          check(model::lineSums(samples, 1, 0, r), family.hori, sum_hori, r, executor);
          check(model::lineSums(samples, 0, 1, r), family.vert, sum_vert, r, executor);
        }
        check(model::squareSums(samples, r), family.sqre, sum_sqre, &tmp, r, executor);
        check(model::lineSums(samples, 1, 1, r), family.diag, sum_diag, r);
        check(model::lineSums(samples, -1, 1, r), family.anti, sum_anti, r);
      }
    }
  }
}

TEST(WindowSums, TheLongestWindowWraps) {
  TestImage src(40, 5, kU8), dst(40, 5, kU32), tmp(40, 5, kU32), expected(40, 5, kU32);
  src.fill(3);
  // The window has 2 * INT32_MAX + 1 = 2^32 - 1 samples, which is -1 modulo 2^32, so a flat image
  // of threes sums to -3. Samples beyond the edge have to count for this.
  expected.fill<uint32_t>(-3);
  EXPECT_EQ(sum_anti(&dst, &src, INT32_MAX), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected));
  expected.fill<uint32_t>(3);
  // The square window multiplies two such lengths, and -1 times -1 is 1, so the sum is 3 again.
  EXPECT_EQ(sum_sqre(&dst, &src, &tmp, INT32_MAX, nullptr), RAV_OK);
  EXPECT_TRUE(sameImages(dst, expected));
}

TEST(WindowSums, RefuseBadArgumentsAndAcceptAnEmptyImage) {
  TestImage bytes(9, 9, kU8), words(9, 9, kU16), ints(9, 9, kU32);
  EXPECT_EQ(sum_hori(&ints, &bytes, 1, nullptr), RAV_UNSUPPORTED);
  EXPECT_EQ(sum_vert(&ints, &bytes, 1, nullptr), RAV_UNSUPPORTED);
  EXPECT_EQ(sum_vert(&bytes, &bytes, 1, nullptr), RAV_UNSUPPORTED);
  EXPECT_EQ(sum_diag(&words, &ints, 1), RAV_UNSUPPORTED);
  EXPECT_EQ(sum_anti(&words, &bytes, -1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(sum_anti(&words, nullptr, 1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(sum_sqre_u8_to_u16(&words, &bytes, nullptr, 1, nullptr), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(sum_sqre_u8_to_u16(nullptr, &bytes, &words, 1, nullptr), RAV_INVALID_ARGUMENT);
  Image empty{};
  EXPECT_EQ(sum_sqre_u8_to_u16(&empty, &empty, &empty, 1, nullptr), RAV_OK);
}

TEST(BoxBlur, EqualsTheTwoRoundedMeans) {
  Random random;
  TestPel pel(3);
  const struct {
    decltype(&box_blur_u8) blur;
    ImageFormat format, sums;
  } layouts[] = {{box_blur_u8, kU8, kU16},
                 {box_blur_u88, RAV_FORMAT_UINT88, kU32},
                 {box_blur_u16, kU16, kU32}};
  for (const auto& [blur, format, sumsFormat] : layouts) {
    for (const auto& [width, height] : kSizes) {
      // 257 rows of 255 make 65535, the largest value that a 16-bit column sum holds.
      for (const auto& [kw, kh] : {std::pair{0, 1}, {4, 3}, {7, 10}, {91, 257}}) {
        TestImage image = TestImage::random(width, height, format, random);
        // Bright, so that the longest window fills its column sums.
        const int darkest = kh > 127 ? 240 : 0;
        image.generate([&](int, int) { return random.between(darkest, 255); });
        Grid blurred = model::boxBlur(Grid(image), kw, kh, format == kU16);
        // The two bytes of a sample are blurred apart, so that no carry from the low one reaches
        // the high one.
        if (format == RAV_FORMAT_UINT88) {
          Grid low(image), high(image);
          for (uint32_t& value : low.values) value &= 0xFF;
          for (uint32_t& value : high.values) value >>= 8;
          low = model::boxBlur(low, kw, kh, false);
          high = model::boxBlur(high, kw, kh, false);
          blurred = model::gridOf(width, height,
                                  [&](int x, int y) { return low.at(x, y) | high.at(x, y) << 8; });
        }
        TestImage expected = image, tmp(width, height, format, 2), sums(width, 1, sumsFormat);
        blurred.writeTo(expected);
        ASSERT_EQ(
            blur(&image, &image, &tmp, &sums, kw, kh, kw % 2 ? static_cast<Pel*>(pel) : nullptr),
            RAV_OK);
        ASSERT_TRUE(sameImages(image, expected)) << format << ", " << width << " wide, " << kw;
      }
    }
  }
}

TEST(BoxBlur, TruncatesItsReciprocalsAndRefusesWhatItCannotSum) {
  TestImage image(9, 9, kU16), tmp(9, 9, kU16), sums(9, 1, kU32);
  image.fill<uint16_t>(65535);
  // An even height counts as the next odd one: 259 rows of 255 make 66045, too much for a 16-bit
  // column sum.
  EXPECT_EQ(box_blur_u8(&image, &image, &tmp, &sums, 3, 258, nullptr), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(box_blur_u16(&image, &image, &tmp, &sums, -1, 3, nullptr), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(box_blur_u16(&image, &image, &tmp, &sums, 32768, 3, nullptr), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(box_blur_u16(&image, &image, &tmp, nullptr, 3, 3, nullptr), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(box_blur_u16(&image, &image, &tmp, &sums, 3, 301, nullptr), RAV_OK);
  // The horizontal pass already lowers 65535 to 65531, which agrees with a 15-bit reciprocal:
  // 32768 / 3 truncates to 10922, and (3 * 65535 * 10922 + 16384) >> 15 is 65531.
  EXPECT_EQ(image.at<uint16_t>(4, 4), 65531);
  EXPECT_EQ(sums.at<uint32_t>(4, 0), 301u * 65531);
  // 65539 rows of white would wrap the 32-bit column sums; 65537 rows just fit.
  image.fill<uint16_t>(65535);
  // The refusal must come before any write, because the next call relies on the image still being
  // white.
  EXPECT_EQ(box_blur_u16(&image, &image, &tmp, &sums, 3, 65538, nullptr), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(box_blur_u16(&image, &image, &tmp, &sums, 3, 65537, nullptr), RAV_OK);
  EXPECT_EQ(sums.at<uint32_t>(4, 0), 65537u * 65531);
  // (1u << 31) / 65537 truncates to 32767, which takes the result one lower, to 65530. The product
  // needs 64 bits.
  EXPECT_EQ(image.at<uint16_t>(4, 4),
            (uint64_t{65537u * 65531} * ((1u << 31) / 65537) + (1u << 30)) >> 31);
  Image empty{};
  EXPECT_EQ(box_blur_u88(&empty, &empty, &empty, &empty, 3, 3, nullptr), RAV_OK);
}

}  // namespace
}  // namespace qf::test
