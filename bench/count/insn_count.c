/* A qemu-user plugin that counts the guest instructions executed between two markers: the system
 * call 4242 with argument 1 starts the count, with argument 2 stops it. A program without markers
 * is counted whole. The count is printed at exit as "instructions N" on the standard error.
 *
 * It speaks version 1 of qemu's plugin interface, and declares the few entry points that it uses
 * itself. Counting is one inline addition per translated block, so it costs little. A block ends
 * at every system call, so the count at a marker is exact: the block that ends in the call has
 * been added whole, and nothing after it has. Count a single-threaded run: the counter is shared
 * by all threads and updated without atomics. */
#include <inttypes.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint64_t plugin_id;
struct qemu_plugin_tb;

enum { kInlineAddU64 = 0 }; /* QEMU_PLUGIN_INLINE_ADD_U64 */
enum { kMarker = 4242, kStart = 1, kStop = 2 };

typedef void (*tb_trans_cb)(plugin_id id, struct qemu_plugin_tb* tb);
typedef void (*syscall_cb)(plugin_id id, unsigned int vcpu, int64_t number, uint64_t a1,
                           uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6,
                           uint64_t a7, uint64_t a8);
typedef void (*udata_cb)(plugin_id id, void* data);

void qemu_plugin_register_vcpu_tb_trans_cb(plugin_id id, tb_trans_cb callback);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb* tb, int op, void* target,
                                              uint64_t value);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
void qemu_plugin_register_vcpu_syscall_cb(plugin_id id, syscall_cb callback);
void qemu_plugin_register_atexit_cb(plugin_id id, udata_cb callback, void* data);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

static uint64_t executed;
static uint64_t started, stopped;
static int seenStart, seenStop;

static void translated(plugin_id id, struct qemu_plugin_tb* tb) {
  (void)id;
  qemu_plugin_register_vcpu_tb_exec_inline(tb, kInlineAddU64, &executed,
                                           qemu_plugin_tb_n_insns(tb));
}

static void systemCall(plugin_id id, unsigned int vcpu, int64_t number, uint64_t a1, uint64_t a2,
                       uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                       uint64_t a8) {
  (void)id, (void)vcpu, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
  if (number != kMarker) return;
  if (a1 == kStart && !seenStart) {
    started = executed;
    seenStart = 1;
  } else if (a1 == kStop && seenStart && !seenStop) {
    stopped = executed;
    seenStop = 1;
  }
}

static void finished(plugin_id id, void* data) {
  (void)id, (void)data;
  if (seenStart && !seenStop) {
    fprintf(stderr, "the start marker came without the stop marker\n");
    return;
  }
  fprintf(stderr, "instructions %" PRIu64 "\n", seenStart ? stopped - started : executed);
}

__attribute__((visibility("default"))) int qemu_plugin_install(plugin_id id, const void* info,
                                                               int argc, char** argv) {
  (void)info, (void)argc, (void)argv;
  qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
  qemu_plugin_register_vcpu_syscall_cb(id, systemCall);
  qemu_plugin_register_atexit_cb(id, finished, NULL);
  return 0;
}
