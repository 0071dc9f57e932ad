/* For O_PATH, which opens a folder to make files in without needing to read it. */
#define _GNU_SOURCE

#include "output_file.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

static struct {
  int fd;                       /* -1 while nothing is open */
  int through;                  /* the descriptor that the output is written through, or -1 */
  int error;                    /* the errno value of the first failed write, or 0 */
  int folder;                   /* the folder of the file to replace or make, or -1 */
  char target[PATH_MAX];        /* the file that the new one replaces, or is made as; else empty */
  char name[NAME_MAX + 1];      /* the target's name in its folder */
  char temporary[NAME_MAX + 1]; /* the new file's name in the same folder */
} current = {-1, -1, 0, -1, "", "", ""};

/* Set while the new file exists, for the exit and signal handlers. */
static volatile sig_atomic_t temporaryExists;

static void removeTemporary(void) {
  if (temporaryExists) unlinkat(current.folder, current.temporary, 0);
  temporaryExists = 0;
}

static void closeFolder(void) {
  if (current.folder >= 0) close(current.folder);
  current.folder = -1;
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

/* Copies the folder that `path` names its file in, up to and with the last slash, into `folder`,
 * and returns its length: 0 where the path has no slash, and the file is in the current folder. */
static int folderOf(const char* path, char folder[PATH_MAX]) {
  const char* slash = strrchr(path, '/');
  const int length = slash ? (int)(slash + 1 - path) : 0;
  snprintf(folder, PATH_MAX, "%.*s", length, path);
  return length;
}

/* mkstemp within `folder`: a new file there, the XXXXXX that ends `name` made random; or -1, with
 * errno set. */
static int createIn(int folder, char* name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  char* const suffix = name + strlen(name) - 6;
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes) return -1;
    for (int i = 0; i < 6; ++i) suffix[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
    const int fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

/* The new file goes beside the target, as .NAME.XXXXXX, so that renaming it is one step. It is
 * named within the target's folder, so that a target whose path is as long as a path may be has a
 * new file too; and of a long NAME only the first 200 bytes are kept, so that the new file's name
 * is no longer than a name may be. */
static int createTemporary(mode_t mode) {
  char folder[PATH_MAX];
  const int folderLength = folderOf(current.target, folder);
  if (snprintf(current.name, sizeof current.name, "%s", current.target + folderLength) >=
      (int)sizeof current.name) {
    return ENAMETOOLONG;
  }
  snprintf(current.temporary, sizeof current.temporary, ".%.200s.XXXXXX", current.name);
  current.folder = open(folderLength ? folder : ".", O_PATH | O_DIRECTORY);
  if (current.folder < 0) return errno;
  cleanUpOnEnd();
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    sigaddset(&ending, kEndingSignals[i]);
  }
  /* No signal between the file's making and the note that it exists. */
  sigprocmask(SIG_BLOCK, &ending, &previous);
  current.fd = createIn(current.folder, current.temporary);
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

/* The standard descriptors that were closed when the host started, and now hold /dev/null. */
static int closedAtStart[3];

int holdStandardDescriptors(void) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    /* The lowest free descriptor, which is this one, as those below it are open by now. */
    if (open("/dev/null", O_RDWR) < 0) return errno;
    closedAtStart[fd] = 1;
  }
  return 0;
}

static int isPlaceholder(int fd) { return fd >= 0 && fd <= 2 && closedAtStart[fd]; }

/* A descriptor's number as a name in the folder of descriptors: digits, without a leading zero. */
static int descriptorNumber(const char* name) {
  if (!isdigit((unsigned char)name[0]) || (name[0] == '0' && name[1])) return -1;
  char* end;
  errno = 0;
  const long number = strtol(name, &end, 10);
  return *end || errno || number > INT_MAX ? -1 : (int)number;
}

/* Whether `folder` is the host's folder of open descriptors, to which /dev/fd, /proc/self/fd and
 * /proc/thread-self/fd lead. The host has one thread while it opens its output. Where /proc is a
 * mount of another PID namespace's, the host's number there is not getpid(), so what /proc/self
 * leads to is compared. */
static int isDescriptorFolder(const char* folder) {
  char real[PATH_MAX], process[PATH_MAX], thread[PATH_MAX];
  if (!realpath(folder, real)) return 0;
  return (realpath("/proc/self/fd", process) && strcmp(real, process) == 0) ||
         (realpath("/proc/thread-self/fd", thread) && strcmp(real, thread) == 0);
}

/* Follows the links that `path` ends in, as opening it would, into `end`: the name of the file
 * that the output is, which need not exist yet. Where a step of the way is an entry of the folder
 * of descriptors, as /dev/stdout leads to /proc/self/fd/1, *named is its descriptor, else -1.
 * 0, or the errno value that says why the way cannot be followed. */
