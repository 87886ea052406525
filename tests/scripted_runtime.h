// The tests' own entry points into the stand-in COM runtime: each COM call is shown to hooks before the runtime
// does its work, and the class table is the classes a test registers. Linked into the tests in place of the tool's
// entry points and its real device enumerator.
#ifndef TONMAR_TESTS_SCRIPTED_RUNTIME_H
#define TONMAR_TESTS_SCRIPTED_RUNTIME_H

#include <com_stand_in/runtime.h>

namespace tonmar_test {

// A class registered here is what CoCreateInstance finds; a second registration of a class replaces the first.
// Returns false when the table is full.
bool register_class(REFCLSID clsid, com_stand_in::CreateObject create, void* context);
void unregister_class(REFCLSID clsid);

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

}  // namespace tonmar_test

#endif
