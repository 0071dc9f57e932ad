/*
 * Remaps the luma and chroma of 4:2:0 and interleaved 4:2:2 images through tables of 256 entries.
 * ImageProc_enhanceImage_process builds the tables from its parameters and, for some gamma curves,
 * from a histogram of the source; the other entry points take finished tables and treat the rows
 * of a rectangle. Each describes where samples lie with a Layout and how they change with a
 * Mapping, and gives both to an Enhancer. Its check has to pass before run, which does not test
 * the planes again.
 */
#include "quietframe/imageproc/enhance.h"

#include <array>

#include "foundation/math/arm_semantics.h"
#include "foundation/memory/allocate.h"
#include "image/channels.h"
#include "imageproc/operation.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/image/shrink.h"

namespace qf {
namespace {

constexpr int kLevels = 256;

// Applying the tables

/// What becomes of each sample.
struct Mapping {
  const uint8_t* luma;
  const uint8_t* u;
  const uint8_t* v;
  // In Q28, indexed by the old luma.
  const uint32_t* reciprocals;
  int32_t mode;

  // A mode that is neither of these two counts as a copy, unknown values included.
  bool copies() const {
    return mode != RAV_ENHANCE_KEEP_SATURATION && mode != RAV_ENHANCE_TABLES_ONLY;
  }

  /// `reference` is the old luma of the block's top-left pixel.
  uint8_t chroma(uint8_t mapped, uint8_t reference) const {
    if (mode == RAV_ENHANCE_TABLES_ONLY) return mapped;
    // Scales the chroma by new luma over old luma, so that saturation follows brightness. If old
    // luma 50 maps to 100, a mapped chroma of 148 is 20 above neutral and becomes 40 above it,
    // 168. The product with the reciprocal needs 64 bits.
    const int change = (mapped - kNeutralChroma) * luma[reference];
    return saturate<uint8_t>(kNeutralChroma +
                             roundingShift<28>(int64_t{change} * reciprocals[reference]));
  }
};

/// Where the samples of one component lie along a row.
struct Component {
  // The sample of block i lies at offset + i * stride within its row.
  int plane;
  int offset;
  int stride;
};

struct Layout {
  ImageFormat format;   ///< Any one with these planes.
  Component reference;  ///< The left luma sample of each block.
  Component u;
  Component v;
  int rightLumaOffset = 0;  ///< Of interleaved 4:2:2 only.

  bool interleaved() const { return u.plane == 0; }
};

// The reference steps over two luma samples for each chroma sample.
constexpr Layout kPlanarLayout{RAV_FORMAT_YUV420_PLANAR, {0, 0, 2}, {1, 0, 1}, {2, 0, 1}};

Layout semiplanarLayout(ImageFormat format) {
  // In the VU order U is the second byte of each pair, and V the first.
  const int u = format == RAV_FORMAT_YVU420_SEMIPLANAR ? 1 : 0;
  return {format, {0, 0, 2}, {1, u, 2}, {1, 1 - u, 2}};
}

Layout interleavedLayout(ImageFormat format) {
  const PairOrder order = yuv422Order(format);
  return {format, {0, order.leftY, 4}, {0, order.u, 4}, {0, order.v, 4}, order.rightY};
}

/// One image's worth of enhancement; it can be run on any rows.
class Enhancer {
 public:
  Enhancer(const Image& dst, const Image& src, const Layout& layout, const Mapping& mapping)
      : dst_(dst), src_(src), layout_(layout), mapping_(mapping) {}

  // The planes have to reach down to rows.last, so the area checked is the destination cut to that
  // height. An empty range passes without looking at the images.
  Status check(Rows rows) const {
    if (rows.empty()) return RAV_OK;
    Image area = dst_;
    area.height = rows.last;
    return rows.first < 0 ? RAV_INVALID_ARGUMENT : checkLayout(layout_.format, area, dst_, src_);
  }

