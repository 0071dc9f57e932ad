/** Quietframe merges a burst of up to ten frames into one with less noise and no ghosts.
 *
 *  Call order
 *
 *      getBufferSize, initialize, any setters, start,
 *      addImage for each frame, getResult, getMergeStatus at will,
 *      then reset and the next burst's frames, or finalize.
 *
 *  Ownership
 *
 *  An instance lives wholly inside one buffer of the host's, which must stay in place from
 *  initialize to finalize; the library takes no other memory, except the stacks of its threads. The
 *  output must stay valid from start until the last getResult. Frames are not copied and never
 *  written, and must stay valid until getResult has returned; a packed frame is free again once it
 *  is added. Neither may have a byte of its planes in that buffer: start and addImage refuse it
 *  with RAV_INVALID_ARGUMENT before they touch the arena or the image. A plane spans from its first
 *  sample to the last sample of its last row, the bytes between rows included.
 *
 *  Threads
 *
 *  Start creates the worker threads and finalize ends them. The workers keep to the processors
 *  that the thread calling start may run on. The calling thread works too; it is pinned meanwhile,
 *  and each call that did work gives it back the processors it had when it called. Calls on one
 *  instance must not overlap. Instances are independent of each other.
 *
 *  An instance does not pass to a child process: its workers stay in the parent, so the child
 *  must make no call with it, not even finalize (the glue's calls refuse the glue's own, below).
 *  And until it calls exec, the child of a process with other threads may call only
 *  async-signal-safe functions, which the library's are not: a child that calls the library before
 *  exec does so at its own risk.
 *
 *  Formats
 *
 *      input                     output
 *      YUV420_SEMIPLANAR         the same, YUV10B420_SEMIPLANAR or YUV16B420_SEMIPLANAR
 *      YVU420_SEMIPLANAR         the same, YVU10B420_SEMIPLANAR or YVU16B420_SEMIPLANAR
 *      YUV10B420_SEMIPLANAR      the same or YUV420_SEMIPLANAR
 *      YVU10B420_SEMIPLANAR      the same or YVU420_SEMIPLANAR
 *      YUV10B_PACKED_LE_420S     YUV10B420_SEMIPLANAR or YUV420_SEMIPLANAR
 *
 *  All are a plane of luma and one of chroma pairs (U first for YUV, V first for YVU), with a pair
 *  for each 2 x 2 pixels, in full range. 10B samples lie in the low bits of 16-bit words, PACKED
 *  ones three to a 32-bit word; planes and pitches are aligned to those words.
 *
 *  Statuses
 *
 *  RAV_OK, or a negative code of base.h. Every call gives RAV_INVALID_ARGUMENT for a null pointer,
 *  a handle that holds NULL or a value out of range, and RAV_INVALID_STATE when it comes out of
 *  order. The further ones are listed with each call. */
#ifndef QUIETFRAME_QUIETFRAME_H
#define QUIETFRAME_QUIETFRAME_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

enum {
  RAV_MAX_IMAGES = 10,
  RAV_MAX_FACE_RECTS = 5,
  /** The head of the host's buffer that holds the instance's own record. */
  RAV_CONTEXT_SIZE = 33704
};

typedef struct Quietframe5Context Quietframe5Context;

/** The host keeps one per instance, and passes its address to every call. */
typedef Quietframe5Context* Quietframe5Handle;

/** An image without padding, except that an odd width counts as the next even one, so that at an
 *  odd width W the luma rows lie W + 1 samples apart (for the packed format, a width counts as the
 *  next multiple of 6). Frames whose rows lie W samples apart, as ffmpeg's raw NV12 do, need
 *  ImageDataEx. The formats above use the first two planes. */
typedef struct ImageData {
  int32_t width;
  int32_t height;
  void* plane[3];
} ImageData;

/** An image with pitches: the bytes from the start of one row to the start of the next. */
typedef struct ImageDataEx {
  int32_t width;
  int32_t height;
  void* plane[3];
  int32_t pitch[3];
} ImageDataEx;

/** In pixels of the frame; `right` and `bottom` lie just outside. */
typedef struct FaceRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} FaceRect;

