#include "server_lookup.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "allocation.h"
#include "files.h"
#include "protocol_constants.h"
#include "server_address.h"
#include "text.h"

namespace pulse_backend {
namespace {

constexpr const char* kSystemSocket = "/run/pulse/native";

// The parts of the time left that the addresses still to try keep for the conversation with the server that answers:
// one for each of its requests (authentication, name, lookup, set), each of which waits for its answer as an
// attempt waits for its connection.
constexpr long long kConversationParts = 4;

bool exists(const char* path) {
  struct stat status{};
  return stat(path, &status) == 0;
}

bool owned_folder(const char* path, bool private_to_us) {
  struct stat status{};
  if (lstat(path, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()) return false;
  return !private_to_us || (status.st_mode & 0777) == 0700;
}

bool owned_by_another_user(const char* path) {
  struct stat status{};
  return stat(path, &status) == 0 && status.st_uid != getuid();
}

// The legacy runtime folder: a link in the user's pulse folder to a private folder of the user's own. A link into
// a folder of another user's is passed over, as a runtime folder of theirs named any other way is.
OwnedString legacy_runtime_folder(const UserFolders& folders, const char* machine, bool* passed_over) {
  if (folders.home.empty() || machine == nullptr || machine[0] == '\0') return OwnedString();
  const OwnedString legacy_home = OwnedString::path(folders.home.get(), ".pulse");
  const char* pulse_home = exists(legacy_home.get()) ? legacy_home.get() : folders.config_home.get();
  if (pulse_home == nullptr) return OwnedString();
  const OwnedString name = OwnedString::joined(machine, "-runtime", "");
  OwnedString link = OwnedString::path(pulse_home, name.get());
  char target[4096];
  const ssize_t target_length = readlink(link.get(), target, sizeof target - 1);
  if (target_length <= 0) return OwnedString();
  target[target_length] = '\0';
  if (target[0] != '/') return OwnedString();
  if (owned_by_another_user(target)) {
    *passed_over = true;
    return OwnedString();
  }
  if (!owned_folder(target, true)) return OwnedString();
  return link;
}

// The folder of the user's own server socket, if the user has one the client library would use. A runtime folder
// that another user owns is not ours to trust, and its server is not sent our credentials or cookie:
// `*passed_over` tells that one was there.
OwnedString runtime_folder(const Environment& environment, const UserFolders& folders, const char* machine,
                           bool* passed_over) {
  if (environment.pulse_runtime_path != nullptr) {
    if (owned_by_another_user(environment.pulse_runtime_path)) {
      *passed_over = true;
      return OwnedString();
    }
    return OwnedString::copy(environment.pulse_runtime_path);
  }
  if (environment.xdg_runtime_dir != nullptr) {
    OwnedString folder = OwnedString::path(environment.xdg_runtime_dir, "pulse");
    if (owned_by_another_user(environment.xdg_runtime_dir) ||
        (!folder.empty() && exists(folder.get()) && !owned_folder(folder.get(), false))) {
      *passed_over = true;
      return OwnedString();
    }
    return folder;
  }
  return legacy_runtime_folder(folders, machine, passed_over);
}

// A cookie's path as the client library takes it: a relative one from the user's pulse configuration folder.
OwnedString cookie_path(const OwnedString& config_folder, const char* path) {
  if (path == nullptr || path[0] == '\0') return OwnedString();
  if (path[0] == '/') return OwnedString::copy(path);
  return config_folder.empty() ? OwnedString() : OwnedString::path(config_folder.get(), path);
}

}  // namespace

ServerList::~ServerList() {
  for (size_t i = 0; i < count_; ++i) free(entries_[i]);
  free(entries_);
}

void ServerList::add(OwnedString entry) {
  if (entry.empty()) return;
  if (count_ == capacity_) {
    const size_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    entries_ = static_cast<char**>(allocation::reallocate(entries_, capacity * sizeof(char*)));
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

ServerSearch::ServerSearch(const Environment& environment, const ClientConfig& config, const UserFolders& folders)
    : environment_(environment), config_(config), folders_(folders) {
  // PULSE_SERVER is the user's explicit choice, and the client library takes it whatever the files say.
  if (environment.pulse_server != nullptr) {
    server_there_ = true;
    servers_.add_entries(environment.pulse_server);
  } else if (config.unreadable) {
    server_there_ = true;
  } else if (!config.default_server.empty()) {
    server_there_ = true;
    servers_.add_entries(config.default_server.get());
  } else {
    // The machine's identifier is read only for a legacy link, which a runtime folder named outright makes moot.
    const bool legacy = environment.pulse_runtime_path == nullptr && environment.xdg_runtime_dir == nullptr;
    const OwnedString runtime = runtime_folder(environment, folders_, legacy ? machine() : nullptr, &server_there_);
    if (!runtime.empty()) servers_.add(OwnedString::path(runtime.get(), "native"));
    servers_.add(OwnedString::copy(kSystemSocket));
    if (config.auto_connect_localhost) {
      servers_.add(OwnedString::copy("tcp4:127.0.0.1"));
      servers_.add(OwnedString::copy("tcp6:[::1]"));
    }
    add_display_host(environment, config);
  }
}

// The display's host, as the client library follows it: DISPLAY up to its first colon, as an address of its own, the
// last of all. A local display (":0") has none. A host the user's configuration sends the tool to is the user's
// server: where it fails, no other device is set in its place.
void ServerSearch::add_display_host(const Environment& environment, const ClientConfig& config) {
  if (!config.auto_connect_display || environment.display == nullptr) return;
  const size_t length = span_until(environment.display, ":");
  if (length == 0) return;
  servers_.add(OwnedString::copy(environment.display, length));
  server_there_ = true;
}

const char* ServerSearch::machine() {
  if (!machine_known_) {
    machine_ = machine_id();
    machine_known_ = true;
  }
  return machine_.get();
}

bool ServerSearch::next(const Deadline& run, ServerAddress* address, Deadline* share) {
  while (next_ < servers_.size() && !run.passed()) {
    const char* entry = servers_[next_];
    const long long entries_left = static_cast<long long>(servers_.size() - next_);
    ++next_;
    if (!parse_server_address(entry, entry[0] == '{' ? machine() : nullptr, address)) continue;
    *share = run.part_of(entries_left > 1 ? entries_left + kConversationParts : 1);
    return true;
  }
  return false;
}

bool ServerSearch::load_cookie(uint8_t* cookie) const {
  OwnedString candidates[4];
  candidates[0] = cookie_path(folders_.config_home, environment_.pulse_cookie);
  candidates[1] = cookie_path(folders_.config_home, config_.cookie_file.get());
  candidates[2] = cookie_path(folders_.config_home, "cookie");
  if (!folders_.home.empty()) candidates[3] = OwnedString::path(folders_.home.get(), ".pulse-cookie");
  for (const OwnedString& path : candidates) {
    if (!path.empty() && read_file_start(path.get(), cookie, pulse_protocol::kCookieLength)) return true;
  }
  memset(cookie, 0, pulse_protocol::kCookieLength);
  return false;
}

}  // namespace pulse_backend
