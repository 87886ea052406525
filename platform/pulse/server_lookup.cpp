#include "server_lookup.h"

#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pulse_backend {
namespace {

constexpr size_t kLargestConfigFile = size_t{1024} * 1024;
constexpr int kDeepestInclude = 8;
constexpr const char* kWhiteSpace = " \t\r\n";
constexpr const char* kSystemSocket = "/run/pulse/native";

bool in_set(char c, const char* set) {
  for (; *set != '\0'; ++set) {
    if (*set == c) return true;
  }
  return false;
}

// How many of the first characters of `text` are (or are not) in `set`: strspn and strcspn by hand, for a text of
// a few dozen bytes, where the C library's vector versions cost more pages than they save.
size_t span_of(const char* text, const char* set) {
  size_t length = 0;
  while (text[length] != '\0' && in_set(text[length], set)) ++length;
  return length;
}

size_t span_until(const char* text, const char* set) {
  size_t length = 0;
  while (text[length] != '\0' && !in_set(text[length], set)) ++length;
  return length;
}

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

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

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

// A file being read: its text, the line to read next, and its path, against which includes are found.
struct OpenFile {
  OwnedString text;
  char* next_line = nullptr;
  OwnedString path;
};

// Applies a file's text line by line; an include reads the other file there and then goes on, as deep as
// kDeepestInclude.
void apply_file(OwnedString text, const char* path, ClientConfig* config) {
  OpenFile files[kDeepestInclude];
  files[0].text = OwnedString(text.release());
  files[0].next_line = const_cast<char*>(files[0].text.get());
  files[0].path = OwnedString::copy(path);
  int open_files = 1;
  while (open_files > 0) {
    OpenFile& current = files[open_files - 1];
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
    const Line outcome = apply_line(line, current.path.get(), config, &included);
    if (outcome == Line::kEndsFile) current.next_line = nullptr;
    if (outcome != Line::kInclude || open_files == kDeepestInclude || included.empty()) continue;
    OpenFile& opened = files[open_files];
    opened.text = read_small_file(included.get(), kLargestConfigFile);
    opened.next_line = const_cast<char*>(opened.text.get());
    opened.path = OwnedString(included.release());
    if (opened.next_line != nullptr) ++open_files;
  }
}

int only_conf_files(const dirent* entry) {
  const size_t length = strlen(entry->d_name);
  return static_cast<int>(length >= 5 && strcmp(entry->d_name + length - 5, ".conf") == 0);
}

// The file, then the *.conf files of its ".d" folder in the order of their names. 0, or why the file could not be
// read.
int apply_file_and_folder(const char* path, ClientConfig* config) {
  OwnedString text = read_small_file(path, kLargestConfigFile);
  if (text.get() == nullptr) return errno;
  apply_file(OwnedString(text.release()), path, config);
  const OwnedString folder = OwnedString::joined(path, ".d", "");
  if (folder.empty()) return 0;
  dirent** entries = nullptr;
  const int count = scandir(folder.get(), &entries, only_conf_files, alphasort);
  for (int i = 0; i < count; ++i) {
    const OwnedString file = OwnedString::path(folder.get(), entries[i]->d_name);
    OwnedString file_text = file.empty() ? OwnedString() : read_small_file(file.get(), kLargestConfigFile);
    if (file_text.get() != nullptr) apply_file(OwnedString(file_text.release()), file.get(), config);
    free(entries[i]);
  }
  free(entries);
  return 0;
}

bool exists(const char* path) {
  struct stat status{};
  return stat(path, &status) == 0;
}

OwnedString home_folder(const Environment& environment) {
  if (environment.home != nullptr) return OwnedString::copy(environment.home);
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return OwnedString();
  return OwnedString::copy(found->pw_dir);
}

// XDG_CONFIG_HOME/pulse, or ~/.config/pulse.
OwnedString config_home(const Environment& environment) {
  if (environment.xdg_config_home != nullptr && environment.xdg_config_home[0] != '\0') {
    return OwnedString::path(environment.xdg_config_home, "pulse");
  }
  const OwnedString home = home_folder(environment);
  return home.empty() ? OwnedString() : OwnedString::path(home.get(), ".config/pulse");
}

bool owned_folder(const char* path, bool private_to_us) {
  struct stat status{};
  if (lstat(path, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()) return false;
  return !private_to_us || (status.st_mode & 0777) == 0700;
}

// The legacy runtime folder: a link in the user's pulse folder to a private folder of the user's own.
OwnedString legacy_runtime_folder(const Environment& environment) {
  const OwnedString home = home_folder(environment);
  if (home.empty()) return OwnedString();
  OwnedString pulse_home = OwnedString::path(home.get(), ".pulse");
  if (pulse_home.empty() || !exists(pulse_home.get())) pulse_home = config_home(environment);
  const OwnedString id = machine_id();
  if (pulse_home.empty() || id.empty()) return OwnedString();
  const OwnedString name = OwnedString::joined(id.get(), "-runtime", "");
  if (name.empty()) return OwnedString();
  OwnedString link = OwnedString::path(pulse_home.get(), name.get());
  if (link.empty()) return OwnedString();
  char target[4096];
  const ssize_t target_length = readlink(link.get(), target, sizeof target - 1);
  if (target_length <= 0) return OwnedString();
  target[target_length] = '\0';
  if (target[0] != '/' || !owned_folder(target, true)) return OwnedString();
  return link;
}

// The folder of the user's own server socket, if the user has one the client library would use.
OwnedString runtime_folder(const Environment& environment) {
  if (environment.pulse_runtime_path != nullptr) return OwnedString::copy(environment.pulse_runtime_path);
  if (environment.xdg_runtime_dir != nullptr) {
    // A runtime folder that another user owns is not ours to trust.
    struct stat status{};
    if (stat(environment.xdg_runtime_dir, &status) == 0 && status.st_uid != getuid()) return OwnedString();
    OwnedString folder = OwnedString::path(environment.xdg_runtime_dir, "pulse");
    if (folder.empty() || (exists(folder.get()) && !owned_folder(folder.get(), false))) return OwnedString();
    return folder;
  }
  return legacy_runtime_folder(environment);
}

// A cookie's path as the client library takes it: a relative one from the user's pulse configuration folder.
OwnedString cookie_path(const OwnedString& config_folder, const char* path) {
  if (path == nullptr || path[0] == '\0') return OwnedString();
  if (path[0] == '/') return OwnedString::copy(path);
  return config_folder.empty() ? OwnedString() : OwnedString::path(config_folder.get(), path);
}

// "HOST", "HOST:PORT", "[ADDRESS]" or "[ADDRESS]:PORT".
bool parse_host(const char* text, ServerAddress* address) {
  const char* host = text;
  size_t host_length = 0;
  const char* port = nullptr;
  if (text[0] == '[') {
    const char* close = strchr(text, ']');
    if (close == nullptr || (close[1] != '\0' && close[1] != ':')) return false;
    host = text + 1;
    host_length = static_cast<size_t>(close - host);
    if (close[1] == ':') port = close + 2;
  } else {
    const char* colon = strchr(text, ':');
    // More than one colon is an IPv6 address without a port.
    if (colon != nullptr && strchr(colon + 1, ':') == nullptr) {
      host_length = static_cast<size_t>(colon - text);
      port = colon + 1;
    } else {
      host_length = strlen(text);
    }
  }
  if (host_length == 0 || host_length >= sizeof address->host) return false;
  memcpy(address->host, host, host_length);
  address->host[host_length] = '\0';
  address->port = pulse_protocol::kDefaultPort;
  if (port == nullptr) return true;
  if (port[0] == '\0' || span_of(port, "0123456789") != strlen(port) || strlen(port) > 5) return false;
  const long number = strtol(port, nullptr, 10);
  if (number > 65535) return false;
  if (number != 0) address->port = static_cast<uint16_t>(number);
  return true;
}

}  // namespace

Environment Environment::of_process() {
  Environment environment;
  environment.pulse_server = getenv("PULSE_SERVER");
  environment.pulse_clientconfig = getenv("PULSE_CLIENTCONFIG");
  environment.pulse_config_path = getenv("PULSE_CONFIG_PATH");
  environment.pulse_cookie = getenv("PULSE_COOKIE");
  if (environment.pulse_cookie != nullptr && environment.pulse_cookie[0] == '\0') environment.pulse_cookie = nullptr;
  environment.pulse_runtime_path = getenv("PULSE_RUNTIME_PATH");
  environment.xdg_runtime_dir = getenv("XDG_RUNTIME_DIR");
  environment.xdg_config_home = getenv("XDG_CONFIG_HOME");
  environment.home = getenv("HOME");
  return environment;
}

ClientConfig read_client_config(const Environment& environment) {
  ClientConfig config;
  if (environment.pulse_clientconfig != nullptr) {
    apply_file_and_folder(environment.pulse_clientconfig, &config);
    return config;
  }
  // The user's file, else the system's; a user's file that is there but cannot be read means no configuration at
  // all, as for the client library.
  int user_error = ENOENT;
  if (environment.pulse_config_path != nullptr) {
    const OwnedString user = OwnedString::path(environment.pulse_config_path, "client.conf");
    if (!user.empty()) user_error = apply_file_and_folder(user.get(), &config);
  } else {
    const OwnedString home = home_folder(environment);
    if (home.empty()) return config;
    const OwnedString legacy = OwnedString::path(home.get(), ".pulse/client.conf");
    const OwnedString user = OwnedString::path(home.get(), ".config/pulse/client.conf");
    if (!legacy.empty()) user_error = apply_file_and_folder(legacy.get(), &config);
    if (user_error != 0 && !user.empty()) user_error = apply_file_and_folder(user.get(), &config);
  }
  if (user_error == ENOENT) apply_file_and_folder("/etc/pulse/client.conf", &config);
  return config;
}

ServerList::~ServerList() {
  for (size_t i = 0; i < count_; ++i) free(entries_[i]);
  free(entries_);
}

void ServerList::add(OwnedString entry) {
  if (entry.empty()) return;
  if (count_ == capacity_) {
    const size_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    auto* grown = static_cast<char**>(realloc(entries_, capacity * sizeof(char*)));
    if (grown == nullptr) return;
    entries_ = grown;
    capacity_ = capacity;
  }
  entries_[count_++] = entry.release();
}

void ServerList::add_entries(const char* list) {
  const char* at = list;
  while (*at != '\0') {
    at += span_of(at, kWhiteSpace);
    const size_t length = span_until(at, kWhiteSpace);
    if (length > 0) add(OwnedString::copy(at, length));
    at += length;
  }
}

void find_servers(const Environment& environment, const ClientConfig& config, ServerList* servers) {
  if (environment.pulse_server != nullptr) {
    servers->add_entries(environment.pulse_server);
    return;
  }
  if (!config.default_server.empty()) {
    servers->add_entries(config.default_server.get());
    return;
  }
  const OwnedString runtime = runtime_folder(environment);
  if (!runtime.empty()) servers->add(OwnedString::path(runtime.get(), "native"));
  servers->add(OwnedString::copy(kSystemSocket));
  if (config.auto_connect_localhost) {
    servers->add(OwnedString::copy("tcp4:127.0.0.1"));
    servers->add(OwnedString::copy("tcp6:[::1]"));
  }
}

bool parse_server_address(const char* entry, const char* machine_id, ServerAddress* address) {
  const char* at = entry;
  if (at[0] == '{') {
    const size_t id_length = machine_id == nullptr ? 0 : strlen(machine_id);
    if (id_length == 0 || strncmp(at + 1, machine_id, id_length) != 0 || at[1 + id_length] != '}') return false;
    at += id_length + 2;
  }
  if (at[0] == '/' || starts_with(at, "unix:")) {
    address->kind = ServerAddress::kUnix;
    address->path = at[0] == '/' ? at : at + 5;
    return address->path[0] != '\0';
  }
  address->kind = ServerAddress::kTcpAny;
  if (starts_with(at, "tcp:")) {
    address->kind = ServerAddress::kTcp4;
    at += 4;
  } else if (starts_with(at, "tcp4:")) {
    address->kind = ServerAddress::kTcp4;
    at += 5;
  } else if (starts_with(at, "tcp6:")) {
    address->kind = ServerAddress::kTcp6;
    at += 5;
  }
  return parse_host(at, address);
}

OwnedString machine_id() {
  static const char* const files[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  for (const char* path : files) {
    OwnedString text = read_small_file(path, 4096);
    if (text.empty()) continue;
    const size_t length = span_until(text.get(), "\r\n");
    if (length > 0) return OwnedString::copy(text.get(), length < 32 ? length : 32);
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return OwnedString();
  return OwnedString::copy(host);
}

bool load_cookie(const Environment& environment, const ClientConfig& config, uint8_t* cookie) {
  const OwnedString config_folder = config_home(environment);
  const OwnedString home = home_folder(environment);
  OwnedString candidates[4];
  candidates[0] = cookie_path(config_folder, environment.pulse_cookie);
  candidates[1] = cookie_path(config_folder, config.cookie_file.get());
  candidates[2] = cookie_path(config_folder, "cookie");
  if (!home.empty()) candidates[3] = OwnedString::path(home.get(), ".pulse-cookie");
  for (const OwnedString& path : candidates) {
    if (!path.empty() && read_file_start(path.get(), cookie, pulse_protocol::kCookieLength)) return true;
  }
  memset(cookie, 0, pulse_protocol::kCookieLength);
  return false;
}

}  // namespace pulse_backend
