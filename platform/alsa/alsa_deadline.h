// The run's deadline over ALSA, whose library, configuration and plugins take no timeout and may block for good (a
// configuration that includes a FIFO nobody writes, a plugin that never answers). A watchdog thread ends the process
// when the deadline passes, with the status of the step it cut short. It takes no signal and shares nothing with the
// rest of the process but one atomic state, so that no plugin can hold it off: not by blocking signals, ignoring
// them or taking them with handlers of its own.
#ifndef TONMAR_PLATFORM_ALSA_DEADLINE_H
#define TONMAR_PLATFORM_ALSA_DEADLINE_H

#include <time.h>

namespace alsa_backend {

// Starts the watchdog, to end the run at `at` (on CLOCK_MONOTONIC) with the status of a device that could not be
// had. False, with nothing started, when it cannot be, or was started before: ALSA must then not be entered.
bool arm_deadline(const timespec& at);

// A write to the device is about to start: from now on the deadline ends the run as a failed set, since the device
// may have taken the write. Where the deadline has passed already, and the watchdog is ending the run as one that
// wrote nothing, this never returns, so that no write begins.
void deadline_ends_as_failed_set();

// ALSA is done with: the watchdog lets the run end as its steps decide.
void disarm_deadline();

}  // namespace alsa_backend

#endif