  void run(Rows rows) const {
    if (dst_.width < 1) return;
    for (const int y : rows) {
      // Interleaved rows each carry their own chroma. In the 4:2:0 layouts every second row does,
      // counted from the start of the range: a range from row 5 handles chroma row 2 at row 5 and
      // chroma row 3 at row 7.
      const bool withChroma = layout_.interleaved() || (y - rows.first) % 2 == 0;
      if (mapping_.copies()) {
        copyRow(y, withChroma ? layoutOf(layout_.format).planeCount() : 1);
      } else {
        // In place, the chroma must see the old luma.
        if (withChroma) mapChroma(y, layout_.u, mapping_.u);
        if (withChroma) mapChroma(y, layout_.v, mapping_.v);
        mapLuma(y);
      }
    }
  }

 private:
  static uint8_t* start(const Image& image, Component component, int y) {
    // Planes other than the first have half the rows, so luma rows 4 and 5 both lead to chroma row
    // 2.
    return rowOf<uint8_t>(image, component.plane, component.plane == 0 ? y : y / 2) +
           component.offset;
  }

  // A width of 5 makes 3 blocks; the last one still has its left pixel, which is the reference.
  int blocks() const { return divideRoundingUp(dst_.width, 2); }

  void copyRow(int y, int planes) const {
    for (int plane = 0; plane < planes; ++plane) {
      const Component bytes{plane, 0, 1};
      // Whole rows are moved, whatever components they hold, and source and destination may be the
      // same image.
      std::memmove(start(dst_, bytes, y), start(src_, bytes, y),
                   layoutOf(layout_.format).planes[plane].rowBytes(dst_.width));
    }
  }

  void mapChroma(int y, Component component, const uint8_t* table) const {
    uint8_t* to = start(dst_, component, y);
    const uint8_t* from = start(src_, component, y);
    const uint8_t* luma = start(src_, layout_.reference, y);
    const int lumaStride = layout_.reference.stride;
    // Writes through uint8_t* might alias the members, so a local copy spares reloading them for
    // each sample.
    const Mapping mapping = mapping_;
    for (int i = 0, count = blocks(); i < count; ++i) {
      const int x = i * component.stride;
      to[x] = mapping.chroma(table[from[x]], luma[i * lumaStride]);
    }
  }

  void mapLuma(int y) const {
    const auto map = [&, table = mapping_.luma](Component component, int count) {
      uint8_t* to = start(dst_, component, y);
      const uint8_t* from = start(src_, component, y);
      for (int x = 0; x < count * component.stride; x += component.stride) to[x] = table[from[x]];
    };
    // Interleaved luma has to be stepped over in two runs, left and right samples, because the
    // bytes between them are chroma.
    if (layout_.interleaved()) {
      map(layout_.reference, blocks());
      map({0, layout_.rightLumaOffset, layout_.reference.stride}, blocks());
    } else {
      map({0, 0, 1}, dst_.width);
    }
  }

