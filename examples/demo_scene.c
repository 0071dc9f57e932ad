#include "demo_scene.h"

#include <math.h>
#include <stdlib.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

typedef struct Colour {
  double y, u, v; /* chroma around 0 */
} Colour;

/* From 0 to 1, the same for the same arguments. */
static double hash(int a, int b) {
  uint32_t bits = (uint32_t)a * 0x9E3779B1u ^ (uint32_t)b * 0x85EBCA77u;
  bits = (bits ^ bits >> 15) * 0x2C1B3C6Du;
  bits = (bits ^ bits >> 12) * 0x297A2D39u;
  return (bits ^ bits >> 15) / 4294967296.0;
}

static Colour colourAt(double x, double y, int shot) {
  const double dx = x - (900 + 45 * shot), dy = y - 640;
  if (dx * dx + dy * dy < 60 * 60) {
    return sin(9 * dx / sqrt(3700 - dy * dy)) > 0 ? (Colour){110, -25, 75} : (Colour){205, -45, 20};
  }
  for (int row = 3; row >= 0; --row) { /* of houses, the nearest first */
    const int width = 90 + 40 * row, house = (int)((x + 500) / width);
    const double down = y - (560 + 170 * row + 200 * hash(house, row)),
                 across = fmod(x + 500, width);
    if (down < 0 || across < 8) continue;
    const double pane = 14 + 4 * row,
                 light = hash(house * 99 + (int)(across / pane), row * 99 + (int)(down / pane));
    const int window = fmod(across, pane) > 0.45 * pane && fmod(down, pane) > 0.4 * pane;
    if (window) return light > 0.6 ? (Colour){90 + 110 * light, -30, 18} : (Colour){28, 6, -3};
    return (Colour){78 - 10 * row + 16 * hash(row, house), 10 - 16 * hash(house, 7),
                    8 * hash(house, 9)};
  }
  const double glow = fmax(y - 300, 0) / 600;
  return (Colour){90 + 50 * glow, 28 - 45 * glow, -12 + 36 * glow};
}

static uint8_t toByte(double value) { return (uint8_t)fmin(fmax(value + 0.5, 0), 255); }

/* Roughly normal, with a deviation of 8. */
static double noiseAt(int index, int shot) {
  return 16 * (hash(index, 3 * shot) + hash(index, 3 * shot + 1) + hash(index, 3 * shot + 2) - 1.5);
}

/* `noise` is 1 for a photograph, 0 for the scene as it is. */
static void drawScene(uint8_t* frame, int shot, double noise) {
  const double shiftX = 14 * hash(shot, 1) - 7, shiftY = 14 * hash(shot, 2) - 7;
  const double roll = 0.004 * hash(shot, 3) - 0.002;
  for (int y = 0; y < kSceneHeight; ++y) {
    for (int x = 0; x < kSceneWidth; ++x) {
      Colour sum = {0, 0, 0}; /* of four rays, for the softness of a lens */
      for (int ray = 0; ray < 4; ++ray) {
        const double rayX = x + 0.4 * ray, rayY = y + 0.4 * ((2 * ray + ray / 2 + 1) % 4);
        const Colour c = colourAt(rayX + shiftX - roll * y, rayY + shiftY + roll * x, shot);
        sum = (Colour){sum.y + c.y, sum.u + c.u, sum.v + c.v};
      }
      const int luma = y * kSceneWidth + x, chroma = (kSceneHeight + y / 2) * kSceneWidth + x;
      frame[luma] = toByte(sum.y / 4 + noise * noiseAt(luma, shot));
      if (y % 2 == 0) {
        frame[chroma] = toByte(128 + (x % 2 ? sum.v : sum.u) / 4 + noise * noiseAt(chroma, shot));
      }
    }
  }
}

void photographScene(uint8_t* frame, int shot) { drawScene(frame, shot, 1); }

void drawCleanScene(uint8_t* frame, int shot) { drawScene(frame, shot, 0); }

int closestShot(uint8_t* const* frames, const uint8_t* merged) {
  long distances[kSceneFrames] = {0};
  int closest = 0;
  for (int shot = 0; shot < kSceneFrames; ++shot) {
    for (int i = 0; i < kSceneWidth * kSceneHeight; ++i) {
      distances[shot] += abs(frames[shot][i] - merged[i]);
    }
    if (distances[shot] < distances[closest]) closest = shot;
  }
  return closest;
}

double lumaErrorOf(const uint8_t* frame, const uint8_t* clean) {
  double squares = 0;
  for (int i = 0; i < kSceneWidth * kSceneHeight; ++i) {
    squares += (frame[i] - clean[i]) * (frame[i] - clean[i]);
  }
  return sqrt(squares / (kSceneWidth * kSceneHeight));
}

int writeComparison(void (*write)(void* context, void* bytes, int size), void* context,
                    const uint8_t* before, const uint8_t* after) {
  enum { kLeft = 780, kTop = 520, kWidth = 480, kHeight = 380 };
  static uint8_t rgb[kHeight][2][kWidth][3];
  for (int i = 0; i < 2 * kWidth * kHeight; ++i) {
    const int row = i / (2 * kWidth), side = i / kWidth % 2, column = i % kWidth;
    const uint8_t* frame = side ? after : before;
    const int x = kLeft + column, y = kTop + row;
    const uint8_t* pair = frame + (kSceneHeight + y / 2) * kSceneWidth + x / 2 * 2;
    const double luma = frame[y * kSceneWidth + x], u = pair[0] - 128, v = pair[1] - 128;
    rgb[row][side][column][0] = toByte(luma + 1.402 * v);
    rgb[row][side][column][1] = toByte(luma - 0.344 * u - 0.714 * v);
    rgb[row][side][column][2] = toByte(luma + 1.772 * u);
  }
  return stbi_write_png_to_func(write, context, 2 * kWidth, kHeight, 3, rgb, 0);
}
