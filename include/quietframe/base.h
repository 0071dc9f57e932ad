/** What every Quietframe header stands on: linkage, exported names and status codes. */
#ifndef QUIETFRAME_BASE_H
#define QUIETFRAME_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define RAV_BEGIN_DECLS extern "C" {
#define RAV_END_DECLS }
#else
#define RAV_BEGIN_DECLS
#define RAV_END_DECLS
#endif

/** Exports a name as it is spelt. */
#define RAV_EXPORT_PLAIN __attribute__((visibility("default")))

/** Exports a library function. Sources use the short name; the symbol carries the prefix. */
#define RAV_EXPORT(name) __asm__("rav_dravik_10bit_" #name) RAV_EXPORT_PLAIN

/** 0 on success. Failures have bit 31 set, so they are negative. An operation of several steps may
 *  return the bitwise OR of their statuses. */
typedef int32_t RavStatus;

#define RAV_OK ((RavStatus)0)
/** A failure without a more specific code: empty input, an unknown method, a singular system. */
#define RAV_FAILED ((RavStatus)0x80000000)
/** A null pointer, or a value or size out of range. */
#define RAV_INVALID_ARGUMENT ((RavStatus)0x80000001)
/** A call out of order. */
#define RAV_INVALID_STATE ((RavStatus)0x80000002)
/** The arena has no block that is large enough. */
#define RAV_OUT_OF_MEMORY ((RavStatus)0x80000004)
/** A file-system call failed. */
#define RAV_FILE_ERROR ((RavStatus)0x80000008)
/** An unsupported format, format pair or operation. */
#define RAV_UNSUPPORTED ((RavStatus)0x80000010)
/** Empty, or not found. */
#define RAV_NOT_FOUND ((RavStatus)0x80000020)
/** A timed wait ran out. */
#define RAV_TIMED_OUT ((RavStatus)0x80000080)
/** An operating-system call failed, or the work buffer is too small. */
#define RAV_SYSTEM_ERROR ((RavStatus)0xC0000000)
/** Not a failure: a Pel event has not completed yet. */
#define RAV_PENDING ((RavStatus)0x10000)
/** A task or kernel did not run: its executor is shutting down, or what it waited for failed. */
#define RAV_CANCELLED ((RavStatus)0x20000)

#endif
