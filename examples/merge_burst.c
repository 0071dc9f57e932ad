/* A host of Quietframe. merge() is the part to copy.
 *
 *   merge_burst -o PICTURE.png                    makes up a burst, and shows it before and after
 *   merge_burst -o OUTPUT WIDTH HEIGHT FRAME...   merges raw frames (8-bit 4:2:0 semi-planar,
 *                                                 "NV12") into a raw frame, or a PNG where OUTPUT
 *                                                 is *.png
 *   merge_burst --help                            says so, and lists the settings
 *
 * The options come before the other arguments: -o names the one file that is written, and
 * --set NAME=VALUE gives a setting; of a setting given twice, the last counts. Every argument after
 * the size is a frame, so that a frame is never taken for the output: frames given without -o, as
 * by frame*.nv12 with the output left out, are refused before anything is read or written.
 */
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <quietframe/quietframe.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "demo_scene.h"
#include "output_file.h"
#include "settings.h"

/* The first %s is the name that the host was called by, the next four the demo's -o and where a
 * script puts its picture without one, and the last two the name again. */
static const char kUsage[] =
    "usage: %s [--set NAME=VALUE]... %s\n"
    "         makes up a burst, merges it, and writes a detail before and after as a PNG%s%s%s\n"
    "       %s [--set NAME=VALUE]... -o OUTPUT WIDTH HEIGHT FRAME...\n"
    "         merges up to ten raw NV12 frames, as ffmpeg's rawvideo writes them, into OUTPUT:\n"
    "         a PNG of the whole merged frame where its name ends in .png (in any case), and\n"
    "         otherwise the merged frame as raw NV12\n"
    "       -o names the one file written; --set gives a setting of quietframe.h, and\n"
    "         %s --help lists them; both come before the size\n";

/* merge_burst, or the name that a script which runs it gives in MERGE_BURST_NAME. */
static const char* programName(void) {
  const char* name = getenv("MERGE_BURST_NAME");
  return name && *name ? name : "merge_burst";
}

/* The picture that a script which runs the host writes where it is given no -o, named in the usage
 * as it names the script. */
static const char* defaultPicture(void) {
  const char* picture = getenv("MERGE_BURST_PICTURE");
  return picture && *picture ? picture : NULL;
}

static void writeUsage(FILE* file) {
  const char* name = programName();
  const char* picture = defaultPicture();
  fprintf(file, kUsage, name, picture ? "[-o PICTURE.png]" : "-o PICTURE.png",
          picture ? ",\n         " : "", picture ? picture : "", picture ? " without -o" : "", name,
          name);
}

static const char kFormat[] = "YUV420_SEMIPLANAR";

/* A frame is H rows of W luma bytes, then ceil(H / 2) rows of ceil(W / 2) chroma pairs, without
 * padding: the layout of ffmpeg's raw NV12. Where a side is odd, the last pairs cover one pixel. */
static int chromaPitch(int width) { return (width + 1) / 2 * 2; }

static size_t frameBytes(int width, int height) {
  return (size_t)width * height + (size_t)chromaPitch(width) * ((height + 1) / 2);
}

static ImageDataEx describe(uint8_t* frame, int width, int height) {
  const ImageDataEx data = {
      width, height, {frame, frame + (size_t)width * height, NULL}, {width, chromaPitch(width), 0}};
  return data;
}

static RavStatus merge(uint8_t* output, uint8_t* const* frames, int count, int width, int height,
                       const SettingValue* settings, int settingCount, int32_t* mergeStatuses) {
  const int32_t size = ravlen_Quietframe5_getBufferSize(width, height, count, kFormat, kFormat);
  void* memory = size > 0 ? malloc(size) : NULL;
  if (!memory) return RAV_OUT_OF_MEMORY;

  Quietframe5Handle handle = NULL;
  const ImageDataEx result = describe(output, width, height);
  RavStatus status = ravlen_Quietframe5_initialize(&handle, memory, size, width, height, count);
  if (!status) status = ravlen_Quietframe5_setInputImageFormat(&handle, kFormat);
  if (!status) status = ravlen_Quietframe5_setOutputImageFormat(&handle, kFormat);
  /* Less sharpening than the library's 900, which lifts the noise that the merge leaves as much
   * as the detail, and a lower motion threshold, so that strong noise does not pass for motion: a
   * burst comes out with about half one frame's noise, or less. */
  if (!status) status = ravlen_Quietframe5_setSharpnessEnhanceLevel(&handle, 128);
  if (!status) status = ravlen_Quietframe5_setObjBlurDetectionLevel(&handle, 0.5);
  if (!status) status = ravlen_Quietframe5_setChromaNoiseReductionIteration(&handle, 1);
  if (!status) status = applySettings(&handle, settings, settingCount, programName());
  const int settingsTaken = !status;
  if (!status) status = ravlen_Quietframe5_startEx(&handle, &result, count);
  for (int i = 0; !status && i < count; ++i) {
    const ImageDataEx frame = describe(frames[i], width, height);
    status = ravlen_Quietframe5_addImageEx(&handle, &frame);
  }
  if (!status) status = ravlen_Quietframe5_getResult(&handle);
  for (int i = 0; !status && i < count; ++i) {
    status = ravlen_Quietframe5_getMergeStatus(&handle, &mergeStatuses[i], i);
  }
  /* Start and the result call refuse some values that the setters took, without naming them. */
  if (status && settingsTaken) {
    nameRefusedSettings(&handle, settings, settingCount, count, width, height, status,
                        programName());
  }
  if (handle) status |= ravlen_Quietframe5_finalize(&handle);
  free(memory);
  return status;
}

