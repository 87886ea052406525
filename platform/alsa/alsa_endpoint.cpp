#include "alsa_endpoint.h"

#include <com_stand_in/reference_counted.h>
#include <string.h>

#include "alsa_deadline.h"
#include "alsa_library.h"
#include "default_control.h"
#include "level_control.h"

namespace alsa_backend {
namespace {

// One opened mixer, shared by the device and its volume control, and closed with the last of them; ALSA is done
// with then. It keeps its own copy of the library's functions, so that it needs nothing of the enumerator.
class Mixer final : public com_stand_in::ReferenceCounted<Mixer> {
 public:
  explicit Mixer(const AlsaLibrary& alsa, snd_mixer_t* handle) : alsa_(alsa), handle_(handle) {}

  const AlsaLibrary& alsa() const { return alsa_; }
  snd_mixer_t* handle() const { return handle_; }

 private:
  friend class ReferenceCounted<Mixer>;
  ~Mixer() {
    alsa_.mixer_close(handle_);
    disarm_deadline();
  }

  const AlsaLibrary alsa_;
  snd_mixer_t* handle_;
};

// The element's range: in dB where it has a usable dB range, as alsamixer decides, else in raw steps.
bool range_of(const AlsaLibrary& alsa, snd_mixer_elem_t* element, VolumeRange* range) {
  long min = 0;
  long max = 0;
  if (alsa.selem_get_playback_dB_range(element, &min, &max) == 0 && min < max) {
    *range = VolumeRange{true, min, max};
    return true;
  }
  if (alsa.selem_get_playback_volume_range(element, &min, &max) != 0) return false;
  *range = VolumeRange{false, min, max};
  return true;
}

// One reading of the element: its range and, for each playback channel it has, the raw value and the level.
struct ElementReading {
  VolumeRange range;
  int count = 0;
  snd_mixer_selem_channel_id_t channels[SND_MIXER_SCHN_LAST + 1];
  long raw_values[SND_MIXER_SCHN_LAST + 1];
  double levels[SND_MIXER_SCHN_LAST + 1];
  double loudest = 0.0;
};

bool read_element(const AlsaLibrary& alsa, snd_mixer_elem_t* element, ElementReading* reading) {
  if (element == nullptr || !range_of(alsa, element, &reading->range)) return false;
  for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; ++channel) {
    const auto id = static_cast<snd_mixer_selem_channel_id_t>(channel);
    if (alsa.selem_has_playback_channel(element, id) == 0) continue;
    long raw = 0;
    if (alsa.selem_get_playback_volume(element, id, &raw) < 0) return false;
    long value = raw;  // in the range's unit
    if (reading->range.decibels && alsa.selem_get_playback_dB(element, id, &value) < 0) return false;
    const int at = reading->count++;
    reading->channels[at] = id;
    reading->raw_values[at] = raw;
    reading->levels[at] = level_of(reading->range, value, alsa.maths);
    if (reading->levels[at] > reading->loudest) reading->loudest = reading->levels[at];
  }
  return reading->count > 0;
}

// The volume control's steps, from the element chosen. A null element stands for a device whose values could not
// be read: its level cannot be read either. The device and its volume control each hold the mixer until they go.
struct ElementControlSteps {
  using Owner = Mixer;

  bool read_loudest(const Mixer& mixer, double* loudest) const {
    ElementReading reading;
    if (!read_element(mixer.alsa(), element, &reading)) return false;
    *loudest = reading.loudest;
    return true;
  }

  // The loudest channel gets the level itself, written as `amixer -M sset` writes that percent; every other channel
  // is scaled alike on the mapped scale, so that the balance between them stays as it was. A device at 0 has no
  // balance left to keep: every channel then gets the level. A write that fails puts every channel back as it was
  // read, so that a failed set leaves the device as it found it wherever the device still takes writes.
  bool write_level(const Mixer& mixer, float level) const {
    const AlsaLibrary& alsa = mixer.alsa();
    ElementReading reading;
    if (!read_element(alsa, element, &reading)) return false;
    const double intended = intended_level(level, alsa.maths);
    deadline_ends_as_failed_set();
    for (int at = 0; at < reading.count; ++at) {
      const bool scaled = reading.loudest > 0.0 && reading.levels[at] < reading.loudest;
      const double target = scaled ? reading.levels[at] * intended / reading.loudest : intended;
      if (!write_value(alsa, reading.range, reading.channels[at], value_for(reading.range, target, alsa.maths))) {
        restore(alsa, reading);
        return false;
      }
    }
    return true;
  }

