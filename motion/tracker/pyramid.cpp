// From level 0 to a whole pyramid, whose coarsest level is prepared for the shift search.
#include <array>

#include "image/image_util.h"
#include "kernels/gauss.h"
#include "motion/tracker/contrast.h"
#include "motion/tracker/stages.h"
#include "quietframe/motion/tracker_util.h"

namespace qf {
namespace {

/// Gaussian taps that add up to exactly 1, indexed from -kRadius to kRadius.
template <int kRadius>
class Taps {
 public:
  // Dividing by the sum leaves a rounding error. So the outer taps are scaled first, with the
  // centre cleared, and the centre then takes whatever is missing from 1.
  explicit Taps(double sigma) {
    double sum = 0;
    for (int d = -kRadius; d <= kRadius; ++d) {
      sum += taps_[d + kRadius] = gaussianWeight(d, sigma);
    }
    taps_[kRadius] = 0;
    double others = 0;
    for (double& tap : taps_) others += tap /= sum;
    taps_[kRadius] = 1 - others;
  }

  /// Calls `body(dx, dy, weight)` for each tap of the square.
  template <class Body>
  void forEach(Body body) const {
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
      for (int dx = -kRadius; dx <= kRadius; ++dx) {
        body(dx, dy, taps_[dy + kRadius] * taps_[dx + kRadius]);
      }
    }
  }

 private:
  std::array<double, 2 * kRadius + 1> taps_{};
};

// Each output is the weighted mean of 9x9 finer pixels around (factor * x, factor * y). Columns
// are clamped to the image, so edge pixels repeat. The gain of 81 keeps fractions of a grey level
// in the integer result.
void smoothAndDecimate(Plane<int32_t> dst, Plane<const uint8_t> finer) {
  constexpr double kGain = 81;
  const Taps<4> taps(2);
  const int factor = finer.width / dst.width;
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      double sum = 0;
      taps.forEach([&](int dx, int dy, double weight) {
        const int column = std::clamp(factor * x + dx, 0, finer.width - 1);
        sum += weight * finer.clampedRow(factor * y + dy)[column];
      });
      dst.row(y)[x] = toInt32(0.5 + kGain * sum);
    }
  }
}

// Unlike the smoothing, this drops taps outside the image and divides by the weights that remain;
// the centre tap is among them at every pixel. `dst` must not share pixels with `src`, whose
// neighbours are still read after a pixel is written.
void subtractSurroundings(Plane<int32_t> dst, Plane<const int32_t> src) {
  const Taps<3> taps(1.5);
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      double sum = 0, weights = 0;
      taps.forEach([&](int dx, int dy, double weight) {
        if (x + dx < 0 || x + dx >= src.width || y + dy < 0 || y + dy >= src.height) return;
        sum += weight * src.row(y + dy)[x + dx];
        weights += weight;
      });
      dst.row(y)[x] = src.row(y)[x] - toInt32(sum / weights);
    }
  }
}

// Replaces the 8-bit samples of the coarsest level by 32-bit ones made from the next finer level,
// at the same size.
Status makeBandPass(Image& coarsest, const Image& finer) {
  ScopedImage smooth(coarsest.env);
  RETURN_IF_FAILED(smooth.init(coarsest.width, coarsest.height, RAV_FORMAT_INT32));
  RETURN_IF_FAILED(Image_init(&coarsest, smooth.width, smooth.height, nullptr, RAV_FORMAT_INT32));
  smoothAndDecimate(planeOf<int32_t>(smooth), planeOf<const uint8_t>(finer));
  subtractSurroundings(planeOf<int32_t>(coarsest), planeOf<const int32_t>(smooth));
  return RAV_OK;
}

// With tone mapping the pixels stay as they are: mean, deviation and table are kept in the tracker
// for the coarsest level and for following the points, and `normalize` is ignored.
Status prepareLevel0(Tracker& tracker, Image& image) {
  constexpr int kMinDeviation = 16;
  if (tracker.toneMapping) {
    const Tone tone = measureTone(planeOf<const uint8_t>(image));
    tracker.toneMean = tone.mean;
    tracker.toneDeviation = tone.deviation;
    makeToneTable(tracker.toneTable, tone);
    return RAV_OK;
  }
  if (!tracker.normalize) return RAV_OK;
  return TrackerUtil_normalizeImage(&image, &image, nullptr, nullptr, kMinDeviation,
                                    tracker.executor);
}

}  // namespace

Status Tracker_createMultiResoImages(Tracker& tracker, std::span<Image> levels) {
  if (!levels.front().plane[0]) return RAV_INVALID_STATE;
  Status status = prepareLevel0(tracker, levels.front());
  for (size_t level = 1; level < levels.size(); ++level) {
    status |=
        TrackerUtil_shrink2ForMvecDetect(&levels[level], &levels[level - 1], tracker.executor);
    // The next level would be made from this one, so nothing can follow a level without pixels.
    // Other errors are collected in `status` and the loop goes on.
    if (!levels[level].plane[0]) return status;
  }

  Image& coarsest = levels.back();
  if (tracker.toneMapping) {
    const auto samples = planeOf<uint8_t>(coarsest);
    applyToneTable(samples, samples, tracker.toneTable);
  }
  if (tracker.bandPassCoarsest) {
    // The band-pass reads the second coarsest level, so one level alone is not enough.
    if (levels.size() < 2) return status | RAV_INVALID_ARGUMENT;
    return status | makeBandPass(coarsest, levels[levels.size() - 2]);
  }
  if (tracker.globalSearch != 0) status |= ImageUint8_calcLocalY(&coarsest, &coarsest);
  return status;
}

}  // namespace qf
