/*
 * Brings paths into one normal form and takes them apart. A path that is not yet normal is copied,
 * made absolute from its drive or the working directory, and then simplified in place. The
 * functions that split a path normalise it into `out` first and then cut that text. Apart from
 * reading or setting the working directory this is work on text alone: symbolic links are not
 * resolved, and a path need not exist to be normalised.
 */
#include "quietframe/foundation/file_name.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "foundation/file/path.h"
#include "foundation/file/scoped_string.h"

using namespace qf;

namespace {

constexpr int32_t kFirstDirectoryCapacity = 256;

/// The segment after the '/' at `slash`.
std::string_view segmentAfter(const char* slash) {
  return {slash + 1, std::strcspn(slash + 1, "/")};
}

bool isName(std::string_view segment) {
  return !segment.empty() && segment != "." && segment != "..";
}

/// Brings a path that starts with its root into normal form, in place: it can only get shorter.
void simplify(char* path) {
  // Nothing in front of `root` is written, so a drive such as `C:` stays and `..` cannot climb
  // past it.
  char* const root = path + driveLength(path);
  char* const end = root + std::strlen(root);
  std::replace(root, end, '\\', '/');
  const bool hadFinalSlash = end[-1] == '/';
  char* written = root;
  // `/a/./b/../c` is written as `/a`, then `/a/b`, back to `/a`, and at last `/a/c`. `written`
  // never passes `slash`, so the text still to be read stays intact.
  for (const char* slash = root; slash < end;) {
    const std::string_view segment = segmentAfter(slash);
    const size_t length = segment.size() + 1;
    if (isName(segment)) {
      std::memmove(written, slash, length);
      written += length;
    } else if (segment == "..") {
      while (written > root && *--written != '/') continue;
    }
    slash += length;
  }
  // When no segment is left, the root itself must still be written.
  if (written == root || hadFinalSlash) *written++ = '/';
  *written = '\0';
}

/// As the system spells it.
Status readWorkingDirectory(String* out) {
  // The bound keeps the doubling within 32 bits.
  for (int32_t capacity = kFirstDirectoryCapacity; capacity <= INT32_MAX / 2; capacity *= 2) {
    RETURN_IF_FAILED(String_init(out, nullptr, capacity));
    // Some systems describe a directory outside the process's root by a text that is no path.
    if (getcwd(out->buffer, capacity)) return out->buffer[0] == '/' ? RAV_OK : RAV_FILE_ERROR;
    const bool tooSmall = errno == ERANGE;
    String_clear(out);
    if (!tooSmall) return RAV_FILE_ERROR;
  }
  return RAV_OUT_OF_MEMORY;
}

/// Puts a root in front of `path`, which must not lie in `out`.
Status makeAbsolute(String* out, const char* path) {
  if (path[0] == '/') return String_set(out, path);
  const int drive = driveLength(path);
  if (drive > 0) {
    // A drive without a slash counts from its root: `C:x` becomes `C:/x`.
    RETURN_IF_FAILED(String_setN(out, path, drive));
  } else {
    RETURN_IF_FAILED(readWorkingDirectory(out));
    // A backslash is legal in a POSIX name, but simplify would turn it into a separator and so
    // name another directory.
    if (std::strchr(out->buffer, '\\')) return RAV_FILE_ERROR;
  }
  RETURN_IF_FAILED(String_add(out, '/'));
  return String_append(out, out->buffer, path + drive);
}

/// The last '.' of the last segment, or null.
char* extensionDot(char* normal) { return std::strrchr(lastSlash(normal), '.'); }

}  // namespace

RavStatus FileName_normalize(String* out, const char* path) {
  if (!out || !path) return RAV_INVALID_ARGUMENT;
  if (FileName_isNormalized(path)) return String_set(out, path);
  // `path` may lie in the buffer of `out`, which makeAbsolute overwrites before it has read all of
  // the path.
  ScopedString original(out->env);
  RETURN_IF_FAILED(String_set(&original, path));
  RETURN_IF_FAILED(makeAbsolute(out, original.buffer));
  simplify(out->buffer);
  return RAV_OK;
}

RavStatus FileName_safe_normalize(String* out, const char* path) {
  return FileName_normalize(out, path);
}

RavStatus FileName_toSystemPath(String* out, const char* path) {
  return FileName_normalize(out, path);
}

RavStatus FileName_safe_toSystemPath(String* out, const char* path) {
  return FileName_normalize(out, path);
}

int32_t FileName_isNormalized(const char* path) {
  if (!path || std::strchr(path, '\\')) return 0;
  const char* slash = path + driveLength(path);
  if (*slash != '/') return 0;
  while (*slash) {
    const std::string_view segment = segmentAfter(slash);
    // An empty segment fails as well, so `/a/` and `/` give 0 and pass through simplify, which
    // keeps their slash.
    if (!isName(segment)) return 0;
    slash += segment.size() + 1;
  }
  return 1;
}

int32_t FileName_isAbs(const char* path) {
  return path && (path[0] == '/' || driveLength(path) > 0);
}

int32_t FileName_isRoot(const char* path, Env* env) {
  ScopedString normal(env);
  return FileName_normalize(&normal, path) == RAV_OK && isRoot(normal.buffer);
}

// `/usr/lib` gives `/usr` and `/usr/lib/` gives `/usr/lib`. The slash goes too, so `/usr` leaves
// an empty text.
RavStatus FileName_dir(String* out, const char* path) {
  RETURN_IF_FAILED(FileName_normalize(out, path));
  *lastSlash(out->buffer) = '\0';
  return RAV_OK;
}

RavStatus FileName_notdir(String* out, const char* path) {
  RETURN_IF_FAILED(FileName_normalize(out, path));
  return String_set(out, lastSlash(out->buffer) + 1);
}

// Keeps the directory: `/a.d/c.tar.gz` becomes `/a.d/c.tar`. The search starts at the last slash,
// so the dot in `a.d` does not count.
RavStatus FileName_base(String* out, const char* path) {
  RETURN_IF_FAILED(FileName_normalize(out, path));
  if (char* const dot = extensionDot(out->buffer)) *dot = '\0';
  return RAV_OK;
}

RavStatus FileName_ext(String* out, const char* path) {
  RETURN_IF_FAILED(FileName_normalize(out, path));
  const char* const dot = extensionDot(out->buffer);
  return String_set(out, dot ? dot + 1 : "");
}

RavStatus FileName_getCWD(String* out) {
  if (!out) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(readWorkingDirectory(out));
  simplify(out->buffer);
  return RAV_OK;
}

// Moves the whole process, and with it what relative paths mean in later calls on every thread.
RavStatus FileName_setCWD(const char* path, Env* env) {
  ScopedString normal(env);
  RETURN_IF_FAILED(FileName_toSystemPath(&normal, path));
  return chdir(normal.buffer) == 0 ? RAV_OK : RAV_INVALID_STATE;
}
