// An ALSA control device of the tests' own: alsa-lib's external control plugin, type "tonmar_scripted". Its
// elements come from a state file that a test writes, one element a line:
//
//     NAME[,INDEX] CHANNELS MIN MAX DB VALUE[,VALUE...] [fail-read] [fail-write] [fail-one-write-after=N] [switch]
//         [capture] [inactive] [hang-read] [hang-write]
//
// DB is "none" (no dB information), "MIN:MAX" or "mute:MAX" in hundredths of a dB; "switch" makes the element a
// playback switch and "capture" a capture volume, neither of which is a playback volume. INDEX tells elements of
// one name apart (amixer's 'Master',1); "inactive" marks an element the driver has switched off; fail-one-write-after=N
// takes N writes of the element, fails the next one, and takes the ones after (counted anew in each process);
// hang-read and hang-write log the read or the write and then never return, as a device that stopped answering.
// Every read and write is appended to the log file ("read
// NAME", "write NAME V1 V2 ...", NAME with ",INDEX" where the index is not 0), and every change is written back to
// the state file, so that the next process, amixer or the tool, sees it. Any number of elements may be listed.
//
//     ctl_type.tonmar_scripted { lib "/path/libasound_module_ctl_tonmar_scripted.so" }
//     ctl.!default { type tonmar_scripted; state "/path/state"; log "/path/log" [noisy "yes"] [descriptors "yes"]
//                    [signals "block-all" | "ignore-alarm" | "own-alarm-handler"] [maps "yes"] }
//
// A noisy device also writes a line to standard error for each line it logs and while it writes its state, as
// some plugins chatter there. A device told to count descriptors logs, as it opens, how many of the process's
// descriptors beyond the standard three are open on /dev/null ("descriptors on /dev/null N"). A device told to
// look at the maps logs, as it opens, each file of the sound server's client library that the process has mapped
// ("mapped PATH", from /proc/self/maps), and then "maps read". A device told how to take signals does so as it
// opens, for the whole process, as a plugin may: it blocks every signal, ignores SIGALRM, or installs a SIGALRM
// handler of its own that returns; a hung read or write then goes on hanging.
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern "C" bool tonmar_scripted_support_ready();  // scripted_support.cpp

