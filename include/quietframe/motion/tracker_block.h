/** Finding the 7x7 block around a feature point again in another frame.
 *
 *  Each method is five functions over a state record that the caller owns. They read plane 0 of an
 *  image as bytes, and take no null pointers. Different states may be used on different threads. */
#ifndef QUIETFRAME_MOTION_TRACKER_BLOCK_H
#define QUIETFRAME_MOTION_TRACKER_BLOCK_H

#include "quietframe/image/record.h"

RAV_BEGIN_DECLS

/** The block types. */
enum {
  RAV_BLOCK_ICIA = 0,
  RAV_BLOCK_MATCHING = 1,
  /** Matching for scores below 31, else ICIA. */
  RAV_BLOCK_HYBRID = 2,
  RAV_BLOCK_MATCHING_WITH_REL = 3,
  /** Matching with reliability for scores up to 50, else ICIA. */
  RAV_BLOCK_HYBRID_WITH_REL = 4
};

/** In place of a position: not searched yet, or searched for in vain. */
#define RAV_POINT_NOT_FOUND ((int32_t)0xC0000000)
/** In place of a position: predicted outside the frame, so not searched for. */
#define RAV_POINT_LOST ((int32_t)0xE0000000)

typedef struct TrackerBlockFuncTbl {
  /** Takes the block around the pixel (x, y); fails for one that is unfit. */
  RavStatus (*init)(void* state, const Image* image, int32_t x, int32_t y, int32_t score);
  /** Refines the predicted position (x, y), in Q15, by up to `radii[0]` pixels. */
  RavStatus (*alignment)(const void* state, const Image* image, int32_t* x, int32_t* y,
                         const int32_t* radii, int32_t* score);
  int32_t (*getPackedSize)(const void* state);
  /** A packed record holds the state and its point. It needs no alignment, and is the same on every
   *  processor. */
  RavStatus (*pack)(void* state, void* dst, int32_t x, int32_t y, int32_t score);
  RavStatus (*unpack)(void* state, int32_t* x, int32_t* y, int32_t* score, const void* src);
} TrackerBlockFuncTbl;

/** RAV_INVALID_ARGUMENT and a table of nulls for an unknown type. */
RavStatus TrackerBlock_getFuncTbl(TrackerBlockFuncTbl* table, uint32_t type)
    RAV_EXPORT(TrackerBlock_getFuncTbl);

/* Block matching: the least zero-mean sum of absolute differences, on whole pixels. */

typedef struct TrackerBlockBM7x7 {
  uint8_t samples[49];
  uint8_t reserved[3];
  int32_t packedX; /**< These three are written by pack and unpack only. */
  int32_t packedY;
  int32_t packedScore;
  int32_t mean; /**< Q16. */
} TrackerBlockBM7x7;

/** RAV_FAILED for a block that leaves the image. */
RavStatus TrackerBlockBM7x7_init(void* state, const Image* image, int32_t x, int32_t y,
                                 int32_t score) RAV_EXPORT(TrackerBlockBM7x7_init);
/** Of equal costs, the first on a spiral from the prediction wins. A search window that does not
 *  fit into the image leaves the prediction as it is. */
RavStatus TrackerBlockBM7x7_alignment(const void* state, const Image* image, int32_t* x, int32_t* y,
                                      const int32_t* radii, int32_t* score)
    RAV_EXPORT(TrackerBlockBM7x7_alignment);
/** 68 bytes: the state as it stands. */
int32_t TrackerBlockBM7x7_getPackedSize(const void* state)
    RAV_EXPORT(TrackerBlockBM7x7_getPackedSize);
RavStatus TrackerBlockBM7x7_pack(void* state, void* dst, int32_t x, int32_t y, int32_t score)
    RAV_EXPORT(TrackerBlockBM7x7_pack);
RavStatus TrackerBlockBM7x7_unpack(void* state, int32_t* x, int32_t* y, int32_t* score,
                                   const void* src) RAV_EXPORT(TrackerBlockBM7x7_unpack);
/** Like the alignment, and scores the lead of the best position over the next best, in grey levels
 *  summed over the block, up to 255. */
RavStatus TrackerBlockBM7x7_alignmentWithRel(const void* state, const Image* image, int32_t* x,
                                             int32_t* y, const int32_t* radii, int32_t* score)
    RAV_EXPORT(TrackerBlockBM7x7_alignmentWithRel);
