#include "client_library_check.h"

#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <pthread.h>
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
constexpr int kMostKeptOpen = 8;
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

  // Takes over the file `other` has open, which is left with none.
  void take_from(File* other) {
    close_it();
    fd_ = other->fd_;
    size_ = other->size_;
    device_ = other->device_;
    inode_ = other->inode_;
    other->fd_ = -1;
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

// What the dynamic section says, with the part of its string table a judgment needs, ended by a zero byte of the
// tool's own.
class Dynamic {
 public:
  Dynamic() = default;
  Dynamic(const Dynamic&) = delete;
  Dynamic& operator=(const Dynamic&) = delete;
  ~Dynamic() { free(strings_); }

  // False where the file cannot be judged. `whole_table` reads every string, for names(); else the table is read
  // from the first of the strings a judgment wants to its end: linkers put the names of libraries after the
  // symbols' names, so that this is most often a few hundred bytes of a table of many thousands.
  bool read(const File& file, const ElfW(Ehdr) & header, bool whole_table) {
    ElfW(Phdr) programs[kMostProgramHeaders];
    if (!file.read_at(header.e_phoff, programs, uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)))) return false;
    const ElfW(Phdr)* dynamic = nullptr;
    for (int index = 0; index < header.e_phnum; ++index) {
      if (programs[index].p_type == PT_DYNAMIC) dynamic = &programs[index];
    }
    if (dynamic == nullptr) return true;  // needs nothing and names itself nothing
    return read_entries(file, *dynamic) && read_strings(file, programs, header.e_phnum, whole_table);
  }

  // The string at `offset` of the string table, or null outside it (or before the part read).
  const char* string_at(uint64_t offset) const {
    if (strings_ == nullptr || offset < strings_from_ || offset >= strings_size_) return nullptr;
    return strings_ + (offset - strings_from_);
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
    if (strings_ == nullptr || strings_from_ != 0) return false;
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
  bool read_strings(const File& file, const ElfW(Phdr) * programs, int count, bool whole_table) {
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
      strings_from_ = whole_table ? 0 : first_wanted_string();
      const uint64_t length = strings_size_ - strings_from_;
      strings_ = static_cast<char*>(malloc(length + 1));
      if (strings_ == nullptr ||
          !file.read_at(load.p_offset + (strings_address_ - load.p_vaddr) + strings_from_, strings_, length)) {
        return false;
      }
      strings_[length] = '\0';
      return true;
    }
    return false;
  }

  // The offset of the first string a judgment reads, or the table's end where each lies past it.
  uint64_t first_wanted_string() const {
    uint64_t first = strings_size_;
    for (int index = 0; index < needed_count_; ++index) first = needed_[index] < first ? needed_[index] : first;
    if (has_soname_ && soname_ < first) first = soname_;
    if (has_rpath_ && rpath_ < first) first = rpath_;
    if (has_runpath_ && runpath_ < first) first = runpath_;
    return first;
  }

  char* strings_ = nullptr;
  uint64_t strings_from_ = 0;  // the offset in the table of strings_' first byte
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

// The dynamic linker's cache of libraries by name (ldconfig's), mapped and checked once, when first wanted, and kept
// for the rest of the process: every judgment reads it, and so does the dynamic linker, for each dlopen.
struct LinkerCacheBytes {
  const char* bytes = nullptr;
  uint64_t size = 0;  // 0 where the cache is not read
  uint32_t libraries = 0;
};

LinkerCacheBytes g_linker_cache;
pthread_once_t g_linker_cache_once = PTHREAD_ONCE_INIT;

// Only the format of the C library's own time (2.32 on) is read, in the process's byte order, and only where its
// count of libraries fits: another leaves the cache unread, and a library found only there is refused.
bool is_readable_linker_cache(const char* bytes, uint64_t size, uint32_t* libraries) {
  const auto order = static_cast<unsigned char>(bytes[kLinkerCacheOrder]);
  memcpy(libraries, bytes + 20, sizeof *libraries);
  return memcmp(bytes, kLinkerCacheMagic, sizeof kLinkerCacheMagic - 1) == 0 &&
         (order == kLinkerCacheOrderUnset || order == kLinkerCacheOwnOrder) &&
         *libraries <= (size - kLinkerCacheHeader) / kLinkerCacheEntry;
}

