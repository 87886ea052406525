// The exit statuses with which the platform itself ends a run, where no failure can be handed back to it: a run whose
// standard descriptors cannot be had never starts, and a deadline that passes inside a call that does not return
// ends the process there. Defined here, below everything, so that the platform needs nothing of the tool's above it;
// the tool's own table (cli/exit_status.h) is checked against these numbers as it compiles.
#ifndef TONMAR_PLATFORM_EXIT_STATUSES_H
#define TONMAR_PLATFORM_EXIT_STATUSES_H

namespace platform_exit {

constexpr int kNothingHad = 1;   // the run could not start, so not even the device enumerator was had
constexpr int kNoDevice = 2;     // the default device could not be had within the deadline
constexpr int kSetFailed = 5;    // a set was under way at the deadline, and the device may have taken it

}  // namespace platform_exit

#endif
