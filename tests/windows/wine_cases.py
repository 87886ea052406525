#!/usr/bin/env python3
"""The Windows executable run under Wine: standard output as exact bytes, and the exit status.

--setup creates the private prefix once and starts its wineserver; --cleanup stops it.

Environment: TONMAR_EXE (the executable), WINEPREFIX (private prefix), LOCPATH (compiled locales),
PULSE_SERVER (the private sound server).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from expected_texts import USAGE, report  # noqa: E402

# Wine 8.0 keeps its own master level, starting at full volume, whatever the server's sink says.
WINE_LEVEL = "1.000000"


def console(text, codepage):
    """What a console program writes in text mode: CR LF line ends, in the locale's code page."""
    return text.replace("\n", "\r\n").encode(codepage)


# name: (LC_ALL, arguments, extra environment, sound server reachable, exit status, standard output)
CASES = {
    # Wine's C runtime takes code page 932 (Shift-JIS) for a Japanese locale.
    "report_in_shift_jis": ("ja_JP.UTF-8", [], {}, True, 0, console(USAGE + report(WINE_LEVEL), "cp932")),
    "two_arguments_report": ("ja_JP.UTF-8", ["0.5", "0.7"], {}, True, 0,
                             console(USAGE + report(WINE_LEVEL), "cp932")),
    "three_arguments_report": ("ja_JP.UTF-8", ["0.5", "0.7", "1"], {}, True, 0,
                               console(USAGE + report(WINE_LEVEL), "cp932")),
    # Every message begins with Japanese, which code page 1252 and the C locale lack.
    "c_locale_shows_nothing": ("C", [], {}, True, 0, b""),
    "code_page_1252_shows_nothing": ("en_US.UTF-8", [], {}, True, 0, b""),
    # Wine 8.0 does not implement SetMasterVolumeLevelScalar: a real platform refusing a set.
    "refused_set_exits_5": ("ja_JP.UTF-8", ["0.5"], {}, True, 5, b""),
    "refused_set_of_full_width_digits_exits_5": ("ja_JP.UTF-8", ["\uff10\uff0e\uff15"], {}, True, 5, b""),
    "no_server_exits_2": ("ja_JP.UTF-8", ["0.5"], {}, False, 2, b""),
    "no_server_report_leaves_usage": ("ja_JP.UTF-8", [], {}, False, 2, console(USAGE, "cp932")),
    "enumerator_class_disabled_exits_1": ("ja_JP.UTF-8", ["0.5"], {"WINEDLLOVERRIDES": "mmdevapi=d"}, True, 1, b""),
}


def wine_environment(extra=None):
    env = dict(os.environ, WINEDEBUG="-all")
    env.update(extra or {})
    return env


def setup():
    prefix = os.environ["WINEPREFIX"]
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        # No Mono or Gecko: the prefix only has to run a console program.
        subprocess.run(["wineboot", "-i"], env=wine_environment({"WINEDLLOVERRIDES": "mscoree,mshtml="}),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=300)
    # Cases compare with Wine's level; a server at full volume agrees with it, should Wine ever read the server's.
    subprocess.run(["pactl", "set-sink-volume", "@DEFAULT_SINK@", "100%"], check=True)
    # A persistent wineserver keeps each case fast and lets no case wait for one to linger and exit.
    subprocess.run(["wineserver", "-k"], env=wine_environment(), stderr=subprocess.DEVNULL)
    subprocess.Popen(["wineserver", "-p"], env=wine_environment(), stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True).wait()
    return 0


def cleanup():
    subprocess.run(["wineserver", "-k"], env=wine_environment(), stderr=subprocess.DEVNULL)
    return 0


def run_case(name):
    locale, arguments, extra, server, status, output = CASES[name]
    env = wine_environment(extra)
    env["LC_ALL"] = locale
    if not server:
        env["PULSE_SERVER"] = "unix:" + os.path.join(os.environ["WINEPREFIX"], "no-such-server")
    result = subprocess.run(["wine", os.environ["TONMAR_EXE"], *arguments], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    failures = []
    if result.returncode != status:
        failures.append(f"exit status {result.returncode}, expected {status}")
    if result.stdout != output:
        failures.append(f"standard output {result.stdout!r},\n expected {output!r}")
    return failures


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, run_case, setup, cleanup, needs_file="TONMAR_EXE"))
