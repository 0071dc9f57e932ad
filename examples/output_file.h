/* The host's output, written whole or not at all.
 *
 * Where the output is a regular file, or nothing yet, the bytes go to a new file beside it, which
 * takes the output's name only once every byte is on disk and the file is closed. So a failure, an
 * exit, or a signal that ends the host (one that can be caught) leaves an earlier output as it was
 * and no other file behind. A symbolic link stays: the file that it leads to is replaced, or made.
 * Replacing a file breaks its hard links (another name of it keeps the earlier bytes), and a file
 * bind-mounted as the output fails only when it is renamed over, after the merge, keeping the old
 * file. A device or a pipe, such as /dev/full, is written directly. So is a descriptor that the
 * host was started with, at its offset and in its mode: one that the output names (/dev/stdout,
 * /dev/fd/3, /proc/self/fd/3), and one open for appending to the regular file that the output is,
 * as after `2>>log` with log as the output, so that what the file held stays. A file that another
 * descriptor writes to is replaced as any other. The host writes one output at a time. */
#ifndef OUTPUT_FILE_H
#define OUTPUT_FILE_H

#include <stddef.h>

/* Puts /dev/null in place of each of the standard descriptors 0, 1 and 2 that is closed, so that no
 * file of the host's takes one of them, and an output that names one of those is refused: 0, or the
 * errno value that says why /dev/null cannot be opened. Called first. */
int holdStandardDescriptors(void);

/* Makes ready to write `path`, so that a path that cannot be written is told before any work is
 * spent on it: 0, or the errno value that says why. A descriptor that is closed, or that is open
 * for reading only, gives EBADF. */
int openOutput(const char* path);

/* Whether the output is written through `fd`, or is the regular file or pipe that it writes to. A
 * device that both open, such as /dev/null, is not one stream, so it does not count. */
int outputIsOpenAs(int fd);

/* Appends `size` bytes. A failure is kept for commitOutput, which reports it. */
void writeOutput(const void* bytes, size_t size);

/* Puts the bytes written in place of the output: 0, or the errno value of the first failure, in
 * which case a file that was to be replaced is as it was. */
int commitOutput(void);

/* Drops the bytes written, so that an earlier output stays as it was. */
void abandonOutput(void);

#endif
