/*
 * Checks the blend of a warped frame onto an accumulated one, sample for sample, against a scalar
 * model of the same integer arithmetic. A Scene holds a random target, source, base and factor
 * map; the model blends into a copy of the target, the real operation into the target itself, and
 * the two are compared. The model goes through bands, blocks of 32 x 32 and pairs of rows, and the
 * luma of four pixels yields the factor for their chroma. Since a call changes the scene's target,
 * the next call on that scene starts from its result. Further tests cover reads past the source,
 * wild input and refusals.
 */
#include <array>
#include <cmath>
#include <cstdlib>

#include "quietframe/engine/image_func.h"
#include "quietframe/imageproc2.h"
#include "tests/engine/frame_support.h"
#include "tests/support/executors.h"
#include "tests/support/guarded_image.h"

namespace qf::test {
namespace {

using Matrix = std::array<double, 9>;

constexpr Matrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The matrix leads from a target pixel to its place in the source. It turns about pixel (0, 0), so
// a half turn needs a shift to land inside the frame again.
Matrix motion(double degrees, double scale, double x, double y, double tilt = 0) {
  const double c = scale * std::cos(degrees * M_PI / 180),
               s = scale * std::sin(degrees * M_PI / 180);
  return {c, -s, x, s, c, y, tilt, -tilt / 2, 1};
}

// Weights run from 0 to 128, and halves round up: mix(1, 2, 64) is 256 >> 7 = 2.
int mix(int a, int b, int weightOfB) { return (a * (128 - weightOfB) + b * weightOfB + 64) >> 7; }
// The fraction can round up to a full 128: 0x7FFF gives 32895 >> 8 = 128, so the next sample then
// counts alone.
int weightAt(int position) { return ((position & 0x7FFF) + 128) >> 8; }

TestImage stretch(const TestImage& map, int width) {
  TestImage stretched(width, map.height, RAV_FORMAT_UINT8);
  const int step = (map.width << 15) / width;
  for (int y = 0; y < map.height; ++y) {
    // Positions have 15 fraction bits and line up pixel centres. From 64 to 256 columns the step
    // is 8192 and the start -12288, so two pixels take column 0 before p reaches 4096.
    int p = (map.width - width) * 32768 / (2 * width);
    int x = 0;
    for (; p < 0; p += step) stretched.at(x++, y) = map.at(0, y);
    // Groups of eight use 7-bit weights and end eight map columns before the edge, which is 32
    // pixels at a step of 8192. The loop after this one uses 15 bits and rounds differently, so
    // the limits here affect the result.
    for (; map.width <= width && x < width - 262144 / step; p += 8 * step) {
      for (int k = 0; k < 8; ++k) {
        const int s = (p >> 8) + ((k * step + 128) >> 8);
        put(stretched, x++, y, 0,
            mix(map.at(s >> 7, y), getClamped(map, (s >> 7) + 1, y), s & 127));
      }
    }
    for (; x < width; p += step) {
      const int a = getClamped(map, p >> 15, y), b = getClamped(map, (p >> 15) + 1, y);
      put(stretched, x++, y, 0, (a * (32768 - (p & 0x7FFF)) + b * (p & 0x7FFF) + 16384) >> 15);
    }
  }
  return stretched;
}

/// The operation, a pixel at a time.
struct Model {
  TestImage& dst;
  const TestImage& src;
  const TestImage& base;
  const TestImage& map;
  Matrix m;
  int level;

  /// One coordinate of the positions in a block.
  struct Axis {
    int corner, right, down, cross;
    int start(int row) const { return corner + down * row; }
    int step(int row) const { return right + cross * row; }
    int luma(int column, int row) const { return start(row) + step(row) * column; }
    // The mean of two rows, with their summed steps as the step over two columns. Without motion
    // the first pair lies at (0 + 32768 + 1) >> 1 = 16384, half a row down.
    int chroma(int pair, int row) const {
      return ((start(row) + start(row + 1) + 1) >> 1) +
             ((step(row) + step(row + 1) + 1) & ~1) * pair;
    }
  };

  Axis axis(int index, int left, int top) const {
    // The height goes by the frame, not the band, so a block cut short by its band keeps the steps
    // of its full height.
    const int w = std::min(32, dst.width - left), h = std::min(32, dst.height - top);
    const auto at = [&](int x, int y) {
      const double* row = &m[3 * index];
      return int((row[0] * x + row[1] * y + row[2]) * 32768 / (m[6] * x + m[7] * y + m[8]) + 0.5);
    };
    // Division truncates toward zero, so -40 over 32 becomes -24 / 32 and gives 0.
    const auto divide = [](int a, int b) { return (a + (b >> 1)) / b; };
    const int a = at(left, top), b = at(left + w, top), c = at(left, top + h);
    return {a, divide(b - a, w), divide(c - a, h),
            divide(at(left + w, top + h) - b - c + a, w * h)};
  }

