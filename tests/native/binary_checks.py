#!/usr/bin/env python3
"""Checks on the built native executable: it links the C library alone, and carries none of the C++ runtime that
static linking would bring in with a guarded static, an exception or a standard library class.

Environment: TONMAR (the native executable).
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402

# The C++ runtime's unwinder, personality, static guards and terminate handler, by their linker names.
CXX_RUNTIME = re.compile(r"^(_Unwind_|__gxx_personality|__cxa_guard_|__cxa_throw|_ZSt9terminate|_ZN10__cxxabiv1)")


def needed_libraries():
    dynamic = subprocess.run(["readelf", "--dynamic", os.environ["TONMAR"]], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def skip_instrumented():
    if any(name.startswith(("libasan", "libubsan")) for name in needed_libraries()):
        raise case_table.Skip("a sanitizer build links its runtimes")


def links_the_c_library_alone():
    skip_instrumented()
    failures = []
    expect(failures, "shared libraries needed", needed_libraries(), ["libc.so.6"])
    return failures


def carries_no_cxx_runtime():
    skip_instrumented()
    symbols = subprocess.run(["nm", os.environ["TONMAR"]], check=True, stdout=subprocess.PIPE, text=True).stdout
    names = sorted({line.split()[-1] for line in symbols.splitlines() if line.strip()})
    found = [name for name in names if CXX_RUNTIME.match(name)]
    return [f"pieces of the C++ runtime linked in: {found[:8]}"] if found else []


CASES = {
    "links_the_c_library_alone": links_the_c_library_alone,
    "carries_no_cxx_runtime": carries_no_cxx_runtime,
}

if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name]()))
