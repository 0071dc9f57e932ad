/* Bursts of made-up scenes with a known noise, and how far a merge of one lies from its scene.
 *
 *   noisy_burst make WIDTH HEIGHT SCENE SIGMA FOLDER
 *       writes six frames of scene 0, 1 or 2 as raw NV12: FOLDER/noisy0.nv12 to noisy5.nv12 with
 *       Gaussian noise of deviation SIGMA (in 8-bit steps) and FOLDER/clean0.nv12 to clean5.nv12,
 *       the same views without it
 *   noisy_burst measure WIDTH HEIGHT FOLDER
 *       compares FOLDER/merged.nv12, the merge of the noisy frames, and FOLDER/merged-clean.nv12,
 *       that of the clean ones by the same settings, with the clean frame whose view they show
 *   noisy_burst pair WIDTH HEIGHT SCENE DX DY FOLDER
 *       writes two noiseless frames, FOLDER/clean0.nv12 and clean1.nv12, the second moved by
 *       (DX, DY) whole pixels; SCENE is 0, 1 or 2, or blocksN for unblurred blocks of N pixels
 *   noisy_burst compare WIDTH HEIGHT FOLDER
 *       compares FOLDER/merged.nv12, their merge, with the nearer of the two, 48 pixels away from
 *       the borders: "error" as "merged" below, and "detail"
 *
 * The scenes are none of the example's: shapes on tiles, print and bars, foliage under a sky. Each
 * is drawn with four rays a pixel and blurred a little, as soft as a lens leaves it, and each frame
 * of a burst is shaken by up to 6 pixels and 0.15 degrees. Frame 2 is the sharpest, the others a
 * little softer, as hand shake leaves them, so that both merges take the same frame as their base.
 *
 * measure prints one line of figures, each a root mean square over the whole luma plane:
 *   frame   one noisy frame against its clean view (about SIGMA)
 *   merged  the merge of the noisy frames against the clean view of its base
 *   own     the merge of the noisy frames against that of the clean ones: the noise that the merge
 *           leaves, without what it does to the scene
 *   detail  how much of the base frame's fine detail the merge of the noisy frames carries: its
 *           fine detail (the picture less a Gaussian blur of deviation 1.5 pixels) projected on
 * that of the clean base frame, in shares of the latter, so that noise, which is uncorrelated with
 * the scene, adds nothing; 1 keeps the base frame's detail, above 1 sharpens it
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kFrames = 6, kSharpest = 2 };

typedef struct Colour {
  double y, u, v; /* chroma around 0 */
} Colour;

/* From 0 to 1, the same for the same arguments. */
static double hash(int a, int b, int c) {
  uint32_t bits = (uint32_t)a * 0x9E3779B1u ^ (uint32_t)b * 0x85EBCA77u ^ (uint32_t)c * 0xC2B2AE3Du;
  bits = (bits ^ bits >> 15) * 0x2C1B3C6Du;
  bits = (bits ^ bits >> 12) * 0x297A2D39u;
  return (bits ^ bits >> 15) / 4294967296.0;
}

/* Smooth noise from 0 to 1 with features of about `period` pixels. */
static double valueNoise(double x, double y, double period, int seed) {
  const double u = x / period, v = y / period;
  const int i = (int)floor(u), j = (int)floor(v);
  double fu = u - i, fv = v - j;
  fu = fu * fu * (3 - 2 * fu);
  fv = fv * fv * (3 - 2 * fv);
  const double top = hash(i, j, seed) + fu * (hash(i + 1, j, seed) - hash(i, j, seed));
  const double bottom =
      hash(i, j + 1, seed) + fu * (hash(i + 1, j + 1, seed) - hash(i, j + 1, seed));
  return top + fv * (bottom - top);
}

/* Tiles of 40 pixels, each with a disc or a square of its own colour. */
static Colour shapes(double x, double y) {
  const int i = (int)floor(x / 40), j = (int)floor(y / 40);
  const double across = x - 40 * i, down = y - 40 * j;
  const double cx = 12 + 16 * hash(i, j, 1), cy = 12 + 16 * hash(i, j, 2);
  const double size = 3 + 9 * hash(i, j, 3);
  const int inside = hash(i, j, 4) < 0.5
                         ? (across - cx) * (across - cx) + (down - cy) * (down - cy) < size * size
                         : fabs(across - cx) < size && fabs(down - cy) < size;
  const int k = inside ? 5 : 8;
  return (Colour){40 + 170 * hash(i, j, k), 60 * hash(i, j, k + 1) - 30,
                  60 * hash(i, j, k + 2) - 30};
}

