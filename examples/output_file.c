#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static struct {
  int fd;                   /* -1 while nothing is open */
  int error;                /* the errno value of the first failed write, or 0 */
  char target[PATH_MAX];    /* the file that the new one replaces; empty for a device or a pipe */
  char temporary[PATH_MAX]; /* the new file */
} current = {-1, 0, "", ""};

/* Set while the new file exists, for the exit and signal handlers. */
static volatile sig_atomic_t temporaryExists;

static void removeTemporary(void) {
  if (temporaryExists) unlink(current.temporary);
  temporaryExists = 0;
}

/* The handler is reset on entry, so the signal raised again ends the host as it would have. */
static void removeTemporaryAndEnd(int number) {
  removeTemporary();
  raise(number);
}

/* The signals that end a program by default and that a user sends: a terminal's, and kill's. */
static const int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

static void cleanUpOnEnd(void) {
  static int installed;
  if (installed++) return;
  atexit(removeTemporary);
  struct sigaction action = {.sa_handler = removeTemporaryAndEnd, .sa_flags = SA_RESETHAND};
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    struct sigaction previous;
    /* A signal that the host was started to ignore stays ignored. */
    if (sigaction(kEndingSignals[i], NULL, &previous) == 0 && previous.sa_handler != SIG_IGN) {
      sigaction(kEndingSignals[i], &action, NULL);
    }
  }
}

/* The new file goes beside the target, as .NAME.XXXXXX, so that renaming it is one step. */
static int createTemporary(mode_t mode) {
  const char* slash = strrchr(current.target, '/');
  const int folder = slash ? (int)(slash + 1 - current.target) : 0;
  if (snprintf(current.temporary, sizeof current.temporary, "%.*s.%s.XXXXXX", folder,
               current.target, current.target + folder) >= (int)sizeof current.temporary) {
    return ENAMETOOLONG;
  }
  cleanUpOnEnd();
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    sigaddset(&ending, kEndingSignals[i]);
  }
  /* No signal between the file's making and the note that it exists. */
  sigprocmask(SIG_BLOCK, &ending, &previous);
  current.fd = mkstemp(current.temporary);
  const int error = current.fd < 0 ? errno : 0;
  temporaryExists = current.fd >= 0;
  sigprocmask(SIG_SETMASK, &previous, NULL);
  if (error) return error;
  if (fchmod(current.fd, mode) != 0) {
    const int chmodError = errno;
    abandonOutput();
    return chmodError;
  }
  return 0;
}

int openOutput(const char* path) {
  /* A write beyond the file-size limit then fails with EFBIG, and is told as any other failure,
   * instead of ending the host halfway. */
  signal(SIGXFSZ, SIG_IGN);
  current.error = 0;
  current.target[0] = '\0';
  struct stat info, standardOutput;
  if (stat(path, &info) == 0) {
    /* The file that standard output writes to (through /dev/stdout, say) is written through it, at
     * its offset and in its mode, so that after `>>` what the file held before stays. */
    if (fstat(STDOUT_FILENO, &standardOutput) == 0 && standardOutput.st_dev == info.st_dev &&
        standardOutput.st_ino == info.st_ino) {
      current.fd = dup(STDOUT_FILENO);
      return current.fd < 0 ? errno : 0;
    }
    if (!S_ISREG(info.st_mode)) {
      current.fd = open(path, O_WRONLY);
      return current.fd < 0 ? errno : 0;
    }
    /* A file that may not be written is not replaced either. Through a link, the file that it
     * leads to is replaced, and the link stays. */
    if (access(path, W_OK) != 0 || !realpath(path, current.target)) return errno;
    return createTemporary(info.st_mode & 07777);
  }
  if (errno != ENOENT) return errno;
  if (strlen(path) >= sizeof current.target) return ENAMETOOLONG;
  strcpy(current.target, path);
  const mode_t mask = umask(0);
  umask(mask);
  return createTemporary(0666 & ~mask);
}

int outputIsOpenAs(int fd) {
  struct stat mine, theirs;
  const int found =
      current.target[0] ? stat(current.target, &mine) == 0 : fstat(current.fd, &mine) == 0;
  return found && fstat(fd, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
         mine.st_ino == theirs.st_ino;
}

void writeOutput(const void* bytes, size_t size) {
  for (const char* next = bytes; !current.error && size > 0;) {
    const ssize_t written = write(current.fd, next, size);
    if (written < 0 && errno != EINTR) current.error = errno;
    if (written > 0) next += written, size -= (size_t)written;
  }
}

int commitOutput(void) {
  int error = current.error;
  /* On disk before the rename, so that after a crash the name holds the earlier bytes or the new
   * ones, not an empty file. */
  if (!error && temporaryExists && fsync(current.fd) != 0) error = errno;
  if (close(current.fd) != 0 && !error) error = errno;
  current.fd = -1;
  if (!error && temporaryExists) {
    if (rename(current.temporary, current.target) == 0) {
      temporaryExists = 0;
    } else {
      error = errno;
    }
  }
  removeTemporary();
  return error;
}

void abandonOutput(void) {
  if (current.fd >= 0) close(current.fd);
  current.fd = -1;
  removeTemporary();
}
