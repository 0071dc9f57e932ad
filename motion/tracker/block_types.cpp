// The table of block types, and the hybrid types, which choose a method for each point.
#include <iterator>

#include "foundation/memory/unaligned.h"
#include "foundation/status.h"
#include "quietframe/motion/tracker_block.h"

using namespace qf;

namespace {

// The position of an entry is its type number. TrackerBlockHybrid_pack writes such numbers into
// packed blocks, so moving an entry also changes how blocks already packed are read. The fourth
// entry differs from the second only in its alignment, and the fifth from the third only in its
// init.
constexpr TrackerBlockFuncTbl kBlockTypes[] = {
    {TrackerBlockICIA7x7_init, TrackerBlockICIA7x7_alignment, TrackerBlockICIA7x7_getPackedSize,
     TrackerBlockICIA7x7_pack, TrackerBlockICIA7x7_unpack},
    {TrackerBlockBM7x7_init, TrackerBlockBM7x7_alignment, TrackerBlockBM7x7_getPackedSize,
     TrackerBlockBM7x7_pack, TrackerBlockBM7x7_unpack},
    {TrackerBlockHybrid_init, TrackerBlockHybrid_alignment, TrackerBlockHybrid_getPackedSize,
     TrackerBlockHybrid_pack, TrackerBlockHybrid_unpack},
    {TrackerBlockBM7x7_init, TrackerBlockBM7x7_alignmentWithRel, TrackerBlockBM7x7_getPackedSize,
     TrackerBlockBM7x7_pack, TrackerBlockBM7x7_unpack},
    {TrackerBlockHybrid_init2, TrackerBlockHybrid_alignment, TrackerBlockHybrid_getPackedSize,
     TrackerBlockHybrid_pack, TrackerBlockHybrid_unpack},
};

constexpr int kInnerTypeBytes = sizeof(int32_t);

// Sets the inner type and its functions together, for init and unpack alike. A hybrid inside a
// hybrid is refused, because its functions would take the inner state for another
// TrackerBlockHybrid.
Status chooseInner(TrackerBlockHybrid& hybrid, int32_t type) {
  if (type == RAV_BLOCK_HYBRID || type == RAV_BLOCK_HYBRID_WITH_REL) return RAV_INVALID_ARGUMENT;
  hybrid.innerType = type;
  return TrackerBlock_getFuncTbl(&hybrid.innerTable, type);
}

Status initAs(int32_t type, void* state, const Image* image, int x, int y, int score) {
  auto& hybrid = *static_cast<TrackerBlockHybrid*>(state);
  RETURN_IF_FAILED(chooseInner(hybrid, type));
  return hybrid.innerTable.init(&hybrid.inner, image, x, y, score);
}

}  // namespace

RavStatus TrackerBlock_getFuncTbl(TrackerBlockFuncTbl* table, uint32_t type) {
  if (!table) return RAV_INVALID_ARGUMENT;
  *table = {};
  // The type is unsigned, so a negative number read from a packed block fails here too: -1 arrives
  // as 4294967295. The table is already cleared by then, so a refused type leaves no functions in
  // it.
  if (type >= std::size(kBlockTypes)) return RAV_INVALID_ARGUMENT;
  *table = kBlockTypes[type];
  return RAV_OK;
}

RavStatus TrackerBlockHybrid_init(void* state, const Image* image, int32_t x, int32_t y,
                                  int32_t score) {
  return initAs(score > 30 ? RAV_BLOCK_ICIA : RAV_BLOCK_MATCHING, state, image, x, y, score);
}

RavStatus TrackerBlockHybrid_init2(void* state, const Image* image, int32_t x, int32_t y,
                                   int32_t score) {
  // A score of 51 picks ICIA and 50 picks block matching. TrackerBlockHybrid_init draws the line
  // at 30, so a score of 40 gets a different method from each.
  return initAs(score > 50 ? RAV_BLOCK_ICIA : RAV_BLOCK_MATCHING_WITH_REL, state, image, x, y,
                score);
}

RavStatus TrackerBlockHybrid_alignment(const void* state, const Image* image, int32_t* x,
                                       int32_t* y, const int32_t* radii, int32_t* score) {
  const auto& hybrid = *static_cast<const TrackerBlockHybrid*>(state);
  // `radii` must hold two entries: the first is for ICIA, the second for both kinds of block
  // matching.
  const int32_t* const radius = hybrid.innerType == RAV_BLOCK_ICIA ? radii : radii + 1;
  return hybrid.innerTable.alignment(&hybrid.inner, image, x, y, radius, score);
}

int32_t TrackerBlockHybrid_getPackedSize(const void* /*state*/) {
  // One size whichever method is inside, so it can be asked before init. The packed block matching
  // form must therefore not be longer than the ICIA one.
  return kInnerTypeBytes + TrackerBlockICIA7x7_getPackedSize(nullptr);
}

RavStatus TrackerBlockHybrid_pack(void* state, void* dst, int32_t x, int32_t y, int32_t score) {
  auto& hybrid = *static_cast<TrackerBlockHybrid*>(state);
  // The type goes first, since unpack needs it to find the functions that read the rest.
  storeUnaligned(dst, hybrid.innerType);
  return hybrid.innerTable.pack(&hybrid.inner, static_cast<uint8_t*>(dst) + kInnerTypeBytes, x, y,
                                score);
}

RavStatus TrackerBlockHybrid_unpack(void* state, int32_t* x, int32_t* y, int32_t* score,
                                    const void* src) {
  auto& hybrid = *static_cast<TrackerBlockHybrid*>(state);
  RETURN_IF_FAILED(chooseInner(hybrid, loadUnaligned<int32_t>(src)));
  return hybrid.innerTable.unpack(&hybrid.inner, x, y, score,
                                  static_cast<const uint8_t*>(src) + kInnerTypeBytes);
}