/** What became of a frame. */
enum {
  RAV_FRAME_MERGED = 0,
  /** It could not be aligned, or covers less than 95% of the base frame. */
  RAV_FRAME_NOT_MERGED = 1,
  RAV_FRAME_TOO_BLURRED = 2,
  /** It was not among the frames to merge, or only one frame was to be merged. */
  RAV_FRAME_UNTOUCHED = 4
};

/** Where the frames' sharpness is measured. The sharpest becomes the base frame, whose view and
 *  whose moving objects the result shows. */
enum {
  RAV_SHARPNESS_OF_WHOLE_FRAME = 0,
  /** In the block that has the most texture and the least motion. For 8-bit frames. */
  RAV_SHARPNESS_OF_BEST_BLOCK = 1,
  /** In the first face rectangle. For 8-bit frames. */
  RAV_SHARPNESS_OF_FACE = 2
};

/** A constant text. */
const char* ravlen_Quietframe5_getVersion(void) RAV_EXPORT_PLAIN;

/** The bytes of the buffer for bursts of `numberOfImages` (1 to 10) frames, with any number of
 *  workers and any filters. -1 only for a count outside 1 to 10, a NULL name, a side below 1, and
 *  from 2 GiB on. Nothing else is checked here: an unknown name counts as "NONE", and any pair of
 *  formats and any size from 1 x 1 get a size. Initialize refuses a width and height below 640 x
 *  480 or 480 x 640, the format setters "NONE" and a name that is not a format, and start a pair of
 *  formats that is not listed.
 *
 *  The frames are compared at a size smaller per side by 2 from a width of 1280 or a height of 960
 *  on, by 4 from 2560 or 1920, by 8 from 5120 or 3840 and by 16 from 10240 or 7680. At each step
 *  the copies and maps of that size shrink to about a quarter, so a frame just past it needs less
 *  than one just before: for two 8-bit frames, 1279 x 480 needs 31.4 MB and 1280 x 480 23.6 MB,
 *  2559 x 1440 121.5 MB and 2560 x 1440 109.7 MB. Ten 10-bit frames of 10240 x 7000 fit below
 *  2 GiB, but only eight of 10238 x 7000. */
int32_t ravlen_Quietframe5_getBufferSize(int32_t width, int32_t height, int32_t numberOfImages,
                                         const char* inputFormat,
                                         const char* outputFormat) RAV_EXPORT_PLAIN;

/** Makes an instance, with every parameter at its default, in a buffer that is aligned as malloc's
 *  are. Frames are at least 640 x 480 or 480 x 640, and `maxImages` is 1 to 10. RAV_SYSTEM_ERROR
 *  when the buffer has no room beyond the context; one that is merely below the queried size shows
 *  later, as RAV_OUT_OF_MEMORY. */
RavStatus ravlen_Quietframe5_initialize(Quietframe5Handle* handle, void* buffer, int32_t bufferSize,
                                        int32_t width, int32_t height,
                                        int32_t maxImages) RAV_EXPORT_PLAIN;

/** Fixes the output, whose size all frames must have (no side above 65535), the frames per burst
 *  and the parameters, and starts the workers. RAV_INVALID_ARGUMENT also for an output with a byte
 *  in the instance's buffer; RAV_UNSUPPORTED for a pair of formats that is not listed,
 *  RAV_OUT_OF_MEMORY, RAV_SYSTEM_ERROR when a thread cannot be started. It may be called again
 *  after a failure, but a default NumberOfMergeImages may have become `numberOfImages` by then. */
RavStatus ravlen_Quietframe5_start(Quietframe5Handle* handle, const ImageData* output,
                                   int32_t numberOfImages) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_startEx(Quietframe5Handle* handle, const ImageDataEx* output,
                                     int32_t numberOfImages) RAV_EXPORT_PLAIN;

/** Adds the next frame and makes a reduced copy of it. RAV_INVALID_ARGUMENT for another size than
 *  the output's, a null plane, a pitch shorter than a row or a byte in the instance's buffer;
 *  RAV_INVALID_STATE when the burst is full; RAV_OUT_OF_MEMORY. A failed call adds nothing. */
RavStatus ravlen_Quietframe5_addImage(Quietframe5Handle* handle,
                                      const ImageData* frame) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_addImageEx(Quietframe5Handle* handle,
                                        const ImageDataEx* frame) RAV_EXPORT_PLAIN;

