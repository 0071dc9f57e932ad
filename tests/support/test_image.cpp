/*
 * Builds images inside buffers of guard bytes, and compares and hashes images by their samples
 * alone. The constructor lays out the planes and fills their samples; the destructor turns the
 * samples back into guard bytes, so whatever still differs was written outside them. Copying,
 * comparison and checksum view planes through bytesOf as rows of bytes, which keeps row padding
 * out of the result.
 */
#include "tests/support/test_image.h"

#include <algorithm>

#include "image/image_util.h"
#include "tests/support/sanitizers.h"

namespace qf::test {
namespace {

constexpr uint8_t kGuard = 0x5A;
/// Before and after each plane. The address sanitizer has better guards of its own.
constexpr int kGuardBytes = kAddressSanitizer ? 0 : 128;

/// The bytes of a plane that hold samples.
Plane<const uint8_t> bytesOf(const Image& image, int index) {
  const PlaneLayout layout = layoutOf(image.format).planes[index];
  const int rowBytes = static_cast<int>(layout.rowBytes(image.width));
  // A plane with no bytes per row gets no rows either, so loops over it do nothing.
  return planeOf<const uint8_t>(image, index, rowBytes,
                                rowBytes > 0 ? layout.rows(image.height) : 0);
}

}  // namespace

TestImage::TestImage(int imageWidth, int imageHeight, ImageFormat imageFormat, int padding)
    : Image{imageWidth, imageHeight, imageFormat, 1, {}, {}, nullptr}, padding_(padding) {
  for (int k = 0; k < planeCount(); ++k) {
    // The plane pointers and pitches are still unset here; only the view's dimensions are used.
    rowBytes_[k] = bytesOf(*this, k).width;
    rows_[k] = bytesOf(*this, k).height;
    pitch[k] = rowBytes_[k] + padding;
    // The last row has no padding, so a write past its end leaves the plane at once. Four rows of
    // 10 bytes with padding 6 take 4 * 16 - 6 = 58 bytes. An empty plane still gets one byte, and
    // so a valid address.
    const size_t size = rows_[k] > 0 ? size_t{1} * pitch[k] * rows_[k] - padding : 1;
    buffers_[k].assign(size + 2 * kGuardBytes, kGuard);
    plane[k] = buffers_[k].data() + kGuardBytes;
    for (int y = 0; y < rows_[k]; ++y) std::fill_n(&at(0, y, k), rowBytes_[k], kFill);
  }
}

TestImage::TestImage(const TestImage& other)
    : TestImage(other.width, other.height, other.format, other.padding_) {
  // Only samples are copied, so a stray write in `other` is not carried into the copy.
  for (int k = 0; k < planeCount(); ++k) copyPlane(samples<uint8_t>(k), bytesOf(other, k));
}

TestImage::~TestImage() {
  for (size_t k = 0; k < buffers_.size(); ++k) {
    std::vector<uint8_t>& buffer = buffers_[k];
    for (int y = 0; y < rows_[k]; ++y) {
      // The offset comes from the layout recorded at construction, so a test may change the public
      // `plane` and `pitch` without upsetting this check.
      std::fill_n(&buffer[kGuardBytes + y * (rowBytes_[k] + padding_)], rowBytes_[k], kGuard);
    }
    const auto stray =
        std::find_if(buffer.begin(), buffer.end(), [](uint8_t b) { return b != kGuard; });
    // The position counts from the first sample, so a write just before the plane shows as byte
    // -1.
    EXPECT_TRUE(stray == buffer.end())
        << "a write outside the samples, at byte " << stray - buffer.begin() - kGuardBytes
        << " of plane " << k << " of " << width << " x " << height << " "
        << Image_getImageFormatStr(format);
  }
}

// A positive `max` writes 16-bit samples from 0 to `max`, both included. All planes draw on the
// same generator, which moves on with each call.
TestImage TestImage::random(int width, int height, ImageFormat format, Random& random, int max) {
  TestImage image(width, height, format);
  for (int k = 0; k < image.planeCount(); ++k) {
    if (max > 0) {
      image.generate<uint16_t>([&](int, int) { return random.between(0, max); }, k);
    } else {
      image.generate([&](int, int) { return random.next(); }, k);
    }
  }
  return image;
}

int TestImage::planeCount() const { return layoutOf(format).planeCount(); }

testing::AssertionResult sameImages(const Image& actual, const Image& expected) {
  const auto describe = [](const Image& image) {
    return std::to_string(image.width) + " x " + std::to_string(image.height) + " " +
           Image_getImageFormatStr(image.format);
  };
  // This has to come first: the loops below apply the row count and width of `actual` to both
  // images.
  if (!haveSameSize(actual, expected) || actual.format != expected.format) {
    return testing::AssertionFailure() << describe(actual) << " is not " << describe(expected);
  }
  for (int k = 0; k < layoutOf(actual.format).planeCount(); ++k) {
    const Plane<const uint8_t> a = bytesOf(actual, k);
    const Plane<const uint8_t> b = bytesOf(expected, k);
    for (int y = 0; y < a.height; ++y) {
      if (std::equal(a.row(y), a.row(y) + a.width, b.row(y))) continue;
      const auto [got, wanted] = std::mismatch(a.row(y), a.row(y) + a.width, b.row(y));
      return testing::AssertionFailure()
             << describe(actual) << ", plane " << k << ", row " << y << ", byte " << got - a.row(y)
             << ": " << int{*got} << " instead of " << int{*wanted};
    }
  }
  return testing::AssertionSuccess();
}

// Bytes are taken plane by plane and row by row, in memory order, and the product wraps at 32
// bits. Size and format are not mixed in.
uint32_t checksum(const Image& image) {
  uint32_t hash = 2166136261;  // FNV-1a
  for (int k = 0; k < layoutOf(image.format).planeCount(); ++k) {
    const Plane<const uint8_t> bytes = bytesOf(image, k);
    for (int y = 0; y < bytes.height; ++y) {
      for (int x = 0; x < bytes.width; ++x) hash = (hash ^ bytes.row(y)[x]) * 16777619;
    }
  }
  return hash;
}

}  // namespace qf::test
