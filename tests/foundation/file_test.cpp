/*
 * Checks strings, path handling, file operations and directory lists against a real file system.
 * Tests on the fixture run inside a fresh temporary directory, which is also the working
 * directory, so relative paths resolve below `home`. They share one arena and one output string,
 * which each path function overwrites. The String and DirInfo tests have arenas of their own and
 * touch no files.
 */
#include "quietframe/foundation/file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quietframe/foundation/file_name.h"
#include "tests/support/arena.h"

namespace qf::test {
namespace {

namespace fs = std::filesystem;

/// Works in an empty directory of its own.
class Files : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "quietframe-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The temporary directory may be reached through a symbolic link, while the working directory
    // is reported resolved; `home` must be in that form for the comparisons to hold.
    home = fs::canonical(pattern);
    fs::current_path(home);
    construct_String(&out, arena);
  }

  // The working directory is restored before the temporary one is deleted, so the next test starts
  // from a place that exists.
  void TearDown() override {
    destruct_String(&out);
    fs::current_path(previous);
    fs::remove_all(home);
  }

  // Returns a copy, because the next call overwrites `out`.
  std::string resultOf(RavStatus (*function)(String*, const char*), const char* path) {
    return function(&out, path) == RAV_OK ? out.buffer : "failed";
  }

  // Taken when the fixture is constructed, before SetUp changes the directory.
  const fs::path previous = fs::current_path();
  std::string home;
  TestArena arena{1 << 16};
  String out{};
};

