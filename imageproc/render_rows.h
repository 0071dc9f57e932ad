// One destination row of the warp, for each kind of sample.
#pragma once

#include "imageproc/render_line.h"
#include "quietframe/imageproc/render.h"

namespace qf {

struct RenderJob {
  const Image& dst;
  const Image& src;
  ImageProcRenderParam mode;
};

/// Renders `line` into row `y`. With `wellInside`, the whole line is known to keep one pixel from
/// the top and the left of the source and three from its bottom and right, and is not clipped.
using RowRenderer = void (*)(const RenderJob& job, int y, const RenderLine& line, bool wellInside);

void renderLumaRow(const RenderJob& job, int y, const RenderLine& line, bool wellInside);
void renderSemiplanarRow(const RenderJob& job, int y, const RenderLine& line, bool wellInside);
void renderUint16Row(const RenderJob& job, int y, const RenderLine& line, bool wellInside);
void renderInt32Row(const RenderJob& job, int y, const RenderLine& line, bool wellInside);
void renderUint8888Row(const RenderJob& job, int y, const RenderLine& line, bool wellInside);

}  // namespace qf