static int followLinks(const char* path, char end[PATH_MAX], int* named) {
  *named = -1;
  if (snprintf(end, PATH_MAX, "%s", path) >= PATH_MAX) return ENAMETOOLONG;
  for (int links = 0;; ++links) {
    char folder[PATH_MAX], link[PATH_MAX], next[PATH_MAX];
    const int folderLength = folderOf(end, folder);
    const int fd = descriptorNumber(end + folderLength);
    if (fd >= 0 && isDescriptorFolder(folderLength ? folder : ".")) {
      *named = fd;
      return 0;
    }
    const ssize_t length = readlink(end, link, sizeof link);
    /* Not a link, or nothing yet: this is the file. */
    if (length < 0) return errno == EINVAL || errno == ENOENT ? 0 : errno;
    if (links == 40) return ELOOP; /* a 41st link, where the kernel follows 40 */
    if (length == sizeof link) return ENAMETOOLONG;
    link[length] = '\0';
    /* A relative link leads on from the folder that holds it. */
    if (snprintf(next, sizeof next, "%s%s", link[0] == '/' ? "" : folder, link) >= PATH_MAX) {
      return ENAMETOOLONG;
    }
    strcpy(end, next);
  }
}

/* Whether `fd` is open for writing, and not in place of a descriptor that the host lacked. */
static int isWritable(int fd) {
  const int flags = isPlaceholder(fd) ? -1 : fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

static int appendsTo(int fd, const struct stat* file) {
  struct stat info;
  return isWritable(fd) && (fcntl(fd, F_GETFL) & O_APPEND) && fstat(fd, &info) == 0 &&
         info.st_dev == file->st_dev && info.st_ino == file->st_ino;
}

/* The lowest descriptor that appends to `file`, or -1. The host has opened none of its own yet. */
static int descriptorOf(const struct stat* file) {
  int found = -1;
  DIR* listing = opendir("/dev/fd");
  for (const struct dirent* entry; listing && (entry = readdir(listing));) {
    const int fd = descriptorNumber(entry->d_name);
    if (fd >= 0 && fd != dirfd(listing) && (found < 0 || fd < found) && appendsTo(fd, file)) {
      found = fd;
    }
  }
  if (listing) closedir(listing);
  /* Without a listing, the standard three. */
  for (int fd = 0; !listing && found < 0 && fd <= 2; ++fd) {
    if (appendsTo(fd, file)) found = fd;
  }
  return found;
}

/* Writes go through a copy of `fd`, at its offset and in its mode, so that after `>>` what the file
 * held stays. A descriptor that is closed, or was when the host started, or that is open for
 * reading only, cannot be written: EBADF, as a write would say. */
static int writeThrough(int fd) {
  if (!isWritable(fd)) return EBADF;
  current.through = fd;
  current.fd = dup(fd);
  return current.fd < 0 ? errno : 0;
}

int openOutput(const char* path) {
  /* A write beyond the file-size limit then fails with EFBIG, and is told as any other failure,
   * instead of ending the host halfway. */
  signal(SIGXFSZ, SIG_IGN);
  current.error = 0;
  current.through = -1;
  current.target[0] = '\0';
  char end[PATH_MAX];
  int named;
  const int error = followLinks(path, end, &named);
  if (error) return error;
  if (named >= 0) return writeThrough(named);
  struct stat info;
  if (stat(end, &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      current.fd = open(end, O_WRONLY);
      return current.fd < 0 ? errno : 0;
    }
    /* A file that a descriptor appends to, as after `2>>log`, is appended to, so that what it held
     * stays. Any other is replaced, though a descriptor may write to it: written at that one's
     * offset, the frame would leave the file's old tail after it. */
    const int fd = descriptorOf(&info);
    if (fd >= 0) return writeThrough(fd);
    /* A file that may not be written is not replaced either. The file replaced is the one at the
     * end of the links, which stay. */
    if (access(end, W_OK) != 0) return errno;
    strcpy(current.target, end);
    return createTemporary(info.st_mode & 07777);
  }
  if (errno != ENOENT) return errno;
  strcpy(current.target, end);
  const mode_t mask = umask(0);
  umask(mask);
  return createTemporary(0666 & ~mask);
}

int outputIsOpenAs(int fd) {
  if (isPlaceholder(fd)) return 0;
  if (fd == current.through) return 1;
  struct stat mine, theirs;
  const int found =
      current.target[0] ? stat(current.target, &mine) == 0 : fstat(current.fd, &mine) == 0;
  /* A device opened twice, such as /dev/null, is not one stream that the bytes would share. */
  return found && !S_ISCHR(mine.st_mode) && !S_ISBLK(mine.st_mode) && fstat(fd, &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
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
    if (renameat(current.folder, current.temporary, current.folder, current.name) == 0) {
      temporaryExists = 0;
    } else {
      error = errno;
    }
  }
  removeTemporary();
  closeFolder();
  return error;
}

void abandonOutput(void) {
  if (current.fd >= 0) close(current.fd);
  current.fd = -1;
  removeTemporary();
  closeFolder();
}
