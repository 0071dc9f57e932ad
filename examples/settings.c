#include "settings.h"

#include <ctype.h>
#include <errno.h>
#include <inttypes.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

typedef enum Type { kInt32, kUint32, kFloat, kDouble } Type;

struct Setting {
  const char* name;
  Type type;
  union {
    RavStatus (*int32)(Quietframe5Handle*, int32_t);
    RavStatus (*uint32)(Quietframe5Handle*, uint32_t);
    RavStatus (*float32)(Quietframe5Handle*, float);
    RavStatus (*float64)(Quietframe5Handle*, double);
  } set;
};

/* In the order of quietframe.h, which gives each one's meaning, range and default. */
static const Setting kSettings[] = {
    {"NumberOfMergeImages", kInt32, {.int32 = ravlen_Quietframe5_setNumberOfMergeImages}},
    {"AutoSorting", kInt32, {.int32 = ravlen_Quietframe5_setAutoSorting}},
    {"AutoScaling", kInt32, {.int32 = ravlen_Quietframe5_setAutoScaling}},
    {"SharpnessEvaluationMethod",
     kInt32,
     {.int32 = ravlen_Quietframe5_setSharpnessEvaluationMethod}},
    {"MinimumSharpnessRatio", kDouble, {.float64 = ravlen_Quietframe5_setMinimumSharpnessRatio}},
    {"ObjBlurDetectionLevel", kDouble, {.float64 = ravlen_Quietframe5_setObjBlurDetectionLevel}},
    {"TexturePreservationLevel", kInt32, {.int32 = ravlen_Quietframe5_setTexturePreservationLevel}},
    {"LumaNoiseReductionCoeff", kFloat, {.float32 = ravlen_Quietframe5_setLumaNoiseReductionCoeff}},
    {"ChromaNoiseReductionCoeff",
     kFloat,
     {.float32 = ravlen_Quietframe5_setChromaNoiseReductionCoeff}},
    {"ChromaNoiseReductionIteration",
     kInt32,
     {.int32 = ravlen_Quietframe5_setChromaNoiseReductionIteration}},
    {"SaturationLevel", kUint32, {.uint32 = ravlen_Quietframe5_setSaturationLevel}},
    {"SharpnessEnhanceLevel", kUint32, {.uint32 = ravlen_Quietframe5_setSharpnessEnhanceLevel}},
    {"SharpnessEnhanceThreshold",
     kDouble,
     {.float64 = ravlen_Quietframe5_setSharpnessEnhanceThreshold}},
    {"Gain", kUint32, {.uint32 = ravlen_Quietframe5_setGain}},
    {"Gamma", kUint32, {.uint32 = ravlen_Quietframe5_setGamma}},
    {"Offset", kInt32, {.int32 = ravlen_Quietframe5_setOffset}},
    {"ContrastStrength", kUint32, {.uint32 = ravlen_Quietframe5_setContrastStrength}},
    {"ContrastSize", kInt32, {.int32 = ravlen_Quietframe5_setContrastSize}},
    {"ContrastSuppression", kUint32, {.uint32 = ravlen_Quietframe5_setContrastSuppression}},
    {"WeakUvNrIteration", kInt32, {.int32 = ravlen_Quietframe5_setWeakUvNrIteration}},
    {"WeakUvNrScale", kInt32, {.int32 = ravlen_Quietframe5_setWeakUvNrScale}},
    {"WeakUvNrBlurSize", kInt32, {.int32 = ravlen_Quietframe5_setWeakUvNrBlurSize}},
    {"WeakUvNrStrength", kFloat, {.float32 = ravlen_Quietframe5_setWeakUvNrStrength}},
};

/* As quietframe.h spells them, and as the command line reads them. */
static const struct {
  const char* name;
  const char* text;
} kTypes[] = {
    [kInt32] = {"int32_t", "a whole number from -2147483648 to 2147483647"},
    [kUint32] = {"uint32_t", "a whole number from 0 to 4294967295"},
    [kFloat] = {"float", "a number"},
    [kDouble] = {"double", "a number"},
};

