/* For O_PATH, which opens a folder to make files in without needing to read it, and for statx and
 * fallocate. */
#define _GNU_SOURCE

#include "output_file.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

static struct {
  int fd;      /* where the bytes go as they come, or -1 */
  int reached; /* the file that the open reached, to be replaced or written in place; or -1 */
  int through; /* the descriptor that the output is written through, or -1 */
  int error;   /* the errno value of the first failed write, or 0 */
  int inPlace; /* whether the bytes are held, to be written into `reached` at the end */
  int unnamed; /* whether `reached` is a file without a name yet, to be linked as `name` */
  int folder;  /* the folder of the file to replace, or -1 */
  char name[NAME_MAX + 1];      /* that file's name in its folder */
  char temporary[NAME_MAX + 1]; /* the new file's name in the same folder */
  unsigned char* held;          /* the bytes to write in place */
  size_t heldSize, heldCapacity;
} current = {-1, -1, -1, 0, 0, 0, -1, "", "", NULL, 0, 0};

/* The file that the open made, as the host last left it: it is removed on failure only while its
 * name leads to it and it is still so, so that bytes that another wrote into it meanwhile stay. */
static struct {
  dev_t device;
  ino_t inode;
  off_t size;
  struct timespec modified, changed;
} made;

static void noteMade(const struct stat* file) {
  made.device = file->st_dev;
  made.inode = file->st_ino;
  made.size = file->st_size;
  made.modified = file->st_mtim;
  made.changed = file->st_ctim;
}

static int sameTime(struct timespec a, struct timespec b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

static int isAsMade(const struct stat* file) {
  return file->st_dev == made.device && file->st_ino == made.inode && file->st_size == made.size &&
         sameTime(file->st_mtim, made.modified) && sameTime(file->st_ctim, made.changed);
}

/* Set while the new file exists, and while the file that the open made is to be removed: for the
 * exit and signal handlers. */
static volatile sig_atomic_t temporaryExists, madeByOpen;

/* Holds every signal that can be held, until releaseSignals, so that no handler sees a file made
 * and not yet noted, or removed and still noted. */
static void holdSignals(sigset_t* previous) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, previous);
}

static void releaseSignals(const sigset_t* previous) { sigprocmask(SIG_SETMASK, previous, NULL); }

static void removeTemporary(void) {
  if (temporaryExists) unlinkat(current.folder, current.temporary, 0);
  temporaryExists = 0;
}

/* Safe in a signal handler. Between the look and the removal another's write can still land in the
 * file that the open made, and go with it. */
static void removeLeftovers(void) {
  removeTemporary();
  struct stat info;
  if (madeByOpen && fstatat(current.folder, current.name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      isAsMade(&info)) {
    unlinkat(current.folder, current.name, 0);
  }
  madeByOpen = 0;
}

static void removeLeftoversHeld(void) {
  sigset_t previous;
  holdSignals(&previous);
  removeLeftovers();
  releaseSignals(&previous);
}

static void closeAll(void) {
  if (current.fd >= 0) close(current.fd);
  if (current.reached >= 0) close(current.reached);
  if (current.folder >= 0) close(current.folder);
  current.fd = current.reached = current.folder = -1;
  current.unnamed = 0;
  free(current.held);
  current.held = NULL;
  current.heldSize = current.heldCapacity = 0;
}

/* The default action comes back only once the files are gone: a second signal, such as the one
 * that `timeout` sends to the whole group, may reach another thread meanwhile, and would otherwise
 * end the host with its files still there. It then runs this handler too. The signal raised again
 * is held until the handler returns, so that it ends the host as it would have: with its status,
 * and a core where it makes one. */
static void removeLeftoversAndEnd(int number) {
  removeLeftovers();
  const struct sigaction fallback = {.sa_handler = SIG_DFL};
  sigaction(number, &fallback, NULL);
  raise(number);
}

/* The signals whose default ends a program and that a handler can catch, but SIGXFSZ, which the
 * host ignores; and SIGRTMIN to SIGRTMAX, below. A fault of the host's own (SIGSEGV, SIGBUS,
 * SIGFPE, SIGILL, abort's SIGABRT) ends it as the fault would, its files removed first. */
static const int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,   SIGABRT,
                                     SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2,   SIGPIPE,
                                     SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF,
                                     SIGIO,   SIGPWR,  SIGSYS};

