// The IUnknown part of the objects the native platform serves. Each serves one interface: QueryInterface hands out
// that interface or IUnknown, and the object deletes itself with its last reference.
#ifndef TONMAR_COM_STAND_IN_SINGLE_INTERFACE_H
#define TONMAR_COM_STAND_IN_SINGLE_INTERFACE_H

#include <audio_identifiers.h>
#include <objbase.h>

#include "reference_counted.h"

namespace com_stand_in {

template <typename Interface>
class SingleInterface : public Interface, private ReferenceCounted<SingleInterface<Interface>> {
 public:
  explicit SingleInterface(const IID& iid) : iid_(iid) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != iid_ && iid != audio_ids::kIID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<Interface*>(this);
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return this->add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->release(); }

 protected:
  virtual ~SingleInterface() = default;

 private:
  friend class ReferenceCounted<SingleInterface>;

  const IID iid_;
};

// An object that works from a shared one (a connection, an opened mixer: an Owner that is ReferenceCounted) and
// keeps it alive until the object goes.
template <typename Interface, typename Owner>
class SharesOwner : public SingleInterface<Interface> {
 public:
  SharesOwner(Owner* owner, const IID& iid) : SingleInterface<Interface>(iid), owner_(owner) { owner_->add_ref(); }

 protected:
  ~SharesOwner() override { owner_->release(); }

  Owner* const owner_;
};

}  // namespace com_stand_in

#endif
