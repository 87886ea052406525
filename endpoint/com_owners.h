// The owners of what the binding holds: its thread's membership in COM's apartment, and each interface reference.
// Declared in the order of acquisition, they are released newest first by member order alone.
#ifndef TONMAR_ENDPOINT_COM_OWNERS_H
#define TONMAR_ENDPOINT_COM_OWNERS_H

#include <objbase.h>

namespace tonmar {

// The one test of a COM status: only its sign counts.
inline bool failed(HRESULT status) { return status < 0; }

// The calling thread in the multithreaded apartment. COM is left only after it was joined: S_OK and S_FALSE (the
// thread was in the apartment already) each need their CoUninitialize, a failed join none.
class ComApartment {
 public:
  ComApartment() = default;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment() {
    if (joined_) CoUninitialize();
  }

  HRESULT join() {
    const HRESULT status = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    joined_ = !failed(status);
    return status;
  }

 private:
  bool joined_ = false;
};

// One interface reference, released once when its owner goes.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }

  Interface* get() const { return pointer_; }

  // Takes over the reference that a successful platform call handed out, and lets go of the one held before, if
  // any, once the new one is in place.
  void attach(Interface* pointer) {
    Interface* const held = pointer_;
    pointer_ = pointer;
    if (held != nullptr) held->Release();
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace tonmar

#endif
