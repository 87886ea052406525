#include "client_config.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "files.h"
#include "text.h"

namespace pulse_backend {
namespace {

bool same_ignoring_ascii_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char la = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char lb = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (la != lb) return false;
  }
  return *a == *b;
}

// The client library's yes and no: 1, y, t, yes, true, on and their opposites, in any case. -1 for neither.
int parse_boolean(const char* value) {
  static const char* const yes[] = {"1", "y", "t", "yes", "true", "on"};
  static const char* const no[] = {"0", "n", "f", "no", "false", "off"};
  for (const char* word : yes) {
    if (same_ignoring_ascii_case(value, word)) return 1;
  }
  for (const char* word : no) {
    if (same_ignoring_ascii_case(value, word)) return 0;
  }
  return -1;
}

bool parse_unsigned(const char* value) {
  if (value[0] == '\0' || value[0] == '-' || value[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long number = strtoul(value, &end, 0);
  return errno == 0 && *end == '\0' && number <= 0xFFFFFFFFUL;
}

// Cuts white space off both ends, in place.
char* strip(char* text) {
  text += span_of(text, kWhiteSpace);
  size_t length = strlen(text);
  while (length > 0 && in_set(text[length - 1], kWhiteSpace)) text[--length] = '\0';
  return text;
}

// One "key = value" of a client configuration; false for a key the client library does not know or a value it
// cannot read, which ends the file.
bool assign(const char* key, const char* value, ClientConfig* config) {
  static const char* const strings[] = {"daemon-binary", "extra-arguments", "default-sink", "default-source",
                                        "default-dbus-server"};
  static const char* const booleans[] = {"autospawn", "disable-shm", "enable-shm", "enable-memfd",
                                         "auto-connect-display"};
  if (strcmp(key, "default-server") == 0) {
    config->default_server = value[0] == '\0' ? OwnedString() : OwnedString::copy(value);
    return true;
  }
  if (strcmp(key, "cookie-file") == 0) {
    config->cookie_file = value[0] == '\0' ? OwnedString() : OwnedString::copy(value);
    return true;
  }
  if (strcmp(key, "auto-connect-localhost") == 0) {
    const int yes = parse_boolean(value);
    if (yes >= 0) config->auto_connect_localhost = yes == 1;
    return yes >= 0;
  }
  if (strcmp(key, "shm-size-bytes") == 0) return parse_unsigned(value);
  for (const char* known : strings) {
    if (strcmp(key, known) == 0) return true;
  }
  for (const char* known : booleans) {
    if (strcmp(key, known) == 0) return parse_boolean(value) >= 0;
  }
  return false;
}

enum class Line { kApplied, kInclude, kEndsFile };

// Applies one line; for an include, `included` receives the file to read in its place.
Line apply_line(char* line, const char* file_path, ClientConfig* config, OwnedString* included) {
  line += span_of(line, kWhiteSpace);
  line[span_until(line, "#;")] = '\0';
  if (line[0] == '\0') return Line::kApplied;
  if (starts_with(line, ".include ")) {
    const char* target = strip(line + 9);
    const char* slash = strrchr(file_path, '/');
    if (target[0] == '/' || slash == nullptr) {
      *included = OwnedString::copy(target);
    } else {
      const OwnedString folder = OwnedString::copy(file_path, static_cast<size_t>(slash - file_path));
      *included = OwnedString::joined(folder.empty() ? "" : folder.get(), "/", target);
    }
    return Line::kInclude;
  }
  if (line[0] == '[') return line[strlen(line) - 1] == ']' ? Line::kApplied : Line::kEndsFile;
  char* equals = strchr(line, '=');
  if (equals == nullptr) return Line::kEndsFile;
  *equals = '\0';
  return assign(strip(line), strip(equals + 1), config) ? Line::kApplied : Line::kEndsFile;
}

// A file being read: its text, the line to read next, its path, against which includes are found, and which file
// it is.
struct OpenFile {
  OwnedString text;
  char* next_line = nullptr;
  OwnedString path;
  FileIdentity identity;
};

// The whole of one reading of the configuration, with what it has read so far against its bounds.
class ConfigReading {
 public:
  explicit ConfigReading(ClientConfig* config) : config_(config) {}

  // A file, then the *.conf files of its ".d" folder in the order of their names. 0, or why the file could not be
  // read.
  int apply_file_and_folder(const char* path) {
    OpenFile first;
    if (!open(path, &first)) return errno;
    apply(&first);
    const OwnedString folder = OwnedString::joined(path, ".d", "");
    if (folder.empty()) return 0;
    dirent** entries = nullptr;
    const int count = scandir(folder.get(), &entries, only_conf_files, alphasort);
    if (count < 0 && errno == ENOMEM) abort();  // out of memory, as anywhere else in the tool
    for (int i = 0; i < count; ++i) {
      const OwnedString file = OwnedString::path(folder.get(), entries[i]->d_name);
      OpenFile opened;
      if (!file.empty() && open(file.get(), &opened)) apply(&opened);
      free(entries[i]);
    }
    free(entries);
    return 0;
  }

 private:
  static int only_conf_files(const dirent* entry) {
    const size_t length = strlen(entry->d_name);
    return static_cast<int>(length >= 5 && strcmp(entry->d_name + length - 5, ".conf") == 0);
  }

  // Reads a file within what the bounds leave; past a bound the configuration is unreadable.
  bool open(const char* path, OpenFile* file) {
    if (config_->unreadable) return false;
    if (files_read_ == kMostConfigFiles) {
      config_->unreadable = true;
      return false;
    }
    file->text = read_small_file(path, kMostConfigBytes - bytes_read_, &file->identity);
    if (file->text.get() == nullptr) {
      if (errno == EFBIG) config_->unreadable = true;
      return false;
    }
    ++files_read_;
    bytes_read_ += strlen(file->text.get());
    file->next_line = const_cast<char*>(file->text.get());
    file->path = OwnedString::copy(path);
    return true;
  }

  bool being_read(const FileIdentity& identity, int open_files) const {
    for (int i = 0; i < open_files; ++i) {
      if (stack_[i].identity == identity) return true;
    }
    return false;
  }

  // Applies a file's text line by line; an include reads the other file there and then goes on.
  void apply(OpenFile* first) {
    stack_[0] = static_cast<OpenFile&&>(*first);
    int open_files = 1;
    while (open_files > 0 && !config_->unreadable) {
      OpenFile& current = stack_[open_files - 1];
      char* line = current.next_line;
      if (line == nullptr) {
        current = OpenFile();
        --open_files;
        continue;
      }
      char* end = strchr(line, '\n');
      if (end != nullptr) *end++ = '\0';
      current.next_line = end;
      OwnedString included;
      const Line outcome = apply_line(line, current.path.get(), config_, &included);
      if (outcome == Line::kEndsFile) current.next_line = nullptr;
      if (outcome != Line::kInclude || included.empty()) continue;
      // A file inside itself is passed over before it is read, so that it costs nothing of the bounds.
      FileIdentity identity;
      if (identity_of(included.get(), &identity) && being_read(identity, open_files)) continue;
      if (open_files == kDeepestInclude) {
        config_->unreadable = true;
        break;
      }
      OpenFile opened;
      if (open(included.get(), &opened)) stack_[open_files++] = static_cast<OpenFile&&>(opened);
    }
    for (int i = 0; i < open_files; ++i) stack_[i] = OpenFile();
  }

  ClientConfig* config_;
  OpenFile stack_[kDeepestInclude];
  int files_read_ = 0;
  size_t bytes_read_ = 0;
};

}  // namespace

ClientConfig read_client_config(const Environment& environment) {
  ClientConfig config;
  ConfigReading reading(&config);
  if (environment.pulse_clientconfig != nullptr) {
    // A file that is not there is no configuration, as for the client library; one that is there but cannot be
    // read may name a server.
    const int error = reading.apply_file_and_folder(environment.pulse_clientconfig);
    if (error != 0 && error != ENOENT && error != ENOTDIR) config.unreadable = true;
    return config;
  }
  // The user's file, else the system's; a user's file that is there but cannot be read means no configuration at
  // all, as for the client library.
  int user_error = ENOENT;
  if (environment.pulse_config_path != nullptr) {
    const OwnedString user = OwnedString::path(environment.pulse_config_path, "client.conf");
    if (!user.empty()) user_error = reading.apply_file_and_folder(user.get());
  } else {
    const OwnedString home = home_folder(environment);
    if (home.empty()) return config;
    const OwnedString legacy = OwnedString::path(home.get(), ".pulse/client.conf");
    const OwnedString user = OwnedString::path(home.get(), ".config/pulse/client.conf");
    if (!legacy.empty()) user_error = reading.apply_file_and_folder(legacy.get());
    if (user_error != 0 && !user.empty()) user_error = reading.apply_file_and_folder(user.get());
  }
  if (user_error == ENOENT) reading.apply_file_and_folder("/etc/pulse/client.conf");
  return config;
}

}  // namespace pulse_backend
