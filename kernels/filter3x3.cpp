/*
 * Runs a 3x3 rank filter over plane 0 of an image, band by band. The source format selects a
 * Layout from a table, which tells how to filter a row: directly, or through PackedLuma, which
 * pulls the luma out of packed pixels first. filter3x3 wraps that choice in one row writer. With a
 * separate destination, the writer reads the source rows themselves; in place, filterInPlace
 * supplies unfiltered rows with the help of scratch memory, because results overwrite rows that
 * their neighbours still need.
 */
#include "kernels/filter3x3.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory/allocate.h"
#include "kernels/band_neighbourhood.h"
#include "kernels/filter3x3_rows.h"
#include "kernels/plane.h"
#include "kernels/sample_type.h"
#include "kernels/simd.h"

namespace qf {
namespace {

/// Packed YUV whose pixels have kBytes bytes, with the luma in byte kLuma.
template <int kBytes, int kLuma>
class PackedLuma {
 public:
  /// Unpacks the luma strip by strip and filters it as a row of bytes. With `keepChroma`, `out`
  /// gets whole pixels with the chroma of the centre row; without, the luma alone.
  static void filterRow(RowFilter3x3 filterBytes, bool keepChroma, uint8_t* out,
                        const ThreeRows& rows, int width) {
    constexpr int kStrip = 512;
    HWY_ALIGN uint8_t above[kStrip], centre[kStrip], below[kStrip], filtered[kStrip];
    for (int done = 0; done < width;) {
      // The outer columns of a strip are only neighbours, unless the row ends there too.
      const int first = std::max(done - 1, 0);
      const int count = std::min(kStrip, width - first);
      // A strip that stops short of the row's end leaves its last column to the next one, as the
      // right neighbour is missing here. A width of 1000 gives a first strip of columns 0 to 511
      // that writes 0 to 510, then one of columns 510 to 999 that writes 511 to 999.
      const int end = first + count == width ? width : first + count - 1;
      unpack(above, rows.above + first * kBytes, count);
      unpack(centre, rows.centre + first * kBytes, count);
      unpack(below, rows.below + first * kBytes, count);
      filterBytes(filtered, {above, centre, below}, count);
      // Skips the column that was loaded only as a left neighbour; in the first strip there is
      // none.
      const uint8_t* const luma = filtered + (done - first);
      if (keepChroma) {
        repack(out + done * kBytes, rows.centre + done * kBytes, luma, end - done);
      } else {
        std::memcpy(out + done, luma, end - done);
      }
      done = end;
    }
  }

 private:
  using D = Full<uint8_t>;
  using Channels = hn::Vec<D>[kBytes];

  // `kBytes` must be 2 or 3; just one of the branches is compiled.
  template <class Step>
  static HWY_INLINE void load(Step step, const uint8_t* pixels, Channels& v) {
    if constexpr (kBytes == 2) step.loadInterleaved(D(), pixels, v[0], v[1]);
    if constexpr (kBytes == 3) step.loadInterleaved(D(), pixels, v[0], v[1], v[2]);
  }

  static HWY_NOINLINE void unpack(uint8_t* luma, const uint8_t* pixels, int count) {
    coverWithVectors(D(), 0, count, [=](int x, auto step) QF_INLINE_LAMBDA {
      Channels v;
      load(step, pixels + x * kBytes, v);
      step.store(v[kLuma], D(), luma + x);
    });
  }

