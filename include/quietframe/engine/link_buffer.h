/** The host glue's buffer. It has a header of its own because hosts have their own uses for the
 *  name. */
#ifndef QUIETFRAME_ENGINE_LINK_BUFFER_H
#define QUIETFRAME_ENGINE_LINK_BUFFER_H

#include "quietframe/base.h"

RAV_BEGIN_DECLS

/** From LINK_ravlen_duskmere_initialize to LINK_ravlen_duskmere_finalize; else NULL. */
extern void* buffer RAV_EXPORT_PLAIN;

RAV_END_DECLS

#endif
