#include "files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "allocation.h"

namespace pulse_backend {
namespace {

// The null device, whatever its name or the link that led to it: the usual way to mask a file, and one that reads as
// empty at once. Linux gives it a fixed number (1, 3); any other device may block or never end.
bool is_null_device(const struct stat& status) {
  return S_ISCHR(status.st_mode) && major(status.st_rdev) == 1 && minor(status.st_rdev) == 3;
}

// Opens a regular file, or the null device, for reading. O_NONBLOCK keeps a FIFO put in a file's place from holding
// the run.
int open_regular_file(const char* path) {
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return -1;
  struct stat status{};
  if (fstat(descriptor, &status) != 0 || !(S_ISREG(status.st_mode) || is_null_device(status))) {
    const bool folder = S_ISDIR(status.st_mode);
    close(descriptor);
    errno = folder ? EISDIR : EINVAL;
    return -1;
  }
  return descriptor;
}

// Reads up to `count` bytes; the number read, or -1.
ssize_t read_up_to(int descriptor, uint8_t* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = read(descriptor, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

OwnedString read_small_file(const char* path, size_t limit, FileIdentity* identity, size_t* length) {
  const int descriptor = open_regular_file(path);
  if (descriptor < 0) return OwnedString();
  struct stat status{};
  const bool fits = fstat(descriptor, &status) == 0 && static_cast<unsigned long long>(status.st_size) <= limit;
  if (identity != nullptr) *identity = FileIdentity{status.st_dev, status.st_ino};
  if (!fits) {
    close(descriptor);
    errno = EFBIG;
    return OwnedString();
  }
  // One byte more than the size said, to see a file that grew since. A file whose size says nothing (procfs gives
  // 0) is read to its end all the same, within the limit.
  const size_t room = (status.st_size == 0 ? limit : static_cast<size_t>(status.st_size)) + 1;
  char* text = static_cast<char*>(allocation::allocate(room + 1));
  const ssize_t got = read_up_to(descriptor, reinterpret_cast<uint8_t*>(text), room);
  close(descriptor);
  if (got < 0 || static_cast<size_t>(got) == room) {
    free(text);
    errno = got < 0 ? EIO : EFBIG;
    return OwnedString();
  }
  text[got] = '\0';
  if (length != nullptr) *length = static_cast<size_t>(got);
  return OwnedString(text);
}

bool identity_of(const char* path, FileIdentity* identity) {
  struct stat status{};
  if (stat(path, &status) != 0) return false;
  *identity = FileIdentity{status.st_dev, status.st_ino};
  return true;
}

bool read_file_start(const char* path, uint8_t* bytes, size_t count) {
  const int descriptor = open_regular_file(path);
  if (descriptor < 0) return false;
  const ssize_t length = read_up_to(descriptor, bytes, count);
  close(descriptor);
  return length >= 0 && static_cast<size_t>(length) == count;
}

}  // namespace pulse_backend
