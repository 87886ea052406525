// The published identifiers of the classes and interfaces the tool uses, defined here once for every build: the
// Windows binding needs no GUID library, and the stand-in platform serves the same values.
#ifndef TONMAR_AUDIO_IDENTIFIERS_H
#define TONMAR_AUDIO_IDENTIFIERS_H

// The type of an identifier, and nothing else: the system's on Windows, the tool's own elsewhere.
#ifdef _WIN32
#include <guiddef.h>
#else
#include "guid_type.h"
#endif

// In a namespace of their own: the Windows headers declare the same names globally.
namespace audio_ids {

constexpr IID kIID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr CLSID kCLSID_MMDeviceEnumerator = {
    0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr IID kIID_IMMDeviceEnumerator = {
    0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr IID kIID_IMMDevice = {0xD666063F, 0x1587, 0x4E43, {0x81, 0xF1, 0xB9, 0x48, 0xE8, 0x07, 0x36, 0x3F}};
constexpr IID kIID_IAudioEndpointVolume = {
    0x5CDF2C82, 0x841E, 0x4546, {0x97, 0x22, 0x0C, 0xF7, 0x40, 0x78, 0x22, 0x9A}};
constexpr GUID kGUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace audio_ids

#endif
