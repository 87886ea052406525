// For builds that link no real backend: every class must be registered at run time.
#include <com_stand_in/runtime.h>

namespace com_stand_in {

const ClassEntry* builtin_classes(int* count) {
  *count = 0;
  return nullptr;
}

}  // namespace com_stand_in
