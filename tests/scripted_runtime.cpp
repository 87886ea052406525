/*
 * Answers the COM entry points from a table of registered classes, with optional hooks.
 * CoInitializeEx joins first and then lets the hooks replace the status; the other two calls tell
 * the hooks before doing their work. The table and hook pointer are shared by all threads, while
 * the depth is kept per thread.
 */
#include "scripted_runtime.h"

namespace tonmar_test {
namespace {

constexpr int kMaxRegisteredClasses = 8;

com_stand_in::ClassEntry registered[kMaxRegisteredClasses];
int registered_count = 0;
RuntimeHooks* hooks = nullptr;
thread_local int depth = 0;

int find_registered(REFCLSID clsid) {
  for (int i = 0; i < registered_count; ++i) {
    if (registered[i].clsid == clsid) return i;
  }
  return -1;
}

}  // namespace

bool register_class(REFCLSID clsid, com_stand_in::CreateObject create, void* context) {
  int index = find_registered(clsid);
  if (index < 0) {
    // Replacing an entry skips this check, so it works in a full table too.
    if (registered_count == kMaxRegisteredClasses) return false;
    index = registered_count++;
  }
  registered[index] = com_stand_in::ClassEntry{clsid, create, context};
  return true;
}

void unregister_class(REFCLSID clsid) {
  const int index = find_registered(clsid);
  if (index < 0) return;
  // The last entry fills the gap to keep the table contiguous: removing index 0 of 3 moves entry 2
  // there and leaves a count of 2.
  registered[index] = registered[--registered_count];
}

void set_runtime_hooks(RuntimeHooks* new_hooks) { hooks = new_hooks; }

int apartment_depth() { return depth; }

}  // namespace tonmar_test

namespace com_stand_in {

const ClassEntry* builtin_classes(int* count) {
  *count = tonmar_test::registered_count;
  return tonmar_test::registered;
}

}  // namespace com_stand_in

using tonmar_test::depth;
using tonmar_test::hooks;

// The hooks may answer for the runtime; a join they turn into a failure is undone, as if it never happened.
HRESULT CoInitializeEx(void* reserved, DWORD coinit) {
  const HRESULT joined = com_stand_in::join_apartment(reserved, coinit);
  const HRESULT status = hooks == nullptr ? joined : hooks->on_initialize(reserved, coinit, joined);
  // A caller told of failure won't call CoUninitialize, so the join must be given back here.
  if (joined >= 0 && status < 0) com_stand_in::leave_apartment();
  if (joined >= 0 && status >= 0) ++depth;
  return status;
}

void CoUninitialize() {
  if (hooks != nullptr) hooks->on_uninitialize();
  com_stand_in::leave_apartment();
  if (depth > 0) --depth;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (hooks != nullptr) hooks->on_create_instance(clsid, outer, context, iid);
  return com_stand_in::create_instance(clsid, outer, iid, object);
}
