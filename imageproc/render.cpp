// The projective warp: bands into blocks, blocks into quads of the source, quads into lines.
#include "quietframe/imageproc/render.h"

#include <array>

#include "foundation/math/arm_semantics.h"
#include "imageproc/operation.h"
#include "imageproc/render_rows.h"

namespace qf {
namespace {

// Only the corners of a block go through the matrix. Positions between them are interpolated
// linearly, so larger blocks are cheaper but follow the perspective less closely.
constexpr int kBlockSide = 128;

/// The source positions of a rectangle's top left, bottom left, top right and bottom right corners.
using Quad = std::array<SourcePoint, 4>;

// With a width of 100, x must lie from pixel 1 to pixel 97. Positions inside the quad are
// interpolated between its corners, so testing the four corners covers the whole block.
bool isWellInside(const Quad& quad, const Image& src) {
  const auto within = [](int64_t position, int64_t size) {
    return position >= kQ15One && position <= (size - 3) * kQ15One;
  };
  return std::all_of(quad.begin(), quad.end(), [&](SourcePoint corner) {
    return within(corner.x, src.width) && within(corner.y, src.height);
  });
}

/// Nearly all blocks are whole, and ARMv7 has no integer division.
SourcePoint stepAcross(SourcePoint distance, int count) {
  // Both branches give the same quotient, but the first divides by a constant. Truncation keeps
  // the steps from overshooting: -300 over 128 gives -2, not -3.
  constexpr Rounding kTruncated = Rounding::kTowardZero;
  return count == kBlockSide ? distance.dividedBy<kTruncated>(kBlockSide)
                             : distance.dividedBy<kTruncated>(count);
}

/// `rect` is not empty.
void renderQuad(RowRenderer renderRow, const RenderJob& job, const Rect& rect, const Quad& quad) {
  const bool wellInside = isWellInside(quad, job.src);
  const SourcePoint leftStep = stepAcross(quad[1] - quad[0], rect.y1 - rect.y0);
  const SourcePoint rightStep = stepAcross(quad[3] - quad[2], rect.y1 - rect.y0);
  // The line starts as the top edge of the quad. Its step is left empty here because each row sets
  // its own.
  RenderLine line{{quad[0], {}}, {rect.x0, rect.x1}, quad[2]};
  for (int y = rect.y0; y < rect.y1; ++y) {
    // The left and right ends move by different steps, so the distance between them changes from
    // row to row.
    line.step = stepAcross(line.end - line.start, line.columns.size());
    // Rows that do not advance to the right in the source are left undrawn. This keeps the rule of
    // RenderLine, on which clipLine relies when it divides by the x of the step.
    if (line.step.x >= 1) renderRow(job, y, line, wellInside);
    line.start = line.start + leftStep;
    line.end = line.end + rightStep;
  }
}

/// False where a corner of `rect` is behind the camera, too far out or not a number.
bool mapQuad(const double* matrix, const Rect& rect, Quad& quad) {
  constexpr double kLeastDepth = 1e-16;
  constexpr double kFarthest = 0x1p30;
  // The order must match that of Quad. The far corners use the exclusive ends x1 and y1, so
  // neighbouring blocks map the same corner points and meet without a gap.
  const std::array<std::array<int, 2>, 4> corners{
      {{rect.x0, rect.y0}, {rect.x0, rect.y1}, {rect.x1, rect.y0}, {rect.x1, rect.y1}}};
  for (size_t k = 0; k < corners.size(); ++k) {
    const MappedCorner mapped = mapCorner(matrix, corners[k][0], corners[k][1]);
    if (!mapped.liesWithin(kLeastDepth, kFarthest)) return false;
    quad[k] = mapped.point<int64_t>();
  }
  return true;
}

void renderBand(RowRenderer renderRow, const RenderJob& job, const double* matrix, Rows rows) {
  for (int top = rows.first; top < rows.last; top += kBlockSide) {
    const int bottom = std::min(top + kBlockSide, rows.last);
    for (int left = 0; left < job.dst.width; left += kBlockSide) {
      const Rect rect{left, top, std::min(left + kBlockSide, job.dst.width), bottom};
      // A block with an unusable corner is skipped whole, and its pixels in `dst` stay as they
      // were, whatever the mode says about clearing.
      if (Quad quad; mapQuad(matrix, rect, quad)) renderQuad(renderRow, job, rect, quad);
    }
  }
}

/// How a pair of images is warped, and the format whose planes that touches.
struct Warp {
  // A null `renderRow` marks a pair of formats that cannot be warped. Callers test it before they
  // use the rest.
  RowRenderer renderRow = nullptr;
  ImageFormat layout = RAV_FORMAT_NONE;

