/*
 * Stamps out setters that differ only in name: each stores three pointer-sized values in the first
 * three slots of an argument array and reports success.
 */
#include "quietframe/imageproc/resize.h"

// `args` must have room for three values, which are stored as they come. The macro expands to a
// whole function definition, so its uses below take no semicolon.
#define DEFINE_SET_ARGS(name)                                                              \
  RavStatus ImageProc_##name##_setArgs(uintptr_t* args, uintptr_t first, uintptr_t second, \
                                       uintptr_t third) {                                  \
    args[0] = first;                                                                       \
    args[1] = second;                                                                      \
    args[2] = third;                                                                       \
    return RAV_OK;                                                                         \
  }

DEFINE_SET_ARGS(resizerImageUint8)
DEFINE_SET_ARGS(resizerImageUint16)
DEFINE_SET_ARGS(resizerImageInt32)
DEFINE_SET_ARGS(resizerImageFloat)
DEFINE_SET_ARGS(resizerImageUV)
DEFINE_SET_ARGS(resizerImageUint888)
DEFINE_SET_ARGS(resizerImageUint8888)
DEFINE_SET_ARGS(shrinkaverageImageUint8)
DEFINE_SET_ARGS(shrinkaverageImageUint16)
DEFINE_SET_ARGS(shrinkaverageImageInt32)
DEFINE_SET_ARGS(shrinkaverageImageUV)
