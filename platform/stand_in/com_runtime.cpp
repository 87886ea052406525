// The stand-in COM runtime: a per-thread apartment count and the class table.
#include <com_stand_in/runtime.h>

namespace com_stand_in {
namespace {

thread_local int depth = 0;
thread_local DWORD apartment_model = COINIT_MULTITHREADED;

const ClassEntry* find_class(REFCLSID clsid) {
  int count = 0;
  const ClassEntry* classes = builtin_classes(&count);
  for (int i = 0; i < count; ++i) {
    if (classes[i].clsid == clsid) return &classes[i];
  }
  return nullptr;
}

}  // namespace

// A thread joins once and may join again in the same model; each successful join needs its CoUninitialize.
HRESULT join_apartment(void* reserved, DWORD coinit) {
  if (reserved != nullptr) return E_INVALIDARG;
  if (depth > 0 && coinit != apartment_model) return RPC_E_CHANGED_MODE;
  if (depth == 0) apartment_model = coinit;
  return depth++ == 0 ? S_OK : S_FALSE;
}

void leave_apartment() {
  if (depth > 0) --depth;
}

HRESULT create_instance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (depth == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  const ClassEntry* entry = find_class(clsid);
  if (entry == nullptr) return REGDB_E_CLASSNOTREG;
  return entry->create(entry->context, iid, object);
}

}  // namespace com_stand_in
