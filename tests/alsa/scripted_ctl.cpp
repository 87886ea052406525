// An ALSA control device of the tests' own: alsa-lib's external control plugin, type "tonmar_scripted". Its
// elements come from a state file that a test writes, one element a line:
//
//     NAME CHANNELS MIN MAX DB VALUE[,VALUE...] [fail-read] [fail-write] [switch] [capture]
//
// DB is "none" (no dB information), "MIN:MAX" or "mute:MAX" in hundredths of a dB; "switch" makes the element a
// playback switch and "capture" a capture volume, neither of which is a playback volume. Every read and write is
// appended to the log file ("read NAME", "write NAME V1 V2 ..."), and every change is written back to the state
// file, so that the next process, amixer or the tool, sees it.
//
//     ctl_type.tonmar_scripted { lib "/path/libasound_module_ctl_tonmar_scripted.so" }
//     ctl.!default { type tonmar_scripted; state "/path/state"; log "/path/log" }
#include <alsa/asoundlib.h>
#include <alsa/control_external.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr int kMostElements = 16;
constexpr unsigned kMostChannels = 8;

struct Element {
  char name[64];
  char control[96];
  unsigned channels;
  long min, max;
  bool db, db_mute;
  long db_min, db_max;
  long values[kMostChannels];
  bool fail_read, fail_write, is_switch, capture;
};

struct Device {
  snd_ctl_ext_t ext;
  Element elements[kMostElements];
  int count;
  char state[4096];
  char log[4096];
  int wake[2];
};

void log_line(const Device* device, const char* line) {
  FILE* log = fopen(device->log, "a");
  if (log == nullptr) return;
  fprintf(log, "%s\n", line);
  fclose(log);
}

bool read_state(Device* device) {
  FILE* state = fopen(device->state, "r");
  if (state == nullptr) return false;
  char line[512];
  while (device->count < kMostElements && fgets(line, sizeof line, state) != nullptr) {
    Element& e = device->elements[device->count];
    memset(&e, 0, sizeof e);
    char db[64], values[256];
    int used = 0;
    if (sscanf(line, "%63s %u %ld %ld %63s %255s %n", e.name, &e.channels, &e.min, &e.max, db, values, &used) < 6)
      continue;
    if (e.channels == 0 || e.channels > kMostChannels) continue;
    e.fail_read = strstr(line + used, "fail-read") != nullptr;
    e.fail_write = strstr(line + used, "fail-write") != nullptr;
    e.is_switch = strstr(line + used, "switch") != nullptr;
    e.capture = strstr(line + used, "capture") != nullptr;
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
    fprintf(state, "%s %u %ld %ld %s ", e.name, e.channels, e.min, e.max, db);
    for (unsigned c = 0; c < e.channels; ++c) fprintf(state, c == 0 ? "%ld" : ",%ld", e.values[c]);
    fprintf(state, "%s%s%s%s\n", e.fail_read ? " fail-read" : "", e.fail_write ? " fail-write" : "",
            e.is_switch ? " switch" : "", e.capture ? " capture" : "");
  }
  fclose(state);
  rename(temporary, device->state);
}

Device* device_of(snd_ctl_ext_t* ext) { return static_cast<Device*>(ext->private_data); }

int element_count(snd_ctl_ext_t* ext) { return device_of(ext)->count; }

int element_list(snd_ctl_ext_t* ext, unsigned offset, snd_ctl_elem_id_t* id) {
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, device_of(ext)->elements[offset].control);
  return 0;
}

snd_ctl_ext_key_t find_element(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  const Device* device = device_of(ext);
  const unsigned numid = snd_ctl_elem_id_get_numid(id);
  if (numid > 0 && numid <= static_cast<unsigned>(device->count)) return numid - 1;
  const char* name = snd_ctl_elem_id_get_name(id);
  for (int i = 0; i < device->count; ++i) {
    if (strcmp(name, device->elements[i].control) == 0) return static_cast<snd_ctl_ext_key_t>(i);
  }
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

int attribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned* access, unsigned* count) {
  const Element& e = device_of(ext)->elements[key];
  *type = e.is_switch ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
  *access = SND_CTL_EXT_ACCESS_READWRITE;
  if (e.db) *access |= SND_CTL_EXT_ACCESS_TLV_READ | SND_CTL_EXT_ACCESS_TLV_CALLBACK;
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
  char line[128];
  snprintf(line, sizeof line, "read %s", e.name);
  log_line(device, line);
  if (e.fail_read) return -EIO;
  for (unsigned i = 0; i < e.channels; ++i) value[i] = e.values[i];
  return 0;
}

int write_integer(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  Device* device = device_of(ext);
  Element& e = device->elements[key];
  char line[512];
  int at = snprintf(line, sizeof line, "write %s", e.name);
  for (unsigned i = 0; i < e.channels; ++i) {
    at += snprintf(line + at, sizeof line - static_cast<size_t>(at), " %ld", value[i]);
  }
  log_line(device, line);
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
    }
  }
  if (!read_state(device) || pipe(device->wake) != 0) {
    free(device);
    return -ENODEV;
  }
  log_line(device, "open");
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
