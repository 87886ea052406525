// What only the stand-in COM runtime offers: its class table, through which CoCreateInstance finds a class the way
// COM finds a registered one, and the runtime's work behind the three COM calls.
#ifndef TONMAR_COM_STAND_IN_RUNTIME_H
#define TONMAR_COM_STAND_IN_RUNTIME_H

#include <objbase.h>

namespace com_stand_in {

// Creates an object of a class and hands out the interface iid of it, as IClassFactory::CreateInstance does.
typedef HRESULT (*CreateObject)(void* context, REFIID iid, void** object);

struct ClassEntry {
  CLSID clsid;
  CreateObject create;
  void* context;
};

// The classes the runtime serves, such as a real device enumerator; defined by exactly one linked backend (in the
// tests, by their scripted platform).
const ClassEntry* builtin_classes(int* count);

// What CoInitializeEx, CoUninitialize and CoCreateInstance do, which the tool's entry points (com_entry_points.cpp)
// hand straight over to; the tests' own entry points watch the calls first.
HRESULT join_apartment(void* reserved, DWORD coinit);
void leave_apartment();
HRESULT create_instance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);

}  // namespace com_stand_in

#endif