/* The statuses of quietframe/base.h. A call of several steps may return an OR of them. */
static const char* statusName(RavStatus status) {
  static const struct {
    RavStatus status;
    const char* name;
  } kNames[] = {
      {RAV_OK, "RAV_OK"},
      {RAV_FAILED, "RAV_FAILED"},
      {RAV_INVALID_ARGUMENT, "RAV_INVALID_ARGUMENT"},
      {RAV_INVALID_STATE, "RAV_INVALID_STATE"},
      {RAV_OUT_OF_MEMORY, "RAV_OUT_OF_MEMORY"},
      {RAV_FILE_ERROR, "RAV_FILE_ERROR"},
      {RAV_UNSUPPORTED, "RAV_UNSUPPORTED"},
      {RAV_NOT_FOUND, "RAV_NOT_FOUND"},
      {RAV_TIMED_OUT, "RAV_TIMED_OUT"},
      {RAV_SYSTEM_ERROR, "RAV_SYSTEM_ERROR"},
      {RAV_PENDING, "RAV_PENDING"},
      {RAV_CANCELLED, "RAV_CANCELLED"},
  };
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    if (kNames[i].status == status) return kNames[i].name;
  }
  return "an OR of statuses";
}

/* A line on stderr, after the name that the usage gives the host, as every message begins. */
static void complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void complain(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  fprintf(stderr, "%s: ", programName());
  vfprintf(stderr, format, arguments);
  fputc('\n', stderr);
  va_end(arguments);
}

static void fail(const char* problem, const char* subject) {
  complain("%s%s", problem, subject);
  exit(EXIT_FAILURE);
}

/* For a failed call of the C library, which says why in errno. */
static void failCall(const char* problem, const char* subject) {
  complain("%s%s: %s", problem, subject, strerror(errno));
  exit(EXIT_FAILURE);
}

/* An exit leaves no new file behind, and an earlier output as it was. */
static void failWrite(const char* path, int error) {
  errno = error;
  failCall("cannot write ", path);
}

static void failUsage(const char* problem, const char* subject) {
  if (*problem) complain("%s%s", problem, subject);
  writeUsage(stderr);
  exit(2);
}

/* Frames and settings live until the program ends. */
static uint8_t* frames[RAV_MAX_IMAGES];
static uint8_t* output;
static SettingValue* settings;
static int settingCount;

static uint8_t* newFrame(int width, int height) {
  uint8_t* frame = malloc(frameBytes(width, height));
  if (!frame) failCall("cannot hold a frame", "");
  return frame;
}

static double milliseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

/* What became of a frame. Where one frame is merged, alone, every frame is untouched to the
 * library, yet that one is the output all the same, denoised and finished as a merge is: the frame
 * given alone, or of several (NumberOfMergeImages 1) the sharpest, which the library does not
 * name. */
static const char* verdictOf(int32_t status, int count, int mergedAlone) {
  static const char* const kVerdicts[] = {"merged", "not aligned", "too blurred", "", "untouched"};
  if (mergedAlone) {
    return count == 1 ? "the only frame, denoised alone"
                      : "denoised alone if the sharpest, else untouched";
  }
  return kVerdicts[status];
}

/* Whether the merge succeeded. The report names each frame by its file, or where the frames are
 * made up by its number, from 1. */
