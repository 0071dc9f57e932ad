#define _GNU_SOURCE /* for sched_getaffinity */
#include "demo_scene.h"

#include <math.h>
#include <pthread.h>
#include <sched.h>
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

/* Four rows of houses, 90 + 40 * row wide, with windows of 14 + 4 * row; the nearest is row 3. */
enum { kHouseRows = 4, kHousesInRow = 40 };

typedef struct House {
  double top; /* of its wall */
  Colour wall;
} House;

static House houseAt(int row, int house) {
  return (House){
      560 + 170 * row + 200 * hash(house, row),
      {78 - 10 * row + 16 * hash(row, house), 10 - 16 * hash(house, 7), 8 * hash(house, 9)}};
}

/* The houses that the scene shows, drawn once for every ray that meets them. */
typedef struct Street {
  House houses[kHouseRows][kHousesInRow];
} Street;

static void buildStreet(Street* street) {
  for (int row = 0; row < kHouseRows; ++row) {
    for (int house = 0; house < kHousesInRow; ++house) {
      street->houses[row][house] = houseAt(row, house);
    }
  }
}

typedef struct Division {
  int quotient;
  double remainder;
  int exact; /* found without the division, and so a step of a monotonic remainder */
} Division;

/* (int)(a / divisor) and fmod(a, divisor), for a >= 0 and a whole divisor, without a division.
 * quotient * divisor is a whole number, so a less it is exact; where that lies from 0 to just below
 * the divisor, the quotient is the one that the division would round to. Otherwise, as near a
 * multiple of the divisor, the division itself decides. */
static Division divide(double a, double divisor, double inverse) {
  const int quotient = (int)(a * inverse);
  const double remainder = a - quotient * divisor;
  if (remainder >= 0 && remainder < divisor - 1e-6) return (Division){quotient, remainder, 1};
  return (Division){(int)(a / divisor), fmod(a, divisor), 0};
}

static const double kInverseWidths[kHouseRows] = {1.0 / 90, 1.0 / 130, 1.0 / 170, 1.0 / 210};
static const double kInversePanes[kHouseRows] = {1.0 / 14, 1.0 / 18, 1.0 / 22, 1.0 / 26};

static Colour skyAt(double y) {
  const double glow = (y > 300 ? y - 300 : 0) / 600;
  return (Colour){90 + 50 * glow, 28 - 45 * glow, -12 + 36 * glow};
}

static Colour windowAt(int row, int house, int column, int storey) {
  const double light = hash(house * 99 + column, row * 99 + storey);
  return light > 0.6 ? (Colour){90 + 110 * light, -30, 18} : (Colour){28, 6, -3};
}

/* The house from the street, or, beyond it, drawn into `far`. */
static const House* houseOf(const Street* street, int row, int house, House* far) {
  if (house >= 0 && house < kHousesInRow) return &street->houses[row][house];
  *far = houseAt(row, house);
  return far;
}

/* `nearBalloon` is 0 where y lies too far from the balloon for it to be met. */
static Colour colourAt(const Street* street, double x, double y, int shot, int nearBalloon) {
  const double dx = x - (900 + 45 * shot), dy = y - 640;
  if (nearBalloon && dx * dx + dy * dy < 60 * 60) {
    return sin(9 * dx / sqrt(3700 - dy * dy)) > 0 ? (Colour){110, -25, 75} : (Colour){205, -45, 20};
  }
  for (int row = 3; row >= 0; --row) { /* the nearest first */
    if (y < 560 + 170 * row) continue; /* above every house of the row */
    const Division along = divide(x + 500, 90 + 40 * row, kInverseWidths[row]);
    House far;
    const House* house = houseOf(street, row, along.quotient, &far);
    const double down = y - house->top, across = along.remainder;
    if (down < 0 || across < 8) continue;
    const double pane = 14 + 4 * row;
    const Division column = divide(across, pane, kInversePanes[row]);
    const Division storey = divide(down, pane, kInversePanes[row]);
    if (column.remainder > 0.45 * pane && storey.remainder > 0.4 * pane) {
      return windowAt(row, along.quotient, column.quotient, storey.quotient);
    }
    return house->wall;
  }
  return skyAt(y);
}

