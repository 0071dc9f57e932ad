#include "imageproc2/line_sampler.h"
#include "imageproc2/planes.h"
#include "quietframe/motion/tracker_util.h"

using namespace qf;

namespace {

// Saturated corners may lie 2^32 apart.
using Block = BasicWarpBlock<int64_t>;

/// Blocks are mapped this many at a time, and their rows then written from left to right.
constexpr int kBlocksPerStretch = 32;
constexpr int kStretchWidth = kBlocksPerStretch * kWarpBlockSide;

/// Blends with the fraction of `position`, rounded to Q7.
constexpr int lerpQ7(int a, int b, int64_t position) {
  const int weight = roundingShift<8>(static_cast<int>(position & (kQ15One - 1)));
  return a + roundingShift<7>((b - a) * weight);
}

/// The rule that every sample follows: 0 outside, and no interpolation on the last row or column.
template <int kChannels, class Sample>
void samplePixel(Sample* dst, const Plane<const Sample>& src, WidePoint p) {
  const int64_t x = p.x >> 15;
  const int64_t y = p.y >> 15;
  if (x < 0 || y < 0 || x >= src.width || y >= src.height) {
    std::fill_n(dst, kChannels, 0);
    return;
  }
  const Sample* const top = src.row(static_cast<int>(y)) + x * kChannels;
  if (x == src.width - 1 || y == src.height - 1) {
    std::copy_n(top, kChannels, dst);
    return;
  }
  const Sample* const bottom = src.row(static_cast<int>(y) + 1) + x * kChannels;
  for (int c = 0; c < kChannels; ++c) {
    dst[c] = static_cast<Sample>(lerpQ7(lerpQ7(top[c], top[c + kChannels], p.x),
                                        lerpQ7(bottom[c], bottom[c + kChannels], p.x), p.y));
  }
}

template <class Sample, int kChannels>
class Warp {
 public:
  Warp(Plane<Sample> dst, Plane<const Sample> src, ChannelCount<kChannels>, const double* matrix)
      : dst_(dst), src_(src), sampler_(src), matrix_(matrix) {}

  void renderBand(Rows band) const {
    Block blocks[kBlocksPerStretch];
    for (int top = band.first; top < band.last; top += kWarpBlockSide) {
      const int rows = std::min(kWarpBlockSide, band.last - top);
      for (int left = 0; left < dst_.width; left += kStretchWidth) {
        const int width = std::min(kStretchWidth, dst_.width - left);
        mapBlockRow(blocks, matrix_, left + width, dst_.height, top, left);
        renderStretch(dst_.crop(left, top, width, rows, kChannels), blocks);
      }
    }
  }

 private:
  void renderStretch(Plane<Sample> dst, const Block* blocks) const {
    const Sampler sampler = sampler_;
    uint32_t plainBlocks = 0;
    // A plain block's positions fit 32 bits, so its lines may be made there: they wrap to what
    // the wide ones narrow to.
    WarpBlock narrow[kBlocksPerStretch];
    for (int i = 0; i < dst.width / kWarpBlockSide; ++i) {
      // Positions are bilinear within a block, so its first and last rows bound all others.
      const bool plain = isPlain(blocks[i].line(0)) && isPlain(blocks[i].line(dst.height - 1));
      plainBlocks |= uint32_t{plain} << i;
      const Block& block = blocks[i];
      narrow[i] = {block.corner.narrowed<int32_t>(), block.right.narrowed<int32_t>(),
                   block.down.narrowed<int32_t>(), block.cross.narrowed<int32_t>()};
    }
    prefetchBelow(blocks, warpBlockCount(dst.width), dst.height);
    for (int y = 0; y < dst.height; ++y) {
      Sample* to = dst.row(y);
      for (int i = 0; i < warpBlockCount(dst.width); ++i, to += kWarpBlockSide * kChannels) {
        if (plainBlocks >> i & 1) {
          sampler.sample(to, narrow[i].line(y), kWarpBlockSide);
        } else {
          renderClipped(to, blocks[i].line(y),
                        std::min(kWarpBlockSide, dst.width - i * kWarpBlockSide));
        }
      }
    }
  }

