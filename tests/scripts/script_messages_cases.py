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
    "release_an_empty_dist": ("release", ["--dist", ""], 2, ["--dist にはディレクトリを指定してください。", "使い方："],
                              ["--dist needs a folder", "usage: release"]),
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


# Stand-ins for the tools scripts/test runs: CMake's build of the dev preset and ctest's run of it take a while and
# write their counts as Ninja and ctest do; everything else is done at once. The fuzz suite fails.
STAND_IN_CMAKE = """#!/bin/sh
[ "$1 $3" = "--build dev" ] || exit 0
echo '[1/3] Building CXX object a.o'; sleep 2; echo '[2/3] Building CXX object b.o'; sleep 2
"""
STAND_IN_CTEST = """#!/bin/sh
case $2 in
  fuzz) echo '0% tests passed, 1 tests failed out of 1'; echo 'fuzz.argument: a crash'; exit 8 ;;
  dev) echo '  1/4 Test #1: a ... Passed'; sleep 2; echo '  3/4 Test #3: c ... Passed'; sleep 2 ;;
esac
echo '100% tests passed, 0 tests failed out of 4'
"""


def scripts_test(environment):
    """scripts/test in a folder of its own, beside stand-ins: its exit status and its lines."""
    with tempfile.TemporaryDirectory() as folder:
        scripts = os.path.join(folder, "scripts")
        shutil.copytree(os.path.join(os.environ["SCRIPTS"], "lib"), os.path.join(scripts, "lib"))
        shutil.copy(os.path.join(os.environ["SCRIPTS"], "test"), scripts)
        tools = os.path.join(folder, "tools")
        os.mkdir(tools)
        for name, text in [("cmake", STAND_IN_CMAKE), ("ctest", STAND_IN_CTEST),
                           ("pulseaudio", "#!/bin/sh\n"), ("../scripts/install-deps", "#!/bin/sh\n")]:
            with open(os.path.join(tools, name), "w") as tool:
                tool.write(text)
            os.chmod(os.path.join(tools, name), 0o755)
        return run(os.path.join(scripts, "test"), [],
                   dict(environment, PATH=f"{tools}:/usr/bin:/bin", TONMAR_PROGRESS_SECONDS="1"))


def shows_it_is_alive(name):
    """A line a step; within a long step, a line a second here (10 s by default) with the count Ninja or ctest gave
    last; a failed step shows its log's end; the closing line is English in either language."""
    japanese = name.endswith("japanese")
    code, lines = scripts_test(JAPANESE if japanese else ENGLISH)
    failures = []
    expect(failures, "exit status", code, 1)
    # The seconds are whatever a loaded machine makes of them; the counts are the stand-ins'.
    wanted = [r"test: build-windows \.\.\. 完了（\d+ 秒）", r"test: build-dev \.\.\. $",
              r"test: build-dev：ビルド 3 ステップ中 [12] ステップ完了、\d+ 秒経過", r"test: build-dev：完了（\d+ 秒）",
              r"test: ctest-dev：4 件中 [13] 件完了、\d+ 秒経過", r"test: ctest-fuzz \.\.\. 失敗（\d+ 秒）。.*の末尾：",
              r"  fuzz.argument: a crash", r"test: 失敗したステップ：ctest-fuzz"] if japanese else \
        [r"test: build-windows \.\.\. done \(\d+ s\)", r"test: build-dev \.\.\. $",
         r"test: build-dev: [12]/3 build steps, \d+ s", r"test: build-dev: done \(\d+ s\)",
         r"test: ctest-dev: [13]/4 cases, \d+ s", r"test: ctest-fuzz \.\.\. FAILED \(\d+ s\); the log's end",
         r"  fuzz.argument: a crash", r"test: failed: ctest-fuzz"]
    wanted.append(r"test: 8 passed, 1 failed, 0 skipped$")
    for pattern in wanted:
        if not any(re.match(pattern, line) for line in lines):
            failures.append(f"no line {pattern!r}: {lines!r}")
    return failures


CASES = {f"{row}_in_{language}": speaks_the_users_language for row in ROWS for language in ["japanese", "english"]}
CASES.update({f"test_shows_it_is_alive_in_{language}": shows_it_is_alive for language in ["japanese", "english"]})


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name](name)))
