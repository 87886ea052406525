// The stand-in COM runtime: a per-thread apartment count and a class table.
#include <com_stand_in/runtime.h>

namespace com_stand_in {
namespace {

constexpr int kMaxRegisteredClasses = 8;

ClassEntry registered[kMaxRegisteredClasses];
int registered_count = 0;
RuntimeHooks* hooks = nullptr;

thread_local int depth = 0;
thread_local DWORD apartment_model = COINIT_MULTITHREADED;

int find_registered(REFCLSID clsid) {
  for (int i = 0; i < registered_count; ++i) {
    if (registered[i].clsid == clsid) return i;
  }
  return -1;
}

const ClassEntry* find_class(REFCLSID clsid) {
  const int index = find_registered(clsid);
  if (index >= 0) return &registered[index];
  int count = 0;
  const ClassEntry* builtin = builtin_classes(&count);
  for (int i = 0; i < count; ++i) {
    if (builtin[i].clsid == clsid) return &builtin[i];
  }
  return nullptr;
}

}  // namespace

bool register_class(REFCLSID clsid, CreateObject create, void* context) {
  int index = find_registered(clsid);
  if (index < 0) {
    if (registered_count == kMaxRegisteredClasses) return false;
    index = registered_count++;
  }
  registered[index] = ClassEntry{clsid, create, context};
  return true;
}

void unregister_class(REFCLSID clsid) {
  const int index = find_registered(clsid);
  if (index < 0) return;
  registered[index] = registered[--registered_count];
}

void set_runtime_hooks(RuntimeHooks* new_hooks) { hooks = new_hooks; }

int apartment_depth() { return depth; }

}  // namespace com_stand_in

using com_stand_in::apartment_model;
using com_stand_in::depth;
using com_stand_in::hooks;

HRESULT CoInitializeEx(void* reserved, DWORD coinit) {
  HRESULT status = S_OK;
  if (reserved != nullptr) {
    status = E_INVALIDARG;
  } else if (depth > 0) {
    status = coinit == apartment_model ? S_FALSE : RPC_E_CHANGED_MODE;
  }
  if (hooks != nullptr) status = hooks->on_initialize(reserved, coinit, status);
  if (status < 0) return status;
  if (depth == 0) apartment_model = coinit;
  ++depth;
  return status;
}

void CoUninitialize() {
  if (hooks != nullptr) hooks->on_uninitialize();
  if (depth > 0) --depth;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (hooks != nullptr) hooks->on_create_instance(clsid, outer, context, iid);
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (depth == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  const com_stand_in::ClassEntry* entry = com_stand_in::find_class(clsid);
  if (entry == nullptr) return REGDB_E_CLASSNOTREG;
  return entry->create(entry->context, iid, object);
}
