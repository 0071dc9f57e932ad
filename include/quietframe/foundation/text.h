/** A zero-terminated string in the arena or in a buffer of the caller's.
 *
 *  A string in the arena grows to exactly what it needs, or fails with RAV_OUT_OF_MEMORY. One in
 *  the caller's buffer fails with RAV_INVALID_STATE when that is too small. A failure leaves the
 *  text as it was. Clear, set, add and append give RAV_INVALID_ARGUMENT for a null pointer, and a
 *  text that is passed to them may lie in the string itself. */
#ifndef QUIETFRAME_FOUNDATION_TEXT_H
#define QUIETFRAME_FOUNDATION_TEXT_H

#include "quietframe/foundation/env.h"

RAV_BEGIN_DECLS

typedef struct String {
  char* buffer;     /**< NULL until there is a text. */
  int32_t capacity; /**< With the terminator. */
  int32_t external; /**< 1 when the buffer is the caller's. */
  Env* env;
} String;

RavStatus construct_String(String* string, Env* env) RAV_EXPORT(construct_String);
/** Frees a buffer from the arena. A string in the caller's buffer is left as it is. */
RavStatus destruct_String(String* string) RAV_EXPORT(destruct_String);
/** Makes the empty text in `buffer` or, for NULL, in `capacity` bytes of the arena. */
RavStatus String_init(String* string, char* buffer, int32_t capacity) RAV_EXPORT(String_init);
/** Empties the text, if there is one, and keeps the buffer. */
RavStatus String_clear(String* string) RAV_EXPORT(String_clear);
RavStatus String_set(String* string, const char* text) RAV_EXPORT(String_set);
/** Takes at most `count` characters. RAV_INVALID_ARGUMENT for a negative count. */
RavStatus String_setN(String* string, const char* text, int32_t count) RAV_EXPORT(String_setN);
RavStatus String_add(String* string, char character) RAV_EXPORT(String_add);
/** Both set the string to `first` followed by `second`, through a temporary in the arena. */
RavStatus String_append(String* string, const char* first, const char* second)
    RAV_EXPORT(String_append);
RavStatus String_safe_append(String* string, const char* first, const char* second)
    RAV_EXPORT(String_safe_append);
/** Exchanges the whole records. */
RavStatus String_swap(String* a, String* b) RAV_EXPORT(String_swap);

RAV_END_DECLS

#endif
