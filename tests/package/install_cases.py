#!/usr/bin/env python3
"""`cmake --install` into an empty prefix, as a package build (dh_auto_install) and a user's `cmake --install` do it:
the tool and its two manual pages, each where man looks for it, and nothing else.

Environment: TONMAR_BUILD (this native build), TONMAR_SOURCE (the source tree), TONMAR_WINDOWS_BUILD (the Windows
cross build, where one was made).
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402


def installed(build, prefix, staged=False):
    """The files `cmake --install` wrote (relative to the folder it wrote into, with their modes and bytes), and its
    result. prefix: the install prefix, or None for the empty folder itself; staged: under DESTDIR, as dh does."""
    with tempfile.TemporaryDirectory() as scratch:
        target = os.path.join(scratch, "root")
        environment = {name: value for name, value in os.environ.items() if name != "DESTDIR"}
        if staged:
            environment["DESTDIR"] = target
        result = subprocess.run(["cmake", "--install", build, "--prefix", prefix or target], env=environment,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        files = {}
        for root, _, names in os.walk(target):
            for name in names:
                path = os.path.join(root, name)
                files[os.path.relpath(path, target)] = (os.stat(path).st_mode & 0o777, open(path, "rb").read())
        return result, files


def source(name):
    return open(os.path.join(os.environ["TONMAR_SOURCE"], name), "rb").read()


def installs_the_tool_and_both_manuals(prefix, staged):
    def case():
        failures = []
        build = os.environ["TONMAR_BUILD"]
        result, files = installed(build, prefix, staged)
        expect(failures, "cmake --install", result.returncode, 0)
        root = (prefix or "").lstrip("/")
        expected = {os.path.join(root, "bin/tonmar"): (0o755, open(os.path.join(build, "tonmar"), "rb").read()),
                    os.path.join(root, "share/man/man1/tonmar.1"): (0o644, source("doc/tonmar.1")),
                    os.path.join(root, "share/man/ja/man1/tonmar.1"): (0o644, source("doc/tonmar.ja.1"))}
        expect(failures, "installed files", sorted(files), sorted(expected))
        for name, (mode, data) in expected.items():
            if name in files:
                expect(failures, f"mode of {name}", oct(files[name][0]), oct(mode))
                if files[name][1] != data:
                    failures.append(f"{name} is not what it was installed from")
        if result.returncode:
            failures.append(result.stdout.decode(errors="replace"))
        return failures
    return case


def windows_build_installs_nothing():
    build = os.environ.get("TONMAR_WINDOWS_BUILD", "")
    if not os.path.isfile(os.path.join(build, "cmake_install.cmake")):
        raise case_table.Skip(f"no Windows build at {build!r} (cmake --preset windows)")
    failures = []
    result, files = installed(build, None)
    expect(failures, "cmake --install", result.returncode, 0)
    expect(failures, "installed files", sorted(files), [])
    return failures


CASES = {
    "installs_the_tool_and_both_manuals_into_an_empty_prefix": installs_the_tool_and_both_manuals(None, False),
    "installs_the_tool_and_both_manuals_under_destdir_as_dh_does": installs_the_tool_and_both_manuals("/usr", True),
    "windows_build_installs_nothing": windows_build_installs_nothing,
}

if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name]()))