/** Merges the burst into the output.
 *
 *  RAV_INVALID_STATE until a frame is added, and from the first frame on RAV_UNSUPPORTED while
 *  frames are missing; RAV_UNSUPPORTED also for a sharpness method that does not serve the depth;
 *  RAV_INVALID_ARGUMENT, before anything is written, when a byte of the output's planes lies in a
 *  frame's planes, and for the parameter values noted below; RAV_FAILED when no frame is fit to
 *  merge; RAV_OUT_OF_MEMORY. Planes span as said under Ownership, and a packed frame's buffer is
 *  free once it is added. After a failure the output is undefined, and another call starts afresh
 *  from the added frames. */
RavStatus ravlen_Quietframe5_getResult(Quietframe5Handle* handle) RAV_EXPORT_PLAIN;

/** After a result: the RAV_FRAME_ value of the frame that was added as number `index`, from 0. */
RavStatus ravlen_Quietframe5_getMergeStatus(Quietframe5Handle* handle, int32_t* status,
                                            int32_t index) RAV_EXPORT_PLAIN;

/** Drops the burst. The output and the parameters stay for the next one. */
RavStatus ravlen_Quietframe5_reset(Quietframe5Handle* handle) RAV_EXPORT_PLAIN;

/** Ends the instance, in any state, and sets the handle to NULL. The buffer is the host's again. */
RavStatus ravlen_Quietframe5_finalize(Quietframe5Handle* handle) RAV_EXPORT_PLAIN;

/* Parameters, with their defaults in brackets. Up to the finishing filters, they are set between
 * initialize and start. A refused value changes nothing. Every setter refuses NaN but that of
 * LumaNoiseReductionTable, which stores its entries as given; start then refuses a NaN among the
 * entries that it reads. */

/** ["NONE"] Required; see the table of formats above. An unknown name gives RAV_UNSUPPORTED. The
 *  getter cuts the name to `size` bytes, the terminating zero included; a size of 0 writes
 *  nothing, and a negative one gives RAV_INVALID_ARGUMENT. */
RavStatus ravlen_Quietframe5_setInputImageFormat(Quietframe5Handle* handle,
                                                 const char* name) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getInputImageFormat(Quietframe5Handle* handle, char* name,
                                                 int32_t size) RAV_EXPORT_PLAIN;

/** ["NONE"] Required; likewise. */
RavStatus ravlen_Quietframe5_setOutputImageFormat(Quietframe5Handle* handle,
                                                  const char* name) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getOutputImageFormat(Quietframe5Handle* handle, char* name,
                                                  int32_t size) RAV_EXPORT_PLAIN;

/** [-1, 0] The workers, the calling thread included: up to 17, or below 1 for one per processor.
 *  Each is pinned to a processor of the mask (bit n for processor n), from the highest down; mask 0
 *  takes the lowest processors. Only processors that the thread calling start may run on are
 *  taken: a mask that names none of them stands for all of them (of processors 0 to 31). The
 *  count of workers stays as set. The last bit of the result depends on the number of workers. A
 *  count above 17 is stored and read back all the same; start then gives RAV_INVALID_ARGUMENT.
 *  Start chooses the processors. A worker pins itself to its own again each time it takes work,
 *  and a call that works reads the calling thread's set when it begins and gives it back at its
 *  end: so a set that is changed from outside during a burst, for all the process's threads at
 *  once say, is undone within some 50 ms, each worker back on its single processor and the
 *  calling thread on the set it had when the call began. */
RavStatus ravlen_Quietframe5_setCoreSetting(Quietframe5Handle* handle, int32_t numberOfThreads,
                                            uint32_t processorMask) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getCoreSetting(Quietframe5Handle* handle, int32_t* numberOfThreads,
                                            uint32_t* processorMask) RAV_EXPORT_PLAIN;

/** [-1: all] 1 to `maxImages`. Only this many of the sharpest frames are merged. */
RavStatus ravlen_Quietframe5_setNumberOfMergeImages(Quietframe5Handle* handle,
                                                    int32_t count) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getNumberOfMergeImages(Quietframe5Handle* handle,
                                                    int32_t* count) RAV_EXPORT_PLAIN;

/** [1] Stored only: the frames are always sorted by sharpness. */
RavStatus ravlen_Quietframe5_setAutoSorting(Quietframe5Handle* handle,
                                            int32_t enabled) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getAutoSorting(Quietframe5Handle* handle,
                                            int32_t* enabled) RAV_EXPORT_PLAIN;

