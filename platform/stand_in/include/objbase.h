// Stand-in for the COM runtime on hosts without Windows: the status types, the identifier types (whose layout the
// identifiers' own guid_type.h gives), IUnknown, and the three runtime calls the tool makes. Only what the tool and
// its tests use is here; widths match Windows.
#ifndef TONMAR_STAND_IN_OBJBASE_H
#define TONMAR_STAND_IN_OBJBASE_H

#include <guid_type.h>
#include <stdint.h>

typedef int32_t HRESULT;  // negative means failure
typedef uint32_t DWORD;
typedef uint32_t ULONG;

typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const GUID* LPCGUID;

#define STDMETHODCALLTYPE

// The published values of the statuses the stand-in and its backends answer with.
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_NOTFOUND ((HRESULT)0x80070490)  // HRESULT_FROM_WIN32(ERROR_NOT_FOUND)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)

enum COINIT { COINIT_MULTITHREADED = 0 };

// CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER
#define CLSCTX_ALL ((DWORD)23)

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;  // objects go away through Release, never through delete
};

HRESULT CoInitializeEx(void* reserved, DWORD coinit);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);

#endif
