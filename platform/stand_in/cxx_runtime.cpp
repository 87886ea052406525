// All the tool needs of a C++ runtime: it uses no exceptions, no run-time type information and no standard
// library classes, only new, delete and the entry for a pure virtual call. Defined here, they spare every run
// loading the shared C++ runtime, and linking in the static one, whose unwinder and demangler come with them.
#include <stddef.h>
#include <stdlib.h>

#include <new>

#include "allocation.h"

// Without exceptions there is no bad_alloc to throw; running out of memory ends the process (allocation.h).
void* operator new(size_t size) { return allocation::allocate(size); }

// The form that reports running out of memory by returning null, as its callers expect; the C++ runtime's own
// would call the one above, which ends the process instead.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocation::try_allocate(size); }

void operator delete(void* memory) noexcept { free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { free(memory); }
void operator delete(void* memory, size_t) noexcept { free(memory); }

// Called only through a broken object; there is nothing sensible to go on with. The name is the C++ ABI's own.
extern "C" void __cxa_pure_virtual() { abort(); }  // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
