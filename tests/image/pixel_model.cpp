/*
 * Works out from a format's name and number where each channel of a pixel lies, as a plane, a row
 * and a bit range, and reads or writes that range. Both reading and writing go through locate,
 * which hands names beginning with Y to locateYuv, so a layout is described once for both
 * directions. noiseImage supplies random content to go with it.
 */
#include "tests/image/pixel_model.h"

#include <numeric>

namespace qf::test {
namespace {

bool has(const std::string& name, const char* word) { return name.find(word) != std::string::npos; }

}  // namespace

// `order_` is what follows the last underscore, such as SEMIPLANAR; a name without one is kept
// whole, because npos + 1 is 0. The image is held by reference and must outlive the model.
PixelModel::PixelModel(const Image& image)
    : image_(image),
      name_(Image_getImageFormatStr(image.format)),
      order_(name_.substr(name_.rfind('_') + 1)) {}

PixelModel::Field PixelModel::locateYuv(int x, int y, int channel) const {
  const auto packed = [](int plane, int row, int sample) {
    return Field{plane, row, sample / 3 * 32 + sample % 3 * 10, 10};
  };
  const bool rightLuma = channel == 0 && x % 2 == 1;
  // The second Y of a pair is the last in the name: in YUYV, x = 3 gives position 2 in the group
  // at byte 4, so byte 6.
  const int position =
      static_cast<int>(rightLuma ? order_.rfind('Y') : order_.find("YUV"[channel]));
  if (kYuv444.holds(image_.format)) return {0, y, 8 * (3 * x + position), 8};
  if (kYuv422.holds(image_.format)) return {0, y, 8 * (x / 2 * 4 + position), 8};
  if (has(name_, "LE_422")) return packed(0, y, x / 2 * 4 + position);

  const int bits = name_[3] == '1' ? 16 : 8;
  int plane = channel;
  if (channel > 0) {
    if (!has(name_, "444")) x /= 2;
    if (has(name_, "420")) y /= 2;
    if (order_ != "PLANAR") {
      // A name starting with YU puts U first in each pair, one with YV puts V first. In
      // YUV420_SEMIPLANAR, V of x = 5 is at 2 * 2 + 1 = 5 in plane 1.
      x = 2 * x + (name_[1] == "YUV"[channel] ? 0 : 1);
      plane = 1;
    }
  }
  return order_ == "420S" ? packed(plane, y, x) : Field{plane, y, bits * x, bits};
}

PixelModel::Field PixelModel::locate(int x, int y, int channel) const {
  if (name_[0] == 'Y') return locateYuv(x, y, channel);
  const int position = static_cast<int>(order_.find("RGB"[channel]));
  switch (image_.format) {
    case RAV_FORMAT_RGB565:
      return {0, y, 16 * x + Pixel{11, 5, 0}[channel], channel == 1 ? 6 : 5};
    case RAV_FORMAT_RGB888:
    case RAV_FORMAT_BGR888:
      return {0, y, 8 * (3 * x + position), 8};
    case RAV_FORMAT_RGB161616:
      return {0, y, 16 * (3 * x + position), 16};
    case RAV_FORMAT_RGB10B_PACKED_LE_XBGR:
      return {0, y, 32 * x + 22 - 10 * channel, 10};
    default:
      break;
  }
  if (kUint8888.holds(image_.format)) return {0, y, 8 * (4 * x + position), 8};
  if (has(name_, "M8L2")) return {0, y, 8 * (x / 4 * 5 + x % 4), 8};
  const int bits = has(name_, "8") ? 8 : 16;
  return {0, y, bits * x, bits};
}

Pixel PixelModel::at(int x, int y) const {
  Pixel pixel{};
  for (int channel = 0; channel < 3; ++channel) {
    const auto [plane, row, bit, bits] = locate(x, y, channel);
    uint32_t word = 0;
    // Copies just the bytes the field touches, so the last sample of a row does not cause a read
    // beyond it. Ten bits from bit 42 start 2 bits into byte 5 and span (2 + 10 + 7) / 8 = 2
    // bytes.
    std::memcpy(&word, rowOf<uint8_t>(image_, plane, row) + bit / 8, (bit % 8 + bits + 7) / 8);
    pixel[channel] = static_cast<int>(word >> bit % 8) & ((1 << bits) - 1);
  }
  return pixel;
}

void PixelModel::set(int x, int y, int channel, int value) const {
  const auto [plane, row, bit, bits] = locate(x, y, channel);
  uint8_t* const address = rowOf<uint8_t>(image_, plane, row) + bit / 8;
  const int bytes = (bit % 8 + bits + 7) / 8;
  const uint32_t mask = ((1u << bits) - 1) << bit % 8;
  uint32_t word = 0;
  std::memcpy(&word, address, bytes);
  // Neighbouring fields can share these bytes, so their bits are kept.
  word = (word & ~mask) | (static_cast<uint32_t>(value) << bit % 8 & mask);
  std::memcpy(address, &word, bytes);
}

void PixelModel::set(int x, int y, const Pixel& pixel) const {
  for (int channel = 0; channel < 3; ++channel) set(x, y, channel, pixel[channel]);
  if (kUint8888.holds(image_.format)) rowOf<uint8_t>(image_, 0, y)[4 * x + order_.find('A')] = 255;
}

std::vector<ImageFormat> FormatRange::all() const {
  std::vector<ImageFormat> formats(last - first + 1);
  std::iota(formats.begin(), formats.end(), first);
  return formats;
}

TestImage noiseImage(Size size, ImageFormat format, Random& random) {
  const std::string name = Image_getImageFormatStr(format);
  const bool tenBits = has(name, "10B4") || has(name, "10_UN");
  // Packed 10-bit names match none of these patterns and fall to 255, which fills their words with
  // random bytes.
  const int max = tenBits ? 1023 : has(name, "12_UN") ? 4095 : has(name, "16") ? 65535 : 255;
  const auto sample = [&](int, int) {
    // Draws go an eighth beyond the range on both sides before clamping, so the end values, where
    // rounding has to saturate, come up often.
    return std::clamp(random.between(-max / 8, max + max / 8), 0, max);
  };
  TestImage image(size.width, size.height, format);
  for (int k = 0; k < image.planeCount(); ++k) {
    if (max > 255) {
      image.generate<uint16_t>(sample, k);
    } else {
      image.generate(sample, k);
    }
  }
  return image;
}

}  // namespace qf::test
