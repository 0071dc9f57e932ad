/*
 * Holds ImageProc2_rotateImageEx against a plain per-pixel model of the eight orientations. The
 * model turns one upright picture into any orientation; the fixture class then hands the library
 * that picture in orientation `from` and compares the result with the same picture in orientation
 * `to`. Both ends come from one upright picture, so a change between two turned orientations is
 * held to the same model as a change from upright. The last two tests look only at the status
 * codes.
 */
#include "tests/imageproc2/fixture.h"

namespace qf::test {
namespace {

/// The upright picture in an orientation.
TestImage oriented(const TestImage& upright, int orientation) {
  const Size size =
      orientation < 5 ? Size{upright.width, upright.height} : Size{upright.height, upright.width};
  return modelled(upright, size, [&](const Grid& s, PlaneKind plane) {
    const int w = s.width - 1;
    const int h = s.height - 1;
    return Grid(plane.width, plane.height, [&](int x, int y) {
      // These map a target pixel back to its source. Orientations 5 to 8 swap x and y, which stays
      // in range because their sides are swapped too. With a 4x2 upright plane and orientation 6,
      // the target is 2x4: its pixel (0, 0) reads (3, 0) and its pixel (1, 3) reads (0, 1).
      const int sourceX[] = {x, w - x, w - x, x, y, w - y, w - y, y};
      const int sourceY[] = {y, y, h - y, h - y, x, x, h - x, h - x};
      return s(sourceX[orientation - 1], sourceY[orientation - 1]);
    });
  });
}

class Rotate : public ImageProc2Test {
 protected:
  void expectTurn(const TestImage& upright, int to, int from) {
    SCOPED_TRACE(testing::Message() << from << " to " << to);
    const TestImage src = from == 1 ? upright : oriented(upright, from);
    expectResult(oriented(upright, to), [&](ImageProc2* proc, Image* dst) {
      return ImageProc2_rotateImageEx(proc, dst, &src, to, from);
    });
  }
};

TEST_F(Rotate, MovesWholePixelsOfEverySize) {
  for (const ImageFormat format : {RAV_FORMAT_YUV420_PLANAR, RAV_FORMAT_YVU420_SEMIPLANAR,
                                   RAV_FORMAT_RGB888, RAV_FORMAT_BGRA8888}) {
    for (const Size size : {Size{71, 67}, Size{1, 3}}) {
      const TestImage upright = noise(size, format);
      for (int to = 1; to <= 8; ++to) expectTurn(upright, to, 1);
    }
  }
}

TEST_F(Rotate, AnyOrientationLeadsToAnyOther) {
  const TestImage upright = noise({5, 3}, RAV_FORMAT_UINT16);
  for (int from = 1; from <= 8; ++from) {
    for (int to = 1; to <= 8; ++to) expectTurn(upright, to, from);
  }
}

TEST_F(Rotate, ServesExactlyTheListedFormats) {
  for (ImageFormat f = 0; f < RAV_FORMAT_COUNT; ++f) {
    const bool refused =
        f == 0 || isBetween(f, 16, 26) || isBetween(f, 38, 73) || isAnyOf(f, 29, 77, 79) || f >= 83;
    const TestImage src(4, 2, f);
    TestImage dst(2, 4, f);
    EXPECT_EQ(ImageProc2_rotateImageEx(&parallel, &dst, &src, 6, 1),
              refused ? RAV_UNSUPPORTED : RAV_OK)
        << Image_getImageFormatStr(f);
  }
}

TEST_F(Rotate, RefusesWrongSizesSharedPlanesAndUnknownOrientations) {
  TestImage src(4, 2, RAV_FORMAT_YUV420_SEMIPLANAR);
  TestImage dst = src;
  EXPECT_EQ(ImageProc2_rotateImageEx(&serial, &dst, &src, 0, 1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(ImageProc2_rotateImageEx(&serial, &dst, &src, 1, 9), RAV_INVALID_ARGUMENT);
  // Orientation 5 would need a 2x4 target, but `dst` has the 4x2 of the source.
  EXPECT_EQ(ImageProc2_rotateImageEx(&serial, &dst, &src, 5, 1), RAV_UNSUPPORTED);
  Image sameChroma = dst;
  sameChroma.plane[1] = src.plane[1];
  EXPECT_EQ(ImageProc2_rotateImageEx(&serial, &sameChroma, &src, 2, 1), RAV_UNSUPPORTED);
}

}  // namespace
}  // namespace qf::test
