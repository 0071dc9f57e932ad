/*
 * Ties an ImageProc2 to an Env and a replaceable Pel, freeing neither: destruction clears the
 * fields, while recycling drops just the Pel, so ImageProc2_setPel can supply another without
 * reconstruction.
 */
#include "quietframe/imageproc2.h"

RavStatus construct_ImageProc2(ImageProc2* proc, Env* env) {
  if (!proc || !env) return RAV_INVALID_ARGUMENT;
  *proc = {env, nullptr};
  return RAV_OK;
}

RavStatus destruct_ImageProc2(ImageProc2* proc) {
  if (!proc) return RAV_INVALID_ARGUMENT;
  *proc = {};
  return RAV_OK;
}

RavStatus ImageProc2_init(ImageProc2* proc) { return proc ? RAV_OK : RAV_INVALID_ARGUMENT; }

RavStatus ImageProc2_recycle(ImageProc2* proc) { return ImageProc2_setPel(proc, nullptr); }

RavStatus ImageProc2_setPel(ImageProc2* proc, Pel* pel) {
  if (!proc) return RAV_INVALID_ARGUMENT;
  proc->pel = pel;
  return RAV_OK;
}