static int mergeAndReport(int count, int width, int height, char* const* paths) {
  int32_t statuses[RAV_MAX_IMAGES];
  output = newFrame(width, height);
  const double start = milliseconds();
  const RavStatus status =
      merge(output, frames, count, width, height, settings, settingCount, statuses);
  const double time = milliseconds() - start;
  if (status != RAV_OK) {
    complain("the merge failed with %s (0x%08X)", statusName(status), (unsigned)status);
    return 0;
  }
  int mergedAlone = 1;
  for (int i = 0; i < count; ++i) mergedAlone &= statuses[i] == RAV_FRAME_UNTOUCHED;
  for (int i = 0; i < count; ++i) {
    const char* verdict = verdictOf(statuses[i], count, mergedAlone);
    if (paths) {
      printf("%s: %s\n", paths[i], verdict);
    } else {
      printf("frame %d: %s\n", i + 1, verdict);
    }
  }
  printf("%d frame%s of %d x %d in %.0f ms, set-up included\n", count, count == 1 ? "" : "s", width,
         height, time);
  return 1;
}

/* A side in pixels: digits and nothing else. */
static int readSide(const char* text) {
  char* end;
  const long side = strtol(text, &end, 10);
  if (!isdigit((unsigned char)text[0]) || *end || side > 16384) {
    failUsage("a side is a whole number up to 16384, not ", text);
  }
  return (int)side;
}

/* A file of another size holds frames of another size, or is no frame at all. A regular file's
 * size is known; of a pipe or a device only so much is read as tells that it is too long. */
static uint8_t* readFrame(const char* path, int width, int height) {
  FILE* file = fopen(path, "rb");
  if (!file) failCall("cannot open ", path);
  const size_t expected = frameBytes(width, height);
  struct stat info;
  const int regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
  if (regular && (uintmax_t)info.st_size != expected) {
    complain("%s has %jd bytes, but a frame of %d x %d has %zu", path, (intmax_t)info.st_size,
             width, height, expected);
    exit(EXIT_FAILURE);
  }
  uint8_t* frame = newFrame(width, height);
  const size_t found = fread(frame, 1, expected, file);
  const int longer = found == expected && fgetc(file) != EOF;
  if (ferror(file)) failCall("cannot read ", path);
  fclose(file);
  if (found != expected || longer) {
    complain("%s has %s%zu bytes, but a frame of %d x %d has %zu", path, longer ? "more than " : "",
             found, width, height, expected);
    exit(EXIT_FAILURE);
  }
  return frame;
}

/* Opened first, so that a path that cannot be written costs no time. */
static void startOutput(const char* path) {
  if (!*path) failUsage("the output's name is empty", "");
  const int error = openOutput(path);
  if (error) failWrite(path, error);
  /* Where the output is standard output, the report goes to stderr, so as not to mix with it; and
   * nowhere where stderr is the output too, as after `>out 2>&1`. */
  if (outputIsOpenAs(STDOUT_FILENO)) {
    const int report = outputIsOpenAs(STDERR_FILENO) ? open("/dev/null", O_WRONLY) : STDERR_FILENO;
    if (report < 0 || dup2(report, STDOUT_FILENO) < 0) failCall("cannot move the report", "");
  }
}

static void finishOutput(const char* path) {
  const int error = commitOutput();
  /* The merge is not written where another file took the output's name while the host worked. */
  if (error == EEXIST) {
    complain("cannot write %s: another file took its name meanwhile, and stays", path);
    exit(EXIT_FAILURE);
  }
  if (error) failWrite(path, error);
  printf("wrote %s\n", path);
}

/* An output that is also a frame would be overwritten by the merge of itself, or be read while it
 * is written. So nothing is read or written. */
static void refuseFrameAsOutput(const char* outputPath, char** paths, int count) {
  struct stat output, frame;
  if (stat(outputPath, &output) != 0) return;
  for (int i = 0; i < count; ++i) {
    if (stat(paths[i], &frame) == 0 && frame.st_dev == output.st_dev &&
        frame.st_ino == output.st_ino) {
      complain("the output %s is the same file as the frame %s", outputPath, paths[i]);
      exit(2);
    }
  }
}

static void writePicture(void* context, void* bytes, int size) {
  (void)context;
  writeOutput(bytes, (size_t)size);
}

/* Whether the name of `path` ends in .png, in any case. */
static int namesPicture(const char* path) {
  const size_t length = strlen(path);
  return length >= 4 && strcasecmp(path + length - 4, ".png") == 0;
}

