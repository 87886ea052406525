// What a library handed to dlopen would bring into the process, judged by the files the dynamic linker would map:
// their ELF dynamic sections, read as untrusted bytes, never their names alone.
#ifndef TONMAR_PLATFORM_ALSA_CLIENT_LIBRARY_CHECK_H
#define TONMAR_PLATFORM_ALSA_CLIENT_LIBRARY_CHECK_H

namespace alsa_backend {

enum class LibraryVerdict {
  kLoadable,  // nothing it maps is the client library
  kHook,      // needs the client library, and is alsa-plugins' configuration hook (it names the hook's function)
  kRefused,   // needs the client library
  kUnjudged,  // could not be judged (not found, not a shared object of this process's kind, malformed, past a
              // bound, or needing a library that could not be found): refused too
};

// The C library's dlopen, for the checks that must not come back through the tool's own.
using RealOpen = void* (*)(const char* file, int mode);

// Finds `file` as the dynamic linker would for a dlopen from the executable, then follows what it needs, level by
// level, the same way: the file, or a library it needs, is the client library by its own name (DT_SONAME) or needs
// one of that name (DT_NEEDED). A library already loaded is loadable, and so is everything it needs.
LibraryVerdict judge_library(const char* file, RealOpen real_open);

}  // namespace alsa_backend

#endif
