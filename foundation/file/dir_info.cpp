/*
 * Keeps a directory's path and an array of strings in one record. Each slot below `capacity` holds
 * a constructed String and `count` says how many are in use, so clearing resets the count and
 * keeps the buffers. A fixed record gets its slots in DirInfo_init; the others start empty and
 * grow through DirInfo_autoAlloc. A record must be constructed first, as the other calls rely on
 * its Env and old buffers.
 */
#include <algorithm>
#include <cstring>

#include "foundation/file/path.h"
#include "foundation/file/scoped_string.h"
#include "foundation/memory/allocate.h"
#include "quietframe/foundation/file.h"
#include "quietframe/foundation/file_name.h"

using namespace qf;

namespace {

constexpr int32_t kFirstCapacity = 8;

void releaseEntries(DirInfo& dir) {
  for (int32_t i = 0; i < dir.capacity; ++i) destruct_String(&dir.entries[i]);
  release(dir.env, dir.entries);
  dir.capacity = 0;
}

/// The present entries move over; the others are constructed without a buffer.
Status growEntries(DirInfo& dir, int32_t capacity) {
  auto* const entries = allocate<String>(dir.env, capacity);
  // The old entries are still untouched here and remain valid.
  if (!entries) return RAV_OUT_OF_MEMORY;
  for (int32_t i = 0; i < capacity; ++i) construct_String(&entries[i], dir.env);
  // Swapping hands the old buffers over, so releasing the old array frees no text still in use.
  // `capacity` must not be below the old one.
  for (int32_t i = 0; i < dir.capacity; ++i) String_swap(&entries[i], &dir.entries[i]);
  releaseEntries(dir);
  dir.entries = entries;
  dir.capacity = capacity;
  return RAV_OK;
}

}  // namespace

RavStatus construct_DirInfo(DirInfo* dir, Env* env) {
  *dir = {};
  dir->env = env;
  return construct_String(&dir->path, env);
}

RavStatus destruct_DirInfo(DirInfo* dir) {
  destruct_String(&dir->path);
  releaseEntries(*dir);
  return construct_DirInfo(dir, dir->env);
}

RavStatus DirInfo_init(DirInfo* dir, int32_t fixed, int32_t entries, int32_t pathCapacity,
                       int32_t nameCapacity) {
  destruct_DirInfo(dir);
  dir->fixed = fixed;
  if (!fixed) return RAV_OK;
  RETURN_IF_FAILED(String_init(&dir->path, nullptr, pathCapacity));
  RETURN_IF_FAILED(growEntries(*dir, entries));
  for (int32_t i = 0; i < entries; ++i) {
    RETURN_IF_FAILED(String_init(&dir->entries[i], nullptr, nameCapacity));
  }
  return RAV_OK;
}

RavStatus DirInfo_autoAlloc(DirInfo* dir) {
  // A full fixed record gets RAV_OK too, so the caller has to compare `count` with `capacity`.
  if (dir->fixed || dir->count < dir->capacity) return RAV_OK;
  // An empty record grows to 8, then 16, then 32.
  return growEntries(*dir, std::max(2 * dir->capacity, kFirstCapacity));
}

RavStatus DirInfo_clear(DirInfo* dir) {
  dir->count = 0;
  return String_set(&dir->path, "");
}

RavStatus DirInfo_set(DirInfo* dir, const char* path) {
  // Normalised before the record is cleared, since `path` may be the record's own.
  ScopedString normal(dir->env);
  const Status status = FileName_normalize(&normal, path);
  // The `|` evaluates both sides, so the record is cleared even when normalising failed.
  RETURN_IF_FAILED(status | DirInfo_clear(dir));
  if (dir->fixed && std::strlen(normal.buffer) >= static_cast<size_t>(dir->path.capacity)) {
    return RAV_PATH_TOO_LONG;
  }
  if (!endsInSlash(normal.buffer)) RETURN_IF_FAILED(String_add(&normal, '/'));
  return String_set(&dir->path, normal.buffer);
}

RavStatus DirInfo_setWildcard(DirInfo* dir, const char* path) { return DirInfo_set(dir, path); }
