/*
 * Turns the fuzzer's choices into calls of setters and getters, and into a parameter block for the
 * glue. changeASetting runs one entry of kChanges, whose entries share one function type: the
 * macros produce lambdas without captures, which convert to the same pointers as the functions
 * written out above them. Single values must come back as they were set, while for tables and
 * grouped values the statuses are ignored and the calls themselves are the test. A setter may
 * refuse a value without failing the run.
 */
#include "tests/fuzz/settings.h"

#include <algorithm>
#include <vector>

namespace qf::fuzz {
namespace {

using Handle = Quietframe5Handle*;

/// Time rightly grows with the passes, so they alone are bounded.
int32_t choosePasses(Choices& choices) { return std::min(choices.integer(3), 5); }

// Value is deduced from the setter alone, since type_identity_t keeps the last parameter out of
// deduction; the chosen number then converts to the setter's type.
template <class Value, class Read>
void setAndGet(Handle handle, RavStatus (*set)(Handle, Value), RavStatus (*get)(Handle, Read*),
               std::type_identity_t<Value> value) {
  const bool accepted = set(handle, value) == RAV_OK;
  Read read{};
  const bool readable = get(handle, &read) == RAV_OK;
  // A refused value demands nothing of the getter. An accepted one must be readable and equal
  // after conversion to the setter's type; only NaN differs from itself, so `value != value`
  // excuses it from the comparison but not from being readable.
  require(!accepted || (readable && (static_cast<Value>(read) == value || value != value)),
          "a setting comes back as it was set");
}

template <class Entry, class Choose>
void setAndGetTable(Handle handle, RavStatus (*set)(Handle, const Entry*, int32_t),
                    RavStatus (*get)(Handle, Entry*, int32_t), int32_t count, Choose choose) {
  // The library gets the count as drawn, while the table's size is clamped: a count of -3 still
  // gives one entry, and a count above RAV_MAX_IMAGES gives RAV_MAX_IMAGES + 1. Such a count must
  // therefore be refused before the entries are read.
  std::vector<Entry> table(std::clamp<int32_t>(count, 0, RAV_MAX_IMAGES) + 1);
  std::ranges::generate(table, choose);
  set(handle, table.data(), count);
  get(handle, table.data(), count);
}

void changeFaceRects(Handle handle, Choices& choices) {
  std::vector<FaceRect> rects(choices.among({1, 0, 5, 6}));
  for (FaceRect& rect : rects) {
    rect = {choices.integer(40), choices.integer(40), choices.integer(200), choices.integer(200)};
  }
  ravlen_Quietframe5_setFaceRects(handle, rects.data(), rects.size());
  // The call passes no capacity, so the array is sized by the library's limit and not by the
  // number of rectangles just set.
  FaceRect read[RAV_MAX_FACE_RECTS];
  ravlen_Quietframe5_getFaceRects(handle, read, nullptr);
  ravlen_Quietframe5_setSharpnessEvaluationMethod(handle, RAV_SHARPNESS_OF_FACE);
}

void changeCores(Handle handle, Choices& choices) {
  int32_t workers = choices.integer(18);
  uint32_t mask = choices.integer(255);
  ravlen_Quietframe5_setCoreSetting(handle, workers, mask);
  ravlen_Quietframe5_getCoreSetting(handle, &workers, &mask);
}

void changeSharpeningScales(Handle handle, Choices& choices) {
  double low = choices.real(2.0);
  double high = choices.real(8.0);
  ravlen_Quietframe5_setSharpnessEnhanceScales(handle, low, high);
  ravlen_Quietframe5_getSharpnessEnhanceScales(handle, &low, &high);
}

void changeRefWeights(Handle handle, Choices& choices) {
  float weights[] = {choices.real(8.f), choices.real(8.f), choices.real(8.f)};
  ravlen_Quietframe5_setWeakUvNrRefWeights(handle, weights);
  ravlen_Quietframe5_getWeakUvNrRefWeights(handle, weights);
}

void readFormats(Handle handle, Choices& choices) {
  // A length of 0 is among the choices, and then data() may be null. Both getters are told the
  // real size of the buffer they share.
  std::vector<char> name(choices.between(0, 24));
  ravlen_Quietframe5_getInputImageFormat(handle, name.data(), name.size());
  ravlen_Quietframe5_getOutputImageFormat(handle, name.data(), name.size());
}

#define ACCESSORS(Name) handle, ravlen_Quietframe5_set##Name, ravlen_Quietframe5_get##Name
// `value` is pasted into the lambda as an expression, so its choices are drawn when the entry runs
// and not when the table is built. It can name `choices` because that is the lambda's parameter;
// ACCESSORS relies on `handle` in the same way.
#define SETTING(Name, value) \
  [](Handle handle, Choices& choices) { setAndGet(ACCESSORS(Name), value); }
// The inner lambda evaluates `entry` anew for each element, so the entries of a table can differ.
#define TABLE(Name, entry)                                                                   \
  [](Handle handle, Choices& choices) {                                                      \
    setAndGetTable(ACCESSORS(Name), choices.integer(RAV_MAX_IMAGES), [&] { return entry; }); \
  }

// The position of an entry is what the fuzzer chooses, so reordering the list changes what a saved
// input does.
constexpr void (*kChanges[])(Handle, Choices&) = {
    SETTING(AutoSorting, choices.integer(1)),
    SETTING(AutoScaling, choices.integer(3)),
    SETTING(NumberOfMergeImages, choices.integer(3)),
    SETTING(SharpnessEvaluationMethod, choices.integer(1)),
    SETTING(MinimumSharpnessRatio, choices.real(1.0)),
    SETTING(ObjBlurDetectionLevel, choices.real(2.0)),
    SETTING(TexturePreservationLevel, choices.integer(255)),
    SETTING(LumaNoiseReductionCoeff, choices.real(4.f)),
    SETTING(ChromaNoiseReductionCoeff, choices.real(4.f)),
    SETTING(ChromaNoiseReductionIteration, choosePasses(choices)),
    SETTING(SaturationLevel, choices.integer(4096)),
    SETTING(SharpnessEnhanceLevel, choices.integer(10000)),
    SETTING(SharpnessEnhanceThreshold, choices.real(255.0)),
    SETTING(Gain, choices.integer(1000)),
    SETTING(Gamma, choices.integer(1000)),
    SETTING(Offset, choices.around0(1024)),
    SETTING(ContrastStrength, choices.integer(1024)),
    SETTING(ContrastSize, choices.integer(100)),
    SETTING(ContrastSuppression, choices.integer(255)),
    SETTING(WeakUvNrIteration, choosePasses(choices)),
    SETTING(WeakUvNrScale, choices.integer(12)),
    SETTING(WeakUvNrBlurSize, choices.integer(120)),
    SETTING(WeakUvNrStrength, choices.real(2.f)),
    TABLE(LumaNoiseReductionTable, choices.real(200.f)),
    TABLE(ChromaNoiseReductionTable, choices.integer(255)),
    changeFaceRects,
    changeCores,
    changeSharpeningScales,
    changeRefWeights,
    readFormats,
};

}  // namespace

void changeASetting(Quietframe5Handle* handle, Choices& choices) {
  kChanges[choices.between(0, std::size(kChanges) - 1)](handle, choices);
}

LinkParameters chooseLinkSettings(Choices& choices) {
  // Value initialisation leaves zero in the fields that are not chosen here, until the caller sets
  // them.
  LinkParameters block{};
  block.numberOfMergeImages = choices.integer(3);
  block.lumaNrCoeff = choices.real(2.f);
  block.chromaNrCoeff = choices.real(2.f);
  block.chromaNrIteration = choosePasses(choices);
  block.objBlurDetectionLevel = choices.real(2.f);
  // The argument is evaluated once, so the whole table holds one value, unlike the tables that
  // setAndGetTable fills.
  std::ranges::fill(block.lumaNrTable, choices.real(200.f));
  std::ranges::fill(block.chromaNrTable, choices.integer(255));
  block.gain = choices.integer(1000);
  block.gamma = choices.integer(1000);
  block.contrastStrength = choices.integer(1024);
  block.saturationLevel = choices.integer(4096);
  block.autoScaling = choices.integer(1);
  block.sharpnessEnhanceLevel = choices.integer(10000);
  block.minimumSharpnessRatioPercent = choices.integer(100);
  block.weakUvNrIteration = choosePasses(choices);
  return block;
}

}  // namespace qf::fuzz