namespace {

constexpr unsigned kMostChannels = 8;

struct Element {
  char name[64];
  char control[96];
  unsigned index;
  unsigned channels;
  long min, max;
  bool db, db_mute;
  long db_min, db_max;
  long values[kMostChannels];
  bool fail_read, fail_write, is_switch, capture, inactive, hang_read, hang_write;
  long fail_one_write_after;   // -1: none fails
  long writes_before_failing;  // this process's count down to that write
};

struct Device {
  snd_ctl_ext_t ext;
  Element* elements;
  int count;
  char state[4096];
  char log[4096];
  bool noisy;
  bool count_descriptors;
  char signals[32];  // how the device takes signals as it opens; empty: as it finds them
  bool look_at_maps;
  FILE* log_file;  // open while the device is, as a plugin's own log often is
  int wake[2];
};

void chatter(const Device* device, const char* what) {
  if (device->noisy) fprintf(stderr, "scripted_ctl: %s\n", what);
}

void log_line(const Device* device, const char* line) {
  if (device->log_file == nullptr) return;
  chatter(device, line);
  fprintf(device->log_file, "%s\n", line);
  fflush(device->log_file);
}

// The element's name as the log and the state file write it: NAME, or NAME,INDEX.
void full_name(const Element& e, char* text, size_t size) {
  if (e.index == 0) {
    snprintf(text, size, "%s", e.name);
  } else {
    snprintf(text, size, "%s,%u", e.name, e.index);
  }
}

Element* add_element(Device* device) {
  auto* grown = static_cast<Element*>(realloc(device->elements, (device->count + 1) * sizeof(Element)));
  if (grown == nullptr) return nullptr;
  device->elements = grown;
  memset(&grown[device->count], 0, sizeof(Element));
  return &grown[device->count];
}

bool read_state(Device* device) {
  FILE* state = fopen(device->state, "r");
  if (state == nullptr) return false;
  char line[512];
  while (fgets(line, sizeof line, state) != nullptr) {
    Element* added = add_element(device);
    if (added == nullptr) break;
    Element& e = *added;
    char db[64], values[256];
    int used = 0;
    if (sscanf(line, "%63s %u %ld %ld %63s %255s %n", e.name, &e.channels, &e.min, &e.max, db, values, &used) < 6)
      continue;
    if (e.channels == 0 || e.channels > kMostChannels) continue;
    char* comma = strchr(e.name, ',');
    if (comma != nullptr) {
      *comma = '\0';
      e.index = static_cast<unsigned>(strtoul(comma + 1, nullptr, 10));
    }
    e.fail_one_write_after = -1;
    for (char* flag = strtok(line + used, " \t\n"); flag != nullptr; flag = strtok(nullptr, " \t\n")) {
      e.fail_read = e.fail_read || strcmp(flag, "fail-read") == 0;
      e.fail_write = e.fail_write || strcmp(flag, "fail-write") == 0;
      e.is_switch = e.is_switch || strcmp(flag, "switch") == 0;
      e.capture = e.capture || strcmp(flag, "capture") == 0;
      e.inactive = e.inactive || strcmp(flag, "inactive") == 0;
      e.hang_read = e.hang_read || strcmp(flag, "hang-read") == 0;
      e.hang_write = e.hang_write || strcmp(flag, "hang-write") == 0;
      if (strncmp(flag, "fail-one-write-after=", 21) == 0) e.fail_one_write_after = strtol(flag + 21, nullptr, 10);
    }
    e.writes_before_failing = e.fail_one_write_after;
    if (strcmp(db, "none") != 0) {
      e.db = true;
      e.db_mute = strncmp(db, "mute:", 5) == 0;
      if (e.db_mute) {
        e.db_min = SND_CTL_TLV_DB_GAIN_MUTE;
        e.db_max = strtol(db + 5, nullptr, 10);
      } else if (sscanf(db, "%ld:%ld", &e.db_min, &e.db_max) != 2) {
        continue;
      }
    }
    char* value = values;
    for (unsigned i = 0; i < e.channels; ++i) {
      e.values[i] = strtol(value, &value, 10);
      if (*value == ',') ++value;
    }
    const char* direction = e.capture ? " Capture" : " Playback";
    const char* kind = e.is_switch ? " Switch" : " Volume";
    memcpy(e.control, e.name, strlen(e.name) + 1);
    strncat(e.control, direction, sizeof e.control - strlen(e.control) - 1);
    strncat(e.control, kind, sizeof e.control - strlen(e.control) - 1);
    ++device->count;
  }
  fclose(state);
  return true;
}

void write_state(const Device* device) {
  char temporary[4200];
  snprintf(temporary, sizeof temporary, "%s.new", device->state);
  FILE* state = fopen(temporary, "w");
  if (state == nullptr) return;
  chatter(device, "writing the state");
  for (int i = 0; i < device->count; ++i) {
    const Element& e = device->elements[i];
    char db[64];
    if (!e.db) {
      snprintf(db, sizeof db, "none");
    } else if (e.db_mute) {
      snprintf(db, sizeof db, "mute:%ld", e.db_max);
    } else {
      snprintf(db, sizeof db, "%ld:%ld", e.db_min, e.db_max);
    }
    char name[80];
    full_name(e, name, sizeof name);
    fprintf(state, "%s %u %ld %ld %s ", name, e.channels, e.min, e.max, db);
    for (unsigned c = 0; c < e.channels; ++c) fprintf(state, c == 0 ? "%ld" : ",%ld", e.values[c]);
    fprintf(state, "%s%s%s%s%s%s%s", e.fail_read ? " fail-read" : "", e.fail_write ? " fail-write" : "",
            e.is_switch ? " switch" : "", e.capture ? " capture" : "", e.inactive ? " inactive" : "",
            e.hang_read ? " hang-read" : "", e.hang_write ? " hang-write" : "");
    if (e.fail_one_write_after >= 0) fprintf(state, " fail-one-write-after=%ld", e.fail_one_write_after);
    fprintf(state, "\n");
  }
  fclose(state);
  rename(temporary, device->state);
}

void hang() {
  for (;;) pause();
}

extern "C" void alarm_taken_and_dropped(int) {}

bool take_signals(const char* how) {
  if (strcmp(how, "block-all") == 0) {
    sigset_t all;
    sigfillset(&all);
    return sigprocmask(SIG_BLOCK, &all, nullptr) == 0;
  }
  struct sigaction action {};
  if (strcmp(how, "ignore-alarm") == 0) {
    action.sa_handler = SIG_IGN;
  } else if (strcmp(how, "own-alarm-handler") == 0) {
    action.sa_handler = alarm_taken_and_dropped;
  } else {
    return false;
  }
  return sigaction(SIGALRM, &action, nullptr) == 0;
}

// The descriptors above the standard three that point at /dev/null.
int descriptors_on_null() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int count = 0;
  for (dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
    const int descriptor = atoi(entry->d_name);
    if (descriptor <= STDERR_FILENO || descriptor == dirfd(folder)) continue;
    char link[64];
    char target[64] = {};
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    if (readlink(link, target, sizeof target - 1) > 0 && strcmp(target, "/dev/null") == 0) ++count;
  }
  closedir(folder);
  return count;
}