void map_linker_cache() {
  File file;
  if (!file.open_regular(kLinkerCache) || file.size() < kLinkerCacheHeader || file.size() > kLargestLinkerCache) {
    return;
  }
  void* mapped = mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (mapped == MAP_FAILED) return;
  uint32_t libraries = 0;
  if (!is_readable_linker_cache(static_cast<const char*>(mapped), file.size(), &libraries)) {
    munmap(mapped, file.size());
    return;
  }
  g_linker_cache.bytes = static_cast<const char*>(mapped);
  g_linker_cache.libraries = libraries;
  g_linker_cache.size = file.size();
}

const LinkerCacheBytes& linker_cache() {
  pthread_once(&g_linker_cache_once, map_linker_cache);
  return g_linker_cache;
}

// Whether the cache's string at `offset` is `name`, read only inside the cache.
bool cache_string_is(const LinkerCacheBytes& cache, uint32_t offset, const char* name, size_t name_length) {
  return offset < cache.size && name_length < cache.size - offset &&
         memcmp(cache.bytes + offset, name, name_length + 1) == 0;
}

// The first file the cache holds for `name` that this process could load, opened, and its path.
bool open_from_linker_cache(const char* name, File* file, ElfW(Ehdr) * header, char* path) {
  const LinkerCacheBytes& cache = linker_cache();
  const size_t name_length = strlen(name);
  for (uint32_t index = 0; index < cache.libraries; ++index) {
    const char* entry = cache.bytes + kLinkerCacheHeader + uint64_t{index} * kLinkerCacheEntry;
    uint32_t key = 0;
    uint32_t value = 0;
    memcpy(&key, entry + 4, sizeof key);
    memcpy(&value, entry + 8, sizeof value);
    if (!cache_string_is(cache, key, name, name_length) || value >= cache.size) continue;
    const char* found = cache.bytes + value;
    const size_t found_length = strnlen(found, cache.size - value);
    if (found_length == cache.size - value || found_length >= PATH_MAX) continue;
    memcpy(path, found, found_length + 1);
    if (open_library(path, file, header)) return true;
  }
  return false;
}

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
// was found at (for its $ORIGIN) and how many levels below the file asked for; and the linker's folders, asked for
// when first wanted.
class Judging {
 public:
  explicit Judging(RealOpen open)
      : real_open(open), library_path(getauxval(AT_SECURE) != 0 ? nullptr : getenv("LD_LIBRARY_PATH")) {}
  Judging(const Judging&) = delete;
  Judging& operator=(const Judging&) = delete;
  ~Judging() { free(paths_); }

  enum class Meeting { kFirst, kAgain, kPastABound };

  // Puts a file met for the first time in line to be judged. While few are in line, it is kept open, so that
  // judging it reads the file met, with no second open.
  Meeting meet(File* file, const ElfW(Ehdr) & header, const char* path, int depth) {
    for (int index = 0; index < met_; ++index) {
      if (devices_[index] == file->device() && inodes_[index] == file->inode()) return Meeting::kAgain;
    }
    const size_t length = strlen(path) + 1;
    if (paths_ == nullptr) paths_ = static_cast<char*>(malloc(kPathSpace));
    if (met_ == kMostLibraries || paths_ == nullptr || length > kPathSpace - used_) return Meeting::kPastABound;
    devices_[met_] = file->device();
    inodes_[met_] = file->inode();
    keep_open(file, header, met_);
    offsets_[met_] = used_;
    depths_[met_] = depth;
    memcpy(paths_ + used_, path, length);
    used_ += length;
    ++met_;
    return Meeting::kFirst;
  }

  // The file met at `index`, where it was kept open.
  bool take_kept(int index, File* file, ElfW(Ehdr) * header) {
    const int slot = index % kMostKeptOpen;
    if (kept_for_[slot] != index + 1) return false;
    file->take_from(&kept_[slot]);
    *header = kept_headers_[slot];
    kept_for_[slot] = 0;
    return true;
  }

  int met() const { return met_; }
  const char* path(int index) const { return paths_ + offsets_[index]; }
  int depth(int index) const { return depths_[index]; }