typedef enum Patch { kUncertain, kOneColour, kSky } Patch;

/* What every point from (left, top) to (right, bottom) shows, away from the balloon: one colour,
 * the sky, or either. Each test of colourAt is monotonic in x and in y, provided that the house and
 * the window stay the same, so where both corners pass it or fail it, so does every point between.
 */
static Patch patchOf(const Street* street, double left, double top, double right, double bottom,
                     Colour* colour) {
  for (int row = 3; row >= 0; --row) {
    if (bottom < 560 + 170 * row) continue;
    if (top < 560 + 170 * row) return kUncertain;
    const Division first = divide(left + 500, 90 + 40 * row, kInverseWidths[row]);
    const Division last = divide(right + 500, 90 + 40 * row, kInverseWidths[row]);
    if (!first.exact || !last.exact || first.quotient != last.quotient) return kUncertain;
    House far;
    const House* house = houseOf(street, row, first.quotient, &far);
    if (bottom - house->top < 0 || last.remainder < 8) continue;
    if (top - house->top < 0 || first.remainder < 8) return kUncertain;
    const double pane = 14 + 4 * row;
    const Division firstColumn = divide(first.remainder, pane, kInversePanes[row]);
    const Division lastColumn = divide(last.remainder, pane, kInversePanes[row]);
    const Division firstStorey = divide(top - house->top, pane, kInversePanes[row]);
    const Division lastStorey = divide(bottom - house->top, pane, kInversePanes[row]);
    if (!firstColumn.exact || !lastColumn.exact || !firstStorey.exact || !lastStorey.exact ||
        firstColumn.quotient != lastColumn.quotient ||
        firstStorey.quotient != lastStorey.quotient) {
      return kUncertain;
    }
    if (firstColumn.remainder > 0.45 * pane && firstStorey.remainder > 0.4 * pane) {
      *colour = windowAt(row, first.quotient, firstColumn.quotient, firstStorey.quotient);
      return kOneColour;
    }
    if (lastColumn.remainder > 0.45 * pane && lastStorey.remainder > 0.4 * pane) return kUncertain;
    *colour = house->wall;
    return kOneColour;
  }
  return kSky;
}

static uint8_t toByte(double value) {
  const double rounded = value + 0.5;
  return rounded <= 0 ? 0 : rounded >= 255 ? 255 : (uint8_t)rounded;
}

/* Roughly normal, with a deviation of 8. */
static double noiseAt(int index, int shot) {
  return 16 * (hash(index, 3 * shot) + hash(index, 3 * shot + 1) + hash(index, 3 * shot + 2) - 1.5);
}

/* Four rays a pixel, for the softness of a lens: their offsets across and down. */
static const double kRayX[4] = {0.4 * 0, 0.4 * 1, 0.4 * 2, 0.4 * 3};
static const double kRayY[4] = {0.4 * 1, 0.4 * 3, 0.4 * 2, 0.4 * 0};

typedef struct Drawing {
  uint8_t* frame;
  int shot;
  int noisy; /* a photograph, or the scene as it is */
  int firstRow, rowStep;
  const Street* street;
} Drawing;

static void drawRow(const Drawing* drawing, int y) {
  const int shot = drawing->shot;
  const double shiftX = 14 * hash(shot, 1) - 7, shiftY = 14 * hash(shot, 2) - 7;
  const double roll = 0.004 * hash(shot, 3) - 0.002, rollY = roll * y;
  double rayY[4];
  int nearBalloon = 0; /* a roll moves a ray less than 5 pixels up or down */
  for (int ray = 0; ray < 4; ++ray) {
    rayY[ray] = y + kRayY[ray] + shiftY;
    nearBalloon |= fabs(rayY[ray] - 640) < 66;
  }
  uint8_t* const frame = drawing->frame;
  for (int x = 0; x < kSceneWidth; ++x) {
    const double rollX = roll * x;
    double across[4], down[4];
    for (int ray = 0; ray < 4; ++ray) {
      across[ray] = x + kRayX[ray] + shiftX - rollY;
      down[ray] = rayY[ray] + rollX;
    }
    /* Mostly the rays lie in one patch, which the corners of their box tell. */
    Colour patch;
    const Patch kind =
        nearBalloon ? kUncertain
                    : patchOf(drawing->street, across[0], down[3], across[3], down[1], &patch);
    Colour sum = {0, 0, 0};
    for (int ray = 0; ray < 4; ++ray) {
      const Colour c = kind == kOneColour ? patch
                       : kind == kSky
                           ? skyAt(down[ray])
                           : colourAt(drawing->street, across[ray], down[ray], shot, nearBalloon);
      sum = (Colour){sum.y + c.y, sum.u + c.u, sum.v + c.v};
    }
    const int luma = y * kSceneWidth + x, chroma = (kSceneHeight + y / 2) * kSceneWidth + x;
    frame[luma] = toByte(sum.y / 4 + (drawing->noisy ? noiseAt(luma, shot) : 0));
    if (y % 2 == 0) {
      frame[chroma] =
          toByte(128 + (x % 2 ? sum.v : sum.u) / 4 + (drawing->noisy ? noiseAt(chroma, shot) : 0));
    }
  }
}

