// The one owner of a COM interface reference.
#ifndef TONMAR_ENDPOINT_COM_REF_H
#define TONMAR_ENDPOINT_COM_REF_H

namespace tonmar {

template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }

  Interface* get() const { return pointer_; }

  // Takes over a reference that a successful platform call handed out.
  void attach(Interface* pointer) {
    reset();
    pointer_ = pointer;
  }

  // The pointer is null before Release runs, so that nothing can reach a released object through this owner.
  void reset() {
    Interface* held = pointer_;
    pointer_ = nullptr;
    if (held != nullptr) held->Release();
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace tonmar

#endif
