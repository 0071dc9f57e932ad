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
  const char* range; /* the values that the setter takes, as quietframe.h gives them */
};

/* In the order of quietframe.h, which gives each one's meaning and default. Where the setter takes
 * a value that the merge refuses, the range says so. */
static const Setting kSettings[] = {
    {"NumberOfMergeImages",
     kInt32,
     {.int32 = ravlen_Quietframe5_setNumberOfMergeImages},
     "1 to the number of frames"},
    {"AutoSorting", kInt32, {.int32 = ravlen_Quietframe5_setAutoSorting}, "any"},
    {"AutoScaling", kInt32, {.int32 = ravlen_Quietframe5_setAutoScaling}, "any"},
    {"SharpnessEvaluationMethod",
     kInt32,
     {.int32 = ravlen_Quietframe5_setSharpnessEvaluationMethod},
     "any; without face rectangles the merge takes 0 and 1"},
    {"MinimumSharpnessRatio",
     kDouble,
     {.float64 = ravlen_Quietframe5_setMinimumSharpnessRatio},
     "any; above 1 the merge fails unless NumberOfMergeImages is 1"},
    {"ObjBlurDetectionLevel",
     kDouble,
     {.float64 = ravlen_Quietframe5_setObjBlurDetectionLevel},
     "at least 0"},
    {"TexturePreservationLevel",
     kInt32,
     {.int32 = ravlen_Quietframe5_setTexturePreservationLevel},
     "at least 0; a merge of two frames or more refuses 0 and 1"},
    {"LumaNoiseReductionCoeff",
     kFloat,
     {.float32 = ravlen_Quietframe5_setLumaNoiseReductionCoeff},
     "at least 0; start refuses one that makes an entry of the table above about 1.33e36"},
    {"ChromaNoiseReductionCoeff",
     kFloat,
     {.float32 = ravlen_Quietframe5_setChromaNoiseReductionCoeff},
     "at least 0"},
    {"ChromaNoiseReductionIteration",
     kInt32,
     {.int32 = ravlen_Quietframe5_setChromaNoiseReductionIteration},
     "at least 0"},
    {"SaturationLevel", kUint32, {.uint32 = ravlen_Quietframe5_setSaturationLevel}, "0 to 4096"},
    {"SharpnessEnhanceLevel",
     kUint32,
     {.uint32 = ravlen_Quietframe5_setSharpnessEnhanceLevel},
     "0 to 10000"},
    {"SharpnessEnhanceThreshold",
     kDouble,
     {.float64 = ravlen_Quietframe5_setSharpnessEnhanceThreshold},
     "0 to 255"},
    {"Gain", kUint32, {.uint32 = ravlen_Quietframe5_setGain}, "0 to 1000"},
    {"Gamma", kUint32, {.uint32 = ravlen_Quietframe5_setGamma}, "0 to 1000"},
    {"Offset", kInt32, {.int32 = ravlen_Quietframe5_setOffset}, "-1023 to 1023"},
    {"ContrastStrength", kUint32, {.uint32 = ravlen_Quietframe5_setContrastStrength}, "0 to 1024"},
    {"ContrastSize",
     kInt32,
     {.int32 = ravlen_Quietframe5_setContrastSize},
     "at least 0; the merge refuses 0"},
    {"ContrastSuppression",
     kUint32,
     {.uint32 = ravlen_Quietframe5_setContrastSuppression},
     "1 to 255"},
    {"WeakUvNrIteration", kInt32, {.int32 = ravlen_Quietframe5_setWeakUvNrIteration}, "at least 0"},
    {"WeakUvNrScale",
     kInt32,
     {.int32 = ravlen_Quietframe5_setWeakUvNrScale},
     "at least 1; the weak chroma filter refuses 1 when it runs"},
    {"WeakUvNrBlurSize", kInt32, {.int32 = ravlen_Quietframe5_setWeakUvNrBlurSize}, "at least 1"},
    {"WeakUvNrStrength", kFloat, {.float32 = ravlen_Quietframe5_setWeakUvNrStrength}, "at least 0"},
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
      fprintf(stderr, "merge_burst: the library refuses %s; %s takes %s\n", values[i].text,
              setting->name, setting->range);
      return status;
    }
  }
  return RAV_OK;
}

void listSettings(FILE* file) {
  for (size_t i = 0; i < sizeof kSettings / sizeof kSettings[0]; ++i) {
    fprintf(file, "  %-31s %-9s %s\n", kSettings[i].name, kTypes[kSettings[i].type].name,
            kSettings[i].range);
  }
}
