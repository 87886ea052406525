// The few files the tool reads: client configurations, cookies, the machine id.
#ifndef TONMAR_PLATFORM_PULSE_FILES_H
#define TONMAR_PLATFORM_PULSE_FILES_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "owned_string.h"

namespace pulse_backend {

// Which file a path led to, whatever path it was reached by.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// The whole of a regular file of at most `limit` bytes, ended by a terminator (the null device reads as an empty
// file); null for anything else, with errno ENOENT where nothing is there, EISDIR for a folder, EINVAL for anything
// else that is no regular file and EFBIG for a file larger than `limit`. `identity`, unless null, receives which
// file it was; `length`, unless null, how many bytes it holds (a file may hold zero bytes of its own before its end).
OwnedString read_small_file(const char* path, size_t limit, FileIdentity* identity = nullptr,
                            size_t* length = nullptr);

// Which file a path leads to now; false where it leads nowhere.
bool identity_of(const char* path, FileIdentity* identity);

// The first `count` bytes of a regular file; false when it has fewer (the null device has none) or cannot be read.
bool read_file_start(const char* path, uint8_t* bytes, size_t count);

}  // namespace pulse_backend

#endif
