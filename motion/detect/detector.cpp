// MvecDetect: its settings, its pyramids and the walk down them.
#include "motion/detect/detector.h"

#include "foundation/memory/allocate.h"
#include "image/image_util.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/motion/tracker_util.h"

using namespace qf;
using namespace qf::detect;

namespace {

/// The levels may have been set anew since the arrays were allocated.
Status checkBegun(const MvecDetect* d) {
  if (!d) return RAV_INVALID_ARGUMENT;
  // A non-null targetImages stands for all the records, since a begin that fails releases what it
  // had allocated. Fewer levels than were begun are fine; more would run past the arrays.
  return d->targetImages && d->levels >= 1 && d->levels <= d->begunLevels ? RAV_OK
                                                                          : RAV_INVALID_STATE;
}

void* createMotion(const MvecDetect& d) {
  // The kind comes from begunType, as it does in Motion, so the record and the copies made of it
  // agree even if motionType is changed later.
  void* record = d.begunType == RAV_MOTION_ROLLING ? static_cast<void*>(create_MvecRolling(d.env))
                                                   : create_Mvec6F32(d.env);
  if (record) Motion(d).storeIn(record);
  return record;
}

// Returns at the first failure and leaves the cleaning up to MvecDetect_end. The arrays start
// zeroed because that function destructs all begun levels, including those not constructed yet.
Status allocateRecords(MvecDetect& d) {
  for (void** motion : {&d.currentMotion, &d.workingMotion}) {
    *motion = createMotion(d);
    if (!*motion) return RAV_OUT_OF_MEMORY;
  }
  for (Image** images : {&d.baseImages, &d.auxiliaryImages, &d.targetImages}) {
    *images = allocateZeroed<Image>(d.env, d.levels);
    if (!*images) return RAV_OUT_OF_MEMORY;
    for (int k = 0; k < d.levels; ++k) construct_Image(*images + k, d.env);
  }
  for (FeatPntList** lists : {&d.baseLists, &d.auxiliaryLists}) {
    *lists = allocateZeroed<FeatPntList>(d.env, d.levels);
    if (!*lists) return RAV_OUT_OF_MEMORY;
    for (int k = 0; k < d.levels; ++k) {
      // Room for twice the points asked for, doubled in 64 bits and saturated. The coarsest level
      // asks for 0.
      const auto capacity = saturate<int32_t>(2 * int64_t{d.points[k]});
      RETURN_IF_FAILED(construct_FeatPntList(*lists + k, capacity, d.env));
    }
  }
  return RAV_OK;
}

template <class Record>
void releaseLevels(MvecDetect& d, Record*& records, RavStatus (*destruct)(Record*)) {
  // Goes by begunLevels, the length of the arrays, as `levels` may have changed since. An array
  // that was never allocated skips the loop.
  for (int k = 0; records && k < d.begunLevels; ++k) destruct(records + k);
  release(d.env, records);
}

/// The mean over pairs of points of their scores times their squared distance, which is measured in
/// the image's area. Neighbours in the list count as pairs, but add nothing.
int32_t spreadOf(std::span<const FeatPnt> points, const Image& image) {
  const int64_t count = std::ssize(points);
  // Keeps both divisors below, the area and the number of pairs, above 0.
  if (count < 2 || isEmpty(image)) return 0;
  // For 640 x 480 this is 33554432 / 307200 = 109. Two points 100 pixels apart then give 10000 *
  // 109 >> 10 = 1064, their squared distance over the area in Q15.
  const int64_t perPixelQ25 = (1 << 25) / (int64_t{image.width} * image.height);
  int64_t sum = 0;
  for (int j = 2; j < count; ++j) {
    // Leaves out point j - 1, the neighbour in the list. Of three points just the first and the
    // last are summed, yet the sum is divided by all 3 pairs.
    for (const FeatPnt& other : points.first(j - 1)) {
      const int64_t dx = other.x - points[j].x, dy = other.y - points[j].y;
      sum += (other.score * points[j].score * (((dx * dx + dy * dy) * perPixelQ25) >> 10)) >> 15;
    }
  }
  return saturate<int32_t>(sum / (count * (count - 1) / 2));
}

/// 0, which a motion refuses as a factor, for a size of 0.
int32_t ratioQ15(int32_t to, int32_t from) {
  // 1280 to 640 gives 65536, which is 2 in Q15.
  return from ? saturate<int32_t>(int64_t{to} * kQ15One / from) : 0;
}

void scaleToLevel(Motion& motion, const Rect& crop, const Image& level) {
  motion.scale(ratioQ15(level.width, crop.x1 - crop.x0), ratioQ15(level.height, crop.y1 - crop.y0));
}

/// From the caller's coordinates to a level's.
Motion carriedToLevel(const MvecDetect& d, const void* record, const Image& level) {
  Motion motion(d, record);
  // The origin moves first, while the motion is still in the caller's pixels, as the crop is.
  // MvecDetect_outputMvec undoes the two steps in the opposite order.
  motion.changeOrigin(d.crop.x0, d.crop.y0);
  scaleToLevel(motion, d.crop, level);
  return motion;
}

/// What a guess comes to on the next coarser level. Only a fit can use more of it than its shift.
Motion startFrom(const MvecDetect& d, const void* initial, const Image& level, bool fits) {
  Motion motion(d);
  if (fits) {
    motion = carriedToLevel(d, initial, level);
  } else {
    // Without a fit the guess is reduced to how far it moves the middle of the crop. A pure shift
    // does not depend on the origin, so it just needs scaling.
    const Pixel centre{(d.crop.x0 + d.crop.x1) >> 1, (d.crop.y0 + d.crop.y1) >> 1};
    const Pixel moved = Motion(d, initial)(centre);
    motion.shift({wrappingSub(moved.x, centre.x), wrappingSub(moved.y, centre.y)});
    scaleToLevel(motion, d.crop, level);
  }
  // MvecDetect_detectMvecAtEachResolution doubles whatever motion it starts from; halving here
  // makes the guess come out right on its own level.
  motion.scale(kQ15One / 2, kQ15One / 2);
  return motion;
}

}  // namespace

