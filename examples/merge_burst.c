/* A host of Quietframe. merge() is the part to copy.
 *
 *   merge_burst PICTURE.png                     makes up a burst, and shows it before and after
 *   merge_burst WIDTH HEIGHT OUTPUT FRAME...    merges raw frames (8-bit 4:2:0 semi-planar, "NV12")
 */
#include <quietframe/quietframe.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "demo_scene.h"

static const char kFormat[] = "YUV420_SEMIPLANAR";

/* A frame is its luma rows, then half as many rows of chroma pairs. */
static size_t frameBytes(int width, int height) { return (size_t)width * height * 3 / 2; }

static ImageData describe(uint8_t* frame, int width, int height) {
  const ImageData data = {width, height, {frame, frame + (size_t)width * height, NULL}};
  return data;
}

static RavStatus merge(uint8_t* output, uint8_t* const* frames, int count, int width, int height,
                       int32_t* mergeStatuses) {
  const int32_t size = ravlen_Quietframe5_getBufferSize(width, height, count, kFormat, kFormat);
  void* memory = size > 0 ? malloc(size) : NULL;
  if (!memory) return RAV_OUT_OF_MEMORY;

  Quietframe5Handle handle = NULL;
  const ImageData result = describe(output, width, height);
  RavStatus status = ravlen_Quietframe5_initialize(&handle, memory, size, width, height, count);
  if (!status) status = ravlen_Quietframe5_setInputImageFormat(&handle, kFormat);
  if (!status) status = ravlen_Quietframe5_setOutputImageFormat(&handle, kFormat);
  if (!status) status = ravlen_Quietframe5_setChromaNoiseReductionIteration(&handle, 1);
  if (!status) status = ravlen_Quietframe5_start(&handle, &result, count);
  for (int i = 0; !status && i < count; ++i) {
    const ImageData frame = describe(frames[i], width, height);
    status = ravlen_Quietframe5_addImage(&handle, &frame);
  }
  if (!status) status = ravlen_Quietframe5_getResult(&handle);
  for (int i = 0; !status && i < count; ++i) {
    status = ravlen_Quietframe5_getMergeStatus(&handle, &mergeStatuses[i], i);
  }
  if (handle) status |= ravlen_Quietframe5_finalize(&handle);
  free(memory);
  return status;
}

static void fail(const char* problem, const char* subject) {
  fprintf(stderr, "merge_burst: %s%s\n", problem, subject);
  exit(EXIT_FAILURE);
}

/* Frames live until the program ends. */
static uint8_t* frames[RAV_MAX_IMAGES];
static uint8_t* output;

static uint8_t* newFrame(int width, int height) {
  uint8_t* frame = malloc(frameBytes(width, height));
  if (!frame) fail("out of memory", "");
  return frame;
}

static double milliseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

static void mergeAndReport(int count, int width, int height) {
  static const char* const kVerdicts[] = {"merged", "not aligned", "too blurred", "", "untouched"};
  int32_t statuses[RAV_MAX_IMAGES];
  output = newFrame(width, height);
  const double start = milliseconds();
  const RavStatus status = merge(output, frames, count, width, height, statuses);
  const double time = milliseconds() - start;
  if (status != RAV_OK) {
    fprintf(stderr, "merge_burst: the merge failed with status 0x%08X\n", (unsigned)status);
    exit(EXIT_FAILURE);
  }
  for (int i = 0; i < count; ++i) printf("frame %d: %s\n", i, kVerdicts[statuses[i]]);
  printf("%d frames of %d x %d in %.0f ms, set-up included\n", count, width, height, time);
}

static void mergeFiles(int width, int height, const char* outputPath, char** paths, int count) {
  const int longer = width > height ? width : height;
  const int shorter = width > height ? height : width;
  if (longer < 640 || shorter < 480 || longer > 16384 || width % 2 || height % 2) {
    fail("the sides must be even, from 640 x 480 up to 16384", "");
  }
  if (count > RAV_MAX_IMAGES) fail("a burst has ten frames at most", "");

  const size_t bytes = frameBytes(width, height);
  for (int i = 0; i < count; ++i) {
    FILE* file = fopen(paths[i], "rb");
    if (!file) fail("cannot open ", paths[i]);
    frames[i] = newFrame(width, height);
    if (fread(frames[i], 1, bytes, file) != bytes) fail("shorter than one frame: ", paths[i]);
    fclose(file);
  }
  mergeAndReport(count, width, height);
  FILE* file = fopen(outputPath, "wb");
  if (!file || fwrite(output, 1, bytes, file) != bytes || fclose(file) != 0) {
    fail("cannot write ", outputPath);
  }
  printf("wrote %s\n", outputPath);
}

static void mergeDemoScene(const char* picturePath) {
  for (int i = 0; i < kSceneFrames; ++i) {
    frames[i] = newFrame(kSceneWidth, kSceneHeight);
    photographScene(frames[i], i);
  }
  mergeAndReport(kSceneFrames, kSceneWidth, kSceneHeight);
  const uint8_t* before = closestFrame(frames, output);
  printf("luma noise: %.1f before, %.1f after\n", noiseOf(before), noiseOf(output));
  if (!writeComparison(picturePath, before, output)) fail("cannot write ", picturePath);
  printf("wrote %s\n", picturePath);
}

int main(int argc, char** argv) {
  if (argc == 2) {
    mergeDemoScene(argv[1]);
  } else if (argc >= 5) {
    mergeFiles(atoi(argv[1]), atoi(argv[2]), argv[3], argv + 4, argc - 4);
  } else {
    fail("give either PICTURE.png, or WIDTH HEIGHT OUTPUT FRAME...", "");
  }
  return EXIT_SUCCESS;
}
