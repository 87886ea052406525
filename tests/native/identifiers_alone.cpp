// The identifiers depend on nothing above them: built with their own folder as the only include path, this file
// stops the build as soon as their header needs the COM stand-in (or anything else of the tool's) again.
#include <audio_identifiers.h>

static_assert(audio_ids::kIID_IUnknown.Data4[0] == 0xC0 && audio_ids::kIID_IUnknown.Data4[7] == 0x46,
              "IUnknown's identifier as published");
static_assert(sizeof(GUID) == 16, "an identifier is 16 bytes, as on Windows");
