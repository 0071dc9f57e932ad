// The one place where the image model uses the C heap and keeps process-wide state.
#include "quietframe/image/debug_image.h"

#include <cstdlib>

#include "foundation/concurrent/atomic.h"
#include "image/image_util.h"

using namespace qf;

namespace {

struct Entry {
  Image image;
  uint8_t* pixels;  ///< Null while the entry is free.
  Entry* next;
};

struct Registry {
  /// For holders who initialise their image anew, with owned planes.
  uint8_t arena[102400];
  Env env;
  /// Oldest first. They stay until the end, so that their records never move.
  Entry* entries;
  int handedOut;
};

uint32_t registryLock = 0;
Registry* registry = nullptr;

template <class T>
T* allocateOnHeap() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

bool createRegistry() {
  registry = allocateOnHeap<Registry>();
  if (registry) construct_Env(&registry->env, registry->arena, sizeof registry->arena);
  return registry != nullptr;
}

void vacate(Entry& entry) {
  destruct_Image(&entry.image);
  std::free(entry.pixels);
  entry.pixels = nullptr;
}

Status destroyRegistry() {
  if (!registry) return RAV_OK;
  while (Entry* const entry = registry->entries) {
    registry->entries = entry->next;
    if (entry->pixels) vacate(*entry);
    std::free(entry);
  }
  const Status status = destruct_Env(&registry->env);
  std::free(registry);
  registry = nullptr;
  return status;
}

/// The first free entry, or a new one; null when the heap is exhausted.
Entry* findFreeEntry() {
  Entry** link = &registry->entries;
  while (*link && (*link)->pixels) link = &(*link)->next;
  if (!*link) *link = allocateOnHeap<Entry>();
  return *link;
}

}  // namespace

Image* DebugImage_assign(int32_t width, int32_t height, ImageFormat format) {
  const auto size = [=](uint32_t selector) {
    return Image_getSize(width, height, format, selector);
  };
  if (size(RAV_SIZE_TOTAL) == 0) return nullptr;

  const SpinGuard guard(registryLock);
  if (!registry && !createRegistry()) return nullptr;
  Entry* const entry = findFreeEntry();
  if (entry) entry->pixels = static_cast<uint8_t*>(std::malloc(size(RAV_SIZE_TOTAL)));
  if (!entry || !entry->pixels) {
    if (registry->handedOut == 0) destroyRegistry();
    return nullptr;
  }

  uint8_t* const second = entry->pixels + size(RAV_SIZE_BYTES0);
  const ImagePlanes3 planes{{entry->pixels, second, second + size(RAV_SIZE_BYTES1)},
                            {size(RAV_SIZE_PITCH0), size(RAV_SIZE_PITCH1), size(RAV_SIZE_PITCH2)}};
  construct_Image(&entry->image, &registry->env);
  initOverPlanes(entry->image, width, height, planes, format);  // Cannot fail: the size is valid.
  ++registry->handedOut;
  return &entry->image;
}

RavStatus DebugImage_release_(Image* image) {
  if (!image) return RAV_OK;
  const SpinGuard guard(registryLock);
  for (Entry* entry = registry ? registry->entries : nullptr; entry; entry = entry->next) {
    if (!entry->pixels || entry->image.plane[0] != image->plane[0]) continue;
    vacate(*entry);
    return --registry->handedOut == 0 ? destroyRegistry() : RAV_OK;
  }
  return RAV_INVALID_ARGUMENT;
}

RavStatus DebugImage_cleanup() {
  const SpinGuard guard(registryLock);
  return destroyRegistry();
}