std::vector<int> fieldsOf(const DateTime& t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

TEST(String, GrowsExactlyInTheArenaAndNeverInTheCallersBuffer) {
  TestArena arena(4096);
  String string;
  construct_String(&string, arena);
  ASSERT_EQ(String_add(&string, 'a'), RAV_OK);
  // The text being replaced is itself the first operand, so it must stay readable until the result
  // "abc" is complete.
  arena.expectToSurviveEachFailedAllocation(
      [&] { return String_append(&string, string.buffer, "bc"); });
  // Both operands lie in the string's own buffer: "bc" and "abc" make "bcabc".
  ASSERT_EQ(String_safe_append(&string, string.buffer + 1, string.buffer), RAV_OK);
  ASSERT_EQ(String_add(&string, '!'), RAV_OK);
  EXPECT_STREQ(string.buffer, "bcabc!");
  // Six characters and the terminator, with nothing to spare.
  EXPECT_EQ(string.capacity, 7);
  // The source overlaps the destination: four characters from offset 1 of "bcabc!" are "cabc". The
  // two refused calls that follow must leave that text as it is.
  ASSERT_EQ(String_setN(&string, string.buffer + 1, 4), RAV_OK);
  EXPECT_EQ(String_setN(&string, "x", -1), RAV_INVALID_ARGUMENT);
  EXPECT_EQ(String_set(&string, nullptr), RAV_INVALID_ARGUMENT);
  EXPECT_STREQ(string.buffer, "cabc");

  char buffer[4];
  ASSERT_EQ(String_init(&string, buffer, sizeof buffer), RAV_OK);
  // The count is only an upper limit: copying ends at the terminator, so "abc" fits in four bytes.
  // "wxyz" would need five.
  EXPECT_EQ(String_setN(&string, "abc", 100), RAV_OK);
  EXPECT_EQ(String_set(&string, "wxyz"), RAV_INVALID_STATE);
  EXPECT_EQ(String_add(&string, 'd'), RAV_INVALID_STATE);
  // With a capacity of 0 not even a terminator may be written, so clearing must leave "abc" in the
  // buffer.
  ASSERT_EQ(String_init(&string, buffer, 0), RAV_OK);
  String_clear(&string);
  destruct_String(&string);
  EXPECT_STREQ(buffer, "abc");
}

TEST_F(Files, PathsAreBroughtIntoNormalForm) {
  const std::string cases[][2] = {{"/a/b", "/a/b"},
                                  {"//a///b", "/a/b"},
                                  {"/a/b/", "/a/b/"},
                                  {"/", "/"},
                                  {"/a/.", "/a"},
                                  {"/a/./", "/a/"},
                                  {"/.", "/"},
                                  {"/..", "/"},
                                  {"/../a", "/a"},
                                  {"/a/..", "/"},
                                  {"/a/b/..", "/a"},
                                  {"/a/b/../", "/a/"},
                                  {"/a/b/../../../c/d", "/c/d"},
                                  {"/a/...", "/a/..."},
                                  {"/a/..b/.c", "/a/..b/.c"},
                                  {"/:x/", "/:x/"},
                                  {"/c:/../x", "/x"},
                                  {"c:", "c:/"},
                                  {"c:x", "c:/x"},
                                  {"C:/..", "C:/"},
                                  {"C:\\x\\..\\y", "C:/y"},
                                  {"C:/y", "C:/y"},
                                  {"1:/x", home + "/1:/x"},
                                  {"a\\b/./c/../d", home + "/a/b/d"},
                                  {".", home},
                                  {"", home + "/"}};
  for (const auto& [path, normal] : cases) {
    EXPECT_EQ(resultOf(FileName_normalize, path.c_str()), normal) << path;
    // A trailing slash survives normalizing but does not count as normalized, so "/a/b/" and even
    // "/" give false.
    EXPECT_EQ(FileName_isNormalized(path.c_str()), path == normal && !path.ends_with('/')) << path;
    EXPECT_EQ(FileName_isRoot(path.c_str(), arena), normal == "/" || normal.ends_with(":/"))
        << path;
    // Only relative paths are completed with the working directory, so a result under `home` marks
    // the path as relative. "1:/x" is one of them, as a digit is no drive letter.
    EXPECT_EQ(FileName_isAbs(path.c_str()), !normal.starts_with(home)) << path;
    // Input and output are now the same buffer, so the function must not overwrite what it has yet
    // to read.
    String_set(&out, path.c_str());
    EXPECT_EQ(resultOf(FileName_toSystemPath, out.buffer), normal) << path << " in place";
  }
  char small[4];
  String_init(&out, small, sizeof small);
  // "/a/long" needs eight bytes and toSystemPath keeps to the caller's four. Normalizing then
  // leaves that buffer for the arena, as the longer result and the cleared `external` show.
  EXPECT_EQ(FileName_toSystemPath(&out, "/a//long"), RAV_INVALID_STATE);
  EXPECT_EQ(resultOf(FileName_normalize, "x"), home + "/x");
  EXPECT_FALSE(out.external);
}

TEST_F(Files, PathsAreTakenApart) {
  // The extension follows the last dot of the last component: a dot in a directory's name does not
  // count, but a leading one does, so "/.a" has the extension "a".
  const char* const cases[][5] = {{"/a/c.tar.gz", "/a", "c.tar.gz", "/a/c.tar", "gz"},
                                  {"/a.b/c", "/a.b", "c", "/a.b/c", ""},
                                  {"/.a", "", ".a", "/", "a"},
                                  {"C:\\a.b\\", "C:/a.b", "", "C:/a.b/", ""}};
  for (const auto& [path, dir, notdir, base, ext] : cases) {
    EXPECT_EQ(resultOf(FileName_dir, path), dir);
    EXPECT_EQ(resultOf(FileName_notdir, path), notdir);
    EXPECT_EQ(resultOf(FileName_base, path), base);
    EXPECT_EQ(resultOf(FileName_ext, path), ext);
  }
}

TEST_F(Files, TheWorkingDirectoryMayBeLongGoneOrUnspeakable) {
  // Each name is under the usual limit of 255 bytes, but the path is over 400 characters long, too
  // much for a short fixed buffer.
  const std::string deep = home + "/" + std::string(200, 'a') + "/" + std::string(200, 'b');
  EXPECT_EQ(FileName_setCWD(deep.c_str(), arena), RAV_INVALID_STATE);
  fs::create_directories(deep);
  ASSERT_EQ(FileName_setCWD(deep.c_str(), arena), RAV_OK);
  ASSERT_EQ(FileName_getCWD(&out), RAV_OK);
  EXPECT_EQ(out.buffer, deep);
  // An empty path normalizes to the working directory, which is empty and could be deleted. The
  // remove on the next line succeeds only if this call left it in place.
  EXPECT_EQ(File_remove("", arena), RAV_FILE_ERROR);
  ASSERT_TRUE(fs::remove(deep));
  // The process now stands in a deleted directory, so neither its name nor a relative path can be
  // resolved.
  EXPECT_EQ(FileName_getCWD(&out), RAV_FILE_ERROR);
  EXPECT_EQ(File_touch("x", arena), RAV_FILE_ERROR);

  // Here the backslash is part of one name. Normalizing would turn it into a separator and lead to
  // a/b, so the touch must fail and create no "a".
  fs::create_directory(home + "/a\\b");
  fs::current_path(home + "/a\\b");
  EXPECT_EQ(File_touch("x", arena), RAV_FILE_ERROR);
  EXPECT_FALSE(fs::exists(home + "/a"));
}

TEST_F(Files, AreMadeFoundAndRemovedAlongWithMissingParents) {
  // Making a directory that already exists counts as success.
  for (const char* path : {"a/b/c/", "a/b/c", "/", "Z:/x"})
    EXPECT_EQ(File_makeDir(path, arena), RAV_OK) << path;
  EXPECT_TRUE(fs::is_directory("a/b/c"));
  ASSERT_EQ(File_touch("d/e/file", arena), RAV_OK);
  EXPECT_TRUE(fs::is_regular_file("d/e/file"));
  EXPECT_EQ(File_makeDir("d/e/file", arena), RAV_INVALID_STATE);
  EXPECT_EQ(File_makeDir("d/e/file/below", arena), RAV_FILE_ERROR);
  EXPECT_EQ(File_touch("d/e/file/below", arena), RAV_FILE_ERROR);
  for (const char* path : {"d", "d\\e\\file", home.c_str()})
    EXPECT_TRUE(File_exists(path, arena)) << path;
  // The root is reported as missing too, although making it succeeds.
  for (const char* path : {"", "//", "e", "d/e/file/below"})
    EXPECT_FALSE(File_exists(path, arena)) << path;

  // The order matters: "d/e" cannot be removed while it holds the file, can be once the file is
  // gone, and fails the second time because it is missing.
  EXPECT_EQ(File_remove("d/e", arena), RAV_FILE_ERROR);
  EXPECT_EQ(File_remove("d/e/file", arena), RAV_OK);
  EXPECT_EQ(File_remove("d/e", arena), RAV_OK);
  EXPECT_EQ(File_remove("d/e", arena), RAV_FILE_ERROR);
  EXPECT_EQ(File_copy(), RAV_UNSUPPORTED);
  EXPECT_EQ(File_move(), RAV_UNSUPPORTED);
}

TEST_F(Files, AFullArenaLeavesTheFileSystemAlone) {
  // Each operation starts from what the one before left: a directory is made and removed, then a
  // file.
  for (auto operation : {File_makeDir, File_remove, File_touch, File_remove}) {
    arena.expectToSurviveEachFailedAllocation([&] {
      const RavStatus status = operation("./x", arena);
      const bool removes = operation == File_remove;
      // "x" must exist after a successful creation or a failed removal, and in no other case. A
      // failed call may therefore leave nothing half done.
      EXPECT_EQ(fs::exists(home + "/x"), (status == RAV_OK) != removes);
      EXPECT_TRUE(fs::exists(home));
      return status;
    });
  }
}

TEST_F(Files, InfoTellsKindSizeAndTimes) {
  FileInfo info;
  construct_FileInfo(&info, arena);
  // A missing file is reported as an error, yet the full path and the kind are still filled in.
  EXPECT_EQ(FileInfo_set(&info, "file"), RAV_INVALID_STATE);
  EXPECT_EQ(info.path, home + "/file");
  EXPECT_EQ(info.kind, RAV_FILE_MISSING);

  ASSERT_EQ(File_touch("file", arena), RAV_OK);
  fs::resize_file("file", (uint64_t{1} << 32) + 5);  // Sparse.
  // The access time comes first. It is one second before the end of the first day, so a time zone
  // offset would show; the modification time falls on a leap day.
  const utimbuf times = {86399, 951827696};
  ASSERT_EQ(utime("file", &times), 0);
  // The path passed in is the object's own, which must stay readable while the object is refilled.
  ASSERT_EQ(FileInfo_set(&info, info.path), RAV_OK);
  EXPECT_EQ(info.kind, RAV_FILE_REGULAR);
  EXPECT_EQ(fieldsOf(info.accessed), (std::vector{1970, 1, 1, 23, 59, 59}));
  EXPECT_EQ(fieldsOf(info.modified), (std::vector{2000, 2, 29, 12, 34, 56}));
  ASSERT_EQ(File_touch("file", arena), RAV_OK);
  ASSERT_EQ(FileInfo_setExt(&info, "file"), RAV_OK);
  EXPECT_GT(info.modified.year, 2000);
  // The size is 2^32 + 5, of which the low 32 bits are returned. It also shows that touching an
  // existing file does not empty it.
  EXPECT_EQ(get_file_size("file", arena), 5u);
  EXPECT_EQ(get_file_size("missing", arena), 0u);

  // A socket node needs no special rights to create and is neither a regular file nor a directory.
  ASSERT_EQ(mknod("socket", S_IFSOCK | 0600, 0), 0);
  ASSERT_EQ(FileInfo_set(&info, "socket"), RAV_OK);
  EXPECT_EQ(info.kind, RAV_FILE_OTHER);
  FileInfo_clear(&info);
  arena.expectToSurviveEachFailedAllocation([&] { return FileInfo_set(&info, "."); });
  EXPECT_EQ(info.kind, RAV_FILE_DIRECTORY);
  destruct_FileInfo(&info);
}

TEST(DirInfo, HoldsAPathWithAFinalSlashAndGrowsUnlessItIsFixed) {
  TestArena arena(1 << 16);
  DirInfo dir;
  construct_DirInfo(&dir, arena);
  for (int i = 0; i < 17; ++i) {
    // Makes room for the entry before `count` moves on; the entries already stored must survive
    // the growth.
    arena.expectToSurviveEachFailedAllocation([&] { return DirInfo_autoAlloc(&dir); });
    ASSERT_EQ(String_set(&dir.entries[dir.count++], std::to_string(i).c_str()), RAV_OK);
  }
  EXPECT_EQ(dir.capacity, 32);
  EXPECT_STREQ(dir.entries[7].buffer, "7");
  ASSERT_EQ(DirInfo_set(&dir, "/tmp"), RAV_OK);
  // Passes the object its own path, which already ends in a slash and must not gain a second one.
  ASSERT_EQ(DirInfo_setWildcard(&dir, dir.path.buffer), RAV_OK);
  EXPECT_STREQ(dir.path.buffer, "/tmp/");
  EXPECT_EQ(dir.count, 0);

  // 2^28 entries of 8 bytes are 2^31 bytes, far beyond the arena. The object can still be
  // destructed and initialised again afterwards.
  EXPECT_EQ(DirInfo_init(&dir, 1, 1 << 28, 4, 8), RAV_OUT_OF_MEMORY);
  destruct_DirInfo(&dir);
  arena.expectToSurviveEachFailedAllocation([&] {
    const RavStatus status = DirInfo_init(&dir, 1, 2, 4, 8);
    // Only a failed attempt is destructed; the successful one is kept for the checks below.
    return status == RAV_OK ? status : status | destruct_DirInfo(&dir);
  });
  EXPECT_EQ(DirInfo_set(&dir, "/a"), RAV_OK);
  // "/a/" and its terminator fill the four bytes set aside for the path. "/tmp/" needs six, and
  // the refusal leaves the path empty rather than cut short.
  EXPECT_EQ(DirInfo_set(&dir, "/tmp"), RAV_PATH_TOO_LONG);
  EXPECT_STREQ(dir.path.buffer, "");
  dir.count = 2;
  // A fixed list stays at two entries even when full and still returns RAV_OK, so that status does
  // not promise a free place.
  EXPECT_EQ(DirInfo_autoAlloc(&dir), RAV_OK);
  EXPECT_EQ(dir.capacity, 2);
  EXPECT_EQ(dir.entries[1].capacity, 8);
  destruct_DirInfo(&dir);
}

}  // namespace
}  // namespace qf::test
