#include "alsa_library.h"

#include <dlfcn.h>

namespace alsa_backend {
namespace {

// alsa-lib reports its troubles on standard error unless told where else; the tool reports by exit status alone.
// The handler's type is alsa-lib's, a C variadic function.
void silent(const char*, int, const char*, int, const char*, ...) {}  // NOLINT(cert-dcl50-cpp)

template <typename Function>
bool resolve(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

bool load(AlsaLibrary* alsa) {
  void* asound = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  void* maths = dlopen("libm.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (asound == nullptr || maths == nullptr) return false;
  return resolve(asound, "snd_lib_error_set_handler", &alsa->lib_error_set_handler) &&
         resolve(asound, "snd_mixer_open", &alsa->mixer_open) &&
         resolve(asound, "snd_mixer_attach", &alsa->mixer_attach) &&
         resolve(asound, "snd_mixer_selem_register", &alsa->mixer_selem_register) &&
         resolve(asound, "snd_mixer_load", &alsa->mixer_load) &&
         resolve(asound, "snd_mixer_close", &alsa->mixer_close) &&
         resolve(asound, "snd_mixer_first_elem", &alsa->mixer_first_elem) &&
         resolve(asound, "snd_mixer_elem_next", &alsa->mixer_elem_next) &&
         resolve(asound, "snd_mixer_selem_get_name", &alsa->selem_get_name) &&
         resolve(asound, "snd_mixer_selem_has_playback_volume", &alsa->selem_has_playback_volume) &&
         resolve(asound, "snd_mixer_selem_has_playback_channel", &alsa->selem_has_playback_channel) &&
         resolve(asound, "snd_mixer_selem_get_playback_volume_range", &alsa->selem_get_playback_volume_range) &&
         resolve(asound, "snd_mixer_selem_get_playback_dB_range", &alsa->selem_get_playback_dB_range) &&
         resolve(asound, "snd_mixer_selem_get_playback_volume", &alsa->selem_get_playback_volume) &&
         resolve(asound, "snd_mixer_selem_get_playback_dB", &alsa->selem_get_playback_dB) &&
         resolve(asound, "snd_mixer_selem_set_playback_volume", &alsa->selem_set_playback_volume) &&
         resolve(asound, "snd_mixer_selem_set_playback_dB", &alsa->selem_set_playback_dB) &&
         resolve(maths, "exp10", &alsa->maths.exp10) && resolve(maths, "log10", &alsa->maths.log10) &&
         resolve(maths, "lrint", &alsa->maths.lrint) && alsa->lib_error_set_handler(silent) == 0;
}

// File-scope state rather than function-local statics, whose guards would bring in the C++ runtime's; the tool
// runs one thread.
enum class Loading { kNotTried, kLoaded, kMissing };
AlsaLibrary g_library;
Loading g_loading = Loading::kNotTried;

}  // namespace

const AlsaLibrary* alsa_library() {
  if (g_loading == Loading::kNotTried) g_loading = load(&g_library) ? Loading::kLoaded : Loading::kMissing;
  return g_loading == Loading::kLoaded ? &g_library : nullptr;
}

}  // namespace alsa_backend
