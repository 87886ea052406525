// The exit statuses of a run; scripts rely on these numbers.
#ifndef TONMAR_ENDPOINT_EXIT_STATUS_H
#define TONMAR_ENDPOINT_EXIT_STATUS_H

namespace tonmar {

enum ExitStatus {
  kCompleted = 0,          // the level was reported, or set and confirmed
  kEnumeratorFailed = 1,   // COM or the device enumerator could not be had
  kEndpointFailed = 2,     // no default render endpoint for the console role
  kActivationFailed = 3,   // the endpoint's volume control could not be activated
  kReadFailed = 4,         // the master level could not be read
  kSetFailed = 5,          // the platform refused to set the master level
};

}  // namespace tonmar

#endif