/* Lines of small glyphs, strokes of a pixel, and gratings of 3 to 10 pixels a period. */
static Colour print(double x, double y) {
  const Colour paper = {205, 2, 4}, ink = {35, 8, -6};
  const int band = (int)floor(y / 120);
  const double within = y - 120 * band;
  if (within >= 90) { /* a grating, its period and direction changing every 160 pixels */
    const int block = (int)floor(x / 160);
    const double period = 3 + (int)(8 * hash(block, band, 1));
    const double along = hash(block, band, 2) < 0.5 ? x : within;
    return fmod(along, period) < period / 2 ? ink : paper;
  }
  /* A glyph is 5 x 7 units of one pixel in a cell of 7 x 10; a line is 10 pixels high. */
  const int column = (int)floor(x / 7), line = (int)floor(within / 10);
  const int ux = (int)floor(x - 7 * column), uy = (int)floor(within - 10 * line);
  if (ux >= 5 || uy >= 7 || hash(column / 9, line, band) < 0.15) return paper; /* spaces */
  return hash(column * 5 + ux, line * 7 + uy, band) < 0.45 ? ink : paper;
}

/* Foliage of several scales in its lower two thirds, under a smooth sky. */
static Colour foliage(double x, double y) {
  const double horizon = 320 + 60 * valueNoise(x, 0, 150, 9);
  if (y < horizon) return (Colour){170 + 40 * y / 960, 30 - 20 * y / 960, -20};
  double luma = 0, amplitude = 48;
  for (double period = 48; period >= 2.9; period /= 2, amplitude *= 0.62) {
    luma += amplitude * (valueNoise(x, y, period, (int)period) - 0.5);
  }
  const double leaf = valueNoise(x, y, 30, 77);
  return (Colour){95 + luma, -20 + 25 * leaf, -15 + 20 * leaf};
}

/* Blocks of `size` pixels of random greys, meeting on whole pixels. */
static Colour blocks(int size, double x, double y) {
  return (Colour){30 + 190 * hash((int)floor(x / size), (int)floor(y / size), 5), 0, 0};
}

/* Scenes 0 to 2 as above; a negative scene is blocks of -scene pixels. */
static Colour sceneAt(int scene, double x, double y) {
  if (scene < 0) return blocks(-scene, x, y);
  return scene == 0 ? shapes(x, y) : scene == 1 ? print(x, y) : foliage(x, y);
}

/* Blurs a plane in place by a Gaussian of deviation `sigma`, clamping at the edges. */
static void blur(double* plane, int width, int height, double sigma) {
  enum { kReach = 3 };
  double weights[2 * kReach + 1], total = 0;
  for (int k = -kReach; k <= kReach; ++k)
    total += weights[k + kReach] = exp(-k * k / (2 * sigma * sigma));
  double* copy = malloc(sizeof *copy * width * height);
  for (int pass = 0; pass < 2; ++pass) {
    memcpy(copy, plane, sizeof *copy * width * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        double sum = 0;
        for (int k = -kReach; k <= kReach; ++k) {
          int at = (pass ? y : x) + k;
          const int end = pass ? height : width;
          at = at < 0 ? 0 : at >= end ? end - 1 : at;
          sum += weights[k + kReach] * copy[pass ? at * width + x : y * width + at];
        }
        plane[y * width + x] = sum / total;
      }
    }
  }
  free(copy);
}

static uint8_t toByte(double value) { return (uint8_t)fmin(fmax(value + 0.5, 0), 255); }

/* Roughly Gaussian of deviation 1: Box and Muller's transform of a small generator's numbers. */
static double gaussian(uint64_t* state) {
  double u[2];
  for (int i = 0; i < 2; ++i) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15u);
    z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9u;
    z = (z ^ z >> 27) * 0x94D049BB133111EBu;
    u[i] = ((z ^ z >> 31) >> 11) * 0x1.0p-53;
  }
  return sqrt(-2 * log(1 - u[0])) * cos(6.283185307179586 * u[1]);
}

static size_t frameBytes(int width, int height) {
  return (size_t)width * height + (size_t)(width + 1) / 2 * 2 * ((height + 1) / 2);
}

static void writeFile(const char* path, const uint8_t* bytes, size_t size) {
  FILE* file = fopen(path, "wb");
  if (!file || fwrite(bytes, 1, size, file) != size || fclose(file) != 0) {
    fprintf(stderr, "noisy_burst: cannot write %s\n", path);
    exit(EXIT_FAILURE);
  }
}

static uint8_t* readFile(const char* path, size_t size) {
  FILE* file = fopen(path, "rb");
  uint8_t* bytes = malloc(size);
  if (!file || !bytes || fread(bytes, 1, size, file) != size) {
    fprintf(stderr, "noisy_burst: cannot read %s\n", path);
    exit(EXIT_FAILURE);
  }
  fclose(file);
  return bytes;
}

