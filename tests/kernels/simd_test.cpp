/*
 * Holds the vector helpers to scalar models. Many tests hand a helper and a model to expectLanes,
 * which draws input arrays from generators such as Lanes, runs the helper on vectors made by load
 * and flattened by stored, and compares each lane with the model's value through matches. Checks
 * of another shape, such as partial row steps, scalar weights, table look-ups and byte copies,
 * loop over their own parameters instead. The ranges given to the generators are the preconditions
 * of the helpers, so widening one changes what is demanded of the helper.
 */
#include "kernels/simd.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_image.h"

namespace qf::test {
namespace {

// Fails on Highway's one-lane and emulated 128-bit targets, where the other tests would say
// nothing about real vector instructions.
TEST(Simd, TheBuildUsesRealVectors) { EXPECT_EQ(HWY_TARGET & (HWY_SCALAR | HWY_EMU128), 0); }

// Widths from 1 to 140 give rows shorter than a vector, exact multiples and all kinds of
// remainders: with 16 words to a vector, 140 is eight vectors and 12 lanes over.
TEST(Simd, ARowWalkTouchesExactlyTheRowAtEveryWidth) {
  Random random;
  const Full<uint16_t> words;
  // As many bytes as `words` has lanes, so one x serves both types and a byte vector widens into
  // exactly one vector of words.
  const hn::Rebind<uint8_t, Full<uint16_t>> bytes;
  for (int width = 1; width <= 140; ++width) {
    const TestImage rgb = TestImage::random(width, 1, RAV_FORMAT_RGB888, random);
    const TestImage grey = TestImage::random(width, 1, RAV_FORMAT_UINT8, random);
    TestImage pairs(width, 1, RAV_FORMAT_UINT88);
    TestImage sums(width, 1, RAV_FORMAT_UINT8);
    // x counts pixels, not bytes, hence 3 * x into the RGB row and 2 * x into the row of pairs.
    forEachVector(words, width, [&](int x, auto step) {
      hn::Vec<decltype(bytes)> r, g, b;
      step.loadInterleaved(bytes, rgb.plane[0] + 3 * x, r, g, b);
      step.storeInterleaved(bytes, pairs.plane[0] + 2 * x, b, r);
      // The sum is made in words and saturates when stored: green 200 and grey 100 add to 300 and
      // store 255, not the 44 that a byte would wrap to.
      step.storeNarrowed(
          hn::Add(step.loadWidened(words, grey.plane[0] + x), hn::PromoteTo(words, g)),
          sums.plane[0] + x);
    });
    // Runs in place, with the sums as both destination and first source. From the stored 255 and
    // grey 100 it leaves 155, which is the min(green, 255 - grey) that the loop below expects;
    // where nothing saturated, it gives green back.
    transformRow(
        sums.plane[0], width, [](auto a, auto b) { return absDiff(a, b); }, sums.plane[0],
        grey.plane[0]);
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(pairs.at(2 * x, 0), rgb.at(3 * x + 2, 0));
      ASSERT_EQ(pairs.at(2 * x + 1, 0), rgb.at(3 * x, 0));
      ASSERT_EQ(sums.at(x, 0), std::min<int>(rgb.at(3 * x + 1, 0), 255 - grey.at(x, 0)));
    }
  }
}

// Each helper against a plain model of what its comment promises, lane by lane, on random inputs
// of which about half the lanes are the edges of their range.

constexpr int kRounds = 1000;

/// N random values of T from `low` to `high`. Every other value or so is an edge: an end of the
/// range or next to one, its middle, or 0, 1 or -1 where the range holds them. Floats are drawn
/// from every bit pattern, from small whole numbers, and from the edges of their formats.
template <class T, size_t N>
struct Lanes {
  using Array = std::array<T, N>;
  // Both ends are inclusive and bound integers only: one() draws floats without looking at them,
  // so a float helper with a limited domain needs another generator, as FloatsWithinInt32 is.
  T low = std::numeric_limits<T>::lowest();
  T high = std::numeric_limits<T>::max();

  Array draw(Random& random) const {
    Array values;
    for (T& value : values) value = one(random);
    return values;
  }

