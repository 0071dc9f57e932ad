/** Files, directories and the calendar.
 *
 *  Every path is first brought into the normal form of file_name.h, with temporaries from the Env.
 *  When that fails, its status is returned and the file system is not touched. */
#ifndef QUIETFRAME_FOUNDATION_FILE_H
#define QUIETFRAME_FOUNDATION_FILE_H

#include "quietframe/foundation/text.h"

RAV_BEGIN_DECLS

/** The path does not fit into a fixed DirInfo. */
#define RAV_PATH_TOO_LONG ((RavStatus)0xC0000100)

/* Time */

/** In UTC. Months and days count from 1. */
typedef struct DateTime {
  int32_t year;
  int32_t month;
  int32_t day;
  int32_t hour;
  int32_t minute;
  int32_t second;
} DateTime;

int32_t getUTCSecondsSinceJan11970(void) RAV_EXPORT(getUTCSecondsSinceJan11970);
/** RAV_INVALID_ARGUMENT for NULL. */
RavStatus getUTCDateTime(DateTime* out, int32_t seconds) RAV_EXPORT(getUTCDateTime);

/* FileInfo */

enum {
  RAV_FILE_MISSING = 0, /**< Or not examined. */
  RAV_FILE_REGULAR = 1,
  RAV_FILE_DIRECTORY = 2,
  RAV_FILE_OTHER = 3
};

typedef struct FileInfo {
  char* path; /**< The normal form; owned. */
  int32_t kind;
  uint32_t size;      /**< Bytes, modulo 2^32. */
  uint32_t allocated; /**< Bytes of storage, modulo 2^32. */
  DateTime accessed;
  DateTime modified;
  Env* env;
} FileInfo;

RavStatus construct_FileInfo(FileInfo* info, Env* env) RAV_EXPORT(construct_FileInfo);
/** Frees the path. */
RavStatus destruct_FileInfo(FileInfo* info) RAV_EXPORT(destruct_FileInfo);
/** Frees the path and clears all but the Env. */
RavStatus FileInfo_clear(FileInfo* info) RAV_EXPORT(FileInfo_clear);
/** Both examine a file, following links. A missing one gives RAV_INVALID_STATE and only the path.
 */
RavStatus FileInfo_set(FileInfo* info, const char* path) RAV_EXPORT(FileInfo_set);
RavStatus FileInfo_setExt(FileInfo* info, const char* path) RAV_EXPORT(FileInfo_setExt);
/** The size as in FileInfo; 0 after any failure. */
uint32_t get_file_size(const char* path, Env* env) RAV_EXPORT(get_file_size);

/* DirInfo */

/** A directory's path, and room for names. The library does not read the directory: the entries are
 *  the caller's to fill. */
typedef struct DirInfo {
  String path;     /**< Ends in '/' once it is set. */
  String* entries; /**< `capacity` constructed strings. */
  int32_t count;
  int32_t capacity;
  int32_t fixed;
  Env* env;
} DirInfo;

RavStatus construct_DirInfo(DirInfo* dir, Env* env) RAV_EXPORT(construct_DirInfo);
RavStatus destruct_DirInfo(DirInfo* dir) RAV_EXPORT(destruct_DirInfo);
/** Releases everything. If `fixed` is not 0, it then allocates the path and all the entries, with
 *  capacities that count the terminator. RAV_OUT_OF_MEMORY. */
RavStatus DirInfo_init(DirInfo* dir, int32_t fixed, int32_t entries, int32_t pathCapacity,
                       int32_t nameCapacity) RAV_EXPORT(DirInfo_init);
/** Makes room for one more entry, unless the record is fixed. RAV_OUT_OF_MEMORY changes nothing. */
RavStatus DirInfo_autoAlloc(DirInfo* dir) RAV_EXPORT(DirInfo_autoAlloc);
/** Empties the path and sets the count to 0. */
RavStatus DirInfo_clear(DirInfo* dir) RAV_EXPORT(DirInfo_clear);
/** Both clear the record and store the normal form with a final '/'. A failure, such as
 *  RAV_PATH_TOO_LONG, leaves the path empty. */
RavStatus DirInfo_set(DirInfo* dir, const char* path) RAV_EXPORT(DirInfo_set);
RavStatus DirInfo_setWildcard(DirInfo* dir, const char* path) RAV_EXPORT(DirInfo_setWildcard);

/* Operations. What the file system refuses gives RAV_FILE_ERROR. */

/** 1 when there is such a file or directory. Else 0, also for a path of nothing but '/'. */
int32_t File_exists(const char* path, Env* env) RAV_EXPORT(File_exists);
/** Makes a directory and its missing parents. RAV_OK when it is there already, RAV_INVALID_STATE
 *  when something else has its name. */
RavStatus File_makeDir(const char* path, Env* env) RAV_EXPORT(File_makeDir);
/** Sets a file's times to now, or creates it empty along with its missing parents. */
RavStatus File_touch(const char* path, Env* env) RAV_EXPORT(File_touch);
/** Removes a file or an empty directory. The empty path is refused. */
RavStatus File_remove(const char* path, Env* env) RAV_EXPORT(File_remove);
/** Always RAV_UNSUPPORTED. */
RavStatus File_copy(void) RAV_EXPORT(File_copy);
RavStatus File_move(void) RAV_EXPORT(File_move);

RAV_END_DECLS

#endif
