/*
 * Converts between Bayer mosaics and interleaved three-byte pixels. Towards a mosaic, one sampling
 * loop keeps for each site the single source channel that the mosaic has there. Back from a
 * mosaic, one interpolation loop rebuilds three colours per pixel from its 3 x 3 neighbourhood and
 * passes them to a step its caller supplies: the identity for 8-bit mosaics, and black level, gain
 * and a colour matrix for wider ones. The interpolation loop relies on its callers for a fitting
 * format and a size of at least 2 x 2.
 */
#include "quietframe/image/bayer.h"

#include "foundation/memory/allocate.h"
#include "image/channels.h"
#include "image/image_util.h"
#include "kernels/plane.h"

using namespace qf;

namespace {

constexpr PixelOrder kRgbOrder = rgb888Order(RAV_FORMAT_RGB888);

template <class Sample>
Status sampleMosaic(Image* dst, const Image* src, PixelOrder order, int shift) {
  // The mosaic is taken from `dst->format`, so the caller must have set it before the call.
  const auto isTarget = sizeof(Sample) == 1 ? Image_isBayer8 : Image_isBayer16;
  if (!isTarget(dst->format)) return RAV_INVALID_ARGUMENT;
  // Sites are written in pairs, so an odd last column or row of the source is dropped: 7 x 5
  // becomes 6 x 4.
  RETURN_IF_FAILED(Image_init(dst, src->width & ~1, src->height & ~1, nullptr, dst->format));
  const Plane<Sample> sites = planeOf<Sample>(*dst);
  if (sites.empty()) return RAV_OK;
  const Mosaic mosaic(dst->format);
  for (int y = 0; y < sites.height; ++y) {
    // Colours repeat every two columns, so two pointers, each already at its channel, serve the
    // whole row. In row 0 of an RGGB mosaic with bytes in the order R, G, B, `left` starts at byte
    // 0 and `right` at byte 3 + 1 = 4, the green of pixel 1.
    const uint8_t* const left = rowOf<uint8_t>(*src, 0, y) + order[mosaic.colourAt(0, y)];
    const uint8_t* const right = rowOf<uint8_t>(*src, 0, y) + 3 + order[mosaic.colourAt(1, y)];
    Sample* const row = sites.row(y);
    for (int x = 0; x < sites.width; x += 2) {
      row[x] = static_cast<Sample>(left[3 * x] << shift);
      row[x + 1] = static_cast<Sample>(right[3 * x] << shift);
    }
  }
  return RAV_OK;
}

/// Red, green and blue.
using Colour = std::array<int, 3>;

// With a single column or row, `before` and `after` would return an index outside the image.
bool canDemosaic(const Image& src) { return src.width >= 2 && src.height >= 2; }

// The neighbours of a column or row, mirrored at the edges so that they keep their colour.
int before(int index) { return index > 0 ? index - 1 : 1; }
// In a row of 6, column 5 gets 4 as its right neighbour, which has the parity of the absent column
// 6.
int after(int index, int count) { return index + 1 < count ? index + 1 : index - 1; }

/// Writes `develop(colour)` of each pixel's interpolated colour. Only mosaics of more than eight
/// bits have their green sites smoothed.
template <class Sample, class Develop>
void demosaic(const Image& dst, const Image& src, Develop develop) {
  const Plane<const Sample> sites = planeOf<const Sample>(src);
  const Mosaic mosaic(src.format);
  for (int y = 0; y < sites.height; ++y) {
    const Sample* const above = sites.row(before(y));
    const Sample* const row = sites.row(y);
    const Sample* const below = sites.row(after(y, sites.height));
    uint8_t* const out = rowOf<uint8_t>(dst, 0, y);
    for (int x = 0; x < sites.width; ++x) {
      const int left = before(x);
      const int right = after(x, sites.width);
      const int own = row[x];
      const int beside = row[left] + row[right];
      const int upright = above[x] + below[x];
      const int diagonal = above[left] + above[right] + below[left] + below[right];

      Colour colour;  // As in a red row; in a blue one, red and blue change places.
      if (mosaic.isGreen(x, y)) {
        // The diagonal neighbours of a green site are green too. Half the weight stays on the
        // site: 100 among four 60s gives (400 + 240) / 8 = 80.
        const int green = sizeof(Sample) == 1 ? own : roundingShift<3>(4 * own + diagonal);
        colour = {roundingShift<1>(beside), green, roundingShift<1>(upright)};
      } else {
        colour = {own, roundingShift<2>(beside + upright), roundingShift<2>(diagonal)};
      }
      if (!mosaic.isRedRow(y)) std::swap(colour[Mosaic::kRed], colour[Mosaic::kBlue]);
      colour = develop(colour);
      for (int c = 0; c < 3; ++c) out[3 * x + c] = static_cast<uint8_t>(colour[c]);
    }
  }
}

constexpr ImageBayer16ConvParam kDefaultParam{{0, 0, 0},
                                              {kQ15One, kQ15One, kQ15One},
                                              {kQ15One, kQ15One, kQ15One},
                                              {kQ15One, 0, 0, 0, kQ15One, 0, 0, 0, kQ15One}};

int bitsOf(ImageFormat format) {
  if (Image_isBayer10Unpacked(format)) return 10;
  return Image_isBayer12Unpacked(format) ? 12 : 16;
}

/// Each sample value after black level and gain, on a scale of ten bits.
void fillLevels(std::span<int32_t> levels, int bits, int32_t blackLevel, int32_t gain) {
  // Far above white, and low enough for the matrix's sums to fit into 64 bits.
  constexpr int64_t kLimit = 1 << 30;
  // The black level is in Q15, like the gain. Entry 0 lies that far below black, and each later
  // entry one step higher; what is still negative is clamped to 0.
  int64_t aboveBlack = -(blackLevel >> 15);
  for (int32_t& level : levels) {
    // For 12 bits and a gain of one, the last entry is 4095 * 32768 >> 17 = 1023.
    const int64_t scaled = (gain * aboveBlack++) >> (15 + bits - 10);
    level = static_cast<int32_t>(std::clamp<int64_t>(scaled, 0, kLimit));
  }
}

}  // namespace

