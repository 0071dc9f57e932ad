/* The settings that the host takes as NAME=VALUE: those of quietframe.h whose setter takes one
 * number, each named as its setter without ravlen_Quietframe5_set. Each has one range, the values
 * with which this host's merge runs, and every message that names a value gives it. */
#ifndef SETTINGS_H
#define SETTINGS_H

#include <quietframe/quietframe.h>
#include <stdio.h>

typedef struct Setting Setting;

/* A setting and the value given for it, read by the type of its setter. */
typedef struct SettingValue {
  const Setting* setting;
  const char* text; /* NAME=VALUE, as given */
  union {
    int32_t int32;
    uint32_t uint32;
    float float32;
    double float64;
  } value;
} SettingValue;

/* Reads NAME=VALUE into `value`: NULL, or a line that says what is wrong with it. A whole number
 * is decimal digits, after a minus where the type is signed; a number may have a point and an
 * exponent too. Nothing else may come before or after. */
const char* readSetting(const char* text, SettingValue* value);

/* Hands the values to their setters in order, the last one only of a setting given more than once,
 * and stops at the first that the library refuses, naming it on stderr in a line that begins with
 * `program`: RAV_OK, or the status of the refusal. */
RavStatus applySettings(Quietframe5Handle* handle, const SettingValue* values, int count,
                        const char* program);

/* For a merge of `frames` frames of `width` x `height` that failed with `status` once the setters
 * had taken every value: names on stderr, in lines that begin with `program`, each value that lies
 * outside the range of its setting for that burst, which the library refuses only at start or in
 * the result call. The settings that a range depends on are read from `handle`. */
void nameRefusedSettings(Quietframe5Handle* handle, const SettingValue* values, int count,
                         int frames, int width, int height, RavStatus status, const char* program);

/* Writes the names, the types of their values, their defaults (the library's, and this host's where
 * it sets another) and their ranges, a line each, under a line that says so. */
void listSettings(FILE* file);

#endif