  Status check(const RenderJob& job) const {
    // Each image is checked against its own size, as the two may differ. checkLayout gives only
    // RAV_OK or RAV_INVALID_ARGUMENT, so combining two results yields no third code.
    return checkLayout(layout, job.dst, job.dst) | checkLayout(layout, job.src, job.src);
  }
};

// The order matters: the semi-planar pair must come first, or the second test would take it and
// warp only the luma.
Warp warpFor(ImageFormat dst, ImageFormat src) {
  if (isSemiplanar8(src) && isSemiplanar8(dst)) return {renderSemiplanarRow, src};
  if (isSemiplanar8(src) || src == RAV_FORMAT_UINT8) return {renderLumaRow, RAV_FORMAT_UINT8};
  if (src == RAV_FORMAT_UINT16) return {renderUint16Row, src};
  if (src == RAV_FORMAT_INT32) return {renderInt32Row, src};
  return Image_isUint8888(src) ? Warp{renderUint8888Row, src} : Warp{};
}

/// The bands fix the grid of blocks, and so the pixels: they must not depend on the executor.
constexpr int64_t renderSplit(int64_t height, int64_t index, int64_t count) {
  // Clearing the low five bits moves a cut down to a multiple of 32, so row 270 becomes 256. Such
  // a cut is even, which also keeps a 4:2:0 chroma row from being shared by two bands.
  return floorSplit(height, index, count) & ~31;
}

Status renderImage(const ImageProc& proc, const RenderJob& job, const double* matrix,
                   AfterFailedFork afterFailure) {
  const Warp warp = warpFor(job.dst.format, job.src.format);
  // UINT16 has a row renderer, but only ImageProc_render_with4Points uses it.
  if (!warp.renderRow || job.src.format == RAV_FORMAT_UINT16) return RAV_FAILED;
  if (isEmpty(job.dst)) return RAV_OK;
  RETURN_IF_FAILED(warp.check(job));
  return forEachBand(TaskRunner(proc.executor, afterFailure), Bands{job.dst.height, 4, renderSplit},
                     [&](Rows rows) { renderBand(warp.renderRow, job, matrix, rows); });
}

}  // namespace
}  // namespace qf

using namespace qf;

RavStatus ImageProc_render_wParam(ImageProc* proc, const ImageProcRenderParam* param, Image* dst,
                                  const Image* src, const double* matrix) {
  return renderImage(*proc, {*dst, *src, *param}, matrix, AfterFailedFork::kStop);
}

// The mode is fixed here, and bands go on after a failed fork, where ImageProc_render_wParam
// stops.
RavStatus ImageProc_render(ImageProc* proc, Image* dst, const Image* src, const double* matrix) {
  constexpr ImageProcRenderParam kMode{
      .clearOutside = 1, .bilinear = 1, .bilinearChroma = 0, .noBorderCopy = 0};
  return renderImage(*proc, {*dst, *src, kMode}, matrix, AfterFailedFork::kGoOn);
}

// Draws one rectangle as a single quad on the calling thread, without a matrix or blocks. All
// coordinates are Q15, and the source points must come in the order of Quad.
RavStatus ImageProc_render_with4Points(ImageProc* /*proc*/, Image* dst, const int32_t* dstX,
                                       const int32_t* dstY, const Image* src, const int32_t* srcX,
                                       const int32_t* srcY) {
  constexpr ImageProcRenderParam kMode{
      .clearOutside = 1, .bilinear = 1, .bilinearChroma = 1, .noBorderCopy = 0};
  const Warp warp = warpFor(dst->format, src->format);
  if (!warp.renderRow || Image_isUint8888(src->format)) return RAV_FAILED;
  // Point 0 gives the top left, point 2 the right edge and point 1 the bottom. The fourth
  // destination point is not read, so the target is an upright rectangle. The shift drops
  // fractions: 100000 becomes column 3.
  const Rect rect{dstX[0] >> 15, dstY[0] >> 15, dstX[2] >> 15, dstY[1] >> 15};
  // This comes before the bounds test, so an empty rectangle succeeds even when it lies outside
  // `dst`. It also keeps renderQuad from dividing by a zero height or width.
  if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) return RAV_OK;
  if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 > dst->width || rect.y1 > dst->height) {
    return RAV_INVALID_ARGUMENT;
  }
  const RenderJob job{*dst, *src, kMode};
  RETURN_IF_FAILED(warp.check(job));
  Quad quad;
  for (size_t k = 0; k < quad.size(); ++k) quad[k] = {srcX[k], srcY[k]};
  renderQuad(warp.renderRow, job, rect, quad);
  return RAV_OK;
}
