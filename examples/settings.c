#include "settings.h"

#include <ctype.h>
#include <errno.h>
#include <float.h>
#include <inttypes.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

typedef enum Type { kInt32, kUint32, kFloat, kDouble } Type;

/* Where the high end of a range is not a number but depends on the burst. */
typedef enum Bound { kFixed, kFrameCount, kTwoThirdsOfShorterSide } Bound;

/* Where the setter's own range serves in place of the narrower one that the merge takes. */
typedef enum Widening { kNever, kWhereOneFrameIsMerged, kWhereNoWeakUvNrPass } Widening;

struct Setting {
  const char* name;
  Type type;
  union {
    RavStatus (*int32)(Quietframe5Handle*, int32_t);
    RavStatus (*uint32)(Quietframe5Handle*, uint32_t);
    RavStatus (*float32)(Quietframe5Handle*, float);
    RavStatus (*float64)(Quietframe5Handle*, double);
  } set;
  /* The range: the values with which the merge runs, as quietframe.h gives them. The setter takes
   * them and may take more, which start or the result call then refuses. */
  double low, high;
  Bound bound;       /* of the high end, in place of `high` */
  Widening widening; /* and the values that the merge then takes, after "or" */
  const char* otherwise;
  /* The library's default, as quietframe.h gives it, and where this host's merge() sets another
   * value, that one. */
  const char* byDefault;
  const char* here;
};

/* Start refuses a luma coefficient whose product with an entry of the table it uses, 100 at most
 * by default, exceeds the largest float / 255 (about 1.33e36). */
#define LUMA_COEFF_MAX 1.33444e34

/* In the order of quietframe.h, which gives each one's meaning and default. This host gives no face
 * rectangles, so of the sharpness methods it takes the two that need none. */