  T one(Random& random) const {
    if constexpr (std::is_floating_point_v<T>) {
      // Holds zero, the smallest and largest subnormals, the smallest normal and its successor,
      // the floats just below and at several powers of two, the largest finite value, infinity and
      // NaN. Conversions and reciprocals change their behaviour at such places, which random bit
      // patterns would rarely hit.
      static constexpr float kEdges[] = {0.0f,
                                         0x1p-149f,
                                         0x1.fffffcp-127f,
                                         0x1p-126f,
                                         0x1.000002p-126f,
                                         0.5f,
                                         1.0f,
                                         0x1.fffffep0f,
                                         0x1p31f,
                                         0x1.fffffep31f,
                                         0x1p32f,
                                         0x1.fffffep125f,
                                         0x1p126f,
                                         0x1.fffffep127f,
                                         INFINITY,
                                         NAN};
      const uint32_t bits = random.next();
      switch (random.next() % 3) {
        case 0:
          // One draw gives both sign and entry: bits = 5 has its lowest bit set and 5 >> 1 = 2, so
          // the result is -kEdges[2]. The first entry yields -0.0f in the same way.
          return (bits & 1 ? -1 : 1) * kEdges[(bits >> 1) % std::size(kEdges)];
        case 1:
          return std::bit_cast<float>(bits);
        default:
          // A whole number of at most 2^20 in size over a power of two up to 2^11 is exact in a
          // float, so this branch gives ordinary fractions: 5 / 2^1 = 2.5.
          return static_cast<float>(random.between(-1 << 20, 1 << 20)) / (1 << (bits % 12));
      }
    } else {
      // Widened to 64 bits so that lowest + 1, highest - lowest and the span below cannot overflow
      // for lanes of up to 32 bits.
      const int64_t lowest = low, highest = high;
      if (random.next() % 2 == 0) {
        const int64_t edges[] = {lowest, lowest + 1, highest, highest - 1,
                                 0,      1,          -1,      lowest + (highest - lowest) / 2};
        // Edges outside a limited range move to its nearer end, so the draw keeps within it: with
        // low 0 and high 1, -1 becomes 0. This also serves unsigned lanes, which have no -1.
        return static_cast<T>(std::clamp(edges[random.next() % std::size(edges)], lowest, highest));
      }
      // Scales a 32-bit draw to the range by a product and a shift: for 0 to 9 the span is 10, and
      // a draw of 2^31 gives (2^31 * 10) >> 32 = 5. The span is at most 2^32 for 32-bit lanes, so
      // the product fits 64 bits and the offset stays below the span.
      const uint64_t span = static_cast<uint64_t>(highest - lowest) + 1;
      return static_cast<T>(lowest + static_cast<int64_t>((random.next() * span) >> 32));
    }
  }
};

template <class D>
using VectorLanes = Lanes<hn::TFromD<D>, kLanes<D>>;

// The tag only lets D be deduced. Each limit defaults to the end of the lane type, so lanesOf(d,
// -32767) raises the lower end alone.
template <class D>
VectorLanes<D> lanesOf(D /*d*/, hn::TFromD<D> low = std::numeric_limits<hn::TFromD<D>>::lowest(),
                       hn::TFromD<D> high = std::numeric_limits<hn::TFromD<D>>::max()) {
  return {low, high};
}

// `vector` picks one run of kLanes<D> values from an array that holds several vectors end to end.
// The load is unaligned because a std::array promises no more than the alignment of its elements.
template <class D, class Array>
hn::Vec<D> load(D d, const Array& lanes, int vector = 0) {
  return hn::LoadU(d, lanes.data() + vector * kLanes<D>);
}

/// The lanes of the vectors, one after the other.
template <class V, class... More>
auto stored(V first, More... more) {
  using D = hn::DFromV<V>;
  std::array<hn::TFromD<D>, (1 + sizeof...(More)) * kLanes<D>> lanes;
  int vector = 0;
  // The braced list needs one common type, so vectors of different types do not compile here.
  // vector++ moves each store on by one vector: with 16 lanes, the second vector fills lanes 16 to
  // 31.
  for (const V v : {first, more...}) hn::StoreU(v, D(), lanes.data() + kLanes<D> * vector++);
  return lanes;
}

// Failure text for one lane. Floats print in hexadecimal, which loses no bit, and integers go
// through int64_t, since a streamed uint8_t would come out as a character.
template <class T>
requires std::is_arithmetic_v<T> std::string shown(T value) {
  std::ostringstream out;
  if constexpr (std::is_floating_point_v<T>) {
    out << std::hexfloat << value;
  } else {
    out << static_cast<int64_t>(value);
  }
  return out.str();
}

// For models that may leave a lane open: an empty optional prints as "anything", in line with
// matches, which takes any lane for it.
template <class T>
std::string shown(std::optional<T> value) {
  return value ? shown(*value) : "anything";
}

template <class T, size_t N>
std::string shown(const std::array<T, N>& values) {
  std::string text = "{";
  for (size_t i = 0; i < N; ++i) text += (i ? ", " : "") + shown(values[i]);
  return text + "}";
}

/// Floats match in every bit, or are both NaN; an empty model allows any value.
template <class T, class Model>
bool matches(T got, Model expected) {
  // Recognises an optional by its has_value member and calls itself with the value inside, so that
  // value still follows the float or the integer rule below.
  if constexpr (requires { expected.has_value(); }) {
    return !expected || matches(got, *expected);
  } else if constexpr (std::is_floating_point_v<T>) {
    // Comparing bits tells 0.0f from -0.0f, which == would call equal. NaN has a test of its own
    // because its payload may differ. The braces in float{expected} refuse a narrowing conversion,
    // so a model that returns double for a float lane does not compile.
    return std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(float{expected}) ||
           (std::isnan(got) && std::isnan(expected));
  } else {
    // Both sides go to int64_t and so compare by value, whatever their signedness: a lane of -1
    // does not match a model's 65535.
    return static_cast<int64_t>(got) == static_cast<int64_t>(expected);
  }
}

/// Checks every lane of helper(values...) against model(lane, values...), with random values for
/// each of `inputs`, and reports the first lane that differs.
template <class Helper, class Model, class... Inputs>
void expectLanes(Helper helper, Model model, Inputs... inputs) {
  Random random;
  for (int round = 0; round < kRounds; ++round) {
    // Braced initialisation draws the inputs from left to right, so which input gets which values
    // does not hang on the compiler's order of evaluation.
    const std::tuple<typename Inputs::Array...> values{inputs.draw(random)...};
    // The result may be longer or shorter than an input, as with two stored vectors or sums of
    // pairs, so the loop below follows got.size() and not the size of the inputs.
    const auto got = std::apply(helper, values);
    for (size_t lane = 0; lane < got.size(); ++lane) {
      // A model gets the lane number and the whole arrays, so it may read other lanes or inputs of
      // other lengths; lanewise covers the simple case.
      const auto expected = std::apply([&](const auto&... v) { return model(lane, v...); }, values);
      if (!matches(got[lane], expected)) {
        std::string from;
        std::apply([&](const auto&... v) { ((from += "\n  " + shown(v)), ...); }, values);
        ADD_FAILURE() << "lane " << lane << " of " << got.size() << " is " << shown(got[lane])
                      << ", not " << shown(expected) << ", from" << from;
        // Ends after one report, since later rounds would mostly repeat it. ADD_FAILURE does not
        // throw or return by itself, and the caller goes on with its next check.
        return;
      }
    }
  }
}

/// A model of one lane from the same lane of each input.
template <class F>
auto lanewise(F f) {
  // Uses the result's lane number as the index into each input without a check, so all of the
  // inputs need at least as many values as the result has lanes. Single shared factors and
  // pairwise sums therefore need models of their own.
  return [f](size_t lane, const auto&... values) { return f(values[lane]...); };
}

// Clamps before it casts, so the cast loses nothing: saturated<uint8_t>(-3) is 0 and
// saturated<int16_t>(40000) is 32767.
template <class T>
constexpr T saturated(int64_t value) {
  return static_cast<T>(
      std::clamp<int64_t>(value, std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max()));
}

template <class D>
void expectSlides(D d) {
  // The longest slide is one lane short of 16 bytes: 16 / 2 - 1 = 7 for uint16_t, so counts 1 to 7
  // are checked.
  constexpr int kLongest = 16 / sizeof(hn::TFromD<D>) - 1;
  // The count is a template argument, which a run-time loop cannot supply. The sequence 0 to
  // kLongest - 1 expands into one call for each count, and the + 1 below leaves out a slide by
  // nothing.
  [&]<int... kCounts>(std::integer_sequence<int, kCounts...>) {
    const auto slideBy = [&]<int kCount>() {
      SCOPED_TRACE(testing::Message()
                   << kCount << " lanes of " << sizeof(hn::TFromD<D>) << " bytes");
      expectLanes(
          [d](const auto& low, const auto& high) {
            return stored(slideLanes<kCount>(load(d, low), load(d, high)));
          },
          [](size_t lane, const auto& low, const auto& high) {
            // Reads low and high as one run of lanes: with 8 lanes and a slide by 3, lane 6 comes
            // from place 9, which is high[1].
            const size_t from = lane + kCount;
            return from < low.size() ? low[from] : high[from - low.size()];
          },
          lanesOf(d), lanesOf(d));
    };
    (slideBy.template operator()<kCounts + 1>(), ...);
  }
  (std::make_integer_sequence<int, kLongest>());
}

TEST(Simd, AHeldBaseIsThePointerItself) {
  const std::array<uint16_t, 4> samples{3, 1, 4, 1};
  const uint16_t* const held = heldBase(samples.data() + 1);
  EXPECT_EQ(held, samples.data() + 1);
  EXPECT_EQ(held[2], 1);
}

TEST(Simd, SlideLanesGoesOnFromOneVectorIntoTheNext) {
  expectSlides(Full<uint8_t>());
  expectSlides(Full<uint16_t>());
  expectSlides(Full<uint32_t>());
}

// The distance has to fit the lane type, which the caller sees to through the range: 16383 -
// (-16384) = 32767 is the most that int16_t holds.
template <class D>
void expectAbsDiff(D d, hn::TFromD<D> low, hn::TFromD<D> high) {
  expectLanes([d](const auto& a, const auto& b) { return stored(absDiff(load(d, a), load(d, b))); },
              lanewise([](int64_t a, int64_t b) { return a > b ? a - b : b - a; }),
              lanesOf(d, low, high), lanesOf(d, low, high));
}

TEST(Simd, AbsDiffIsTheDistance) {
  expectAbsDiff(Full<uint8_t>(), 0, 255);
  expectAbsDiff(Full<uint16_t>(), 0, 65535);
  // Signed lanes no further apart than they can hold.
  expectAbsDiff(Full<int16_t>(), -16384, 16383);
}

template <class D>
void expectAbsDiffOfNear(D d, hn::TFromD<D> low, hn::TFromD<D> high) {
  SCOPED_TRACE(testing::Message() << "lanes of " << sizeof(hn::TFromD<D>) << " bytes from "
                                  << int64_t{low} << " to " << int64_t{high});
  expectLanes(
      [d](const auto& a, const auto& b) { return stored(absDiffOfNear(load(d, a), load(d, b))); },
      lanewise([](int64_t a, int64_t b) { return a > b ? a - b : b - a; }), lanesOf(d, low, high),
      lanesOf(d, low, high));
}

TEST(Simd, AbsDiffOfNearLanesIsTheDistanceUpToTheLargestThatFits) {
  // Each range reaches a difference of the largest lane either way, and no further.
  expectAbsDiffOfNear(Full<int16_t>(), -16384, 16383);
  expectAbsDiffOfNear(Full<int16_t>(), 0, 32767);
  // -1 - (-32768) = 32767, so lanes at the very bottom of the type may lie as far apart as those
  // at its top.
  expectAbsDiffOfNear(Full<int16_t>(), -32768, -1);
  expectAbsDiffOfNear(Full<int8_t>(), -64, 63);
  expectAbsDiffOfNear(Full<int8_t>(), -128, -1);
}

template <class D>
void expectSwapPairs(D d) {
  // lane ^ 1 flips the lowest bit of the index and so pairs 0 with 1 and 2 with 3: an even lane
  // takes its right neighbour, an odd one its left.
  expectLanes([d](const auto& v) { return stored(swapPairs(load(d, v))); },
              [](size_t lane, const auto& v) { return v[lane ^ 1]; }, lanesOf(d));
}

TEST(Simd, SwapPairsExchangesEachTwoNeighbouringWords) {
  expectSwapPairs(Full<uint16_t>());
  expectSwapPairs(Full<int16_t>());
}

template <int kBits, class D>
void expectWidenedShift(D d) {
  // The source lanes are unsigned and half as wide, with the same lane count, even where D is
  // signed: an int16_t target widens from uint8_t.
  const hn::Rebind<hwy::MakeUnsigned<hwy::MakeNarrow<hn::TFromD<D>>>, D> narrow;
  SCOPED_TRACE(testing::Message() << "shift by " << kBits << " into " << sizeof(hn::TFromD<D>)
                                  << " bytes");
  expectLanes([=](const auto& v) { return stored(widenedShiftLeft<kBits>(d, load(narrow, v))); },
              lanewise([](int64_t v) { return v << kBits; }), lanesOf(narrow));
}

template <int kStep, int kCount>
void expectSlidBytes() {
  SCOPED_TRACE(testing::Message() << kCount << " slid by " << kStep);
  const hn::Full64<uint8_t> d;
  expectLanes(
      [=](const auto& bytes) {
        // Has three slots whatever kCount is; just the first kCount are stored and compared, so
        // nothing is checked about the others.
        std::array<hn::Vec<decltype(d)>, 3> slid;
        slideBytes<kStep, kCount>(bytes.data(), slid);
        std::array<uint8_t, 8 * kCount> lanes;
        for (int i = 0; i < kCount; ++i) hn::StoreU(slid[i], d, lanes.data() + 8 * i);
        return lanes;
      },
      [](size_t lane, const auto& bytes) { return bytes[lane / 8 * kStep + lane % 8]; },
      Lanes<uint8_t, 16>());
}

TEST(Simd, SlidBytesStartEachAStepFurtherOn) {
  expectSlidBytes<1, 1>();
  expectSlidBytes<1, 3>();
  expectSlidBytes<2, 2>();
  expectSlidBytes<2, 3>();
  expectSlidBytes<7, 2>();
}

TEST(Simd, BytesAddAndSubtractIntoWords) {
  const hn::Rebind<uint8_t, Full<int16_t>> bytes;
  expectLanes([=](const auto& a,
                  const auto& b) { return stored(widenedSum(load(bytes, a), load(bytes, b))); },
              lanewise([](int64_t a, int64_t b) { return a + b; }), lanesOf(bytes), lanesOf(bytes));
  // b - a, which wraps where b is the smaller.
  expectLanes(
      [=](const auto& a, const auto& b) {
        // The lanes come back unsigned, so a = 5 and b = 3 give 65534 where the true difference is
        // -2. The model's cast to uint16_t wraps in the same way.
        return stored(widenedDifference(load(bytes, a), load(bytes, b)));
      },
      lanewise([](int64_t a, int64_t b) { return static_cast<uint16_t>(b - a); }), lanesOf(bytes),
      lanesOf(bytes));
}

TEST(Simd, NarrowLanesWidenAndShiftLeftWithoutLosingABit) {
  expectWidenedShift<0>(Full<uint16_t>());
  expectWidenedShift<3>(Full<uint16_t>());
  expectWidenedShift<8>(Full<uint16_t>());
  // A signed target has one bit less to give: 255 << 7 = 32640 still fits int16_t, while the shift
  // by 8 above needs the full uint16_t for its 65280.
  expectWidenedShift<7>(Full<int16_t>());
  expectWidenedShift<0>(Full<uint32_t>());
  expectWidenedShift<16>(Full<uint32_t>());
  expectWidenedShift<7>(Full<int32_t>());
}

// Mask bits and bit tests, of whole vectors and of the lower half of one: on some targets that half
// keeps the upper lanes in its register, which must not count.

/// laneBits of a random mask of the lanes of `whole`, and of the lower half of the same mask.
template <class D>
void expectLaneBits(D whole) {
  const hn::Half<D> half;
  // Lane i becomes bit i: the lanes 1, 0, 1, 1 give 1 + 4 + 8 = 13. `count` cuts off the upper
  // half for the half vector, so bits from there count as wrong.
  const auto bitsOf = [](size_t count, const auto& set) {
    uint64_t bits = 0;
    for (size_t i = 0; i < count; ++i) bits |= uint64_t{set[i] != 0} << i;
    return bits;
  };
  expectLanes(
      [=](const auto& set) {
        const auto mask = hn::Ne(load(whole, set), hn::Zero(whole));
        // Takes the half from a whole vector whose upper lanes are random too. Loading only half
        // the lanes would leave no stray upper lanes for laneBits to pick up by mistake.
        const auto halfMask = hn::Ne(hn::LowerHalf(half, load(whole, set)), hn::Zero(half));
        return std::array<uint64_t, 2>{laneBits(whole, mask), laneBits(half, halfMask)};
      },
      [=](size_t which, const auto& set) {
        return bitsOf(which == 0 ? kLanes<D> : kLanes<D> / 2, set);
      },
      lanesOf(whole, 0, 1));
}

/// Bits in one or two lanes, likely to miss the random vector about as often as they meet it.
template <class D>
void expectNoneOfBits(D whole) {
  using T = hn::TFromD<D>;
  const hn::Half<D> half;
  constexpr int kCount = kLanes<D>;
  // Loops by itself instead of through expectLanes, because the helper answers with a single bool
  // for the vector and the second input is made of chosen bits.
  Random random;
  const VectorLanes<D> values = lanesOf(whole);
  for (int round = 0; round < kRounds; ++round) {
    const auto v = values.draw(random);
    std::array<T, kCount> bits{};
    // Even rounds set one bit, odd rounds two, which may fall into the same lane or even on the
    // same bit.
    for (int k = 0; k < 1 + round % 2; ++k) {
      // The shift of a narrow lane happens in int, so bit 15 of an int16_t is 32768 until the cast
      // wraps it to -32768.
      bits[random.next() % kCount] |= static_cast<T>(T{1} << (random.next() % (8 * sizeof(T))));
    }
    // Looks at the first `lanes` lanes alone, so one pair of inputs gives both answers. Where the
    // only common bit lies in the upper half, the whole vector must report false and its lower
    // half true.
    const auto none = [&](int lanes) {
      for (int i = 0; i < lanes; ++i) {
        if (v[i] & bits[i]) return false;
      }
      return true;
    };
    ASSERT_EQ(noneOfBits(load(whole, v), load(whole, bits)), none(kCount))
        << "whole vector " << shown(v) << " against " << shown(bits);
    ASSERT_EQ(
        noneOfBits(hn::LowerHalf(half, load(whole, v)), hn::LowerHalf(half, load(whole, bits))),
        none(kCount / 2))
        << "lower half of " << shown(v) << " against " << shown(bits);
  }
}

template <class T>
void expectMaskBitsOfEveryWidth() {
  SCOPED_TRACE(testing::Message() << "lanes of " << sizeof(T) << " bytes");
  expectLaneBits(Full<T>());
  expectNoneOfBits(Full<T>());
  // 128 bits, whose lower half is a partial vector on x86 at either width.
  expectLaneBits(hn::CappedTag<T, 16 / sizeof(T)>());
  expectNoneOfBits(hn::CappedTag<T, 16 / sizeof(T)>());
}

TEST(Simd, LaneBitsAndBitTestsSeeOnlyTheLanesOfTheVector) {
  expectMaskBitsOfEveryWidth<uint8_t>();
  expectMaskBitsOfEveryWidth<int16_t>();
  expectMaskBitsOfEveryWidth<uint32_t>();
}

template <class D>
void expectAtLeast(D d) {
  using T = hn::TFromD<D>;
  expectLanes(
      [d](const auto& a, const auto& b) {
        // The mask becomes lanes, since `stored` takes vectors. A set lane has all its bits set,
        // which equals the largest value for the unsigned lanes used here; for signed lanes it
        // would be -1 and the model would not fit.
        return stored(hn::VecFromMask(d, atLeast(load(d, a), load(d, b))));
      },
      lanewise([](int64_t a, int64_t b) { return a >= b ? int64_t{hwy::LimitsMax<T>()} : 0; }),
      lanesOf(d), lanesOf(d));
}

TEST(Simd, AtLeastMarksTheLanesThatAreNoSmaller) {
  expectAtLeast(Full<uint8_t>());
  expectAtLeast(Full<uint16_t>());
}

TEST(Simd, NeighbouringLanesAreSummedInPairsAndBytesAveraged) {
  const Full<uint8_t> d;
  // The result has half as many lanes, each twice as wide: lane 3 is v[6] + v[7]. The largest
  // sums, 510 of bytes and 131070 of words, fit, so the model does not wrap.
  const auto pairSum = [](size_t lane, const auto& v) {
    return int64_t{v[2 * lane]} + v[2 * lane + 1];
  };
  expectLanes([d](const auto& bytes) { return stored(sumOfPairs(load(d, bytes))); }, pairSum,
              lanesOf(d));
  const Full<uint16_t> dw;
  expectLanes([dw](const auto& words) { return stored(sumOfPairs(load(dw, words))); }, pairSum,
              lanesOf(dw));
  expectLanes(
      [d](const auto& first, const auto& second) {
        return stored(meanOfPairs(load(d, first), load(d, second)));
      },
      [](size_t lane, const auto& first, const auto& second) {
        // The lower half of the result comes from `first`, the upper from `second`: with 16 bytes
        // to a vector, lane 10 is pair 2 of `second`, its bytes 4 and 5. Halves round up, so 3 and
        // 4 average to 4.
        const auto& pairs = lane < first.size() / 2 ? first : second;
        const size_t pair = lane % (first.size() / 2);
        return (pairs[2 * pair] + pairs[2 * pair + 1] + 1) >> 1;
      },
      lanesOf(d), lanesOf(d));
}

/// Of any factors, or of first factors below 2^15.
template <int kBits>
void expectSaturatedMulShift() {
  SCOPED_TRACE(testing::Message() << "shift by " << kBits);
  const Full<uint16_t> d;
  // One model serves both forms, since they differ just in the first factors they accept. The
  // product is exact in 64 bits before it saturates: 65535 * 65535 >> 15 is 131068 and becomes
  // 65535.
  const auto model =
      lanewise([](int64_t a, int64_t b) { return std::min<int64_t>((a * b) >> kBits, 65535); });
  expectLanes(
      [d](const auto& a, const auto& b) {
        return stored(saturatedMulShift<kBits>(load(d, a), load(d, b)));
      },
      model, lanesOf(d), lanesOf(d));
  expectLanes(
      [d](const auto& a, const auto& b) {
        return stored(saturatedMulShiftBelow2p15<kBits>(load(d, a), load(d, b)));
      },
      model, lanesOf(d, 0, 32767), lanesOf(d));
}

TEST(Simd, AProductShiftedAndAddedToIsShiftedAgainSaturatedOnTheWay) {
  const Full<uint16_t> d;
  expectLanes(
      [d](const auto& a, const auto& b, const auto& c) {
        // a stays below 2^14 so that the shift left by 2 keeps all its bits: 16383 * 4 = 65532. A
        // larger a would lose its top before the product is made.
        return stored(saturatedMulAddShift(hn::ShiftLeft<2>(load(d, a)), load(d, b), load(d, c)));
      },
      lanewise([](int64_t a, int64_t b, int64_t c) {
        // Saturates once after the product and once after the addition, both before the last
        // shift. With a = 16383 and b = 65535 the shifted product is far above 65535, so it stops
        // there, c cannot raise it, and the result is 65535 >> 6 = 1023.
        return std::min<int64_t>(std::min<int64_t>((a * b) >> 7, 65535) + c, 65535) >> 6;
      }),
      lanesOf(d, 0, 16383), lanesOf(d), lanesOf(d));
}

TEST(Simd, BytesSquareIntoWordsHalfByHalf) {
  const Full<uint8_t> d;
  expectLanes(
      [d](const auto& bytes) {
        // The squares fill two vectors of words, the lower bytes first, so stored one after the
        // other they keep the lane numbers of the bytes. 255 * 255 = 65025 fits a word.
        const auto [low, high] = squaresOfBytes(load(d, bytes));
        return stored(low, high);
      },
      [](size_t lane, const auto& bytes) { return bytes[lane] * bytes[lane]; }, lanesOf(d));
}

TEST(Simd, PairsOfLanesAddToWiderSums) {
  // Sums as close to the top as the pairs leave them room.
  const Full<uint8_t> d8;
  const Full<uint16_t> d16;
  const Full<uint32_t> d32;
  expectLanes(
      [&](const auto& sums, const auto& bytes) {
        return stored(addSumsOfPairs(load(d16, sums), load(d8, bytes)));
      },
      [](size_t lane, const auto& sums, const auto& bytes) {
        return sums[lane] + bytes[2 * lane] + bytes[2 * lane + 1];
      },
      lanesOf(d16, 0, 65535 - 2 * 255), lanesOf(d8));
  expectLanes(
      [&](const auto& sums, const auto& words) {
        return stored(addSumsOfPairs(load(d32, sums), load(d16, words)));
      },
      [](size_t lane, const auto& sums, const auto& words) {
        return int64_t{sums[lane]} + words[2 * lane] + words[2 * lane + 1];
      },
      lanesOf(d32, 0, 0xFFFFFFFFu - 2 * 65535), lanesOf(d16));
  // Signed words, drawn without negative ones: the sums are unsigned, and 0 to 32767 reads the
  // same as either type.
  const Full<int16_t> short16;
  expectLanes(
      [&](const auto& sums, const auto& words) {
        return stored(addSumsOfShortWordPairs(load(d32, sums), load(short16, words)));
      },
      [](size_t lane, const auto& sums, const auto& words) {
        return int64_t{sums[lane]} + words[2 * lane] + words[2 * lane + 1];
      },
      lanesOf(d32, 0, 0xFFFFFFFFu - 2 * 32767), lanesOf(short16, 0, 32767));
}

TEST(Simd, SaturatedProductsStopAtTheLargestLane) {
  const Full<uint8_t> d;
  expectLanes(
      [d](const auto& bytes, const auto& factor) {
        // One factor serves the whole vector, so it is drawn as an array of one and the model
        // reads factor[0] in each lane. 100 times 3 gives 255.
        return stored(saturatedProduct(load(d, bytes), factor[0]));
      },
      [](size_t lane, const auto& bytes, const auto& factor) {
        return std::min(bytes[lane] * factor[0], 255);
      },
      lanesOf(d), Lanes<uint8_t, 1>());
  expectSaturatedMulShift<1>();
  expectSaturatedMulShift<7>();
  expectSaturatedMulShift<15>();

  const Full<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> bytes;
  // No saturation is modelled, as none is needed: 32767 * 255 >> 8 is 32639.
  expectLanes(
      [&](const auto& a, const auto& b) {
        return stored(mulBytesShift8(load(d16, a), hn::LoadU(bytes, b.data())));
      },
      lanewise([](int64_t a, int64_t b) { return (a * b) >> 8; }), lanesOf(d16, 0, 32767),
      Lanes<uint8_t, kLanes<decltype(d16)>>());
  // Lanes up to 16383 give at most 255 after the shift by 6; from 16384 on the result stays at
  // 255.
  expectLanes(
      [&](const auto& v) {
        const auto narrowed = saturatedShiftNarrow<6>(load(d16, v));
        std::array<uint8_t, kLanes<decltype(d16)>> lanes;
        hn::StoreU(narrowed, bytes, lanes.data());
        return lanes;
      },
      lanewise([](int64_t v) { return std::min<int64_t>(v >> 6, 255); }), lanesOf(d16));
}

TEST(Simd, UnsignedSumsKeepEachLaneApartAndNarrowInOrder) {
  const Full<uint16_t> d;
  // The shift arrives as an integral_constant because ShiftRight needs its count as a template
  // argument, and a lambda can read that from the type of its parameter.
  const auto narrowedLanes = [](const UnsignedSums& sums, auto shift) {
    constexpr int kShift = decltype(shift)::value;
    return stored(UnsignedSums::narrowed(hn::ShiftRight<kShift>(sums.first),
                                         hn::ShiftRight<kShift>(sums.second)));
  };
  // Sums of words that narrow as they are, about half of them saturated.
  expectLanes(
      [&](const auto& a, const auto& b, const auto& c) {
        UnsignedSums sums;
        for (const auto* words : {&a, &b, &c}) sums.add(load(d, *words));
        // Nothing is shifted out here: three terms of up to 20000 reach 60000, past the 32767 at
        // which the narrowing saturates.
        return narrowedLanes(sums, std::integral_constant<int, 0>());
      },
      lanewise([](int64_t a, int64_t b, int64_t c) { return saturated<int16_t>(a + b + c); }),
      lanesOf(d, 0, 20000), lanesOf(d, 0, 20000), lanesOf(d, 0, 20000));
  // Sums of products that wrap at 32 bits, of which the top 15 bits are narrowed.
  expectLanes(
      [&](const auto& a, const auto& b, const auto& c, const auto& e, const auto& f) {
        UnsignedSums sums;
        sums.addProduct(load(d, a), load(d, b));
        sums.add(load(d, c));
        sums.addProduct(load(d, e), load(d, f));
        // A shift by 17 leaves 15 of 32 bits, at most 32767, so the narrowing has nothing to
        // saturate and a wrongly wrapped sum cannot hide behind it.
        return narrowedLanes(sums, std::integral_constant<int, 17>());
      },
      lanewise([](uint32_t a, uint32_t b, uint32_t c, uint32_t e, uint32_t f) {
        // The parameters are uint32_t so that products and sums wrap modulo 2^32 as the vector
        // sums do; int64_t would keep the carry.
        return static_cast<uint32_t>(a * b + c + e * f) >> 17;
      }),
      lanesOf(d), lanesOf(d), lanesOf(d), lanesOf(d), lanesOf(d));
}

/// NEON's reciprocal estimate as its comment describes it, or nothing where AArch64 may differ.
std::optional<float> reciprocalEstimateOf(float v) {
  const float size = std::fabs(v);
  // Tested first, because every comparison with NaN is false and it would otherwise run on into
  // frexp.
  if (std::isnan(v)) return v;
  if (HWY_ARCH_ARM_A64 && (size < 0x1p-126f || (size >= 0x1p126f && size < INFINITY))) {
    return std::nullopt;
  }
  // Subnormals count as zero and give an infinity, while sizes from 2^126 on, infinity included,
  // give a zero; both keep the sign of v.
  if (size < 0x1p-126f) return std::copysign(INFINITY, v);
  if (size >= 0x1p126f) return std::copysign(0.0f, v);
  // size = fraction * 2^exponent, with the fraction from 0.5 and its eight bits after the first.
  int exponent;
  // For v = 3: frexp gives 0.75 * 2^2, and the middle of its step of 1/512 is 384.5 / 512. The
  // inverse, about 1.3316, is 0.6658 * 2^1; 0.6658 * 512 is about 340.9 and rounds to 341, so
  // `rounded` is 0.666015625. Scaled by 2^(1 - 2) this gives 0.3330078125.
  const double fraction = std::frexp(double{size}, &exponent);
  const double middle = (std::floor(fraction * 512) + 0.5) / 512;
  int reciprocalExponent;
  const double reciprocal = std::frexp(1 / middle, &reciprocalExponent);
  const double rounded = std::round(reciprocal * 512) / 512;
  return std::copysign(static_cast<float>(std::ldexp(rounded, reciprocalExponent - exponent)), v);
}

TEST(Simd, FloatsConvertAndEstimateTheirReciprocal) {
  const Full<float> d;
  expectLanes([d](const auto& v) { return stored(toUint32(load(d, v))); },
              lanewise([](float v) -> uint32_t {
                // Written as !(v > 0) rather than v <= 0 so that NaN gives 0 along with the
                // negatives. Both ends are dealt with before the cast, which is undefined for
                // values that uint32_t cannot hold.
                if (!(v > 0)) return 0;
                if (v >= 0x1p32f) return std::numeric_limits<uint32_t>::max();
                return static_cast<uint32_t>(v);
              }),
              lanesOf(d));
  expectLanes([d](const auto& v) { return stored(reciprocalEstimate(load(d, v))); },
              lanewise(reciprocalEstimateOf), lanesOf(d));
  // Fractions drop and values stop at `high`: with 255, 254.9 gives 254 and 300.0 gives 255. The
  // model treats NaN, zero and negative lanes alike and gives 0.
  for (const int high : {255, 1023}) {
    expectLanes([=](const auto& v) { return stored(truncatedWithin(load(d, v), high)); },
                lanewise([=](float v) -> int32_t {
                  if (!(v > 0)) return 0;
                  return v >= static_cast<float>(high) ? high : static_cast<int32_t>(v);
                }),
                lanesOf(d));
  }
}

/// N floats of Lanes within [-2^31, 2^31): any other, NaN too, gives way to -2^31, to 2^31 - 128 of
/// either sign, or to a random whole number of up to 31 bits of either sign.
template <size_t N>
struct FloatsWithinInt32 {
  using Array = std::array<float, N>;

