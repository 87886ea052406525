#include "client_library_check.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alsa_library.h"

namespace alsa_backend {
namespace {

// Bounds on what is read. A real library stays far below each; a file past one is refused, never loaded unjudged.
constexpr int kMostProgramHeaders = 128;
constexpr uint64_t kLargestDynamicSection = uint64_t{64} * 1024;
constexpr uint64_t kLargestStringTable = uint64_t{4} * 1024 * 1024;
constexpr int kMostNeeded = 256;
constexpr int kDeepestDependency = 16;
constexpr int kMostLibraries = 1024;
constexpr uint64_t kLargestLinkerCache = uint64_t{64} * 1024 * 1024;

// The client library and its siblings (libpulse-simple, libpulse-mainloop-glib, libpulsecommon) all begin so.
constexpr const char kClientLibraryPrefix[] = "libpulse";

constexpr const char kLinkerCache[] = "/etc/ld.so.cache";
constexpr const char kLinkerCacheMagic[] = "glibc-ld.so.cache1.1";
constexpr size_t kLinkerCacheHeader = 48;  // magic and version (20), counts, flags, extension offset, unused
constexpr size_t kLinkerCacheEntry = 24;   // flags, key, value, OS version, hardware capabilities
constexpr size_t kLinkerCacheOrder = 28;   // the byte that says the cache's byte order: 0 unsaid, 2 little, 3 big
constexpr unsigned char kLinkerCacheOrderUnset = 0;
constexpr unsigned char kLinkerCacheOwnOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 2 : 3;

// The running process's own class, byte order and machine, which every library it loads must share: the dynamic
// linker passes over a file of another kind in a folder and looks on.
const ElfW(Ehdr) * own_header() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&judge_library), &info) == 0 || info.dli_fbase == nullptr) return nullptr;
  return static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
}

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { close_it(); }

  // A regular file only: a FIFO or a device would block or answer anything.
  bool open_regular(const char* path) {
    close_it();
    fd_ = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) < 0 || !S_ISREG(status.st_mode)) {
      close_it();
      return false;
    }
    size_ = static_cast<uint64_t>(status.st_size);
    device_ = status.st_dev;
    inode_ = status.st_ino;
    return true;
  }

  // Exactly `length` bytes at `offset`, all inside the file.
  bool read_at(uint64_t offset, void* into, uint64_t length) const {
    if (fd_ < 0 || offset > size_ || length > size_ - offset) return false;
    char* at = static_cast<char*>(into);
    while (length > 0) {
      const ssize_t got = pread(fd_, at, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      at += got;
      offset += static_cast<uint64_t>(got);
      length -= static_cast<uint64_t>(got);
    }
    return true;
  }

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  void close_it() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  uint64_t size_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// A shared object this process could load: the dynamic linker takes no other.
bool is_loadable_here(const ElfW(Ehdr) & header) {
  const ElfW(Ehdr)* own = own_header();
  return own != nullptr && memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
         header.e_ident[EI_CLASS] == own->e_ident[EI_CLASS] && header.e_ident[EI_DATA] == own->e_ident[EI_DATA] &&
         header.e_machine == own->e_machine && header.e_type == ET_DYN &&
         header.e_phentsize == sizeof(ElfW(Phdr)) && header.e_phnum > 0 && header.e_phnum <= kMostProgramHeaders;
}

bool open_library(const char* path, File* file, ElfW(Ehdr) * header) {
  return file->open_regular(path) && file->read_at(0, header, sizeof *header) && is_loadable_here(*header);
}

// What the dynamic section says, with its string table read whole and ended by a zero byte of the tool's own.
class Dynamic {
 public:
  Dynamic() = default;
  Dynamic(const Dynamic&) = delete;
  Dynamic& operator=(const Dynamic&) = delete;
  ~Dynamic() { free(strings_); }

  // False where the file cannot be judged.
  bool read(const File& file, const ElfW(Ehdr) & header) {
    ElfW(Phdr) programs[kMostProgramHeaders];
    if (!file.read_at(header.e_phoff, programs, uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)))) return false;
    const ElfW(Phdr)* dynamic = nullptr;
    for (int index = 0; index < header.e_phnum; ++index) {
      if (programs[index].p_type == PT_DYNAMIC) dynamic = &programs[index];
    }
    if (dynamic == nullptr) return true;  // needs nothing and names itself nothing
    return read_entries(file, *dynamic) && read_strings(file, programs, header.e_phnum);
  }

  // The string at `offset` of the string table, or null outside it.
  const char* string_at(uint64_t offset) const {
    return strings_ != nullptr && offset < strings_size_ ? strings_ + offset : nullptr;
  }

  int needed_count() const { return needed_count_; }
  const char* needed(int index) const { return string_at(needed_[index]); }
  const char* soname() const { return has_soname_ ? string_at(soname_) : nullptr; }
  const char* rpath() const { return has_rpath_ && !has_runpath_ ? string_at(rpath_) : nullptr; }
  const char* runpath() const { return has_runpath_ ? string_at(runpath_) : nullptr; }
  bool no_default_folders() const { return no_default_folders_; }

  // Whether `name` is one of the table's strings, as a symbol the library defines or uses is.
  bool names(const char* name) const {
    const size_t length = strlen(name);
    for (uint64_t at = 0; at + length < strings_size_; ++at) {
      if ((at == 0 || strings_[at - 1] == '\0') && memcmp(strings_ + at, name, length + 1) == 0) return true;
    }
    return false;
  }

 private:
  bool read_entries(const File& file, const ElfW(Phdr) & dynamic) {
    if (dynamic.p_filesz > kLargestDynamicSection) return false;
    const uint64_t count = dynamic.p_filesz / sizeof(ElfW(Dyn));
    auto* entries = static_cast<ElfW(Dyn)*>(malloc(count * sizeof(ElfW(Dyn)) + 1));
    if (entries == nullptr || !file.read_at(dynamic.p_offset, entries, count * sizeof(ElfW(Dyn)))) {
      free(entries);
      return false;
    }
    bool sound = true;
    for (uint64_t index = 0; index < count && entries[index].d_tag != DT_NULL && sound; ++index) {
      sound = take(entries[index]);
    }
    free(entries);
    return sound;
  }

  bool take(const ElfW(Dyn) & entry) {
    const uint64_t value = entry.d_un.d_val;
    switch (entry.d_tag) {
      case DT_NEEDED:
        if (needed_count_ == kMostNeeded) return false;
        needed_[needed_count_++] = value;
        return true;
      case DT_STRTAB:
        strings_address_ = value;
        has_strings_ = true;
        return true;
      case DT_STRSZ:
        strings_size_ = value;
        return true;
      case DT_SONAME:
        soname_ = value;
        has_soname_ = true;
        return true;
      case DT_RPATH:
        rpath_ = value;
        has_rpath_ = true;
        return true;
      case DT_RUNPATH:
        runpath_ = value;
        has_runpath_ = true;
        return true;
      case DT_FLAGS_1:
        no_default_folders_ = (value & DF_1_NODEFLIB) != 0;
        return true;
      default:
        return true;
    }
  }

  // The table's address is where it is loaded; the segment that loads it says where in the file it is.
  bool read_strings(const File& file, const ElfW(Phdr) * programs, int count) {
    if (!has_strings_ || strings_size_ == 0) {
      strings_size_ = 0;
      return needed_count_ == 0 && !has_soname_ && !has_rpath_ && !has_runpath_;
    }
    if (strings_size_ > kLargestStringTable) return false;
    for (int index = 0; index < count; ++index) {
      const ElfW(Phdr)& load = programs[index];
      if (load.p_type != PT_LOAD || strings_address_ < load.p_vaddr ||
          strings_address_ - load.p_vaddr >= load.p_filesz ||
          strings_size_ > load.p_filesz - (strings_address_ - load.p_vaddr)) {
        continue;
      }
      strings_ = static_cast<char*>(malloc(strings_size_ + 1));
      if (strings_ == nullptr ||
          !file.read_at(load.p_offset + (strings_address_ - load.p_vaddr), strings_, strings_size_)) {
        return false;
      }
      strings_[strings_size_] = '\0';
      return true;
    }
    return false;
  }

  char* strings_ = nullptr;
  uint64_t strings_address_ = 0;
  uint64_t strings_size_ = 0;
  bool has_strings_ = false;
  uint64_t needed_[kMostNeeded] = {};
  int needed_count_ = 0;
  uint64_t soname_ = 0;
  bool has_soname_ = false;
  uint64_t rpath_ = 0;
  bool has_rpath_ = false;
  uint64_t runpath_ = 0;
  bool has_runpath_ = false;
  bool no_default_folders_ = false;
};