/** [0] Not 0: crops to the area that all usable frames cover and enlarges that to the full size, so
 *  that the borders are as clean as the middle. */
RavStatus ravlen_Quietframe5_setAutoScaling(Quietframe5Handle* handle,
                                            int32_t enabled) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getAutoScaling(Quietframe5Handle* handle,
                                            int32_t* enabled) RAV_EXPORT_PLAIN;

/** [RAV_SHARPNESS_OF_WHOLE_FRAME] With an unknown method the result call gives RAV_FAILED. */
RavStatus ravlen_Quietframe5_setSharpnessEvaluationMethod(Quietframe5Handle* handle,
                                                          int32_t method) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getSharpnessEvaluationMethod(Quietframe5Handle* handle,
                                                          int32_t* method) RAV_EXPORT_PLAIN;

/** [none] Up to five rectangles for RAV_SHARPNESS_OF_FACE, which uses the first; set before start
 *  only (after it RAV_INVALID_STATE). The instance keeps them, and the getter gives them at any
 *  time, after a reset too; but only the first burst uses them: a reset drops them from the burst,
 *  so a later burst with RAV_SHARPNESS_OF_FACE gets RAV_INVALID_ARGUMENT from the result call.
 *  The setter takes any rectangle. With that method the result call gives RAV_INVALID_ARGUMENT
 *  without a rectangle, and unless the first, scaled to the size at which frames are compared (see
 *  getBufferSize; each side rounded down to even) with every edge truncated toward zero, has its
 *  left and top edges at 0 or more, its right and bottom edges at most that width and height, and
 *  spans at least 7 columns and 1 row there. At 640 x 480 that is a rectangle within the frame of
 *  at least 7 x 1: 1 x 1 is refused, and so is {634, 479, 641, 480}. At 1999 x 1499, compared at
 *  998 x 748, a left edge of -2 and a right edge of 2001 still pass, and a width of 14 passes from
 *  left edge 1 but not from 0. Both pointers of the getter may be NULL. */
RavStatus ravlen_Quietframe5_setFaceRects(Quietframe5Handle* handle, const FaceRect* rects,
                                          uint32_t count) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getFaceRects(Quietframe5Handle* handle, FaceRect* rects,
                                          uint32_t* count) RAV_EXPORT_PLAIN;

/** [0.85] Any value but NaN. A frame is left out when its sharpness is below this share of the
 *  best. Above 1 that goes for every frame, and the result call gives RAV_FAILED, unless
 *  NumberOfMergeImages is 1. */
RavStatus ravlen_Quietframe5_setMinimumSharpnessRatio(Quietframe5Handle* handle,
                                                      double ratio) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getMinimumSharpnessRatio(Quietframe5Handle* handle,
                                                      double* ratio) RAV_EXPORT_PLAIN;

/** [0.7] At least 0. The higher, the smaller the differences from the base frame that count as
 *  motion and are kept out: fewer ghosts, more noise. 0 merges everything. */
RavStatus ravlen_Quietframe5_setObjBlurDetectionLevel(Quietframe5Handle* handle,
                                                      double level) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getObjBlurDetectionLevel(Quietframe5Handle* handle,
                                                      double* level) RAV_EXPORT_PLAIN;

/** [128] At least 0, though the result call refuses 0 and 1 once it merges a second frame. The
 *  lower, the less a pixel takes from a frame that differs there from the base frame. Not readable
 *  after start. */
RavStatus ravlen_Quietframe5_setTexturePreservationLevel(Quietframe5Handle* handle,
                                                         int32_t level) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getTexturePreservationLevel(Quietframe5Handle* handle,
                                                         int32_t* level) RAV_EXPORT_PLAIN;

/** [-, 100, 50, 35, 20, 10, 5, 5, 5, 5, 5] Entry k is the strength of the luma denoise where k
 *  frames were merged: about the variance, in 8-bit steps, that counts as noise. `count` is 0 to
 *  `maxImages`, and entries 0 to `count` are copied. Start reads entries 1 to
 *  NumberOfMergeImages (all frames by default), and gives RAV_INVALID_ARGUMENT when one of them
 *  times the coefficient below is negative, NaN, or above about 1.33e36 (the largest float / 255;
 *  an infinity, and a product beyond the range of a float, included). */
