#include "quietframe/foundation/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstring>

#include "foundation/file/path.h"
#include "foundation/file/scoped_string.h"
#include "foundation/memory/allocate.h"
#include "quietframe/foundation/file_name.h"

using namespace qf;

namespace {

static_assert(sizeof(off_t) == 8, "stat would report a file of 2 GiB or more as missing");

// The process's umask applies to both.
constexpr mode_t kDirectoryPermissions = 0777;
constexpr mode_t kFilePermissions = 0666;

/// The unit of st_blocks.
constexpr uint32_t kBlockBytes = 512;

Status fileStatus(int result) { return result == 0 ? RAV_OK : RAV_FILE_ERROR; }

/// Fills in all but the path and the Env; a missing file changes nothing.
Status FileInfo_stat(FileInfo& info, const char* normal) {
  struct stat found {};
  if (stat(normal, &found) != 0) return RAV_INVALID_STATE;
  info.kind = S_ISREG(found.st_mode)   ? RAV_FILE_REGULAR
              : S_ISDIR(found.st_mode) ? RAV_FILE_DIRECTORY
                                       : RAV_FILE_OTHER;
  info.size = static_cast<uint32_t>(found.st_size);
  info.allocated = static_cast<uint32_t>(found.st_blocks) * kBlockBytes;
  getUTCDateTime(&info.accessed, static_cast<int32_t>(found.st_atime));
  return getUTCDateTime(&info.modified, static_cast<int32_t>(found.st_mtime));
}

/// All zeros when the path cannot be normalised or names nothing.
FileInfo examine(const char* path, Env* env) {
  FileInfo info{};
  ScopedString normal(env);
  if (FileName_toSystemPath(&normal, path) == RAV_OK) FileInfo_stat(info, normal.buffer);
  return info;
}

int32_t kindOf(const char* normal) {
  FileInfo info{};
  FileInfo_stat(info, normal);
  return info.kind;
}

/// From the root down. A parent that cannot be made shows when the caller makes its child.
void makeParents(char* normal) {
  for (char* slash = std::strchr(normal + 1, '/'); slash; slash = std::strchr(slash + 1, '/')) {
    *slash = '\0';
    if (kindOf(normal) == RAV_FILE_MISSING) mkdir(normal, kDirectoryPermissions);
    *slash = '/';
  }
}

}  // namespace

RavStatus construct_FileInfo(FileInfo* info, Env* env) {
  *info = {};
  info->env = env;
  return RAV_OK;
}

RavStatus destruct_FileInfo(FileInfo* info) {
  release(info->env, info->path);
  return RAV_OK;
}

RavStatus FileInfo_clear(FileInfo* info) {
  destruct_FileInfo(info);
  return construct_FileInfo(info, info->env);
}

RavStatus FileInfo_set(FileInfo* info, const char* path) {
  // Normalised before the record is cleared, since `path` may be the record's own.
  ScopedString normal(info->env);
  const Status status = FileName_toSystemPath(&normal, path);
  FileInfo_clear(info);
  RETURN_IF_FAILED(status);
  const size_t bytes = std::strlen(normal.buffer) + 1;
  info->path = allocate<char>(info->env, static_cast<int64_t>(bytes));
  if (!info->path) return RAV_OUT_OF_MEMORY;
  std::memcpy(info->path, normal.buffer, bytes);
  return FileInfo_stat(*info, info->path);
}

RavStatus FileInfo_setExt(FileInfo* info, const char* path) { return FileInfo_set(info, path); }

uint32_t get_file_size(const char* path, Env* env) { return examine(path, env).size; }

int32_t File_exists(const char* path, Env* env) {
  const bool hasComponent = path && path[std::strspn(path, "/")] != '\0';
  return hasComponent && examine(path, env).kind != RAV_FILE_MISSING;
}

RavStatus File_makeDir(const char* path, Env* env) {
  ScopedString normal(env);
  RETURN_IF_FAILED(FileName_toSystemPath(&normal, path));
  // With a final '/' the directory would count among its own parents.
  if (endsInSlash(normal.buffer) && normal.buffer[1] != '\0') *lastSlash(normal.buffer) = '\0';
  if (const int32_t kind = kindOf(normal.buffer); kind != RAV_FILE_MISSING) {
    return kind == RAV_FILE_DIRECTORY ? RAV_OK : RAV_INVALID_STATE;
  }
  makeParents(normal.buffer);
  return fileStatus(mkdir(normal.buffer, kDirectoryPermissions));
}

RavStatus File_touch(const char* path, Env* env) {
  ScopedString normal(env);
  RETURN_IF_FAILED(FileName_toSystemPath(&normal, path));
  if (kindOf(normal.buffer) != RAV_FILE_MISSING) return fileStatus(utime(normal.buffer, nullptr));
  makeParents(normal.buffer);
  // Without truncating: someone else may have written the file meanwhile.
  const int file = open(normal.buffer, O_WRONLY | O_CREAT | O_CLOEXEC, kFilePermissions);
  return file < 0 ? RAV_FILE_ERROR : fileStatus(close(file));
}

RavStatus File_remove(const char* path, Env* env) {
  // The normal form of the empty path is the working directory.
  if (path && path[0] == '\0') return RAV_FILE_ERROR;
  ScopedString normal(env);
  RETURN_IF_FAILED(FileName_toSystemPath(&normal, path));
  return fileStatus(std::remove(normal.buffer));
}

RavStatus File_copy() { return RAV_UNSUPPORTED; }
RavStatus File_move() { return RAV_UNSUPPORTED; }