/* Where a shot looks, in pixels and radians about the middle, and the deviation of its blur. */
typedef struct View {
  double shiftX, shiftY, roll, blur;
} View;

/* Writes the clean and the noisy view of one shot. */
static void makeFrame(int width, int height, int scene, double sigma, int shot, View view,
                      const char* folder) {
  const double shiftX = view.shiftX, shiftY = view.shiftY, roll = view.roll;
  const size_t count = (size_t)width * height;
  double* planes = malloc(sizeof *planes * 3 * count);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Colour sum = {0, 0, 0};
      for (int ray = 0; ray < 4; ++ray) { /* a rotated grid of four */
        const double rx = x + 0.125 + 0.25 * ray, ry = y + 0.125 + 0.25 * ((2 * ray + 1) % 4);
        const double dx = rx - width / 2.0, dy = ry - height / 2.0;
        const Colour c = sceneAt(scene, width / 2.0 + dx - roll * dy + shiftX,
                                 height / 2.0 + dy + roll * dx + shiftY);
        sum = (Colour){sum.y + c.y / 4, sum.u + c.u / 4, sum.v + c.v / 4};
      }
      const size_t at = (size_t)y * width + x;
      planes[at] = sum.y, planes[count + at] = sum.u, planes[2 * count + at] = sum.v;
    }
  }
  for (int plane = 0; view.blur > 0 && plane < 3; ++plane) {
    blur(planes + plane * count, width, height, view.blur);
  }

  const size_t bytes = frameBytes(width, height);
  const int pairs = (width + 1) / 2;
  uint8_t* clean = malloc(bytes);
  uint8_t* noisy = malloc(bytes);
  uint64_t state = (uint64_t)(scene * 1000 + shot) * 7919 + (uint64_t)(sigma * 100);
  for (size_t i = 0; i < count; ++i) {
    clean[i] = toByte(planes[i]);
    noisy[i] = toByte(planes[i] + sigma * gaussian(&state));
  }
  for (int y = 0; y < (height + 1) / 2; ++y) {
    for (int x = 0; x < 2 * pairs; ++x) {
      const int px = x / 2 * 2, py = 2 * y, plane = 1 + x % 2;
      double sum = 0;
      int samples = 0;
      for (int k = 0; k < 4; ++k) {
        const int sx = px + k % 2, sy = py + k / 2;
        if (sx < width && sy < height)
          sum += planes[plane * count + (size_t)sy * width + sx], ++samples;
      }
      const size_t at = count + (size_t)y * 2 * pairs + x;
      clean[at] = toByte(128 + sum / samples);
      noisy[at] = toByte(128 + sum / samples + sigma * gaussian(&state));
    }
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/clean%d.nv12", folder, shot);
  writeFile(path, clean, bytes);
  snprintf(path, sizeof path, "%s/noisy%d.nv12", folder, shot);
  writeFile(path, noisy, bytes);
  free(planes), free(clean), free(noisy);
}

static double lumaError(const uint8_t* a, const uint8_t* b, size_t count) {
  double squares = 0;
  for (size_t i = 0; i < count; ++i) squares += (double)(a[i] - b[i]) * (a[i] - b[i]);
  return sqrt(squares / count);
}

/* The picture less its Gaussian blur of deviation 1.5. */
static double* fineDetail(const uint8_t* luma, int width, int height) {
  const size_t count = (size_t)width * height;
  double* smooth = malloc(sizeof *smooth * count);
  double* detail = malloc(sizeof *detail * count);
  for (size_t i = 0; i < count; ++i) smooth[i] = luma[i];
  blur(smooth, width, height, 1.5);
  for (size_t i = 0; i < count; ++i) detail[i] = luma[i] - smooth[i];
  free(smooth);
  return detail;
}

/* The fine detail of `merged` projected on that of `base`, in shares of the latter, within `border`
 * pixels of the edges left out. */
static double detailShare(const uint8_t* merged, const uint8_t* base, int width, int height,
                          int border) {
  double* reference = fineDetail(base, width, height);
  double* found = fineDetail(merged, width, height);
  double along = 0, energy = 0;
  for (int y = border; y < height - border; ++y) {
    for (int x = border; x < width - border; ++x) {
      const size_t i = (size_t)y * width + x;
      along += found[i] * reference[i], energy += reference[i] * reference[i];
    }
  }
  free(reference), free(found);
  return along / energy;
}