bool is_client_library_name(const char* name) {
  const char* last = strrchr(name, '/');
  const char* base = last == nullptr ? name : last + 1;
  return strncmp(base, kClientLibraryPrefix, sizeof kClientLibraryPrefix - 1) == 0;
}

// The dynamic linker's cache of libraries by name (ldconfig's), mapped for one judgment.
class LinkerCache {
 public:
  LinkerCache() = default;
  LinkerCache(const LinkerCache&) = delete;
  LinkerCache& operator=(const LinkerCache&) = delete;
  ~LinkerCache() {
    if (bytes_ != nullptr) munmap(const_cast<char*>(bytes_), mapped_size_);
  }

  // The first file the cache holds for `name` that this process could load, opened, and its path.
  bool open(const char* name, File* file, ElfW(Ehdr) * header, char* path) {
    if (!tried_) map();
    if (size_ == 0) return false;
    uint32_t libraries = 0;
    memcpy(&libraries, bytes_ + 20, sizeof libraries);
    if (libraries > (size_ - kLinkerCacheHeader) / kLinkerCacheEntry) return false;
    for (uint32_t index = 0; index < libraries; ++index) {
      const char* entry = bytes_ + kLinkerCacheHeader + uint64_t{index} * kLinkerCacheEntry;
      uint32_t key = 0;
      uint32_t value = 0;
      memcpy(&key, entry + 4, sizeof key);
      memcpy(&value, entry + 8, sizeof value);
      const char* library = string_at(key);
      const char* found = string_at(value);
      if (library == nullptr || found == nullptr || strcmp(library, name) != 0 || strlen(found) >= PATH_MAX) continue;
      memcpy(path, found, strlen(found) + 1);
      if (open_library(path, file, header)) return true;
    }
    return false;
  }

