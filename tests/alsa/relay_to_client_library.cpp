// A library that needs the sound server's client library, for a plugin that needs it in turn (relay_ctl.cpp): the
// client library then comes one level below anything the plugin's own dynamic section names.
extern "C" const char* pa_get_library_version();  // the client library's, declared here for the link alone

extern "C" const char* tonmar_relayed_version() { return pa_get_library_version(); }
