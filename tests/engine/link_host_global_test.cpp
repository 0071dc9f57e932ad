// A host with a global of its own named `buffer`, as the build chooses: text, or zeroed words of
// another type and size than a pointer. The glue must work and leave it as the host wrote it.
#include <cstring>

#include <gtest/gtest.h>

#include "tests/engine/link_support.h"

#ifdef HOST_BUFFER_TEXT
extern "C" char buffer[64];
char buffer[64] = "the host's own text";
#else
extern "C" unsigned short buffer[3];
unsigned short buffer[3];
#endif

// The second definition of the name is the point of this program: the address sanitizer's check of
// one definition per name would end it before the test.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

namespace qf::test {
namespace {

TEST_F(Link, WorksAndLeavesAHostsOwnBufferAlone) {
  unsigned char written[sizeof buffer];
  std::memcpy(written, &buffer, sizeof buffer);
  const auto unchanged = [&] { return std::memcmp(written, &buffer, sizeof buffer) == 0; };

  ASSERT_EQ(processInOneCall(), RAV_OK);
  EXPECT_TRUE(unchanged());
  const TestImage expected(result);
  result.fill(0, 0);

  Quietframe5Handle handle = nullptr;
  ASSERT_EQ(LINK_ravlen_duskmere_initialize(&handle, &block), RAV_OK);
  EXPECT_TRUE(unchanged());
  ASSERT_EQ(LINK_ravlen_duskmere_start(&handle, result.plane[0], result.plane[1], &block), RAV_OK);
  ASSERT_EQ(addFramesAndGetResult(handle), RAV_OK);
  EXPECT_TRUE(sameImages(result, expected));
  EXPECT_EQ(LINK_ravlen_duskmere_finalize(&handle), RAV_OK);
  EXPECT_TRUE(unchanged());
}

}  // namespace
}  // namespace qf::test