static const Setting kSettings[] = {
    {"NumberOfMergeImages",
     kInt32,
     {.int32 = ravlen_Quietframe5_setNumberOfMergeImages},
     .low = 1,
     .bound = kFrameCount,
     .byDefault = "all"},
    {"AutoSorting",
     kInt32,
     {.int32 = ravlen_Quietframe5_setAutoSorting},
     .low = INT32_MIN,
     .high = INT32_MAX,
     .byDefault = "1"},
    {"AutoScaling",
     kInt32,
     {.int32 = ravlen_Quietframe5_setAutoScaling},
     .low = INT32_MIN,
     .high = INT32_MAX,
     .byDefault = "0"},
    {"SharpnessEvaluationMethod",
     kInt32,
     {.int32 = ravlen_Quietframe5_setSharpnessEvaluationMethod},
     .low = RAV_SHARPNESS_OF_WHOLE_FRAME,
     .high = RAV_SHARPNESS_OF_BEST_BLOCK,
     .byDefault = "0"},
    {"MinimumSharpnessRatio",
     kDouble,
     {.float64 = ravlen_Quietframe5_setMinimumSharpnessRatio},
     .low = -DBL_MAX,
     .high = 1,
     .widening = kWhereOneFrameIsMerged,
     .otherwise = ", or up to 1.79769e+308 where NumberOfMergeImages is 1",
     .byDefault = "0.85"},
    {"ObjBlurDetectionLevel",
     kDouble,
     {.float64 = ravlen_Quietframe5_setObjBlurDetectionLevel},
     .low = 0,
     .high = DBL_MAX,
     .byDefault = "0.7",
     .here = "0.5"},
    {"TexturePreservationLevel",
     kInt32,
     {.int32 = ravlen_Quietframe5_setTexturePreservationLevel},
     .low = 2,
     .high = INT32_MAX,
     .widening = kWhereOneFrameIsMerged,
     .otherwise = ", or from 0 where NumberOfMergeImages is 1",
     .byDefault = "128"},
    {"LumaNoiseReductionCoeff",
     kFloat,
     {.float32 = ravlen_Quietframe5_setLumaNoiseReductionCoeff},
     .low = 0,
     .high = LUMA_COEFF_MAX,
     .byDefault = "1"},
    {"ChromaNoiseReductionCoeff",
     kFloat,
     {.float32 = ravlen_Quietframe5_setChromaNoiseReductionCoeff},
     .low = 0,
     .high = FLT_MAX,
     .byDefault = "1"},
    {"ChromaNoiseReductionIteration",
     kInt32,
     {.int32 = ravlen_Quietframe5_setChromaNoiseReductionIteration},
     .low = 0,
     .high = INT32_MAX,
     .byDefault = "0",
     .here = "1"},
    {"SaturationLevel",
     kUint32,
     {.uint32 = ravlen_Quietframe5_setSaturationLevel},
     .low = 0,
     .high = 4096,
     .byDefault = "1024"},
    {"SharpnessEnhanceLevel",
     kUint32,
     {.uint32 = ravlen_Quietframe5_setSharpnessEnhanceLevel},
     .low = 0,
     .high = 10000,
     .byDefault = "900",
     .here = "128"},
    {"SharpnessEnhanceThreshold",
     kDouble,
     {.float64 = ravlen_Quietframe5_setSharpnessEnhanceThreshold},
     .low = 0,
     .high = 255,
     .byDefault = "0"},
    {"Gain",
     kUint32,
     {.uint32 = ravlen_Quietframe5_setGain},
     .low = 0,
     .high = 1000,
     .byDefault = "100"},
    {"Gamma",
     kUint32,
     {.uint32 = ravlen_Quietframe5_setGamma},
     .low = 0,
     .high = 1000,
     .byDefault = "100"},
    {"Offset",
     kInt32,
     {.int32 = ravlen_Quietframe5_setOffset},
     .low = -1023,
     .high = 1023,
     .byDefault = "0"},
    {"ContrastStrength",
     kUint32,
     {.uint32 = ravlen_Quietframe5_setContrastStrength},
     .low = 0,
     .high = 1024,
     .byDefault = "0"},
    {"ContrastSize",
     kInt32,
     {.int32 = ravlen_Quietframe5_setContrastSize},
     .low = 1,
     .high = INT32_MAX,
     .byDefault = "30"},
    {"ContrastSuppression",
     kUint32,
     {.uint32 = ravlen_Quietframe5_setContrastSuppression},
     .low = 1,
     .high = 255,
     .byDefault = "4"},
    {"WeakUvNrIteration",
     kInt32,
     {.int32 = ravlen_Quietframe5_setWeakUvNrIteration},
     .low = 0,
     .high = INT32_MAX,
     .byDefault = "0"},
    {"WeakUvNrScale",
     kInt32,
     {.int32 = ravlen_Quietframe5_setWeakUvNrScale},
     .low = 2,
     .bound = kTwoThirdsOfShorterSide,
     .widening = kWhereNoWeakUvNrPass,
     .otherwise = ", or 1 to 2147483647 where WeakUvNrIteration is 0",
     .byDefault = "4"},
    {"WeakUvNrBlurSize",
     kInt32,
     {.int32 = ravlen_Quietframe5_setWeakUvNrBlurSize},
     .low = 1,
     .high = INT32_MAX,
     .byDefault = "51"},
    {"WeakUvNrStrength",
     kFloat,
     {.float32 = ravlen_Quietframe5_setWeakUvNrStrength},
     .low = 0,
     .high = FLT_MAX,
     .byDefault = "1"},
};

/* As quietframe.h spells them, and as the command line reads them. */
static const struct {
  const char* name;
  const char* text;
} kTypes[] = {
    [kInt32] = {"int32_t", "a whole number"},
    [kUint32] = {"uint32_t", "a whole number"},
    [kFloat] = {"float", "a number"},
    [kDouble] = {"double", "a number"},
};

static const char* const kBounds[] = {
    [kFrameCount] = "the number of frames",
    [kTwoThirdsOfShorterSide] = "two thirds of the shorter side of a frame",
};

typedef struct Text {
  char text[200];
} Text;

/* Whole numbers in full; others to six digits, which for the ends of a type's range rounds
 * inwards. */
static int writeNumber(char* text, size_t size, Type type, double number) {
  return snprintf(text, size, type == kInt32 || type == kUint32 ? "%.0f" : "%.6g", number);
}

/* The one text of a setting's range, which every message gives: "LOW to HIGH", and what else the
 * merge takes, and when. */
