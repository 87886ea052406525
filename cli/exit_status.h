// The exit statuses of a run, and the one place where a failed step becomes one; scripts rely on these numbers.
#ifndef TONMAR_CLI_EXIT_STATUS_H
#define TONMAR_CLI_EXIT_STATUS_H

#include "endpoint/endpoint_volume.h"
#include "platform_exit_statuses.h"

namespace tonmar {

enum ExitStatus {
  kCompleted = 0,          // the level was reported, or set and confirmed
  kEnumeratorFailed = 1,   // COM or the device enumerator could not be had, or the run could not start at all
  kEndpointFailed = 2,     // no default render endpoint for the console role
  kActivationFailed = 3,   // the endpoint's volume control could not be activated
  kReadFailed = 4,         // the master level could not be read
  kSetFailed = 5,          // the platform refused to set the master level, or did not confirm it
};

// The platform ends some runs itself, with these same numbers.
static_assert(kEnumeratorFailed == platform_exit::kNothingHad, "a run that cannot start ends as one without COM");
static_assert(kEndpointFailed == platform_exit::kNoDevice, "a deadline before any write ends as no device");
static_assert(kSetFailed == platform_exit::kSetFailed, "a deadline during a write ends as a failed set");

constexpr ExitStatus exit_status_after(Step failed_step) {
  switch (failed_step) {
    case Step::kNone: return kCompleted;
    case Step::kApartment:  // COM itself could not be had, so neither could the enumerator
    case Step::kEnumerator: return kEnumeratorFailed;
    case Step::kEndpoint: return kEndpointFailed;
    case Step::kActivation: return kActivationFailed;
    case Step::kRead: return kReadFailed;
    case Step::kSet: return kSetFailed;
  }
  return kEnumeratorFailed;  // not reached: every step is named above
}

}  // namespace tonmar

#endif
