// Between packed 10-bit RGB and 16-bit planar YUV. The rows are plain loops in 32 bits, which
// compilers vectorise.
#include "image/image_util.h"
#include "image/ten_bit.h"
#include "kernels/plane.h"
#include "quietframe/image/rgb_to_yuv.h"
#include "quietframe/image/yuv_to_rgb.h"

using namespace qf;

namespace {

constexpr int kGrey = 32768;

/// One row of each plane.
struct PlaneRows {
  uint32_t* rgb;
  uint16_t* y;
  uint16_t* u;
  uint16_t* v;
  int width;
};

/// Q14 weights. The shift by 20 drops their fraction and six bits of depth, which the 32 rounds.
uint32_t decodePixel(int luma, int storedU, int storedV) {
  const int y = (luma + 32) * 16384;
  const int u = storedU - kGrey;
  const int v = storedV - kGrey;
  const auto field = [](int sum) { return std::clamp(sum >> 20, 0, kMax10Bit); };
  return packXbgr(field(y + 22970 * v), field(y - 11700 * v - 5638 * u), field(y + 29032 * u));
}

void decode444(PlaneRows rows) {
  for (int x = 0; x < rows.width; ++x) rows.rgb[x] = decodePixel(rows.y[x], rows.u[x], rows.v[x]);
}

void decode422(PlaneRows rows) {
  const auto decode = [=](int x, int pair) {
    rows.rgb[x] = decodePixel(rows.y[x], rows.u[pair], rows.v[pair]);
  };
  for (int pair = 0; pair < rows.width / 2; ++pair) {
    decode(2 * pair, pair);
    decode(2 * pair + 1, pair);
  }
  if (rows.width % 2 == 1) decode(rows.width - 1, rows.width / 2);
}

int weightedSum(uint32_t pixel, int red, int green, int blue) {
  const uint32_t word = pixel >> 2;
  return red * sampleOfWord(word, 2) + green * sampleOfWord(word, 1) + blue * sampleOfWord(word, 0);
}

/// Q15 weights. A shift by 9 drops their fraction and adds six bits of depth.
void encodeLuma(PlaneRows rows) {
  for (int x = 0; x < rows.width; ++x) {
    rows.y[x] = roundingShift<9>(weightedSum(rows.rgb[x], 9798, 19235, 3735));
  }
}

/// Sets chroma sample `index` to the mean of two pixels.
void encodeChroma(PlaneRows rows, int index, uint32_t left, uint32_t right) {
  const auto mean = [=](int red, int green, int blue) {
    return kGrey + roundingShift<10>(weightedSum(left, red, green, blue) +
                                     weightedSum(right, red, green, blue));
  };
  rows.u[index] = mean(-5529, -10855, 16384);
  rows.v[index] = mean(16384, -13720, -2664);
}

void encode444(PlaneRows rows) {
  encodeLuma(rows);
  for (int x = 0; x < rows.width; ++x) encodeChroma(rows, x, rows.rgb[x], rows.rgb[x]);
}

void encode422(PlaneRows rows) {
  encodeLuma(rows);
  for (int pair = 0; pair < rows.width / 2; ++pair) {
    encodeChroma(rows, pair, rows.rgb[2 * pair], rows.rgb[2 * pair + 1]);
  }
  if (rows.width % 2 == 1) {
    const uint32_t last = rows.rgb[rows.width - 1];
    encodeChroma(rows, rows.width / 2, last, last);
  }
}

/// `src` is one of the other two, and gives the size.
Status convertRows(const Image* rgb, const Image* yuv, const Image* src,
                   void (*convertRow)(PlaneRows)) {
  if (isEmpty(*src)) return RAV_OK;
  for (int y = 0; y < src->height; ++y) {
    convertRow({rowOf<uint32_t>(*rgb, 0, y), rowOf<uint16_t>(*yuv, 0, y),
                rowOf<uint16_t>(*yuv, 1, y), rowOf<uint16_t>(*yuv, 2, y), src->width});
  }
  return RAV_OK;
}

}  // namespace

RavStatus ImageYuv16b444Planar_toRgb10bPackedXbgr(Image* dst, const Image* src) {
  return convertRows(dst, src, src, decode444);
}

RavStatus ImageYuv16b422planar_toRgb10bPackedXbgr(Image* dst, const Image* src) {
  return convertRows(dst, src, src, decode422);
}

RavStatus ImageRgb10bPackedXbgr_toYuv16b444Planar(Image* dst, const Image* src) {
  return convertRows(src, dst, src, encode444);
}

RavStatus ImageRgb10bPackedXbgr_toYuv16b422Planar(Image* dst, const Image* src) {
  return convertRows(src, dst, src, encode422);
}