RavStatus ravlen_Quietframe5_setLumaNoiseReductionTable(Quietframe5Handle* handle,
                                                        const float* table,
                                                        int32_t count) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getLumaNoiseReductionTable(Quietframe5Handle* handle, float* table,
                                                        int32_t count) RAV_EXPORT_PLAIN;

/** [1] At least 0; a factor on that table. 0 turns the luma denoise off. Not readable after
 *  start. */
RavStatus ravlen_Quietframe5_setLumaNoiseReductionCoeff(Quietframe5Handle* handle,
                                                        float coeff) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getLumaNoiseReductionCoeff(Quietframe5Handle* handle,
                                                        float* coeff) RAV_EXPORT_PLAIN;

/** [-, 64, 32, 16, 8, 4, 4, 4, 4, 4, 4] Likewise for the chroma: the largest difference, in sample
 *  steps, at which a neighbour is averaged in. */
RavStatus ravlen_Quietframe5_setChromaNoiseReductionTable(Quietframe5Handle* handle,
                                                          const int32_t* table,
                                                          int32_t count) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getChromaNoiseReductionTable(Quietframe5Handle* handle, int32_t* table,
                                                          int32_t count) RAV_EXPORT_PLAIN;

/** [1] At least 0; a factor on that table. Not readable after start. */
RavStatus ravlen_Quietframe5_setChromaNoiseReductionCoeff(Quietframe5Handle* handle,
                                                          float coeff) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getChromaNoiseReductionCoeff(Quietframe5Handle* handle,
                                                          float* coeff) RAV_EXPORT_PLAIN;

/** [0] At least 0: the passes of the chroma denoise. Not readable after start. */
RavStatus ravlen_Quietframe5_setChromaNoiseReductionIteration(Quietframe5Handle* handle,
                                                              int32_t passes) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getChromaNoiseReductionIteration(Quietframe5Handle* handle,
                                                              int32_t* passes) RAV_EXPORT_PLAIN;

/** [1024] 0 to 4096, in 1/1024. Each pass of the chroma denoise applies it, so without a pass it
 *  has no effect. */
RavStatus ravlen_Quietframe5_setSaturationLevel(Quietframe5Handle* handle,
                                                uint32_t level) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getSaturationLevel(Quietframe5Handle* handle,
                                                uint32_t* level) RAV_EXPORT_PLAIN;

/** [900] 0 to 10000: the gain of the sharpening, in 1/256. 0 turns it off. */
RavStatus ravlen_Quietframe5_setSharpnessEnhanceLevel(Quietframe5Handle* handle,
                                                      uint32_t level) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getSharpnessEnhanceLevel(Quietframe5Handle* handle,
                                                      uint32_t* level) RAV_EXPORT_PLAIN;

/** [0.2, 0.6] 0 < low < high: the sharpening lifts the detail between Gaussian blurs of these
 *  deviations, in pixels. */
RavStatus ravlen_Quietframe5_setSharpnessEnhanceScales(Quietframe5Handle* handle, double low,
                                                       double high) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getSharpnessEnhanceScales(Quietframe5Handle* handle, double* low,
                                                       double* high) RAV_EXPORT_PLAIN;

/** [0] 0 to 255: the sharpening adds this many sample steps less, so it leaves faint noise
 *  alone. */
RavStatus ravlen_Quietframe5_setSharpnessEnhanceThreshold(Quietframe5Handle* handle,
                                                          double threshold) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getSharpnessEnhanceThreshold(Quietframe5Handle* handle,
                                                          double* threshold) RAV_EXPORT_PLAIN;

/* The finishing filters. Their setters are accepted at any time, and each switches its filter on
 * for good. The tone curve and the local contrast run only if they were on at start. */

/** Tone curve: red, green and blue become offset + gain * x ^ gamma. [100] 0 to 1000, in
 *  hundredths. */
RavStatus ravlen_Quietframe5_setGain(Quietframe5Handle* handle,
                                     uint32_t hundredths) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getGain(Quietframe5Handle* handle,
                                     int32_t* hundredths) RAV_EXPORT_PLAIN;