/* Digits after a minus where `low` is negative, and nothing else, from `low` to `high`. */
static int readWhole(const char* text, intmax_t low, intmax_t high, intmax_t* value) {
  if (!isdigit((unsigned char)text[text[0] == '-' && low < 0])) return 0;
  char* end;
  errno = 0;
  *value = strtoimax(text, &end, 10);
  return !*end && !errno && low <= *value && *value <= high;
}

/* An optional minus, digits with a point among them or not, and an optional exponent. */
static int isDecimal(const char* text) {
  const unsigned char* c = (const unsigned char*)text + (text[0] == '-');
  int digits = 0;
  for (; isdigit(*c); ++c) ++digits;
  if (*c == '.') {
    for (++c; isdigit(*c); ++c) ++digits;
  }
  if (digits && (*c == 'e' || *c == 'E')) {
    c += c[1] == '+' || c[1] == '-' ? 2 : 1;
    if (!isdigit(*c)) return 0;
    while (isdigit(*c)) ++c;
  }
  return digits && !*c;
}

/* Whether `text` is a value of the setting's type, which it then stores. */
static int readValue(const char* text, SettingValue* setting) {
  intmax_t whole;
  switch (setting->setting->type) {
    case kInt32:
      if (!readWhole(text, INT32_MIN, INT32_MAX, &whole)) return 0;
      setting->value.int32 = (int32_t)whole;
      return 1;
    case kUint32:
      if (!readWhole(text, 0, UINT32_MAX, &whole)) return 0;
      setting->value.uint32 = (uint32_t)whole;
      return 1;
    case kFloat:
      if (!isDecimal(text)) return 0;
      setting->value.float32 = strtof(text, NULL);
      return isfinite(setting->value.float32);
    case kDouble:
      if (!isDecimal(text)) return 0;
      setting->value.float64 = strtod(text, NULL);
      return isfinite(setting->value.float64);
  }
  return 0;
}

const char* readSetting(const char* text, SettingValue* value) {
  static char problem[200];
  const char* equals = strchr(text, '=');
  if (!equals || !equals[1]) {
    snprintf(problem, sizeof problem, "--set takes NAME=VALUE, not \"%s\"", text);
    return problem;
  }
  const size_t length = (size_t)(equals - text);
  value->setting = NULL;
  for (size_t i = 0; i < sizeof kSettings / sizeof kSettings[0]; ++i) {
    if (strlen(kSettings[i].name) == length && strncmp(kSettings[i].name, text, length) == 0) {
      value->setting = &kSettings[i];
    }
  }
  if (!value->setting) {
    snprintf(problem, sizeof problem, "no setting is named \"%.*s\"; --help lists them",
             (int)length, text);
    return problem;
  }
  value->text = text;
  if (!readValue(equals + 1, value)) {
    snprintf(problem, sizeof problem, "%s takes %s, not \"%s\"", value->setting->name,
             kTypes[value->setting->type].text, equals + 1);
    return problem;
  }
  return NULL;
}

/* Whether a later value is given for the same setting, which then counts instead. */
static int isOverridden(const SettingValue* values, int count, int index) {
  for (int later = index + 1; later < count; ++later) {
    if (values[later].setting == values[index].setting) return 1;
  }
  return 0;
}

RavStatus applySettings(Quietframe5Handle* handle, const SettingValue* values, int count) {
  for (int i = 0; i < count; ++i) {
    const Setting* setting = values[i].setting;
    if (isOverridden(values, count, i)) continue;
    RavStatus status = RAV_OK;
    switch (setting->type) {
      case kInt32:
        status = setting->set.int32(handle, values[i].value.int32);
        break;
      case kUint32:
        status = setting->set.uint32(handle, values[i].value.uint32);
        break;
      case kFloat:
        status = setting->set.float32(handle, values[i].value.float32);
        break;
      case kDouble:
        status = setting->set.float64(handle, values[i].value.float64);
        break;
    }
    if (status != RAV_OK) {
      fprintf(stderr, "merge_burst: the library refuses %s\n", values[i].text);
      return status;
    }
  }
  return RAV_OK;
}

void listSettings(FILE* file) {
  for (size_t i = 0; i < sizeof kSettings / sizeof kSettings[0]; ++i) {
    fprintf(file, "  %-31s %s\n", kSettings[i].name, kTypes[kSettings[i].type].name);
  }
}
