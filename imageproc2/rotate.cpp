// The eight orientations. A vertical flip is a negative pitch, so a plane is only ever copied,
// mirrored or transposed.
#include <array>
#include <bit>

#include "foundation/concurrent/pel_kernel.h"
#include "imageproc2/planes.h"
#include "kernels/simd.h"

using namespace qf;

namespace {

constexpr int kOrientations = 8;
/// The rows of an item, and the side of the tiles that keep a transposition in the cache.
constexpr int kTileSide = 64;

struct Transform {
  bool transposes;
  bool mirrorsX;  ///< Reads the source from right to left.
  bool mirrorsY;  ///< Reads it from the bottom up.
};

/// What makes each orientation of the upright picture.
constexpr Transform kTransforms[kOrientations] = {
    {false, false, false}, {false, true, false}, {false, true, true}, {false, false, true},
    {true, false, false},  {true, true, false},  {true, true, true},  {true, false, true}};

/// Undoes the source's orientation, then applies the destination's.
constexpr Transform between(Transform dst, Transform src) {
  const bool x = dst.mirrorsX != src.mirrorsX;
  const bool y = dst.mirrorsY != src.mirrorsY;
  return {dst.transposes != src.transposes, src.transposes ? y : x, src.transposes ? x : y};
}

template <class Sample>
Plane<Sample> upsideDown(Plane<Sample> plane) {
  return {plane.row(plane.height - 1), plane.width, plane.height, -plane.pitch};
}

/// A vector of pixels of `kBytes` bytes. Those of three bytes take one vector for each byte.
template <int kBytes, class D8>
struct Pixels {
  static constexpr int kParts = kBytes == 3 ? 3 : 1;
  static constexpr int kLaneBytes = kBytes / kParts;
  using D = hn::Repartition<hwy::UnsignedFromSize<kLaneBytes>, D8>;
  static constexpr int kCount = kLanes<D>;

  hn::Vec<D> parts[kParts];

  HWY_INLINE void load(const uint8_t* from) {
    if constexpr (kParts == 3) {
      hn::LoadInterleaved3(D8(), from, parts[0], parts[1], parts[2]);
    } else {
      parts[0] = hn::BitCast(D(), hn::LoadU(D8(), from));
    }
  }

  HWY_INLINE void store(uint8_t* to) const {
    if constexpr (kParts == 3) {
      hn::StoreInterleaved3(parts[0], parts[1], parts[2], D8(), to);
    } else {
      hn::StoreU(hn::BitCast(D8(), parts[0]), D8(), to);
    }
  }

  /// Reverses the 32-bit words, and then the lanes within each.
  HWY_INLINE void reverse() {
    const hn::Repartition<uint32_t, D8> words;
    const auto inBlock = hn::And(hn::Iota(D8(), 0), hn::Set(D8(), 15));
    const auto order = hn::Xor(inBlock, hn::Set(D8(), 4 - kLaneBytes));
    for (auto& part : parts) {
      const auto bytes = hn::BitCast(D8(), hn::Reverse(words, hn::BitCast(words, part)));
      part = hn::BitCast(D(), hn::TableLookupBytes(bytes, order));
    }
  }
};

template <int kBytes>
void mirrorRow(uint8_t* dst, const uint8_t* src, int width) {
  using Vector = Pixels<kBytes, Full<uint8_t>>;
  int x = 0;
  for (; x <= width - Vector::kCount; x += Vector::kCount) {
    Vector pixels;
    pixels.load(src + (width - Vector::kCount - x) * kBytes);
    pixels.reverse();
    pixels.store(dst + x * kBytes);
  }
  for (; x < width; ++x) std::memcpy(dst + x * kBytes, src + (width - 1 - x) * kBytes, kBytes);
}

template <int kBytes>
using SquareRow = Pixels<kBytes, hn::Full128<uint8_t>>;

/// Each round interleaves the upper half of the rows with the lower half.
template <int kBytes>
HWY_INLINE void transposeSquare(Plane<uint8_t> dst, Plane<const uint8_t> src) {
  using Row = SquareRow<kBytes>;
  constexpr int kSide = Row::kCount;
  const typename Row::D d;
  std::array<Row, kSide> rows;
  for (int y = 0; y < kSide; ++y) rows[y].load(src.row(y));
  for (int part = 0; part < Row::kParts; ++part) {
    for (int round = 0; round < std::countr_zero(unsigned{kSide}); ++round) {
      hn::Vec<decltype(d)> mixed[kSide];
      for (int y = 0; y < kSide / 2; ++y) {
        const auto upper = rows[y].parts[part];
        const auto lower = rows[y + kSide / 2].parts[part];
        mixed[2 * y] = hn::InterleaveLower(d, upper, lower);
        mixed[2 * y + 1] = hn::InterleaveUpper(d, upper, lower);
      }
      for (int y = 0; y < kSide; ++y) rows[y].parts[part] = mixed[y];
    }
  }
  for (int y = 0; y < kSide; ++y) rows[y].store(dst.row(y));
}

/// Fills a few rows of the destination at a time, so that its cache lines are written whole.
template <int kBytes>
void transposeRows(Plane<uint8_t> dst, Plane<const uint8_t> src, Rows rows) {
  constexpr int kSide = SquareRow<kBytes>::kCount;
  for (int left = 0; left < src.width; left += kSide) {
    const int width = std::min(kSide, src.width - left);
    for (int top = rows.first; top < rows.last; top += kSide) {
      const int height = std::min(kSide, rows.last - top);
      const auto from = src.crop(left, top, width, height, kBytes);
      const auto to = dst.crop(top, left, height, width, kBytes);
      if (width == kSide && height == kSide) {
        transposeSquare<kBytes>(to, from);
        continue;
      }
      for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
          std::memcpy(to.row(x) + y * kBytes, from.row(y) + x * kBytes, kBytes);
        }
      }
    }
  }
}

