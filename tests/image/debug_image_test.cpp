/*
 * Tests the shared store behind DebugImage_assign: an image handed out stays with its holder until
 * DebugImage_release_ takes it back, after which the same entry can serve a request of another
 * size and format. The cases cover wrong releases, cleanup and use from two threads at once.
 */
#include <thread>

#include "quietframe/image.h"
#include "tests/support/test_image.h"

namespace qf::test {
namespace {

TEST(DebugImage, HasUsablePlanesInEveryFormat) {
  Random random;
  for (ImageFormat format = 1; format < RAV_FORMAT_COUNT; ++format) {
    const TestImage original = TestImage::random(7, 5, format, random);
    Image* const image = DebugImage_assign(7, 5, format);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Image_copy(image, &original), RAV_OK);
    EXPECT_TRUE(sameImages(*image, original));
    EXPECT_EQ(DebugImage_release_(image), RAV_OK);
  }
  EXPECT_EQ(DebugImage_assign(0, 5, RAV_FORMAT_UINT8), nullptr);
  EXPECT_EQ(DebugImage_assign(7, 5, RAV_FORMAT_COUNT), nullptr);
}

TEST(DebugImage, ReusesEntriesAndRefusesWhatItHasNotHandedOut) {
  TestImage foreign(4, 4, RAV_FORMAT_UINT8);
  EXPECT_EQ(DebugImage_release_(&foreign), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(DebugImage_release_(nullptr), RAV_OK);

  Image* const first = DebugImage_assign(4, 4, RAV_FORMAT_UINT8);
  Image* const second = DebugImage_assign(4, 4, RAV_FORMAT_UINT8);
  EXPECT_EQ(DebugImage_release_(&foreign), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(DebugImage_release_(second), RAV_OK);
  EXPECT_EQ(DebugImage_release_(second), RAV_INVALID_ARGUMENT);
  // `first` is still out, so the entry just returned is the one expected back.
  EXPECT_EQ(DebugImage_assign(9, 9, RAV_FORMAT_RGB888), second);
  EXPECT_EQ(second->env, first->env);

  // Both images are still handed out here, one of them resized by its holder, and cleanup has to
  // cope with that. Calling it twice in a row is allowed.
  EXPECT_EQ(Image_init(second, 8, 8, nullptr, RAV_FORMAT_UINT8), RAV_OK);
  EXPECT_EQ(DebugImage_cleanup(), RAV_OK);
  EXPECT_EQ(DebugImage_cleanup(), RAV_OK);
}

TEST(DebugImage, ServesSeveralThreads) {
  const auto work = [](int value) {
    for (int round = 0; round < 50; ++round) {
      Image* const image = DebugImage_assign(8, 8, RAV_FORMAT_UINT8);
      ASSERT_NE(image, nullptr);
      ImageUint8_clear(image, value);
      // Byte 63 is the last of 8 x 8; if both threads got one entry, it could hold the other's
      // value.
      EXPECT_EQ(image->plane[0][63], value);
      EXPECT_EQ(DebugImage_release_(image), RAV_OK);
    }
  };
  const std::jthread threads[] = {std::jthread(work, 1), std::jthread(work, 2)};
}

}  // namespace
}  // namespace qf::test
