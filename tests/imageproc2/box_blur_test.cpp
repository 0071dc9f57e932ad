/*
 * Compares ImageProc2_boxBlur with models that average along the rows and return the grid
 * transposed, so that a second pass handles the columns and turns the grid back. Integer samples
 * go through truncated fixed-point reciprocals, floats through a running sum. Further tests cover
 * blurring in place, taking only the luma, and refused arguments.
 */
#include <bit>

#include "tests/imageproc2/fixture.h"

namespace qf::test {
namespace {

Grid transposedMeans(const Grid& src, int size, int bits) {
  return {
      src.height, src.width, [&](int y, int x) {
        int64_t sum = 0;
        for (int k = -size / 2; k <= size / 2; ++k) sum += src(x + k, y);
        // The sum wraps at 32 bits, which INT32 samples can bring about. The reciprocal is cut to
        // a whole number: for size 5 and 10 bits it is 204, so white gives (1275 * 204 + 512) >>
        // 10 = 254.
        return (int64_t{static_cast<int32_t>(sum)} * ((1 << bits) / size) + (1 << (bits - 1))) >>
               bits;
      }};
}

/// The grids hold the bits of floats.
Grid transposedFloatMeans(const Grid& src, int size) {
  return {src.height, src.width, [&](int y, int x) {
            const auto at = [&](int k) {
              return std::bit_cast<float>(static_cast<int32_t>(src(k, y)));
            };
            const int h = size / 2;
            // Starts with the window centred on -1, whose h + 1 left samples all repeat the edge,
            // then slides it to x. The order of additions matters, since rounding errors pile up
            // along the row.
            float sum = static_cast<float>(h + 1) * at(0);
            for (int k = 0; k < h; ++k) sum += at(k);
            for (int k = 0; k <= x; ++k) sum = sum + at(k + h) - at(k - h - 1);
            return std::bit_cast<int32_t>(sum * (1.0f / static_cast<float>(size)));
          }};
}

class BoxBlur : public ImageProc2Test {
 protected:
  void expectBlur(const TestImage& src, int size, const TestImage& expected) {
    SCOPED_TRACE(size);
    expectResult(expected, [&](ImageProc2* proc, Image* dst) {
      return ImageProc2_boxBlur(proc, dst, &src, size);
    });
  }
};

TEST_F(BoxBlur, IsTheClampedMeanWithTruncatedReciprocals) {
  const std::pair<Size, int> cases[] = {{{75, 13}, 3}, {{530, 5}, 9}, {{91, 8}, 21}, {{7, 6}, 31},
                                        {{1, 9}, 5},   {{20, 4}, 1},  {{3, 2}, 1023}};
  for (const ImageFormat format : {RAV_FORMAT_UINT8, RAV_FORMAT_UINT16, RAV_FORMAT_INT32,
                                   RAV_FORMAT_RGB888, RAV_FORMAT_YUV420_SEMIPLANAR}) {
    for (const auto& c : cases) {
      const TestImage src = noise(c.first, format);
      expectBlur(src, c.second, modelled(src, c.first, [&](const Grid& grid, PlaneKind plane) {
                   // Chroma takes about half the size, kept odd: 9 gives 5 and 21 gives 11.
                   const int size = plane.index > 0 ? (c.second / 2 + 1) | 1 : c.second;
                   // Single-byte samples of plane 0 use 10 bits and then 20, the others 15 twice.
                   const int shift = plane.index == 0 && plane.sampleBytes == 1 ? 5 : 0;
                   return transposedMeans(transposedMeans(grid, size, 15 - shift), size,
                                          15 + shift);
                 }));
    }
  }
}

TEST_F(BoxBlur, FloatsAreSummedInOrderWithTheirSubnormals) {
  Random random;
  TestImage src(37, 11, RAV_FORMAT_FLOAT);
  // Values near 1e-42 lie below the smallest normal float, about 1.2e-38, so flushing them to zero
  // would show.
  for (const double scale : {1e3, 1e-42}) {
    src.generate<float>([&](int, int) { return scale * random.normal(); });
    // Size 1 must copy exactly, where the running sum would add rounding errors.
    expectBlur(src, 1, src);
    for (const int size : {5, 31}) {
      expectBlur(src, size, modelled(src, {37, 11}, [&](const Grid& grid, PlaneKind) {
                   return transposedFloatMeans(transposedFloatMeans(grid, size), size);
                 }));
    }
  }
}

TEST_F(BoxBlur, WorksInPlaceAndFromLumaAndDarkensWhite) {
  TestImage image = noise({40, 20}, RAV_FORMAT_YVU420_SEMIPLANAR);
  TestImage luma(40, 20, RAV_FORMAT_UINT8);
  ASSERT_EQ(ImageProc2_boxBlur(&serial, &luma, &image, 7), RAV_OK);
  ASSERT_EQ(ImageProc2_boxBlur(&parallel, &image, &image, 7), RAV_OK);
  Image view{};
  ASSERT_EQ(viewLuma(view, image), RAV_OK);
  EXPECT_TRUE(sameImages(view, luma));

  for (const auto& [size, white] : {std::pair{3, 255}, {5, 254}, {9, 253}}) {
    luma.fill(255);
    ASSERT_EQ(ImageProc2_boxBlur(&serial, &luma, &luma, size), RAV_OK);
    EXPECT_EQ(luma.at(9, 9), white);
  }
}

TEST_F(BoxBlur, RefusesWhatItCannotServe) {
  TestImage bytes(4, 4, RAV_FORMAT_UINT8);
  TestImage words(4, 4, RAV_FORMAT_UINT16);
  TestImage wider(5, 4, RAV_FORMAT_UINT8);
  // At 1025 the 10-bit reciprocal, 1024 / size, would be 0. The 15 bits used for words last until
  // 32767.
  for (const int size : {4, 0, -3, 1025}) {
    EXPECT_EQ(ImageProc2_boxBlur(&serial, &bytes, &bytes, size), RAV_INVALID_ARGUMENT);
  }
  EXPECT_EQ(ImageProc2_boxBlur(&serial, &words, &words, 32767), RAV_OK);
  EXPECT_EQ(ImageProc2_boxBlur(&serial, &words, &words, 32769), RAV_INVALID_ARGUMENT);
  // Mismatched images are reported ahead of the even size.
  EXPECT_EQ(ImageProc2_boxBlur(&serial, &wider, &bytes, 4), RAV_UNSUPPORTED);
  EXPECT_EQ(ImageProc2_boxBlur(&serial, &bytes, &words, 3), RAV_UNSUPPORTED);
}

}  // namespace
}  // namespace qf::test