 private:
  void map() {
    tried_ = true;
    File file;
    if (!file.open_regular(kLinkerCache) || file.size() < kLinkerCacheHeader ||
        file.size() > kLargestLinkerCache) {
      return;
    }
    void* mapped = mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, file.fd(), 0);
    if (mapped == MAP_FAILED) return;
    bytes_ = static_cast<const char*>(mapped);
    mapped_size_ = file.size();
    // Only the format of the C library's own time (2.32 on) is read, in the process's byte order; another leaves
    // the cache unread, and a library found only there is refused.
    const unsigned char order = static_cast<unsigned char>(bytes_[kLinkerCacheOrder]);
    if (memcmp(bytes_, kLinkerCacheMagic, sizeof kLinkerCacheMagic - 1) == 0 &&
        (order == kLinkerCacheOrderUnset || order == kLinkerCacheOwnOrder)) {
      size_ = mapped_size_;
    }
  }

  // A string of the cache, only where it ends inside the cache.
  const char* string_at(uint32_t offset) const {
    if (offset >= size_ || memchr(bytes_ + offset, '\0', size_ - offset) == nullptr) return nullptr;
    return bytes_ + offset;
  }

  bool tried_ = false;
  const char* bytes_ = nullptr;
  uint64_t mapped_size_ = 0;
  uint64_t size_ = 0;  // 0 where the cache is not read
};

// The folders the dynamic linker searches last: LD_LIBRARY_PATH's and the system's, as it reports them itself.
class DefaultFolders {
 public:
  DefaultFolders() = default;
  DefaultFolders(const DefaultFolders&) = delete;
  DefaultFolders& operator=(const DefaultFolders&) = delete;
  ~DefaultFolders() { free(info_); }

  unsigned count(RealOpen real_open) {
    if (!tried_) ask(real_open);
    return info_ == nullptr ? 0 : info_->dls_cnt;
  }
  const char* folder(unsigned index) const { return info_->dls_serpath[index].dls_name; }

 private:
  void ask(RealOpen real_open) {
    tried_ = true;
    void* self = real_open(nullptr, RTLD_LAZY);
    if (self == nullptr) return;
    Dl_serinfo size{};
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
      info_ = static_cast<Dl_serinfo*>(malloc(size.dls_size));
      if (info_ != nullptr) {
        *info_ = size;
        if (dlinfo(self, RTLD_DI_SERINFO, info_) != 0) {
          free(info_);
          info_ = nullptr;
        }
      }
    }
    dlclose(self);
  }

  bool tried_ = false;
  Dl_serinfo* info_ = nullptr;
};

