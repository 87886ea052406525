// One run of the tool, from the arguments to the exit status.
#ifndef TONMAR_CLI_RUN_H
#define TONMAR_CLI_RUN_H

#include <stdio.h>
#include <wchar.h>

namespace tonmar {

// With exactly one argument after the program name, sets the master level to it and confirms; otherwise prints the
// usage text and the current level. Messages go to out; the result is the process exit status.
int run(int argc, wchar_t* argv[], FILE* out);

}  // namespace tonmar

#endif
