// libasound, loaded only where no sound server is there, and the functions of it the tool calls, resolved once, in
// one place. The run against a sound server maps none of it. The volume mapping's three functions come from the
// maths library, loaded after libasound (which needs it too) and only when libasound loaded.
#ifndef TONMAR_PLATFORM_ALSA_LIBRARY_H
#define TONMAR_PLATFORM_ALSA_LIBRARY_H

#include <alsa/asoundlib.h>

#include "mapped_volume.h"

namespace alsa_backend {

struct AlsaLibrary {
  bool loaded = false;  // every function below resolved
  decltype(&snd_lib_error_set_handler) lib_error_set_handler;
  decltype(&snd_config_update_ref) config_update_ref;
  decltype(&snd_config_unref) config_unref;
  decltype(&snd_config_search_definition) config_search_definition;
  decltype(&snd_config_search) config_search;
  decltype(&snd_config_get_string) config_get_string;
  decltype(&snd_config_delete) config_delete;
  decltype(&snd_config_iterator_first) config_iterator_first;
  decltype(&snd_config_iterator_next) config_iterator_next;
  decltype(&snd_config_iterator_end) config_iterator_end;
  decltype(&snd_config_iterator_entry) config_iterator_entry;
  decltype(&snd_config_get_type) config_get_type;
  decltype(&snd_config_get_id) config_get_id;
  decltype(&snd_config_set_string) config_set_string;
  decltype(&snd_config_make_compound) config_make_compound;
  decltype(&snd_config_add) config_add;
  decltype(&snd_mixer_open) mixer_open;
  decltype(&snd_mixer_attach) mixer_attach;
  decltype(&snd_mixer_selem_register) mixer_selem_register;
  decltype(&snd_mixer_load) mixer_load;
  decltype(&snd_mixer_close) mixer_close;
  decltype(&snd_mixer_first_elem) mixer_first_elem;
  decltype(&snd_mixer_elem_next) mixer_elem_next;
  decltype(&snd_mixer_selem_get_name) selem_get_name;
  decltype(&snd_mixer_selem_get_index) selem_get_index;
  decltype(&snd_mixer_selem_is_active) selem_is_active;
  decltype(&snd_mixer_selem_has_playback_volume) selem_has_playback_volume;
  decltype(&snd_mixer_selem_has_playback_channel) selem_has_playback_channel;
  decltype(&snd_mixer_selem_get_playback_volume_range) selem_get_playback_volume_range;
  decltype(&snd_mixer_selem_get_playback_dB_range) selem_get_playback_dB_range;
  decltype(&snd_mixer_selem_get_playback_volume) selem_get_playback_volume;
  decltype(&snd_mixer_selem_get_playback_dB) selem_get_playback_dB;
  decltype(&snd_mixer_selem_set_playback_volume) selem_set_playback_volume;
  decltype(&snd_mixer_selem_set_playback_dB) selem_set_playback_dB;
  Maths maths;
};

// alsa-plugins' files that link the sound server's client library: its configuration hook and its control and PCM
// plugins.
constexpr const char* kPulseHookLibrary = "libasound_module_conf_pulse.so";
constexpr const char* kPulseControlLibrary = "libasound_module_ctl_pulse.so";
constexpr const char* kPulsePcmLibrary = "libasound_module_pcm_pulse.so";

// alsa-plugins' configuration hook, which loads the client library to ask whether a server runs, and loads its
// files only where one does.
constexpr const char* kPulseHookFunction = "conf_pulse_hook_load_if_running";

// The last part of `path`: a library is known by it, whatever folder it is loaded from.
const char* file_name_of(const char* path);

// Loads libasound, with alsa-lib's own error messages silenced, and resolves every function; false, with nothing
// loaded, when libasound (or its maths library) cannot be loaded or lacks one of them. What loaded stays loaded for
// the rest of the run: the plugins ALSA's configuration loads call into it.
bool load_alsa_library(AlsaLibrary* alsa);

}  // namespace alsa_backend

#endif