// `folder`/`name`, with $ORIGIN (or ${ORIGIN}) for the needing library's folder; false for a folder the tool
// cannot spell out (another token, or too long), which is then passed over.
bool join(const char* folder, size_t folder_length, const char* origin, const char* name, char* path) {
  char expanded[PATH_MAX];
  size_t length = 0;
  for (size_t at = 0; at < folder_length;) {
    const char* piece = folder + at;
    size_t piece_length = 1;
    size_t token_length = 0;
    if (strncmp(piece, "$ORIGIN", 7) == 0 && at + 7 <= folder_length) token_length = 7;
    if (strncmp(piece, "${ORIGIN}", 9) == 0 && at + 9 <= folder_length) token_length = 9;
    if (token_length > 0) {
      if (origin == nullptr) return false;
      piece = origin;
      piece_length = strlen(origin);
    } else if (*piece == '$') {
      return false;
    }
    if (length + piece_length >= sizeof expanded) return false;
    memcpy(expanded + length, piece, piece_length);
    length += piece_length;
    at += token_length > 0 ? token_length : 1;
  }
  if (length == 0) expanded[length++] = '.';
  const size_t name_length = strlen(name);
  if (length + 1 + name_length >= PATH_MAX) return false;
  memcpy(path, expanded, length);
  path[length] = '/';
  memcpy(path + length + 1, name, name_length + 1);
  return true;
}

// The first folder of a list (separated as the dynamic linker separates it) that holds a loadable `name`.
bool open_in_folders(const char* folders, const char* separators, const char* origin, const char* name,
                     File* file, ElfW(Ehdr) * header, char* path) {
  if (folders == nullptr) return false;
  for (const char* at = folders;;) {
    const size_t length = strcspn(at, separators);
    if (join(at, length, origin, name, path) && open_library(path, file, header)) return true;
    if (at[length] == '\0') return false;
    at += length + 1;
  }
}

// One judgment's state: the files met so far, each once, in the order they are to be judged, with the path it
// was found at (for its $ORIGIN) and how many levels below the file asked for; and the linker's cache and folders,
// read when first wanted.
class Judging {
 public:
  explicit Judging(RealOpen open)
      : real_open(open), library_path(getauxval(AT_SECURE) != 0 ? nullptr : getenv("LD_LIBRARY_PATH")) {}
  Judging(const Judging&) = delete;
  Judging& operator=(const Judging&) = delete;
  ~Judging() { free(paths_); }

  enum class Meeting { kFirst, kAgain, kPastABound };

  // Puts a file met for the first time in line to be judged.
  Meeting meet(const File& file, const char* path, int depth) {
    for (int index = 0; index < met_; ++index) {
      if (devices_[index] == file.device() && inodes_[index] == file.inode()) return Meeting::kAgain;
    }
    const size_t length = strlen(path) + 1;
    if (paths_ == nullptr) paths_ = static_cast<char*>(malloc(kPathSpace));
    if (met_ == kMostLibraries || paths_ == nullptr || length > kPathSpace - used_) return Meeting::kPastABound;
    devices_[met_] = file.device();
    inodes_[met_] = file.inode();
    offsets_[met_] = used_;
    depths_[met_] = depth;
    memcpy(paths_ + used_, path, length);
    used_ += length;
    ++met_;
    return Meeting::kFirst;
  }

  int met() const { return met_; }
  const char* path(int index) const { return paths_ + offsets_[index]; }
  int depth(int index) const { return depths_[index]; }

  RealOpen real_open;
  const char* library_path;  // LD_LIBRARY_PATH, unless the process runs with more rights than its user
  LinkerCache cache;
  DefaultFolders defaults;

 private:
  static constexpr size_t kPathSpace = size_t{256} * 1024;

  char* paths_ = nullptr;
  size_t used_ = 0;
  dev_t devices_[kMostLibraries] = {};
  ino_t inodes_[kMostLibraries] = {};
  size_t offsets_[kMostLibraries] = {};
  int depths_[kMostLibraries] = {};
  int met_ = 0;
};

// A library the process holds already maps nothing more, and neither does anything it needs. The dynamic linker
// answers by the names it knows each loaded library by, and for a path by the file too, which it opens: a path
// that is no regular file (a FIFO would block that open) is not asked about, and is no library.
bool already_loaded(RealOpen real_open, const char* name) {
  File probe;
  if (strchr(name, '/') != nullptr && !probe.open_regular(name)) return false;
  void* handle = real_open(name, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) {
    (void)dlerror();
    return false;
  }
  dlclose(handle);
  return true;
}

