// What only the stand-in COM runtime offers: its class table, through which CoCreateInstance finds a class the way
// COM finds a registered one, and a hook through which tests watch and script the apartment calls.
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

// Classes registered here are found before the built-in ones. A second registration of a class replaces the first.
// Returns false when the table is full.
bool register_class(REFCLSID clsid, CreateObject create, void* context);
void unregister_class(REFCLSID clsid);

// The classes a backend builds in, such as a real device enumerator; defined by exactly one linked backend.
const ClassEntry* builtin_classes(int* count);

// Sees every apartment call; initialize may replace the status the runtime would answer with.
class RuntimeHooks {
 public:
  virtual HRESULT on_initialize(void* reserved, DWORD coinit, HRESULT status) = 0;
  virtual void on_uninitialize() = 0;
  virtual void on_create_instance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid) = 0;

 protected:
  ~RuntimeHooks() = default;
};

// nullptr removes the hooks.
void set_runtime_hooks(RuntimeHooks* hooks);

// How many successful initialisations of the calling thread are not yet balanced by CoUninitialize.
int apartment_depth();

}  // namespace com_stand_in

#endif