static void mergeFiles(int width, int height, const char* outputPath, char** paths, int count) {
  const int longer = width > height ? width : height;
  const int shorter = width > height ? height : width;
  if (longer < 640 || shorter < 480) failUsage("a frame is at least 640 x 480 or 480 x 640", "");
  if (count > RAV_MAX_IMAGES) failUsage("a burst has ten frames at most", "");
  if (ravlen_Quietframe5_getBufferSize(width, height, count, kFormat, kFormat) < 0) {
    fail("frames of this size would need a work buffer of 2 GiB or more", "");
  }

  refuseFrameAsOutput(outputPath, paths, count);
  startOutput(outputPath);
  for (int i = 0; i < count; ++i) frames[i] = readFrame(paths[i], width, height);
  if (!mergeAndReport(count, width, height, paths)) exit(EXIT_FAILURE);
  if (!namesPicture(outputPath)) {
    writeOutput(output, frameBytes(width, height));
  } else if (!writeFramePicture(writePicture, NULL, output, width, height)) {
    failWrite(outputPath, ENOMEM);
  }
  finishOutput(outputPath);
}

static void mergeDemoScene(const char* picturePath) {
  startOutput(picturePath);
  /* A file of another name, such as a frame named by mistake, is not overwritten by a picture. */
  if (outputIsNamedFile() && !namesPicture(picturePath)) {
    abandonOutput();
    failUsage("the demo writes a PNG, so its picture is named *.png, not ", picturePath);
  }
  for (int i = 0; i < kSceneFrames; ++i) {
    frames[i] = newFrame(kSceneWidth, kSceneHeight);
    photographScene(frames[i], i);
  }
  if (!mergeAndReport(kSceneFrames, kSceneWidth, kSceneHeight, NULL)) exit(EXIT_FAILURE);
  const int shot = closestShot(frames, output);
  uint8_t* clean = newFrame(kSceneWidth, kSceneHeight);
  drawCleanScene(clean, shot);
  printf(
      "luma error against the noiseless scene (root mean square, whole picture): one frame %.1f, "
      "merged %.1f\n",
      lumaErrorOf(frames[shot], clean), lumaErrorOf(output, clean));
  free(clean);
  /* The encoder fails only when it cannot have its memory. */
  if (!writeComparison(writePicture, NULL, frames[shot], output)) failWrite(picturePath, ENOMEM);
  finishOutput(picturePath);
}

int main(int argc, char** argv) {
  errno = holdStandardDescriptors();
  if (errno) failCall("cannot open ", "/dev/null");
  /* The report comes out a line at a time, so that wherever it goes its lines come before a failure
   * that follows them, and before the output where both go to one pipe. */
  setvbuf(stdout, NULL, _IOLBF, 0);
  settings = malloc(sizeof *settings * argc); /* never more than the arguments */
  if (!settings) failCall("cannot hold the settings", "");
  const char* outputPath = NULL;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (strcmp(argv[first], "-h") == 0 || strcmp(argv[first], "--help") == 0) {
      writeUsage(stdout);
      fputs("\n", stdout);
      listSettings(stdout);
      return EXIT_SUCCESS;
    }
    if (strcmp(argv[first], "-o") == 0) {
      if (++first == argc) failUsage("-o takes OUTPUT", "");
      if (outputPath) failUsage("-o names the one output, and was given again for ", argv[first]);
      outputPath = argv[first];
      continue;
    }
    if (strcmp(argv[first], "--set") != 0) failUsage("unknown option ", argv[first]);
    if (++first == argc) failUsage("--set takes NAME=VALUE", "");
    const char* problem = readSetting(argv[first], &settings[settingCount++]);
    if (problem) failUsage(problem, "");
  }
  /* After the size every argument is a frame, so an option there is a mistake. */
  for (int i = first; i < argc; ++i) {
    if (strcmp(argv[i], "--set") == 0 || strcmp(argv[i], "-o") == 0) {
      failUsage("options come before the size, not after it: ", argv[i]);
    }
  }
  const int rest = argc - first;
  if (rest == 0 && !outputPath) failUsage("", "");
  if (!outputPath) failUsage("no output was given: -o OUTPUT names it, before the size", "");
  if (rest == 0) {
    mergeDemoScene(outputPath);
    return EXIT_SUCCESS;
  }
  /* One after the other, so that of two bad sides the first is named. */
  const int width = readSide(argv[first]);
  if (rest == 1) failUsage("no height and no frame were given after the width", "");
  const int height = readSide(argv[first + 1]);
  if (rest == 2) failUsage("no frame was given after the size", "");
  mergeFiles(width, height, outputPath, argv + first + 2, rest - 2);
  return EXIT_SUCCESS;
}
