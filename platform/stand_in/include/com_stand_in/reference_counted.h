// The reference count of an object that deletes itself with its last reference: the objects the native platform
// serves, and the shared ones they hold (a connection, an opened mixer). The count begins at one, the maker's.
#ifndef TONMAR_COM_STAND_IN_REFERENCE_COUNTED_H
#define TONMAR_COM_STAND_IN_REFERENCE_COUNTED_H

#include <objbase.h>

namespace com_stand_in {

// Object derives from ReferenceCounted<Object> and names it a friend, so that Object's destructor can stay private:
// nothing but the last release ends it.
template <typename Object>
class ReferenceCounted {
 public:
  ReferenceCounted(const ReferenceCounted&) = delete;
  ReferenceCounted& operator=(const ReferenceCounted&) = delete;

  ULONG add_ref() { return ++references_; }

  // The references left; at none the object is gone.
  ULONG release() {
    const ULONG left = --references_;
    if (left == 0) delete static_cast<Object*>(this);
    return left;
  }

 protected:
  ReferenceCounted() = default;
  ~ReferenceCounted() = default;

 private:
  ULONG references_ = 1;
};

}  // namespace com_stand_in

#endif
