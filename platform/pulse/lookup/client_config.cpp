#include "client_config.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "config_grammar.h"
#include "files.h"

namespace pulse_backend {
namespace {

// The client library reads a file in pieces that fill a buffer of this size: each up to and with its line end, or
// one byte less than the buffer where the line is longer, whose rest is then read as a line of its own.
constexpr size_t kPieceBuffer = 4096;

// The file an include names, as the client library finds it: a relative name from the folder of the file that
// includes it.
OwnedString include_path(const char* file_path, const char* target) {
  const char* slash = strrchr(file_path, '/');
  if (target[0] == '/' || slash == nullptr) return OwnedString::copy(target);
  const OwnedString folder = OwnedString::copy(file_path, static_cast<size_t>(slash - file_path));
  return OwnedString::joined(folder.empty() ? "" : folder.get(), "/", target);
}

// A file being read: its bytes, how far it has been read, its path, against which includes are found, and which
// file it is.
struct OpenFile {
  OwnedString text;
  size_t length = 0;
  size_t offset = 0;
  OwnedString path;
  FileIdentity identity;
};

// The next piece of a file as the client library reads it, as text up to its first zero byte, if any; false at the
// file's end.
bool next_piece(OpenFile* file, char* piece) {
  if (file->offset >= file->length) return false;
  const char* start = file->text.get() + file->offset;
  const size_t left = file->length - file->offset;
  const size_t room = left < kPieceBuffer - 1 ? left : kPieceBuffer - 1;
  const void* line_end = memchr(start, '\n', room);
  const size_t size = line_end == nullptr ? room : static_cast<size_t>(static_cast<const char*>(line_end) - start) + 1;
  memcpy(piece, start, size);
  piece[size] = '\0';
  file->offset += size;
  return true;
}

// What became of a file the reading turned to, as the client library would see it: read (to its end or to a line
// it rejected), not there, not opened (it is there but the library's open fails), a folder (opened, and nothing
// read), or what the tool will not read: something else than a regular file or a folder, or past a bound.
enum class Opened { kRead, kMissing, kRefused, kFolder, kUnreadable };

// The whole of one reading of the configuration, with what it has read so far against its bounds.
class ConfigReading {
 public:
  explicit ConfigReading(ClientConfig* config) : config_(config) {}

  // A file, then, where the client library opened it, the *.conf files of its ".d" folder in the order of their
  // names.
  Opened apply_file_and_folder(const char* path) {
    OpenFile first;
    const Opened opened = open(path, &first);
    if (opened == Opened::kRead) apply(&first);
    if (opened == Opened::kRead || opened == Opened::kFolder) apply_folder(path);
    return opened;
  }

  // Something that was there went unread, so a server it might have named is unknown: the configuration is then
  // an answer only where it names a server all the same, as it does for the client library.
  void settle() {
    if (passed_something_over_ && config_->default_server.empty()) config_->unreadable = true;
  }

 private:
  static int only_conf_files(const dirent* entry) {
    const size_t length = strlen(entry->d_name);
    return static_cast<int>(length >= 5 && strcmp(entry->d_name + length - 5, ".conf") == 0);
  }

  void apply_folder(const char* path) {
    const OwnedString folder = OwnedString::joined(path, ".d", "");
    if (folder.empty()) return;
    dirent** entries = nullptr;
    const int count = scandir(folder.get(), &entries, only_conf_files, alphasort);
    if (count < 0) {
      if (errno == ENOMEM) abort();  // out of memory, as anywhere else in the tool
      if (errno != ENOENT && errno != ENOTDIR) passed_something_over_ = true;
      return;
    }
    for (int i = 0; i < count; ++i) {
      const OwnedString file = OwnedString::path(folder.get(), entries[i]->d_name);
      OpenFile opened;
      if (!config_->unreadable && !file.empty() && open(file.get(), &opened) == Opened::kRead) apply(&opened);
      free(entries[i]);
    }
    free(entries);
  }

  // Reads a file within what the bounds leave; past a bound the configuration is unreadable.
  Opened open(const char* path, OpenFile* file) {
    if (config_->unreadable) return Opened::kUnreadable;
    if (files_read_ == kMostConfigFiles) {
      config_->unreadable = true;
      return Opened::kUnreadable;
    }
    size_t length = 0;
    file->text = read_small_file(path, kMostConfigBytes - bytes_read_, &file->identity, &length);
    if (file->text.get() == nullptr) return not_read(errno);
    ++files_read_;
    bytes_read_ += length;
    file->length = length;
    file->path = OwnedString::copy(path);
    return Opened::kRead;
  }