// The client library's files (libpulse, libpulse-simple, libpulsecommon...) among the process's mappings, each
// once for the run of lines the kernel lists it in.
void log_client_library_maps(const Device* device) {
  FILE* maps = fopen("/proc/self/maps", "r");
  if (maps == nullptr) return;
  char line[4096 + 128];
  char last[4096 + 128] = "";
  while (fgets(line, sizeof line, maps) != nullptr) {
    const char* path = strchr(line, '/');
    if (path == nullptr) continue;
    line[strcspn(line, "\n")] = '\0';
    const char* base = strrchr(path, '/') + 1;
    if (strncmp(base, "libpulse", strlen("libpulse")) != 0 || strcmp(path, last) == 0) continue;
    snprintf(last, sizeof last, "%s", path);
    char entry[4096 + 16];
    snprintf(entry, sizeof entry, "mapped %s", path);
    log_line(device, entry);
  }
  fclose(maps);
  log_line(device, "maps read");
}

Device* device_of(snd_ctl_ext_t* ext) { return static_cast<Device*>(ext->private_data); }

int element_count(snd_ctl_ext_t* ext) { return device_of(ext)->count; }

int element_list(snd_ctl_ext_t* ext, unsigned offset, snd_ctl_elem_id_t* id) {
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, device_of(ext)->elements[offset].control);
  snd_ctl_elem_id_set_index(id, device_of(ext)->elements[offset].index);
  return 0;
}

snd_ctl_ext_key_t find_element(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  const Device* device = device_of(ext);
  const unsigned numid = snd_ctl_elem_id_get_numid(id);
  if (numid > 0 && numid <= static_cast<unsigned>(device->count)) return numid - 1;
  const char* name = snd_ctl_elem_id_get_name(id);
  const unsigned index = snd_ctl_elem_id_get_index(id);
  for (int i = 0; i < device->count; ++i) {
    const Element& e = device->elements[i];
    if (strcmp(name, e.control) == 0 && index == e.index) return static_cast<snd_ctl_ext_key_t>(i);
  }
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

int attribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned* access, unsigned* count) {
  const Element& e = device_of(ext)->elements[key];
  *type = e.is_switch ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
  *access = SND_CTL_EXT_ACCESS_READWRITE;
  if (e.db) *access |= SND_CTL_EXT_ACCESS_TLV_READ | SND_CTL_EXT_ACCESS_TLV_CALLBACK;
  if (e.inactive) *access |= SND_CTL_EXT_ACCESS_INACTIVE;
  *count = e.channels;
  return 0;
}

int integer_info(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* min, long* max, long* step) {
  const Element& e = device_of(ext)->elements[key];
  *min = e.min;
  *max = e.max;
  *step = 1;
  return 0;
}

int read_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  const Device* device = device_of(ext);
  const Element& e = device->elements[key];
  char name[80];
  full_name(e, name, sizeof name);
  char line[128];
  snprintf(line, sizeof line, "read %s", name);
  log_line(device, line);
  if (e.hang_read) hang();
  if (e.fail_read) return -EIO;
  for (unsigned i = 0; i < e.channels; ++i) value[i] = e.values[i];
  return 0;
}

int write_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  Device* device = device_of(ext);
  Element& e = device->elements[key];
  char name[80];
  full_name(e, name, sizeof name);
  char line[512];
  int at = snprintf(line, sizeof line, "write %s", name);
  for (unsigned i = 0; i < e.channels; ++i) {
    at += snprintf(line + at, sizeof line - static_cast<size_t>(at), " %ld", value[i]);
  }
  log_line(device, line);
  if (e.hang_write) hang();
  if (e.writes_before_failing >= 0 && e.writes_before_failing-- == 0) return -EIO;
  if (e.fail_write) return -EIO;
  bool changed = false;
  for (unsigned i = 0; i < e.channels; ++i) {
    changed = changed || e.values[i] != value[i];
    e.values[i] = value[i];
  }
  if (changed) write_state(device);
  return changed ? 1 : 0;
}