  // Held by reference, so both images have to outlive the enhancer.
  const Image& dst_;
  const Image& src_;
  Layout layout_;
  Mapping mapping_;
};

// Only the vertical extent of the rectangle counts; rows are treated over their full width.
Status enhanceRect(const Enhancer& enhancer, const Rect& rect) {
  const Rows rows{rect.y0, rect.y1};
  RETURN_IF_FAILED(enhancer.check(rows));
  enhancer.run(rows);
  return RAV_OK;
}

// Building the tables

using Table = std::array<uint8_t, kLevels>;

/// 2^28 / i, rounded.
constexpr auto kReciprocals = [] {
  std::array<uint32_t, kLevels> reciprocals{};
  // Adding i before dividing by 2 * i rounds to nearest. Entry 0 stays 0, which avoids the
  // division and makes chroma over black luma neutral.
  for (uint32_t i = 1; i < kLevels; ++i) reciprocals[i] = ((1U << 29) + i) / (2 * i);
  return reciprocals;
}();

// Stretches values away from `centre`, which itself stays put. A gain of 32768 changes nothing;
// with 49152, or 1.5, and centre 128, level 100 becomes 128 - 42 = 86. The 64-bit gain keeps the
// product from overflowing.
void fillGain(Table& table, int centre, int64_t gainQ15) {
  for (int i = 0; i < kLevels; ++i) {
    table[i] = saturate<uint8_t>(centre + roundingShift<15>((i - centre) * gainQ15));
  }
}

/// The luma values that the gamma curve takes to 0 and to 255.
struct Levels {
  int black = 0;
  int white = kLevels - 1;
};

void fillGamma(Table& table, Levels levels, int32_t gamma) {
  for (int i = 0; i < kLevels; ++i) {
    // Only levels above black and up to white go on to the division, so the divisor is positive
    // even if white is not above black.
    if (i <= levels.black || i > levels.white) {
      table[i] = i <= levels.black ? 0 : 255;
      continue;
    }
    // A gamma of 100 is a straight line. With black 0, white 200 and gamma 200, level 50 has a
    // share of 0.25, whose root of 0.5 gives about 128. Gamma has to be at least 1, which
    // fillTables sees to.
    const double share = static_cast<double>(i - levels.black) / (levels.white - levels.black);
    table[i] =
        saturate<uint8_t>(toInt32(0.5 + 255 * RawDouble_incomplete_pow(share, 100.0 / gamma)));
  }
}

Status findLevels(Env* heap, const Image& src, int lowPercentile, int highPercentile,
                  Levels& levels) {
  // The full range needs no histogram, and the defaults of `levels` stand.
  if (lowPercentile == 0 && highPercentile == 100) return RAV_OK;
  constexpr int kLongestSide = 1440;
  const int side = std::max(src.width, src.height);
  // Large images are counted on a shrunken copy. The factor is at least 2 once the side exceeds
  // the limit, since 2000 / 1440 alone would give 1.
  const int factor = side <= kLongestSide ? 1 : std::max(2, side / kLongestSide);
  const Rect whole{0, 0, src.width, src.height};
  ScopedImage luma(heap);
  RETURN_IF_FAILED(Image_toYUint8Shrink(&luma, &src, &whole, factor));
  ScopedBuffer<uint32_t> histogram(heap);
  RETURN_IF_FAILED(histogram.allocateZeroed(kLevels));
  for (int y = 0; y < luma.height; ++y) {
    for (const uint8_t value : std::span(rowOf<uint8_t>(luma, 0, y), luma.width)) {
      ++histogram[value];
    }
  }

  const auto countAt = [&](int64_t percentile) {
    // The share is rounded to whole pixels: 1 percent of 250 pixels is 3. The 64-bit percentile
    // carries the whole product.
    return (percentile * luma.width * luma.height + 50) / 100;
  };
  int64_t count = 0;
  for (int value = 0; value < kLevels; ++value) {
    count += histogram[value];
    // Black ends as the last level with too few pixels up to it. Of 100 pixels with a low
    // percentile of 5, a running count of 3 at level 10 and 8 at level 11 makes black 10.
    if (count < countAt(lowPercentile)) levels.black = value;
    // White is the first level at which the count reaches the high percentile; at 100 it keeps its
    // default.
    if (count >= countAt(highPercentile)) {
      if (highPercentile != 100) levels.white = value;
      break;
    }
  }
  return RAV_OK;
}

struct Tables {
  Table luma;
  Table u;
  Table v;
};

Status fillTables(Tables& tables, Env* heap, const Image& src, const ImageProcEnhanceParam& param) {
  fillGain(tables.u, kNeutralChroma, param.gainU);
  fillGain(tables.v, kNeutralChroma, param.gainV);
  // Without a gamma, luma is scaled from zero by gainY. With one, gainY is not used and the
  // percentiles set the ends of the curve.
  if (param.gamma < 1) {
    fillGain(tables.luma, 0, param.gainY);
    return RAV_OK;
  }
  Levels levels;
  RETURN_IF_FAILED(findLevels(heap, src, param.lowPercentile, param.highPercentile, levels));
  fillGamma(tables.luma, levels, param.gamma);
  return RAV_OK;
}

/// The family of layouts is that of the source, and the order within it that of the destination.
Status chooseLayout(ImageFormat dst, ImageFormat src, Layout& layout) {
  // For a planar source the format of the destination is not consulted.
  if (src == RAV_FORMAT_YUV420_PLANAR) {
    layout = kPlanarLayout;
  } else if (isSemiplanar8(src) && isSemiplanar8(dst)) {
    layout = semiplanarLayout(dst);
  } else if (Image_isYuv422Interleaved(src) && Image_isYuv422Interleaved(dst)) {
    layout = interleavedLayout(dst);
  } else {
    return RAV_UNSUPPORTED;
  }
  return RAV_OK;
}

constexpr int64_t evenHalves(int64_t height, int64_t index, int64_t /*count*/) {
  // The second band starts on an even row, so no chroma row is split: a height of 10 starts it at
  // row 4.
  return index * (height / 2 & ~1);
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_enhanceImage_process(ImageProc* proc, Image* dst, const Image* src,
                                         const ImageProcEnhanceParam* param) {
  Layout layout{};
  RETURN_IF_FAILED(chooseLayout(dst->format, src->format, layout));
  if (isEmpty(*src)) return RAV_OK;
  ScopedBuffer<Tables> buffer(proc->heap);
  RETURN_IF_FAILED(buffer.allocate(1));
  Tables& tables = buffer[0];
  // With no gamma and all three controls at 100 the image is copied, and the tables go unread.
  const bool copies = param->gamma == 0 && std::count(param->control, param->control + 3, 100) == 3;
  const Enhancer enhancer(
      *dst, *src, layout,
      {tables.luma.data(), tables.u.data(), tables.v.data(), kReciprocals.data(),
       copies ? RAV_ENHANCE_COPY : RAV_ENHANCE_KEEP_SATURATION});
  // This comes before fillTables, which may read the source for its histogram.
  RETURN_IF_FAILED(enhancer.check({0, src->height}));
  RETURN_IF_FAILED(fillTables(tables, proc->heap, *src, *param));
  // Both bands share one enhancer, which they only read, and write different rows.
  return forEachBand(proc->executor, Bands{src->height, 2, evenHalves},
                     [&](Rows rows) { enhancer.run(rows); });
}

RavStatus enhaceImage_Yuv420P(Image* dst, const Image* src, const uint8_t* lutY,
                              const uint8_t* lutU, const uint8_t* lutV, const uint32_t* recip,
                              const Rect* rect, int32_t mode) {
  // The tables, the reciprocals and the mode are used as the caller gives them.
  return enhanceRect({*dst, *src, kPlanarLayout, {lutY, lutU, lutV, recip, mode}}, *rect);
}

RavStatus enhaceImage_Yuv420SP(Image* dst, const Image* src, const uint8_t* lutY,
                               const uint8_t* lutU, const uint8_t* lutV, const uint32_t* recip,
                               const Rect* rect, int32_t mode) {
  // The layout comes from the destination alone, so the source is read in the destination's chroma
  // order.
  if (!isSemiplanar8(dst->format)) return RAV_UNSUPPORTED;
  return enhanceRect({*dst, *src, semiplanarLayout(dst->format), {lutY, lutU, lutV, recip, mode}},
                     *rect);
}

RavStatus enhaceImage_Yuv422I(Image* dst, const Image* src, const uint8_t* lutY,
                              const uint8_t* lutU, const uint8_t* lutV, const uint32_t* recip,
                              const Rect* rect, int32_t mode) {
  if (!Image_isYuv422Interleaved(dst->format)) return RAV_UNSUPPORTED;
  // The byte order within each block is that of the destination, for reading as well as writing.
  return enhanceRect({*dst, *src, interleavedLayout(dst->format), {lutY, lutU, lutV, recip, mode}},
                     *rect);
}