/** Makes the pixel (x, y) the best one if its block lies in the image and costs less (Q16). */
void TrackerBlockBM7x7_calcCost(const void* state, const Image* image, int32_t x, int32_t y,
                                int32_t* bestX, int32_t* bestY, int32_t* bestCost)
    RAV_EXPORT(TrackerBlockBM7x7_calcCost);

/* ICIA: inverse-compositional Gauss-Newton steps on a translation, to 1/32 pixel. */

/** Each pair is x, then y. */
typedef struct TrackerBlockICIA7x7 {
  int32_t gradients[49][2];   /**< Left less right, and above less below. */
  int32_t templateSums[2];    /**< 32 times the sum of sample times gradient. */
  int32_t halfSquaredSums[2]; /**< Half the sum of the squared gradients. */
} TrackerBlockICIA7x7;

/** RAV_FAILED for a flat block, a mere edge, or a point less than 4 pixels from the border. */
RavStatus TrackerBlockICIA7x7_init(void* state, const Image* image, int32_t x, int32_t y,
                                   int32_t score) RAV_EXPORT(TrackerBlockICIA7x7_init);
/** Gives RAV_POINT_NOT_FOUND when the steps leave the radius or the image, or do not settle. */
RavStatus TrackerBlockICIA7x7_alignment(const void* state, const Image* image, int32_t* x,
                                        int32_t* y, const int32_t* radii, int32_t* score)
    RAV_EXPORT(TrackerBlockICIA7x7_alignment);
/** 136 bytes. The point and its score are cut to 16 bits; bytes 6 and 7 are not written. */
int32_t TrackerBlockICIA7x7_getPackedSize(const void* state)
    RAV_EXPORT(TrackerBlockICIA7x7_getPackedSize);
RavStatus TrackerBlockICIA7x7_pack(void* state, void* dst, int32_t x, int32_t y, int32_t score)
    RAV_EXPORT(TrackerBlockICIA7x7_pack);
RavStatus TrackerBlockICIA7x7_unpack(void* state, int32_t* x, int32_t* y, int32_t* score,
                                     const void* src) RAV_EXPORT(TrackerBlockICIA7x7_unpack);

/* Hybrid: one of the above, chosen by the point's score. */

/** The largest state, so it has room for that of any type. */
typedef struct TrackerBlockHybrid {
  int32_t innerType;
  TrackerBlockFuncTbl innerTable;
  union {
    TrackerBlockBM7x7 matching;
    TrackerBlockICIA7x7 icia;
  } inner;
} TrackerBlockHybrid;

/** The init of RAV_BLOCK_HYBRID_WITH_REL. */
RavStatus TrackerBlockHybrid_init2(void* state, const Image* image, int32_t x, int32_t y,
                                   int32_t score) RAV_EXPORT(TrackerBlockHybrid_init2);
/** The init of RAV_BLOCK_HYBRID. */
RavStatus TrackerBlockHybrid_init(void* state, const Image* image, int32_t x, int32_t y,
                                  int32_t score) RAV_EXPORT(TrackerBlockHybrid_init);
/** ICIA gets `radii[0]`, and matching `radii[1]`. */
RavStatus TrackerBlockHybrid_alignment(const void* state, const Image* image, int32_t* x,
                                       int32_t* y, const int32_t* radii, int32_t* score)
    RAV_EXPORT(TrackerBlockHybrid_alignment);
/** 140 bytes: the inner type, then its record; what that leaves over is not written. Unpacking an
 *  unknown or hybrid inner type gives RAV_INVALID_ARGUMENT. */
int32_t TrackerBlockHybrid_getPackedSize(const void* state)
    RAV_EXPORT(TrackerBlockHybrid_getPackedSize);
RavStatus TrackerBlockHybrid_pack(void* state, void* dst, int32_t x, int32_t y, int32_t score)
    RAV_EXPORT(TrackerBlockHybrid_pack);
RavStatus TrackerBlockHybrid_unpack(void* state, int32_t* x, int32_t* y, int32_t* score,
                                    const void* src) RAV_EXPORT(TrackerBlockHybrid_unpack);

RAV_END_DECLS

#endif