struct PlaneJob {
  Plane<uint8_t> dst;
  Plane<const uint8_t> src;
  Transform transform;
};

template <int kBytes>
Status turnTileRow(void* argument, int32_t item, const PelWorkerContext* /*context*/) {
  const auto [dst, stored, transform] = *static_cast<const PlaneJob*>(argument);
  const Plane<const uint8_t> src = transform.mirrorsY ? upsideDown(stored) : stored;
  const int top = item * kTileSide;
  const Rows rows{top, top + std::min(kTileSide, src.height - top)};
  if (transform.transposes) {
    transposeRows<kBytes>(transform.mirrorsX ? upsideDown(dst) : dst, src, rows);
  } else if (transform.mirrorsX) {
    for (const int y : rows) mirrorRow<kBytes>(dst.row(y), src.row(y), src.width);
  } else {
    for (const int y : rows) std::copy_n(src.row(y), src.width * kBytes, dst.row(y));
  }
  return RAV_OK;
}

/// By the bytes of a pixel, less one.
constexpr const PelKernel* kKernels[] = {&kPelKernel<turnTileRow<1>>, &kPelKernel<turnTileRow<2>>,
                                         &kPelKernel<turnTileRow<3>>, &kPelKernel<turnTileRow<4>>};

bool canTurn(ImageFormat format) {
  return isBetween(format, RAV_FORMAT_RGB565, RAV_FORMAT_ARGB8888) ||
         isBetween(format, RAV_FORMAT_YVU420_SEMIPLANAR, RAV_FORMAT_YUV444_PLANAR) ||
         isAnyOf(format, RAV_FORMAT_YUV420_PLANAR, RAV_FORMAT_YUV420_SEMIPLANAR, RAV_FORMAT_UINT8,
                 RAV_FORMAT_INT32, RAV_FORMAT_HSV, RAV_FORMAT_UINT16, RAV_FORMAT_FLOAT,
                 RAV_FORMAT_UINT88, RAV_FORMAT_INT16);
}

bool shareAPlane(const Image& a, const Image& b) {
  for (int index = 0; index < layoutOf(a.format).planeCount(); ++index) {
    if (a.plane[index] == b.plane[index]) return true;
  }
  return false;
}

/// Queues all planes before it waits, so that they run side by side.
Status turnPlanes(Pel* pel, const Image& dst, const Image& src, Transform transform) {
  PlaneJob jobs[kMaxPlanes];
  PelEvent events[kMaxPlanes] = {};
  int queued = 0;
  Status status = forEachPlane(dst, src, [&](const Image& to, const Image& from, int index) {
    if (isEmpty(from)) return RAV_OK;
    jobs[index] = {planeOf<uint8_t>(to), planeOf<const uint8_t>(from), transform};
    const PelKernel* const kernel = kKernels[layoutOf(from.format).planes[0].groupBytes - 1];
    const int items = (from.height - 1) / kTileSide + 1;
    RETURN_IF_FAILED(
        Pel_enqueueKernel(pel, kernel, &jobs[index], items, 0, nullptr, &events[queued]));
    ++queued;
    return RAV_OK;
  });

  // Also after a failure: what has been queued still reads `jobs`.
  const auto keepFirst = [&](Status next) { status = status != RAV_OK ? status : next; };
  for (int i = 0; i < queued; ++i) keepFirst(Pel_waitForEvents(pel, 1, &events[i]));
  for (int i = 0; i < queued; ++i) keepFirst(Pel_releaseEvent(pel, events[i]));
  return status;
}

}  // namespace

RavStatus ImageProc2_rotateImageEx(ImageProc2* proc, Image* dst, const Image* src,
                                   int32_t dstOrientation, int32_t srcOrientation) {
  const auto isOrientation = [](int value) { return value >= 1 && value <= kOrientations; };
  if (!proc || !dst || !src || !isOrientation(dstOrientation) || !isOrientation(srcOrientation)) {
    return RAV_INVALID_ARGUMENT;
  }
  const Transform transform =
      between(kTransforms[dstOrientation - 1], kTransforms[srcOrientation - 1]);
  const bool fits = transform.transposes ? dst->width == src->height && dst->height == src->width
                                         : haveSameSize(*dst, *src);
  if (dst->format != src->format || !fits || !canTurn(src->format) || shareAPlane(*dst, *src)) {
    return RAV_UNSUPPORTED;
  }
  return turnPlanes(proc->pel, *dst, *src, transform);
}
