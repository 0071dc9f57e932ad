/*
 * Checks per-sample arithmetic on images against scalar formulas written out in tables.
 * forEachPair walks every combination of seven formats, passing listed pairs to a callback and
 * expecting the others to be refused with the destination untouched. For a listed pair,
 * withSamples applies the formula to plane 0 to build the expected image, which is then compared
 * with what the operation wrote. Separate tables pin the extreme values, where wrapping,
 * saturation, NaN and signed zero decide the result.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "tests/imageproc/test_proc.h"

namespace qf::test {
namespace {

using Binary = RavStatus (*)(ImageProc*, Image*, const Image*, const Image*);
using WithValue = RavStatus (*)(ImageProc*, Image*, const Image*, float);
using Keys = std::set<uint32_t>;

// 83 is odd, so a loop that takes samples in groups of 2, 4, 8 or 16 is left with a remainder.
constexpr int kWidth = 83;
constexpr int kHeight = 13;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Calls `accepted` for the pairs of formats in `keys`, and expects `operation` to refuse the rest.
void forEachPair(const Keys& keys, const std::function<RavStatus(Image*, const Image*)>& operation,
                 const std::function<void(ImageFormat, ImageFormat)>& accepted) {
  const ImageFormat formats[] = {kU8, kU16, kI32, kFloat, kYuv, kYvu, kRgb};
  for (const ImageFormat to : formats) {
    for (const ImageFormat from : formats) {
      SCOPED_TRACE(nameOf(to, from));
      // The destination is the high byte and the source the low one: 0x4A1C admits source 0x1C
      // into destination 0x4A. The tables therefore depend on the numeric values of the formats.
      if (keys.contains(to << 8 | from)) {
        accepted(to, from);
      } else {
        TestImage dst(4, 2, to);
        const TestImage src(4, 2, from);
        EXPECT_EQ(operation(&dst, &src), RAV_INVALID_ARGUMENT);
        EXPECT_TRUE(isUntouched(dst));
      }
    }
  }
}

/// `image` with plane 0 replaced.
template <class ValueAt>
TestImage withSamples(TestImage image, ValueAt valueAt) {
  // Further planes keep what the argument held, so a comparison with the result also shows that
  // the operation left chroma alone.
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) setSample(image, x, y, valueAt(x, y));
  }
  return image;
}

// Gives the unary operation the signature of the others, so that it fits the same tables; the
// second source is ignored.
RavStatus absOfFirst(ImageProc* proc, Image* dst, const Image* src, const Image*) {
  return ImageProc_abs(proc, dst, src);
}

// One operation with its accepted pairs and its formulas. The format of the destination selects
// the formula: `real` for kFloat, `integer` for the rest.
struct BinaryCase {
  const char* name;
  Binary operation;
  Keys keys;
  // Works in 64 bits, so that sums and products of 32-bit samples cannot overflow before they are
  // stored. It may be null only if each accepted pair has a float destination, as for mla.
  int64_t (*integer)(int64_t a, int64_t b, ImageFormat src);
  // `d` is the sample the destination held before the call, which mla adds to.
  float (*real)(float d, float a, float b);
};

// Unsigned differences stop at 0 in sub, so 3 - 5 gives 0, but -2 for kI32. abssub cuts the
// difference to 32 bits before taking the absolute value, which matters when two distant kI32
// samples are subtracted. Integer division by zero gives 0.
const BinaryCase kBinaryCases[] = {
    {"abs",
     absOfFirst,
     {0x4A4B, 0x4B4A, 0x4B4B, 0x5050},
     [](int64_t a, int64_t, ImageFormat) { return std::abs(a); },
     [](float, float a, float) { return std::abs(a); }},
    {"add",
     ImageProc_add,
     {0x1C1C, 0x1E1E, 0x4A1C, 0x4A1E, 0x4A4A, 0x4B4A, 0x4B4B, 0x5050},
     [](int64_t a, int64_t b, ImageFormat) { return a + b; },
     [](float, float a, float b) { return a + b; }},
    {"mla", ImageProc_mla, {0x5050}, nullptr, [](float d, float a, float b) { return d + a * b; }},
    {"sub",
     ImageProc_sub,
     {0x1C1C, 0x1E1E, 0x4A1C, 0x4A4A, 0x4B4A, 0x4B4B, 0x4E4E, 0x5050},
     [](int64_t a, int64_t b, ImageFormat src) { return src == kI32 || a > b ? a - b : 0; },
     [](float, float a, float b) { return a - b; }},
    {"abssub",
     ImageProc_abssub,
     {0x1C1C, 0x1E1E, 0x4A1C, 0x4A1E, 0x4A4A, 0x4B4A, 0x4B4B, 0x4E4E, 0x5050},
     [](int64_t a, int64_t b, ImageFormat) { return std::abs(int64_t{int32_t(a - b)}); },
     [](float, float a, float b) { return std::abs(a - b); }},
    {"mul",
     ImageProc_mul,
     {0x4A4A, 0x4B4A, 0x4B4B, 0x4E4E, 0x5050},
     [](int64_t a, int64_t b, ImageFormat src) {
       // Saturation belongs to kU16 sources alone: 300 * 300 = 90000 becomes 65535, while other
       // formats pass the full product on to be stored.
       return src == kU16 && a * b > 65535 ? 65535 : a * b;
     },
     [](float, float a, float b) { return a * b; }},
    {"div",
     ImageProc_div,
     {0x4B4B, 0x5050},
     [](int64_t a, int64_t b, ImageFormat) { return b == 0 ? 0 : a / b; },
     [](float, float a, float b) { return a / b; }},
    {"max",
     ImageProc_max,
     {0x4A4A, 0x4B4A, 0x4B4B, 0x5050},
     [](int64_t a, int64_t b, ImageFormat) { return std::max(a, b); },
     [](float, float a, float b) { return std::max(a, b); }},
    {"min",
     ImageProc_min,
     {0x4A4A, 0x4B4A, 0x4B4B, 0x4E4E, 0x5050},
     [](int64_t a, int64_t b, ImageFormat) { return std::min(a, b); },
     [](float, float a, float b) { return std::min(a, b); }},
};

TEST(Arithmetic, EachPairOfFormatsFollowsItsFormulaOrIsRefused) {
  EveryExecutor executors;
  Random random;
  for (const BinaryCase& c : kBinaryCases) {
    SCOPED_TRACE(c.name);
    const auto refused = [&](Image* dst, const Image* src) {
      // A zeroed context is enough here, because the formats must be refused before anything in it
      // is needed.
      ImageProc proc{};
      return c.operation(&proc, dst, src, src);
    };
    forEachPair(c.keys, refused, [&](ImageFormat to, ImageFormat from) {
      // The pair is accepted but has no per-sample formula in the table, so it is passed over.
      if (c.operation == ImageProc_abssub && to == kU8 && from != kU8) return;  // Colour distance.
      // One source is larger than the destination and the other fits it exactly, so bounds or row
      // steps taken from the wrong image would show.
      const TestImage a = randomSamples(kWidth + 3, kHeight + 1, from, random);
      const TestImage b = randomSamples(kWidth, kHeight, from, random);
      // The earlier contents count twice: as the `d` of mla and as the planes that must survive.
      const TestImage before = randomSamples(kWidth, kHeight, to, random);
      const auto real = [&](int x, int y) {
        return c.real(before.at<float>(x, y), a.at<float>(x, y), b.at<float>(x, y));
      };
      const auto integer = [&](int x, int y) {
        return c.integer(int64_t(sampleAt(a, x, y)), int64_t(sampleAt(b, x, y)), from);
      };
      executors.expect(to == kFloat ? withSamples(before, real) : withSamples(before, integer),
                       before,
                       [&](ImageProc* proc, Image* dst) { return c.operation(proc, dst, &a, &b); });
    });
  }
}

TEST(Arithmetic, ExtremeSamplesGiveTheirExactBitsInPlace) {
  // The first source is also the destination. 200 + 100 wraps to 300 - 256 = 44, and 7 / -2
  // truncates towards zero. In max and min an unordered comparison yields the second operand,
  // whereas min keeps the first of two equal zeros. The last two rows use subnormal floats, which
  // must not be flushed to zero.
  const struct {
    Binary operation;
    ImageFormat format;
    double a, b, result;
  } cases[] = {
      {ImageProc_add, kU8, 200, 100, 44},
      {ImageProc_mul, kU16, 65535, 65535, 65535},
      {absOfFirst, kI32, INT32_MIN, 0, INT32_MIN},
      {ImageProc_abssub, kI32, INT32_MAX, -1, INT32_MIN},
      {ImageProc_div, kI32, 7, -2, -3},
      {ImageProc_div, kI32, 7, 0, 0},
      {ImageProc_div, kI32, INT32_MIN, -1, INT32_MIN},
      {ImageProc_div, kFloat, 1, 0, kInfinity},
      {absOfFirst, kFloat, -0.0, 0, 0.0},
      {ImageProc_max, kFloat, kNan, 1, 1},
      {ImageProc_max, kFloat, 1, kNan, kNan},
      {ImageProc_min, kFloat, kNan, 1, 1},
      {ImageProc_min, kFloat, -0.0, 0.0, -0.0},
      {ImageProc_min, kFloat, 0.0, -0.0, 0.0},
      {ImageProc_mul, kFloat, 0x1p-140, 0.5, 0x1p-141},
      {ImageProc_max, kFloat, 0x1p-141, 0x1p-140, 0x1p-140},
  };
  TestProc proc;
  for (const auto& c : cases) {
    TestImage a = flatRow(c.format, c.a);
    const TestImage b = flatRow(c.format, c.b);
    EXPECT_EQ(c.operation(proc, &a, &a, &b), RAV_OK);
    EXPECT_TRUE(sameImages(a, flatRow(c.format, c.result))) << "case " << &c - cases;
  }
}

TEST(Arithmetic, AValueIsBiasedTruncatedAndAppliedByFormat) {
  const struct {
    WithValue operation;
    double (*formula)(double s, double k);
    // Destinations whose result is clamped to their range; the others keep the low bits.
    Keys saturating;
  } cases[] = {
      {ImageProc_n_sub, [](double s, double k) { return s - k; }, {kU8, kU16}},
      {ImageProc_n_subr, [](double s, double k) { return k - s; }, {kU8}},
      {ImageProc_n_add, [](double s, double k) { return s + k; }, {kU8}},
      {ImageProc_n_mul, [](double s, double k) { return s * k; }, {kU8, kU16}},
      {ImageProc_n_max, [](double s, double k) { return std::max(s, k); }, {}},
      {ImageProc_n_min, [](double s, double k) { return std::min(s, k); }, {}},
  };
  // Each float is paired with the integer that it acts as for integer formats. A small positive
  // bias followed by truncation towards zero moves whole negative values up by one, so -5 acts as
  // -4, while 3.7 still gives 3.
  const std::pair<float, int> values[] = {{3.7F, 3}, {255, 255}, {-256, -255},  {-1, 0},
                                          {-5, -4},  {300, 300}, {70000, 70000}};
  TestProc proc(TestExecutor::kNotInitialised);  // They need none.
  Random random;
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    Keys keys = {0x4A4A, 0x4B4A, 0x4B4B, 0x4E4E, 0x5050};
    // n_subr has no version for this pair, which the other operations accept.
    if (c.operation == ImageProc_n_subr) keys.erase(0x4E4E);
    const auto refused = [&](Image* dst, const Image* src) {
      return c.operation(proc, dst, src, 1);
    };
    forEachPair(keys, refused, [&](ImageFormat to, ImageFormat from) {
      const TestImage src = randomSamples(kWidth, 3, from, random);
      for (const std::pair<float, int>& value : values) {
        TestImage dst(kWidth, 3, to);
        const TestImage expected = withSamples(dst, [&](int x, int y) {
          // A float destination uses the value as given, without bias or truncation.
          if (to == kFloat) return c.formula(sampleAt(src, x, y), value.first);
          // Wrapping to 32 bits comes before clamping, and the order shows once a result passes
          // 2^31: it turns negative and clamps to 0, not to the maximum. The products here stay
          // below 2^53, so the double is exact.
          const auto wrapped = int32_t(int64_t(c.formula(sampleAt(src, x, y), value.second)));
          return double(c.saturating.contains(to) ? std::clamp(wrapped, 0, to == kU8 ? 255 : 65535)
                                                  : wrapped);
        });
        EXPECT_EQ(c.operation(proc, &dst, &src, value.first), RAV_OK);
        EXPECT_TRUE(sameImages(dst, expected)) << value.first;
      }
    });
  }
}

TEST(Arithmetic, ValuesAtTheEdgeOfAnIntegerAndBeyondIt) {
  // 2.99999976 is the largest float below 3; n_add counts it as 3 and n_mul as 2. Values beyond
  // the integer range saturate and NaN counts as 0. Hence 5 + 1e20 on bytes becomes 5 + INT32_MAX,
  // wraps negative and clamps to 0. Likewise 255 * 8421504 = 2147483520 still fits below 2^31, but
  // one more 255 does not.
  const struct {
    WithValue operation;
    ImageFormat format;
    double sample;
    float value;
    double result;
  } cases[] = {
      {ImageProc_n_add, kU8, 10, 2.99999976F, 13},
      {ImageProc_n_mul, kU8, 10, 2.99999976F, 20},
      {ImageProc_n_add, kI32, 0, 1e20F, INT32_MAX},
      {ImageProc_n_add, kI32, 0, -1e20F, INT32_MIN},
      {ImageProc_n_add, kI32, 5, kNan, 5},
      {ImageProc_n_add, kU8, 5, 1e20F, 0},
      {ImageProc_n_max, kFloat, kNan, 0, 0},
      {ImageProc_n_min, kFloat, 1, kNan, kNan},
      // The largest factor whose product with 255 does not wrap, and the first that does.
      {ImageProc_n_mul, kU8, 255, 8421504, 255},
      {ImageProc_n_mul, kU8, 255, 8421505, 0},
      {ImageProc_n_mul, kU8, 1, 8421505, 255},
      {ImageProc_n_mul, kU8, 128, 2e7F, 0},
  };
  TestProc proc;
  for (const auto& c : cases) {
    TestImage image = flatRow(c.format, c.sample);
    EXPECT_EQ(c.operation(proc, &image, &image, c.value), RAV_OK);
    EXPECT_TRUE(sameImages(image, flatRow(c.format, c.result))) << "case " << &c - cases;
  }
}

TEST(Arithmetic, ShiftsKeepTheLowBitsAtAnyDistance) {
  EveryExecutor executors;
  Random random;
  const Keys keys = {0x4A4A, 0x4A4B, 0x4A4E, 0x4B1C, 0x4B1E, 0x4B4A,
                     0x4B4B, 0x4E1C, 0x4E1E, 0x4E4A, 0x4E4B, 0x4E4E};
  const auto refused = [](Image* dst, const Image* src) {
    ImageProc proc{};
    return ImageProc_n_shift(&proc, dst, src, 1);
  };
  forEachPair(keys, refused, [&](ImageFormat to, ImageFormat from) {
    const TestImage src = randomSamples(kWidth, 6, from, random);
    // Positive distances shift right and negative ones left. The list crosses the 32-bit width in
    // both directions and ends with a distance that has no positive counterpart.
    for (const int shift : {0, 2, 9, 32, 256, -3, -31, -32, -256, INT32_MIN}) {
      SCOPED_TRACE(shift);
      const TestImage expected = withSamples(TestImage(kWidth, 6, to), [&](int x, int y) {
        const auto s = int64_t(sampleAt(src, x, y));
        // The right shift is capped at 63 because a longer one is undefined for 64 bits; it leaves
        // 0, or -1 for a negative sample. Testing `shift > -32` first also avoids negating
        // INT32_MIN. For example, 5 shifted by -3 gives 40.
        return shift >= 0 ? s >> std::min(shift, 63) : shift > -32 ? s << -shift : 0;
      });
      executors.expect(expected, [&](ImageProc* proc, Image* dst) {
        return ImageProc_n_shift(proc, dst, &src, shift);
      });
    }
  });
}

TEST(Arithmetic, ASourceThatDoesNotCoverTheDestinationIsRefused) {
  TestProc proc;
  TestImage dst(8, 4, kI32);
  const TestImage whole(8, 4, kI32);
  // A plain header with the size and format of `whole`, whose missing plane is then the one thing
  // wrong with it.
  Image planeless = whole;
  planeless.plane[0] = nullptr;
  // Each of these breaks one condition: a column short, a row short, or the right size in another
  // format.
  const TestImage narrow(7, 4, kI32), low(8, 3, kI32), bytes(8, 4, kU8);
  for (const Image* bad : std::initializer_list<const Image*>{&narrow, &low, &bytes, &planeless}) {
    EXPECT_EQ(ImageProc_add(proc, &dst, &whole, bad), RAV_INVALID_ARGUMENT);
  }
  EXPECT_EQ(ImageProc_add(proc, &dst, &low, &whole), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc_add(proc, &planeless, &whole, &whole), RAV_INVALID_ARGUMENT);
  EXPECT_TRUE(isUntouched(dst));
  // With no columns there is nothing to read or write, so a missing plane and sources with too few
  // rows no longer matter.
  planeless.width = 0;
  EXPECT_EQ(ImageProc_add(proc, &planeless, &low, &low), RAV_OK);
}

}  // namespace
}  // namespace qf::test
