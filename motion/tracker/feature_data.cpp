// Saving and restoring the points of the base frame.
#include "foundation/memory/unaligned.h"
#include "motion/tracker/stages.h"

using namespace qf;

namespace {

constexpr int kWordBytes = sizeof(int32_t);

// The size is in bytes and comes out as 0 for an empty list, since it is summed over the points.
int32_t packedSize(const TrackerFPList& list) {
  int32_t size = 0;
  TrackerFPList_getDumpSize(&list, &size);
  return size;
}

Image& coarsestBase(const Tracker& tracker) { return tracker.baseLevels[coarsestLevel(tracker)]; }

/// A level that was only initialised is not in its band-pass format yet.
Status checkCoarsestIsBytes(const Tracker& tracker) {
  // The coarsest image is saved as one byte per sample, so a tracker with a band-pass coarsest
  // level is refused by its flag, even while the image still has its initial byte format.
  const Image& image = coarsestBase(tracker);
  if (tracker.bandPassCoarsest || image.format != RAV_FORMAT_UINT8) return RAV_UNSUPPORTED;
  return image.plane[0] ? RAV_OK : RAV_INVALID_STATE;
}

struct Writer {
  uint8_t* next;

  void word(int32_t value) {
    storeUnaligned(next, value);
    next += kWordBytes;
  }

  // The count goes in front because the reader must know how many points to unpack. The position
  // moves on by the packed size even if packing fails, so later parts keep their places.
  Status list(TrackerFPList& points) {
    word(points.count);
    return TrackerFPList_dumpPacked(&points, std::exchange(next, next + packedSize(points)));
  }
};

struct Reader {
  const uint8_t* next;

  int32_t word() { return loadUnaligned<int32_t>(std::exchange(next, next + kWordBytes)); }

  // The position can only move on after the load, because packedSize adds up the states that were
  // just unpacked. Taken earlier, it would measure the list's former contents.
  Status list(TrackerFPList& points, int32_t blockType) {
    const int32_t count = word();
    RETURN_IF_FAILED(TrackerFPList_loadPacked(&points, count, next, blockType));
    next += packedSize(points);
    return RAV_OK;
  }
};

/// The base frame is also the one before the first further frame.
Status loadCoarsest(Tracker& tracker, const uint8_t* samples) {
  RETURN_IF_FAILED(checkCoarsestIsBytes(tracker));
  const Image& image = coarsestBase(tracker);
  copyPlane(planeOf<uint8_t>(image), packedPlane(samples, image.width, image.height));
  return Image_copy(&tracker.previousCoarsest, &image);
}

}  // namespace

// The size must match what Tracker_dumpFeatData writes, part by part. An image of 21x11 samples
// takes 231 bytes and is counted as 232, a whole number of words.
RavStatus Tracker_getFeatDataSize(const Tracker* tracker, int32_t* size, int32_t withImage) {
  if (!size) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkReached(tracker, RAV_TRACKER_HAS_BASE));
  *size = 3 * kWordBytes;  // The level count and the two flags.
  for (int level = 0; level < tracker->levelCount; ++level) {
    *size += kWordBytes + packedSize(tracker->levelLists[level]);
  }
  if (tracker->refine) *size += kWordBytes + packedSize(tracker->refineList);
  const Image& image = coarsestBase(*tracker);
  if (withImage) *size += roundUp(image.width * image.height, kWordBytes);
  return RAV_OK;
}

RavStatus Tracker_dumpFeatData(Tracker* tracker, void* dst, int32_t withImage) {
  if (!dst) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkReached(tracker, RAV_TRACKER_HAS_BASE));
  // Checked before the first word is written, so a refused image leaves the destination untouched.
  if (withImage) RETURN_IF_FAILED(checkCoarsestIsBytes(*tracker));

  Writer writer{static_cast<uint8_t*>(dst)};
  writer.word(tracker->levelCount);
  Status status = RAV_OK;
  for (int level = 0; level < tracker->levelCount; ++level) {
    // A failing list does not stop the dump. Its status is kept and the remaining parts are still
    // written.
    status |= writer.list(tracker->levelLists[level]);
  }
  writer.word(tracker->refine);
  if (tracker->refine) status |= writer.list(tracker->refineList);
  writer.word(withImage);
  if (withImage) {
    const auto samples = planeOf<const uint8_t>(coarsestBase(*tracker));
    copyPlane(packedPlane(writer.next, samples.width, samples.height), samples);
  }
  return status;
}

RavStatus Tracker_loadFeatData(Tracker* tracker, const void* src) {
  if (!src) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkReached(tracker, RAV_TRACKER_INITIALISED));
  Reader reader{static_cast<const uint8_t*>(src)};
  const int32_t levelCount = reader.word();
  // The count may be lower than the tracker's own, and then the lists of the further levels are
  // left alone. A higher one would index past the lists in use.
  if (levelCount < 0 || levelCount > tracker->levelCount) return RAV_INVALID_ARGUMENT;

  // The state drops back before any list is overwritten and rises again only at the end. A load
  // that fails halfway therefore does not leave a tracker that claims to have a base frame.
  tracker->state = RAV_TRACKER_INITIALISED;
  for (int level = 0; level < levelCount; ++level) {
    RETURN_IF_FAILED(reader.list(tracker->levelLists[level], tracker->blockType));
  }
  tracker->refine = reader.word();
  if (tracker->refine) {
    // A tracker that was initialised without refining has no solver for it yet.
    if (!tracker->refineSolver.implementation) {
      RETURN_IF_FAILED(initSolver(*tracker, tracker->refineSolver, tracker->refineSolverType,
                                  {tracker->width, tracker->height}));
    }
    RETURN_IF_FAILED(reader.list(tracker->refineList, tracker->blockType));
  }
  // Reading the flag moves the reader on, so its position is then the first sample of the image.
  if (reader.word() != 0) RETURN_IF_FAILED(loadCoarsest(*tracker, reader.next));
  tracker->state = RAV_TRACKER_HAS_BASE;
  return RAV_OK;
}
