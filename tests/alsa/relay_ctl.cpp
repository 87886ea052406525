// A control plugin by its file and type name (libasound_module_ctl_tonmar_relay.so, type tonmar_relay) that maps
// the sound server's client library only through the library it needs, found by its RUNPATH ($ORIGIN). It never
// opens a device: loading it is all that a case asks of it.
extern "C" const char* tonmar_relayed_version();

extern "C" const char* tonmar_relay_version() { return tonmar_relayed_version(); }
