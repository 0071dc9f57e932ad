/* A made-up burst for the example: a town at dusk, with a balloon that drifts across it; and
 * frames as pictures. */
#ifndef DEMO_SCENE_H
#define DEMO_SCENE_H

#include <stdint.h>

enum { kSceneWidth = 2048, kSceneHeight = 1536, kSceneFrames = 6 };

/* Fills an NV12 frame with shot number `shot`, each with its own shake and noise. */
void photographScene(uint8_t* frame, int shot);

/* The same view as shot number `shot`, without noise. */
void drawCleanScene(uint8_t* frame, int shot);

/* The shot that `merged` resembles most, which is the one whose view it shows. */
int closestShot(uint8_t* const* frames, const uint8_t* merged);

/* The root mean square of the luma's differences from the clean view, over the whole frame: what
 * noise is left, and what the processing has moved beside it. */
double lumaErrorOf(const uint8_t* frame, const uint8_t* clean);

/* Encodes a detail of both frames side by side as a PNG, and hands its bytes to `write` (in one
 * call or in several); 0 when it cannot be encoded. */
int writeComparison(void (*write)(void* context, void* bytes, int size), void* context,
                    const uint8_t* before, const uint8_t* after);

/* Encodes a whole frame of `width` x `height`, laid out as merge_burst reads frames, as an RGB PNG
 * (full-range BT.601, as for the comparison), and hands its bytes to `write`; 0 when it cannot be
 * encoded, as for want of memory. */
int writeFramePicture(void (*write)(void* context, void* bytes, int size), void* context,
                      const uint8_t* frame, int width, int height);

#endif
