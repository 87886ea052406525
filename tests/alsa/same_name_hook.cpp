// A configuration hook that does nothing, in a library with no DT_SONAME whose file name is that of another library
// in another folder (the one relay_ctl.cpp's copy there needs): loaded by its path first, it is a loaded library of
// that file name, and still not the one the dynamic linker takes for the other's name.
#include <alsa/asoundlib.h>

extern "C" int tonmar_same_name_hook(snd_config_t*, snd_config_t*, snd_config_t** loaded, snd_config_t*) {
  *loaded = nullptr;
  return 0;
}
SND_DLSYM_BUILD_VERSION(tonmar_same_name_hook, SND_CONFIG_DLSYM_VERSION_HOOK);