  /// Returns the factor that the pixel hands to its chroma.
  int luma(int x, int y, int px, int py, int f) const {
    const int xi = px >> 15, yi = py >> 15;
    if (px < 0 || py < 0 || xi >= src.width || yi >= src.height) return 0;
    // The last column and row lack a neighbour to mix with. The 0 returned still counts as one of
    // the four factors in the chroma's mean.
    if (xi == src.width - 1 || yi == src.height - 1) {
      put(dst, x, y, 0, mix(get(src, xi, yi), get(dst, x, y), f));
      return 0;
    }
    const auto row = [&](int r) { return mix(get(src, xi, r), get(src, xi + 1, r), weightAt(px)); };
    const int v = row(yi) * (128 - weightAt(py)) + row(yi + 1) * weightAt(py);
    // The further the warped sample lies from the base, the more of the target is kept, and at
    // least f. With f 64 and level 24, t is 341: a difference of 40 gives k = 107 and a factor of
    // 91, while one of 10 gives k = 27 and leaves 64. At level 2 the product for 10 bits reaches
    // 2145386496, just inside an int.
    const int t = ((f << 7) * (32768 / level) + 16384) >> 15;
    const int k = std::min(128, (2 * t * std::abs(get(base, x, y) * 128 - v) + 16384) >> 15);
    const int reciprocal = k < 8 ? 32767 : 32768 / (k >> 2);
    const int factor = std::max(f, mix(f, k, std::min(128, (f * reciprocal * 32 + 16384) >> 15)));
    put(dst, x, y, 0, mix((v + 64) >> 7, get(dst, x, y), factor));
    return factor;
  }

  void chroma(int x, int y, int px, int py, int factor) const {
    const int xi = px >> 15, yi = py >> 15;
    if (px < 0 || py < 0 || xi > src.width - 2 || yi > src.height - 2) return;
    for (int c = 0; c < 2; ++c) {
      const int column = (xi & ~1) + c;
      const auto row = [&](int r) {
        return mix(get(src, column, r, 1), get(src, column + 2, r, 1), weightAt(px));
      };
      const bool border = xi == src.width - 2 || yi == src.height - 2;
      // For an even yi both chroma rows are the same one, so the vertical weight has no effect; yi
      // = 1 mixes rows 0 and 1.
      const int warped =
          border ? get(src, column, yi / 2, 1) : mix(row(yi / 2), row((yi + 1) / 2), weightAt(py));
      put(dst, x + c, y / 2, 1, mix(warped, get(dst, x + c, y / 2, 1), factor));
    }
  }

  void block(int left, int top, int bottom) const {
    const Axis ax = axis(0, left, top), ay = axis(1, left, top);
    const int h = dst.height, right = std::min(left + 32, dst.width);
    // One map position serves two rows and aims at the lower: with a map as high as the frame,
    // rows 0 and 1 use map row 1.
    int mapY = int((((2 * top + 3) * map.height - h) * int64_t{32768} + h) / (2 * h));
    for (int y = top; y < bottom; y += 2, mapY += ((map.height << 16) + h / 2) / h) {
      int saved = 0;
      for (int x = left; x < right; ++x) {
        const int f = mix(getClamped(map, x, mapY >> 15), getClamped(map, x, (mapY >> 15) + 1),
                          weightAt(mapY));
        for (int row = y; row < std::min(y + 2, bottom); ++row) {
          saved += luma(x, row, ax.luma(x - left, row - top), ay.luma(x - left, row - top), f);
        }
        // Chroma waits for the last of its four pixels, so an odd last column or row blends none.
        if (x % 2 == 0 || y + 1 == bottom) continue;
        const int pair = (x - left) / 2;
        chroma(x - 1, y, ax.chroma(pair, y - top), ay.chroma(pair, y - top), (saved + 2) >> 2);
        saved = 0;
      }
    }
  }

  void run(int workers) const {
    // The worker count moves the blocks and with them the rounding. Even starts keep row pairs
    // whole: 70 rows in 10 bands begin at 0, 8, 14, 22 and so on.
    const int bands = workers == 0 ? 1 : std::min(5 * workers, dst.height);
    const auto start = [&](int i) {
      return std::min(dst.height, (dst.height * i / bands + 1) & ~1);
    };
    for (int i = 0; i < bands; ++i) {
      for (int top = start(i); top < start(i + 1); top += 32) {
        for (int x = 0; x < dst.width; x += 32) block(x, top, std::min(top + 32, start(i + 1)));
      }
    }
  }
};

struct Scene {
  TestArena arena{1 << 20};
  TestImage dst, src, base, map;

