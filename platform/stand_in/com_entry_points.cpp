// The three COM calls of the native tool, served by the stand-in runtime.
#include <com_stand_in/runtime.h>

HRESULT CoInitializeEx(void* reserved, DWORD coinit) { return com_stand_in::join_apartment(reserved, coinit); }

void CoUninitialize() { com_stand_in::leave_apartment(); }

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
  return com_stand_in::create_instance(clsid, outer, iid, object);
}