// The file the dynamic linker would load for `name`, needed by the library at `needer_path` (with its dynamic
// section `needer`), or asked of dlopen by the executable (both null): a path as it is; else the needing library's
// DT_RPATH (where it has no DT_RUNPATH), LD_LIBRARY_PATH, its DT_RUNPATH, the linker's cache and the system's
// folders. Its path is left in `path`.
bool open_needed(Judging* judging, const char* name, const Dynamic* needer, const char* needer_path, File* file,
                 ElfW(Ehdr) * header, char* path) {
  if (strchr(name, '/') != nullptr) {
    if (strlen(name) >= PATH_MAX) return false;
    memcpy(path, name, strlen(name) + 1);
    return open_library(path, file, header);
  }
  char origin[PATH_MAX];
  const char* origin_folder = nullptr;
  const char* slash = needer_path == nullptr ? nullptr : strrchr(needer_path, '/');
  if (slash != nullptr) {
    const auto length = static_cast<size_t>(slash - needer_path);
    memcpy(origin, needer_path, length);  // shorter than the path, which fits PATH_MAX
    origin[length] = '\0';
    origin_folder = origin;
  }
  if (needer != nullptr && open_in_folders(needer->rpath(), ":", origin_folder, name, file, header, path)) return true;
  if (open_in_folders(judging->library_path, ":;", nullptr, name, file, header, path)) return true;
  if (needer != nullptr && open_in_folders(needer->runpath(), ":", origin_folder, name, file, header, path)) {
    return true;
  }
  if (needer != nullptr && needer->no_default_folders()) return false;
  if (judging->cache.open(name, file, header, path)) return true;
  const unsigned folders = judging->defaults.count(judging->real_open);
  for (unsigned index = 0; index < folders; ++index) {
    const char* folder = judging->defaults.folder(index);
    if (join(folder, strlen(folder), nullptr, name, path) && open_library(path, file, header)) return true;
  }
  return false;
}

enum class Found { kClean, kClientLibrary, kUnjudged };

// Judges the library met at `index`, and puts each library it needs that is not loaded already in line.
Found judge_one(Judging* judging, int index, bool* names_the_hook) {
  File file;
  ElfW(Ehdr) header{};
  Dynamic dynamic;
  const char* path = judging->path(index);
  if (!open_library(path, &file, &header) || !dynamic.read(file, header)) return Found::kUnjudged;
  if (names_the_hook != nullptr) *names_the_hook = dynamic.names(kPulseHookFunction);
  if (dynamic.soname() != nullptr && is_client_library_name(dynamic.soname())) return Found::kClientLibrary;
  for (int at = 0; at < dynamic.needed_count(); ++at) {
    const char* needed = dynamic.needed(at);
    if (needed == nullptr) return Found::kUnjudged;
    if (is_client_library_name(needed)) return Found::kClientLibrary;
  }
  for (int at = 0; at < dynamic.needed_count(); ++at) {
    const char* needed = dynamic.needed(at);
    if (already_loaded(judging->real_open, needed)) continue;
    File dependency;
    ElfW(Ehdr) dependency_header{};
    char dependency_path[PATH_MAX];
    if (judging->depth(index) == kDeepestDependency ||
        !open_needed(judging, needed, &dynamic, path, &dependency, &dependency_header, dependency_path)) {
      return Found::kUnjudged;  // the dynamic linker would not find it either, or finds it where the tool cannot say
    }
    if (judging->meet(dependency, dependency_path, judging->depth(index) + 1) == Judging::Meeting::kPastABound) {
      return Found::kUnjudged;
    }
  }
  return Found::kClean;
}

}  // namespace

LibraryVerdict judge_library(const char* file, RealOpen real_open) {
  if (is_client_library_name(file)) return LibraryVerdict::kRefused;
  if (already_loaded(real_open, file)) return LibraryVerdict::kLoadable;
  Judging judging(real_open);
  File library;
  ElfW(Ehdr) header{};
  char path[PATH_MAX];
  if (!open_needed(&judging, file, nullptr, nullptr, &library, &header, path) ||
      judging.meet(library, path, 0) != Judging::Meeting::kFirst) {
    return LibraryVerdict::kUnjudged;
  }
  bool names_the_hook = false;
  for (int index = 0; index < judging.met(); ++index) {
    const Found found = judge_one(&judging, index, index == 0 ? &names_the_hook : nullptr);
    if (found == Found::kClientLibrary) return names_the_hook ? LibraryVerdict::kHook : LibraryVerdict::kRefused;
    if (found == Found::kUnjudged) return LibraryVerdict::kUnjudged;
  }
  return LibraryVerdict::kLoadable;
}

}  // namespace alsa_backend
