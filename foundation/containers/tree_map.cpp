// An element of the tree is an entry: a pointer to the map, the key, the value. The pointer is how
// the entry functions find those of the key and the value.
#include "foundation/containers/red_black_tree.h"
#include "foundation/math/integer.h"
#include "foundation/memory/unaligned.h"

using namespace qf;

namespace {

constexpr int64_t kKeyOffset = sizeof(void*);
/// On 32-bit targets the value follows the key without a gap.
constexpr int64_t kValueAlignment = sizeof(void*) == 8 ? 8 : 1;

int64_t valueOffset(const TreeMap& map) {
  return roundUp(kKeyOffset + map.keySize, kValueAlignment);
}

Elements keysOf(const TreeMap& map) { return {map.keySize, map.keyFunctions}; }
Elements valuesOf(const TreeMap& map) { return {map.valueSize, map.valueFunctions}; }

/// A view of an entry whose map pointer is set.
struct Entry {
  explicit Entry(const void* bytes)
      : map(*static_cast<const TreeMap*>(loadUnaligned<const void*>(bytes))),
        key(static_cast<uint8_t*>(const_cast<void*>(bytes)) + kKeyOffset) {}

  uint8_t* value() const { return key + (valueOffset(map) - kKeyOffset); }

  const TreeMap& map;
  uint8_t* key;
};

Entry beginEntry(void* bytes, const void* map) {
  storeUnaligned(bytes, map);
  return Entry(bytes);
}

Status constructEntry(void* bytes, void* map) {
  const Entry entry = beginEntry(bytes, map);
  const Status status = keysOf(entry.map).construct(entry.key);
  return status | valuesOf(entry.map).construct(entry.value());
}

Status destructEntry(void* bytes) {
  const Entry entry(bytes);
  const Status status = keysOf(entry.map).destruct(entry.key);
  return status | valuesOf(entry.map).destruct(entry.value());
}

Status copyEntry(void* destination, const void* source) {
  const Entry to(destination);
  const Entry from(source);
  const Status status = keysOf(to.map).copy(to.key, from.key);
  return status | valuesOf(to.map).copy(to.value(), from.value());
}

int32_t compareEntries(const void* a, const void* b) {
  const Entry entry(a);
  return keysOf(entry.map).compare(entry.map.keyCompare, entry.key, Entry(b).key);
}

void releaseScratch(TreeMap& map) {
  release(map.tree.env, map.probeBuffer);
  release(map.tree.env, map.entryBuffer);
}

Status ensureScratch(TreeMap& map) { return map.entryBuffer ? RAV_OK : TreeMap_init(&map); }

/// The key as an entry without a value, for the length of one search.
class Probe {
 public:
  Probe(TreeMap& map, const void* key)
      : entry_(beginEntry(map.probeBuffer, &map)),
        status_(keysOf(map).constructCopy(entry_.key, key)) {}
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() { keysOf(entry_.map).destruct(entry_.key); }

  const void* bytes() const { return entry_.map.probeBuffer; }
  /// Of constructing and copying the key.
  Status status() const { return status_; }

 private:
  Entry entry_;
  Status status_;
};

}  // namespace

RavStatus construct_TreeMap(TreeMap* map, Env* env, int32_t keySize, int32_t valueSize) {
  *map = {};
  map->keySize = keySize;
  map->valueSize = valueSize;
  map->keyFunctions = map->valueFunctions = defaultFunctions(env);
  // Impossible sizes give a negative one, for which no entry can be allocated.
  const int32_t entrySize =
      keySize < 0 || valueSize < 0 ? -1 : bufferSizeOrRefusal(valueOffset(*map) + valueSize);
  construct_RedBlackTree(&map->tree, env, entrySize);
  return RedBlackTree_setElementFunc(&map->tree, map, constructEntry, destructEntry, copyEntry,
                                     compareEntries);
}

RavStatus destruct_TreeMap(TreeMap* map) {
  const Status status = TreeMap_clear(map);
  releaseScratch(*map);
  *map = {};
  return status;
}

RavStatus TreeMap_init(TreeMap* map) {
  releaseScratch(*map);
  map->probeBuffer = allocate<uint8_t>(map->tree.env, kKeyOffset + map->keySize);
  map->entryBuffer = allocate<uint8_t>(map->tree.env, map->tree.elementSize);
  if (map->probeBuffer && map->entryBuffer) return RAV_OK;
  releaseScratch(*map);
  return RAV_OUT_OF_MEMORY;
}

RavStatus TreeMap_clear(TreeMap* map) { return RedBlackTree_clear(&map->tree); }

RavStatus TreeMap_recycle(TreeMap* map) {
  RETURN_IF_FAILED(TreeMap_clear(map));
  releaseScratch(*map);
  return RAV_OK;
}

RavStatus TreeMap_setKeyFunc(TreeMap* map, void* context, ElementConstruct construct,
                             ElementDestruct destruct, ElementCopy copy, ElementCompare compare) {
  map->keyCompare = compare;
  return setFunctions(map->keyFunctions, {context, construct, destruct, copy});
}

RavStatus TreeMap_setValueFunc(TreeMap* map, void* context, ElementConstruct construct,
                               ElementDestruct destruct, ElementCopy copy) {
  return setFunctions(map->valueFunctions, {context, construct, destruct, copy});
}

RavStatus TreeMap_put(TreeMap* map, const void* key, const void* value) {
  RETURN_IF_FAILED(ensureScratch(*map));
  const Entry entry = beginEntry(map->entryBuffer, map);
  Status status = keysOf(*map).constructCopy(entry.key, key);
  status |= valuesOf(*map).constructCopy(entry.value(), value);
  status |= RedBlackTree_insert(&map->tree, map->entryBuffer, /*replace=*/1);
  destructEntry(map->entryBuffer);
  return status;
}

void* TreeMap_get(TreeMap* map, const void* key) {
  if (ensureScratch(*map) != RAV_OK) return nullptr;
  const void* const found = RedBlackTree_get(&map->tree, Probe(*map, key).bytes());
  return found ? Entry(found).value() : nullptr;
}

RavStatus TreeMap_remove(TreeMap* map, const void* key) {
  RETURN_IF_FAILED(ensureScratch(*map));
  const Probe probe(*map, key);
  return probe.status() | RedBlackTree_delete(&map->tree, probe.bytes());
}

RavStatus TreeMap_copy(TreeMap* destination, const TreeMap* source) {
  if (destination->keySize != source->keySize || destination->valueSize != source->valueSize) {
    return RAV_INVALID_ARGUMENT;
  }
  if (destination == source) return RAV_OK;
  const Status status = TreeMap_clear(destination);
  destination->keyFunctions = source->keyFunctions;
  destination->keyCompare = source->keyCompare;
  destination->valueFunctions = source->valueFunctions;
  return status | copyNodes(destination->tree, source->tree);
}

RavStatus TreeMap_iterator(const TreeMap* map, TreeMapIterator* iterator) {
  iterator->map = map;
  return RedBlackTree_iterator(&map->tree, &iterator->entries);
}

int32_t TreeMapIterator_hasNext(const TreeMapIterator* iterator) {
  return RedBlackTreeIterator_hasNext(&iterator->entries);
}

RavStatus TreeMapIterator_next(TreeMapIterator* iterator, void** key, void** value) {
  *key = *value = nullptr;
  RedBlackTreeNode* const node = RedBlackTreeIterator_next(&iterator->entries);
  if (!node) return RAV_INVALID_STATE;
  const Entry entry(elementOf(node));
  *key = entry.key;
  *value = entry.value();
  return RAV_OK;
}