int tlv(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int op_flag, unsigned, unsigned* data, unsigned size) {
  const Element& e = device_of(ext)->elements[key];
  if (op_flag != 0 || !e.db) return -ENXIO;
  if (size < 4 * sizeof(unsigned)) return -ENOMEM;
  data[0] = e.db_mute ? SND_CTL_TLVT_DB_MINMAX_MUTE : SND_CTL_TLVT_DB_MINMAX;
  data[1] = 2 * sizeof(unsigned);
  data[2] = static_cast<unsigned>(e.db_mute ? 0 : e.db_min);
  data[3] = static_cast<unsigned>(e.db_max);
  if (e.db_mute) data[2] = static_cast<unsigned>(e.db_max - 9000);  // the mute form's lowest audible step
  return 0;
}

int read_event(snd_ctl_ext_t*, snd_ctl_elem_id_t*, unsigned*) { return -EAGAIN; }

void close_device(snd_ctl_ext_t* ext) {
  Device* device = device_of(ext);
  close(device->wake[0]);
  close(device->wake[1]);
  if (device->log_file != nullptr) fclose(device->log_file);
  free(device->elements);
  free(device);
}

const snd_ctl_ext_callback_t kCallbacks = [] {
  snd_ctl_ext_callback_t callbacks{};
  callbacks.close = close_device;
  callbacks.elem_count = element_count;
  callbacks.elem_list = element_list;
  callbacks.find_elem = find_element;
  callbacks.get_attribute = attribute;
  callbacks.get_integer_info = integer_info;
  callbacks.read_integer = read_integer;
  callbacks.write_integer = write_integer;
  callbacks.read_event = read_event;
  return callbacks;
}();

}  // namespace

extern "C" {

SND_CTL_PLUGIN_DEFINE_FUNC(tonmar_scripted) {
  (void)root;
  if (!tonmar_scripted_support_ready()) return -ENODEV;
  Device* device = static_cast<Device*>(calloc(1, sizeof(Device)));
  if (device == nullptr) return -ENOMEM;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* node = snd_config_iterator_entry(i);
    const char* key = nullptr;
    const char* value = nullptr;
    if (snd_config_get_id(node, &key) < 0) continue;
    if (strcmp(key, "state") == 0 && snd_config_get_string(node, &value) >= 0) {
      snprintf(device->state, sizeof device->state, "%s", value);
    } else if (strcmp(key, "log") == 0 && snd_config_get_string(node, &value) >= 0) {
      snprintf(device->log, sizeof device->log, "%s", value);
    } else if (strcmp(key, "noisy") == 0 && snd_config_get_string(node, &value) >= 0) {
      device->noisy = strcmp(value, "yes") == 0;
    } else if (strcmp(key, "descriptors") == 0 && snd_config_get_string(node, &value) >= 0) {
      device->count_descriptors = strcmp(value, "yes") == 0;
    } else if (strcmp(key, "signals") == 0 && snd_config_get_string(node, &value) >= 0) {
      snprintf(device->signals, sizeof device->signals, "%s", value);
    } else if (strcmp(key, "maps") == 0 && snd_config_get_string(node, &value) >= 0) {
      device->look_at_maps = strcmp(value, "yes") == 0;
    }
  }
  if (device->log[0] != '\0') device->log_file = fopen(device->log, "a");
  if (!read_state(device) || pipe(device->wake) != 0) {
    if (device->log_file != nullptr) fclose(device->log_file);
    free(device->elements);
    free(device);
    return -ENODEV;
  }
  if (device->signals[0] != '\0' && !take_signals(device->signals)) {
    close_device(&device->ext);
    return -EINVAL;
  }
  log_line(device, "open");
  if (device->count_descriptors) {
    char line[64];
    snprintf(line, sizeof line, "descriptors on /dev/null %d", descriptors_on_null());
    log_line(device, line);
  }
  if (device->look_at_maps) log_client_library_maps(device);
  device->ext.version = SND_CTL_EXT_VERSION;
  device->ext.card_idx = 0;
  snprintf(device->ext.id, sizeof device->ext.id, "scripted");
  snprintf(device->ext.driver, sizeof device->ext.driver, "scripted");
  snprintf(device->ext.name, sizeof device->ext.name, "Scripted");
  snprintf(device->ext.longname, sizeof device->ext.longname, "The tests' scripted control device");
  snprintf(device->ext.mixername, sizeof device->ext.mixername, "Scripted");
  device->ext.poll_fd = device->wake[0];
  device->ext.callback = &kCallbacks;
  device->ext.private_data = device;
  device->ext.tlv.c = tlv;
  const int error = snd_ctl_ext_create(&device->ext, name, mode);
  if (error < 0) {
    close_device(&device->ext);
    return error;
  }
  *handlep = device->ext.handle;
  return 0;
}

SND_CTL_PLUGIN_SYMBOL(tonmar_scripted)

}