  /// Asks for the source rows that the stretch below will read, taking them to lie as far below
  /// these as the stretch is high. The stretches go across the image before they go down, so that
  /// the processor does not find these rows in time by itself.
  void prefetchBelow(const Block* blocks, int count, int rows) const {
    const WideLine first = blocks[0].line(0);
    const WideLine last = blocks[count - 1].line(0);
    const int64_t top = (first.start.y >> 15) + rows;
    const int64_t left = std::max<int64_t>(first.start.x >> 15, 0);
    const int64_t right = std::min<int64_t>((last.at(kWarpBlockSide - 1).x >> 15) + 2, src_.width);
    if (top < 0 || top + rows + 1 >= src_.height || left >= right) return;
    constexpr int kLineSamples = kCacheLineBytes / sizeof(Sample);
    for (int64_t y = top; y <= top + rows + 1; ++y) {
      const Sample* const row = src_.row(static_cast<int>(y));
      for (int64_t x = left * kChannels; x < right * kChannels; x += kLineSamples) {
        __builtin_prefetch(row + x);
      }
    }
  }

  bool isPlain(WideLine line) const {
    return Sampler::follows(line.step) && sampler_.reaches(line.start) &&
           sampler_.reaches(line.at(kWarpBlockSide - 1));
  }

  /// What a line has in the interior is one run, so only its ends go pixel by pixel.
  HWY_NOINLINE void renderClipped(Sample* dst, WideLine line, int count) const {
    const bool follows = Sampler::follows(line.step);
    int begin = 0;
    int end = count;
    for (; begin < end && !(follows && sampler_.reaches(line.at(begin))); ++begin) {
      samplePixel<kChannels>(dst + begin * kChannels, src_, line.at(begin));
    }
    for (; begin < end && !sampler_.reaches(line.at(end - 1)); --end) {
      samplePixel<kChannels>(dst + (end - 1) * kChannels, src_, line.at(end - 1));
    }
    if (begin < end) {
      sampler_.sample(dst + begin * kChannels, line.from(begin).narrowed<int32_t>(), end - begin);
    }
  }

  using Sampler = LineSampler<Sample, kChannels>;

  Plane<Sample> dst_;
  Plane<const Sample> src_;
  Sampler sampler_;
  const double* matrix_;
};

}  // namespace

RavStatus ImageProc2_render(ImageProc2* proc, Image* dst, const Image* src, const double* matrix) {
  if (!proc || !dst || !src || !matrix || dst->format != src->format) return RAV_INVALID_ARGUMENT;
  if (!isSemiplanar8(dst->format) && !isSemiplanar10(dst->format) &&
      !isAnyOf(dst->format, RAV_FORMAT_UINT8, RAV_FORMAT_UINT16, RAV_FORMAT_UINT88)) {
    return RAV_UNSUPPORTED;
  }
  Mvec8Real motion{};
  std::copy_n(matrix, std::size(motion.m), motion.m);

  return forEachPlane(*dst, *src, [&](const Image& dstView, const Image& srcView, int index) {
    if (isEmpty(dstView)) return RAV_OK;
    if (index > 0) {
      const double scale = static_cast<double>(dstView.width) / dst->width;
      RETURN_IF_FAILED(TrackerUtil_similarTransform(&motion, &motion, nullptr, scale, 0));
    }
    // Blocks start where bands do, so this cut is part of the result.
    const Bands bands{dstView.height, proc->pel ? balancedBandCount(proc->pel, dstView.height) : 1,
                      evenSplit};
    return withTypedPlanes(dstView, srcView, [&](auto to, auto from, auto channels) {
      const Warp warp(to, from, channels, motion.m);
      return forEachBand(proc->pel, bands, [&](Rows rows) { warp.renderBand(rows); });
    });
  });
}