  // Loads whole pixels, replaces the luma channel alone and stores them again, so the chroma bytes
  // pass through unchanged.
  static void repack(uint8_t* out, const uint8_t* pixels, const uint8_t* luma, int count) {
    coverWithVectors(D(), 0, count, [=](int x, auto step) QF_INLINE_LAMBDA {
      Channels v;
      load(step, pixels + x * kBytes, v);
      v[kLuma] = step.load(D(), luma + x);
      if constexpr (kBytes == 2) step.storeInterleaved(D(), out + x * kBytes, v[0], v[1]);
      if constexpr (kBytes == 3) step.storeInterleaved(D(), out + x * kBytes, v[0], v[1], v[2]);
    });
  }
};

/// What plane 0 of a source holds.
struct Layout {
  Pixels3x3 pixels;  ///< Of YUV, what is left without the chroma.
  // Gives the length of a row in bytes when filtering in place.
  int pixelBytes;
  ImageFormat separateFormat;  ///< The one that a destination of its own must have.
  // The signature does not depend on the template arguments, so this type fits each PackedLuma.
  // Null means that the row filter can read the plane as it is.
  decltype(&PackedLuma<2, 0>::filterRow) filterPackedRow = nullptr;
};

// A separate destination gets one byte per pixel, the luma, whatever the size of the source's
// pixels.
template <int kBytes, int kLuma>
constexpr Layout kPacked{Pixels3x3::kUint8, kBytes, RAV_FORMAT_UINT8,
                         PackedLuma<kBytes, kLuma>::filterRow};

/// A plane of one channel of the samples of `kFormat`.
template <ImageFormat kFormat>
constexpr Layout kSamplePlane{kPixelsOf<SampleOf<kFormat>>, sizeof(SampleOf<kFormat>), kFormat};
constexpr Layout kBytePlane = kSamplePlane<RAV_FORMAT_UINT8>;

// Where the two chroma channels stand makes no difference, so formats that differ only in their
// order share a layout. Planar and semiplanar YUV have nothing but luma in plane 0 and count as
// planes of bytes.
constexpr struct {
  ImageFormat format;
  Layout layout;
} kLayouts[] = {
    {RAV_FORMAT_UINT8, kBytePlane},
    {RAV_FORMAT_RGB888, {Pixels3x3::kRgb888, 3, RAV_FORMAT_RGB888}},
    {RAV_FORMAT_UINT16, kSamplePlane<RAV_FORMAT_UINT16>},
    {RAV_FORMAT_INT32, kSamplePlane<RAV_FORMAT_INT32>},
    {RAV_FORMAT_FLOAT, kSamplePlane<RAV_FORMAT_FLOAT>},
    {RAV_FORMAT_YUV420_PLANAR, kBytePlane},
    {RAV_FORMAT_YUV420_SEMIPLANAR, kBytePlane},
    {RAV_FORMAT_YVU420_SEMIPLANAR, kBytePlane},
    {RAV_FORMAT_YUV422_PLANAR, kBytePlane},
    {RAV_FORMAT_YUV422_SEMIPLANAR, kBytePlane},
    {RAV_FORMAT_YVU422_SEMIPLANAR, kBytePlane},
    {RAV_FORMAT_YUV444_PLANAR, kBytePlane},
    {RAV_FORMAT_YUV422_YUYV, kPacked<2, 0>},
    {RAV_FORMAT_YUV422_YVYU, kPacked<2, 0>},
    {RAV_FORMAT_YUV422_VYUY, kPacked<2, 1>},
    {RAV_FORMAT_YUV422_UYVY, kPacked<2, 1>},
    {RAV_FORMAT_YUV444_YUV, kPacked<3, 0>},
    {RAV_FORMAT_YUV444_YVU, kPacked<3, 0>},
    {RAV_FORMAT_YUV444_UYV, kPacked<3, 1>},
    {RAV_FORMAT_YUV444_VYU, kPacked<3, 1>},
    {RAV_FORMAT_YUV444_UVY, kPacked<3, 2>},
    {RAV_FORMAT_YUV444_VUY, kPacked<3, 2>},
};

/// Null for a pair of images that is not served.
const Layout* layoutFor(const Image& dst, const Image& src) {
  // The binding must stay a reference: the address returned below has to point into the table and
  // not to a copy on the stack.
  for (const auto& [format, layout] : kLayouts) {
    if (format != src.format) continue;
    // In place the formats must be equal. Otherwise YUYV, for example, can go to UINT8 but not to
    // another YUYV image.
    return dst.format == (isInPlace(dst, src) ? format : layout.separateFormat) ? &layout : nullptr;
  }
  return nullptr;
}

using RowWriter = FunctionRef<void(uint8_t* out, const ThreeRows& rows)>;

Status filterInPlace(Env* env, const Image& dst, int pixelBytes, Bands bands, TaskRunner run,
                     RowWriter write) {
  constexpr Reach kShape = kFilter3x3InPlace.reach;
  // The width in bytes has to fit an int. With 3 bytes per pixel the widest row is 715827882
  // pixels.
  if (dst.width > INT32_MAX / pixelBytes) return RAV_OUT_OF_MEMORY;
  // The image is handled as a plane of bytes, so one instance of the code below serves each pixel
  // type.
  const auto image = planeOf<uint8_t>(dst, 0, dst.width * pixelBytes, dst.height);
  ScopedBuffer<uint8_t> scratch(env);
  RETURN_IF_FAILED(
      scratch.allocate(BandSource<kShape, uint8_t, true>::scratchLength(image, bands.count)));
  // `write` replaces row y of the image, so what `rows` hands over must be the values from before
  // any filtering, also where another band owns the neighbouring row.
  return runWhereRowsStand<kShape>(run, bands, Plane<const uint8_t>(image), scratch.data(),
                                   [&](int y, const auto& rows) {
                                     write(image.row(y), {rows[-1], rows[0], rows[1]});
                                   });
}

}  // namespace

Status filter3x3(Rank3x3 rank, Env* env, const Image& dst, const Image& src, Bands bands,
                 TaskRunner run) {
  // Empty images are turned away before anything reads a row; the row filters count on at least
  // one pixel.
  if (dst.width < 1 || dst.height < 1) return RAV_UNSUPPORTED;
  if (src.width != dst.width || src.height != dst.height) return RAV_UNSUPPORTED;
  const Layout* const layout = layoutFor(dst, src);
  if (!layout) return RAV_UNSUPPORTED;

  const bool inPlace = isInPlace(dst, src);
  const RowFilter3x3 filterRow = rowFilter3x3(rank, layout->pixels);
  const auto write = [&](uint8_t* out, const ThreeRows& rows) {
    if (layout->filterPackedRow) {
      // In place the destination has the packed format itself and needs its chroma back; a
      // separate one is a plane of luma. So `inPlace` also settles whether chroma is kept.
      layout->filterPackedRow(filterRow, inPlace, out, rows, dst.width);
    } else {
      filterRow(out, rows, dst.width);
    }
  };
  if (inPlace) return filterInPlace(env, dst, layout->pixelBytes, bands, run, write);

  const auto in = planeOf<const uint8_t>(src);
  // The source is not written here, so bands can run in any order without scratch memory. The
  // first and the last row stand in for their missing neighbours. The lambdas refer to locals, so
  // `run` must be done with them when it returns.
  return forEachBand(run, bands, [&](Band band) {
    for (const int y : band) {
      write(rowOf<uint8_t>(dst, 0, y), {in.clampedRow(y - 1), in.row(y), in.clampedRow(y + 1)});
    }
  });
}

}  // namespace qf
