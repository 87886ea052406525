#!/usr/bin/env python3
"""Checks on the built native executable: it links the C library alone, carries none of the C++ runtime that
static linking would bring in with a guarded static, an exception or a standard library class, and none of the class
registration and runtime hooks that only the tests' own objects hold.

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


# What the tests register classes and watch the runtime with; none of it belongs in the tool.
TEST_HOOKS = re.compile(r"\b(register_class|unregister_class|set_runtime_hooks|RuntimeHooks|apartment_depth)\b")


def symbol_names(demangle=False):
    command = ["nm", "--demangle"] if demangle else ["nm"]
    symbols = subprocess.run(command + [os.environ["TONMAR"]], check=True, stdout=subprocess.PIPE, text=True).stdout
    return sorted({line.split(maxsplit=2)[-1] for line in symbols.splitlines() if line.strip()})


def carries_no_cxx_runtime():
    skip_instrumented()
    found = [name for name in symbol_names() if CXX_RUNTIME.match(name)]
    return [f"pieces of the C++ runtime linked in: {found[:8]}"] if found else []


def carries_no_test_hooks():
    names = symbol_names(demangle=True)
    if not any("join_apartment" in name for name in names):
        raise case_table.Skip("the executable has no symbol table to read")
    found = [name for name in names if TEST_HOOKS.search(name)]
    return [f"test hooks built into the tool: {found[:8]}"] if found else []


CASES = {
    "links_the_c_library_alone": links_the_c_library_alone,
    "carries_no_cxx_runtime": carries_no_cxx_runtime,
    "carries_no_test_hooks": carries_no_test_hooks,
}

if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name]()))