RavStatus construct_MvecDetect(MvecDetect* detector, Env* env) {
  if (!detector) return RAV_INVALID_ARGUMENT;
  // Overwrites the record without releasing anything, so a detector that has begun must be ended
  // first.
  MvecDetect& d = *detector = {};
  d.featureMethod = RAV_FEATURE_HARRIS;
  d.blockSize = 15;
  d.motionType = RAV_MOTION_AFFINE;
  d.minPoints = 4;
  d.normalize = 1;
  d.refineFeatures = 1;
  d.gain = kQ15One;
  d.minShrink = 2;
  // Holds until a base list has been made and its spread measured.
  d.spread = RAV_DETECT_UNAVAILABLE;
  d.env = env;
  return RAV_OK;
}

int32_t MvecDetect_setInputImageParam(MvecDetect* detector, int32_t maxSize, int32_t width,
                                      int32_t height) {
  if (!detector || maxSize < 1 || width < 1 || height < 1) return RAV_INVALID_ARGUMENT;
  MvecDetect& d = *detector;
  const int32_t longSide = std::max(width, height);
  // A whole factor, so that the crop is an exact multiple of the working size. 1000 x 600 with a
  // maxSize of 300 and a minShrink of 2 gives 3, a working size of 300 x 180 and a crop of 900 x
  // 540 that starts at (50, 30).
  const int32_t factor = std::max({d.minShrink, longSide / maxSize, 1});
  const int64_t workingSide = std::min(longSide / factor, maxSize);
  d.workingWidth = static_cast<int32_t>(workingSide * width / longSide);
  // The short side of a very thin image can come to 0, which MvecDetect_setResoParam and
  // MvecDetect_begin refuse.
  d.workingHeight = static_cast<int32_t>(workingSide * height / longSide);

  const int32_t cropWidth = d.workingWidth * factor, cropHeight = d.workingHeight * factor;
  const int32_t x = (width - cropWidth) >> 1, y = (height - cropHeight) >> 1;
  d.crop = {x, y, x + cropWidth, y + cropHeight};
  return factor;
}

RavStatus MvecDetect_setResoParam(MvecDetect* detector, int32_t minSize, int32_t points,
                                  int32_t minPoints, int32_t radius, int32_t coarsestPercent) {
  if (!detector) return RAV_INVALID_ARGUMENT;
  MvecDetect& d = *detector;
  // The levels are derived from the working size, so MvecDetect_setInputImageParam has to come
  // first.
  if (d.workingWidth < 1 || d.workingHeight < 1) return -1;

  Size size{d.workingWidth, d.workingHeight};
  int level = 0;
  // Stops one short of the maximum to leave a slot for the coarsest level. If the working size is
  // already small enough, level 0 is the coarsest.
  for (; level < RAV_DETECT_MAX_LEVELS - 1 && std::min(size.width, size.height) > minSize;
       ++level) {
    d.points[level] = points;
    d.radius[level] = radius;
    // 400 points with a minimum of 100 give 400, 200, 100, 100 and so on.
    points = std::max(minPoints, points >> 1);
    size = coarserSize(size);
  }
  d.levels = level + 1;
  // A count of 0 marks the level for a search with whole images instead of points.
  d.points[level] = 0;
  // The side of a square of the same area. A level of 40 x 22 gives 29, and 20 percent of that is
  // a radius of 5.
  const int64_t side = isqrt(saturate<int32_t>(size.area()));
  d.radius[level] = saturate<int32_t>(side * coarsestPercent / 100);
  return RAV_OK;
}