static void catchEnding(int number, const struct sigaction* action) {
  struct sigaction previous;
  /* A signal that the host was started to ignore stays ignored. */
  if (sigaction(number, NULL, &previous) == 0 && previous.sa_handler != SIG_IGN) {
    sigaction(number, action, NULL);
  }
}

static void cleanUpOnEnd(void) {
  static int installed;
  if (installed++) return;
  atexit(removeLeftoversHeld);
  struct sigaction action = {.sa_handler = removeLeftoversAndEnd};
  sigfillset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    catchEnding(kEndingSignals[i], &action);
  }
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) catchEnding(number, &action);
}

/* Copies the folder that `path` names its file in, up to and with the last slash, into `folder`,
 * and returns its length: 0 where the path has no slash, and the file is in the current folder; -1
 * where the folder's path is too long for the kernel, which is never cut short. */
static int folderOf(const char* path, char folder[PATH_MAX]) {
  const char* slash = strrchr(path, '/');
  const int length = slash ? (int)(slash + 1 - path) : 0;
  return snprintf(folder, PATH_MAX, "%.*s", length, path) < PATH_MAX ? length : -1;
}

/* Whether the kernel takes `path` as a name: ENAMETOOLONG where it has PATH_MAX bytes or more, or
 * a part between slashes of more than NAME_MAX; else 0. */
static int nameLengthError(const char* path) {
  if (strlen(path) >= PATH_MAX) return ENAMETOOLONG;
  for (const char* part = path; *part; part += strspn(part, "/")) {
    const size_t length = strcspn(part, "/");
    if (length > NAME_MAX) return ENAMETOOLONG;
    part += length;
  }
  return 0;
}

/* Puts what the link `end` leads to in its place, a relative link leading on from the folder that
 * holds it: 1, or 0 where `end` is no link, or where what it leads to is too long a path. */
static int followLink(char end[PATH_MAX]) {
  char folder[PATH_MAX], link[PATH_MAX], next[PATH_MAX];
  const ssize_t length = readlink(end, link, sizeof link);
  if (length < 0 || length == sizeof link || folderOf(end, folder) < 0) return 0;
  link[length] = '\0';
  if (snprintf(next, sizeof next, "%s%s", link[0] == '/' ? "" : folder, link) >= PATH_MAX) return 0;
  strcpy(end, next);
  return 1;
}

/* The kernel follows no more links than this in one path. */
enum { kMostLinks = 40 };

