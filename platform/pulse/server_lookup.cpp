/*
 * Builds the ordered list of server addresses to try and reads the cookie to present. find_servers
 * stops at PULSE_SERVER or the configured default when either is given; otherwise it gathers the
 * user's socket, the system's and perhaps TCP on this machine. While doing so it records on the
 * list whether a runtime folder was passed over, and a_server_is_named reads that record, so it
 * has to run after find_servers. load_cookie is independent of the list and only shares the folder
 * helpers.
 */
#include "server_lookup.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "allocation.h"
#include "files.h"
#include "protocol.h"
#include "server_address.h"
#include "text.h"

namespace pulse_backend {
namespace {

constexpr const char* kSystemSocket = "/run/pulse/native";

bool exists(const char* path) {
  struct stat status{};
  return stat(path, &status) == 0;
}

// XDG_CONFIG_HOME/pulse, or ~/.config/pulse.
OwnedString config_home(const Environment& environment) {
  // An empty variable counts as unset, so the home folder is used instead.
  if (environment.xdg_config_home != nullptr && environment.xdg_config_home[0] != '\0') {
    return OwnedString::path(environment.xdg_config_home, "pulse");
  }
  const OwnedString home = home_folder(environment);
  return home.empty() ? OwnedString() : OwnedString::path(home.get(), ".config/pulse");
}

bool owned_folder(const char* path, bool private_to_us) {
  struct stat status{};
  // lstat does not follow links, so a link is refused here even when it leads to a folder of the
  // user's own.
  if (lstat(path, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()) return false;
  // The mode has to be exactly 0700: 0750 lets the group in and is refused, and so is 0600.
  return !private_to_us || (status.st_mode & 0777) == 0700;
}

// The legacy runtime folder: a link in the user's pulse folder to a private folder of the user's own.
OwnedString legacy_runtime_folder(const Environment& environment) {
  const OwnedString home = home_folder(environment);
  if (home.empty()) return OwnedString();
  OwnedString pulse_home = OwnedString::path(home.get(), ".pulse");
  // ~/.pulse is preferred where it exists; the configuration folder is only the fallback.
  if (pulse_home.empty() || !exists(pulse_home.get())) pulse_home = config_home(environment);
  const OwnedString id = machine_id();
  if (pulse_home.empty() || id.empty()) return OwnedString();
  const OwnedString name = OwnedString::joined(id.get(), "-runtime", "");
  if (name.empty()) return OwnedString();
  OwnedString link = OwnedString::path(pulse_home.get(), name.get());
  if (link.empty()) return OwnedString();
  char target[4096];
  // readlink writes no terminator, so one byte of the buffer is kept back for it.
  const ssize_t target_length = readlink(link.get(), target, sizeof target - 1);
  if (target_length <= 0) return OwnedString();
  target[target_length] = '\0';
  // A relative target would be examined from the current folder rather than the link's, so only an
  // absolute one is accepted.
  if (target[0] != '/' || !owned_folder(target, true)) return OwnedString();
  return link;
}

// Follows links. A path that stat cannot examine gives false, so a missing folder is not reported
// as passed over.
bool owned_by_another_user(const char* path) {
  struct stat status{};
  return stat(path, &status) == 0 && status.st_uid != getuid();
}

// The folder of the user's own server socket, if the user has one the client library would use. A runtime folder
// that another user owns is not ours to trust, and its server is not sent our credentials or cookie:
// `*passed_over` tells that one was there.
OwnedString runtime_folder(const Environment& environment, bool* passed_over) {
  if (environment.pulse_runtime_path != nullptr) {
    if (owned_by_another_user(environment.pulse_runtime_path)) {
      *passed_over = true;
      return OwnedString();
    }
    return OwnedString::copy(environment.pulse_runtime_path);
  }
  if (environment.xdg_runtime_dir != nullptr) {
    // The parent and its "pulse" folder are both checked. A missing "pulse" is returned all the
    // same, but one that exists and is a link counts as passed over, because owned_folder does not
    // follow it.
    OwnedString folder = OwnedString::path(environment.xdg_runtime_dir, "pulse");
    if (owned_by_another_user(environment.xdg_runtime_dir) ||
        (!folder.empty() && exists(folder.get()) && !owned_folder(folder.get(), false))) {
      *passed_over = true;
      return OwnedString();
    }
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

}  // namespace

// The entries were released to the list by add, so they are freed here one by one before the array
// that holds them.
ServerList::~ServerList() {
  for (size_t i = 0; i < count_; ++i) free(entries_[i]);
  free(entries_);
}

void ServerList::add(OwnedString entry) {
  if (entry.empty()) return;
  if (count_ == capacity_) {
    // Room grows 4, 8, 16 and so on: the fifth entry moves the array to room for eight pointers.
    const size_t capacity = capacity_ == 0 ? 4 : capacity_ * 2;
    entries_ = static_cast<char**>(reallocate(entries_, capacity * sizeof(char*)));
    capacity_ = capacity;
  }
  entries_[count_++] = entry.release();
}

void ServerList::add_entries(const char* list) {
  const char* at = list;
  // For " a  b " the rounds add "a", then "b"; the last one skips the final space, finds length 0
  // at the terminator, adds nothing and ends the loop.
  while (*at != '\0') {
    at += span_of(at, kWhiteSpace);
    const size_t length = span_until(at, kWhiteSpace);
    if (length > 0) add(OwnedString::copy(at, length));
    at += length;
  }
}

void find_servers(const Environment& environment, const ClientConfig& config, ServerList* servers) {
  // A variable that is set but empty also ends the search here, with no entries added.
  if (environment.pulse_server != nullptr) {
    servers->add_entries(environment.pulse_server);
    return;
  }
  if (!config.default_server.empty()) {
    servers->add_entries(config.default_server.get());
    return;
  }
  const OwnedString runtime = runtime_folder(environment, &servers->passed_over_a_server_);
  // With the runtime folder passed over or not found, the system's socket becomes the first entry.
  if (!runtime.empty()) servers->add(OwnedString::path(runtime.get(), "native"));
  servers->add(OwnedString::copy(kSystemSocket));
  if (config.auto_connect_localhost) {
    servers->add(OwnedString::copy("tcp4:127.0.0.1"));
    servers->add(OwnedString::copy("tcp6:[::1]"));
  }
}

bool a_server_is_named(const Environment& environment, const ClientConfig& config, const ServerList& servers) {
  return environment.pulse_server != nullptr || !config.default_server.empty() || config.unreadable ||
         servers.passed_over_a_server();
}

bool load_cookie(const Environment& environment, const ClientConfig& config, uint8_t* cookie) {
  const OwnedString config_folder = config_home(environment);
  const OwnedString home = home_folder(environment);
  // Order is precedence. A source that is not set leaves an empty path, which the loop skips.
  OwnedString candidates[4];
  candidates[0] = cookie_path(config_folder, environment.pulse_cookie);
  candidates[1] = cookie_path(config_folder, config.cookie_file.get());
  candidates[2] = cookie_path(config_folder, "cookie");
  if (!home.empty()) candidates[3] = OwnedString::path(home.get(), ".pulse-cookie");
  for (const OwnedString& path : candidates) {
    if (!path.empty() && read_file_start(path.get(), cookie, pulse_protocol::kCookieLength)) return true;
  }
  // Clears whatever an unsuccessful read may have left, so the caller's kCookieLength bytes are
  // defined in either case.
  memset(cookie, 0, pulse_protocol::kCookieLength);
  return false;
}

}  // namespace pulse_backend
