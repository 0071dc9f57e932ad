// The drive letter, the root and the last slash of a path, for the file functions.
#pragma once

#include <cstring>

namespace qf {

/// 2 when the path starts with an ASCII letter and a colon, else 0.
inline int driveLength(const char* path) {
  const bool isLetter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return isLetter && path[1] == ':' ? 2 : 0;
}

// For paths in normal form, which always have a '/'.

inline bool isRoot(const char* normal) { return normal[driveLength(normal) + 1] == '\0'; }

inline char* lastSlash(char* normal) { return std::strrchr(normal, '/'); }

inline bool endsInSlash(char* normal) { return lastSlash(normal)[1] == '\0'; }

}  // namespace qf
