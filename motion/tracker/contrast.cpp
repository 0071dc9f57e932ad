/*
 * Evens out the brightness of 8-bit images in two ways, both centred on mid grey and clamped to a
 * byte. TrackerUtil_normalizeImage measures the mean and deviation of the whole image, turns them
 * into a table with one entry for each grey value, and maps the pixels through it.
 * ImageUint8_calcLocalY subtracts from each pixel the mean of the 5x5 window around it, working
 * along each row in strips. The first needs only the pixel itself and can run in place, while the
 * second needs untouched neighbours and so copies a source that shares the destination's pixels.
 */
#include "motion/tracker/contrast.h"

#include "foundation/memory/allocate.h"
#include "image/image_util.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/motion/tracker_util.h"

namespace qf {
namespace {

constexpr int kMidGrey = 128;

bool isGrey(const Image* image) {
  return image && image->format == RAV_FORMAT_UINT8 &&
         planeHolds(*image, 0, image->width, image->height);
}

// The local mean

constexpr int kRadius = 2;
// The side cannot be changed alone: windowSum spells out five columns, and kOneIn25 is the
// reciprocal of 5 * 5.
constexpr int kSide = 2 * kRadius + 1;
constexpr int kStripWidth = 256;

/// Row `y` from column `x0` on, for `count` pixels of at most kStripWidth.
void removeLocalMean(uint8_t* to, Plane<const uint8_t> src, int y, int x0, int count) {
  const int top = std::max(y - kRadius, 0), bottom = std::min(y + kRadius + 1, src.height);
  const int left = std::max(x0 - kRadius, 0), right = std::min(x0 + count + kRadius, src.width);
  // Sixteen bits are enough, as a whole window adds up to at most 25 * 255 = 6375. Columns outside
  // the image stay zero, so windowSum needs no test at the edges.
  uint16_t columnSums[kStripWidth + 2 * kRadius] = {};  // From column x0 - kRadius on.
  for (int v = top; v < bottom; ++v) {
    const uint8_t* const from = src.row(v);
    for (int u = left; u < right; ++u) columnSums[u - x0 + kRadius] += from[u];
  }

  const uint8_t* const centre = src.row(y) + x0;
  const auto windowSum = [&](int i) {
    const uint16_t* const sums = columnSums + i;
    return static_cast<uint16_t>(sums[0] + sums[1] + sums[2] + sums[3] + sums[4]);
  };
  const auto store = [&](int i, int mean) {
    to[i] = static_cast<uint8_t>(std::clamp(centre[i] - mean + kMidGrey, 0, 255));
  };
  const auto storeClipped = [&](int i) {
    // Only pixels inside the image count: in the top left corner of a large image the window holds
    // 3 * 3 = 9 of them.
    const int columns = std::min(x0 + i + kRadius + 1, src.width) - std::max(x0 + i - kRadius, 0);
    store(i, windowSum(i) / (columns * (bottom - top)));
  };

  // 65536 / 25 is 2621.44, so the mean can come out one too low: a window full of 255 gives 6375 *
  // 2621 >> 16 = 254, and the pixel becomes 129, where the true division in storeClipped gives
  // 128.
  constexpr int kOneIn25 = 2621;  // Q16, truncated.
  const int firstWhole = bottom - top < kSide ? count : std::clamp(kRadius - x0, 0, count);
  // At width 300 the strip from column 256 has 44 pixels, and the first 42 have a whole window.
  // The lower bound keeps the three loops from overlapping in a narrow image.
  const int lastWhole = std::clamp(src.width - kRadius - x0, firstWhole, count);
  for (int i = 0; i < firstWhole; ++i) storeClipped(i);
  for (int i = firstWhole; i < lastWhole; ++i) store(i, windowSum(i) * kOneIn25 >> 16);
  for (int i = lastWhole; i < count; ++i) storeClipped(i);
}

}  // namespace

Tone measureTone(Plane<const uint8_t> image) {
  constexpr int64_t kRowWiseFrom = 32768;  // Pixels.
  const int64_t pixels = int64_t{image.width} * image.height;
  // From this size on, each row is reduced to its truncated mean before the rows are added, and
  // `terms` is then the height. The result can differ slightly from one division at the end.
  const uint32_t rowDivisor = pixels >= kRowWiseFrom ? image.width : 1;
  // 65536 * 255 * 255 is 4261478400, just below 2^32.
  constexpr int kRun = 1 << 16;  // Whose squares still add up in 32 bits.

  uint64_t sum = 0, squares = 0;
  for (int y = 0; y < image.height; ++y) {
    uint64_t rowSum = 0, rowSquares = 0;
    for (std::span rest(image.row(y), image.width); !rest.empty();) {
      const auto run = rest.first(std::min<size_t>(rest.size(), kRun));
      uint32_t runSum = 0, runSquares = 0;
      for (const uint8_t sample : run) {
        runSum += sample;
        runSquares += static_cast<uint16_t>(sample * sample);
      }
      rowSum += runSum;
      rowSquares += runSquares;
      rest = rest.subspan(run.size());
    }
    sum += rowSum / rowDivisor;
    squares += rowSquares / rowDivisor;
  }
  const uint64_t terms = pixels / rowDivisor;
  const auto mean = static_cast<int32_t>(sum / terms);
  // The floor of 1 is for flat images, because makeToneTable divides by the deviation.
  return {mean, std::max(isqrt(static_cast<int32_t>(squares / terms) - mean * mean), 1)};
}

void makeToneTable(ToneTable table, Tone tone) {
  // A deviation of 32 gives 16384 / 32 * 128 = 65536, a gain of 2. The largest gain, at deviation
  // 1, is 2097152, and 255 times that still fits in 32 bits.
  const int32_t gain = kQ15One / 2 / tone.deviation * 128;  // Q15.
  for (int value = 0; value < kToneTableSize; ++value) {
    table[value] = std::clamp((gain * (value - tone.mean) >> 15) + kMidGrey, 0, 255);
  }
}

void applyToneTable(Plane<uint8_t> dst, Plane<const uint8_t> src, const int32_t* table) {
  for (int y = 0; y < dst.height; ++y) {
    const uint8_t* const from = src.row(y);
    uint8_t* const to = dst.row(y);
    for (int x = 0; x < dst.width; ++x) to[x] = static_cast<uint8_t>(table[from[x]]);
  }
}

}  // namespace qf

