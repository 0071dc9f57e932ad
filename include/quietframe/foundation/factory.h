/** A pool of equal nodes, and the record through which a Set or a List draws on one. Nothing here
 *  takes a lock or accepts a null record. */
#ifndef QUIETFRAME_FOUNDATION_FACTORY_H
#define QUIETFRAME_FOUNDATION_FACTORY_H

#include "quietframe/foundation/env.h"

RAV_BEGIN_DECLS

/** The fields may be read. Memory comes in chunks, which are kept until init or destruct. */
typedef struct Factory {
  int32_t growable;
  int32_t nodeSize; /**< Rounded up to a multiple of the size of a pointer. */
  struct FactoryChunk* chunks;
  int32_t inUse;
  int32_t capacity;
  void* freeList;
  int32_t references; /**< The containers that use the factory. */
  Env* env;
} Factory;

RavStatus construct_Factory(Factory* factory, Env* env) RAV_EXPORT(construct_Factory);
/** RAV_INVALID_STATE while nodes are in use, RAV_INVALID_ARGUMENT for a node size below 1 or a
 *  negative count; neither changes anything. RAV_OUT_OF_MEMORY leaves the factory empty. */
RavStatus Factory_init(Factory* factory, int32_t growable, int32_t nodeSize, int32_t initialNodes)
    RAV_EXPORT(Factory_init);
/** The node that was freed last, not cleared, or NULL. A growable factory that has run dry doubles
 *  its capacity, adding at least 8 nodes. */
void* Factory_alloc(Factory* factory) RAV_EXPORT(Factory_alloc);
/** Takes a node back; NULL is ignored. */
RavStatus Factory_free(Factory* factory, void* node) RAV_EXPORT(Factory_free);
/** RAV_INVALID_STATE, with nothing freed, while a container uses the factory. */
RavStatus destruct_Factory(Factory* factory) RAV_EXPORT(destruct_Factory);

/** A container must be empty when it changes or gives up its factory. */
typedef struct Container {
  Factory* factory;
  int32_t ownsFactory;
  Env* env;
} Container;

RavStatus construct_Container(Container* container, Env* env) RAV_EXPORT(construct_Container);
/** Gives the container a factory of its own, with the arguments and statuses of Factory_init; it
 *  must not be passed to another container. One that could never hold a node (not growable, and a
 *  size or count of 0) is left out, with RAV_OK. */
RavStatus Container_init(Container* container, int32_t growable, int32_t nodeSize,
                         int32_t initialNodes) RAV_EXPORT(Container_init);
/** Lets the container use a factory of the caller's, or none for NULL. */
RavStatus Container_setFactory(Container* container, Factory* factory)
    RAV_EXPORT(Container_setFactory);
/** Both give up the factory, and free it if it is the container's own. */
RavStatus Container_recycle(Container* container) RAV_EXPORT(Container_recycle);
RavStatus destruct_Container(Container* container) RAV_EXPORT(destruct_Container);

RAV_END_DECLS

#endif
