// What an identifier of a class or an interface is on hosts without Windows: the layout of Windows' own, compared
// member by member. The COM stand-in takes its identifier types from here; a Windows build uses the system's.
#ifndef TONMAR_GUID_TYPE_H
#define TONMAR_GUID_TYPE_H

#include <stdint.h>

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

#endif