using namespace qf;

RavStatus TrackerUtil_normalizeImage(Image* dst, const Image* src, int32_t* mean,
                                     int32_t* deviation, int32_t minDeviation,
                                     ParallelExecutor* /*executor*/) {
  if (!dst || !isGrey(src) || isEmpty(*src)) return RAV_INVALID_ARGUMENT;
  if (dst != src) {
    RETURN_IF_FAILED(Image_init(dst, src->width, src->height, nullptr, RAV_FORMAT_UINT8));
  }
  ScopedBuffer<int32_t> table(src->env);
  RETURN_IF_FAILED(table.allocate(kToneTableSize));

  const auto samples = planeOf<const uint8_t>(*src);
  Tone tone = measureTone(samples);
  // Limits how far a nearly flat image is stretched: at deviation 2 the gain would be 32, but a
  // minimum of 16 holds it to 4. The raised value is also the one reported to the caller.
  tone.deviation = std::max(tone.deviation, minDeviation);
  makeToneTable(ToneTable(table.span()), tone);
  applyToneTable(planeOf<uint8_t>(*dst), samples, table.data());
  if (mean) *mean = tone.mean;
  if (deviation) *deviation = tone.deviation;
  return RAV_OK;
}

RavStatus ImageUint8_calcLocalY(Image* dst, const Image* src) {
  if (dst && src && isEmpty(*src)) return RAV_OK;
  if (!isGrey(dst) || !isGrey(src) || !haveSameSize(*dst, *src)) return RAV_INVALID_ARGUMENT;
  ScopedImage copy(src->env);
  // The pixels are compared, not the descriptors, since two Image objects can share a plane.
  // Without the copy, later windows would take in pixels that were already replaced.
  if (dst->plane[0] == src->plane[0]) {
    RETURN_IF_FAILED(Image_copy(&copy, src));
    src = &copy;
  }
  const auto from = planeOf<const uint8_t>(*src);
  const auto to = planeOf<uint8_t>(*dst);
  for (int y = 0; y < to.height; ++y) {
    for (int x = 0; x < to.width; x += kStripWidth) {
      removeLocalMean(to.row(y) + x, from, y, x, std::min(kStripWidth, to.width - x));
    }
  }
  return RAV_OK;
}
