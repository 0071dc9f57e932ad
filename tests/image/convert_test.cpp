/*
 * Calls each converter in a table with pairs of format numbers and checks both the status it
 * returns and whether it wrote to its destination. A table row names the targets and sources a
 * converter takes; expectedStatus turns a row and a pair into the status due, and the test
 * compares that with the real call. A converter that gains or loses a format needs its row changed
 * too.
 */
#include "image/image_util.h"
#include "tests/image/pixel_model.h"
#include "tests/support/arena.h"

namespace qf::test {
namespace {

using Formats = std::vector<FormatRange>;

bool holds(const Formats& formats, ImageFormat format) {
  return std::ranges::any_of(formats, [&](FormatRange range) { return range.holds(format); });
}

struct Dispatcher {
  RavStatus (*convert)(Image*, const Image*);
  Formats targets;
  Formats sources;
};

// Of the packed 4:2:2 orders, 39 to 46, the converters serve 44 alone.
const Dispatcher kDispatchers[] = {
    {Image_conv_toBayer8, {{54, 57}}, {2}},
    {Image_conv_toBayer16, {{58, 61}, {66, 73}}, {2}},
    {Image_conv_toUint8888, {{4, 15}}, {{1, 2}, {17, 30}}},
    {Image_conv_toRgb565, {1}, {2, {4, 15}}},
    {Image_conv_toRgb888, {2}, {1, {4, 31}, 37, {54, 57}, {70, 73}, 79}},
    {Image_conv_toRgb10bPackedXbgr, {16}, {2, 50, 51}},
    {Image_conv_toYuv422Interleaved, {{17, 24}}, {1, 2, {4, 15}, 28}},
    {Image_conv_toYuv422Planar, {25}, {2, {4, 15}, 50}},
    {Image_conv_toYuv422Semiplanar, {26}, {2, {4, 15}}},
    {Image_conv_toYuv420Planar, {27}, {2, {4, 15}}},
    {Image_conv_toYuv420Semiplanar, {28}, {2, {4, 15}, 17, 47, 49}},
    {Image_conv_toYvu422Semiplanar, {29}, {2, {4, 15}}},
    {Image_conv_toYvu420Semiplanar, {30}, {2, {4, 15}, 48}},
    {Image_conv_toYuv444Planar, {37}, {2, 51}},
    {Image_conv_toYuv10b422Planar, {38}, {44, 50}},
    {Image_conv_toYuv10bPacked422Interleaved, {{39, 46}}, {38, 50}},
    {Image_conv_toYuv10bPacked420Semiplanar, {49}, {28, 47}},
    {Image_conv_toYuv10b420Semiplanar, {47}, {28, 49}},
    {Image_conv_toYvu10b420Semiplanar, {48}, {30}},
    {Image_conv_toYuv16b422Planar, {50}, {16, 25, 38, 44}},
    {Image_conv_toYuv16b444Planar, {51}, {16, 37}},
    {Image_conv_toYuv16b420Semiplanar, {52}, {28}},
    {Image_conv_toYvu16b420Semiplanar, {53}, {30}},
    {Image_conv_toUint8, {74}, {78}},
    {Image_conv_toUint16, {78}, {74}},
    {Image_conv_toRgb161616, {79}, {2}},
};

// The order of the checks is part of what is tested: a foreign target is refused even when both
// formats are equal, and equal formats succeed even when the source list lacks them. For
// Image_conv_toRgb565, 2 to 2 gives RAV_INVALID_ARGUMENT, 1 to 1 gives RAV_OK and 3 to 1 gives
// RAV_UNSUPPORTED.
RavStatus expectedStatus(const Dispatcher& dispatcher, ImageFormat from, ImageFormat to) {
  if (!holds(dispatcher.targets, to)) return RAV_INVALID_ARGUMENT;
  if (from == to) return RAV_OK;
  if (!holds(dispatcher.sources, from)) return RAV_UNSUPPORTED;
  if (Image_isBayerUnpacked(to) && !Image_isBayer16(to)) return RAV_INVALID_ARGUMENT;
  return Image_isYuv10bPacked422Interleaved(to) && to != 44 ? RAV_UNSUPPORTED : RAV_OK;
}

TEST(ImageDispatch, ServesExactlyItsTableAndDoesNotCopyEqualFormats) {
  TestArena arena(1 << 20);
  for (const Dispatcher& dispatcher : kDispatchers) {
    for (ImageFormat to = 1; to < RAV_FORMAT_COUNT; ++to) {
      // The source does not affect the answer for a foreign target, so two sources are enough
      // there.
      const ImageFormat lastSource = holds(dispatcher.targets, to) ? RAV_FORMAT_COUNT - 1 : 2;
      for (ImageFormat from = 1; from <= lastSource; ++from) {
        ScopedImage src(arena);
        ScopedImage dst(arena);
        ASSERT_EQ(src.init(2, 2, from), RAV_OK);
        ASSERT_EQ(dst.init(2, 2, to), RAV_OK);
        // Source and destination get different bytes, so that a conversion shows up in the
        // checksum.
        std::memset(src.plane[0], 0, Image_getSize(2, 2, from, RAV_SIZE_TOTAL));
        std::memset(dst.plane[0], 1, Image_getSize(2, 2, to, RAV_SIZE_TOTAL));
        const uint32_t before = checksum(dst);

        const RavStatus status = dispatcher.convert(&dst, &src);
        ASSERT_EQ(status, expectedStatus(dispatcher, from, to)) << from << " to " << to;
        // Equal formats return RAV_OK yet leave the destination as it was, so success alone does
        // not mean that pixels were written.
        ASSERT_EQ(checksum(dst) != before, status == RAV_OK && from != to) << from << " to " << to;
      }
    }
  }
}

}  // namespace
}  // namespace qf::test
