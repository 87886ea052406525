// A library that the scripted control plugin needs, from the plugin's own folder (its RUNPATH, $ORIGIN), and that
// needs the C++ runtime, which the dynamic linker finds through its cache: so that every run that opens the
// scripted device loads a plugin whose libraries are found both ways, and a tool that judges the libraries a
// plugin needs must find them as the linker does.
#include <exception>

extern "C" bool tonmar_scripted_support_ready() { return std::get_terminate() != nullptr; }
