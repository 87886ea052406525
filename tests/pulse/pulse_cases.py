#!/usr/bin/env python3
"""The native tool against a real PulseAudio daemon, with pactl as the independent judge of the volume.

Environment: TONMAR (the native executable), PULSE_SERVER (the private server), LOCPATH (compiled locales).
"""
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
import expected_texts  # noqa: E402

USAGE = expected_texts.USAGE.encode()
NORM = 65536  # the server's normal volume, 100 %


def pactl(*arguments):
    return subprocess.run(["pactl", *arguments], check=True, stdout=subprocess.PIPE, text=True,
                          timeout=10).stdout


def set_channels(*percents):
    pactl("set-sink-volume", "@DEFAULT_SINK@", *(f"{p}%" for p in percents))


def channels():
    """The default sink's raw channel volumes, as pactl reports them."""
    report = pactl("get-sink-volume", "@DEFAULT_SINK@")
    return [int(v) for v in re.findall(r":\s*(\d+)\s*/\s*\d+%", report)]


def tonmar(*arguments, env=None, timeout=30):
    environment = dict(os.environ, LC_ALL="C.UTF-8", **(env or {}))
    return subprocess.run([os.environ["TONMAR"], *arguments], env=environment, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def server_folder():
    return os.path.dirname(os.environ["PULSE_SERVER"][len("unix:"):])


def expect(failures, what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r}, expected {expected!r}")


def set_half_shows_50_percent():
    failures = []
    set_channels(20, 20)
    result = tonmar("0.5")
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "output", result.stdout.decode(), expected_texts.confirmation("0.200000", "0.500000"))
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    return failures


def report_prints_what_pactl_set():
    failures = []
    set_channels(37, 37)
    result = tonmar()
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "output", result.stdout, USAGE + expected_texts.report("0.370000").encode())
    return failures


def set_keeps_the_balance():
    failures = []
    set_channels(80, 40)
    result = tonmar("0.6")
    expect(failures, "exit status", result.returncode, 0)
    left, right = channels()
    expect(failures, "loudest channel", left, round(0.6 * NORM))
    # The server rounds each channel to a whole step; the ratio between them stays within that step.
    if abs(right - left / 2) > 1:
        failures.append(f"balance lost: channels {left} and {right} were 2 to 1 before")
    return failures


def refused_level(argument):
    def case():
        failures = []
        set_channels(45, 30)
        before = channels()
        result = tonmar(argument)
        expect(failures, "exit status", result.returncode, 5)
        expect(failures, "output", result.stdout, b"")
        expect(failures, "pactl channels", channels(), before)
        return failures
    return case


def no_server(arguments, output):
    def case():
        failures = []
        missing = "unix:" + os.path.join(server_folder(), "no-such-server")
        result = tonmar(*arguments, env={"PULSE_SERVER": missing})
        expect(failures, "exit status", result.returncode, 2)
        expect(failures, "output", result.stdout, output)
        expect(failures, "standard error", result.stderr, b"")
        return failures
    return case


def connection_carries_the_application_name():
    """The daemon logs each client it creates and frees by application name (its log level is info)."""
    failures = []
    log = os.path.join(server_folder(), "log")
    before = open(log, errors="replace").read().count('"tonmar"')
    result = tonmar()
    expect(failures, "exit status", result.returncode, 0)
    if open(log, errors="replace").read().count('"tonmar"') <= before:
        failures.append("the server logged no client named tonmar for this run")
    return failures


def hung_server_ends_with_2():
    """A server that accepts the connection but never answers: the tool gives up in bounded time."""
    failures = []
    pid = int(open(os.path.join(server_folder(), "pid")).read())
    os.kill(pid, signal.SIGSTOP)
    try:
        result = tonmar("0.5", timeout=20)
    finally:
        os.kill(pid, signal.SIGCONT)
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "output", result.stdout, b"")
    return failures


CASES = {
    "set_half_shows_50_percent": set_half_shows_50_percent,
    "report_prints_what_pactl_set": report_prints_what_pactl_set,
    "set_keeps_the_balance": set_keeps_the_balance,
    "above_one_is_refused_and_changes_nothing": refused_level("1.5"),
    "negative_is_refused_and_changes_nothing": refused_level("-1"),
    "no_server_set_exits_2_silently": no_server(["0.5"], b""),
    "no_server_report_leaves_only_usage": no_server([], USAGE),
    "connection_carries_the_application_name": connection_carries_the_application_name,
    "hung_server_ends_with_2": hung_server_ends_with_2,
}


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name]()))
