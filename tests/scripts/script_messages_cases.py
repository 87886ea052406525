#!/usr/bin/env python3
"""The scripts' own lines in the user's language, as scripts/run's: Japanese under a Japanese UTF-8 locale (judged
by the locale's name, installed or not), English elsewhere. Each row takes a way out that changes nothing: a wrong
command line, or a build that fails beside a stand-in for CMake.

Environment: SCRIPTS (the scripts' folder).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402

JAPANESE = {"LANG": "ja_JP.UTF-8"}
ENGLISH = {"LANG": "C.UTF-8"}


def in_a_folder_of_its_own(script, arguments, environment):
    """build-native copied beside the helper it sources, with a CMake that fails, so that nothing is built."""
    with tempfile.TemporaryDirectory() as folder:
        scripts = os.path.join(folder, "scripts")
        shutil.copytree(os.path.join(os.environ["SCRIPTS"], "lib"), os.path.join(scripts, "lib"))
        shutil.copy(os.path.join(os.environ["SCRIPTS"], script), scripts)
        tools = os.path.join(folder, "tools")
        os.mkdir(tools)
        with open(os.path.join(tools, "cmake"), "w") as cmake:
            cmake.write("#!/bin/sh\necho 'CMake Error: a stand-in' >&2\nexit 1\n")
        os.chmod(os.path.join(tools, "cmake"), 0o755)
        return run(os.path.join(scripts, script), arguments, dict(environment, PATH=f"{tools}:/usr/bin:/bin"))


def run(path, arguments, environment):
    result = subprocess.run([path, *arguments], env={"PATH": "/usr/bin:/bin", "HOME": "/nonexistent", **environment},
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    return result.returncode, result.stderr.decode("utf-8", errors="replace").splitlines()


# script, arguments, exit status, what its own lines say in Japanese and in English.
ROWS = {
    "release_an_unknown_argument": ("release", ["--bogus"], 2, ["不明な引数です：--bogus", "使い方："],
                                    ["unknown argument: --bogus", "usage: release"]),
    "release_timestamp_without_sign": ("release", ["--timestamp", "http://127.0.0.1:9/"], 2,
                                       ["--timestamp には --sign も必要です。"], ["--timestamp needs --sign"]),
    "install_deps_an_unknown_mode": ("install-deps", ["bogus"], 2, ["使い方：install-deps"], ["usage: install-deps"]),
    "private_pulse_an_unknown_command": ("private-pulse", ["bogus"], 2, ["使い方：private-pulse"],
                                         ["usage: private-pulse"]),
    "private_pipewire_an_unknown_command": ("private-pipewire", ["bogus"], 2, ["使い方：private-pipewire"],
                                            ["usage: private-pipewire"]),
    "build_native_a_failed_build": ("build-native", [], 1, ["ビルドに失敗しました。"], ["the build failed"]),
}


def speaks_the_users_language(name):
    row, language = re.fullmatch(r"(.+)_in_(japanese|english)", name).groups()
    script, arguments, status, japanese, english = ROWS[row]
    environment = JAPANESE if language == "japanese" else ENGLISH
    if script == "build-native":
        code, lines = in_a_folder_of_its_own(script, arguments, environment)
    else:
        code, lines = run(os.path.join(os.environ["SCRIPTS"], script), arguments, environment)
    failures = []
    expect(failures, "exit status", code, status)
    own = [line for line in lines if line.startswith(f"{script}: ")]
    for wanted in japanese if language == "japanese" else english:
        if not any(wanted in line for line in own):
            failures.append(f"{wanted!r} is not said: {lines!r}")
    for line in own:
        if (language == "japanese") != bool(re.search(r"[\u3040-\u30ff]", line)):
            failures.append(f"not {language}: {line!r}")
    return failures


CASES = {f"{row}_in_{language}": speaks_the_users_language for row in ROWS for language in ["japanese", "english"]}


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name](name)))
