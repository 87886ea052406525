// The program entry: the wide command line goes to the run, whose result is the exit status.
#include <stdio.h>

#include "run.h"

int wmain(int argc, wchar_t* argv[]) { return tonmar::run(argc, argv, stdout); }
