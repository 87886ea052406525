// The environment variables that say where the sound server, its client configuration and its cookie are.
#ifndef TONMAR_PLATFORM_PULSE_ENVIRONMENT_H
#define TONMAR_PLATFORM_PULSE_ENVIRONMENT_H

#include "owned_string.h"

namespace pulse_backend {

// Each null where unset.
struct Environment {
  const char* pulse_server = nullptr;
  const char* pulse_clientconfig = nullptr;
  const char* pulse_config_path = nullptr;
  const char* pulse_cookie = nullptr;
  const char* pulse_runtime_path = nullptr;
  const char* xdg_runtime_dir = nullptr;
  const char* xdg_config_home = nullptr;
  const char* home = nullptr;
  const char* display = nullptr;

  static Environment of_process();
};

// The user's folders the lookup reads from, each found once a run, for the configuration and the search alike.
struct UserFolders {
  OwnedString home;         // HOME, else the user database's
  OwnedString config_home;  // XDG_CONFIG_HOME/pulse, else ~/.config/pulse

  static UserFolders of(const Environment& environment);
};

}  // namespace pulse_backend

#endif
