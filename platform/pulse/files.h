// The few files the tool reads: client configurations, cookies, the machine id.
#ifndef TONMAR_PLATFORM_PULSE_FILES_H
#define TONMAR_PLATFORM_PULSE_FILES_H

#include <stddef.h>
#include <stdint.h>

#include "owned_string.h"

namespace pulse_backend {

// The whole of a regular file of at most `limit` bytes, ended by a terminator; null for anything else, with errno
// ENOENT where nothing is there.
OwnedString read_small_file(const char* path, size_t limit);

// The first `count` bytes of a regular file; false when it has fewer or cannot be read.
bool read_file_start(const char* path, uint8_t* bytes, size_t count);

}  // namespace pulse_backend

#endif
