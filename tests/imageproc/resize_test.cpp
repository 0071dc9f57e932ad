/*
 * Predicts each resized sample from a model of the bilinear passes and expects that image from
 * every executor. columnTaps decides which two source columns meet in a destination column,
 * interpolated mixes the four samples with the rounding of their format, and resized runs both
 * over one plane. For some formats the rounding also depends on the place in the row, since whole
 * groups of eight take other arithmetic than the rest. YUV images are assembled from this model
 * plane by plane, and a linear ramp checks the geometry without it.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "image/image_util.h"
#include "tests/imageproc/test_proc.h"

namespace qf::test {
namespace {

constexpr ImageFormat kPairs = RAV_FORMAT_UINT88;
constexpr ImageFormat kRgba = RAV_FORMAT_RGBA8888;
constexpr ImageFormat kArgb = RAV_FORMAT_ARGB8888;

/// A source pixel and the Q15 weight of the next one; `edge` when that is not looked at.
struct Tap {
  int index;
  int64_t weight;
  bool edge = false;
};

// Positions are Q15 and align pixel centres, so enlarging starts below 0. From 2 to 8 columns the
// step is 8192 and the start -12288: two edge taps on column 0, four blends at 4096, 12288, 20480
// and 28672, then two edge taps on column 1.
std::vector<Tap> columnTaps(int sw, int dw, bool inGroups) {
  const int step = sw * 32768 / dw;
  int position = (sw - dw) * 32768 / (2 * dw);
  std::vector<Tap> taps;
  for (; std::ssize(taps) < dw && position < 0; position += step) taps.push_back({0, 0, true});
  // 0x40000 / step is the number of destination columns that span eight source pixels. Here the
  // step is at most 32768, so that is at least 8 and a group cannot run past `dw`.
  for (; inGroups && sw <= dw && std::ssize(taps) < dw - 0x40000 / step; position += 8 * step) {
    for (int k = 0; k < 8; ++k) {
      // Inside a group the weight keeps 7 bits, and offsets are rounded from the group's start, so
      // the error does not build up from group to group. With step 12004 and position 1623, k = 3
      // gives q = 6 + 141 = 147: the next column with weight 19 << 8 = 4864, where the exact one
      // is 4867.
      const int q = ((position & 0x7FFF) >> 8) + ((k * step + 128) >> 8);
      taps.push_back({(position >> 15) + (q >> 7), (q & 127) << 8});
    }
  }
  for (; std::ssize(taps) < dw && position < (sw - 1) * 32768; position += step) {
    taps.push_back({position >> 15, position & 0x7FFF});
  }
  // Columns whose position reaches the last source pixel repeat it without a neighbour.
  taps.resize(dw, {sw - 1, 0, true});
  return taps;
}

/// Sample `x` of a destination row of `length`, from the four source samples around it.
double interpolated(ImageFormat format, const double (&corners)[2][2], Tap tap, int64_t fy, int x,
                    int length) {
  // The arithmetic stays in float, as a double would round differently in the last bits.
  if (format == kFloat) {
    const auto along = [&](const double* p) {
      const float sum = float(p[0]) * float(32768 - tap.weight) + float(p[1]) * float(tap.weight);
      return tap.edge ? float(p[0]) : sum * 0x1p-15F;
    };
    const float wy = float(fy) * 0x1p-15F;
    return along(corners[0]) * (1 - wy) + along(corners[1]) * wy;
  }
  const auto mix = [](auto a, auto b, int64_t w) {
    return int64_t(a) * (32768 - w) + int64_t(b) * w;
  };
  // This format mixes rows before columns and truncates. The shifts 10 and 20 remove both Q15
  // weights while 5 spare bits survive the first pass: 255 becomes 8160 and comes back as 255.
  if (format == kArgb) {
    const auto down = [&](int k) { return mix(corners[0][k], corners[1][k], fy); };
    return double(tap.edge ? down(0) >> 15 : mix(down(0) >> 10, down(1) >> 10, tap.weight) >> 20);
  }
  // Pairs keep 5 fraction bits between the passes, the other formats here round to whole samples.
  const int shift = format == kPairs ? 10 : 15;
  const int64_t a = (mix(corners[0][0], corners[0][1], tap.weight) + (1 << shift) / 2) >> shift;
  const int64_t b = (mix(corners[1][0], corners[1][1], tap.weight) + (1 << shift) / 2) >> shift;
  // Counted in samples, not pixels, so with several channels the boundary can fall inside a pixel.
  const bool grouped = x < (length & ~7);
  if (format == kPairs) {
    // The row weight drops to 14 bits and each product is truncated by itself. A flat 255 with fy
    // = 0 has a = b = 8160 and w = 1: 4079 + 0 + 8 = 4087, and >> 4 gives 255.
    const int64_t w = (fy + 2) >> 1;
    return double(grouped ? (a * (16384 - w) / 32768 + b * w / 32768 + 8) >> 4
                          : (mix(a, b, fy) + 0x80000) >> 20);
  }
  // Grouped bytes round the row weight to 7 bits too. It may reach 32768, which gives the lower
  // row the full weight.
  if (format == kU8 && grouped) fy = (fy + 128) >> 8 << 8;
  return double((mix(a, b, fy) + 16384) >> 15);
}

TestImage resized(const TestImage& src, int dw, int dh) {
  const int sw = src.width, sh = src.height;
  // For the byte formats the row length tells the channels; the three wider ones would count their
  // bytes as channels, so they are set to 1.
  const int channels = isAnyOf(src.format, kU16, kI32, kFloat) ? 1 : src.rowBytes() / sw;
  const std::vector<Tap> taps = columnTaps(sw, dw, isAnyOf(src.format, kU8, kU16));
  TestImage dst(dw, dh, src.format);
  for (int y = 0; y < dh; ++y) {
    // Each row is computed afresh, so no step error adds up as it does across columns. From 9 to 4
    // rows, y = 1 gives 23 * 32768 / 8 = 94208, which is row 2 with weight 28672. Rows above the
    // first centre clamp to 0.
    const int64_t sy = std::max<int64_t>(int64_t{2 * sh * y + sh - dh} * 32768 / (2 * dh), 0);
    for (int x = 0; x < dw * channels; ++x) {
      const Tap tap = taps[x / channels];
      const auto at = [&](int right, int down) {
        // At the right and bottom borders the missing neighbour is the border sample itself.
        return sampleAt(src, std::min(tap.index + right, sw - 1) * channels + x % channels,
                        std::min(int(sy >> 15) + down, sh - 1));
      };
      const double corners[2][2] = {{at(0, 0), at(1, 0)}, {at(0, 1), at(1, 1)}};
      setSample(dst, x, y, interpolated(src.format, corners, tap, sy & 0x7FFF, x, dw * channels));
    }
  }
  return dst;
}

TEST(Resize, EveryKindOfPixelFollowsItsPasses) {
  const int sizes[][4] = {{1, 1, 9, 3},     {2, 2, 8, 8},    {40, 9, 20, 4},
                          {37, 5, 101, 13}, {90, 7, 90, 11}, {99, 30, 7, 4},
                          {131, 6, 97, 6},  {50, 3, 1, 1},   {301, 7, 43, 3}};
  EveryExecutor executors;
  Random random;
  for (const ImageFormat format : {kU8, kU16, kI32, kFloat, kPairs, kRgb, kBgr, kRgba, kArgb}) {
    for (const auto& [sw, sh, dw, dh] : sizes) {
      const TestImage src = randomSamples(sw, sh, format, random);
      executors.expect(resized(src, dw, dh), [&](ImageProc* proc, Image* dst) {
        return ImageProc_resizeImage(proc, dst, &src);
      });
    }
  }
}

TEST(Resize, ARampStaysOnTheLineThroughThePixelCentres) {
  TestImage src(30, 20, kU8);
  // The largest value is 5 * 29 + 5 * 19 = 240, so the ramp never wraps in a byte. Blending
  // neighbours of a linear ramp is exact, which leaves only rounding for the tolerance of 1.1.
  src.generate([](int x, int y) { return 5 * x + 5 * y; });
  for (const auto& [width, height] : {std::pair{77, 51}, {13, 9}}) {
    TestImage dst(width, height, kU8);
    ASSERT_EQ(ImageProc_resizeImage(TestProc(), &dst, &src), RAV_OK);
    const auto centre = [](int i, int from, int to) {
      return std::clamp((i + 0.5) * from / to - 0.5, 0.0, from - 1.0);
    };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        ASSERT_NEAR(dst.at(x, y), 5 * centre(x, 30, width) + 5 * centre(y, 20, height), 1.1);
      }
    }
  }
}

TEST(Resize, YuvIsResizedPlaneByPlaneWithoutTheLastChromaOfAnOddSize) {
  EveryExecutor executors;
  Random random;
  const std::pair<ImageFormat, ImageFormat> pairs[] = {
      {kYuv, kYvu},
      {RAV_FORMAT_YUV420_PLANAR, RAV_FORMAT_YUV422_PLANAR},
      {RAV_FORMAT_YUV422_PLANAR, RAV_FORMAT_YUV420_PLANAR},
      {kYvu, kU8},
      {kYuv, RAV_FORMAT_YUV422_SEMIPLANAR},
      {RAV_FORMAT_YUV420_PLANAR, kYuv}};
  for (const auto& formats : pairs) {
    const TestImage src = TestImage::random(14, 10, formats.second, random);
    const TestImage expected(23, 7, formats.first);
    // Only the first three pairs carry chroma over. For the others the chroma of `expected` keeps
    // its fill, so the resize has to leave it alone.
    const bool withChroma = &formats - pairs < 3;
    for (const auto view : {viewLuma, viewU, viewV, viewChromaPairs}) {
      Image from{}, to{};
      // A view that the source format does not have is skipped.
      if ((view != viewLuma && !withChroma) || view(from, src) != RAV_OK) continue;
      TestImage plane(from.width, from.height, from.format);
      ASSERT_EQ(Image_copy(&plane, &from) | view(to, expected), RAV_OK);
      const TestImage result = resized(plane, to.width, to.height);
      // `to` is a view into `expected`, so this copy fills one of its planes.
      ASSERT_EQ(Image_copy(&to, &result), RAV_OK);
    }
    executors.expect(expected, [&](ImageProc* proc, Image* dst) {
      return ImageProc_resizeImage(proc, dst, &src);
    });
  }
}

TEST(Resize, EqualSizesCopyOrConvert) {
  TestProc proc;
  Random random;
  // RGB565 cannot be scaled, as the first case of ReportsWhatItCannotDo shows, but at equal sizes
  // it is copied.
  const TestImage src = TestImage::random(5, 3, RAV_FORMAT_RGB565, random);
  TestImage copy(5, 3, RAV_FORMAT_RGB565), floats(67, 1, kFloat);
  EXPECT_EQ(ImageProc_resizeImage(proc, &copy, &src), RAV_OK);
  EXPECT_TRUE(sameImages(copy, src));
  const TestImage bytes = flatRow(kU8, 9);
  EXPECT_EQ(ImageProc_resizeImage(proc, &floats, &bytes), RAV_OK);
  EXPECT_TRUE(sameImages(floats, flatRow(kFloat, 9)));
}

TEST(Resize, ReportsWhatItCannotDo) {
  const struct {
    TestImage dst, src;
    RavStatus status;
  } cases[] = {
      {{4, 4, RAV_FORMAT_RGB565}, {2, 2, RAV_FORMAT_RGB565}, RAV_UNSUPPORTED},
      {{32769, 1, kU8}, {1, 1, kU8}, RAV_UNSUPPORTED},
      {{4, 1, kU8}, {65536, 1, kU8}, RAV_UNSUPPORTED},
      {{4, 4, kU8}, {0, 4, kU8}, RAV_FAILED},
      {{4, 0, kArgb}, {4, 4, kArgb}, RAV_FAILED},
      {{4, 4, kI32}, {2, 2, kU8}, RAV_INVALID_ARGUMENT},
      {{4, 4, kArgb}, {2, 2, kRgb}, RAV_INVALID_ARGUMENT},
      {{4, 4, kYuv}, {1, 1, kYuv}, RAV_OK},
  };
  TestProc proc(TestExecutor::kThreads);
  for (const auto& c : cases) {
    TestImage dst = c.dst;
    EXPECT_EQ(ImageProc_resizeImage(proc, &dst, &c.src), c.status) << "case " << &c - cases;
  }
  TestImage dst(8, 8, kYuv), src(4, 4, kYuv);
  proc.arena().expectToSurviveEachFailedAllocation(
      [&] { return ImageProc_resizeImage(proc, &dst, &src); });
}

TEST(Resize, AMissingChromaPlaneIsRefusedBeforeTheLumaIsWritten) {
  Random random;
  for (const ImageFormat format : {kYuv, ImageFormat{RAV_FORMAT_YUV420_PLANAR}}) {
    const TestImage src = TestImage::random(4, 4, format, random);
    const TestImage dst(8, 8, format);
    Image from = src, to = dst;
    // `from` and `to` are plain Image copies that share the pixels, so clearing a pointer here
    // leaves `src` and `dst` whole for the next call and the final check.
    from.plane[src.planeCount() - 1] = nullptr;
    EXPECT_EQ(ImageProc_resizeImage(TestProc(), &to, &from), RAV_INVALID_ARGUMENT);
    to.plane[dst.planeCount() - 1] = nullptr;
    EXPECT_EQ(ImageProc_resizeImage(TestProc(), &to, &src), RAV_INVALID_ARGUMENT);
    EXPECT_TRUE(isUntouched(dst));
  }
}

TEST(Resize, TheSettersStoreThreeWholePointers) {
  // The 7 must survive, which shows that just three slots are written, and UINTPTR_MAX shows that
  // no upper bits are lost.
  uintptr_t args[4] = {0, 0, 0, 7};
  EXPECT_EQ(ImageProc_resizerImageUV_setArgs(args, UINTPTR_MAX, 2, 3), RAV_OK);
  EXPECT_EQ(std::vector(args, args + 4), (std::vector<uintptr_t>{UINTPTR_MAX, 2, 3, 7}));
}

}  // namespace
}  // namespace qf::test
