/* Runs the README's merge, as a user would copy it, on a burst in ffmpeg's raw NV12 layout.
 *
 *   readme_burst WIDTH HEIGHT FOLDER   writes FOLDER/frame0.nv12 to frame2.nv12, and their merge
 *                                      by the README's functions as FOLDER/merged.nv12
 *
 * Each frame lies in a buffer of exactly a file's size, so that under valgrind rows taken at a
 * longer pitch run past it. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "readme.c"

enum { kFrames = 3 };

/* Fine detail, edges and a coloured gradient, moved by (i, -i) pixels in frame i, with a little
 * noise, so that the frames must be aligned and weighed before they are merged. */
static uint8_t sceneSample(int frame, int plane, int x, int y) {
  static uint32_t noise = 1;
  noise = noise * 1664525u + 1013904223u;
  const double grain = (double)(noise >> 24) / 64.0 - 2.0;
  const double u = x + frame * (plane ? 0.5 : 1.0), v = y - frame * (plane ? 0.5 : 1.0);
  double value;
  if (plane == 0) {
    value = 128.0 + 50.0 * sin(u * 0.21) * cos(v * 0.13) + ((int)(u / 37) + (int)(v / 29)) % 2 * 40;
  } else {
    value = plane == 1 ? 96.0 + u * 0.2 : 160.0 - v * 0.2;
  }
  value += grain;
  return (uint8_t)(value < 0 ? 0 : value > 255 ? 255 : value);
}

static void writeFile(const char* path, const uint8_t* bytes, size_t size) {
  FILE* file = fopen(path, "wb");
  if (!file || fwrite(bytes, 1, size, file) != size || fclose(file) != 0) {
    fprintf(stderr, "readme_burst: cannot write %s\n", path);
    exit(EXIT_FAILURE);
  }
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fputs("usage: readme_burst WIDTH HEIGHT FOLDER\n", stderr);
    return 2;
  }
  const int width = atoi(argv[1]), height = atoi(argv[2]);
  const int pairs = (width + 1) / 2, chromaRows = (height + 1) / 2;
  const size_t bytes = (size_t)width * height + (size_t)2 * pairs * chromaRows;
  char path[4096];

  ImageDataEx frames[kFrames];
  for (int i = 0; i < kFrames; ++i) {
    uint8_t* frame = malloc(bytes);
    if (!frame) return EXIT_FAILURE;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) frame[(size_t)y * width + x] = sceneSample(i, 0, x, y);
    }
    uint8_t* chroma = frame + (size_t)width * height;
    for (int y = 0; y < chromaRows; ++y) {
      for (int x = 0; x < 2 * pairs; ++x) {
        chroma[(size_t)y * 2 * pairs + x] = sceneSample(i, 1 + x % 2, x / 2, y);
      }
    }
    snprintf(path, sizeof path, "%s/frame%d.nv12", argv[3], i);
    writeFile(path, frame, bytes);
    frames[i] = describe(frame, width, height);
  }

  uint8_t* merged = malloc(bytes);
  if (!merged) return EXIT_FAILURE;
  const ImageDataEx output = describe(merged, width, height);
  const RavStatus status = merge(&output, frames, kFrames);
  if (status != RAV_OK) {
    fprintf(stderr, "readme_burst: the merge failed with 0x%08X\n", (unsigned)status);
    return EXIT_FAILURE;
  }
  snprintf(path, sizeof path, "%s/merged.nv12", argv[3]);
  writeFile(path, merged, bytes);
  return EXIT_SUCCESS;
}