static Text rangeOf(const Setting* setting) {
  Text range;
  const int low = writeNumber(range.text, sizeof range.text, setting->type, setting->low);
  char* const rest = range.text + low;
  const size_t left = sizeof range.text - (size_t)low;
  if (setting->bound == kFixed) {
    char high[40];
    writeNumber(high, sizeof high, setting->type, setting->high);
    snprintf(rest, left, " to %s%s", high, setting->otherwise ? setting->otherwise : "");
  } else {
    snprintf(rest, left, " to %s%s", kBounds[setting->bound],
             setting->otherwise ? setting->otherwise : "");
  }
  return range;
}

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
  static char problem[400];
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
    snprintf(problem, sizeof problem, "%s takes %s from %s, not \"%s\"", value->setting->name,
             kTypes[value->setting->type].text, rangeOf(value->setting).text, equals + 1);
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

RavStatus applySettings(Quietframe5Handle* handle, const SettingValue* values, int count,
                        const char* program) {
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
      fprintf(stderr, "%s: the library refuses %s; %s takes %s\n", program, values[i].text,
              setting->name, rangeOf(setting).text);
      return status;
    }
  }
  return RAV_OK;
}

static double numberOf(const SettingValue* value) {
  switch (value->setting->type) {
    case kInt32:
      return value->value.int32;
    case kUint32:
      return value->value.uint32;
    case kFloat:
      return value->value.float32;
    case kDouble:
      return value->value.float64;
  }
  return 0;
}

void nameRefusedSettings(Quietframe5Handle* handle, const SettingValue* values, int count,
                         int frames, int width, int height, RavStatus status, const char* program) {
  /* Those that a setting's refusal gives, and not a lack of memory, say. */
  if (status != RAV_INVALID_ARGUMENT && status != RAV_FAILED) return;
  int32_t merged = -1, weakUvNrPasses = 0;
  ravlen_Quietframe5_getNumberOfMergeImages(handle, &merged);
  ravlen_Quietframe5_getWeakUvNrIteration(handle, &weakUvNrPasses);
  if (merged < 1) merged = frames; /* all, before start */
  const int shorter = width < height ? width : height;
  for (int i = 0; i < count; ++i) {
    const Setting* setting = values[i].setting;
    if (isOverridden(values, count, i)) continue;
    const double high = setting->bound == kFrameCount               ? frames
                        : setting->bound == kTwoThirdsOfShorterSide ? 2 * shorter / 3
                                                                    : setting->high;
    const double number = numberOf(&values[i]);
    const int widened = (setting->widening == kWhereOneFrameIsMerged && merged == 1) ||
                        (setting->widening == kWhereNoWeakUvNrPass && weakUvNrPasses == 0);
    if ((setting->low <= number && number <= high) || widened) continue;
    if (setting->bound == kTwoThirdsOfShorterSide) {
      fprintf(stderr, "%s: the merge of frames of %d x %d refuses %s; %s takes %s\n", program,
              width, height, values[i].text, setting->name, rangeOf(setting).text);
    } else {
      fprintf(stderr, "%s: the merge refuses %s; %s takes %s\n", program, values[i].text,
              setting->name, rangeOf(setting).text);
    }
  }
}

void listSettings(FILE* file) {
  fputs(
      "Settings, with the type, the default and the values of each (quietframe.h says more). A\n"
      "default is the library's, and after \"here\" the one that this host sets in its place:\n",
      file);
  for (size_t i = 0; i < sizeof kSettings / sizeof kSettings[0]; ++i) {
    const Setting* setting = &kSettings[i];
    char byDefault[40];
    snprintf(byDefault, sizeof byDefault, "%s%s%s", setting->byDefault,
             setting->here ? ", here " : "", setting->here ? setting->here : "");
    fprintf(file, "  %-31s %-9s %-14s %s\n", setting->name, kTypes[setting->type].name, byDefault,
            rangeOf(setting).text);
  }
  fputs(
      "AutoSorting is stored only: the frames are always sorted by sharpness. Gain, Gamma and\n"
      "Offset switch the tone curve on, which is off by default, so that even at their defaults\n"
      "they change the picture.\n",
      file);
}
