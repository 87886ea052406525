#!/usr/bin/env python3
"""The native tool against a real sound server, with pactl as the independent judge of the volume.

Each case runs against a private PulseAudio daemon and against a private PipeWire with its pulse service.

Environment: TONMAR (the native executable), PULSE_SERVER (the private server, unix:DIR/native, whose process id is
in DIR/pid), LOCPATH (compiled locales).
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import case_table  # noqa: E402
from case_table import expect  # noqa: E402
import expected_texts  # noqa: E402
from pulse_proxy import PulseProxy  # noqa: E402

USAGE = expected_texts.USAGE.encode()
NORM = 65536  # the server's normal volume, 100 %
DEADLINE = 5.0  # seconds: all the waits of one run together


def pactl(*arguments, server=None):
    env = dict(os.environ, PULSE_SERVER=server or os.environ["PULSE_SERVER"])
    return subprocess.run(["pactl", *arguments], check=True, stdout=subprocess.PIPE, text=True, env=env,
                          timeout=10).stdout


def set_channels(*percents):
    pactl("set-sink-volume", "@DEFAULT_SINK@", *(f"{p}%" for p in percents))


def channels():
    """The default sink's raw channel volumes, as pactl reports them."""
    report = pactl("get-sink-volume", "@DEFAULT_SINK@")
    return [int(v) for v in re.findall(r":\s*(\d+)\s*/\s*\d+%", report)]


def tonmar(*arguments, env=None, timeout=30):
    """env: variables to set, or to remove where the value is None."""
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    for name, value in (env or {}).items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    return subprocess.run([os.environ["TONMAR"], *arguments], env=environment, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def timed_tonmar(*arguments, env=None):
    started = time.monotonic()
    result = tonmar(*arguments, env=env)
    return result, time.monotonic() - started


def server_folder():
    return os.path.dirname(os.environ["PULSE_SERVER"][len("unix:"):])


def server_socket():
    return os.environ["PULSE_SERVER"][len("unix:"):]


def expect_within(failures, what, seconds, low, high):
    if not low <= seconds <= high:
        failures.append(f"{what} took {seconds:.2f} s, expected {low} to {high} s")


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
        result, seconds = timed_tonmar(*arguments, env={"PULSE_SERVER": missing})
        expect(failures, "exit status", result.returncode, 2)
        expect(failures, "output", result.stdout, output)
        expect(failures, "standard error", result.stderr, b"")
        # No server is no busy server: nothing to wait for.
        expect_within(failures, "the run", seconds, 0.0, 1.0)
        return failures
    return case


def requests_per_run(arguments, expected):
    """As many requests as pactl sends for the same job: connecting takes two, the default sink's lookup one and a
    set one more."""
    def case():
        failures = []
        with tempfile.TemporaryDirectory() as scratch:
            with PulseProxy(os.path.join(scratch, "proxy"), server_socket()) as proxy:
                result = tonmar(*arguments, env={"PULSE_SERVER": "unix:" + proxy.listen_path})
                deadline = time.monotonic() + 5
                while not proxy.requests and time.monotonic() < deadline:
                    time.sleep(0.01)
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "requests", proxy.requests, [expected])
        return failures
    return case


def through_late_server(delay, arguments):
    """The tool through a proxy that holds back every answer of the server for delay seconds."""
    with tempfile.TemporaryDirectory() as scratch:
        with PulseProxy(os.path.join(scratch, "proxy"), server_socket(), delay=delay) as proxy:
            return timed_tonmar(*arguments, env={"PULSE_SERVER": "unix:" + proxy.listen_path})


def late_answers_within_the_deadline():
    """Four answers, each a second late: the set is done in about four seconds, within the run's one deadline."""
    failures = []
    set_channels(20, 20)
    result, seconds = through_late_server(1.0, ["0.5"])
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    expect_within(failures, "the set", seconds, 4.0, 5.5)
    return failures


def late_answers_past_the_deadline_exit_2():
    """Two seconds an answer: the lookup's answer would come at six seconds, past the deadline, which ends the run."""
    failures = []
    result, seconds = through_late_server(2.0, ["0.5"])
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "output", result.stdout, b"")
    expect_within(failures, "the run", seconds, DEADLINE - 0.1, DEADLINE + 0.5)
    return failures


def set_answered_past_the_deadline_exits_5():
    """The server takes the set at once but confirms it too late: exit 5, though the level did change."""
    failures = []
    set_channels(20, 20)
    result, seconds = through_late_server(1.4, ["0.5"])
    expect(failures, "exit status", result.returncode, 5)
    expect(failures, "output", result.stdout, b"")
    expect_within(failures, "the run", seconds, DEADLINE - 0.1, DEADLINE + 0.5)
    expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    return failures


def hung_server_ends_with_2():
    """A server that accepts the connection but never answers: the tool gives up at the deadline."""
    failures = []
    pid = int(open(os.path.join(server_folder(), "pid")).read())
    os.kill(pid, signal.SIGSTOP)
    try:
        result, seconds = timed_tonmar("0.5")
    finally:
        os.kill(pid, signal.SIGCONT)
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "output", result.stdout, b"")
    expect_within(failures, "the run", seconds, DEADLINE - 0.1, DEADLINE + 0.5)
    return failures


