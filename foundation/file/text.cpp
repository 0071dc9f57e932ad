/*
 * Implements a terminated string that either owns its buffer or borrows one of fixed size.
 * Setting, adding and appending all end in `assign`, the one place where a buffer grows. A
 * borrowed buffer is neither grown nor freed, and text too long for it is refused. `capacity`
 * counts the terminator. A String must be constructed first, since later calls read its old
 * fields.
 */
#include "quietframe/foundation/text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/memory/allocate.h"

using namespace qf;

namespace {

bool hasText(const String& string) { return string.buffer && string.capacity > 0; }

/// Sets the string to `length` characters of `text`, which may lie in its buffer, and leaves room
/// for `spare` more.
Status assign(String& string, const char* text, size_t length, int spare = 0) {
  // Counted in 64 bits so that the sum cannot overflow an int; the 1 is for the terminator.
  const int64_t needed = static_cast<int64_t>(length) + spare + 1;
  char* buffer = string.buffer;
  if (needed > string.capacity) {
    // Nothing has changed yet, so a refused string keeps its text.
    if (string.external) return RAV_INVALID_STATE;
    buffer = allocate<char>(string.env, needed);
    if (!buffer) return RAV_OUT_OF_MEMORY;
    string.capacity = static_cast<int32_t>(needed);
  }
  std::memmove(buffer, text, length);
  buffer[length] = '\0';
  // The old buffer is freed only after the copy, since `text` may lie in it.
  if (buffer != string.buffer) Heap2_free(string.env, std::exchange(string.buffer, buffer));
  return RAV_OK;
}

}  // namespace

RavStatus construct_String(String* string, Env* env) {
  *string = {nullptr, 0, false, env};
  return RAV_OK;
}

RavStatus destruct_String(String* string) {
  if (!string->external) {
    release(string->env, string->buffer);
    string->capacity = 0;
  }
  return RAV_OK;
}

RavStatus String_init(String* string, char* buffer, int32_t capacity) {
  destruct_String(string);
  construct_String(string, string->env);
  // Such a string stays without a buffer until text is first assigned.
  if (!buffer && capacity < 1) return RAV_OK;
  string->external = buffer != nullptr;
  string->buffer = buffer ? buffer : allocate<char>(string->env, capacity);
  if (!string->buffer) return RAV_OUT_OF_MEMORY;
  string->capacity = capacity;
  return String_clear(string);
}

RavStatus String_clear(String* string) {
  if (!string) return RAV_INVALID_ARGUMENT;
  if (hasText(*string)) string->buffer[0] = '\0';
  return RAV_OK;
}

RavStatus String_set(String* string, const char* text) {
  if (!string || !text) return RAV_INVALID_ARGUMENT;
  return assign(*string, text, std::strlen(text));
}

RavStatus String_setN(String* string, const char* text, int32_t count) {
  if (!string || !text || count < 0) return RAV_INVALID_ARGUMENT;
  return assign(*string, text, strnlen(text, count));
}

RavStatus String_add(String* string, char character) {
  if (!string) return RAV_INVALID_ARGUMENT;
  const char* const text = hasText(*string) ? string->buffer : "";
  const size_t length = std::strlen(text);
  // Assigns the string its own text to gain room: `ab` needs 2 + 1 + 1 = 4. The buffer may be a
  // new one afterwards, so `text` must not be used below.
  RETURN_IF_FAILED(assign(*string, text, length, /*spare=*/1));
  string->buffer[length] = character;
  string->buffer[length + 1] = '\0';
  return RAV_OK;
}

RavStatus String_append(String* string, const char* first, const char* second) {
  if (!string || !first || !second) return RAV_INVALID_ARGUMENT;
  const size_t firstLength = std::strlen(first);
  const size_t secondBytes = std::strlen(second) + 1;
  // Either part may lie in the string's own buffer, so both are joined elsewhere before it is
  // touched.
  ScopedBuffer<char> joined(string->env);
  RETURN_IF_FAILED(
      joined.allocate(static_cast<int64_t>(firstLength) + static_cast<int64_t>(secondBytes)));
  std::copy_n(second, secondBytes, std::copy_n(first, firstLength, joined.data()));
  return String_set(string, joined.data());
}

RavStatus String_safe_append(String* string, const char* first, const char* second) {
  return String_append(string, first, second);
}

RavStatus String_swap(String* a, String* b) {
  // The Env and the external flag move with the buffer, so each buffer is still released through
  // its own Env.
  std::swap(*a, *b);
  return RAV_OK;
}