  Array draw(Random& random) const {
    Array values = Lanes<float, N>().draw(random);
    for (float& v : values) {
      // NaN fails both comparisons, so it goes on to be replaced together with the infinities and
      // the lanes that are too large.
      if (v >= -0x1p31f && v < 0x1p31f) continue;
      const uint32_t bits = random.next();
      constexpr float kEdges[] = {-0x1p31f, 0x1.fffffep30f, -0x1.fffffep30f};
      // Three in four replacements are edges. For the rest bits % 4 is 3, so the scale is 2^3 or
      // 2^7; the 24 bits of bits >> 8 are exact in a float, and 24 + 7 = 31 bits keep the size
      // below 2^31. Bit 7 picks the sign.
      v = bits % 4 < 3 ? kEdges[bits % 4]
                       : std::ldexp(static_cast<float>(bits >> 8), static_cast<int>(bits % 8)) *
                             (bits & 0x80 ? -1.0f : 1.0f);
    }
    return values;
  }
};

template <class D>
void expectTruncatedInRange(D d) {
  SCOPED_TRACE(testing::Message() << kLanes<D> << " lanes");
  // The cast in the model drops the fraction toward zero, so -2.7 gives -2. It is defined because
  // the generator keeps its lanes within int32_t.
  expectLanes([d](const auto& v) { return stored(truncatedInRange(d, load(d, v))); },
              lanewise([](float v) { return static_cast<int32_t>(v); }),
              FloatsWithinInt32<kLanes<D>>());
}

TEST(Simd, LanesWithinTheRangeOfInt32ConvertAsPlainCasts) {
  // Whole vectors and 128-bit ones, which AVX2 converts apart.
  expectTruncatedInRange(Full<float>());
  expectTruncatedInRange(hn::CappedTag<float, 4>());
  const Full<uint32_t> du;
  // Above 2^24 not every whole number has a float, so this also checks how the helper rounds: 2^24
  // + 1 lies between two floats and becomes 16777216 under the default rounding.
  expectLanes([du](const auto& v) { return stored(floatsBelow2p31(load(du, v))); },
              lanewise([](uint32_t v) { return static_cast<float>(v); }),
              lanesOf(du, 0, 0x7FFFFFFF));
}

template <int kBits, class D>
void expectRoundingShift(D d) {
  using T = hn::TFromD<D>;
  SCOPED_TRACE(testing::Message() << "shift by " << kBits << " of " << sizeof(T) << " bytes");
  // The caller's lanes stop at max - kHalf so that v + kHalf fits the lane: 32767 - 64 = 32703 for
  // a shift of int16_t by 7. Exact halves round up, so by 7 bits -64 gives 0 and -65 gives -1.
  constexpr int64_t kHalf = int64_t{1} << (kBits - 1);
  expectLanes([d](const auto& v) { return stored(roundingShift<kBits>(load(d, v))); },
              lanewise([](int64_t v) { return (v + kHalf) >> kBits; }),
              lanesOf(d, std::numeric_limits<T>::lowest(),
                      static_cast<T>(std::numeric_limits<T>::max() - kHalf)));
}

template <class Sample>
void expectLerp(uint16_t largest) {
  const Full<uint16_t> d;
  expectLanes(
      [d](const auto& a, const auto& b, const auto& weight) {
        return stored(lerpQ15<Sample>(load(d, a), load(d, b), load(d, weight)));
      },
      lanewise([](int64_t a, int64_t b, int64_t weight) {
        // The weight counts 32768ths of b: with a = 100, b = 200 and weight 8192 this is (2457600
        // + 1638400 + 16384) >> 15 = 125. The largest weight drawn is 32767, so b is never taken
        // whole.
        return (a * (32768 - weight) + b * weight + 16384) >> 15;
      }),
      lanesOf(d, 0, largest), lanesOf(d, 0, largest), lanesOf(d, 0, 32767));
}

/// roundingNarrow<4> of lanes up to the largest whose result fits half a lane.
template <class D>
void expectRoundingNarrow(D d) {
  using T = hn::TFromD<D>;
  // For uint16_t this is 256 * 16 - 9 = 4087: (4087 + 8) >> 4 = 255 still fits a byte, while 4088
  // would give 256. The same sum for uint32_t ends at 65535.
  constexpr T kHighest = (T{1} << (4 * sizeof(T))) * 16 - 9;
  expectLanes(
      [d](const auto& low, const auto& high) {
        return stored(roundingNarrow<4>(load(d, low), load(d, high)));
      },
      [](size_t lane, const auto& low, const auto& high) {
        const size_t count = low.size();
        return (int64_t{lane < count ? low[lane] : high[lane - count]} + 8) >> 4;
      },
      lanesOf(d, 0, kHighest), lanesOf(d, 0, kHighest));
}

TEST(Simd, FixedPointRoundsAndTruncatesAsPromised) {
  expectRoundingShift<1>(Full<int16_t>());
  expectRoundingShift<7>(Full<int16_t>());
  expectRoundingShift<15>(Full<int16_t>());
  expectRoundingShift<1>(Full<uint16_t>());
  expectRoundingShift<8>(Full<uint16_t>());
  expectRoundingShift<3>(Full<int32_t>());
  expectRoundingShift<30>(Full<int32_t>());

  const Full<int16_t> d;
  expectLanes(
      [d](const auto& a, const auto& factor) {
        // Truncating means downward here, not toward zero: (-1 * 1) >> 15 is -1. With a limited to
        // half its range the largest result is 16384, from -16384 * -32768.
        return stored(mulQ15Truncating(load(d, a), load(d, factor)));
      },
      lanewise([](int64_t a, int64_t factor) { return (a * factor) >> 15; }),
      lanesOf(d, -16384, 16383), lanesOf(d));

  expectLerp<uint16_t>(65535);
  // The template argument selects a form of lerpQ15, not the type of the lanes: these are words
  // both times, held to 32767 for this form.
  expectLerp<uint8_t>(32767);

  expectRoundingNarrow(Full<uint16_t>());
  expectRoundingNarrow(Full<uint32_t>());
}

template <class D>
void expectQ7Mixes(D d) {
  constexpr int kCount = static_cast<int>(hn::MaxLanes(D()));
  Random random;
  // One weight holds for the whole vector, as a count of 128ths of b: 0 gives a unchanged and 128
  // gives b. Each of the 129 weights is tried.
  for (int weight = 0; weight <= 128; ++weight) {
    for (int round = 0; round < 64; ++round) {
      uint8_t a[kCount];
      uint8_t b[kCount];
      uint8_t mixed[kCount];
      for (int lane = 0; lane < kCount; ++lane) {
        // The first rounds take the extremes, where a wider sum would show.
        a[lane] = static_cast<uint8_t>(round < 2 ? 255 * round : random.next());
        // b alternates between 255 and 0 while a is all 0 in round 0 and all 255 in round 1, so
        // the two rounds cover each pairing of the extremes.
        b[lane] = static_cast<uint8_t>(round < 2 ? 255 - 255 * (lane % 2) : random.next());
      }
      hn::StoreU(mixQ7(hn::LoadU(d, a), hn::LoadU(d, b), weight), d, mixed);
      // The form for weights short of both ends.
      uint8_t within[kCount];
      // The form within the ends is not run at weights 0 and 128. `within` is then left
      // uninitialised, so the same flag has to guard the comparison below.
      const bool inside = weight > 0 && weight < 128;
      if (inside) hn::StoreU(mixQ7Within(hn::LoadU(d, a), hn::LoadU(d, b), weight), d, within);
      // The same mix into words, of as many bytes as a vector has words.
      const Full<int16_t> dw;
      // A half vector has just as many bytes as dw has words, and a whole one twice as many, so
      // these loads stay within a and b for either D.
      const hn::Rebind<uint8_t, decltype(dw)> bytes;
      int16_t widened[hn::MaxLanes(dw)];
      hn::StoreU(mixQ7Widened(dw, hn::LoadU(bytes, a), hn::LoadU(bytes, b), weight), dw, widened);
      for (int lane = 0; lane < kCount; ++lane) {
        // Halves round up: 10 and 20 at weight 32 give (960 + 640 + 64) >> 7 = 13, where the exact
        // mix is 12.5. The three forms have to agree on this value.
        const int expected = (a[lane] * (128 - weight) + b[lane] * weight + 64) >> 7;
        ASSERT_EQ(mixed[lane], expected)
            << int{a[lane]} << " and " << int{b[lane]} << " at " << weight << " in lane " << lane;
        if (inside) {
          ASSERT_EQ(within[lane], expected) << "within the ends, in lane " << lane;
        }
        if (lane < static_cast<int>(hn::MaxLanes(dw))) {
          ASSERT_EQ(widened[lane], expected) << "widened, in lane " << lane;
        }
      }
    }
  }
}

#if HWY_TARGET == HWY_NEON
TEST(Simd, AReciprocalStepIsTwoLessTheProduct) {
  // Lanes from 2^-8 to 2^8 of either sign, whose products stay far from the edges of the format.
  Random random;
  const auto draw = [&] {
    // The 23 random bits fill the fraction of a float from 1 to just below 2, which ldexp then
    // scales without rounding.
    const float size =
        std::ldexp(1.0f + static_cast<float>(random.next() >> 9) * 0x1p-23f, random.between(-8, 8));
    return random.next() % 2 ? size : -size;
  };
  const Full<float> d;
  constexpr size_t kCount = kLanes<Full<float>>;
  for (int round = 0; round < kRounds; ++round) {
    std::array<float, kCount> a, b;
    for (size_t i = 0; i < kCount; ++i) a[i] = draw(), b[i] = draw();
    const auto got = stored(reciprocalStep(load(d, a), load(d, b)));
    for (size_t i = 0; i < kCount; ++i) {
      const float product = a[i] * b[i];
      // AArch64 fuses the step and rounds once, whereas the 32-bit instruction rounds the product
      // and then the difference. The results can differ in their last bits, and matches compares
      // bits, so each needs its own model.
      const float expected = HWY_ARCH_ARM_A64 ? std::fma(-a[i], b[i], 2.0f) : 2.0f - product;
      ASSERT_TRUE(matches(got[i], expected)) << shown(a[i]) << " and " << shown(b[i]);
    }
  }
}

TEST(Simd, AQ7MixOfBytesIntoWordsTakesTheWeightOfEachLaneFromItsHighByte) {
  const Full<int16_t> dw;
  const hn::Full64<uint8_t> bytes;
  const auto mixed = [=](const auto& a, const auto& b, const auto& weights, bool negated) {
    // 256 * weight for weights below 128, or -256 * weight.
    const auto words = hn::ShiftLeft<8>(hn::PromoteTo(dw, load(bytes, weights)));
    const auto at = [&](auto weight) {
      return stored(mixQ7Widened(dw, load(bytes, a), load(bytes, b), weight));
    };
    return negated ? at(q7WeightsOfHighBytes<true>(hn::Neg(words)))
                   : at(q7WeightsOfHighBytes<false>(words));
  };
  const auto model = lanewise(
      [](int a, int b, int weight) { return (a * (128 - weight) + b * weight + 64) >> 7; });
  for (const bool negated : {false, true}) {
    SCOPED_TRACE(negated ? "negated" : "as they are");
    // Weight 128 is drawn for the negated form alone. 256 * 128 does not fit int16_t, but -256 *
    // 128 = -32768 does: the shift already wraps to -32768, and hn::Neg leaves that value as it
    // is.
    expectLanes([=](const auto& a, const auto& b,
                    const auto& weights) { return mixed(a, b, weights, negated); },
                model, lanesOf(bytes), lanesOf(bytes), lanesOf(bytes, 0, negated ? 128 : 127));
  }
}
#endif

TEST(Simd, AQ7MixOfBytesRoundsEachLaneAtEveryWeightAlsoIntoWords) {
  expectQ7Mixes(Full<uint8_t>());
  expectQ7Mixes(hn::Half<Full<uint8_t>>());
}

/// Words with a weight for each lane, drawn from [least, least + span).
template <class Sample>
void expectQ7MixesOfWords(int least, int span) {
  SCOPED_TRACE(testing::Message() << "words from " << least << ", " << span << " apart");
  const Full<int16_t> d;
  constexpr int kCount = static_cast<int>(hn::MaxLanes(d));
  Random random;
  for (int round = 0; round < 2000; ++round) {
    int16_t a[kCount];
    int16_t b[kCount];
    int16_t weight[kCount];
    int16_t mixed[kCount];
    for (int lane = 0; lane < kCount; ++lane) {
      // The first rounds take the extremes, where a wider sum would show.
      const int high = least + span - 1;
      // Round 0 sets all of a to the lowest word and round 1 to the highest, against a b that
      // alternates between the two. With a span of 32768 they lie 32767 apart, the most that a
      // signed word can hold as a difference.
      a[lane] =
          static_cast<int16_t>(round < 2 ? (round ? high : least) : random.between(least, high));
      b[lane] =
          static_cast<int16_t>(round < 2 ? (lane % 2 ? high : least) : random.between(least, high));
      // The first four rounds give neighbouring lanes unlike weights without leaving 0 to 128: in
      // round 1 lane 0 gets 128 and lane 1 gets (37 + 128) % 129 = 36. A helper that used one
      // lane's weight for another would show.
      weight[lane] = static_cast<int16_t>(round < 4 ? (lane * 37 + round * 128) % 129
                                                    : random.between(0, 128));
    }
    const auto va = hn::LoadU(d, a);
    const auto vb = hn::LoadU(d, b);
    const auto vw = hn::LoadU(d, weight);
    // The form given 256 * weight holds weights below 128 only; the one given -256 * weight holds
    // 128 too.
    const auto below128 = hn::Min(vw, hn::Set(d, 127));
    int16_t shifted[kCount];
    int16_t negatedWeight[kCount];
    int16_t negated[kCount];
    for (int lane = 0; lane < kCount; ++lane) {
      // The product is made in int and always fits the lane again, as -256 * 128 is exactly
      // -32768.
      negatedWeight[lane] = static_cast<int16_t>(-256 * weight[lane]);
    }
    hn::StoreU(mixQ7<Sample>(va, vb, vw), d, mixed);
    hn::StoreU(mixQ7Shifted(va, vb, hn::ShiftLeft<8>(below128)), d, shifted);
    hn::StoreU(mixQ7Negated(va, vb, hn::LoadU(d, negatedWeight)), d, negated);
    for (int lane = 0; lane < kCount; ++lane) {
      const auto expected = [&](int w) { return (a[lane] * (128 - w) + b[lane] * w + 64) >> 7; };
      ASSERT_EQ(mixed[lane], expected(weight[lane]))
          << a[lane] << " and " << b[lane] << " at " << weight[lane] << " in lane " << lane;
      // Expected at 127 where the lane drew 128, because that is the weight this form was really
      // given.
      ASSERT_EQ(shifted[lane], expected(std::min<int>(weight[lane], 127)))
          << a[lane] << " and " << b[lane] << " at " << weight[lane] << " in lane " << lane;
      ASSERT_EQ(negated[lane], expected(weight[lane]))
          << a[lane] << " and " << b[lane] << " at " << weight[lane] << " negated, in lane "
          << lane;
    }
  }
}

TEST(Simd, AQ7MixOfWordsRoundsEachLaneWithItsOwnWeight) {
  expectQ7MixesOfWords<uint8_t>(0, 256);
  expectQ7MixesOfWords<uint16_t>(0, 1024);
  expectQ7MixesOfWords<int16_t>(-16384, 32768);
}

template <int kBits>
void expectProductSums() {
  SCOPED_TRACE(testing::Message() << "shift by " << kBits);
  const Full<int16_t> d;
  expectLanes(
      [d](const auto& start, const auto& a, const auto& b, const auto& c, const auto& wa,
          const auto& wb, const auto& wc, const auto& same) {
        // start[0] is the value from which the 32-bit sum of each lane starts.
        ProductSums<Full<int16_t>> sums(start[0]);
        // The three calls cover the forms of add: two vectors with a vector of weights each, one
        // vector with its weights, and two vectors with a pair of weights shared by all lanes.
        // They go into the same sums, so a form that overwrote what came before would show.
        sums.add(load(d, a), load(d, b), {load(d, wa), load(d, wb)});
        sums.add(load(d, c), load(d, wc));
        sums.add(load(d, a), load(d, c), {same[0], same[1]});
        return stored(sums.template shiftedRight<kBits>());
      },
      [](size_t i, const auto& start, const auto& a, const auto& b, const auto& c, const auto& wa,
         const auto& wb, const auto& wc, const auto& same) {
        // The sum wraps at 32 bits.
        const int64_t sum = int64_t{start[0]} + a[i] * wa[i] + b[i] * wb[i] + c[i] * wc[i] +
                            a[i] * same[0] + c[i] * same[1];
        // The exact 64-bit sum is cut to 32 bits, read as signed so that the shift keeps its sign,
        // and saturated last. Unshifted, 40000 gives 32767; from a shift by 16 on, the result fits
        // a word anyway.
        return saturated<int16_t>(static_cast<int32_t>(static_cast<uint32_t>(sum)) >> kBits);
      },
      Lanes<int32_t, 1>(), lanesOf(d), lanesOf(d), lanesOf(d), lanesOf(d), lanesOf(d), lanesOf(d),
      Lanes<int16_t, 2>());
}

TEST(Simd, ProductSumsAddEachLaneApartAndSaturateInOrder) {
  expectProductSums<0>();
  expectProductSums<1>();
  expectProductSums<10>();
  expectProductSums<15>();
  expectProductSums<16>();
  expectProductSums<20>();
}

/// The rounding shifts of signed 16-bit lanes: alone, added to other lanes, and saturated to bytes.
enum class Shifted { kAlone, kAdded, kToBytes };

// Shares its name with the check of roundingShift further up. The two are told apart by their
// first template argument, a Shifted here and an int there.
template <Shifted kForm, int kBits>
void expectRoundingShift() {
  SCOPED_TRACE(testing::Message() << "shift by " << kBits << ", form " << static_cast<int>(kForm));
  const Full<int16_t> d;
  // Adds the half in 64 bits because the lanes span the whole range: with kBits 1, (32767 + 1) >>
  // 1 = 16384, where a sum made in 16 bits would have wrapped to a negative number.
  const auto rounded = [](int64_t v) { return (v + (int64_t{1} << (kBits - 1))) >> kBits; };
  if constexpr (kForm == Shifted::kAlone) {
    expectLanes([d](const auto& v) { return stored(roundingShiftSigned<kBits>(load(d, v))); },
                lanewise(rounded), lanesOf(d));
  } else if constexpr (kForm == Shifted::kAdded) {
    expectLanes(
        [d](const auto& a, const auto& v) {
          // This form wraps instead of saturating: a = 32767 and a shifted value of 1 give -32768,
          // which is why the model casts to int16_t.
          return stored(addRoundingShiftSigned<kBits>(load(d, a), load(d, v)));
        },
        lanewise([=](int64_t a, int64_t v) { return static_cast<int16_t>(a + rounded(v)); }),
        lanesOf(d), lanesOf(d));
  } else {
    // The lanes leave room for the half.
    expectLanes([d](const auto& v) { return stored(roundingShiftToBytes<kBits>(load(d, v))); },
                lanewise([=](int64_t v) { return std::clamp<int64_t>(rounded(v), 0, 255); }),
                lanesOf(d, -32768, static_cast<int16_t>(32767 - (1 << (kBits - 1)))));
  }
}

/// addRoundingShiftClamped of every sample up to kMax and every signed lane.
template <int kBits, int kMax>
void expectClampedRoundingShift() {
  SCOPED_TRACE(testing::Message() << "shift by " << kBits << " up to " << kMax);
  const Full<uint16_t> d;
  const Full<int16_t> di;
  // The shifted value joins the sample before the clamp, so either end can be met: with kBits 3 a
  // sample of 2 and v = -100 give 2 + (-96 >> 3) = -10 and so 0.
  expectLanes(
      [=](const auto& samples, const auto& v) {
        return stored(addRoundingShiftClamped<kBits, kMax>(load(d, samples), load(di, v)));
      },
      lanewise([](int64_t sample, int64_t v) {
        return std::clamp<int64_t>(sample + ((v + (int64_t{1} << (kBits - 1))) >> kBits), 0, kMax);
      }),
      lanesOf(d, 0, kMax), lanesOf(di));
}

TEST(Simd, SignedLanesRoundOnTheirWholeRange) {
  expectClampedRoundingShift<3, 1023>();
  expectClampedRoundingShift<3, 255>();
  // This case and the next reach the top of a signed word exactly: 16383 + ((32767 + 1) >> 1) and
  // 32765 + ((32767 + 8192) >> 14) are both 32767. A larger kMax with the same shift would go past
  // it.
  expectClampedRoundingShift<1, 16383>();
  expectClampedRoundingShift<14, 32765>();
  expectRoundingShift<Shifted::kAlone, 1>();
  expectRoundingShift<Shifted::kAlone, 3>();
  expectRoundingShift<Shifted::kAlone, 8>();
  expectRoundingShift<Shifted::kAlone, 14>();
  expectRoundingShift<Shifted::kAdded, 1>();
  expectRoundingShift<Shifted::kAdded, 3>();
  expectRoundingShift<Shifted::kAdded, 14>();
  expectRoundingShift<Shifted::kToBytes, 1>();
  expectRoundingShift<Shifted::kToBytes, 5>();
  expectRoundingShift<Shifted::kToBytes, 8>();
}

/// Each factor's product, and sums of `kTerms` products from factor kFirst on, with their
/// fractions rounded or, unless `kRounded`, dropped.
template <int kBits, int kFirst, size_t kTerms, bool kRounded = true>
void expectRoundedSumOfProducts() {
  SCOPED_TRACE(testing::Message() << kTerms << " terms from factor " << kFirst << ", shift by "
                                  << kBits << (kRounded ? ", rounded" : ", truncated"));
  using D = LaneFactors::D;
  constexpr size_t kCount = kLanes<D>;
  expectLanes(
      [](const auto& terms, const auto& factors) {
        std::array<LaneFactors::V, kTerms> vectors;
        // `terms` holds the kTerms vectors end to end, so term k of a lane lies at k * kCount +
        // lane, which is where the model looks for it.
        for (size_t k = 0; k < kTerms; ++k) vectors[k] = load(D(), terms, static_cast<int>(k));
        const LaneFactors lanes(factors);
        return stored(kRounded ? lanes.template roundedSumOfProducts<kBits, kFirst>(vectors)
                               : lanes.template truncatedSumOfProducts<kBits, kFirst>(vectors));
      },
      [](size_t lane, const auto& terms, const auto& factors) {
        // The products sum in 32 bits, and the rounded sum saturates.
        uint32_t sum = 0;
        for (size_t k = 0; k < kTerms; ++k) {
          // The product of two int16_t values fits int, and the sum is kept unsigned so that its
          // wrapping is defined.
          sum += static_cast<uint32_t>(terms[k * kCount + lane] * factors[kFirst + k]);
        }
        const int64_t half = kRounded ? int64_t{1} << (kBits - 1) : 0;
        // Reads the wrapped sum as signed and adds the half in 64 bits, where it cannot wrap
        // again. For a sum of 2^31 - 1 and kBits 16 this gives 32768, which then saturates to
        // 32767.
        const int64_t rounded = (int64_t{static_cast<int32_t>(sum)} + half) >> kBits;
        return saturated<int16_t>(rounded);
      },
      Lanes<int16_t, kTerms * kCount>(), Lanes<int16_t, 8>());
}

TEST(Simd, LaneFactorsMultiplyByEachOfTheirFactors) {
  using D = LaneFactors::D;
  // Without -32768 * -32768, the one product that saturates: x86 gives -32768 for it.
  [&]<int... kIndex>(std::integer_sequence<int, kIndex...>) {
    // The factor's place is a template argument as well, so the eight places are expanded from a
    // sequence, each with its own round of draws.
    const auto byFactor = [&]<int kAt>() {
      SCOPED_TRACE(testing::Message() << "factor " << kAt);
      expectLanes(
          [](const auto& v, const auto& factors) {
            const LaneFactors lanes(factors);
            EXPECT_EQ(lanes[kAt], factors[kAt]);
            return stored(lanes.template mulFixedPoint15<kAt>(load(D(), v)));
          },
          [](size_t lane, const auto& v, const auto& factors) {
            // The largest result is 32767, from -32767 * -32768, so with the lower limit on v the
            // saturation does not come into play.
            return saturated<int16_t>((int64_t{v[lane]} * factors[kAt] + 16384) >> 15);
          },
          lanesOf(D(), -32767), Lanes<int16_t, 8>());
    };
    (byFactor.template operator()<kIndex>(), ...);
  }
  (std::make_integer_sequence<int, 8>());

  // In each of these cases kFirst + kTerms is at most 8, the number of factors. Starts other than
  // 0 check that the terms are matched from factor kFirst on, and 4 + 4 and 1 + 7 end on the last
  // factor.
  expectRoundedSumOfProducts<1, 0, 1>();
  expectRoundedSumOfProducts<10, 0, 3>();
  expectRoundedSumOfProducts<10, 4, 3>();
  expectRoundedSumOfProducts<12, 0, 4>();
  expectRoundedSumOfProducts<12, 4, 4>();
  expectRoundedSumOfProducts<15, 3, 2>();
  expectRoundedSumOfProducts<16, 1, 7>();
  expectRoundedSumOfProducts<7, 0, 8>();
  expectRoundedSumOfProducts<1, 0, 1, false>();
  expectRoundedSumOfProducts<8, 4, 3, false>();
  expectRoundedSumOfProducts<15, 0, 2, false>();
  expectRoundedSumOfProducts<16, 1, 7, false>();
}

TEST(Simd, VectorsStoredTogetherLoadBackApart) {
  const Full<int16_t> d;
  constexpr size_t kCount = kLanes<Full<int16_t>>;
  expectLanes(
      [d](const auto& a, const auto& b) {
        // Aligned as the rows that hold them, with nothing after them.
        alignas(64) std::array<int16_t, 2 * kCount> both;
        storeTogether(load(d, a), load(d, b), both.data());
        hn::Vec<Full<int16_t>> first, second;
        // Checks the round trip alone: the order of the lanes in `both` is left open, so code that
        // reads it in any other way cannot rely on this test.
        loadTogether(both.data(), first, second);
        return stored(first, second);
      },
      [](size_t lane, const auto& a, const auto& b) {
        return lane < kCount ? a[lane] : b[lane - kCount];
      },
      lanesOf(d), lanesOf(d));
}

/// The samples of a row that ends where the neighbourhood's reach does, so that the address
/// sanitizer sees any read beyond it, from `low` to `high`, with words above `limit`.
template <int kRadius, class Sample>
void expectNeighbourhood(Sample low, Sample high, uint16_t limit) {
  SCOPED_TRACE(testing::Message() << "radius " << kRadius << " of " << sizeof(Sample)
                                  << "-byte samples from " << int64_t{low} << " to "
                                  << int64_t{high} << " below " << limit);
  constexpr int kReach = kNeighbourhoodReach<kRadius, Sample>;
  constexpr int kCount = kLanes<Full<int16_t>>;
  // The reach counts from column 0, and the last column, kCount - 1, needs kRadius samples to its
  // right.
  static_assert(kReach >= kCount + kRadius);
  expectLanes(
      [limit](const auto& samples) {
        // Copies the samples into a heap block of exactly kRadius + kReach elements. Column 0 lies
        // kRadius in, so its left neighbours are there too and the reach ends with the block.
        const std::vector<Sample> row(samples.begin(), samples.end());
        hn::Vec<Full<int16_t>> centre;
        std::array<hn::Vec<Full<int16_t>>, kRadius> pairs;
        loadNeighbourhood<kRadius>(row.data() + kRadius, limit, centre, pairs);
        // Stores the centre first and then the pairs by growing distance, so the model finds the
        // distance of a result lane as i / kCount.
        return std::apply([&](auto... pair) { return stored(centre, pair...); }, pairs);
      },
      [limit](size_t i, const auto& samples) {
        const int lane = static_cast<int>(i) % kCount;
        const int distance = static_cast<int>(i) / kCount;
        const auto at = [&](int offset) {
          const int sample = samples[kRadius + lane + offset];
          // The limit holds for words alone and for each sample before the two are added: with a
          // limit of 1023, the samples 2047 and 5 give 1028.
          return sizeof(Sample) == 1 ? sample : std::min<int>(sample, limit);
        };
        return distance == 0 ? at(0) : at(-distance) + at(distance);
      },
      Lanes<Sample, kRadius + kReach>{low, high});
}

template <class Sample>
void expectNeighbourhoods(Sample low, Sample high, uint16_t limit) {
  expectNeighbourhood<1>(low, high, limit);
  expectNeighbourhood<2>(low, high, limit);
  expectNeighbourhood<3>(low, high, limit);
}

TEST(Simd, ANeighbourhoodSumsTheSamplesEitherSideOfEachColumn) {
  expectNeighbourhoods<uint8_t>(0, 255, 255);
  expectNeighbourhoods<uint16_t>(0, 2047, 1023);
  expectNeighbourhoods<uint16_t>(0, 65535, 1023);
  // A limit of 65535 leaves each word as it is. Samples up to 16383 then keep a pair's sum at
  // 32766 or less, within the signed lanes that hold it.
  expectNeighbourhoods<uint16_t>(0, 16383, 65535);
}

template <class D>
void expectMaskFor(D d) {
  // The mask starts out on words whatever d is. d must have the same number of lanes, as bytes of
  // half the width or as words, because lane i of one stands for lane i of the other.
  const Full<int16_t> words;
  using T = hn::TFromD<D>;
  expectLanes(
      [d, words](const auto& set) {
        return stored(hn::VecFromMask(d, maskFor(d, hn::Ne(load(words, set), hn::Zero(words)))));
      },
      lanewise([](int16_t set) { return set ? std::numeric_limits<T>::max() : T{0}; }),
      lanesOf(words, 0, 1));
}

TEST(Simd, MaskForKeepsEachLane) {
  expectMaskFor(hn::Rebind<uint8_t, Full<uint16_t>>());
  expectMaskFor(Full<uint16_t>());
}

template <class Sample>
void expectSampleWindow() {
  const WindowLanes d;
  // Exactly one window of samples is drawn, and the indices stay inside it; nothing is checked
  // about indices beyond the window.
  expectLanes(
      [d](const auto& samples, const auto& index) {
        return stored(SampleWindow<Sample>(samples.data())[load(d, index)]);
      },
      [](size_t lane, const auto& samples, const auto& index) { return samples[index[lane]]; },
      Lanes<Sample, kWindowSamples>(), lanesOf(d, 0, kWindowSamples - 1));
}

/// A window in each block of BlockWindowLanes, each from its own place in a row of samples. Bytes
/// are looked up at marked indices too.
template <class Sample>
void expectBlockWindows() {
  constexpr int kRow = 3 * kWindowSamples;
  constexpr int kBlockLanes = kLanes<WindowLanes>;
  const BlockWindowLanes d;
  using Places = Lanes<int16_t, kWindowBlocks>;
  // Turns the drawn places into one pointer for each block. The places go no further than kRow -
  // kWindowSamples, so that a whole window fits between the last of them and the end of the row.
  const auto windowsOf = [](const auto& samples, const auto& places) {
    typename BlockWindows<Sample>::Places from;
    for (int i = 0; i < kWindowBlocks; ++i) from[i] = samples.data() + places[i];
    return BlockWindows<Sample>(from);
  };
  const auto model = [](size_t lane, const auto& samples, const auto& places, const auto& index) {
    // Each block looks into its own window: with 8 lanes to a block, lane 9 belongs to block 1 and
    // reads from places[1] on.
    return samples[places[lane / kBlockLanes] + (index[lane] & 0xFF)];
  };
  expectLanes([=](const auto& samples, const auto& places,
                  const auto& index) { return stored(windowsOf(samples, places)[load(d, index)]); },
              model, Lanes<Sample, kRow>(), Places{0, kRow - kWindowSamples},
              lanesOf(d, 0, kWindowSamples - 1));
  if constexpr (sizeof(Sample) == 1) {
    expectLanes(
        [=](const auto& samples, const auto& places, const auto& index) {
          // Sets the top bit of each index lane. The model still gets the unmarked index, so the
          // mark must not change which sample is found.
          const auto marked = hn::Or(load(d, index), hn::Set(d, 0x8000));
          return stored(windowsOf(samples, places).atMarkedIndices(marked));
        },
        model, Lanes<Sample, kRow>(), Places{0, kRow - kWindowSamples},
        lanesOf(d, 0, kWindowSamples - 1));
  }
}

TEST(Simd, TablesAndWindowsLookUpEachLane) {
  const Full<int16_t> d;
  expectLanes(
      [d](const auto& entries, const auto& index) {
        const WordTable table([&](int i) { return entries[i]; });
        return stored(table[load(d, index)]);
      },
      [](size_t lane, const auto& entries, const auto& index) { return entries[index[lane]]; },
      Lanes<int16_t, WordTable::kSize>(), lanesOf(d, 0, WordTable::kSize - 1));
  // bytesOf gives the low and the high bytes as two vectors, so each run checks one of them. Entry
  // i of the table is made of entries[2 * i] and entries[2 * i + 1]: index 3 must give entries[7]
  // as its high byte.
  for (const int byte : {0, 1}) {
    expectLanes(
        [=](const auto& entries, const auto& index) {
          const WordTable table([&](int i) { return entries[2 * i]; },
                                [&](int i) { return entries[2 * i + 1]; });
          const WordTable::Bytes bytes = table.bytesOf(load(d, index));
          return stored(byte == 0 ? bytes.low : bytes.high);
        },
        [=](size_t lane, const auto& entries, const auto& index) {
          return entries[2 * index[lane] + byte];
        },
        Lanes<uint8_t, 2 * WordTable::kSize>(), lanesOf(d, 0, WordTable::kSize - 1));
  }
  expectLanes(
      [d](const auto& entries, const auto& index) {
        const SmallByteTable table([&](int i) { return entries[i]; });
        return stored(table[load(d, index)]);
      },
      [](size_t lane, const auto& entries, const auto& index) { return entries[index[lane]]; },
      Lanes<uint8_t, SmallByteTable::kSize>(), lanesOf(d, 0, SmallByteTable::kSize - 1));
  expectSampleWindow<uint8_t>();
  expectSampleWindow<uint16_t>();
  expectBlockWindows<uint8_t>();
  expectBlockWindows<uint16_t>();
  // Indices kept for several windows, in a window of bytes and given back as lanes.
  const WindowLanes dw;
  expectLanes(
      [dw](const auto& samples, const auto& index) {
        // The same indices are used for a look-up and then read back, so the second half of the
        // result checks that the kept form still gives the original lanes.
        const WindowIndices indices(load(dw, index));
        return stored(ByteWindow(samples.data())[indices], indices.lanes());
      },
      [](size_t lane, const auto& samples, const auto& index) {
        constexpr size_t kCount = kLanes<WindowLanes>;
        return lane < kCount ? samples[index[lane]] : index[lane - kCount];
      },
      Lanes<uint8_t, kWindowSamples>(), lanesOf(dw, 0, kWindowSamples - 1));
}

// The partial steps at every count from one below none to one above a whole vector. Loads read from
// a row that ends with the step's lanes, so that the address sanitizer sees a read beyond it, and
// stores go to a row followed by guards.

/// `load(step, row)` gives the lanes of kChannels vectors of `d`, one vector after the other.
template <int kChannels, class Sample, class D, class Load>
void expectPartialLoads(D /*d*/, Load load) {
  Random random;
  // Counts of -1 and 0 must load nothing, and one above kLanes<D> must fill the vector and no
  // more. These are the counts a caller may reach at either end of a row.
  for (int count = -1; count <= kLanes<D> + 1; ++count) {
    // The max keeps -1 from turning into an enormous unsigned size. At count 0 the row is empty
    // and its data() may be null, so the step must not read through it.
    std::vector<Sample> row(kChannels * std::max(count, 0));
    for (Sample& sample : row) sample = Lanes<Sample, 1>().one(random);
    const auto got = load(RowStep<false>{count}, row.data());
    for (size_t i = 0; i < got.size(); ++i) {
      const int lane = static_cast<int>(i) % kLanes<D>;
      const int channel = static_cast<int>(i) / kLanes<D>;
      // The samples of a row are interleaved while the loaded lanes are grouped by channel: with 3
      // channels, lane 2 of channel 1 is row[7].
      const int64_t expected = lane < count ? row[kChannels * lane + channel] : 0;
      ASSERT_EQ(int64_t{got[i]}, expected)
          << "lane " << lane << " of channel " << channel << ", " << count << " lanes in the row";
    }
  }
}

/// `store(step, lanes, row)` stores kChannels vectors of `d` from `lanes`, one after the other, as
/// samples that `model` makes of each lane.
template <int kChannels, class Sample, class D, class Store, class Model>
void expectPartialStores(D /*d*/, Store store, Model model) {
  Random random;
  // The two guards differ in every bit, so a stray store that happens to write one guard's value
  // still shows against the other.
  for (const Sample guard : {Sample{0x5A}, static_cast<Sample>(~Sample{0x5A})}) {
    for (int count = -1; count <= kLanes<D> + 1; ++count) {
      const auto lanes = Lanes<hn::TFromD<D>, kChannels * kLanes<D>>().draw(random);
      const int inRow = kChannels * std::max(count, 0);
      // Guards for a whole vector of each channel follow the row, so a store that ignores the
      // count lands on them rather than outside the allocation.
      std::vector<Sample> row(inRow + kChannels * kLanes<D>, guard);
      store(RowStep<false>{count}, lanes, row.data());
      for (int i = 0; i < static_cast<int>(row.size()); ++i) {
        const int lane = i / kChannels;
        const int channel = i % kChannels;
        // One step stores at most a vector, so at a count of kLanes<D> + 1 the last samples of the
        // row keep their guard too. With 2 channels and 16 lanes, sample 5 is lane 2 of channel 1
        // and comes from lanes[16 + 2].
        const int64_t expected = i < inRow && lane < kLanes<D>
                                     ? int64_t{model(lanes[channel * kLanes<D> + lane])}
                                     : int64_t{guard};
        ASSERT_EQ(int64_t{row[i]}, expected)
            << "sample " << i << " of a row of " << inRow << ", from " << count << " lanes";
      }
    }
  }
}

/// Steps that load lanes of `d`, widened from narrower samples or not, or kChannels vectors of
/// interleaved samples.
template <class D>
auto widenedLoad(D d) {
  return [d](auto step, auto* row) { return stored(step.loadWidened(d, row)); };
}

template <int kChannels, class D>
auto interleavedLoad(D d) {
  return [d](auto step, auto* row) {
    std::array<hn::Vec<D>, kChannels> channels;
    // loadInterleaved takes one reference for each channel; std::apply spreads the array over
    // them, so this one function serves two, three and four channels.
    std::apply([&](auto&... v) { step.loadInterleaved(d, row, v...); }, channels);
    return std::apply([](auto... v) { return stored(v...); }, channels);
  };
}

/// Steps that store lanes of `d` as samples of their size or narrower, the low bits of lanes, or
/// kChannels vectors interleaved.
template <class D>
auto narrowingStore(D d) {
  return [d](auto step, const auto& lanes, auto* row) { step.storeNarrowed(load(d, lanes), row); };
}

template <class D>
auto lowBitsStore(D d) {
  return [d](auto step, const auto& lanes, auto* row) { step.storeLowBits(load(d, lanes), row); };
}

template <int kChannels, class D>
auto interleavedStore(D d) {
  return [d](auto step, const auto& lanes, auto* row) {
    // Expands into one load for each channel, in order, so that vector k of `lanes` is handed over
    // as channel k.
    [&]<int... kVectors>(std::integer_sequence<int, kVectors...>) {
      step.storeInterleaved(d, row, load(d, lanes, kVectors)...);
    }
    (std::make_integer_sequence<int, kChannels>());
  };
}

TEST(Simd, PartialLoadsGiveZeroBeyondTheRow) {
  const Full<uint8_t> d8;
  const Full<int16_t> d16;
  const Full<uint16_t> du16;
  const Full<uint32_t> d32;
  expectPartialLoads<1, uint8_t>(d8, widenedLoad(d8));
  expectPartialLoads<1, uint16_t>(du16, widenedLoad(du16));
  expectPartialLoads<1, uint32_t>(d32, widenedLoad(d32));
  expectPartialLoads<1, uint8_t>(du16, widenedLoad(du16));
  // Signed bytes must widen with their sign: the byte 0x80 is -128 in the row and has to be -128
  // in the 16-bit lane, not 128.
  expectPartialLoads<1, int8_t>(d16, widenedLoad(d16));
  expectPartialLoads<1, uint16_t>(d32, widenedLoad(d32));
  expectPartialLoads<2, uint8_t>(d8, interleavedLoad<2>(d8));
  expectPartialLoads<3, uint8_t>(d8, interleavedLoad<3>(d8));
  expectPartialLoads<4, uint16_t>(du16, interleavedLoad<4>(du16));
}

TEST(Simd, PartialStoresNarrowAndLeaveTheRestAlone) {
  const Full<uint8_t> d8;
  const Full<int16_t> d16;
  const Full<uint16_t> du16;
  const Full<int32_t> d32;
  const Full<uint32_t> du32;
  const auto same = [](auto lane) { return lane; };
  expectPartialStores<1, uint8_t>(d8, narrowingStore(d8), same);
  expectPartialStores<1, uint16_t>(du16, narrowingStore(du16), same);
  expectPartialStores<1, uint32_t>(du32, narrowingStore(du32), same);
  // Into narrower samples the lanes saturate as signed values.
  expectPartialStores<1, uint8_t>(d16, narrowingStore(d16),
                                  [](int16_t lane) { return saturated<uint8_t>(lane); });
  expectPartialStores<1, int8_t>(d16, narrowingStore(d16),
                                 [](int16_t lane) { return saturated<int8_t>(lane); });
  expectPartialStores<1, uint8_t>(du16, narrowingStore(du16), [](uint16_t lane) {
    // Unsigned lanes are read as signed ones by the saturation: 40000 counts as -25536 and stores
    // 0, not 255. Lanes for storeNarrowed must therefore stay below 32768.
    return saturated<uint8_t>(static_cast<int16_t>(lane));
  });
  expectPartialStores<1, int16_t>(d32, narrowingStore(d32),
                                  [](int32_t lane) { return saturated<int16_t>(lane); });
  // storeLowBits cuts instead of saturating: a lane of 300 stores 300 - 256 = 44.
  expectPartialStores<1, uint8_t>(du16, lowBitsStore(du16),
                                  [](uint16_t lane) { return lane & 0xFF; });
  expectPartialStores<1, uint16_t>(du32, lowBitsStore(du32),
                                   [](uint32_t lane) { return lane & 0xFFFF; });
  expectPartialStores<2, uint8_t>(d8, interleavedStore<2>(d8), same);
  expectPartialStores<3, uint8_t>(d8, interleavedStore<3>(d8), same);
  expectPartialStores<4, uint16_t>(du16, interleavedStore<4>(du16), same);
}

TEST(Simd, TwoVectorsOfWordsSaturateToBytesInOrderOrInterleaved) {
  const Full<int16_t> d;
  // Mostly near the byte range, where the saturation of either end shows, then anywhere.
  for (const auto& [low, high] : {std::pair<int16_t, int16_t>{-300, 555}, {-32768, 32767}}) {
    expectLanes(
        [d](const auto& first, const auto& second) {
          return stored(saturatedBytes(load(d, first), load(d, second)));
        },
        [](size_t lane, const auto& first, const auto& second) {
          return saturated<uint8_t>(lane < first.size() ? first[lane]
                                                        : second[lane - first.size()]);
        },
        lanesOf(d, low, high), lanesOf(d, low, high));
    expectLanes(
        [d](const auto& first, const auto& second) {
          // Even bytes come from `first` and odd ones from `second`: byte 5 is second[2],
          // saturated.
          return stored(interleavedSaturatedBytes(load(d, first), load(d, second)));
        },
        [](size_t lane, const auto& first, const auto& second) {
          return saturated<uint8_t>((lane % 2 == 0 ? first : second)[lane / 2]);
        },
        lanesOf(d, low, high), lanesOf(d, low, high));
  }
}

template <class T>
void expectMeansOfBlocks() {
  const Full<T> d;
  // The second range starts at 255 - 1 = 254 for bytes and at 65535 - 511 = 65024 for words.
  constexpr T kTop = std::numeric_limits<T>::max();
  // Anywhere, then near the top, where the block sums need more than two extra bits.
  for (const auto& [low, high] : {std::pair<T, T>{0, kTop}, {kTop - kTop / 128, kTop}}) {
    expectLanes(
        [d](const auto& upperFirst, const auto& upperSecond, const auto& lowerFirst,
            const auto& lowerSecond) {
          return stored(meanOfBlocks(load(d, upperFirst), load(d, upperSecond), load(d, lowerFirst),
                                     load(d, lowerSecond)));
        },
        [](size_t lane, const auto& upperFirst, const auto& upperSecond, const auto& lowerFirst,
           const auto& lowerSecond) {
          const size_t blocks = upperFirst.size() / 2;
          const bool second = lane >= blocks;
          const auto& upper = second ? upperSecond : upperFirst;
          const auto& lower = second ? lowerSecond : lowerFirst;
          // Each result lane averages a block of two columns by two rows. With 16 bytes to a
          // vector, lane 10 is block 2 of the second pair of vectors and starts at column 4.
          const size_t x = 2 * (lane % blocks);
          // Rounds once, on the sum of all four: 0, 1, 0, 0 gives 3 >> 2 = 0. Means of pairs that
          // round up on their own would give 1 and 0, and then 1.
          return (int64_t{upper[x]} + upper[x + 1] + lower[x] + lower[x + 1] + 2) >> 2;
        },
        lanesOf(d, low, high), lanesOf(d, low, high), lanesOf(d, low, high), lanesOf(d, low, high));
    expectLanes(
        [d](const auto& a, const auto& b, const auto& c, const auto& e) {
          return stored(meanOfFour(load(d, a), load(d, b), load(d, c), load(d, e)));
        },
        lanewise(
            [](int64_t a, int64_t b, int64_t c, int64_t e) { return (a + b + c + e + 2) >> 2; }),
        lanesOf(d, low, high), lanesOf(d, low, high), lanesOf(d, low, high), lanesOf(d, low, high));
  }
}

TEST(Simd, WordsTakeTheSignOfOthersThatAreZeroOnlyWhereTheyAre) {
  const Full<int16_t> d;
  expectLanes(
      [d](const auto& v, const auto& sign) {
        const auto signs = load(d, sign);
        // Clears v wherever the sign is 0, so that the helper is tried only under the condition in
        // the test's name: nothing here says what a non-zero v with a zero sign gives.
        return stored(
            withSignOf(hn::IfThenZeroElse(hn::Eq(signs, hn::Zero(d)), load(d, v)), signs));
      },
      lanewise([](int64_t v, int64_t sign) {
        // Negating -32768 gives 32768 in the model, which the cast wraps back to -32768.
        return static_cast<int16_t>(sign == 0 ? 0 : sign < 0 ? -v : v);
      }),
      lanesOf(d, -32768, 32767), lanesOf(d, -32768, 32767));
}

/// Random N x N lanes, given to `transpose` as N vectors of N lanes, come back transposed.
template <size_t kSide, class D, class Transpose>
void expectTransposed(D d, Transpose transpose) {
  Random random;
  uint32_t lanes[kSide][kSide];
  hn::Vec<D> rows[kSide];
  for (size_t i = 0; i < kSide; ++i) {
    for (uint32_t& lane : lanes[i]) lane = random.next();
    rows[i] = hn::LoadU(d, lanes[i]);
  }
  // Replaces the vectors in place, so the input has to be kept in `lanes` for the comparison: lane
  // i of row j must now be lanes[i][j].
  transpose(rows);
  for (size_t j = 0; j < kSide; ++j) {
    uint32_t transposed[kSide];
    hn::StoreU(rows[j], d, transposed);
    for (size_t i = 0; i < kSide; ++i) ASSERT_EQ(transposed[i], lanes[i][j]) << i << ", " << j;
  }
}

TEST(Simd, FourOrEightVectorsOfAsManyLanesTranspose) {
  expectTransposed<4>(hn::FixedTag<uint32_t, 4>(), [](auto& rows) { transposeFourByFour(rows); });
  const Full<uint32_t> d;
  // The check loads kSide values for each vector, so eight by eight needs vectors of exactly eight
  // lanes; longer ones would read past lanes[i]. Four by four above uses a tag of fixed size and
  // does not depend on the build's vectors.
  if constexpr (hn::MaxLanes(d) != 8) {
    GTEST_SKIP() << "eight by eight: for vectors of eight 32-bit lanes";
  } else {
    expectTransposed<8>(d, [](auto& rows) { transposeEightByEight(rows); });
  }
}

TEST(Simd, FourBytesOrWordsAverageLaneByLaneOrInBlocksInOrder) {
  expectMeansOfBlocks<uint8_t>();
  expectMeansOfBlocks<uint16_t>();
}

template <class T>
void expectEvenAndOddInOrder() {
  const Full<T> d;
  expectLanes(
      [d](const auto& low, const auto& high) {
        const auto [even, odd] = evenAndOddInBlocks(load(d, low), load(d, high));
        // Both vectors go through inOrderOfBlocks before they are compared, so the order straight
        // after evenAndOddInBlocks is not checked here.
        return stored(inOrderOfBlocks(even), inOrderOfBlocks(odd));
      },
      [](size_t lane, const auto& low, const auto& high) {
        const size_t count = low.size();
        const size_t odd = lane / count;
        const size_t at = lane % count;
        const auto& from = at < count / 2 ? low : high;
        // With 8 lanes, result lane 13 is place 5 of the odd ones; places 4 to 7 come from `high`,
        // so it reads high[2 * 1 + 1] = high[3].
        return from[2 * (at % (count / 2)) + odd];
      },
      lanesOf(d), lanesOf(d));
}

TEST(Simd, EvenAndOddLanesTakenWithinBlocksComeInOrderAfterwards) {
  expectEvenAndOddInOrder<uint16_t>();
  expectEvenAndOddInOrder<uint32_t>();
}

TEST(Simd, TwoVectorsOfDoubleWordsBelow2p15BecomeWordsInOrder) {
  const Full<uint32_t> d;
  expectLanes(
      [d](const auto& first, const auto& second) {
        return stored(wordsOfPair(load(d, first), load(d, second)));
      },
      [](size_t lane, const auto& first, const auto& second) {
        return lane < first.size() ? first[lane] : second[lane - first.size()];
      },
      lanesOf(d, 0, 32767), lanesOf(d, 0, 32767));
}

/// Looks every index up in every lane of `Table`, made of `entries`.
template <class Table>
void expectLookUps(const std::array<uint8_t, 256>& entries) {
  const Table table(entries);
  const Full<uint8_t> d;
  constexpr int kCount = static_cast<int>(hn::MaxLanes(Full<uint8_t>()));
  for (int first = 0; first < 256 + kCount; ++first) {
    uint8_t indices[kCount];
    uint8_t found[kCount];
    for (int lane = 0; lane < kCount; ++lane) {
      // 7 and 256 share no factor, so first * 7 passes through all 256 byte values within 256
      // rounds, and adding a fixed lane number keeps that true. That is how each lane meets each
      // index, while neighbouring lanes hold consecutive ones.
      indices[lane] = static_cast<uint8_t>(first * 7 + lane);
    }
    hn::StoreU(table[hn::LoadU(d, indices)], d, found);
    for (int lane = 0; lane < kCount; ++lane) {
      ASSERT_EQ(found[lane], entries[indices[lane]]) << int{indices[lane]} << " in lane " << lane;
    }
  }
}

TEST(Simd, AByteTableGivesTheEntryOfEveryIndexInEveryLane) {
  Random random;
  std::array<uint8_t, 256> entries;
  for (uint8_t& entry : entries) entry = static_cast<uint8_t>(random.next());
  expectLookUps<ByteTable>(entries);
}

TEST(Simd, ALeadingByteTableGivesItsEntriesAndZeroBeyondThemInEveryLane) {
  Random random;
  // The empty braces zero all 256 entries, so those from kEntries on are the zeros that the
  // look-up has to give for indices beyond the table.
  std::array<uint8_t, 256> entries{};
  for (int i = 0; i < LeadingByteTable::kEntries; ++i) {
    // | 1 keeps the leading entries from being zero, so a zero returned for a valid index cannot
    // pass as right.
    entries[i] = static_cast<uint8_t>(random.next() | 1);
  }
  ASSERT_TRUE(LeadingByteTable::fits(entries));
  expectLookUps<LeadingByteTable>(entries);
  // Tries the first entry beyond the table and then the very last one, as fits has to look at the
  // whole rest. The first is set back to 0 in between, so that the second answer rests on entry
  // 255 alone.
  entries[LeadingByteTable::kEntries] = 1;
  EXPECT_FALSE(LeadingByteTable::fits(entries));
  entries[LeadingByteTable::kEntries] = 0;
  entries[255] = 1;
  EXPECT_FALSE(LeadingByteTable::fits(entries));
}

TEST(Simd, AStreamedCopyCopiesEveryByteAtEveryAlignmentAndTouchesNoOther) {
  Random random;
  constexpr int kGuard = 64;
  // Longer than any read below: `from` is at most 40 and the longest copy takes 511 bytes, 551
  // together.
  std::vector<uint8_t> src(600);
  for (uint8_t& byte : src) byte = static_cast<uint8_t>(random.next());
  // Takes lengths just below, at and just above 32, 128 and 256, where a copy in blocks changes
  // its path, and 0, which must leave the destination as it was.
  for (const int bytes : {0, 1, 31, 32, 33, 127, 128, 129, 255, 256, 257, 511}) {
    // 33 offsets in a row pass through every alignment to 32 bytes, wherever the vector's own
    // storage begins.
    for (int offset = 0; offset < 33; ++offset) {
      // Leaves room for the largest offset on top of both guards: after the copy there are still
      // 96 - offset bytes, at least 64. Whole buffers are compared, so a write before or after the
      // copied bytes shows as well.
      std::vector<uint8_t> dst(bytes + 2 * kGuard + 32, 0xA5);
      std::vector<uint8_t> expected = dst;
      // Moves the source at another pace than the destination, so their alignments differ: offset
      // 1 reads from byte 7 and offset 6 from byte 1.
      const int from = (offset * 7) % 41;
      std::memcpy(expected.data() + kGuard + offset, src.data() + from, bytes);
      streamBytes(dst.data() + kGuard + offset, src.data() + from, bytes);
      ASSERT_EQ(dst, expected) << bytes << " bytes at " << offset << " from " << from;
    }
  }
}

}  // namespace
}  // namespace qf::test
