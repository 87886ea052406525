// The run's deadline over ALSA, whose library, configuration and plugins take no timeout and may block for good (a
// configuration that includes a FIFO nobody writes, a plugin that never answers). A monotonic timer's signal ends the
// process when the deadline passes, with the status of the step it cut short.
#ifndef TONMAR_PLATFORM_ALSA_DEADLINE_H
#define TONMAR_PLATFORM_ALSA_DEADLINE_H

namespace alsa_backend {

// Arms the timer to end the run once `microseconds_left` have passed, with the status of a device that could not be
// had. False, with nothing armed, when no time is left or the timer cannot be made: ALSA must then not be entered.
bool arm_deadline(long long microseconds_left);

// A write to the device is about to start: from now on the deadline ends the run as a failed set, since the device
// may have taken the write.
void deadline_ends_as_failed_set();

// ALSA is done with: the timer goes, and the run ends as its steps decide.
void disarm_deadline();

}  // namespace alsa_backend

#endif