RavStatus ImageBayer16ConvParam_init(ImageBayer16ConvParam* param) {
  *param = kDefaultParam;
  return RAV_OK;
}

RavStatus ImageBayer16_toRgb888WithParam(Image* dst, const Image* src,
                                         const ImageBayer16ConvParam* param) {
  if (!Image_isBayerUnpacked(src->format) || !canDemosaic(*src)) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(Image_init(dst, src->width, src->height, nullptr, RAV_FORMAT_RGB888));
  const ImageBayer16ConvParam settings = param ? *param : kDefaultParam;
  const int bits = bitsOf(src->format);
  const int maxSample = (1 << bits) - 1;

  using Levels = ScopedBuffer<int32_t>;
  Levels levels[] = {Levels(dst->env), Levels(dst->env), Levels(dst->env)};
  for (int c = 0; c < 3; ++c) {
    // One entry for each possible sample, so gain and black level cost a lookup per channel in the
    // pixel loop.
    RETURN_IF_FAILED(levels[c].allocate(maxSample + 1));
    fillLevels(levels[c].span(), bits, settings.blackLevel[c], settings.gain[c]);
  }

  demosaic<uint16_t>(*dst, *src, [&](Colour colour) {
    // A 10-bit or 12-bit sample is stored in 16 bits and may exceed its range, so the index is
    // held to the table's last entry.
    for (int c = 0; c < 3; ++c) colour[c] = levels[c][std::min(colour[c], maxSample)];
    Colour mixed;
    for (int k = 0; k < 3; ++k) {
      int64_t sum = 0;
      for (int c = 0; c < 3; ++c) sum += int64_t{settings.matrix[3 * k + c]} * colour[c];
      mixed[k] = saturate<uint8_t>(sum >> 17);  // Q15, and ten bits to eight.
    }
    return mixed;
  });
  return RAV_OK;
}

RavStatus ImageBayer16_toRgb888(Image* dst, const Image* src) {
  return ImageBayer16_toRgb888WithParam(dst, src, nullptr);
}

RavStatus ImageBayer8_toRgb888(Image* dst, const Image* src) {
  if (!Image_isBayer8(src->format) || !canDemosaic(*src)) return RAV_INVALID_ARGUMENT;
  if (!haveSameSize(*dst, *src)) {
    RETURN_IF_FAILED(Image_init(dst, src->width, src->height, nullptr, RAV_FORMAT_RGB888));
  }
  demosaic<uint8_t>(*dst, *src, [](Colour colour) { return colour; });
  return RAV_OK;
}

RavStatus ImageRgb888_toBayer8(Image* dst, const Image* src) {
  return sampleMosaic<uint8_t>(dst, src, rgb888Order(src->format), 0);
}

RavStatus ImageYuv444Interleaved_toBayer8(Image* dst, const Image* src) {
  // The source bytes 0, 1 and 2 go to the red, green and blue sites, whatever they stand for.
  return sampleMosaic<uint8_t>(dst, src, kRgbOrder, 0);
}

RavStatus ImageRgb888_toBayer16(Image* dst, const Image* src) {
  // Without a shift, the wider samples keep the values 0 to 255.
  return sampleMosaic<uint16_t>(dst, src, rgb888Order(src->format), 0);
}

RavStatus Image_conv_Rgb888ToBayer16(Image* dst, const Image* src) {
  // Here samples are scaled up, so that 255 becomes 65280, and the source is read as R, G, B
  // whatever its format says.
  return sampleMosaic<uint16_t>(dst, src, kRgbOrder, 8);
}
