// A search through the steps in their order, trying each memory for each.
#include "quietframe/engine/placement.h"

#include <algorithm>

#include "foundation/status.h"

using namespace qf;

namespace {

// The order of the enumerators is the order of the work: place() moves on by adding one, and the
// values index both kSlotOfStep and the list in isPresent(), so all three have to change together.
// kEnd has no entry in either and is caught before any lookup.
enum class Step {
  kMerge,
  kPostMerge,
  kLumaDenoise,
  kPostLumaDenoise,
  kChromaDenoise,
  kPostChromaDenoise,
  kSharpen,
  kPostSharpen,
  kEnd
};

constexpr int kSlotOfStep[] = {RAV_SLOT_MERGE,
                               RAV_SLOT_POST_MERGE,
                               RAV_SLOT_LUMA_DENOISE,
                               RAV_SLOT_POST_LUMA_DENOISE,
                               RAV_SLOT_CHROMA_FIRST_PASS,
                               RAV_SLOT_POST_CHROMA_DENOISE,
                               RAV_SLOT_SHARPEN,
                               RAV_SLOT_POST_SHARPEN};

// Searches depth first: from() tries memories for one step, place() notes the choice in a copy of
// the plan and calls from() for the next step, and finish() accepts only a chain that ends in the
// output. The input is held by reference and must outlive the search.
class Search {
 public:
  Search(const Qframe5PlanInput& input, bool frameCopyAllowed)
      : input_(input), frameCopyAllowed_(frameCopyAllowed) {}

  /// Plans `step`, which reads `source`, and the steps after it. `plan` changes only when one is
  /// found. One that uses the spare image is kept while the search goes on for one that does not.
  Status from(Step step, int source, Qframe5Plan& plan, bool& found) const {
    found = false;
    if (step == Step::kEnd) return finish(source, plan, found);
    if (!isPresent(step)) return place(step, source, source, plan, found);

    for (int candidate = RAV_MEMORY_BASE_FRAME; candidate <= RAV_MEMORY_SPARE; ++candidate) {
      // With a plan that uses the spare image in hand, another such plan would be no gain. The
      // flag goes down with the copies, so the later steps skip the spare image too.
      if (candidate == RAV_MEMORY_SPARE && plan.needsSpareImage) break;
      if (!mayWrite(step, candidate, source)) continue;
      bool foundHere = false;
      RETURN_IF_FAILED(place(step, candidate, source, plan, foundHere));
      found |= foundHere;
      if (foundHere && !plan.needsSpareImage) break;
    }
    // The luma denoising has the same choice of memories whatever it reads. If none of them leads
    // to the output, no other choice for the earlier steps can help, nor can a frame copy, so the
    // failure ends the whole search.
    const bool hopeless =
        step == Step::kLumaDenoise && plan.source[RAV_SLOT_LUMA_DENOISE] == RAV_MEMORY_NONE;
    return hopeless ? RAV_FAILED : RAV_OK;
  }

 private:
  bool isPresent(Step step) const {
    const int32_t present[] = {!input_.singleMerge,   input_.hasPostMerge,
                               !input_.chromaPlane,   input_.hasPostLumaDenoise,
                               input_.chromaPasses,   input_.hasPostChromaDenoise,
                               input_.sharpnessLevel, input_.hasPostSharpen};
    return present[static_cast<int>(step)] != 0;
  }

  /// The output goes by the name of the frame that it shares its memory with.
  int memoryOf(int source) const {
    if (source != RAV_MEMORY_OUTPUT) return source;
    if (input_.otherIsOutput) return RAV_MEMORY_OTHER_FRAME;
    return input_.baseIsOutput ? RAV_MEMORY_BASE_FRAME : RAV_MEMORY_OUTPUT;
  }

  bool isOutput(int source) const { return memoryOf(source) == memoryOf(RAV_MEMORY_OUTPUT); }

  bool mayWrite(Step step, int candidate, int source) const {
    if (!input_.allowOutputOverInput && candidate != RAV_MEMORY_SPARE && !isOutput(candidate)) {
      return false;
    }
    // The merge still has to read the other frame.
    if (step == Step::kMerge) {
      return frameCopyAllowed_ || memoryOf(candidate) != RAV_MEMORY_OTHER_FRAME;
    }
    // Of the steps after the merge, only the luma denoising may write where it reads.
    return step == Step::kLumaDenoise || memoryOf(candidate) != memoryOf(source);
  }

  Status place(Step step, int target, int source, Qframe5Plan& plan, bool& found) const {
    Qframe5Plan trial = plan;
    trial.source[kSlotOfStep[static_cast<int>(step)]] = target;
    if (step == Step::kChromaDenoise) {
      // The passes alternate between the two memories: after 3 passes the next step reads the
      // target, after 2 the source. The slot of the first pass, set above, keeps the target either
      // way.
      if (input_.chromaPasses % 2 == 0) target = source;
      trial.source[RAV_SLOT_CHROMA_LAST_PASS] = target;
    }
    RETURN_IF_FAILED(from(static_cast<Step>(static_cast<int>(step) + 1), target, trial, found));
    if (found) plan = trial;
    return RAV_OK;
  }

  Status finish(int source, Qframe5Plan& plan, bool& found) const {
    found = isOutput(source);
    if (found) plan.needsSpareImage = std::ranges::count(plan.source, RAV_MEMORY_SPARE) > 0;
    return RAV_OK;
  }

  const Qframe5PlanInput& input_;
  bool frameCopyAllowed_;
};

}  // namespace

RavStatus Qframe5Util_assignImagePointers(Qframe5Plan* plan, const Qframe5PlanInput* input) {
  if (!plan || !input || (input->baseIsOutput && input->otherIsOutput)) return RAV_INVALID_ARGUMENT;
  *plan = {};
  std::ranges::fill(plan->source, RAV_MEMORY_NONE);
  for (const bool frameCopyAllowed : {false, true}) {
    bool found = false;
    RETURN_IF_FAILED(
        Search(*input, frameCopyAllowed).from(Step::kMerge, RAV_MEMORY_BASE_FRAME, *plan, found));
    if (!found) continue;
    // A plan that copies a frame asks for the spare image even if no step writes there. It is
    // tried second, so a plan that gets by without the copy wins.
    plan->needsSpareImage |= frameCopyAllowed;
    plan->needsFrameCopy = frameCopyAllowed;
    return RAV_OK;
  }
  return RAV_FAILED;
}
