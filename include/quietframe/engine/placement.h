/** Plans which memory each step after the merge writes, for one plane.
 *
 *  The engine has a single full-size image to spare. A plan uses it only when it must, lets no step
 *  that cannot work in place write the memory that it reads, and ends in the output. */
#ifndef QUIETFRAME_ENGINE_PLACEMENT_H
#define QUIETFRAME_ENGINE_PLACEMENT_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/** The memories. */
enum {
  RAV_MEMORY_NONE = -1,
  RAV_MEMORY_BASE_FRAME = 0,
  RAV_MEMORY_OTHER_FRAME = 1,
  RAV_MEMORY_OUTPUT = 2,
  RAV_MEMORY_SPARE = 3
};

/** The slots of a plan, in the order of the steps. An absent step's slot repeats its input. */
enum {
  RAV_SLOT_MERGE = 0,
  RAV_SLOT_POST_MERGE = 6,
  RAV_SLOT_LUMA_DENOISE = 1,
  RAV_SLOT_POST_LUMA_DENOISE = 7,
  RAV_SLOT_CHROMA_FIRST_PASS = 2, /**< The passes alternate between this and their input. */
  RAV_SLOT_CHROMA_LAST_PASS = 3,
  RAV_SLOT_POST_CHROMA_DENOISE = 8,
  RAV_SLOT_SHARPEN = 4,
  RAV_SLOT_POST_SHARPEN = 9,
  RAV_SLOT_COUNT = 10 /**< Slot 5 is never assigned. */
};

/** Flags, but for the two counts, of which 0 means that the step is absent. */
typedef struct Qframe5PlanInput {
  int32_t allowOutputOverInput; /**< Steps may write the frames' memory. */
  int32_t baseIsOutput;
  int32_t otherIsOutput;
  int32_t singleMerge; /**< The base frame itself is the merged image. */
  int32_t chromaPlane; /**< The luma denoise is absent. */
  int32_t autoScaling; /**< Not read. */
  int32_t chromaPasses;
  int32_t sharpnessLevel;
  int32_t hasPostMerge;
  int32_t hasPostLumaDenoise;
  int32_t hasPostChromaDenoise;
  int32_t hasPostSharpen;
} Qframe5PlanInput;

typedef struct Qframe5Plan {
  int32_t source[RAV_SLOT_COUNT];
  int32_t needsSpareImage;
  /** The frame that shares the output's memory must first be copied into the spare image. */
  int32_t needsFrameCopy;
} Qframe5Plan;

/** RAV_FAILED when there is no plan. RAV_INVALID_ARGUMENT for a null pointer, and when both frames
 *  are said to be the output. */
RavStatus Qframe5Util_assignImagePointers(Qframe5Plan* plan, const Qframe5PlanInput* input)
    RAV_EXPORT(Qframe5Util_assignImagePointers);

RAV_END_DECLS

#endif