  // alsa-lib writes all of the element's channels with each channel's write, from the values it holds, and reads them
  // back from the device after a write fails: the failed channel has the device's value again, but each channel set
  // before it keeps its new value until it is written back. So every channel is put back as it was read; one that
  // already holds that value costs no write.
  void restore(const AlsaLibrary& alsa, const ElementReading& reading) const {
    for (int at = 0; at < reading.count; ++at) {
      alsa.selem_set_playback_volume(element, reading.channels[at], reading.raw_values[at]);
    }
  }

  bool write_value(const AlsaLibrary& alsa, const VolumeRange& range, snd_mixer_selem_channel_id_t channel,
                   long value) const {
    const int error = range.decibels ? alsa.selem_set_playback_dB(element, channel, value, 0)
                                     : alsa.selem_set_playback_volume(element, channel, value);
    return error >= 0;
  }

  snd_mixer_elem_t* const element;
};

// Where the volume control comes from, best first; any other element with a playback volume comes after these.
const char* const kPreferredElements[] = {"Master", "PCM", "Speaker", "Headphone"};
constexpr int kOtherElement = sizeof kPreferredElements / sizeof kPreferredElements[0];

// An element's place in the choice, lowest first: active elements before inactive ones (which the driver has
// switched off), then the preferred names, as `amixer sset Master` means 'Master',0, then any other.
int rank_of(const AlsaLibrary& alsa, snd_mixer_elem_t* element) {
  int rank = kOtherElement;
  for (int preferred = 0; preferred < kOtherElement; ++preferred) {
    if (strcmp(alsa.selem_get_name(element), kPreferredElements[preferred]) == 0) rank = preferred;
  }
  if (alsa.selem_get_index(element) != 0) rank = kOtherElement;
  return alsa.selem_is_active(element) != 0 ? rank : rank + kOtherElement + 1;
}

// The device's step: the choice of its volume control.
struct MixerDeviceSteps {
  using Owner = Mixer;

  // The mixer's elements and their values are read here. A device whose values cannot be read still hands out a
  // volume control, whose read then fails.
  IAudioEndpointVolume* open_level_control(Mixer* mixer) const {
    const AlsaLibrary& alsa = mixer->alsa();
    snd_mixer_elem_t* chosen = nullptr;
    if (alsa.mixer_selem_register(mixer->handle(), nullptr, nullptr) == 0 && alsa.mixer_load(mixer->handle()) == 0) {
      chosen = volume_element(*mixer);
      if (chosen == nullptr) return nullptr;
    }
    return new native_level::LevelControl<ElementControlSteps>(mixer, chosen);
  }

  static snd_mixer_elem_t* volume_element(const Mixer& mixer) {
    const AlsaLibrary& alsa = mixer.alsa();
    snd_mixer_elem_t* best = nullptr;
    int best_rank = 2 * (kOtherElement + 1);
    for (snd_mixer_elem_t* element = alsa.mixer_first_elem(mixer.handle()); element != nullptr;
         element = alsa.mixer_elem_next(element)) {
      if (alsa.selem_has_playback_volume(element) == 0) continue;
      const int rank = rank_of(alsa, element);
      if (rank < best_rank) {
        best = element;
        best_rank = rank;
      }
    }
    return best;
  }
};

HRESULT open_mixer(const AlsaLibrary& alsa, IMMDevice** device) {
  if (!default_control_is_usable(alsa)) return E_NOTFOUND;
  snd_mixer_t* handle = nullptr;
  if (alsa.mixer_open(&handle, 0) != 0) return E_NOTFOUND;
  if (alsa.mixer_attach(handle, "default") != 0) {
    alsa.mixer_close(handle);
    return E_NOTFOUND;
  }
  auto* mixer = new Mixer(alsa, handle);
  *device = new native_level::LevelDevice<MixerDeviceSteps>(mixer);
  mixer->release();  // the device holds its own reference now
  return S_OK;
}

}  // namespace

HRESULT open_default_device(AlsaLibrary* alsa, const timespec& deadline, IMMDevice** device) {
  *device = nullptr;
  if (!arm_deadline(deadline)) return E_NOTFOUND;
  const HRESULT status =
      alsa->loaded || load_alsa_library(alsa) ? open_mixer(*alsa, device) : E_NOTFOUND;
  if (status != S_OK) disarm_deadline();
  return status;
}

}  // namespace alsa_backend