  Opened not_read(int error) {
    switch (error) {
      case ENOENT:
        return Opened::kMissing;
      case ENOTDIR:  // a file in the path where a folder should be: nothing can be there, so nothing went unread;
        return Opened::kRefused;  // but the library's open failed, and it turns to no other file, as when refused
      case EISDIR:
        passed_something_over_ = true;
        return Opened::kFolder;
      case EINVAL:  // a FIFO, a device or the like, which the client library would wait on or read forever
      case EFBIG:
      case EIO:
        config_->unreadable = true;
        return Opened::kUnreadable;
      default:  // there, but not for this user to open
        passed_something_over_ = true;
        return Opened::kRefused;
    }
  }

  bool being_read(const FileIdentity& identity, int open_files) const {
    for (int i = 0; i < open_files; ++i) {
      if (stack_[i].identity == identity) return true;
    }
    return false;
  }

  // Reads an included file in its place; false where the client library gives up on the files that led to it.
  bool include(const char* path, int* open_files) {
    if (path[0] == '\0') return true;  // the library's open finds nothing there
    // A file inside itself ends the reading there, before it costs anything of the bounds: the client library reads
    // it into itself until its descriptors run out, and then gives up on the files that led to it, keeping what
    // they said before (or, with many descriptors, until its stack runs out, and crashes).
    FileIdentity identity;
    if (identity_of(path, &identity) && being_read(identity, *open_files)) return false;
    if (*open_files == kDeepestInclude) {
      config_->unreadable = true;
      return false;
    }
    OpenFile opened;
    switch (open(path, &opened)) {
      case Opened::kRead:
        stack_[(*open_files)++] = static_cast<OpenFile&&>(opened);
        return true;
      case Opened::kMissing:
        return true;
      default:
        return false;
    }
  }

  // Applies a file's text piece by piece; an include reads the other file there and then goes on. A rejected line,
  // or an include that fails, ends the file and every file that included it, keeping what came before.
  void apply(OpenFile* first) {
    stack_[0] = static_cast<OpenFile&&>(*first);
    int open_files = 1;
    char piece[kPieceBuffer];
    while (open_files > 0) {
      OpenFile& current = stack_[open_files - 1];
      if (!next_piece(&current, piece)) {
        current = OpenFile();
        --open_files;
        continue;
      }
      const char* target = nullptr;
      const Line outcome = apply_line(piece, config_, &target);
      if (outcome == Line::kRejected) break;
      if (outcome == Line::kInclude) {
        const OwnedString included = include_path(current.path.get(), target);
        if (!include(included.empty() ? "" : included.get(), &open_files)) break;
      }
    }
    for (int i = 0; i < open_files; ++i) stack_[i] = OpenFile();
  }

  ClientConfig* config_;
  OpenFile stack_[kDeepestInclude];
  int files_read_ = 0;
  size_t bytes_read_ = 0;
  bool passed_something_over_ = false;
};

// The client library's order: the file PULSE_CLIENTCONFIG names, else the user's, else (where the user's is not
// there) the system's. Without a home folder the library finds no user's file, and then reads no file at all, the
// system's neither.
void read_in_lookup_order(const Environment& environment, const UserFolders& folders, ConfigReading* reading) {
  if (environment.pulse_clientconfig != nullptr) {
    reading->apply_file_and_folder(environment.pulse_clientconfig);
    return;
  }
  Opened user = Opened::kMissing;
  if (environment.pulse_config_path != nullptr) {
    const OwnedString path = OwnedString::path(environment.pulse_config_path, "client.conf");
    if (!path.empty()) user = reading->apply_file_and_folder(path.get());
  } else {
    const OwnedString& home = folders.home;
    if (home.empty()) return;
    const OwnedString legacy = OwnedString::path(home.get(), ".pulse/client.conf");
    const OwnedString current = OwnedString::path(home.get(), ".config/pulse/client.conf");
    if (!legacy.empty()) user = reading->apply_file_and_folder(legacy.get());
    // The legacy file counts where the library's open of it succeeds, a folder too; else the current one does.
    if ((user == Opened::kMissing || user == Opened::kRefused) && !current.empty()) {
      user = reading->apply_file_and_folder(current.get());
    }
  }
  if (user == Opened::kMissing) reading->apply_file_and_folder("/etc/pulse/client.conf");
}

}  // namespace

ClientConfig read_client_config(const Environment& environment, const UserFolders& folders) {
  ClientConfig config;
  ConfigReading reading(&config);
  read_in_lookup_order(environment, folders, &reading);
  reading.settle();
  return config;
}

}  // namespace pulse_backend