def concurrent_runs(count):
    """Many runs at once fill the server's queue of new connections (PulseAudio) or its limit of clients
    (PipeWire's, 64): every run still gets through, and the last set wins."""
    def case():
        failures = []
        levels = [f"0.{i:03d}" for i in range(100, 100 + count)]
        environment = dict(os.environ, LC_ALL="C.UTF-8")
        runs = [subprocess.Popen([os.environ["TONMAR"], level], env=environment, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for level in levels]
        statuses = [run.wait(timeout=30) for run in runs]
        errors = b"".join(run.stderr.read() for run in runs)
        expect(failures, "runs that did not exit 0", [s for s in statuses if s != 0], [])
        expect(failures, "standard error", errors, b"")
        possible = {round(float(level) * NORM) for level in levels}
        if any(channel not in possible for channel in channels()):
            failures.append(f"final channels {channels()} are none of the requested levels")
        if '"tonmar"' in pactl("list", "clients"):
            failures.append("a tonmar client is still connected")
        return failures
    return case


def connection_carries_the_application_name():
    """While a run waits for a late answer, the server lists it among its clients under the name tonmar."""
    failures = []
    listed = {}

    def look():
        time.sleep(2.0)  # the name went with the second request, answered at one second
        listed["clients"] = pactl("list", "clients")

    looker = threading.Thread(target=look)
    looker.start()
    result, _ = through_late_server(1.0, [])
    looker.join()
    expect(failures, "exit status", result.returncode, 0)
    if not re.search(r'application\.name = "tonmar"', listed.get("clients", "")):
        failures.append("the server listed no client named tonmar during the run")
    return failures


def sink_name_of_any_length():
    failures = []
    name = "s" * 300
    try:
        module = pactl("load-module", "module-null-sink", f"sink_name={name}").strip()
    except subprocess.CalledProcessError:
        raise case_table.Skip("this server refuses a sink name of 300 characters")
    default = pactl("get-default-sink").strip()
    try:
        pactl("set-default-sink", name)
        pactl("set-sink-volume", name, "40%")
        result = tonmar("0.5")
        expect(failures, "exit status", result.returncode, 0)
        expect(failures, "output", result.stdout.decode(), expected_texts.confirmation("0.400000", "0.500000"))
        expect(failures, "pactl channels", channels(), [NORM // 2, NORM // 2])
    finally:
        pactl("set-default-sink", default)
        pactl("unload-module", module)
    return failures


def foreign_runtime_folder_writes_nothing_to_standard_error():
    """The client library objects to a runtime folder that another user owns; the tool keeps that to itself."""
    if os.geteuid() != 0:
        raise case_table.Skip("only root can make a folder that another user owns")
    failures = []
    with tempfile.TemporaryDirectory() as foreign:
        os.chown(foreign, 65534, 65534)
        environment = {"XDG_RUNTIME_DIR": foreign, "PULSE_SERVER": None, "PULSE_RUNTIME_PATH": None}
        result = tonmar("0.5", env=environment)
    expect(failures, "exit status", result.returncode, 2)
    expect(failures, "standard error", result.stderr, b"")
    return failures


def malformed_client_configuration_writes_nothing_to_standard_error():
    failures = []
    with tempfile.NamedTemporaryFile("w", suffix=".conf") as configuration:
        configuration.write("this is = = not valid [[\nno value\n")
        configuration.flush()
        set_channels(20, 20)
        result = tonmar("0.5", env={"PULSE_CLIENTCONFIG": configuration.name})
    expect(failures, "exit status", result.returncode, 0)
    expect(failures, "standard error", result.stderr, b"")
    return failures


CASES = {
    "set_half_shows_50_percent": set_half_shows_50_percent,
    "report_prints_what_pactl_set": report_prints_what_pactl_set,
    "set_keeps_the_balance": set_keeps_the_balance,
    "above_one_is_refused_and_changes_nothing": refused_level("1.5"),
    "negative_is_refused_and_changes_nothing": refused_level("-1"),
    "no_server_set_exits_2_silently": no_server(["0.5"], b""),
    "no_server_report_leaves_only_usage": no_server([], USAGE),
    "report_sends_3_requests": requests_per_run([], 3),
    "set_sends_4_requests": requests_per_run(["0.5"], 4),
    "late_answers_within_the_deadline": late_answers_within_the_deadline,
    "late_answers_past_the_deadline_exit_2": late_answers_past_the_deadline_exit_2,
    "set_answered_past_the_deadline_exits_5": set_answered_past_the_deadline_exits_5,
    "hung_server_ends_with_2": hung_server_ends_with_2,
    "concurrent_runs_64": concurrent_runs(64),
    "concurrent_runs_200": concurrent_runs(200),
    "connection_carries_the_application_name": connection_carries_the_application_name,
    "sink_name_of_any_length": sink_name_of_any_length,
    "foreign_runtime_folder_writes_nothing_to_standard_error": foreign_runtime_folder_writes_nothing_to_standard_error,
    "malformed_client_configuration_writes_nothing_to_standard_error":
        malformed_client_configuration_writes_nothing_to_standard_error,
}


if __name__ == "__main__":
    sys.exit(case_table.main(CASES, lambda name: CASES[name]()))
