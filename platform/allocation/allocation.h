// The tool's own allocations. Out of memory, the run ends by SIGABRT, as operator new ends it anywhere else in the
// tool: no exit status of the tool's may be taken for it, and no missing string may be read as "no server".
#ifndef TONMAR_PLATFORM_PULSE_ALLOCATION_H
#define TONMAR_PLATFORM_PULSE_ALLOCATION_H

#include <stddef.h>
#include <stdlib.h>

namespace pulse_backend {

inline void* allocate(size_t size) {
  void* memory = malloc(size == 0 ? 1 : size);
  if (memory == nullptr) abort();
  return memory;
}

inline void* reallocate(void* memory, size_t size) {
  void* grown = realloc(memory, size == 0 ? 1 : size);
  if (grown == nullptr) abort();
  return grown;
}

}  // namespace pulse_backend

#endif