  /// A map width of 0 picks one at random.
  Scene(int width, int height, ImageFormat format, Random& random, bool harsh = true,
        int mapWidth = 0)
      : dst(harshImage(width, height, format, random)),
        src((harsh ? harshImage : mildImage)(width, height, format, random)),
        base((harsh ? harshImage : mildImage)(width, height, format, random)),
        map(imageOf(mapWidth ? mapWidth : random.between(1, width / 2 + 9),
                    random.between(1, height + 3), RAV_FORMAT_UINT8,
                    [&] { return std::clamp(random.between(-30, 150), 0, 128); })) {
    dst.env = arena;
  }

  RavStatus add(const Matrix& matrix, int level, int workers) {
    TestPel pel(workers);
    ImageProc2 imageProc{arena, pel};
    return Qframe5ImageFunc_renderAccum(&imageProc, &dst, &src, &base, &map, matrix.data(), level);
  }

  testing::AssertionResult addsLikeTheModel(const Matrix& matrix, int level, int workers) {
    // The copy has to be made before the call changes dst. The stretched map is a temporary, so
    // the model must run within the same statement.
    TestImage expected(dst);
    Model{expected, src, base, stretch(map, dst.width), matrix, level}.run(workers);
    EXPECT_EQ(add(matrix, level, workers), RAV_OK);
    return sameImages(dst, expected);
  }
};

TEST(RenderAccum, FollowsTheModelUnderEveryKindOfMotion) {
  const Matrix motions[] = {kIdentity,
                            motion(0, 1, -0.002, 0.998),  // weights of 128, and just outside
                            motion(0.9, 1.004, 2.3, -1.6, 2e-5),
                            motion(-1.8, 0.97, -3.4, 4.1),  // as far as one window serves
                            motion(1.87, 1.033, 0.5, 0.5),
                            motion(3, 0.95, 6, 1, -1e-4),
                            motion(-7, 1.1, -9, 12),
                            motion(30, 0.6, 40, -10, 1e-3),
                            motion(180, 1, 130, 70),
                            motion(0, 1, 5000, 0)};
  Random random;
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    int index = 0;
    for (const Matrix& matrix : motions) {
      Scene scene(128 + index, 70 + index / 2, format, random, index % 3 != 2);
      EXPECT_TRUE(scene.addsLikeTheModel(matrix, 24, index % 3)) << "motion " << index;
      ++index;
    }
  }
}

// Rows of many blocks, which the vector paths plan in strips of several blocks, and partial blocks
// at the end.
TEST(RenderAccum, FollowsTheModelAlongRowsOfManyBlocks) {
  const Matrix motions[] = {motion(0, 1, -0.002, 0.998), motion(0.9, 1.004, 2.3, -1.6, 2e-5),
                            motion(-1.8, 0.97, -3.4, 4.1), motion(-0.2, 0.999, 0.999, -0.001),
                            motion(180, 1, 1100, 70)};
  Random random;
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    int index = 0;
    for (const Matrix& matrix : motions) {
      for (const int width : {511, 544, 1030, 1057}) {
        Scene scene(width, 36 + index % 3, format, random, index % 3 != 2);
        EXPECT_TRUE(scene.addsLikeTheModel(matrix, 2 + index * 3, index % 3))
            << "motion " << index << ", width " << width;
      }
      ++index;
    }
  }
}

TEST(RenderAccum, TextureTermIsExactAtEveryLevel) {
  Random random;
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    // At 32769 the quotient 32768 / level is 0, so the texture term vanishes and the map's factor
    // stands.
    for (const int level : {2, 3, 9, 100, 255, 700, 1500, 32769}) {
      Scene scene(104, 40, format, random, level > 50 || level == 2);
      EXPECT_TRUE(scene.addsLikeTheModel(motion(0.4, 1.01, 0.3, 0.2), level, 0)) << level;
    }
  }
}

// 10-bit luma that lies about 255 steps from the base: 128 times the difference then passes 2^15,
// in some lanes of a vector or in all of them.
TEST(RenderAccum, TextureTermIsExactWhereTheBaseLiesFarFromTheFrame) {
  Random random;
  // Both images vary by 3 either way, so 254 apart means 248 to 260, on both sides of 32768 / 128
  // = 256, and 262 means 256 or more throughout.
  for (const int apart : {-258, -255, 250, 254, 256, 262}) {
    Scene scene(100, 36, kFrame10, random, false);
    scene.src.generate<uint16_t>([&](int, int) { return 400 + random.between(-3, 3); });
    scene.base.generate<uint16_t>([&](int, int) { return 400 + apart + random.between(-3, 3); });
    for (const int level : {24, 300}) {
      EXPECT_TRUE(scene.addsLikeTheModel(motion(0.4, 1.01, 0.3, 0.2), level, 0))
          << apart << " apart, level " << level;
    }
  }
}

