#include "alsa_library.h"

#include <dlfcn.h>
#include <string.h>

#include "client_library_check.h"

// alsa-lib reports its troubles on standard error unless told where else; the tool reports by exit status alone.
// alsa-lib calls the handler as C, so it has C linkage; its type is alsa-lib's, a C variadic function.
extern "C" {
static void tonmar_silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}  // NOLINT(cert-dcl50-cpp)
}

namespace alsa_backend {

const char* file_name_of(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

}  // namespace alsa_backend

// What alsa-plugins' hook answers where no sound server runs, the only case in which the tool turns to ALSA: it
// loads none of its files, and the configuration goes on as it is. alsa-lib finds the hook by its function's name
// and, first, by the name of its version mark, in the handle the tool's dlopen gives for the hook's library.
extern "C" {
__attribute__((used)) int tonmar_hook_of_no_server(snd_config_t*, snd_config_t*, snd_config_t** loaded,
                                                  snd_config_t*) __asm__("conf_pulse_hook_load_if_running");
__attribute__((used)) int tonmar_hook_of_no_server(snd_config_t*, snd_config_t*, snd_config_t** loaded,
                                                  snd_config_t*) {
  *loaded = nullptr;
  return 0;
}
__attribute__((used)) char tonmar_hook_version_mark __asm__(
    "_conf_pulse_hook_load_if_running" SND_DLSYM_VERSION(SND_CONFIG_DLSYM_VERSION_HOOK)) = 1;
}

namespace {

using Error = char* (*)();

// The reason of the last refusal, for this thread's next dlerror: alsa-lib formats whatever dlerror gives.
thread_local const char* refusal = nullptr;
constexpr char kMapsTheClientLibrary[] =
    "refused: it maps the sound server's client library, which the ALSA path never loads";
constexpr char kCannotBeJudged[] =
    "refused: what it maps cannot be told (not found, not a shared object of this kind, or past the tool's bounds)";

}  // namespace

// The backstop under default_control.cpp's reading of the configuration, which knows the forms it looks for and no
// others: whatever form a configuration takes, alsa-lib loads its hooks, functions and plugins by dlopen, and the
// dynamic linker finds the executable's dlopen before the C library's. (Linkers export it anyway, as it stands in for
// one of the C library's; the link option says so, rather than leaving the guard to that rule.) Each file is judged
// by what the dynamic linker would map for it (client_library_check.h), whatever it or its link is called. One that
// maps the client library is never handed on: alsa-plugins' hook gets the executable's own handle, in which alsa-lib
// finds the stand-in above, and so the configuration loads as where no server runs; any other is refused, as a
// failure to load it, so that a device that needs it does not open (exit 2, nothing set). Every other file, libasound
// among them, goes to the next dlopen in the lookup order: the C library's, or a sanitizer's that stands in front.
extern "C" void* dlopen(const char* file, int mode) noexcept {
  using Open = void* (*)(const char*, int);
  auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
  if (next == nullptr) return nullptr;
  refusal = nullptr;
  if (file == nullptr) return next(file, mode);
  switch (alsa_backend::judge_library(file, next)) {
    case alsa_backend::LibraryVerdict::kLoadable:
      return next(file, mode);
    case alsa_backend::LibraryVerdict::kHook:
      return next(nullptr, mode);
    case alsa_backend::LibraryVerdict::kRefused:
      refusal = kMapsTheClientLibrary;
      return nullptr;
    case alsa_backend::LibraryVerdict::kUnjudged:
      refusal = kCannotBeJudged;
      return nullptr;
  }
  return nullptr;
}

// A refusal's reason, once, as the C library gives its own; every other message is the C library's.
extern "C" char* dlerror() noexcept {
  if (refusal != nullptr) {
    const char* reason = refusal;
    refusal = nullptr;
    return const_cast<char*>(reason);
  }
  auto next = reinterpret_cast<Error>(dlsym(RTLD_NEXT, "dlerror"));
  return next == nullptr ? nullptr : next();
}

namespace alsa_backend {
namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

bool resolve_all(void* asound, void* maths, AlsaLibrary* alsa) {
  return resolve(asound, "snd_lib_error_set_handler", &alsa->lib_error_set_handler) &&
         resolve(asound, "snd_config_update_ref", &alsa->config_update_ref) &&
         resolve(asound, "snd_config_unref", &alsa->config_unref) &&
         resolve(asound, "snd_config_search_definition", &alsa->config_search_definition) &&
         resolve(asound, "snd_config_search", &alsa->config_search) &&
         resolve(asound, "snd_config_get_string", &alsa->config_get_string) &&
         resolve(asound, "snd_config_delete", &alsa->config_delete) &&
         resolve(asound, "snd_config_iterator_first", &alsa->config_iterator_first) &&
         resolve(asound, "snd_config_iterator_next", &alsa->config_iterator_next) &&
         resolve(asound, "snd_config_iterator_end", &alsa->config_iterator_end) &&
         resolve(asound, "snd_config_iterator_entry", &alsa->config_iterator_entry) &&
         resolve(asound, "snd_config_get_type", &alsa->config_get_type) &&
         resolve(asound, "snd_config_get_id", &alsa->config_get_id) &&
         resolve(asound, "snd_config_set_string", &alsa->config_set_string) &&
         resolve(asound, "snd_config_make_compound", &alsa->config_make_compound) &&
         resolve(asound, "snd_config_add", &alsa->config_add) &&
         resolve(asound, "snd_mixer_open", &alsa->mixer_open) &&
         resolve(asound, "snd_mixer_attach", &alsa->mixer_attach) &&
         resolve(asound, "snd_mixer_selem_register", &alsa->mixer_selem_register) &&
         resolve(asound, "snd_mixer_load", &alsa->mixer_load) &&
         resolve(asound, "snd_mixer_close", &alsa->mixer_close) &&
         resolve(asound, "snd_mixer_first_elem", &alsa->mixer_first_elem) &&
         resolve(asound, "snd_mixer_elem_next", &alsa->mixer_elem_next) &&
         resolve(asound, "snd_mixer_selem_get_name", &alsa->selem_get_name) &&
         resolve(asound, "snd_mixer_selem_get_index", &alsa->selem_get_index) &&
         resolve(asound, "snd_mixer_selem_is_active", &alsa->selem_is_active) &&
         resolve(asound, "snd_mixer_selem_has_playback_volume", &alsa->selem_has_playback_volume) &&
         resolve(asound, "snd_mixer_selem_has_playback_channel", &alsa->selem_has_playback_channel) &&
         resolve(asound, "snd_mixer_selem_get_playback_volume_range", &alsa->selem_get_playback_volume_range) &&
         resolve(asound, "snd_mixer_selem_get_playback_dB_range", &alsa->selem_get_playback_dB_range) &&
         resolve(asound, "snd_mixer_selem_get_playback_volume", &alsa->selem_get_playback_volume) &&
         resolve(asound, "snd_mixer_selem_get_playback_dB", &alsa->selem_get_playback_dB) &&
         resolve(asound, "snd_mixer_selem_set_playback_volume", &alsa->selem_set_playback_volume) &&
         resolve(asound, "snd_mixer_selem_set_playback_dB", &alsa->selem_set_playback_dB) &&
         resolve(maths, "exp10", &alsa->maths.exp10) && resolve(maths, "log10", &alsa->maths.log10) &&
         resolve(maths, "lrint", &alsa->maths.lrint);
}

// Every symbol is bound as the library loads (RTLD_NOW), so that a library missing one fails here, not later inside
// a plugin. A failed step leaves nothing loaded; dlerror() is read so that no stale message is left for a plugin.
bool load(AlsaLibrary* alsa) {
  void* asound = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  void* maths = asound == nullptr ? nullptr : dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  if (maths != nullptr && resolve_all(asound, maths, alsa) &&
      alsa->lib_error_set_handler(tonmar_silent_alsa_error) == 0) {
    return true;
  }
  (void)dlerror();
  if (maths != nullptr) dlclose(maths);
  if (asound != nullptr) dlclose(asound);
  return false;
}

}  // namespace

bool load_alsa_library(AlsaLibrary* alsa) {
  alsa->loaded = load(alsa);
  return alsa->loaded;
}

}  // namespace alsa_backend