RavStatus MvecDetect_begin(MvecDetect* detector) {
  if (!detector) return RAV_INVALID_ARGUMENT;
  MvecDetect& d = *detector;
  // Set target images mean that the detector has begun already; beginning again would lose its
  // arrays.
  if (d.targetImages || d.workingWidth < 1 || d.workingHeight < 1 || d.levels < 1 ||
      d.levels > RAV_DETECT_MAX_LEVELS) {
    return RAV_INVALID_STATE;
  }
  if (!isKnownMotionType(d.motionType)) return RAV_OUT_OF_MEMORY;
  // Both are copied before anything is allocated: createMotion reads the type, and MvecDetect_end
  // needs the number of levels even after a partial failure.
  d.begunType = d.motionType;
  d.begunLevels = d.levels;
  const Status status = allocateRecords(d);
  if (status != RAV_OK) MvecDetect_end(detector);
  return status;
}

RavStatus MvecDetect_end(MvecDetect* detector) {
  if (!detector) return RAV_INVALID_ARGUMENT;
  MvecDetect& d = *detector;
  for (void** motion : {&d.currentMotion, &d.workingMotion}) release(d.env, *motion);
  for (Image** images : {&d.baseImages, &d.auxiliaryImages, &d.targetImages}) {
    releaseLevels(d, *images, destruct_Image);
  }
  for (FeatPntList** lists : {&d.baseLists, &d.auxiliaryLists}) {
    releaseLevels(d, *lists, destruct_FeatPntList);
  }
  return RAV_OK;
}

RavStatus MvecDetect_createMultiResoImages(MvecDetect* detector, int32_t selector) {
  if (selector < RAV_DETECT_TARGET || selector > RAV_DETECT_AUXILIARY) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkBegun(detector));
  const MvecDetect& d = *detector;
  // Indexed by the selector, so the order must follow the values of the RAV_DETECT constants.
  Image* const pyramids[] = {d.targetImages, d.baseImages, d.auxiliaryImages};
  Image* const images = pyramids[selector];

  // Level 0 must hold the image by now. It is normalized in place before the shrinking, so the
  // coarser levels inherit the result.
  if (d.normalize) RETURN_IF_FAILED(ImageUint8_normForMvecDetect(images, images));
  for (int k = 1; k < d.levels; ++k) {
    RETURN_IF_FAILED(ImageUint8_shrink2ForMvecDetect(images + k, images + k - 1));
  }
  // A loop of its own, after the last shrink: it overwrites the images, and each coarser level
  // must be made from the one before it as it was.
  for (int k = 0; k < d.levels; ++k) {
    if (d.points[k] == 0) RETURN_IF_FAILED(ImageUint8_calcLocalY(images + k, images + k));
  }
  return RAV_OK;
}

RavStatus MvecDetect_createFeatPntList(MvecDetect* detector, int32_t selector) {
  const bool ofBase = selector == RAV_DETECT_BASE;
  if (!ofBase && selector != RAV_DETECT_AUXILIARY) return RAV_INVALID_ARGUMENT;
  RETURN_IF_FAILED(checkBegun(detector));
  MvecDetect& d = *detector;
  const Image* const images = ofBase ? d.baseImages : d.auxiliaryImages;
  FeatPntList* const lists = ofBase ? d.baseLists : d.auxiliaryLists;

  // The coarsest level is matched without points, so its list is not filled.
  for (int k = 0; k < d.levels - 1; ++k) {
    RETURN_IF_FAILED(calcFeatPntList(lists + k, images + k, d.points[k], d.blockSize,
                                     d.refineFeatures, std::max(d.gain, kQ15One), d.featureMethod));
    for (FeatPnt& point : pointsOf(lists[k])) {
      // Kept with the point, so that the searches need not compute it anew for every candidate
      // position.
      point.blockMean = MvecDetect_calcBlockSum(images + k, point.x, point.y, d.blockSize);
    }
  }
  // Measured on the finest level of the base alone; it decides on all levels with points whether a
  // model is fitted or just a shift.
  if (ofBase) d.spread = spreadOf(pointsOf(lists[0]), images[0]);
  return RAV_OK;
}