static void* drawRows(void* drawing) {
  const Drawing* rows = drawing;
  for (int y = rows->firstRow; y < kSceneHeight; y += rows->rowStep) drawRow(rows, y);
  return NULL;
}

/* A thread for each processor that the host may run on. Each row is drawn alone, so the bytes are
 * the same on any number of threads. The calling thread draws the rows of those that cannot be
 * started. */
static void drawScene(uint8_t* frame, int shot, int noisy) {
  enum { kMostThreads = 16 };
  cpu_set_t processors;
  const int count =
      sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 1;
  const int threads = count < 1 ? 1 : count > kMostThreads ? kMostThreads : count;
  Street street;
  buildStreet(&street);
  Drawing drawings[kMostThreads];
  pthread_t workers[kMostThreads];
  int started[kMostThreads] = {0};
  for (int i = 0; i < threads; ++i) {
    drawings[i] = (Drawing){frame, shot, noisy, i, threads, &street};
    started[i] = i > 0 && pthread_create(&workers[i], NULL, drawRows, &drawings[i]) == 0;
  }
  for (int i = 0; i < threads; ++i) {
    if (!started[i]) drawRows(&drawings[i]);
  }
  for (int i = 1; i < threads; ++i) {
    if (started[i]) pthread_join(workers[i], NULL);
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

/* A pixel of an NV12 frame of `width` x `height`, laid out as merge_burst reads frames, as RGB:
 * full-range BT.601. */
static void toRgb(uint8_t rgb[3], const uint8_t* frame, int width, int height, int x, int y) {
  const uint8_t* pair =
      frame + (size_t)width * height + (size_t)(y / 2) * ((width + 1) / 2 * 2) + x / 2 * 2;
  const double luma = frame[(size_t)y * width + x], u = pair[0] - 128, v = pair[1] - 128;
  rgb[0] = toByte(luma + 1.402 * v);
  rgb[1] = toByte(luma - 0.344 * u - 0.714 * v);
  rgb[2] = toByte(luma + 1.772 * u);
}

int writeComparison(void (*write)(void* context, void* bytes, int size), void* context,
                    const uint8_t* before, const uint8_t* after) {
  enum { kLeft = 780, kTop = 520, kWidth = 480, kHeight = 380 };
  static uint8_t rgb[kHeight][2][kWidth][3];
  for (int i = 0; i < 2 * kWidth * kHeight; ++i) {
    const int row = i / (2 * kWidth), side = i / kWidth % 2, column = i % kWidth;
    toRgb(rgb[row][side][column], side ? after : before, kSceneWidth, kSceneHeight, kLeft + column,
          kTop + row);
  }
  return stbi_write_png_to_func(write, context, 2 * kWidth, kHeight, 3, rgb, 0);
}

int writeFramePicture(void (*write)(void* context, void* bytes, int size), void* context,
                      const uint8_t* frame, int width, int height) {
  uint8_t* rgb = malloc((size_t)width * height * 3);
  if (!rgb) return 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      toRgb(rgb + ((size_t)y * width + x) * 3, frame, width, height, x, y);
  }
  const int written = stbi_write_png_to_func(write, context, width, height, 3, rgb, 0);
  free(rgb);
  return written;
}
