/** The host glue's buffer. It has a header of its own because hosts have their own uses for the
 *  name. */
#ifndef QUIETFRAME_ENGINE_LINK_BUFFER_H
#define QUIETFRAME_ENGINE_LINK_BUFFER_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/** From LINK_ravlen_duskmere_initialize to LINK_ravlen_duskmere_finalize, and from a failed
 *  initialize that took it until the next initialize or finalize; else NULL, as it is in a child
 *  process until the child's own initialize (see quietframe.h). The glue writes it under its own
 *  lock, so a host reads it on the thread that called initialize, or on one that knows by the
 *  host's own means that initialize has returned. The glue itself never reaches it through this
 *  name, so a host's own global named `buffer`, of any type, stays as the host keeps it (and this
 *  one is then out of the host's sight). Code that reads it must reach it through the global offset
 *  table, as code built with -fPIC does under GCC and Clang. Code built otherwise may be given a
 *  copy of the pointer, taken at load, that stays NULL: so is code that Debian's GCC builds by
 *  default on x86-64 (-fPIE), and code that is not position-independent. */
extern void* buffer RAV_EXPORT_PLAIN;

RAV_END_DECLS

#endif
