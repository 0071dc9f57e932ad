/* The host's output, written whole or not at all where it can be.
 *
 * The output is opened first, before any work, as a shell's `>` opens it but without emptying it:
 * so what the kernel refuses there is refused, with the kernel's reason, and a link leads where the
 * kernel lets it (a link of another user's in a sticky folder, where the kernel protects such
 * links, is refused; /proc/PID/fd/N leads to the file that that process has open). Where nothing
 * was there, that open makes the file; it is removed again on a failure, an exit, or a signal, but
 * only while its name still leads to it and it is as the host left it (its size and times), so that
 * what another user wrote into it meanwhile stays. Another's write that lands between that look and
 * the removal still goes with it. The file's folder is opened first, so that the host never makes a
 * file that it would lack a descriptor to remove. In a folder that takes only appends (chattr +a),
 * where no file can be removed, the file is made without a name, and given the output's name once
 * it is whole; where the file system cannot make such a file, the output is refused before any
 * work, with EPERM. A link (of any folder's) that leads to nothing yet in such a folder is handled
 * alike: the file is made there without a name, and given the name at the link's end once whole.
 * The host follows such links itself, from folder to folder, refusing as the kernel would a link
 * that the kernel protects, or links that it could not follow; where another changes them between
 * the host's look and its open, a file that the open makes in such a folder stays, empty, where the
 * host fails. A path that the kernel would refuse as too long (PATH_MAX bytes or more, or a part
 * between slashes of more than NAME_MAX) is refused before any work, with ENAMETOOLONG, and no path
 * is ever cut short.
 *
 * A regular file that the open reached is replaced where it can be: the bytes go to a new file
 * beside it in its own folder, with its owner, group, mode and extended attributes (its access
 * control list among them), which takes its name only once every byte is on disk and the file is
 * closed. So a failure, an exit, or a signal that ends the host (any that can be caught and is not
 * ignored) leaves an earlier output as it was and no other file behind; the host then ends as the
 * signal would. A symbolic link stays: the file that it leads to is replaced. Replacing a file
 * breaks its hard links (another name of it keeps the earlier bytes).
 *
 * The new file takes the name by an exchange of the two names, so that a file moved to the
 * output's name while the host worked is not lost: where the name no longer led to the file that
 * the open reached, the names go back, that file stays and the new one is removed, and the write
 * fails with EEXIST. Where the name leads nowhere by then, the new file takes it unless another
 * file does first (EEXIST again). Until the names go back, the other file has the new file's name,
 * and keeps it where the host is killed (SIGKILL) just then. Where the file system cannot exchange
 * names, the name is looked at just before the rename, and a file moved there in between is lost.
 * The names are those of the folder that the open found: where another moves that folder while the
 * host works, the output is written there, wherever it lies, as a shell's `>` would write it.
 *
 * Where the file that the open reached cannot be replaced whole, it is written in place through
 * that open, once every byte is ready: the new bytes over the old, then the old tail cut. That is
 * where it has no name left (a deleted file that a process holds), where its folder takes no new
 * file (one that the host may not write), where a sticky folder keeps the host from renaming over
 * it (neither the file nor the folder is the host's), where its folder takes only appends, where it
 * is a mount of its own (a file bind-mounted there), and where the host may not give a new file its
 * owner and group or its extended attributes. A write that would pass the file-size limit, or that
 * the file system has no room for, is then told before a byte of the file changes, and leaves the
 * space free: the space is reserved first where the file system can, and the bytes beyond the
 * file's old end are written before those over its old bytes, and cut off again where room runs
 * short, so that the old bytes stay where no reserve can be made (as on ext3), though the file
 * grows for a moment (and keeps the new tail where the file system fails to cut it back). What
 * remains there: a file with holes, or a file system that finds new room for bytes written over old
 * ones, can still run short while the old bytes are written over, and leave the file part new. A
 * signal that comes while the bytes are written ends the host once they are; a later failure of the
 * file system's may leave the file part new. Two hosts that write one file in place take turns:
 * each holds a lock on it from before its first byte until its last is on disk (fcntl's
 * F_OFD_SETLKW over the whole file, which on a local file system a flock, as of `flock OUT
 * merge_burst -o OUT`, does not hold up), and the other waits for it, so that the file holds one
 * whole output, the last one's. A program that holds a lock of fcntl's on the file makes the host
 * wait too; a signal still ends a host that waits. Where the name that the open followed no longer
 * leads to that file (another moved it away or removed it, or moved a file over it, meanwhile), the
 * output is not written, and fails with EEXIST where a file has the name, which stays, and else
 * ENOENT; where that comes while the bytes are written, they are in the file that the open reached,
 * wherever it is, and the write fails alike.
 *
 * A device or a pipe, such as /dev/full, is written directly. So is a descriptor that the host was
 * started with, at its offset and in its mode: one that the output names (/dev/stdout, /dev/fd/3,
 * /proc/self/fd/3), and one open for appending to the regular file that the output is, as after
 * `2>>log` with log as the output, so that what the file held stays. A file that another
 * descriptor writes to is replaced as any other. The host writes one output at a time. */
#ifndef OUTPUT_FILE_H
#define OUTPUT_FILE_H

#include <stddef.h>

/* Puts /dev/null in place of each of the standard descriptors 0, 1 and 2 that is closed, so that no
 * file of the host's takes one of them, and an output that names one of those is refused: 0, or the
 * errno value that says why /dev/null cannot be opened. Called first. */
int holdStandardDescriptors(void);

/* Makes ready to write `path`, so that a path that cannot be written is told before any work is
 * spent on it: 0, or the errno value that says why. A descriptor of the host's that the path names
 * and that is open for reading only, or that was closed when the host started, gives EBADF; one
 * that is closed gives the kernel's ENOENT. */
int openOutput(const char* path);

/* Whether the output is written through `fd`, or is the regular file or pipe that it writes to. A
 * device that both open, such as /dev/null, is not one stream, so it does not count. */
int outputIsOpenAs(int fd);

/* Whether the output is a regular file that its name reaches, to be replaced or written in place,
 * and not a descriptor that the host was started with, a device or a pipe. */
int outputIsNamedFile(void);

/* Appends `size` bytes. A failure is kept for commitOutput, which reports it. */
void writeOutput(const void* bytes, size_t size);

/* Puts the bytes written in place of the output: 0, or the errno value of the first failure, in
 * which case a file that was to be replaced is as it was, and one that the open made is gone.
 * EEXIST says that another file took the output's name while the host worked, and stays there. */
int commitOutput(void);

/* Drops the bytes written, so that an earlier output stays as it was, and removes a file that the
 * open made. */
void abandonOutput(void);

#endif
