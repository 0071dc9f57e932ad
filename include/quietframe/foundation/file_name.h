/** Paths in normal form, and their parts.
 *
 *  The normal form is absolute: an optional drive (a letter and ':'), then '/', then segments
 *  between single '/', none of them "." or "..". A backslash counts as '/', a ".." at the root is
 *  dropped, and a final '/' stays. It is worked out from the text; links are not followed.
 *
 *  Temporaries come from the Env of `out`, and `path` may be the text of `out`. The statuses are
 *  those of String and of FileName_getCWD; after a failure `out` holds nothing of use. */
#ifndef QUIETFRAME_FOUNDATION_FILE_NAME_H
#define QUIETFRAME_FOUNDATION_FILE_NAME_H

#include "quietframe/foundation/text.h"

RAV_BEGIN_DECLS

/** These four are the same. A relative path starts from the working directory, and replaces a
 *  caller's buffer in `out` by one from the arena. It gives RAV_FILE_ERROR if that directory has a
 *  backslash in its name, since the result would name another file. */
RavStatus FileName_normalize(String* out, const char* path) RAV_EXPORT(FileName_normalize);
RavStatus FileName_safe_normalize(String* out, const char* path)
    RAV_EXPORT(FileName_safe_normalize);
RavStatus FileName_toSystemPath(String* out, const char* path) RAV_EXPORT(FileName_toSystemPath);
RavStatus FileName_safe_toSystemPath(String* out, const char* path)
    RAV_EXPORT(FileName_safe_toSystemPath);

/** 1 for a normal form that does not end in '/' (so not for a root), else 0. */
int32_t FileName_isNormalized(const char* path) RAV_EXPORT(FileName_isNormalized);
/** 1 when the path starts with '/' or a drive, else 0. */
int32_t FileName_isAbs(const char* path) RAV_EXPORT(FileName_isAbs);
/** 1 when the normal form has no segment; else, and after a failure, 0. */
int32_t FileName_isRoot(const char* path, Env* env) RAV_EXPORT(FileName_isRoot);

/** The normal form before its last '/': "/a" for "/a/b.c", and the empty text for "/a". */
RavStatus FileName_dir(String* out, const char* path) RAV_EXPORT(FileName_dir);
/** What follows the last '/': "b.c". */
RavStatus FileName_notdir(String* out, const char* path) RAV_EXPORT(FileName_notdir);
/** All but the last segment's last '.' and what follows it: "/a/b". */
RavStatus FileName_base(String* out, const char* path) RAV_EXPORT(FileName_base);
/** What follows that '.', or the empty text: "c". */
RavStatus FileName_ext(String* out, const char* path) RAV_EXPORT(FileName_ext);

/** The working directory, in a new buffer from the arena. RAV_FILE_ERROR when it has no name. */
RavStatus FileName_getCWD(String* out) RAV_EXPORT(FileName_getCWD);
/** Changes the working directory of the process. RAV_INVALID_STATE when the system refuses. */
RavStatus FileName_setCWD(const char* path, Env* env) RAV_EXPORT(FileName_setCWD);

RAV_END_DECLS

#endif
