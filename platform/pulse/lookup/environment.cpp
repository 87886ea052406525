/*
 * Takes the lookup's settings from the process environment, then derives the user's folders from
 * them. The variables stay pointers into that environment, so it must not change while they are in
 * use; the folders are owned strings.
 */
#include "environment.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

namespace pulse_backend {
namespace {

// HOME, else the user's home folder in the user database.
OwnedString home_folder(const Environment& environment) {
  // A HOME that is set but empty still counts, and the user database is not asked.
  if (environment.home != nullptr) return OwnedString::copy(environment.home);
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return OwnedString();
  // pw_dir points into the local buffer, hence the copy.
  return OwnedString::copy(found->pw_dir);
}

}  // namespace

Environment Environment::of_process() {
  Environment environment;
  environment.pulse_server = getenv("PULSE_SERVER");
  environment.pulse_clientconfig = getenv("PULSE_CLIENTCONFIG");
  environment.pulse_config_path = getenv("PULSE_CONFIG_PATH");
  environment.pulse_cookie = getenv("PULSE_COOKIE");
  // Only here does empty mean unset: an empty PULSE_CLIENTCONFIG stays non-null and still decides
  // the lookup.
  if (environment.pulse_cookie != nullptr && environment.pulse_cookie[0] == '\0') environment.pulse_cookie = nullptr;
  environment.pulse_runtime_path = getenv("PULSE_RUNTIME_PATH");
  environment.xdg_runtime_dir = getenv("XDG_RUNTIME_DIR");
  environment.xdg_config_home = getenv("XDG_CONFIG_HOME");
  environment.home = getenv("HOME");
  environment.display = getenv("DISPLAY");
  return environment;
}

UserFolders UserFolders::of(const Environment& environment) {
  UserFolders folders;
  folders.home = home_folder(environment);
  if (environment.xdg_config_home != nullptr && environment.xdg_config_home[0] != '\0') {
    folders.config_home = OwnedString::path(environment.xdg_config_home, "pulse");
  } else if (!folders.home.empty()) {
    // With neither variable nor home, config_home stays empty.
    folders.config_home = OwnedString::path(folders.home.get(), ".config/pulse");
  }
  return folders;
}

}  // namespace pulse_backend
