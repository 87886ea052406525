// A libasound.so.2 that offers every function the tool looks up, each of which calls a function that no library
// defines: a library the dynamic linker can bind only lazily. Put first on the library path, it shows whether the
// tool binds a libasound whole as it loads it, and so refuses this one, or finds out only inside a call.
extern "C" {
void tonmar_defined_nowhere();

#define TONMAR_UNBOUND(name) \
  void name() { tonmar_defined_nowhere(); }

TONMAR_UNBOUND(snd_lib_error_set_handler)
TONMAR_UNBOUND(snd_config_update_ref)
TONMAR_UNBOUND(snd_config_unref)
TONMAR_UNBOUND(snd_config_search_definition)
TONMAR_UNBOUND(snd_config_search)
TONMAR_UNBOUND(snd_config_get_string)
TONMAR_UNBOUND(snd_config_delete)
TONMAR_UNBOUND(snd_config_iterator_first)
TONMAR_UNBOUND(snd_config_iterator_next)
TONMAR_UNBOUND(snd_config_iterator_end)
TONMAR_UNBOUND(snd_config_iterator_entry)
TONMAR_UNBOUND(snd_config_get_type)
TONMAR_UNBOUND(snd_config_get_id)
TONMAR_UNBOUND(snd_config_set_string)
TONMAR_UNBOUND(snd_config_make_compound)
TONMAR_UNBOUND(snd_config_add)
TONMAR_UNBOUND(snd_mixer_open)
TONMAR_UNBOUND(snd_mixer_attach)
TONMAR_UNBOUND(snd_mixer_selem_register)
TONMAR_UNBOUND(snd_mixer_load)
TONMAR_UNBOUND(snd_mixer_close)
TONMAR_UNBOUND(snd_mixer_first_elem)
TONMAR_UNBOUND(snd_mixer_elem_next)
TONMAR_UNBOUND(snd_mixer_selem_get_name)
TONMAR_UNBOUND(snd_mixer_selem_get_index)
TONMAR_UNBOUND(snd_mixer_selem_is_active)
TONMAR_UNBOUND(snd_mixer_selem_has_playback_volume)
TONMAR_UNBOUND(snd_mixer_selem_has_playback_channel)
TONMAR_UNBOUND(snd_mixer_selem_get_playback_volume_range)
TONMAR_UNBOUND(snd_mixer_selem_get_playback_dB_range)
TONMAR_UNBOUND(snd_mixer_selem_get_playback_volume)
TONMAR_UNBOUND(snd_mixer_selem_get_playback_dB)
TONMAR_UNBOUND(snd_mixer_selem_set_playback_volume)
TONMAR_UNBOUND(snd_mixer_selem_set_playback_dB)
}
