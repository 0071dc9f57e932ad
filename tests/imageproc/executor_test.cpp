/*
 * Runs operations on executors that cannot run anything and sorts them by status: those that hand
 * bands to the executor must report RAV_INVALID_STATE, and those that work on the calling thread
 * must still succeed. The images are shared between calls and never compared, since only the
 * statuses matter here.
 */
#include "tests/imageproc/test_proc.h"

namespace qf::test {
namespace {

TEST(Executor, OneThatRunsNothingFailsTheBandedOperationsAndNoOthers) {
  constexpr double kIdentity[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const uint8_t table[256] = {};
  const ImageProcEnhanceParam enhance{};
  const ImageProcRenderParam mode{};
  TestImage bytes(16, 16, kU8), words(16, 16, kU16), ints(16, 16, kI32), floats(16, 16, kFloat);
  TestImage yuv(16, 16, kYuv), rgb(16, 16, kRgb), argb(16, 16, RAV_FORMAT_ARGB8888);
  TestImage smallYuv(8, 8, kYuv), smallRgb(8, 8, kRgb), smallArgb(8, 8, RAV_FORMAT_ARGB8888);

  for (const auto kind : {TestExecutor::kNotInitialised, TestExecutor::kOnStoppedPel}) {
    TestProc proc(kind);
    // The calls are made in the order of the list, and a failure prints the index of its entry.
    const RavStatus banded[] = {
        ImageProc_add(proc, &floats, &floats, &floats),
        ImageProc_min(proc, &bytes, &bytes, &bytes),
        ImageProc_abssub(proc, &bytes, &yuv, &yuv),
        ImageProc_n_shift(proc, &words, &bytes, 1),
        ImageProc_clear(proc, &yuv, 0, 128, 128),
        ImageProc_clearY(proc, &bytes, 1),
        ImageProc_cvt(proc, &words, &bytes),
        ImageProc_cvt(proc, &rgb, &yuv),
        ImageProc_cvt(proc, &yuv, &rgb),
        ImageProc_cvt(proc, &smallYuv, &yuv),
        ImageProc_split2rgb888(proc, &bytes, &bytes, &bytes, &yuv),
        ImageProc_table(proc, &bytes, &bytes, table, 256),
        ImageProc_blend(proc, &yuv, &yuv, &yuv, &bytes),
        ImageProc_enhanceImage_process(proc, &yuv, &yuv, &enhance),
        ImageProc_resizeImage(proc, &smallYuv, &yuv),
        ImageProc_shrinkImage(proc, &smallYuv, &yuv),
        ImageProc_shrink2(proc, &smallYuv, &yuv),
        ImageProc_render(proc, &smallYuv, &yuv, kIdentity),
        ImageProc_render_wParam(proc, &mode, &smallYuv, &yuv, kIdentity),
    };
    for (const RavStatus& status : banded) EXPECT_EQ(status, RAV_INVALID_STATE) << &status - banded;

    // The same function can be in both lists, because the format decides: ImageProc_add is banded
    // for kFloat but not for kU8. ImageProc_clear is banded for kYuv and not for kU8, while
    // ImageProc_clearY is the other way round. Moving a format to the executor means moving its
    // entry to the other list.
    const RavStatus onTheCallingThread[] = {
        ImageProc_add(proc, &bytes, &bytes, &bytes),
        ImageProc_max(proc, &floats, &floats, &floats),
        ImageProc_min(proc, &ints, &bytes, &bytes),
        ImageProc_n_shift(proc, &ints, &bytes, 1),
        ImageProc_clear(proc, &bytes, 0, 128, 128),
        ImageProc_clearY(proc, &yuv, 0),
        ImageProc_cvt(proc, &bytes, &ints),
        ImageProc_blend(proc, &rgb, &rgb, &rgb, &bytes),
        ImageProc_resizeImage(proc, &smallArgb, &argb),
        ImageProc_shrinkImage(proc, &smallRgb, &rgb),
    };
    for (const RavStatus& status : onTheCallingThread) {
      EXPECT_EQ(status, RAV_OK) << &status - onTheCallingThread;
    }
  }
}

}  // namespace
}  // namespace qf::test