  RealOpen real_open;
  const char* library_path;  // LD_LIBRARY_PATH, unless the process runs with more rights than its user
  DefaultFolders defaults;

 private:
  static constexpr size_t kPathSpace = size_t{256} * 1024;

  void keep_open(File* file, const ElfW(Ehdr) & header, int index) {
    const int slot = index % kMostKeptOpen;
    if (kept_for_[slot] != 0) return;
    kept_[slot].take_from(file);
    kept_headers_[slot] = header;
    kept_for_[slot] = index + 1;
  }

  char* paths_ = nullptr;
  size_t used_ = 0;
  dev_t devices_[kMostLibraries] = {};
  ino_t inodes_[kMostLibraries] = {};
  size_t offsets_[kMostLibraries] = {};
  int depths_[kMostLibraries] = {};
  int met_ = 0;
  File kept_[kMostKeptOpen];
  ElfW(Ehdr) kept_headers_[kMostKeptOpen] = {};
  int kept_for_[kMostKeptOpen] = {};  // the index of the file each holds, plus one; 0 for none
};

// The dynamic linker gives a loaded object's addresses as numbers; each is checked to lie in one of the object's
// segments before it is made a pointer.
const char* in_memory(uint64_t address) {
  return reinterpret_cast<const char*>(address);  // NOLINT(performance-no-int-to-ptr)
}

bool inside_a_segment(const dl_phdr_info& object, uint64_t at, uint64_t size) {
  for (int index = 0; index < object.dlpi_phnum; ++index) {
    const ElfW(Phdr)& load = object.dlpi_phdr[index];
    const uint64_t start = object.dlpi_addr + load.p_vaddr;
    if (load.p_type == PT_LOAD && at >= start && at - start < load.p_memsz && size <= load.p_memsz - (at - start)) {
      return true;
    }
  }
  return false;
}

// Where in a loaded object `address` lies, with `size` bytes after it inside one of its segments: the dynamic linker
// has made the addresses in most objects' dynamic sections absolute, and left those of others (the vDSO's, and
// every one on some machines) as they are in the file.
const char* inside_loaded_object(const dl_phdr_info& object, uint64_t address, uint64_t size) {
  if (inside_a_segment(object, address, size)) return in_memory(address);
  if (inside_a_segment(object, object.dlpi_addr + address, size)) return in_memory(object.dlpi_addr + address);
  return nullptr;
}

// A loaded object's own name (DT_SONAME), from its dynamic section as the dynamic linker mapped it; null where it
// has none.
const char* loaded_soname(const dl_phdr_info& object) {
  const ElfW(Dyn)* entries = nullptr;
  uint64_t count = 0;
  for (int index = 0; index < object.dlpi_phnum; ++index) {
    const ElfW(Phdr)& program = object.dlpi_phdr[index];
    if (program.p_type != PT_DYNAMIC) continue;
    const uint64_t at = object.dlpi_addr + program.p_vaddr;
    if (!inside_a_segment(object, at, program.p_memsz)) return nullptr;
    entries = reinterpret_cast<const ElfW(Dyn)*>(in_memory(at));
    count = program.p_memsz / sizeof(ElfW(Dyn));
  }
  uint64_t strings = 0;
  uint64_t strings_size = 0;
  uint64_t soname = UINT64_MAX;
  for (uint64_t index = 0; entries != nullptr && index < count && entries[index].d_tag != DT_NULL; ++index) {
    if (entries[index].d_tag == DT_STRTAB) strings = entries[index].d_un.d_ptr;
    if (entries[index].d_tag == DT_STRSZ) strings_size = entries[index].d_un.d_val;
    if (entries[index].d_tag == DT_SONAME) soname = entries[index].d_un.d_val;
  }
  const char* table = soname < strings_size ? inside_loaded_object(object, strings, strings_size) : nullptr;
  if (table == nullptr || memchr(table + soname, '\0', strings_size - soname) == nullptr) return nullptr;
  return table + soname;
}

struct LoadedName {
  const char* name;
  bool loaded;
};

