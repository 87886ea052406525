/* An allocator that fails: preloaded into a run, it takes TONMAR_ALLOCATIONS_BEFORE_FAILING allocations and fails
   every one after, as a machine out of memory does; with TONMAR_FAIL_ONE_ALLOCATION set, it fails that one alone. */
#include <stddef.h>
#include <stdlib.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* memory, size_t size);

static long allocations_left = -2; /* -2: not read yet; -1: none fails */
static int fail_one = 0;

static int out_of_memory(void) {
  if (allocations_left == -2) {
    const char* setting = getenv("TONMAR_ALLOCATIONS_BEFORE_FAILING");
    fail_one = getenv("TONMAR_FAIL_ONE_ALLOCATION") != NULL;
    allocations_left = setting == NULL ? -1 : atol(setting);
  }
  if (allocations_left < 0) return 0;
  if (allocations_left == 0) {
    if (fail_one) allocations_left = -1;
    return 1;
  }
  --allocations_left;
  return 0;
}

void* malloc(size_t size) { return out_of_memory() ? NULL : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return out_of_memory() ? NULL : __libc_calloc(count, size); }
void* realloc(void* memory, size_t size) { return out_of_memory() ? NULL : __libc_realloc(memory, size); }