static int sameFile(const struct stat* a, const struct stat* b) {
  return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

/* Opens the folder that `path` names its file in, to make, rename and remove files there, and
 * points `name` at the file's name within the path: the folder, or -1 with errno set; -1 and errno
 * 0 where the path names no file of its own (it ends in a slash, or its name is too long). */
static int openFolderOf(const char* path, const char** name) {
  char folderPath[PATH_MAX];
  const int length = folderOf(path, folderPath);
  if (length < 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  *name = path + length;
  if (!**name || strlen(*name) > NAME_MAX) {
    errno = 0;
    return -1;
  }
  return open(length ? folderPath : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

/* Whether `path` names `file` in a folder, with no link at its end: then the folder and the name
 * are noted, for the file to be replaced there. */
static int isNamedBy(const char* path, const struct stat* file) {
  const char* name;
  const int folder = openFolderOf(path, &name);
  struct stat info;
  if (folder < 0) return 0;
  if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(&info, file)) {
    close(folder);
    return 0;
  }
  current.folder = folder;
  strcpy(current.name, name);
  return 1;
}

/* The host's own link to its descriptor `fd`, /proc/self/fd/N, sized for any N. */
typedef struct {
  char path[sizeof "/proc/self/fd/" + 10];
} DescriptorLink;

static DescriptorLink linkTo(int fd) {
  DescriptorLink link;
  snprintf(link.path, sizeof link.path, "/proc/self/fd/%d", fd);
  return link;
}

/* Finds the folder and the name of the regular file open as `fd`: where the kernel says it is
 * (which is where the links led), else where the path names it, so long as the name there still
 * leads to that file. A deleted file has none. */
static int locate(int fd, const char* path, const struct stat* file) {
  char found[PATH_MAX];
  const ssize_t length = readlink(linkTo(fd).path, found, sizeof found);
  if (length > 0 && length < (ssize_t)sizeof found) {
    found[length] = '\0';
    if (isNamedBy(found, file)) return 1;
  }
  return isNamedBy(path, file);
}

/* Whether the file system keeps `fd` for appending only (chattr +a): a folder so takes new files,
 * but lets none be removed or renamed, over or away. */
static int isAppendOnly(int fd) {
  struct statx info;
  return statx(fd, "", AT_EMPTY_PATH, 0, &info) == 0 &&
         (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_APPEND) != 0;
}

/* Makes `name` in `folder`, where nothing is there, with `flags`. In a folder that takes only
 * appends, where a file made could never be removed again, the file is made without a name, to be
 * linked as `name` once it is whole; where the file system cannot make such a file, EPERM. */
static int makeIn(int folder, const char* name, int flags) {
  struct stat info;
  if (!isAppendOnly(folder) || fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return openat(folder, name, flags | O_EXCL, 0666);
  }
  const int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) errno = EPERM;
  current.unnamed = fd >= 0;
  return fd;
}

/* Opens the folder that the link `link` (of `length` bytes, not ended), held by `folder`, leads
 * into, and puts the name that it leads to there in `name`: the folder, or -1 with errno set. An
 * absolute link leads from the root, whatever folder holds it. */
static int openLinkFolder(int folder, char* link, size_t length, char name[NAME_MAX + 1]) {
  link[length] = '\0';
  char* const slash = strrchr(link, '/');
  const char* const end = slash ? slash + 1 : link;
  if (!*end || strlen(end) > NAME_MAX) {
    errno = *end ? ENAMETOOLONG : EISDIR;
    return -1;
  }
  strcpy(name, end);
  if (!slash) return openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  *slash = '\0';
  return openat(folder, slash == link ? "/" : link, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

/* Whether the kernel protects links from being followed (fs.protected_symlinks); so taken where
 * that cannot be read. */
static int protectsLinks(void) {
  char value = '1';
  const int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && read(fd, &value, 1) != 1) value = '1';
  if (fd >= 0) close(fd);
  return value != '0';
}

/* Whether the kernel would refuse the host to follow the link `name` of `folder`: where it
 * protects links, one in a sticky folder that all may write, of neither the host's user nor the
 * folder's owner. */
static int isProtectedLink(int folder, const char* name) {
  struct stat link, holder;
  if (fstatat(folder, name, &link, AT_SYMLINK_NOFOLLOW) != 0 || fstat(folder, &holder) != 0) {
    return 1;
  }
  const mode_t openToAll = S_ISVTX | S_IWOTH;
  return (holder.st_mode & openToAll) == openToAll && link.st_uid != geteuid() &&
         link.st_uid != holder.st_uid && protectsLinks();
}

/* Opens the folder that holds the end of the links at the end of `path`, following them as the
 * kernel does but by descriptors, each link from the folder that holds it, so that no path is ever
 * joined to another; and puts the end's name in `name`. The folder, or -1 with the errno value that
 * the kernel's open would fail with too: a folder that cannot be opened, a name too long, links
 * that lead on too often or one that the kernel protects. */
static int openLinkEnd(const char* path, char name[NAME_MAX + 1]) {
  const char* last;
  int folder = openFolderOf(path, &last);
  if (folder < 0) {
    if (!errno) errno = EISDIR;
    return -1;
  }
  strcpy(name, last);
  for (int links = 0;; ++links) {
    char link[PATH_MAX];
    const ssize_t length = readlinkat(folder, name, link, sizeof link);
    /* No link there, or nothing: the end. */
    if (length < 0 && (errno == EINVAL || errno == ENOENT)) return folder;
    int error = length < 0                       ? errno
                : length == (ssize_t)sizeof link ? ENAMETOOLONG
                : links == kMostLinks            ? ELOOP
                : isProtectedLink(folder, name)  ? EACCES
                                                 : 0;
    const int next = error ? -1 : openLinkFolder(folder, link, (size_t)length, name);
    if (next < 0 && !error) error = errno;
    close(folder);
    if (next < 0) {
      errno = error;
      return -1;
    }
    folder = next;
  }
}

/* Where the links at the end of `path` lead to nothing yet in a folder that takes only appends, in
 * which a file that the open made could never be removed again, makes the file there as makeIn does
 * (without a name, to be linked at the links' end once whole) and notes that folder and name: the
 * file, or -1 with errno set, also where the links cannot be followed (as the kernel's open would
 * fail too). Else -1 and errno 0, for the open to make the file. */
static int makeAtLinkEnd(const char* path, int flags) {
  char name[NAME_MAX + 1];
  const int folder = openLinkEnd(path, name);
  if (folder < 0) return -1;
  if (!isAppendOnly(folder)) {
    close(folder);
    errno = 0;
    return -1;
  }
  const int fd = makeIn(folder, name, flags);
  if (fd < 0) {
    /* Something is there now, which the open reaches. */
    const int error = errno == EEXIST ? 0 : errno;
    close(folder);
    errno = error;
    return -1;
  }
  current.folder = folder;
  strcpy(current.name, name);
  return fd;
}

/* Opens `path` for writing as a shell's `>` would, but without truncating it, so that what the
 * kernel refuses (a folder that may not be written, a protected link or file in a sticky folder, a
 * descriptor of another process's that may not be had) is refused, and a magic link leads where it
 * does. The file is made as new only where nothing is there, so that a file made is known as such
 * and removed on failure; the signals are held from its making until it is noted. Its folder is
 * opened first, so that a file is never made that the host could not find again to remove, for
 * want of a descriptor. Without waiting for a pipe's reader: ENXIO then. */
static int openAsShell(const char* path) {
  const int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  sigset_t previous;
  struct stat info;
  holdSignals(&previous);
  const char* name;
  int folder = openFolderOf(path, &name), fd = -1;
  if (folder >= 0) {
    fd = makeIn(folder, name, flags);
  } else if (!errno) {
    /* The path names no file of its own: the open says why it cannot be written. */
    fd = open(path, flags | O_EXCL, 0666);
  }
  int made = fd >= 0;
  if (made) {
    current.folder = folder;
    strcpy(current.name, name);
    folder = -1;
  }
  if (fd < 0 && errno == EEXIST) {
    /* Something is there; or a link that leads to nothing yet, whose end the open makes, or
     * makeAtLinkEnd where that end is in a folder that takes only appends. The folder's descriptor
     * is kept until then, so that one is free to find that end by. */
    const int missing = stat(path, &info) != 0 && errno == ENOENT;
    if (!missing && folder >= 0) {
      close(folder);
      folder = -1;
    }
    if (!missing) releaseSignals(&previous);
    errno = 0;
    if (missing) fd = makeAtLinkEnd(path, flags);
    if (fd < 0 && !errno) {
      fd = open(path, flags, 0666);
      made = missing && fd >= 0;
    }
  }
  const int error = errno;
  if (folder >= 0) close(folder);
  if (made && !current.unnamed && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      (current.folder >= 0 || locate(fd, path, &info))) {
    noteMade(&info);
    madeByOpen = 1;
  }
  releaseSignals(&previous);
  errno = error;
  return fd;
}

/* mkstemp within `folder`: a new file there, the XXXXXX that ends `name` made random; or -1, with
 * errno set. The signals are held from its making until it is noted. */
static int createIn(int folder, char* name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  char* const suffix = name + strlen(name) - 6;
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes) return -1;
    for (int i = 0; i < 6; ++i) suffix[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
    sigset_t previous;
    holdSignals(&previous);
    const int fd = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int error = errno;
    temporaryExists = fd >= 0;
    releaseSignals(&previous);
    errno = error;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

/* Whether the host has `capability` in effect. */
static int hasCapability(int capability) {
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
  return syscall(SYS_capget, &header, data) == 0 &&
         (data[capability / 32].effective >> (capability % 32) & 1);
}

static int mountOf(int fd, unsigned long long* id) {
  struct statx info;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID)) {
    return 0;
  }
  *id = info.stx_mnt_id;
  return 1;
}

/* Whether a file may be renamed over the located one: not where it is a mount of its own (a file
 * bind-mounted there), nor in a folder that takes only appends, nor in a sticky folder where
 * neither it nor the folder is the host's and the host may not override that. */
static int mayRenameOver(const struct stat* file) {
  struct stat folder;
  unsigned long long fileMount, folderMount;
  if (fstat(current.folder, &folder) != 0) return 0;
  if (mountOf(current.reached, &fileMount) && mountOf(current.folder, &folderMount) &&
      fileMount != folderMount) {
    return 0;
  }
  if (isAppendOnly(current.folder)) return 0;
  const uid_t user = geteuid();
  return !(folder.st_mode & S_ISVTX) || file->st_uid == user || folder.st_uid == user ||
         hasCapability(CAP_FOWNER);
}

/* Reads the extended attribute `name` of `fd` into a new buffer: its size, or -1 with errno set. */
static ssize_t readAttribute(int fd, const char* name, char** value) {
  const ssize_t size = fgetxattr(fd, name, NULL, 0);
  *value = size >= 0 ? malloc(size > 0 ? (size_t)size : 1) : NULL;
  if (size < 0 || !*value) return -1;
  return fgetxattr(fd, name, *value, (size_t)size);
}

/* Gives `to` the extended attributes of `from`, its access control list among them, and no other
 * list than that one: so that the new file lets in those whom the old one let in, and no more (a
 * folder's default list would otherwise pass to it, and the mode's group bits, which are the
 * list's mask, would open it to the file's group). 0, or the errno value of a failure. */
static int copyAttributes(int from, int to) {
  static const char kAccessList[] = "system.posix_acl_access";
  ssize_t size = flistxattr(from, NULL, 0);
  char* names = size > 0 ? malloc((size_t)size) : NULL;
  if (size > 0 && (!names || (size = flistxattr(from, names, (size_t)size)) < 0)) {
    free(names);
    return errno;
  }
  if (size < 0) return errno == ENOTSUP ? 0 : errno;
  int error = 0, hasList = 0;
  for (const char* name = names; !error && size > 0 && name < names + size;
       name += strlen(name) + 1) {
    char* value;
    const ssize_t length = readAttribute(from, name, &value);
    if (length < 0 || fsetxattr(to, name, value, (size_t)length, 0) != 0) error = errno;
    hasList |= strcmp(name, kAccessList) == 0;
    free(value);
  }
  free(names);
  if (!error && !hasList && fremovexattr(to, kAccessList) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    error = errno;
  }
  return error;
}

/* The new file goes beside the file to replace, as .NAME.XXXXXX, so that renaming it is one step;
 * of a long NAME only the first 200 bytes are kept, so that the new file's name is no longer than a
 * name may be. It takes the old file's owner, group, mode and extended attributes. 0 and a new
 * file; 0 and none, where the folder takes no new file or the new one cannot have that owner and
 * group or those attributes; else an errno value. */
static int createTemporary(const struct stat* file) {
  snprintf(current.temporary, sizeof current.temporary, ".%.200s.XXXXXX", current.name);
  current.fd = createIn(current.folder, current.temporary);
  if (current.fd < 0) return errno == EACCES || errno == EPERM || errno == EROFS ? 0 : errno;
  struct stat made;
  int error = fstat(current.fd, &made) != 0 ? errno : 0;
  if (!error && (made.st_uid != file->st_uid || made.st_gid != file->st_gid) &&
      fchown(current.fd, file->st_uid, file->st_gid) != 0) {
    error = errno == EPERM ? -1 : errno;
  }
  /* After the owner, as a change of owner clears the set-user-ID and set-group-ID bits. */
  if (!error && fchmod(current.fd, file->st_mode & 07777) != 0) error = errno;
  /* After the mode, which would set an access control list's mask. */
  if (!error && copyAttributes(current.reached, current.fd) != 0) error = -1;
  if (!error) return 0;
  close(current.fd);
  current.fd = -1;
  sigset_t previous;
  holdSignals(&previous);
  removeTemporary();
  releaseSignals(&previous);
  return error < 0 ? 0 : error;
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

/* The descriptor of the host's that `path` names, as /dev/stdout leads to /proc/self/fd/1, found
 * by following its links; or -1. It counts only where the kernel's open of the path reaches the
 * same file. */
static int namedDescriptor(const char* path) {
  char end[PATH_MAX], folder[PATH_MAX];
  if (snprintf(end, PATH_MAX, "%s", path) >= PATH_MAX) return -1;
  for (int links = 0; links <= kMostLinks; ++links) {
    const int folderLength = folderOf(end, folder);
    if (folderLength < 0) return -1;
    const int fd = descriptorNumber(end + folderLength);
    if (fd >= 0 && isDescriptorFolder(folderLength ? folder : ".")) return fd;
    if (!followLink(end)) return -1;
  }
  return -1;
}

/* Whether `fd` is open for writing, and not in place of a descriptor that the host lacked. */
static int isWritable(int fd) {
  const int flags = isPlaceholder(fd) ? -1 : fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

static int isOpenAs(int fd, const struct stat* file) {
  struct stat info;
  return fstat(fd, &info) == 0 && sameFile(&info, file);
}

static int appendsTo(int fd, const struct stat* file) {
  return isWritable(fd) && (fcntl(fd, F_GETFL) & O_APPEND) && isOpenAs(fd, file);
}

/* The lowest descriptor of those the host was started with that appends to `file`, or -1. */
static int descriptorOf(const struct stat* file) {
  int found = -1;
  DIR* listing = opendir("/dev/fd");
  for (const struct dirent* entry; listing && (entry = readdir(listing));) {
    const int fd = descriptorNumber(entry->d_name);
    if (fd >= 0 && fd != dirfd(listing) && fd != current.reached && (found < 0 || fd < found) &&
        appendsTo(fd, file)) {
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
 * held stays. A descriptor that was closed when the host started, or that is open for reading
 * only, cannot be written: EBADF, as a write would say. */
static int writeThrough(int fd) {
  if (current.reached >= 0) close(current.reached);
  current.reached = -1;
  if (!isWritable(fd)) return EBADF;
  current.through = fd;
  current.fd = dup(fd);
  return current.fd < 0 ? errno : 0;
}

static int refuse(int error) {
  abandonOutput();
  return error;
}

int openOutput(const char* path) {
  /* A write beyond the file-size limit then fails with EFBIG, and is told as any other failure,
   * instead of ending the host halfway. */
  signal(SIGXFSZ, SIG_IGN);
  cleanUpOnEnd();
  current.error = current.inPlace = current.unnamed = 0;
  current.through = -1;
  const int tooLong = nameLengthError(path);
  if (tooLong) return tooLong;
  const int named = namedDescriptor(path);
  current.reached = openAsShell(path);
  if (current.reached < 0 && errno == ENXIO) {
    /* A pipe without a reader, or a socket, which the open cannot reach: one of the host's is
     * written through; any other pipe is waited for, as the shell would. */
    if (named >= 0) return writeThrough(named);
    current.reached = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  if (current.reached < 0) return errno;
  struct stat info;
  if (fcntl(current.reached, F_SETFL, fcntl(current.reached, F_GETFL) & ~O_NONBLOCK) != 0 ||
      fstat(current.reached, &info) != 0) {
    return refuse(errno);
  }
  if (named >= 0 && isOpenAs(named, &info)) return writeThrough(named);
  if (!S_ISREG(info.st_mode)) {
    current.fd = current.reached;
    current.reached = -1;
    return 0;
  }
  /* A file that a descriptor appends to, as after `2>>log`, is appended to, so that what it held
   * stays. Any other is replaced, though a descriptor may write to it: written at that one's
   * offset, the frame would leave the file's old tail after it. */
  const int appending = descriptorOf(&info);
  if (appending >= 0) return writeThrough(appending);
  if (!current.unnamed && (madeByOpen || locate(current.reached, path, &info)) &&
      mayRenameOver(&info)) {
    const int error = createTemporary(&info);
    if (error) return refuse(error);
  }
  current.inPlace = current.fd < 0;
  return 0;
}

int outputIsOpenAs(int fd) {
  if (isPlaceholder(fd)) return 0;
  if (fd == current.through) return 1;
  struct stat mine;
  /* A device opened twice, such as /dev/null, is not one stream that the bytes would share. */
  return fstat(current.reached >= 0 ? current.reached : current.fd, &mine) == 0 &&
         !S_ISCHR(mine.st_mode) && !S_ISBLK(mine.st_mode) && isOpenAs(fd, &mine);
}

int outputIsNamedFile(void) { return current.through < 0 && current.reached >= 0; }

static void hold(const void* bytes, size_t size) {
  if (current.heldSize + size > current.heldCapacity) {
    const size_t capacity = (current.heldSize + size) * 2;
    unsigned char* held = realloc(current.held, capacity);
    if (!held) {
      current.error = ENOMEM;
      return;
    }
    current.held = held;
    current.heldCapacity = capacity;
  }
  memcpy(current.held + current.heldSize, bytes, size);
  current.heldSize += size;
}

void writeOutput(const void* bytes, size_t size) {
  if (current.inPlace) {
    if (!current.error) hold(bytes, size);
    return;
  }
  for (const char* next = bytes; !current.error && size > 0;) {
    const ssize_t written = write(current.fd, next, size);
    if (written < 0 && errno != EINTR) current.error = errno;
    if (written > 0) next += written, size -= (size_t)written;
  }
}

/* Writes `size` bytes at `offset` of `fd`: 0, or the errno value of the failure. */
static int writeAt(int fd, const unsigned char* bytes, size_t size, off_t offset) {
  for (size_t done = 0; done < size;) {
    const ssize_t written = pwrite(fd, bytes + done, size - done, offset + (off_t)done);
    if (written < 0 && errno != EINTR) return errno;
    if (written > 0) done += (size_t)written;
  }
  return 0;
}

/* Cuts the file `fd` at `size`, which also gives back the space reserved beyond it, and returns
 * `error`. */
static int cutTo(int fd, off_t size, int error) {
  (void)ftruncate(fd, size);
  return error;
}

/* Writes the bytes held over the file's own, then cuts what is left of the old ones. What would not
 * fit (the file-size limit, the space that the file system has for it) is told before a byte of
 * the file changes: the space is reserved first, and a reserve that the file system could make only
 * in part is given back. The bytes beyond the file's old end go first, so that where it can make no
 * reserve (as ext3 cannot) and room runs short for them, the file is cut back to that end; over its
 * old bytes the rest then needs no new room. */
static int writeInPlace(void) {
  const int fd = current.reached;
  const size_t size = current.heldSize;
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      size > limit.rlim_cur) {
    return EFBIG;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  const off_t old = info.st_size;
  if (size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    return cutTo(fd, old, errno);
  }
  const size_t over = (off_t)size < old ? size : (size_t)old;
  int error = writeAt(fd, current.held + over, size - over, (off_t)over);
  if (error) return cutTo(fd, old, error);
  error = writeAt(fd, current.held, over, 0);
  if (!error && ftruncate(fd, (off_t)size) != 0) error = errno;
  if (error) return cutTo(fd, (off_t)size > old ? (off_t)size : old, error);
  return fsync(fd) != 0 ? errno : 0;
}

/* Whether the file that the open reached by its name has that name still: 0, else EEXIST where
 * another file has it now, and ENOENT where none has. */
static int stillNamed(void) {
  struct stat named;
  if (fstatat(current.folder, current.name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return isOpenAs(current.reached, &named) ? 0 : EEXIST;
}

/* Gives the file made without a name the output's name, once it is whole: EEXIST where another
 * file took that name meanwhile, which stays. */
static int linkUnnamed(void) {
  if (linkat(current.reached, "", current.folder, current.name, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT) return errno;
  /* A kernel that asks a capability for that links it through the host's own link to it. */
  const int linked = linkat(AT_FDCWD, linkTo(current.reached).path, current.folder, current.name,
                            AT_SYMLINK_FOLLOW);
  return linked == 0 ? 0 : errno;
}

/* Finishes the bytes held, in the file that the open reached or in the one that it made without a
 * name. A file that the open reached by its name and that the name no longer leads to, as another
 * moved it away, removed it or moved a file over it meanwhile, does not hold the output: EEXIST
 * where another file has the name, which stays, and ENOENT where none has. Where that is so before
 * the bytes are written, they are not; where it comes while they are, they are in the file that the
 * open reached, wherever it is now. */
static int finishInPlace(void) {
  struct stat info;
  const int named = !current.unnamed && current.folder >= 0;
  int error = named ? stillNamed() : 0;
  if (!error) error = writeInPlace();
  if (!error && current.unnamed) error = linkUnnamed();
  if (!error && named) error = stillNamed();
  /* What the host wrote into the file that its open made is its own, to remove on failure. */
  if (madeByOpen && fstat(current.reached, &info) == 0) noteMade(&info);
  return error;
}

/* Waits until no other host writes the file that the open reached in place, then keeps others from
 * doing so until this one has closed it: so two hosts that write one output in place take turns,
 * and it holds the last one's bytes whole, never a mix. The lock is one of the open file's own
 * (F_OFD_SETLKW over the whole file), which a flock that the host runs under, as `flock OUT host
 * -o OUT`, does not hold up. A signal ends the host while it waits. */
static int takeTurn(void) {
  struct flock whole = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
  while (fcntl(current.reached, F_OFD_SETLKW, &whole) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

/* Puts the new file in the output's place by exchanging their names, so that a file that took the
 * output's name meanwhile is not lost: where the exchange took another file than the one that the
 * open reached, the names go back, and EEXIST. Where the name leads nowhere now, the new file takes
 * it unless another does first. Where the file system cannot exchange names, the name is looked at
 * just before the rename. */
static int replaceOutput(void) {
  const int folder = current.folder;
  const char *const name = current.name, *const temporary = current.temporary;
  struct stat took;
  if (renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) == 0) {
    if (fstatat(folder, temporary, &took, AT_SYMLINK_NOFOLLOW) == 0 &&
        isOpenAs(current.reached, &took)) {
      removeTemporary(); /* the earlier output, now under the new file's name */
      return 0;
    }
    /* Where the names cannot go back, the other file stays under the new file's name. */
    if (renameat2(folder, temporary, folder, name, RENAME_EXCHANGE) != 0) temporaryExists = 0;
    return EEXIST;
  }
  if (errno == ENOENT) {
    if (renameat2(folder, temporary, folder, name, RENAME_NOREPLACE) != 0) return errno;
  } else if (errno == EINVAL || errno == ENOSYS) {
    if (fstatat(folder, name, &took, AT_SYMLINK_NOFOLLOW) == 0 &&
        !isOpenAs(current.reached, &took)) {
      return EEXIST;
    }
    if (renameat(folder, temporary, folder, name) != 0) return errno;
  } else {
    return errno;
  }
  temporaryExists = 0;
  return 0;
}

int commitOutput(void) {
  int error = current.error;
  if (!error && current.inPlace) error = takeTurn();
  if (!error && current.inPlace) {
    /* A signal that comes meanwhile ends the host once the file is whole. */
    sigset_t previous;
    holdSignals(&previous);
    error = finishInPlace();
    releaseSignals(&previous);
  }
  /* On disk before the rename, so that after a crash the name holds the earlier bytes or the new
   * ones, not an empty file. */
  if (!error && temporaryExists && fsync(current.fd) != 0) error = errno;
  if (current.fd >= 0 && close(current.fd) != 0 && !error) error = errno;
  current.fd = -1;
  sigset_t previous;
  holdSignals(&previous);
  if (!error && temporaryExists) error = replaceOutput();
  /* The file that the open made is the output now. */
  if (!error) madeByOpen = 0;
  releaseSignals(&previous);
  abandonOutput();
  return error;
}

void abandonOutput(void) {
  removeLeftoversHeld();
  closeAll();
}