RavStatus MvecDetect_setBaseImage(MvecDetect* detector) {
  RETURN_IF_FAILED(checkBegun(detector));
  if (detector->targetImages[0].format == RAV_FORMAT_NONE) return RAV_INVALID_STATE;
  // Swaps the arrays instead of copying images. The target pyramid must be complete by now, and
  // afterwards the target holds the old base, so a new image has to be loaded before the next
  // detection.
  std::swap(detector->baseImages, detector->targetImages);
  return MvecDetect_createFeatPntList(detector, RAV_DETECT_BASE);
}

RavStatus MvecDetect_detectMvec(MvecDetect* detector, const void* initial, const void* auxiliary) {
  RETURN_IF_FAILED(checkBegun(detector));
  MvecDetect& d = *detector;
  if (d.targetImages[0].format != RAV_FORMAT_UINT8) return RAV_INVALID_STATE;
  Status status = MvecDetect_createMultiResoImages(detector, RAV_DETECT_TARGET);
  if (auxiliary) {
    status |= MvecDetect_createMultiResoImages(detector, RAV_DETECT_AUXILIARY);
    if (status == RAV_OK) status = MvecDetect_createFeatPntList(detector, RAV_DETECT_AUXILIARY);
  }
  RETURN_IF_FAILED(status);

  // The first image has nothing to be compared with: the result is the identity, and the image
  // becomes the base.
  if (d.baseImages[0].format == RAV_FORMAT_NONE) {
    Motion(d).storeIn(d.currentMotion);
    Mvec6F32_setIdentity(&d.outputMotion);
    return MvecDetect_setBaseImage(detector);
  }
  // From coarse to fine. The guess serves the coarsest level alone; the others go on from
  // workingMotion.
  for (int level = d.levels - 1; level >= 0; --level, initial = nullptr) {
    RETURN_IF_FAILED(MvecDetect_detectMvecAtEachResolution(detector, level, initial, auxiliary));
  }
  return MvecDetect_outputMvec(detector);
}

RavStatus MvecDetect_detectMvecAtEachResolution(MvecDetect* detector, int32_t level,
                                                const void* initial, const void* auxiliary) {
  RETURN_IF_FAILED(checkBegun(detector));
  const MvecDetect& d = *detector;
  if (level < 0 || level >= d.levels) return RAV_INVALID_ARGUMENT;
  const Image& base = d.baseImages[level];
  const Level searched{
      .detector = d,
      .base = base,
      .target = d.targetImages[level],
      .auxiliary = d.auxiliaryImages[level],
      .basePoints = pointsOf(d.baseLists[level]),
      .auxiliaryPoints = auxiliary ? pointsOf(d.auxiliaryLists[level]) : std::span<FeatPnt>(),
      .auxiliaryToBase = auxiliary ? carriedToLevel(d, auxiliary, base) : Motion(d),
      .radius = d.radius[level]};

  const bool hasPoints = d.points[level] != 0;
  // Points that lie close together cannot tell a rotation or a scale from noise, so they vote for
  // a shift.
  const bool fits = hasPoints && d.spread >= d.spreadThreshold;
  const bool coarsest = level == d.levels - 1;
  Motion motion = coarsest ? Motion(d) : Motion(d, d.workingMotion);
  if (initial) motion = startFrom(d, initial, base, fits);
  // Not sooner: the last result is a natural guess, so `initial` may be this very record.
  if (coarsest) Motion(d).storeIn(d.currentMotion);
  // From the pixels of the next coarser level to this one's: a shift of 3 becomes 6.
  motion.scale(2 * kQ15One, 2 * kQ15One);

  Status status = RAV_OK;
  if (fits) {
    fitPoints(searched, motion);
  } else if (hasPoints) {
    status = voteForShift(searched, motion);
  } else {
    searchShift(searched, motion);
  }
  motion.storeIn(d.workingMotion);
  return status;
}

RavStatus MvecDetect_outputMvec(MvecDetect* detector) {
  RETURN_IF_FAILED(checkBegun(detector));
  MvecDetect& d = *detector;
  Motion motion(d, d.workingMotion);
  // From working pixels to those of the crop: 900 over 300 gives 98304, which is 3 in Q15. The
  // working motion must be that of level 0 by now.
  motion.scale(ratioQ15(d.crop.x1 - d.crop.x0, d.workingWidth),
               ratioQ15(d.crop.y1 - d.crop.y0, d.workingHeight));
  motion.changeOrigin(-d.crop.x0, -d.crop.y0);
  motion.storeIn(d.currentMotion);
  // With a rolling motion the affine member is just the identity, so outputMotion is left as it
  // was.
  if (d.begunType != RAV_MOTION_ROLLING) d.outputMotion = motion.affine;
  return RAV_OK;
}
