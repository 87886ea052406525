#include "default_control.h"

#include <string.h>

namespace alsa_backend {
namespace {

constexpr const char* kPulsePluginLibrary = "libasound_module_ctl_pulse.so";

bool names_the_pulse_plugin_library(const char* library) {
  const char* slash = strrchr(library, '/');
  return strcmp(slash == nullptr ? library : slash + 1, kPulsePluginLibrary) == 0;
}

bool type_is_pulse_plugin(const AlsaLibrary& alsa, snd_config_t* top, const char* type) {
  if (strcmp(type, "pulse") == 0) return true;
  snd_config_t* library = nullptr;
  const char* path = nullptr;
  return alsa.config_searchv(top, &library, "ctl_type", type, "lib", nullptr) >= 0 &&
         alsa.config_get_string(library, &path) >= 0 && path != nullptr && names_the_pulse_plugin_library(path);
}

}  // namespace

bool default_control_is_pulse_plugin(const AlsaLibrary& alsa) {
  snd_config_t* top = nullptr;
  if (alsa.config_update_ref(&top) < 0) return false;
  snd_config_t* definition = nullptr;
  bool pulse = false;
  if (alsa.config_search_definition(top, "ctl", "default", &definition) >= 0) {
    snd_config_t* type = nullptr;
    const char* name = nullptr;
    pulse = alsa.config_search(definition, "type", &type) >= 0 && alsa.config_get_string(type, &name) >= 0 &&
            name != nullptr && type_is_pulse_plugin(alsa, top, name);
    alsa.config_delete(definition);
  }
  alsa.config_unref(top);
  return pulse;
}

}  // namespace alsa_backend