int match_loaded_name(dl_phdr_info* object, size_t, void* data) {
  auto* wanted = static_cast<LoadedName*>(data);
  const char* soname = loaded_soname(*object);
  wanted->loaded =
      strcmp(object->dlpi_name, wanted->name) == 0 || (soname != nullptr && strcmp(soname, wanted->name) == 0);
  return wanted->loaded ? 1 : 0;
}

// A library the process holds already maps nothing more, and neither does anything it needs. The dynamic linker
// takes a name for a loaded library where it is the path that library was loaded from or its DT_SONAME, and looks
// no further; so does this, in the loaded objects of the executable's namespace (the dynamic linker's, for every
// dlopen that comes through the tool's). A library loaded under another name is judged again, as a new one.
bool already_loaded(const char* name) {
  LoadedName wanted{name, false};
  dl_iterate_phdr(match_loaded_name, &wanted);
  return wanted.loaded;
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
  if (open_from_linker_cache(name, file, header, path)) return true;
  const unsigned folders = judging->defaults.count(judging->real_open);
  for (unsigned index = 0; index < folders; ++index) {
    const char* folder = judging->defaults.folder(index);
    if (join(folder, strlen(folder), nullptr, name, path) && open_library(path, file, header)) return true;
  }
  return false;
}

enum class Found { kClean, kClientLibrary, kUnjudged };

// Judges the library met at `index`, and puts each library it needs that is not loaded already in line.
Found judge_one(Judging* judging, int index) {
  File file;
  ElfW(Ehdr) header{};
  Dynamic dynamic;
  const char* path = judging->path(index);
  if (!judging->take_kept(index, &file, &header) && !open_library(path, &file, &header)) return Found::kUnjudged;
  if (!dynamic.read(file, header, false)) return Found::kUnjudged;
  if (dynamic.soname() != nullptr && is_client_library_name(dynamic.soname())) return Found::kClientLibrary;
  for (int at = 0; at < dynamic.needed_count(); ++at) {
    const char* needed = dynamic.needed(at);
    if (needed == nullptr) return Found::kUnjudged;
    if (is_client_library_name(needed)) return Found::kClientLibrary;
  }
  for (int at = 0; at < dynamic.needed_count(); ++at) {
    const char* needed = dynamic.needed(at);
    if (already_loaded(needed)) continue;
    File dependency;
    ElfW(Ehdr) dependency_header{};
    char dependency_path[PATH_MAX];
    if (judging->depth(index) == kDeepestDependency ||
        !open_needed(judging, needed, &dynamic, path, &dependency, &dependency_header, dependency_path)) {
      return Found::kUnjudged;  // the dynamic linker would not find it either, or finds it where the tool cannot say
    }
    if (judging->meet(&dependency, dependency_header, dependency_path, judging->depth(index) + 1) ==
        Judging::Meeting::kPastABound) {
      return Found::kUnjudged;
    }
  }
  return Found::kClean;
}

// Whether the file asked for names the hook's function among its strings. Asked only of a file that maps the client
// library, so that every other is spared reading its whole string table.
bool names_the_hook(const char* path) {
  File file;
  ElfW(Ehdr) header{};
  Dynamic dynamic;
  return open_library(path, &file, &header) && dynamic.read(file, header, true) && dynamic.names(kPulseHookFunction);
}

}  // namespace

LibraryVerdict judge_library(const char* file, RealOpen real_open) {
  if (is_client_library_name(file)) return LibraryVerdict::kRefused;
  if (already_loaded(file)) return LibraryVerdict::kLoadable;
  Judging judging(real_open);
  File library;
  ElfW(Ehdr) header{};
  char path[PATH_MAX];
  if (!open_needed(&judging, file, nullptr, nullptr, &library, &header, path) ||
      judging.meet(&library, header, path, 0) != Judging::Meeting::kFirst) {
    return LibraryVerdict::kUnjudged;
  }
  for (int index = 0; index < judging.met(); ++index) {
    const Found found = judge_one(&judging, index);
    if (found == Found::kClientLibrary) {
      return names_the_hook(judging.path(0)) ? LibraryVerdict::kHook : LibraryVerdict::kRefused;
    }
    if (found == Found::kUnjudged) return LibraryVerdict::kUnjudged;
  }
  return LibraryVerdict::kLoadable;
}

}  // namespace alsa_backend
