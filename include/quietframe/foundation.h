/** The foundation library: arenas, threads, executors, numbers, containers, digests and files.
 *
 *  Objects are plain records that the caller places, and they all live the same way:
 *  - `construct_T` stores the Env and the defaults and allocates nothing;
 *  - `T_init` allocates, releasing what an earlier init held;
 *  - `T_recycle` releases, leaving the object constructed;
 *  - `destruct_T` releases and clears the record.
 *
 *  `T_getBufferSize` gives the bytes that an init requests, or a negative number for impossible
 *  parameters. It leaves out the arena's own overhead: see Heap2. */
#ifndef QUIETFRAME_FOUNDATION_H
#define QUIETFRAME_FOUNDATION_H

#include "quietframe/foundation/array_list.h"
#include "quietframe/foundation/blocking_queue.h"
#include "quietframe/foundation/bytes.h"
#include "quietframe/foundation/count_down_latch.h"
#include "quietframe/foundation/element.h"
#include "quietframe/foundation/env.h"
#include "quietframe/foundation/factory.h"
#include "quietframe/foundation/file.h"
#include "quietframe/foundation/file_name.h"
#include "quietframe/foundation/linked_list.h"
#include "quietframe/foundation/lock_free.h"
#include "quietframe/foundation/message_digest.h"
#include "quietframe/foundation/parallel_executor.h"
#include "quietframe/foundation/pel.h"
#include "quietframe/foundation/priority_queue.h"
#include "quietframe/foundation/random_number.h"
#include "quietframe/foundation/raw_double.h"
#include "quietframe/foundation/set_and_list.h"
#include "quietframe/foundation/soft_double.h"
#include "quietframe/foundation/text.h"
#include "quietframe/foundation/threads.h"
#include "quietframe/foundation/tree.h"

#endif