/** [100] 0 to 1000, in hundredths. Below 100 it lifts the shadows. */
RavStatus ravlen_Quietframe5_setGamma(Quietframe5Handle* handle,
                                      uint32_t hundredths) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getGamma(Quietframe5Handle* handle,
                                      int32_t* hundredths) RAV_EXPORT_PLAIN;

/** [0] -1023 to 1023, in sample steps of the input. */
RavStatus ravlen_Quietframe5_setOffset(Quietframe5Handle* handle, int32_t offset) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getOffset(Quietframe5Handle* handle, int32_t* offset) RAV_EXPORT_PLAIN;

/** Local contrast. [0] 0 to 1024: a pixel moves by this many 1/1024 of the distance of its
 *  surroundings from mid-grey. */
RavStatus ravlen_Quietframe5_setContrastStrength(Quietframe5Handle* handle,
                                                 uint32_t strength) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getContrastStrength(Quietframe5Handle* handle,
                                                 uint32_t* strength) RAV_EXPORT_PLAIN;

/** [30] At least 0, though the result call refuses 0: the reach of those surroundings, as the
 *  deviation of a Gaussian in pixels. */
RavStatus ravlen_Quietframe5_setContrastSize(Quietframe5Handle* handle,
                                             int32_t size) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getContrastSize(Quietframe5Handle* handle,
                                             int32_t* size) RAV_EXPORT_PLAIN;

/** [4] 1 to 255: the effect fades within this many 8-bit steps of mid-grey, but eight at most. */
RavStatus ravlen_Quietframe5_setContrastSuppression(Quietframe5Handle* handle,
                                                    uint32_t suppression) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getContrastSuppression(Quietframe5Handle* handle,
                                                    uint32_t* suppression) RAV_EXPORT_PLAIN;

/** Weak chroma noise reduction, for broad colour blotches. [0] At least 0: its passes. */
RavStatus ravlen_Quietframe5_setWeakUvNrIteration(Quietframe5Handle* handle,
                                                  int32_t passes) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getWeakUvNrIteration(Quietframe5Handle* handle,
                                                  int32_t* passes) RAV_EXPORT_PLAIN;

/** [4] At least 1: the model is fitted to a copy that is this many times smaller. When the filter
 *  runs a pass, the result call gives RAV_INVALID_ARGUMENT for 1, and for a scale at which either
 *  side of the frame divided by it, rounded to the nearest, is below 2: above two thirds of the
 *  shorter side (above 320 at 640 x 480, above 999 at 1999 x 1499). Below the default it may need
 *  more than the queried buffer. */
RavStatus ravlen_Quietframe5_setWeakUvNrScale(Quietframe5Handle* handle,
                                              int32_t scale) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getWeakUvNrScale(Quietframe5Handle* handle,
                                              int32_t* scale) RAV_EXPORT_PLAIN;

/** [51] At least 1: the window of the fit, in cells of 2 x 2 pixels of that copy. */
RavStatus ravlen_Quietframe5_setWeakUvNrBlurSize(Quietframe5Handle* handle,
                                                 int32_t size) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getWeakUvNrBlurSize(Quietframe5Handle* handle,
                                                 int32_t* size) RAV_EXPORT_PLAIN;

/** [2, 2, 1] At least 0, for luma and the two chroma channels: variation of about this many 8-bit
 *  steps is taken for noise. */
RavStatus ravlen_Quietframe5_setWeakUvNrRefWeights(Quietframe5Handle* handle,
                                                   const float weights[3]) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getWeakUvNrRefWeights(Quietframe5Handle* handle,
                                                   float weights[3]) RAV_EXPORT_PLAIN;

/** [1] At least 0: scales the distance of the filtered chroma from grey. */
RavStatus ravlen_Quietframe5_setWeakUvNrStrength(Quietframe5Handle* handle,
                                                 float strength) RAV_EXPORT_PLAIN;
RavStatus ravlen_Quietframe5_getWeakUvNrStrength(Quietframe5Handle* handle,
                                                 float* strength) RAV_EXPORT_PLAIN;

