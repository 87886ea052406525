// The one place the native tool silences standard error: alsa-lib and the plugins its configuration loads may write
// there past the silent error handler, and the tool reports by exit status alone.
#ifndef TONMAR_PLATFORM_NATIVE_SILENCED_STANDARD_ERROR_H
#define TONMAR_PLATFORM_NATIVE_SILENCED_STANDARD_ERROR_H

namespace native_platform {

// Points standard error at /dev/null for the rest of the run; the tool itself never writes there. A sanitizer
// build's reports keep going to the standard error the run was given.
void silence_standard_error();

}  // namespace native_platform

#endif
