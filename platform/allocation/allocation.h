// The tool's own allocations, operator new's among them. Out of memory, the run ends by SIGABRT wherever it
// allocates, as an uncaught bad_alloc would end it: no exit status of the tool's may be taken for it, and no missing
// string may be read as "no server".
#ifndef TONMAR_PLATFORM_ALLOCATION_H
#define TONMAR_PLATFORM_ALLOCATION_H

#include <stddef.h>
#include <stdlib.h>

namespace allocation {

// Null when memory runs out. A size of 0 asks for one byte, so that success is never null.
inline void* try_allocate(size_t size) { return malloc(size == 0 ? 1 : size); }

inline void* allocate(size_t size) {
  void* memory = try_allocate(size);
  if (memory == nullptr) abort();
  return memory;
}

inline void* reallocate(void* memory, size_t size) {
  void* grown = realloc(memory, size == 0 ? 1 : size);
  if (grown == nullptr) abort();
  return grown;
}

}  // namespace allocation

#endif
