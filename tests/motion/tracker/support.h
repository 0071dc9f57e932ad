// What the tests of the tracker share.
#pragma once

#include <gtest/gtest.h>

#include "quietframe/motion.h"
#include "tests/support/scene.h"
#include "tests/support/test_image.h"

namespace qf::test {

// Makes an 8-bit image with one channel whose pixel at (x, y) is valueAt(x, y).
template <class ValueAt>
TestImage greyImage(int width, int height, ValueAt valueAt) {
  TestImage image(width, height, RAV_FORMAT_UINT8);
  image.generate(valueAt);
  return image;
}

/// A scene that makes its own frames.
struct Stage {
  int width;
  int height;
  // Built from the two sizes above, which therefore have to be declared first. A caller may pass a
  // scene of its own instead.
  Scene scene{width, height};

  TestImage shoot(const Shot& shot = {}, ImageFormat format = RAV_FORMAT_UINT8) const {
    TestImage frame(width, height, format);
    scene.render(frame, shot);
    return frame;
  }

  double errorOf(const Mvec8Real& found, const Homography& truth) const {
    return cornerError(Homography::of(found.m), truth, width, height);
  }
};

/// With the default settings. `&tracker` is a Tracker*.
struct TestTracker : Tracker {
  explicit TestTracker(Env* arena) { construct_Tracker(this, arena); }
  // The destructor releases what the tracker holds, so a copy would release it twice.
  TestTracker(const TestTracker&) = delete;
  ~TestTracker() { EXPECT_EQ(destruct_Tracker(this), RAV_OK); }

  void start(const Image& base) {
    // The size has to be set before the base image, which also resets the motion to the identity.
    EXPECT_EQ(Tracker_init(this, base.width, base.height), RAV_OK);
    EXPECT_EQ(Tracker_setBaseImage(this, &base), RAV_OK);
  }

  Mvec8Real output() const {
    Mvec8Real result{};
    EXPECT_EQ(Tracker_outputMvecReal(this, &result), RAV_OK);
    return result;
  }

  /// Expects no failure bits but `expectedFailure`.
  Mvec8Real track(const Image& frame, int32_t expectedFailure = 0) {
    EXPECT_EQ(Tracker_addImage(this, &frame), RAV_OK);
    // Compares the whole code, so an unexpected extra bit fails the test as much as a missing one.
    EXPECT_EQ(failureCode, expectedFailure);
    return output();
  }
};

inline Mvec8Real mvecOf(const Homography& homography) {
  Mvec8Real motion{};
  // Copies the matrix without normalising it and leaves the angles at zero.
  std::ranges::copy(homography.m, motion.m);
  return motion;
}

}  // namespace qf::test