static int measure(int width, int height, const char* folder) {
  const size_t bytes = frameBytes(width, height), count = (size_t)width * height;
  char path[4096];
  uint8_t *clean[kFrames], *noisy[kFrames];
  for (int shot = 0; shot < kFrames; ++shot) {
    snprintf(path, sizeof path, "%s/clean%d.nv12", folder, shot);
    clean[shot] = readFile(path, bytes);
    snprintf(path, sizeof path, "%s/noisy%d.nv12", folder, shot);
    noisy[shot] = readFile(path, bytes);
  }
  snprintf(path, sizeof path, "%s/merged.nv12", folder);
  uint8_t* merged = readFile(path, bytes);
  snprintf(path, sizeof path, "%s/merged-clean.nv12", folder);
  uint8_t* mergedClean = readFile(path, bytes);

  /* The base is the frame whose view the merges show: the nearest to each. */
  int base = 0, noisyBase = 0;
  for (int shot = 1; shot < kFrames; ++shot) {
    if (lumaError(clean[shot], mergedClean, count) < lumaError(clean[base], mergedClean, count))
      base = shot;
    if (lumaError(clean[shot], merged, count) < lumaError(clean[noisyBase], merged, count))
      noisyBase = shot;
  }
  if (base != noisyBase) {
    fprintf(stderr, "noisy_burst: the merges show different views, of frames %d and %d\n", base,
            noisyBase);
    return EXIT_FAILURE;
  }
  printf("base %d frame %.2f merged %.2f own %.2f detail %.2f\n", base,
         lumaError(noisy[base], clean[base], count), lumaError(merged, clean[base], count),
         lumaError(merged, mergedClean, count), detailShare(merged, clean[base], width, height, 0));
  return EXIT_SUCCESS;
}

/* Of a pair, away from the borders that a shift leaves uncovered. */
static int compare(int width, int height, const char* folder) {
  enum { kBorder = 48 };
  const size_t bytes = frameBytes(width, height);
  char path[4096];
  uint8_t* clean[2];
  for (int shot = 0; shot < 2; ++shot) {
    snprintf(path, sizeof path, "%s/clean%d.nv12", folder, shot);
    clean[shot] = readFile(path, bytes);
  }
  snprintf(path, sizeof path, "%s/merged.nv12", folder);
  uint8_t* merged = readFile(path, bytes);
  double squares[2] = {0, 0};
  for (int y = kBorder; y < height - kBorder; ++y) {
    for (int x = kBorder; x < width - kBorder; ++x) {
      const size_t i = (size_t)y * width + x;
      for (int shot = 0; shot < 2; ++shot) {
        squares[shot] += (double)(merged[i] - clean[shot][i]) * (merged[i] - clean[shot][i]);
      }
    }
  }
  const int base = squares[1] < squares[0];
  printf("base %d error %.2f detail %.2f\n", base,
         sqrt(squares[base] / ((width - 2 * kBorder) * (height - 2 * kBorder))),
         detailShare(merged, clean[base], width, height, kBorder));
  return EXIT_SUCCESS;
}

/* A scene's number, or blocksN for blocks of N pixels. */
static int readScene(const char* text) {
  int size;
  return sscanf(text, "blocks%d", &size) == 1 ? -size : atoi(text);
}

int main(int argc, char** argv) {
  if (argc == 7 && strcmp(argv[1], "make") == 0) {
    const int scene = atoi(argv[4]);
    for (int shot = 0; shot < kFrames; ++shot) {
      const View view = {12 * hash(scene, shot, 11) - 6, 12 * hash(scene, shot, 12) - 6,
                         0.005 * hash(scene, shot, 13) - 0.0025, shot == kSharpest ? 0.6 : 0.75};
      makeFrame(atoi(argv[2]), atoi(argv[3]), scene, atof(argv[5]), shot, view, argv[6]);
    }
    return EXIT_SUCCESS;
  }
  if (argc == 8 && strcmp(argv[1], "pair") == 0) {
    const int scene = readScene(argv[4]);
    const View views[2] = {{0, 0, 0, scene < 0 ? 0 : 0.6},
                           {atoi(argv[5]), atoi(argv[6]), 0, scene < 0 ? 0 : 0.6}};
    for (int shot = 0; shot < 2; ++shot) {
      makeFrame(atoi(argv[2]), atoi(argv[3]), scene, 0, shot, views[shot], argv[7]);
    }
    return EXIT_SUCCESS;
  }
  if (argc == 5 && strcmp(argv[1], "measure") == 0)
    return measure(atoi(argv[2]), atoi(argv[3]), argv[4]);
  if (argc == 5 && strcmp(argv[1], "compare") == 0)
    return compare(atoi(argv[2]), atoi(argv[3]), argv[4]);
  fputs(
      "usage: noisy_burst make WIDTH HEIGHT SCENE SIGMA FOLDER\n"
      "       noisy_burst measure WIDTH HEIGHT FOLDER\n"
      "       noisy_burst pair WIDTH HEIGHT SCENE DX DY FOLDER\n"
      "       noisy_burst compare WIDTH HEIGHT FOLDER\n",
      stderr);
  return 2;
}
