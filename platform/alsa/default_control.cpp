#include "default_control.h"

#include <stdio.h>
#include <string.h>

namespace alsa_backend {
namespace {

// What alsa-plugins' pulse plugin is, whatever its file or its type is called: alsa-lib opens a control device of
// type T by the function `open` of ctl_type.T (else _snd_ctl_T_open) in the library `lib` (else
// libasound_module_ctl_T.so), so the plugin runs only where one of the two is its own.
constexpr const char* kPulsePluginOpen = "_snd_ctl_pulse_open";

// alsa-lib runs the hook of an entry { func NAME ... } in the @hooks of a compound by the function `func` (else
// snd_config_hook_NAME) of that compound's hook_func.NAME, in the library `lib` (else libasound itself): either
// names alsa-plugins' hook (kPulseHookFunction, kPulseHookLibrary).

// Hooks nested deeper than this in the configuration are not looked for; ALSA's own files hold them at the top.
constexpr int kDeepestHook = 64;

// The string at `key` in a compound, or null when there is none or it is no string.
const char* string_at(const AlsaLibrary& alsa, snd_config_t* compound, const char* key) {
  snd_config_t* node = nullptr;
  const char* text = nullptr;
  if (alsa.config_search(compound, key, &node) < 0 || alsa.config_get_string(node, &text) < 0) return nullptr;
  return text;
}

bool is_compound(const AlsaLibrary& alsa, snd_config_t* node) {
  return alsa.config_get_type(node) == SND_CONFIG_TYPE_COMPOUND;
}

// Looked up without running any hook on the way, as a hook-expanding search would run the very hook in question.
bool hook_runs_the_client_library(const AlsaLibrary& alsa, snd_config_t* holder, snd_config_t* hook) {
  const char* name = string_at(alsa, hook, "func");
  snd_config_t* functions = nullptr;
  snd_config_t* definition = nullptr;
  if (name == nullptr || alsa.config_search(holder, "hook_func", &functions) < 0 ||
      alsa.config_search(functions, name, &definition) < 0) {
    return false;
  }
  const char* function = string_at(alsa, definition, "func");
  const char* library = string_at(alsa, definition, "lib");
  return (function != nullptr && strcmp(function, kPulseHookFunction) == 0) ||
         (library != nullptr && strcmp(file_name_of(library), kPulseHookLibrary) == 0);
}

// The hook stays in its place, so that the hooks after it still run, in their order, but as alsa-lib's own load
// hook with no files to load. Its files go first: a hook left half changed must not load them unasked.
bool make_a_load_of_nothing(const AlsaLibrary& alsa, snd_config_t* hook) {
  snd_config_t* files = nullptr;
  if (alsa.config_search(hook, "files", &files) >= 0) alsa.config_delete(files);
  snd_config_t* no_files = nullptr;
  if (alsa.config_make_compound(&no_files, "files", 0) < 0) return false;
  if (alsa.config_add(hook, no_files) < 0) {
    alsa.config_delete(no_files);
    return false;
  }
  snd_config_t* function = nullptr;
  return alsa.config_search(hook, "func", &function) >= 0 && alsa.config_set_string(function, "load") >= 0;
}

// Each false: a hook of the client library's that could not be disarmed.
bool disarm_hooks_in(const AlsaLibrary& alsa, snd_config_t* hooks, snd_config_t* holder) {
  bool all = true;
  for (snd_config_iterator_t at = alsa.config_iterator_first(hooks); at != alsa.config_iterator_end(hooks);
       at = alsa.config_iterator_next(at)) {
    snd_config_t* hook = alsa.config_iterator_entry(at);
    if (!is_compound(alsa, hook) || !hook_runs_the_client_library(alsa, holder, hook)) continue;
    if (!make_a_load_of_nothing(alsa, hook)) all = false;
  }
  return all;
}

// Disarms every hook of the client library's that the configuration holds now, walking its compounds depth first
// with a stack of its own.
bool disarm_client_library_hooks(const AlsaLibrary& alsa, snd_config_t* top) {
  struct Level {
    snd_config_t* compound;
    snd_config_iterator_t next;
  };
  Level levels[kDeepestHook];
  int depth = 0;
  levels[0] = Level{top, alsa.config_iterator_first(top)};
  bool all = true;
  while (depth >= 0) {
    Level& level = levels[depth];
    if (level.next == alsa.config_iterator_end(level.compound)) {
      --depth;
      continue;
    }
    snd_config_t* child = alsa.config_iterator_entry(level.next);
    level.next = alsa.config_iterator_next(level.next);
    if (!is_compound(alsa, child)) continue;
    const char* id = nullptr;
    if (alsa.config_get_id(child, &id) >= 0 && id != nullptr && strcmp(id, "@hooks") == 0) {
      if (!disarm_hooks_in(alsa, child, level.compound)) all = false;
    } else if (depth + 1 < kDeepestHook) {
      ++depth;
      levels[depth] = Level{child, alsa.config_iterator_first(child)};
    }
  }
  return all;
}

// True when the names alsa-lib would open type `type` by are the pulse plugin's. The type's definition is expanded
// as alsa-lib expands it, so that arguments and functions in it give the names alsa-lib would see.
bool type_is_pulse_plugin(const AlsaLibrary& alsa, snd_config_t* top, const char* type) {
  snd_config_t* definition = nullptr;
  const char* library = nullptr;
  const char* open = nullptr;
  const bool defined = alsa.config_search_definition(top, "ctl_type", type, &definition) >= 0;
  if (defined) {
    library = string_at(alsa, definition, "lib");
    open = string_at(alsa, definition, "open");
  }
  char default_open[128];
  if (open == nullptr && snprintf(default_open, sizeof default_open, "_snd_ctl_%s_open", type) > 0) {
    open = default_open;
  }
  char default_library[128];
  if (library == nullptr && snprintf(default_library, sizeof default_library, "libasound_module_ctl_%s.so", type) > 0) {
    library = default_library;
  }
  const bool pulse = (open != nullptr && strcmp(open, kPulsePluginOpen) == 0) ||
                     (library != nullptr && strcmp(file_name_of(library), kPulseControlLibrary) == 0);
  if (defined) alsa.config_delete(definition);
  return pulse;
}

enum class DefaultControl { kUsable, kPulsePlugin, kFailed };

// The default device's definition and its type's are searched as alsa-lib will search them, which runs the
// configuration's other hooks on the way; those may load more of the client library's, so they are disarmed before
// each search and after the last.
DefaultControl look_at_default_control(const AlsaLibrary& alsa, snd_config_t* top) {
  if (!disarm_client_library_hooks(alsa, top)) return DefaultControl::kFailed;
  snd_config_t* definition = nullptr;
  bool pulse = false;
  if (alsa.config_search_definition(top, "ctl", "default", &definition) >= 0) {
    const char* type = string_at(alsa, definition, "type");
    if (type != nullptr && !disarm_client_library_hooks(alsa, top)) {
      alsa.config_delete(definition);
      return DefaultControl::kFailed;
    }
    pulse = type != nullptr && type_is_pulse_plugin(alsa, top, type);
    alsa.config_delete(definition);
  }
  if (!disarm_client_library_hooks(alsa, top)) return DefaultControl::kFailed;
  return pulse ? DefaultControl::kPulsePlugin : DefaultControl::kUsable;
}

}  // namespace

bool default_control_is_usable(const AlsaLibrary& alsa) {
  snd_config_t* top = nullptr;
  if (alsa.config_update_ref(&top) < 0) return true;  // the device's own open fails as it does for any program
  const DefaultControl found = look_at_default_control(alsa, top);
  alsa.config_unref(top);
  return found == DefaultControl::kUsable;
}

}  // namespace alsa_backend
