/* A made-up burst for the example: a town at dusk, with a balloon that drifts across it. */
#ifndef DEMO_SCENE_H
#define DEMO_SCENE_H

#include <stdint.h>

enum { kSceneWidth = 2048, kSceneHeight = 1536, kSceneFrames = 6 };

/* Fills an NV12 frame with shot number `shot`, each with its own shake and noise. */
void photographScene(uint8_t* frame, int shot);

/* The frame that `merged` resembles most, which is the one whose view it shows. */
const uint8_t* closestFrame(uint8_t* const* frames, const uint8_t* merged);

/* The deviation of the luma in a plain part of the sky. */
double noiseOf(const uint8_t* frame);

/* Encodes a detail of both frames side by side as a PNG, and hands its bytes to `write` (in one
 * call or in several); 0 when it cannot be encoded. */
int writeComparison(void (*write)(void* context, void* bytes, int size), void* context,
                    const uint8_t* before, const uint8_t* after);

#endif