/* The host glue: the same calls for YUV420_SEMIPLANAR frames, with the settings in one block. It
 * takes the instance's buffer from the C heap and keeps it in the exported pointer `buffer` (see
 * quietframe/engine/link_buffer.h), so it serves one instance at a time: while an instance that
 * initialize made lives, a second initialize is refused with RAV_INVALID_STATE (a whole burst in
 * one call then fails, its status holding RAV_INVALID_STATE, and prints its lines), and only the
 * finalize of that instance's handle frees the buffer. Its calls may come from any thread. A
 * burst in one call holds the glue from its initialize to its finalize: initialize, finalize and
 * bursts in one call on other threads wait until it has returned. The output and the frames lie
 * outside the buffer, as above. It runs eight workers on processors 0 to 7, switches all three
 * finishing filters on, and ignores a setting that its setter refuses. In a child process the glue
 * forgets the instance that it had when the parent forked, neither ending it nor freeing its
 * buffer, which are the parent's: its calls refuse that handle with RAV_INVALID_STATE, finalize
 * too, and initialize makes a new instance, even where a thread of the parent was inside the glue
 * when it forked. */

/** Each field goes to the setter of its name. */
typedef struct LinkParameters {
  int32_t width;
  int32_t height;
  int32_t numberOfImages;
  int32_t numberOfMergeImages; /**< Also the count of both tables. */
  float lumaNrCoeff;
  float chromaNrCoeff;
  int32_t chromaNrIteration;
  float objBlurDetectionLevel;
  float lumaNrTable[RAV_MAX_IMAGES + 1];
  int32_t chromaNrTable[RAV_MAX_IMAGES + 1];
  int32_t reserved0[11];
  int32_t gain;
  int32_t gamma;
  int32_t contrastStrength;
  int32_t saturationLevel;
  int32_t autoSorting;
  int32_t autoScaling;
  int32_t sharpnessEnhanceLevel;
  int32_t reserved1;
  int32_t minimumSharpnessRatioPercent;
  int32_t pitch; /**< In bytes, of every plane of the frames and the output. */
  int32_t reserved2[5];
  int32_t weakUvNrIteration;
} LinkParameters;

const char* LINK_ravlen_duskmere_getVersion(void) RAV_EXPORT_PLAIN;

/** RAV_OUT_OF_MEMORY when there is no buffer to be had. RAV_INVALID_STATE while the glue's
 *  instance lives: nothing is allocated, and the handle and that instance stay as they were. Call
 *  finalize after a failure too; a failure may leave the handle as it was, so start with one that
 *  holds NULL. */
RavStatus LINK_ravlen_duskmere_initialize(Quietframe5Handle* handle,
                                          const LinkParameters* parameters) RAV_EXPORT_PLAIN;
/** Applies the block, and starts. */
RavStatus LINK_ravlen_duskmere_start(Quietframe5Handle* handle, void* outputLuma,
                                     void* outputChroma,
                                     const LinkParameters* parameters) RAV_EXPORT_PLAIN;
RavStatus LINK_ravlen_duskmere_addImage(Quietframe5Handle* handle, void* luma, void* chroma,
                                        const LinkParameters* parameters) RAV_EXPORT_PLAIN;
RavStatus LINK_ravlen_duskmere_getResult(Quietframe5Handle* handle) RAV_EXPORT_PLAIN;
/** Applies the block's settings of the finishing filters, and resets. */
RavStatus LINK_ravlencorvellan_reset(Quietframe5Handle* handle,
                                     const LinkParameters* parameters) RAV_EXPORT_PLAIN;
/** Ends the instance of the handle. For the glue's own instance it frees the buffer whatever the
 *  status and sets the handle to NULL; so it does where no instance of the glue lives and a failed
 *  initialize has left the buffer. The handle of another instance, or one that a refused
 *  initialize left as it was, leaves the glue's instance and its buffer alone. */
RavStatus LINK_ravlen_duskmere_finalize(Quietframe5Handle* handle) RAV_EXPORT_PLAIN;

/** A whole burst in one call. It goes through every step whatever happens, returns the OR of their
 *  statuses, and from the first failure on prints a line per step to standard output. */
RavStatus LINK_ravlen_duskmere_processing(void* const* lumas, void* const* chromas,
                                          void* outputLuma, void* outputChroma,
                                          const LinkParameters* parameters) RAV_EXPORT_PLAIN;

/** The microseconds from time b to time a, modulo 2^32. */
int32_t diff_time_interface(int32_t aSeconds, int32_t aNanoseconds, int32_t bSeconds,
                            int32_t bNanoseconds) RAV_EXPORT_PLAIN;

RAV_END_DECLS

#endif
