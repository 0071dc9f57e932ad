/** The finishing filters: tone curve, local contrast and weak chroma noise reduction.
 *
 *  They work on 4:2:0 semi-planar images of 8 or 10 bits (RAV_UNSUPPORTED otherwise), with the
 *  arena and the Pel of an engine. A null pointer, and images that differ in size or depth, give
 *  RAV_INVALID_ARGUMENT. quietframe.h explains the settings. */
#ifndef QUIETFRAME_ENGINE_FINISHING_H
#define QUIETFRAME_ENGINE_FINISHING_H

#include "quietframe/engine/qframe5.h"

RAV_BEGIN_DECLS

typedef struct WeakUvNrSettings {
  int32_t enabled;
  int32_t scale;
  int32_t blurSize;
  float refWeights[3];
  float strength;
  int32_t iteration;
} WeakUvNrSettings;

typedef struct Quietframe5FilterSettings {
  Qframe5* engine;
  int32_t gammaEnabled;
  float gamma;
  float gain;
  float offset;
  int32_t contrastEnabled;
  int32_t contrastSize;
  int32_t contrastStrength;
  int32_t contrastSuppression;
  WeakUvNrSettings weakUvNr;
} Quietframe5FilterSettings;

/* Two Qframe5Callback functions, whose user pointer is a Quietframe5FilterSettings. Both write all
 * of `dst`, which may be `src`. */

/** Applies offset + gain * x ^ gamma to red, green and blue. */
RavStatus ravlen_Quietframe5Internal_gamma(Image* dst, const Image* src,
                                           void* settings) RAV_EXPORT_PLAIN;

/** Brightens the luma where its surroundings are above mid-grey, and darkens it where they are
 *  below. RAV_INVALID_ARGUMENT for a `contrastSize` of 0, or a setting out of its range. */
RavStatus ravlen_Quietframe5Internal_contrast(Image* dst, const Image* src,
                                              void* settings) RAV_EXPORT_PLAIN;

/** One pass: replaces the chroma of `image` by what a local linear model, fitted to a reduced copy
 *  of `guide`, predicts from luma and chroma. `guide` may be `image`. `reference` is NULL, or a
 *  UINT8 image that scales the regularisation from place to place, 32 standing for 1.
 *  RAV_INVALID_ARGUMENT for a scale below 2, or one that leaves less than 2 x 2 pixels. */
RavStatus ravlen_Quietframe5Internal_weakUvNr(Qframe5* engine, Image* image, const Image* guide,
                                              const Image* reference,
                                              const WeakUvNrSettings* settings) RAV_EXPORT_PLAIN;

RAV_END_DECLS

#endif