TEST(RenderAccum, StretchesMapsOfAHalfOrAQuarterOfTheWidth) {
  Random random;
  const struct {
    int width, mapWidth;
  } cases[] = {{256, 64}, {200, 100}, {148, 37}, {36, 9}, {26, 13}, {4, 1}, {2, 1}};
  for (const auto [width, mapWidth] : cases) {
    Scene scene(width, 12, kFrame8, random, true, mapWidth);
    EXPECT_TRUE(scene.addsLikeTheModel(motion(0.4, 1.01, 0.3, 0.2), 24, 1)) << width;
  }
}

TEST(RenderAccum, ServesTinyFrames) {
  Random random;
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    for (const int side : {1, 2, 3, 10, 33}) {
      Scene scene(side, 1 + side % 7, format, random);
      EXPECT_TRUE(scene.addsLikeTheModel(motion(1, 1, 0.1, 0.1), 8, 2)) << side;
    }
  }
}

TEST(RenderAccum, ReadsNoSampleBeyondTheSourcesRows) {
  Random random;
  // Windows on the last rows and columns, whole and halved, straight and slanted.
  const Matrix motions[] = {kIdentity,
                            motion(0, 1, 0.6, 0.7),
                            motion(0, 1, -0.3, 1.4),
                            motion(0.8, 1.003, 2.5, -1.2),
                            motion(-1.5, 0.99, 4.2, 3.3),
                            motion(4, 1, -3, 2)};
  // Rows stored bottom-up put the first row where the plane's memory ends.
  for (const ImageFormat format : {kFrame8, kFrame10}) {
    for (const int width : {70, 300}) {
      for (const bool bottomUp : {false, true}) {
        Scene scene(width, 38, format, random);
        const GuardedImage src(scene.src, bottomUp);
        for (const Matrix& matrix : motions) {
          TestImage expected(scene.dst);
          // The model reads the ordinary source, the operation its guarded copy.
          Model{expected, scene.src, scene.base, stretch(scene.map, width), matrix, 2}.run(2);
          TestPel pel(2);
          ImageProc2 imageProc{scene.arena, pel};
          EXPECT_EQ(Qframe5ImageFunc_renderAccum(&imageProc, &scene.dst, &src, &scene.base,
                                                 &scene.map, matrix.data(), 2),
                    RAV_OK);
          EXPECT_TRUE(sameImages(scene.dst, expected))
              << width << " " << bottomUp << " " << &matrix - motions;
        }
      }
    }
  }
}

TEST(RenderAccum, WildMatricesAndSamplesStayInsideThePlanes) {
  Random random;
  Scene scene(100, 40, kFrame10, random);
  for (TestImage* image : {&scene.dst, &scene.src, &scene.base}) {
    for (int plane : {0, 1})
      image->generate<uint16_t>([&](int, int) { return random.next(); }, plane);
  }
  scene.map.fill(255);
  // 65500 * 32768 is just below 2^31, so positions leave the range of an int within the frame, and
  // the tilt brings the divisor to 0 near column 58 of row 0. The model has no defined result
  // there, so the status alone is checked.
  for (const Matrix& matrix : {kIdentity, motion(0, 1, 65500, 65530), motion(10, 3e4, -1e6, 1e9),
                               motion(0, 1, 0, 0, -0.0173), motion(0, 1e-9, 50, 20)}) {
    EXPECT_EQ(scene.add(matrix, 2, 1), RAV_OK);
  }
}

TEST(RenderAccum, FailuresReachTheCallerAndChangeNothing) {
  Random random;
  Scene scene(64, 20, kFrame8, random);
  const TestImage before(scene.dst);
  EXPECT_EQ(scene.add(kIdentity, 1, 2), RAV_INVALID_ARGUMENT);
  // The 0 in the last place makes the divisor 0 at the frame's first corner.
  EXPECT_EQ(scene.add(Matrix{1, 0, 0, 0, 1, 0, 0, 0, 0}, 8, 2), RAV_FAILED);
  scene.base.height = 19;
  EXPECT_EQ(scene.add(kIdentity, 8, 2), RAV_INVALID_ARGUMENT);
  scene.base.height = 20;
  scene.src.format = RAV_FORMAT_UINT8;
  EXPECT_EQ(scene.add(kIdentity, 8, 2), RAV_UNSUPPORTED);
  scene.src.format = kFrame8;
  scene.arena.expectToSurviveEachFailedAllocation([&] {
    // Checked at the start of an attempt, this covers the refusals above and the attempts that
    // failed before it.
    EXPECT_TRUE(sameImages(scene.dst, before));
    return scene.add(kIdentity, 8, 2);
  });
}

}  // namespace
}  // namespace qf::test
